// The streaming library's own command path: at most one controller command
// in flight, with a per-command time-out counted in ticks. The issue records
// the command, arms the time-out, turns a request that the drive's last
// status makes redundant into a status query, and hands it to the CD-ROM
// core without waiting; the guarded entry issues only while nothing is in
// flight and marks the command as a supervision command; the retry re-sends
// the command in flight after its time-out, without limit.
//
// Timing basis: the described steps and the routines' lengths (472, 64 and
// 136 bytes), estimated per stretch; loads timed by their helpers.
#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_cd_streaming_drive_command_issue)

namespace {
using namespace cd_state;
constexpr uint32_t kTicksPerUnit = 60, kDefaultTimeout = 30;
constexpr uint32_t kNoWait = 1;  // the core returns once the command byte is written
// s0 the command, s1 its parameter pointer.
constexpr hw::Frame kIssueFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
constexpr hw::Frame kFrame{24, {{ra, 16}}};

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }

// The time-out counter for command c: 60 x its table word, or 30 for a 0.
// The code is not bounded, as in the guest.
void arm_timeout(CPUState* ctx, uint32_t c) {
  const uint32_t t = hw_lw(ctx, kTimeouts + 4 * c, hw::regs::v0);
  hw_cycles(ctx, 4);  // est: the index, the table's halves, the test
  hw_sw(ctx, kTimeout, t != 0 ? t * kTicksPerUnit : kDefaultTimeout);
  hw_cycles(ctx, 5);  // est: times 60 in shifts and subtractions, the address half, the store
}

// The command in s0 replaced by the status query, in the command block too.
void replace_by_query(CPUState* ctx) {
  ctx->gpr[hw::regs::s0] = kGetStatus;
  hw_sb(ctx, kCommand, kGetStatus);
  hw_cycles(ctx, 3);  // est: the constant, the address half, the store
}
}  // namespace

// a0 the command (low 8 bits), a1 its four parameter bytes or 0. v0 = 1 when
// the core accepted it, 0 when it refused it (nothing is in flight then).
HW_GAME(80092624, kStreamTick, HW_NO_FLAGS, hw_call(kCdResetController).with_args(0),
        hw_call(kStreamCopyParameters).with_args(2), hw_call(kCdIssueCommand))
