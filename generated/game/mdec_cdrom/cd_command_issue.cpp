// The CD-ROM core's command issue: one command with its parameter bytes
// written to the controller after the previous command has completed, then,
// unless told not to, the wait for its acknowledge (draining the controller
// itself inside the interrupt manager's dispatcher, where the line handler
// cannot run), with the shared time-out.
//
// Registers: s0 the command (its low 8 bits), s1 the parameters, s2 the
// result block, s3 the no-wait flag, s4 the parameter index, s5 the saved
// index bits and s6 the decoder's result while draining.
//
// Timing basis: the described steps (259 words), estimated per stretch;
// loads timed by their helpers; a pass of the acknowledge wait charged at
// least the guest loop's instructions besides its calls.
#include "generated/game/mdec_cdrom/cd_library_state.h"
#include "generated/game/mdec_cdrom/cd_result.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_mdec_cdrom_cd_command_issue)

namespace {
using namespace cd_library_state;
constexpr uint32_t kNameFormat = 0x80011BECu;
constexpr uint32_t kMissingFormat = 0x80011BF4u;
constexpr uint32_t kAckWaitName = 0x80011C04u;
constexpr uint32_t kSeekCommand = 0x02, kModeCommand = 0x0E;
constexpr hw::Frame kFrame{56, {{s0, 24}, {s1, 28}, {s2, 32}, {s3, 36}, {s4, 40}, {s5, 44}, {s6, 48}, {ra, 52}}};

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }
uint32_t command_word(CPUState* ctx, uint32_t table, unsigned rt) {
  hw_cycles(ctx, 3);  // est: the scale, the table's halves
  return hw_lw(ctx, table + (ctx->gpr[hw::regs::s0] << 2), rt);
}
}  // namespace

// a0 command, a1 parameters or 0, a2 an 8-byte block for the result or 0,
// a3 nonzero: return once the command byte is written. 0; -1 on a time-out
// (the controller reset) or an error state; -2 when parameters are missing.
HW_GAME(80083B2C, kCdSetAudioMix, HW_NO_FLAGS, hw_call(kGameFormattedPrint).with_args(2),
        hw_call(kGameFormattedPrint).with_args(2), hw_call(kCdWaitCompletion).with_args(2),
        hw_call(kVblankWait).with_args(1), hw_call(kVblankWait).with_args(1), hw_call(kStringOutput).with_args(1),
        hw_call(kGameFormattedPrint), hw_call(kCdResetController).with_args(0), hw_call(kIrqDispatching).with_args(0),
        hw_call(kCdDecodeInterrupt).with_args(0), hw_call_reg().with_args(2), hw_call_reg().with_args(2))
HW_BODY(func_80083B2C) {
  HW_BEGIN(func_80083B2C);
  hw_frame_open(ctx, kFrame);
  r[s0] = r[a0] & 0xFFu;
  r[s1] = r[a1];
  r[s2] = r[a2];
  r[s3] = r[a3];
  r[v0] = hw_lw(ctx, kDebugLevel, v0);
  hw_cycles(ctx, 7);  // est: the mask, three moves, the address half, the compare and its delay slot
  if (s32(r[v0]) >= 2) {
    r[a1] = command_word(ctx, kCommandNames, a1);
    r[a0] = kNameFormat;
    hw_cycles(ctx, 3);  // est: the format's halves, the call
    HW_CALL(0, kGameFormattedPrint);
  }
  r[v0] = command_word(ctx, kParameterCounts, v0);
  hw_cycles(ctx, 4);  // est: the two tests and their delay slots
  if (r[v0] != 0 && r[s1] == 0) {
    r[v0] = hw_lw(ctx, kDebugLevel, v0);
    hw_cycles(ctx, 3);  // est: the address half, the test and its delay slot
    if (s32(r[v0]) >= 1) {
      r[a1] = command_word(ctx, kCommandNames, a1);
      r[a0] = kMissingFormat;
      hw_cycles(ctx, 3);  // est: the format's halves, the call
      HW_CALL(1, kGameFormattedPrint);
    }
    r[v0] = 0xFFFFFFFEu;
    hw_cycles(ctx, 2);  // est: the result, the jump to the epilogue
    goto epilogue;
  }

  // The previous command first (its result not looked at).
  r[a0] = 0;
  r[a1] = 0;
  hw_cycles(ctx, 3);  // est: the arguments, the call
  HW_CALL(2, kCdWaitCompletion);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[s0] == kSeekCommand) {
    for (uint32_t i = 0; i < 4; i++) {
      r[v0] = hw_lbu(ctx, r[s1] + i, v0);
      hw_sb(ctx, kSeekTarget + i, r[v0]);
      hw_cycles(ctx, 2);  // est: the address half, the store
    }
  }
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[s0] == kModeCommand) {
    r[v0] = hw_lbu(ctx, r[s1], v0);
    hw_sb(ctx, kModeByte, r[v0]);
    hw_cycles(ctx, 2);  // est: the address half, the store
  }
  hw_cycles(ctx, 1);  // est: the address half
  hw_sb(ctx, kCommandState, 0);
  r[v0] = command_word(ctx, kClearsData, v0);
  hw_cycles(ctx, 3);  // est: the store, the test and its delay slot
  if (r[v0] != 0) {
    hw_cycles(ctx, 1);  // est: the address half
    hw_sb(ctx, kDataState, 0);
  }
  port_write(ctx, kIndexPort, 0, v0);
  // The parameter count is read again before each comparison.
  r[s4] = 0;
  hw_cycles(ctx, 1);  // est: the index
  while (true) {
    r[v0] = command_word(ctx, kParameterCounts, v0);
    hw_cycles(ctx, 3);  // est: the compare, the branch and its delay slot
    if (!(s32(r[s4]) < s32(r[v0]))) break;
    r[v0] = hw_lbu(ctx, r[s1] + r[s4], v0);
    port_write(ctx, kPort2, r[v0], v1);
    r[s4] += 1;
    hw_cycles(ctx, 2);  // est: the parameter's sum, the step
    HW_LOOP_SAFE_POINT();
  }
  hw_cycles(ctx, 1);  // est: the address half
  hw_sb(ctx, kLastCommand, r[s0]);
  port_write(ctx, kPort1, r[s0], v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[s3] != 0) {
    r[v0] = 0;
    hw_cycles(ctx, 2);  // est: the result, the jump to the epilogue
    goto epilogue;
  }

  // The acknowledge wait.
  CD_WAIT_START(3, kAckWaitName)
  r[v0] = hw_lbu(ctx, kCommandState, v0);
  hw_cycles(ctx, 3);  // est: the address half, the test and its delay slot
  while (r[v0] == 0) {
    CD_WAIT_PASS(4, timed_out, 8, 9, 10, 11, s5, s6)
    r[v0] = hw_lbu(ctx, kCommandState, v0);
    hw_cycles(ctx, 3);  // est: the address half, the test and its delay slot
  }
  // The command result, and the outcome by the command state.
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[s2] != 0) cd_result::copy(ctx, r[s2], cd_result::kCommand);
  r[v0] = hw_lbu(ctx, kCommandState, v0);
  r[v0] = r[v0] == cd_result::kError ? 0xFFFFFFFFu : 0u;
  hw_cycles(ctx, 4);  // est: the address half, the constant, the compare, the choice
  goto epilogue;

timed_out:
  CD_WAIT_TIMEOUT(5, 6, 7)

epilogue:
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_mdec_cdrom_cd_command_issue)
