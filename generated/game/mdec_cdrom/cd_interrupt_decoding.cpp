// The CD-ROM core's interrupt decoder: one controller interrupt read,
// settled, its response taken (up to eight bytes), acknowledged, the drive
// status kept, and the cause dispatched to its handler, which sets the
// command or data state byte, copies the response to its result block and
// returns the event mask the callers drain by (0 nothing, 1 acknowledged
// with more to come, 2 command side, 4 data side, 6 both).
//
// The cause dispatch jumps through a table of the executable's data to five
// entry labels of the routine's own code, so the routine is one body with
// an entry function per label. Across the jump the response count lives in
// s0, the error flag in s1, the cause in the frame (sp+16) and the response
// at sp+24..31, as the guest keeps them.
//
// Timing basis: the described steps (345 words), estimated per stretch;
// loads timed by their helpers; the port reads through their address words.
#include "generated/game/mdec_cdrom/cd_library_state.h"
#include "generated/game/mdec_cdrom/cd_result.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_mdec_cdrom_cd_interrupt_decoding)

namespace {
using namespace cd_library_state;
constexpr uint32_t kCauseTable = 0x80011BC4u;  // five code addresses, by cause - 1
constexpr uint32_t kErrorBanner = 0x80011B7Cu;
constexpr uint32_t kErrorFormat = 0x80011B88u;
constexpr uint32_t kBadCauseText = 0x80011BA4u;
constexpr uint32_t kBadCauseFormat = 0x80011BB8u;
constexpr uint32_t kCauseSlot = 16, kResponse = 24;
constexpr hw::Frame kFrame{48, {{s0, 32}, {s1, 36}, {ra, 40}}};

uint32_t read_cause(CPUState* ctx) {
  const uint32_t v = port_read(ctx, kPort3, hw::regs::v0) & 7u;
  hw_cycles(ctx, 1);  // est: the mask
  return v;
}
// The command state byte (complete or error) with the response copied.
void command_event(CPUState* ctx, uint32_t state) {
  hw_cycles(ctx, 2);  // est: the state's choice, the address half
  hw_sb(ctx, kCommandState, state);
  cd_result::copy(ctx, cd_result::kCommand, ctx->gpr[hw::regs::sp] + kResponse);
}
}  // namespace

HW_ALIAS_BODY(80083080, kCdWaitCompletion, HW_NO_FLAGS, hw_call(kGameFormattedPrint).with_args(1),
              hw_call(kGameFormattedPrint), hw_call(kStringOutput).with_args(1),
              hw_call(kGameFormattedPrint).with_args(2), hw_entry(kCdCauseAcknowledge),
              hw_entry(kCdCauseComplete), hw_entry(kCdCauseDataReady), hw_entry(kCdCauseDataEnd),
              hw_entry(kCdCauseError))
