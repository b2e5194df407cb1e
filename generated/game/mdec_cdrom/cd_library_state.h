#pragma once
// The CD-ROM library core's state in guest memory, as every routine of the
// core and of the CD streaming library names it:
//
// - GameCdState (0x800A42A0): the completion and data callbacks, the debug
//   level, the last drive status, the lid-opening count, the remembered
//   parameters and the last command byte.
// - GameCdTables (0x800A42C4): the name tables and the per-command tables,
//   indexed by command number (0-31, never bounded) or by state value.
// - GameCdPorts (0x800A4564): words holding the addresses of the controller's
//   four ports, the common-delay register, the sound processor's register
//   block and the CD-ROM DMA channel's control register, with the three state
//   bytes between them. No routine writes the address words; every access
//   loads the word first.
// - GameCdWait (0x800E7110): the one wait record that every wait overwrites
//   when it starts.
//
// The result blocks and the status and event values are in cd_result.h.
#include <cstdint>

#include "generated/game/mdec_cdrom/cd_result.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

namespace cd_library_state {

// GameCdState.
inline constexpr uint32_t kState = game_symbols::kGameCdState;
inline constexpr uint32_t kCompletionCallback = kState + 0x00;  // word: callback(command state, command result)
inline constexpr uint32_t kDataCallback = kState + 0x04;        // word: callback(data state, data result)
inline constexpr uint32_t kDebugLevel = kState + 0x08;          // s32: 1 missing parameters, 2 names, 3 errors
inline constexpr uint32_t kStatus = kState + 0x0C;              // word: response byte 0 of the last status
inline constexpr uint32_t kStatusSecond = kState + 0x10;        // word: response byte 1 of the same interrupt
inline constexpr uint32_t kLidOpenings = kState + 0x14;         // word: lid openings seen (never reset)
inline constexpr uint32_t kSeekTarget = kState + 0x18;          // 4 bytes: the parameters of the last command 0x02
inline constexpr uint32_t kModeByte = kState + 0x1C;            // byte: the parameter of the last command 0x0E
inline constexpr uint32_t kLastCommand = kState + 0x1D;         // byte: the last command written

// GameCdTables.
inline constexpr uint32_t kCommandNames = game_symbols::kGameCdTables;  // 32 words: name texts by command
inline constexpr uint32_t kStateNames = kCommandNames + 0x80;          // 8 words: name texts by state value
inline constexpr uint32_t kSecondResponse = kCommandNames + 0xA0;      // 32 words: a second response follows
inline constexpr uint32_t kClearsData = kCommandNames + 0x120;         // 32 words: issuing clears the data state
inline constexpr uint32_t kAckCarriesStatus = kCommandNames + 0x1A0;   // 32 words: the acknowledge holds a status
inline constexpr uint32_t kParameterCounts = kCommandNames + 0x220;    // 32 s32: parameter bytes the command takes

inline constexpr uint32_t kUnusedWord = 0x800A4548u;  // stored by its setter, read by nothing

// GameCdPorts.
inline constexpr uint32_t kPorts = game_symbols::kGameCdPorts;
inline constexpr uint32_t kIndexPort = kPorts + 0x00;        // index select (write), status (read)
inline constexpr uint32_t kPort3 = kPorts + 0x04;            // request / interrupt flag / volume apply
inline constexpr uint32_t kCommonDelayPort = kPorts + 0x08;  // memory control: common delay
inline constexpr uint32_t kPort1 = kPorts + 0x0C;            // command / response / volume
inline constexpr uint32_t kPort2 = kPorts + 0x10;            // parameters / interrupt enable / volume
inline constexpr uint32_t kSpuBase = kPorts + 0x14;          // the sound processor's register block
inline constexpr uint32_t kCommandState = kPorts + 0x18;     // byte: 0 issued, 3 acknowledged, 2 complete, 5 error
inline constexpr uint32_t kDataState = kPorts + 0x19;        // byte: 0 none, 1 data ready, 4 data end, 5 error
inline constexpr uint32_t kDataEndState = kPorts + 0x1A;     // byte: 0, or 4 after a data end
inline constexpr uint32_t kBanner = kPorts + 0x1C;           // text printed by the initialisation
inline constexpr uint32_t kDmaControlPort = kPorts + 0x34;   // the CD-ROM DMA channel's control register

// Index/status port bits.
inline constexpr uint32_t kIndexBits = 0x03u;
inline constexpr uint32_t kResponseWaiting = 0x20u;  // the response FIFO holds bytes

// GameCdWait.
inline constexpr uint32_t kWait = game_symbols::kGameCdWait;
inline constexpr uint32_t kWaitDeadline = kWait + 0x00;  // s32: vertical-blank count at the start + 960
inline constexpr uint32_t kWaitSpins = kWait + 0x04;     // word: passes made
inline constexpr uint32_t kWaitName = kWait + 0x08;      // word: the running wait's name text

// A wait times out when the deadline is before the vertical-blank count or
// after more than this many passes.
inline constexpr uint32_t kWaitBlanks = 960, kWaitPasses = 0x3C0000u;

// A controller port through its address word: the word loaded into rt,
// then the byte read into rt, or written, through it.
inline uint32_t port_read(CPUState* ctx, uint32_t port, unsigned rt) {
  hw_cycles(ctx, 1);  // est: the port word's upper half
  ctx->gpr[rt] = hw_lw(ctx, port, rt);
  hw_cycles(ctx, 1);  // est: the load's delay slot
  ctx->gpr[rt] = hw_lbu(ctx, ctx->gpr[rt], rt);
  return ctx->gpr[rt];
}
inline void port_write(CPUState* ctx, uint32_t port, uint32_t value, unsigned rt) {
  hw_cycles(ctx, 1);  // est: the port word's upper half
  ctx->gpr[rt] = hw_lw(ctx, port, rt);
  hw_cycles(ctx, 2);  // est: the value, the store
  hw_sb(ctx, ctx->gpr[rt], value);
}

// The time-out report's texts.
inline constexpr uint32_t kTimeoutText = 0x80011B50u, kTimeoutFormat = 0x80011B60u;

}  // namespace cd_library_state

