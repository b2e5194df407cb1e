// The end of a port's turn: the outcome booked on the port's record (a
// complete packet leaves its reply for the port's next turn, a failure runs
// the no-reply bookkeeping and the command latch at once, -9 books nothing),
// the port deselected, the next polled port started; a port whose start
// fails is finished as failed at once.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/game/controllers/controller_port_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_controllers_port_finish)

namespace {
constexpr uint32_t kSioPtrFinish = 0x800A6504u;  // word: serial port 0's register block
constexpr uint32_t kNoBooking = 0xFFFFFFF7u;     // -9
constexpr uint32_t kStartFailed = 0xFFFFu;
constexpr hw::Frame kFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
}  // namespace

// a0 = the outcome code; v0 = 1. s0 = the code, s1 = the record.
HW_GAME(800959DC, kPadLibCommandLatch, HW_NO_FLAGS, hw_call(kPadLibNoReply).with_args(1),
        hw_call(kPadLibCommandLatch).with_args(1), hw_call(kPadLibPortStart).with_args(1))
HW_BODY(func_800959DC) {
  HW_BEGIN(func_800959DC);
  hw_frame_open(ctx, kFrame);
  r[s0] = r[a0];
  hw_cycles(ctx, 1);  // est: the move
  for (;;) {
    r[v0] = hw_lw(ctx, kPadLibCurrentPort, v0);
    r[s1] = kPadLibRecords + r[v0] * pad_record::kSize;
    hw_cycles(ctx, 8);  // est: the multiply by 240 in shifts and subtractions, the base's halves, the compares
    if (r[s0] == kNoBooking) {
      hw_cycles(ctx, 1);  // est: the branch's delay slot
    } else if (r[s0] == 0) {
      hw_sw(ctx, kPadLibReplyCounters + 4 * r[v0], 0);
      hw_cycles(ctx, 4);  // est: the index's shift, the address's halves, the store
    } else {
      r[a0] = r[s1];
      hw_cycles(ctx, 2);  // est: the call and its delay slot
      HW_CALL(0, kPadLibNoReply);
      r[a0] = r[s1];
      hw_cycles(ctx, 2);  // est: the call and its delay slot
      HW_CALL(1, kPadLibCommandLatch);
    }
    r[v1] = hw_lw(ctx, kSioPtrFinish, v1);
    r[v0] = hw_lw(ctx, kPadLibCurrentPort, v0);
    hw_sw(ctx, kPadLibStepIndex, 0);
    hw_sh(ctx, r[v1] + pad_io::kControl, 0);
    r[v0] += 1;
    hw_sw(ctx, kPadLibCurrentPort, r[v0]);
    r[v1] = hw_lw(ctx, kPadLibLastPort, v1);
    hw_cycles(ctx, 8);  // est: the addresses' halves, three stores, the increment, the compare and its branch
    if (static_cast<int32_t>(r[v1]) < static_cast<int32_t>(r[v0])) {
      r[v0] = 1;
      break;
    }
    r[a0] = kPadLibRecords + r[v0] * pad_record::kSize;
    hw_cycles(ctx, 7);  // est: the multiply by 240 in shifts and subtractions, the base's halves, the call and its slot
    HW_CALL(2, kPadLibPortStart);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] != 0) break;
    r[s0] = kStartFailed;
    hw_cycles(ctx, 2);  // est: the code and the branch back
    HW_LOOP_SAFE_POINT();
  }
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_controllers_port_finish)
