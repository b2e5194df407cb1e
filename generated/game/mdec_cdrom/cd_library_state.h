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

// A controller port through its address word: the word loaded (into rt),
// then the byte read or written through it.
inline uint32_t port_read(CPUState* ctx, uint32_t port, unsigned rt) {
  hw_cycles(ctx, 1);  // est: the port word's upper half
  const uint32_t reg = hw_lw(ctx, port, rt);
  hw_cycles(ctx, 1);  // est: the load's delay slot
  return hw_lbu(ctx, reg, rt);
}
inline void port_write(CPUState* ctx, uint32_t port, uint32_t value, unsigned rt) {
  hw_cycles(ctx, 1);  // est: the port word's upper half
  const uint32_t reg = hw_lw(ctx, port, rt);
  hw_cycles(ctx, 2);  // est: the value, the store
  hw_sb(ctx, reg, value);
}

}  // namespace cd_library_state
