// The exchange step runner: the current port's next step from the five-entry
// step table, then the pause until the device releases its acknowledge line;
// a failing step or a line held past 60 units ends the port's turn through
// the port-finish slot.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/game/controllers/controller_port_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_controllers_exchange_step_runner)

namespace {
constexpr uint32_t kStepTable = 0x800A65A4u;  // five words: the step routines by step index
constexpr uint32_t kAckReleaseDeadline = 60;
constexpr uint32_t kAckHeld = 0xFFFFFFFDu;  // -3
constexpr uint32_t kMultiSlotId = 0x80;
constexpr uint32_t kDataStep = 4;
constexpr hw::Frame kFrame{24, {{s0, 16}, {ra, 20}}};

// No wait after the step that collected a multi-slot identification byte:
// that step has acknowledged the interrupt itself.
bool ack_wait_needed(CPUState* ctx, uint32_t rec, uint32_t step) {
  uint32_t* const r = ctx->gpr;
  hw_cycles(ctx, 2);  // est: the compare with 3 and its delay slot
  if (step != 3) return true;
  r[v0] = hw_lw(ctx, rec + pad_record::kReplyBuffer, v0);
  r[v0] = hw_lbu(ctx, r[v0], v0);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  return r[v0] != kMultiSlotId;
}
}  // namespace

// a0 = the current port's record: v0 = the step index after the step - 1,
// or the port finish's result when the step failed. s0 = the record.
HW_GAME(800967F0, kPadLibExchangeByte, HW_NO_FLAGS, hw_call_reg(), hw_call_reg(),
        hw_call(kSioTimeoutStart).with_args(1), hw_call(kPadLibAckRelease).with_args(0), hw_call_reg())
HW_BODY(func_800967F0) {
  HW_BEGIN(func_800967F0);
  hw_frame_open(ctx, kFrame);
  r[s0] = r[a0];
  r[v1] = hw_lw(ctx, kPadLibStepIndex, v1);
  r[v0] = hw_lw(ctx, kStepTable + 4 * r[v1], v0);
  hw_sw(ctx, kPadLibStepIndex, r[v1] + 1);
  hw_cycles(ctx, 8);  // est: the move, the index's shift and sum, the increment, the store, the call and its slot
  HW_CALL_REG(0, r[v0]);
  hw_cycles(ctx, 2);  // est: the sign test and its delay slot
  if (static_cast<int32_t>(r[v0]) < 0) {
    r[a0] = r[v0];
    r[v0] = hw_lw(ctx, kPadLibSlotPortFinish, v0);
    hw_cycles(ctx, 3);  // est: the move, the call and its delay slot
    HW_CALL_REG(1, r[v0]);
    goto out;
  }
  r[v1] = hw_lw(ctx, kPadLibStepIndex, v1);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v1] != 0) {
    if (ack_wait_needed(ctx, r[s0], r[v1])) {
      r[a0] = kAckReleaseDeadline;
      hw_cycles(ctx, 3);  // est: the length, the call and its delay slot
      HW_CALL(2, kSioTimeoutStart);
      hw_cycles(ctx, 2);  // est: the call and its delay slot
      HW_CALL(3, kPadLibAckRelease);
      hw_cycles(ctx, 2);  // est: the test and its delay slot
      if (r[v0] == 0) {
        r[v0] = hw_lw(ctx, kPadLibSlotPortFinish, v0);
        r[a0] = kAckHeld;
        hw_cycles(ctx, 3);  // est: the code, the call and its delay slot
        HW_CALL_REG(4, r[v0]);
      }
    }
    r[v1] = hw_lw(ctx, kPadLibStepIndex, v1);
  }
  r[v0] = r[v1] - 1;
  hw_cycles(ctx, 4);  // est: the decrement, the compare, its branch and delay slot
  if (static_cast<int32_t>(r[v1]) > static_cast<int32_t>(kDataStep)) {
    hw_sw(ctx, kPadLibStepIndex, r[v0]);
    hw_cycles(ctx, 1);  // est: the store
  }
out:
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_controllers_exchange_step_runner)
