// The card transfer's vertical-blank supervisor: the verifier (bit 0
// enabled and pending) and the handler, which starts an armed transaction
// and gives one still under way from the frame before one frame's timeout:
// a restart for the restartable kind (three attempts in all), else the end
// as timed out with serial port 0 put back into its transfer settings.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_controllers_vblank_supervisor)

namespace {
constexpr uint32_t kVblankBit = 1u, kAckBit = 0x80u;
constexpr uint32_t kSioMode = 8, kSioControl = 10, kSioBaud = 14;  // serial port 0's registers in its block
constexpr uint32_t kRestartableKind = 0x11;
constexpr uint32_t kTimedOut = 0x11, kArmed = 2;
constexpr int32_t kAttempts = 3;
constexpr uint32_t kAckPriority = 1;
constexpr hw::Frame kSupervisorFrame{24, {{s0, 16}, {ra, 20}}};
}  // namespace

// Verifier: 1 when interrupt bit 0 is enabled and pending. The status is
// read only once the mask bit is found set.
HW_GAME(80098294, kCardAckVerifier, HW_LEAF)
HW_BODY(func_80098294) {
  HW_BEGIN(func_80098294);
  r[v1] = hw_lw(ctx, kCardIStatPtr, v1);
  r[v0] = hw_lw(ctx, r[v1] + 4, v0) & kVblankBit;
  hw_cycles(ctx, 4);  // est: the address half, the and, the test and its delay slot
  if (r[v0] != 0) {
    r[v0] = hw_lw(ctx, r[v1], v0) & kVblankBit;
    hw_cycles(ctx, 2);  // est: the and, the branch
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Supervisor: start, restart or time out; v0 = 0 on every path.
HW_GAME(80098314, kCardArm, HW_NO_FLAGS, hw_call(kCardArm).with_args(1), hw_call(kC0Call03).with_args(2),
        hw_call(kC0Call03).with_args(2), hw_call(kC0Call03).with_args(2), hw_call(kC0Call02).with_args(2),
        hw_call(kCardAckHandler).with_args(0))
HW_BODY(func_80098314) {
  HW_BEGIN(func_80098314);
  hw_frame_open(ctx, kSupervisorFrame);
  r[s0] = kCardAckRecord;
  r[v0] = hw_lw(ctx, kCardPhase, v0);
  hw_cycles(ctx, 4);  // est: the record's halves, the address half, the test
  if (r[v0] != 0) {
    r[v0] = hw_lw(ctx, kCardRequestKind, v0);
    hw_cycles(ctx, 3);  // est: the address half, the compare and its branch
    r[v1] = 0;  // set: restart
    if (r[v0] == kRestartableKind) {
      r[v0] = hw_lw(ctx, kCardRetryCount, v0) + 1;
      hw_sw(ctx, kCardRetryCount, r[v0]);
      r[v1] = static_cast<int32_t>(r[v0]) < kAttempts ? 1u : 0u;
      hw_cycles(ctx, 5);  // est: the address half, the add, the store, the compare and its branch
    }
    if (r[v1] != 0) {
      hw_sw(ctx, kCardStatus, kRestartableKind);
      r[a0] = hw_lw(ctx, kCardPortCode, a0);
      hw_cycles(ctx, 5);  // est: the constant, the addresses' halves, the store, the call and its delay slot
      HW_CALL(0, kCardArm);
      hw_sw(ctx, kCardStatus, kArmed);
      r[v0] = hw_lw(ctx, kCardSupervisorSioPtr, v0);
      hw_sh(ctx, r[v0] + kSioControl, 0);
      r[v1] = hw_lw(ctx, kCardIStatPtr, v1);
      hw_sw(ctx, r[v1], ~kAckBit);
      r[v0] = hw_lw(ctx, r[v1] + 4, v0) & ~kAckBit;
      hw_sw(ctx, r[v1] + 4, r[v0]);
      hw_sw(ctx, kCardPhase, 0);
      r[a0] = kAckPriority;
      r[a1] = r[s0];
      hw_cycles(ctx, 14);  // est: the constants, the address halves, the and, five stores, the arguments, the call
      HW_CALL(1, kC0Call03);
    } else {
      hw_sw(ctx, kCardStatus, kTimedOut);
      hw_sw(ctx, kCardPhase, 0);
      r[v1] = hw_lw(ctx, kCardIStatPtr, v1);
      hw_sw(ctx, r[v1], ~kAckBit);
      hw_sw(ctx, kCardRetryCount, 0);
      r[v0] = hw_lw(ctx, r[v1] + 4, v0) & ~kAckBit;
      hw_sw(ctx, r[v1] + 4, r[v0]);
      r[v0] = hw_lw(ctx, kCardSupervisorSioPtr, v0);
      hw_sh(ctx, r[v0] + kSioControl, 0);
      r[a0] = kAckPriority;
      r[a1] = r[s0];
      hw_cycles(ctx, 16);  // est: the constants, the address halves, the and, six stores, the arguments, the call
      HW_CALL(2, kC0Call03);
      hw_sw(ctx, kCardBlockCount, 0);
      r[v0] = hw_lw(ctx, kCardSupervisorSioPtr, v0);
      hw_sh(ctx, r[v0] + kSioControl, 0x40);
      hw_sh(ctx, r[v0] + kSioBaud, 0x88);
      hw_sh(ctx, r[v0] + kSioMode, 0x0D);
      hw_sh(ctx, r[v0] + kSioControl, 0);
      r[v0] = 0;
      hw_frame_close(ctx, kSupervisorFrame);
      hw_cycles(ctx, 12);  // est: the address halves, the constants, five stores, the result, the return
      HW_RETURN();
    }
  }
  r[v0] = hw_lw(ctx, kCardStatus, v0) & 1u;
  hw_cycles(ctx, 3);  // est: the address half, the and, the test
  if (r[v0] == 0) {
    r[a0] = kAckPriority;
    r[a1] = r[s0];
    hw_cycles(ctx, 3);  // est: the arguments, the call
    HW_CALL(3, kC0Call03);
    r[a0] = kAckPriority;
    r[a1] = r[s0];
    hw_cycles(ctx, 3);  // est: the arguments, the call
    HW_CALL(4, kC0Call02);
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(5, kCardAckHandler);
    r[v1] = hw_lw(ctx, kCardIStatPtr, v1);
    hw_sw(ctx, r[v1], ~kAckBit);
    r[v0] = hw_lw(ctx, r[v1] + 4, v0) | kAckBit;
    hw_sw(ctx, r[v1] + 4, r[v0]);
    hw_cycles(ctx, 6);  // est: the address half, the constant, the or, two stores
  }
  r[v0] = 0;
  hw_frame_close(ctx, kSupervisorFrame);
  hw_cycles(ctx, 2);  // est: the result, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_controllers_vblank_supervisor)