// ---- steps the core's routines share, written into their bodies ------------------
//
// They make guest calls, so they are macros of body code (not helpers): each
// names the calling function's points by index and the guest registers it
// keeps its values in.

// Draining the controller: the index bits saved in SAVED, the decoder called
// until it returns 0, after each result (kept in RESULT) the data callback
// for bit 2 and then the completion callback for bit 1, each with its state
// byte and result block; the index bits written back. The same loop in the
// line handler, the command issue's acknowledge wait and the two waits that
// drain inside the interrupt manager's dispatcher.
#define CD_LIBRARY_DRAIN(K_DECODE, K_DATA, K_COMPLETION, SAVED, RESULT)                                     \
  r[SAVED] = cd_library_state::port_read(ctx, cd_library_state::kIndexPort, SAVED) & cd_library_state::kIndexBits; \
  hw_cycles(ctx, 1); /* est: the mask */                                                                     \
  while (true) {                                                                                             \
    hw_cycles(ctx, 2); /* est: the call and its delay slot */                                                \
    HW_CALL(K_DECODE, ::game_symbols::kCdDecodeInterrupt);                                                   \
    r[RESULT] = r[v0];                                                                                       \
    hw_cycles(ctx, 3); /* est: the move, the test and its delay slot */                                      \
    if (r[RESULT] == 0) break;                                                                               \
    hw_cycles(ctx, 3); /* est: the bit's mask, the test and its delay slot */                                \
    if (r[RESULT] & cd_result::kEventData) {                                                                 \
      r[v0] = hw_lw(ctx, cd_library_state::kDataCallback, v0);                                               \
      hw_cycles(ctx, 3); /* est: the address half, the test and its delay slot */                            \
      if (r[v0] != 0) {                                                                                      \
        r[a0] = hw_lbu(ctx, cd_library_state::kDataState, a0);                                              \
        r[a1] = cd_result::kData;                                                                            \
        hw_cycles(ctx, 4); /* est: the address halves, the call and its delay slot */                        \
        HW_CALL_REG(K_DATA, r[v0]);                                                                          \
      }                                                                                                      \
    }                                                                                                        \
    hw_cycles(ctx, 3); /* est: the bit's mask, the test and its delay slot */                                \
    if (r[RESULT] & cd_result::kEventCommand) {                                                              \
      r[v0] = hw_lw(ctx, cd_library_state::kCompletionCallback, v0);                                         \
      hw_cycles(ctx, 3); /* est: the address half, the test and its delay slot */                            \
      if (r[v0] != 0) {                                                                                      \
        r[a0] = hw_lbu(ctx, cd_library_state::kCommandState, a0);                                           \
        r[a1] = cd_result::kCommand;                                                                         \
        hw_cycles(ctx, 4); /* est: the address halves, the call and its delay slot */                        \
        HW_CALL_REG(K_COMPLETION, r[v0]);                                                                    \
      }                                                                                                      \
    }                                                                                                        \
  }                                                                                                          \
  cd_library_state::port_write(ctx, cd_library_state::kIndexPort, r[SAVED], v0);