HW_ALIAS_BODY_HEAD(psx_alias_body_80083080) {
  HW_ALIAS_BEGIN(psx_alias_body_80083080);
  hw_frame_open(ctx, kFrame);
  port_write(ctx, kIndexPort, 1, v0);
  hw_sb(ctx, r[sp] + kCauseSlot, read_cause(ctx));
  r[v1] = hw_lbu(ctx, r[sp] + kCauseSlot, v1);
  hw_cycles(ctx, 3);  // est: the store, the test and its delay slot
  if (r[v1] == 0) {
    r[v0] = 0;
    hw_cycles(ctx, 2);  // est: the jump to the epilogue and the result in its delay slot
    goto epilogue;
  }
  // Settled when a read agrees with the cause stored just before it.
  while (true) {
    r[v0] = read_cause(ctx);
    r[v1] = hw_lbu(ctx, r[sp] + kCauseSlot, v1);
    hw_cycles(ctx, 2);  // est: the compare and its delay slot
    if (r[v0] == r[v1]) break;
    hw_sb(ctx, r[sp] + kCauseSlot, read_cause(ctx));
    hw_cycles(ctx, 3);  // est: the store, the jump back and its delay slot
    HW_LOOP_SAFE_POINT();
  }
  // The response: while the FIFO holds bytes, at most eight; the rest zeros.
  r[s0] = 0;
  hw_cycles(ctx, 1);  // est: the count
  while (r[s0] < cd_result::kSize) {
    r[v0] = port_read(ctx, kIndexPort, v0);
    hw_cycles(ctx, 3);  // est: the mask, the test and its delay slot
    if (!(r[v0] & kResponseWaiting)) break;
    hw_sb(ctx, r[sp] + kResponse + r[s0], port_read(ctx, kPort1, v0));
    r[s0] += 1;
    hw_cycles(ctx, 5);  // est: the slot's sum, the store, the step, the bound's test and its delay slot
    HW_LOOP_SAFE_POINT();
  }
  r[v1] = r[s0];
  while (r[v1] < cd_result::kSize) {
    hw_sb(ctx, r[sp] + kResponse + r[v1], 0);
    r[v1] += 1;
    hw_cycles(ctx, 4);  // est: the slot's sum, the store, the step, the branch back
  }
  // Acknowledged: the flags cleared, the interrupts enabled.
  port_write(ctx, kIndexPort, 1, v0);
  port_write(ctx, kPort3, 7, v0);
  port_write(ctx, kPort2, 7, v0);
  // The status, unless an acknowledge of a command whose acknowledge holds none.
  r[s1] = 0;
  r[v1] = hw_lbu(ctx, r[sp] + kCauseSlot, v1);
  hw_cycles(ctx, 4);  // est: the flag, the constant, the compare and its delay slot
  {
    bool bookkeeping = r[v1] != cd_result::kAcknowledge;
    if (!bookkeeping) {
      r[v0] = hw_lbu(ctx, kLastCommand, v0);
      r[v0] = hw_lw(ctx, kAckCarriesStatus + (r[v0] << 2), v0);
      hw_cycles(ctx, 5);  // est: the address halves, the scale, the test and its delay slot
      bookkeeping = r[v0] != 0;
    }
    if (bookkeeping) {
      r[a0] = hw_lbu(ctx, r[sp] + kResponse, a0);
      r[v0] = hw_lw(ctx, kStatus, v0);
      hw_cycles(ctx, 4);  // est: the address half, the bit's test and its delay slot
      if (!(r[v0] & cd_result::kStatusLidOpen) && (r[a0] & cd_result::kStatusLidOpen)) {
        r[v0] = hw_lw(ctx, kLidOpenings, v0) + 1u;
        hw_sw(ctx, kLidOpenings, r[v0]);
        hw_cycles(ctx, 4);  // est: the second test, its delay slot, the addition, the store
      }
      hw_sw(ctx, kStatus, r[a0]);
      r[v0] = hw_lbu(ctx, r[sp] + kResponse + 1, v0);
      hw_sw(ctx, kStatusSecond, r[v0]);
      r[s1] = r[a0] & cd_result::kStatusErrorBits;
      hw_cycles(ctx, 3);  // est: two stores, the mask
    }
  }
  // Controller errors at debug level 3 and above, before any state changes.
  r[v1] = hw_lbu(ctx, r[sp] + kCauseSlot, v1);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[v1] == cd_result::kError) {
    r[v0] = hw_lw(ctx, kDebugLevel, v0);
    hw_cycles(ctx, 3);  // est: the address half, the compare and its delay slot
    if (static_cast<int32_t>(r[v0]) >= 3) {
      r[a0] = kErrorBanner;
      hw_cycles(ctx, 3);  // est: the text's halves, the call
      HW_CALL(0, kGameFormattedPrint);
      r[v0] = hw_lw(ctx, kDebugLevel, v0);
      hw_cycles(ctx, 3);  // est: the address half, the compare and its delay slot
      if (static_cast<int32_t>(r[v0]) >= 3) {
        r[v0] = hw_lbu(ctx, kLastCommand, v0);
        r[a1] = hw_lw(ctx, kCommandNames + (r[v0] << 2), a1);
        r[a2] = hw_lw(ctx, kStatus, a2);
        r[a3] = hw_lw(ctx, kStatusSecond, a3);
        r[a0] = kErrorFormat;
        hw_cycles(ctx, 6);  // est: the address halves, the scale, the format's halves, the call
        HW_CALL(1, kGameFormattedPrint);
      }
    }
  }
  // Causes 6 and 7 are reported and end the draining.
  r[v1] = hw_lbu(ctx, r[sp] + kCauseSlot, v1);
  r[v0] = r[v1] - 1u;
  hw_cycles(ctx, 4);  // est: the decrement, the bound, the compare and its delay slot
  if (r[v0] >= 5) {
    r[a0] = kBadCauseText;
    hw_cycles(ctx, 3);  // est: the text's halves, the call
    HW_CALL(2, kStringOutput);
    r[a1] = hw_lbu(ctx, r[sp] + kCauseSlot, a1);
    r[a0] = kBadCauseFormat;
    hw_cycles(ctx, 3);  // est: the format's halves, the call
    HW_CALL(3, kGameFormattedPrint);
    r[v0] = 0;
    hw_cycles(ctx, 2);  // est: the jump to the epilogue and the result in its delay slot
    goto epilogue;
  }
  r[v0] = hw_lw(ctx, kCauseTable + (r[v0] << 2), v0);
  hw_cycles(ctx, 4);  // est: the scale, the table's halves, the jump
  HW_EXIT_TO(r[v0]);

  HW_ENTRY_AT(kCdCauseAcknowledge);
  hw_cycles(ctx, 2);  // est: the error flag's test and its delay slot
  if (r[s1] != 0) {
    command_event(ctx, cd_result::kError);
    r[v0] = cd_result::kEventCommand;
  } else {
    r[v0] = hw_lbu(ctx, kLastCommand, v0);
    r[v0] = hw_lw(ctx, kSecondResponse + (r[v0] << 2), v0);
    hw_cycles(ctx, 4);  // est: the address halves, the scale, the test
    if (r[v0] != 0) {
      command_event(ctx, cd_result::kAcknowledge);
      r[v0] = cd_result::kEventPending;
    } else {
      command_event(ctx, cd_result::kComplete);
      r[v0] = cd_result::kEventCommand;
    }
  }
  hw_cycles(ctx, 2);  // est: the result, the jump to the epilogue
  goto epilogue;

  HW_ENTRY_AT(kCdCauseComplete);
  command_event(ctx, r[s1] != 0 ? cd_result::kError : cd_result::kComplete);
  r[v0] = cd_result::kEventCommand;
  hw_cycles(ctx, 2);  // est: the result, the jump to the epilogue
  goto epilogue;

  HW_ENTRY_AT(kCdCauseDataReady);
  // A one-byte response never counts as an error.
  hw_cycles(ctx, 4);  // est: the flag's test, the count's constant, the compare, the delay slot
  if (r[s1] != 0 && r[s0] == 1) r[s1] = 0;
  hw_cycles(ctx, 3);  // est: the state's choice, the address half, the store
  hw_sb(ctx, kDataState, r[s1] != 0 ? cd_result::kError : cd_result::kDataReady);
  cd_result::copy(ctx, cd_result::kData, r[sp] + kResponse);
  port_write(ctx, kIndexPort, 0, v0);
  port_write(ctx, kPort3, 0, v0);
  r[v0] = cd_result::kEventData;
  hw_cycles(ctx, 2);  // est: the result, the jump to the epilogue
  goto epilogue;

  HW_ENTRY_AT(kCdCauseDataEnd);
  hw_cycles(ctx, 2);  // est: the state, the address half
  hw_sb(ctx, kDataEndState, cd_result::kDataEndEvent);
  r[v0] = hw_lbu(ctx, kDataEndState, v0);
  hw_sb(ctx, kDataState, r[v0]);
  cd_result::copy(ctx, cd_result::kDataEnd, r[sp] + kResponse);
  cd_result::copy(ctx, cd_result::kData, r[sp] + kResponse);
  r[v0] = cd_result::kEventData;
  hw_cycles(ctx, 3);  // est: the store, the result, the jump to the epilogue
  goto epilogue;

  HW_ENTRY_AT(kCdCauseError);
  hw_cycles(ctx, 2);  // est: the state, the address half
  hw_sb(ctx, kDataState, cd_result::kError);
  r[v0] = hw_lbu(ctx, kDataState, v0);
  hw_sb(ctx, kCommandState, r[v0]);
  cd_result::copy(ctx, cd_result::kCommand, r[sp] + kResponse);
  cd_result::copy(ctx, cd_result::kData, r[sp] + kResponse);
  r[v0] = cd_result::kEventCommand | cd_result::kEventData;
  hw_cycles(ctx, 2);  // est: the store, the result

epilogue:
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The routine's entry and the cause handlers: one entry function each; the
// entry's takes every resume point of the body.
HW_ALIAS_THUNK(80083080, 80083080)
HW_ALIAS_THUNK(800832E4, 80083080)
HW_ALIAS_THUNK(800833E4, 80083080)
HW_ALIAS_THUNK(80083430, 80083080)
HW_ALIAS_THUNK(800834B0, 80083080)
HW_ALIAS_THUNK(80083530, 80083080)

HW_PART_END(game_mdec_cdrom_cd_interrupt_decoding)