HW_BODY(func_80092624) {
  HW_BEGIN(func_80092624);
  hw_frame_open(ctx, kIssueFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  hw_cycles(ctx, 3);  // est: two moves, the call
  HW_CALL(0, kCdResetController);
  r[s0] &= 0xFFu;
  hw_sb(ctx, kCommand, r[s0]);
  hw_cycles(ctx, 4);  // est: the mask, the address half, the store, the test
  if (r[s1] != 0) {
    r[a0] = kParams;
    r[a1] = r[s1];
    hw_cycles(ctx, 4);  // est: the argument's halves, the move, the call
    HW_CALL(1, kStreamCopyParameters);
    r[v0] = kParams;
    hw_sw(ctx, kParamPtr, r[v0]);
    hw_cycles(ctx, 3);  // est: the address's halves, the store
  } else {
    hw_sw(ctx, kParamPtr, 0);
    hw_cycles(ctx, 2);  // est: the address half, the store
  }
  arm_timeout(ctx, r[s0]);
  hw_sw(ctx, kRetryCount, 0);
  hw_cycles(ctx, 2);  // est: the store, the first rule's compare
  // Requests the last status makes redundant become a status query.
  if (r[s0] == kStop) {
    r[v0] = hw_lbu(ctx, kMotor, v0);
    hw_cycles(ctx, 3);  // est: the address half, the compare and its delay slot
    if (r[v0] != 1) replace_by_query(ctx);
  } else if (r[s0] == kMotorOn) {
    r[v0] = hw_lbu(ctx, kMotor, v0);
    hw_cycles(ctx, 4);  // est: the second compare, the address half, the compare and its delay slot
    if (r[v0] == 1) replace_by_query(ctx);
  } else if (r[s0] == kPause) {
    r[v0] = hw_lbu(ctx, kCompleted, v0);
    hw_cycles(ctx, 5);  // est: two compares, the address half, the test and its delay slot
    if (r[v0] != 0) {
      r[v0] = hw_lbu(ctx, kLastCommand, v0);
      hw_cycles(ctx, 2);  // est: the compare and its delay slot
      if (r[v0] == kPause) replace_by_query(ctx);
    }
  } else {
    hw_cycles(ctx, 3);  // est: the other two compares
  }
  hw_cycles(ctx, 1);  // est: the compare
  if (r[s0] == kGetStatus) {
    // A query takes no parameters; the bytes already copied stay.
    hw_sw(ctx, kParamPtr, 0);
    hw_cycles(ctx, 1);  // est: the store
    arm_timeout(ctx, kGetStatus);
  }
  r[a0] = r[s0];
  hw_cycles(ctx, 1);  // est: the address half
  r[a1] = hw_lw(ctx, kParamPtr, a1);
  r[a2] = 0;
  r[a3] = kNoWait;
  hw_cycles(ctx, 4);  // est: the move, the two arguments, the call
  HW_CALL(2, kCdIssueCommand);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    // Refused: nothing in flight.
    hw_sw(ctx, kRetryCount, 0);
    hw_sw(ctx, kTimeout, 0);
    r[v0] = 0;
    hw_cycles(ctx, 4);  // est: the address half, two stores, the result
  } else {
    hw_sb(ctx, kAccepted, r[s0]);
    hw_cycles(ctx, 3);  // est: the address half, the store, the compare
    if (r[s0] != kGetStatus) {
      hw_sb(ctx, kLastCommand, r[s0]);
      hw_sb(ctx, kCompleted, 0);
      hw_cycles(ctx, 2);  // est: two stores
    }
    r[v0] = 1;
    hw_cycles(ctx, 1);  // est: the result
  }
  hw_frame_close(ctx, kIssueFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 the command (low 8 bits), a1 its parameter bytes or 0: a supervision
// command, issued only while nothing is in flight. v0 = 0 when something is,
// else the issue's.
HW_GAME(800925E4, kStreamIssueCommand, HW_NO_FLAGS, hw_call(kStreamIssueCommand).with_args(2))
HW_BODY(func_800925E4) {
  HW_BEGIN(func_800925E4);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the address half
  r[v0] = hw_lw(ctx, kTimeout, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (s32(r[v0]) > 0) {
    r[v0] = 0;
  } else {
    r[v0] = kPhaseSupervision;
    hw_sw(ctx, kPhase, r[v0]);
    r[a0] &= 0xFFu;
    hw_cycles(ctx, 5);  // est: the constant, the address half, the store, the mask, the call
    HW_CALL(0, kStreamIssueCommand);
  }
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Re-sends the command in flight after its time-out: the controller reset,
// one more retry counted, the time-out armed again before the send, so a
// refused send is tried again after the next time-out. v0 = 0.
HW_GAME(80092ACC, kStreamCompletionHook, HW_NO_FLAGS, hw_call(kCdResetController).with_args(0),
        hw_call(kCdIssueCommand))
HW_BODY(func_80092ACC) {
  HW_BEGIN(func_80092ACC);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kCdResetController);
  hw_cycles(ctx, 1);  // est: the address half
  r[v0] = hw_lw(ctx, kRetryCount, v0);
  r[v0] += 1;
  hw_sw(ctx, kRetryCount, r[v0]);
  hw_cycles(ctx, 3);  // est: the increment, the store, the address half
  r[a0] = hw_lbu(ctx, kCommand, a0);
  arm_timeout(ctx, r[a0]);
  r[a0] = hw_lbu(ctx, kCommand, a0);
  r[a1] = hw_lw(ctx, kParamPtr, a1);
  r[a2] = 0;
  r[a3] = kNoWait;
  hw_cycles(ctx, 4);  // est: the address half, the two arguments, the call
  HW_CALL(1, kCdIssueCommand);
  r[v0] = 0;
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_cd_streaming_drive_command_issue)
