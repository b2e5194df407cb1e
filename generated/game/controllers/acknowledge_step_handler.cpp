// The card transfer's serial-acknowledge handling: the verifier (bit 7
// enabled and pending) and the handler, which advances the transaction one
// byte step, or hands the interrupt to the block transfer while one runs, and
// at the end records the outcome and takes itself off the interrupt.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_controllers_acknowledge_step_handler)

namespace {
constexpr uint32_t kAckBit = 0x80u;
constexpr uint32_t kSioControl = 10;  // serial port 0's control register in its block
constexpr uint32_t kCompleted = 0x41, kFailed = 0x21, kArmed = 2;
constexpr uint32_t kAckPriority = 1;
constexpr hw::Frame kHandlerFrame{24, {{ra, 16}}};

// Tear-down: the card deselected, bit 7 acknowledged and disabled; the
// failure status is written only after that.
void tear_down(CPUState* ctx, bool failed) {
  uint32_t* const r = ctx->gpr;
  r[v1] = hw_lw(ctx, kCardSioPtr, v1);
  hw_sh(ctx, r[v1] + kSioControl, 0);
  r[v1] = hw_lw(ctx, kCardStepIStatPtr, v1);
  hw_sw(ctx, r[v1], ~kAckBit);
  r[a0] = hw_lw(ctx, r[v1] + 4, a0) & ~kAckBit;
  hw_sw(ctx, r[v1] + 4, r[a0]);
  hw_cycles(ctx, 8);  // est: the address halves, the constant, the and, three stores
  if (failed) {
    hw_sw(ctx, kCardStatus, kFailed);
    hw_cycles(ctx, 2);  // est: the constant, the store
  }
}

}  // namespace

// Verifier: 1 when interrupt bit 7 is enabled and pending. The status is
// read only once the mask bit is found set.
HW_GAME(800982D4, kCardVblankSupervisor, HW_LEAF)
HW_BODY(func_800982D4) {
  HW_BEGIN(func_800982D4);
  r[v1] = hw_lw(ctx, kCardIStatPtr, v1);
  r[v0] = hw_lw(ctx, r[v1] + 4, v0) & kAckBit;
  hw_cycles(ctx, 4);  // est: the address half, the and, the test and its delay slot
  if (r[v0] != 0) {
    r[v0] = (hw_lw(ctx, r[v1], v0) & kAckBit) != 0 ? 1u : 0u;
    hw_cycles(ctx, 3);  // est: the and, the compare, the branch
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Handler: one step per acknowledge; v0 = 0 on every path.
HW_GAME(80098854, kCardSelectPort, HW_NO_FLAGS, hw_call(kCardBlockHandler).with_args(0),
        hw_call(kCardStepEngine).with_args(0), hw_call(kCardArm).with_args(1), hw_call(kC0Call03).with_args(2))
HW_BODY(func_80098854) {
  HW_BEGIN(func_80098854);
  hw_frame_open(ctx, kHandlerFrame);
  r[v0] = hw_lw(ctx, kCardBlockCount, v0);
  hw_cycles(ctx, 3);  // est: the address half, the test and its delay slot
  if (r[v0] != 0) {
    hw_sw(ctx, kCardBlockCallMode, 1);
    hw_cycles(ctx, 4);  // est: the constant, the store, the call and its delay slot
    HW_CALL(0, kCardBlockHandler);
    hw_sw(ctx, kCardBlockCallMode, 0);
    r[v0] = 0;
    hw_frame_close(ctx, kHandlerFrame);
    hw_cycles(ctx, 4);  // est: the address half, the store, the result, the return
    HW_RETURN();
  }
  r[v0] = hw_lw(ctx, kCardPhase, v0) + 1;
  hw_sw(ctx, kCardPhase, r[v0]);
  hw_cycles(ctx, 5);  // est: the address half, the add, the store, the call and its delay slot
  HW_CALL(1, kCardStepEngine);
  hw_cycles(ctx, 3);  // est: the compares and their branches
  if (r[v0] == 0) {
    hw_frame_close(ctx, kHandlerFrame);
    hw_cycles(ctx, 2);  // est: the result, the return
    HW_RETURN();
  }
  if (r[v0] == 1) {
    hw_sw(ctx, kCardStatus, kCompleted);
    r[v0] = hw_lw(ctx, kCardRepeatCount, v0);
    hw_cycles(ctx, 5);  // est: the constant, the address halves, the store, the test
    if (r[v0] != 0) {
      r[a0] = hw_lw(ctx, kCardPortCode, a0);
      hw_cycles(ctx, 3);  // est: the address half, the call and its delay slot
      HW_CALL(2, kCardArm);
      hw_sw(ctx, kCardStatus, kArmed);
      r[v0] = hw_lw(ctx, kCardRepeatCount, v0) - 1;
      hw_sw(ctx, kCardRepeatCount, r[v0]);
      hw_cycles(ctx, 6);  // est: the constant, the addresses' halves, the sub, two stores
    }
    tear_down(ctx, false);
  } else {
    tear_down(ctx, true);
  }
  hw_sw(ctx, kCardPhase, 0);
  r[a0] = kAckPriority;
  r[a1] = kCardAckRecord;
  hw_cycles(ctx, 6);  // est: the store, the arguments' halves, the call and its delay slot
  HW_CALL(3, kC0Call03);
  r[v0] = 0;
  hw_frame_close(ctx, kHandlerFrame);
  hw_cycles(ctx, 2);  // est: the result, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_controllers_acknowledge_step_handler)