// A wait's start: the deadline 960 vertical blanks from now, no passes made,
// the wait's name.
#define CD_WAIT_START(K_VBLANK, NAME)                                                 \
  r[a0] = 0xFFFFFFFFu;                                                                \
  hw_cycles(ctx, 2); /* est: the call, the argument in its delay slot */              \
  HW_CALL(K_VBLANK, ::game_symbols::kVblankWait);                                     \
  hw_sw(ctx, cd_library_state::kWaitDeadline, r[v0] + cd_library_state::kWaitBlanks); \
  hw_sw(ctx, cd_library_state::kWaitSpins, 0);                                        \
  hw_sw(ctx, cd_library_state::kWaitName, (NAME));                                    \
  hw_cycles(ctx, 7); /* est: the addition, the address halves, the name's halves, three stores */

// A pass's time-out test: on to TIMED_OUT when the deadline is before the
// vertical-blank count (signed), or when the pass count read was above
// 0x3C0000 (signed); the count is stored plus 1 either way.
#define CD_WAIT_TEST(K_VBLANK, TIMED_OUT)                                                       \
  r[a0] = 0xFFFFFFFFu;                                                                          \
  hw_cycles(ctx, 2); /* est: the call, the argument in its delay slot */                        \
  HW_CALL(K_VBLANK, ::game_symbols::kVblankWait);                                               \
  r[v1] = hw_lw(ctx, cd_library_state::kWaitDeadline, v1);                                      \
  hw_cycles(ctx, 4); /* est: the address half, the compare, the branch and its delay slot */    \
  if (static_cast<int32_t>(r[v1]) < static_cast<int32_t>(r[v0])) goto TIMED_OUT;                 \
  r[v0] = hw_lw(ctx, cd_library_state::kWaitSpins, v0);                                        \
  hw_sw(ctx, cd_library_state::kWaitSpins, r[v0] + 1u);                                        \
  hw_cycles(ctx, 6); /* est: the addition, the store, the limit's halves, the compare, the branch */ \
  if (static_cast<int32_t>(r[v0]) > static_cast<int32_t>(cd_library_state::kWaitPasses)) goto TIMED_OUT;

// A pass's head in the waits that drain: the time-out test, then, inside
// the interrupt manager's dispatcher (where the line handler cannot run),
// the controller drained here.
#define CD_WAIT_PASS(K_VBLANK, TIMED_OUT, K_DISPATCHING, K_DECODE, K_DATA, K_COMPLETION, SAVED, RESULT) \
  CD_WAIT_TEST(K_VBLANK, TIMED_OUT)                                                                      \
  hw_cycles(ctx, 2); /* est: the call and its delay slot */                                              \
  HW_CALL(K_DISPATCHING, ::game_symbols::kIrqDispatching);                                               \
  hw_cycles(ctx, 2); /* est: the test and its delay slot */                                              \
  if (r[v0] != 0) {                                                                                      \
    CD_LIBRARY_DRAIN(K_DECODE, K_DATA, K_COMPLETION, SAVED, RESULT)                                      \
  }

// The time-out: the two reports (at every debug level) with the wait's name
// and the names of the last command and of both state bytes, the controller
// reset, v0 = -1.
#define CD_WAIT_TIMEOUT(K_TEXT, K_PRINT, K_RESET)                                                              \
  r[a0] = cd_library_state::kTimeoutText;                                                                      \
  hw_cycles(ctx, 3); /* est: the text's halves, the call */                                                    \
  HW_CALL(K_TEXT, ::game_symbols::kStringOutput);                                                              \
  r[a1] = hw_lw(ctx, cd_library_state::kWaitName, a1);                                                         \
  r[v0] = hw_lbu(ctx, cd_library_state::kLastCommand, v0);                                                     \
  r[a2] = hw_lw(ctx, cd_library_state::kCommandNames + (r[v0] << 2), a2);                                      \
  r[v0] = hw_lbu(ctx, cd_library_state::kCommandState, v0);                                                    \
  r[a3] = hw_lw(ctx, cd_library_state::kStateNames + (r[v0] << 2), a3);                                        \
  r[v0] = hw_lbu(ctx, cd_library_state::kDataState, v0);                                                       \
  r[v0] = hw_lw(ctx, cd_library_state::kStateNames + (r[v0] << 2), v0);                                        \
  hw_sw(ctx, r[sp] + 16, r[v0]);                                                                               \
  r[a0] = cd_library_state::kTimeoutFormat;                                                                    \
  hw_cycles(ctx, 12); /* est: the address halves, three scales and sums, the store, the format's halves, the call */ \
  HW_CALL(K_PRINT, ::game_symbols::kGameFormattedPrint);                                                       \
  hw_cycles(ctx, 2); /* est: the call and its delay slot */                                                    \
  HW_CALL(K_RESET, ::game_symbols::kCdResetController);                                                        \
  r[v0] = 0xFFFFFFFFu;                                                                                         \
  hw_cycles(ctx, 1); /* est: the result */
