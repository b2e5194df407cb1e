// The end of every card operation: the tick (vertical-blank callback slot 7)
// runs the top step routine once and, when the stack has just emptied,
// publishes the operation's kind and result, raises the done flag and calls
// the completion callback; it adds 1 to both port tick counters on every run.
// The completion query waits for or polls that completion; the callback
// exchange; the event index turned into a result code.
//
// Timing basis: the described steps and the routines' lengths (43, 71, 5 and
// 21 words), estimated per stretch; loads timed by their helpers.
#include "generated/game/card_files/card_operation_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_card_files_operation_completion)

namespace {
using namespace card_record;
constexpr uint32_t kLastKind = 0x800E84F0u, kLastResult = 0x800E84F4u;  // the last completed operation
constexpr hw::Frame kTickFrame{24, {{ra, 16}}};
}  // namespace

// The previous callback back; nothing is tested.
HW_GAME(8008F198, kMemCardWaitDone, HW_LEAF)
HW_BODY(func_8008F198) {
  HW_BEGIN(func_8008F198);
  hw_cycles(ctx, 1);  // est: the address half
  r[v0] = hw_lw(ctx, field(kCallback), v0);
  hw_sw(ctx, field(kCallback), r[a0]);
  hw_cycles(ctx, 3);  // est: the store, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// a0 = 0 waits for the done flag (raised only by the tick, at interrupt
// level); otherwise it polls. a1 and a2 take the kind and the result, each
// only when its address is not 0.
HW_GAME(8008F1AC, kMemCardCreate, HW_LEAF)
HW_BODY(func_8008F1AC) {
  HW_BEGIN(func_8008F1AC);
  hw_cycles(ctx, 1);  // est: the record's half
  r[t0] = hw_lw(ctx, field(kKind), t0);
  hw_cycles(ctx, 2);  // est: the load's delay slot, the branch
  if (r[t0] == 0) {
    r[v0] = hw_lw(ctx, field(kDone), v0);
    hw_cycles(ctx, 2);  // est: the load's delay slot, the branch
    if (r[v0] == 0) {
      r[v0] = 0xFFFFFFFFu;
      hw_cycles(ctx, 2);  // est: the result and the return
      HW_RETURN();
    }
  }
  r[t1] = hw_lw(ctx, field(kResult), t1);
  hw_cycles(ctx, 2);  // est: the load's delay slot, the test of a0
  if (r[a0] == 0) {
    while (true) {
      r[v0] = hw_lw(ctx, field(kDone), v0);
      hw_cycles(ctx, 3);  // est: the load's delay slot, the branch and its slot
      if (r[v0] != 0) break;
      HW_LOOP_SAFE_POINT();
    }
  } else {
    r[v0] = hw_lw(ctx, field(kDone), v0);
    hw_cycles(ctx, 2);  // est: the load's delay slot, the branch
    if (r[v0] == 0) {
      // Still running: the current kind and result.
      hw_cycles(ctx, 1);  // est: the test of a2
      if (r[a2] != 0) {
        hw_sw(ctx, r[a2], r[t1]);
        hw_cycles(ctx, 1);  // est: the store
      }
      hw_cycles(ctx, 1);  // est: the test of a1
      if (r[a1] != 0) {
        hw_sw(ctx, r[a1], r[t0]);
        hw_cycles(ctx, 1);  // est: the store
      }
      r[v0] = 0;
      hw_cycles(ctx, 2);  // est: the result and the return
      HW_RETURN();
    }
  }
  hw_cycles(ctx, 1);  // est: the test of a2
  if (r[a2] != 0) {
    r[v0] = hw_lw(ctx, kLastResult, v0);
    hw_cycles(ctx, 2);  // est: the address half, the load's delay slot
    hw_sw(ctx, r[a2], r[v0]);
  }
  hw_cycles(ctx, 1);  // est: the test of a1
  if (r[a1] != 0) {
    r[v0] = hw_lw(ctx, kLastKind, v0);
    hw_cycles(ctx, 2);  // est: the address half, the load's delay slot
    hw_sw(ctx, r[a1], r[v0]);
  }
  hw_sw(ctx, field(kDone), 0);
  r[v0] = 1;
  hw_cycles(ctx, 4);  // est: the record's half, the store, the result, the return
  HW_RETURN();
  HW_END();
}

HW_GAME(8008F438, kMemCardTick, HW_LEAF)
HW_BODY(func_8008F438) {
  HW_BEGIN(func_8008F438);
  hw_cycles(ctx, 2);  // est: the compare with 1 and its branch
  if (r[a0] == kEventError) {
    r[v0] = kError;
  } else {
    hw_cycles(ctx, 2);  // est: the compare with 2 and its branch
    if (static_cast<int32_t>(r[a0]) < 2) {
      hw_cycles(ctx, 1);  // est: the test for 0
      r[v0] = r[a0] == 0 ? kCompleted : (r[a0] | kCombined);
    } else {
      hw_cycles(ctx, 2);  // est: the compare with 2 and its branch
      if (r[a0] == kEventTimeOut) {
        r[v0] = kNoAnswer;
      } else {
        hw_cycles(ctx, 2);  // est: the compare with 4 and its branch
        r[v0] = r[a0] == kEventNewCard ? kNewCard : (r[a0] | kCombined);
      }
    }
  }
  hw_cycles(ctx, 3);  // est: the result, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Interrupt context: once per vertical blank.
HW_GAME(8008F48C, kMemCardPathPrefix, HW_NO_RESULT, hw_call(kMemCardStackEmpty).with_args(0),
        hw_call(kMemCardStackRun).with_args(0), hw_call(kMemCardStackEmpty).with_args(0), hw_call_reg())
HW_BODY(func_8008F48C) {
  HW_BEGIN(func_8008F48C);
  hw_frame_open(ctx, kTickFrame);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kMemCardStackEmpty);
  hw_cycles(ctx, 2);  // est: the test and its branch
  if (r[v0] == 0) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(1, kMemCardStackRun);
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(2, kMemCardStackEmpty);
    hw_cycles(ctx, 2);  // est: the test and its branch
    if (r[v0] != 0) {
      // Completed: published, then the record's kind and result cleared.
      r[v0] = 1;
      hw_sw(ctx, field(kDone), r[v0]);
      hw_cycles(ctx, 3);  // est: the record's half, the constant, the store
      r[v1] = hw_lw(ctx, field(kKind), v1);
      hw_cycles(ctx, 1);  // est: the address half
      hw_sw(ctx, kLastKind, r[v1]);
      r[v1] = hw_lw(ctx, field(kResult), v1);
      r[t0] = hw_lw(ctx, field(kCallback), t0);
      hw_sw(ctx, kLastResult, r[v1]);
      hw_sw(ctx, field(kKind), 0);
      hw_sw(ctx, field(kResult), 0);
      hw_cycles(ctx, 5);  // est: three stores, the test and its branch
      if (r[t0] != 0) {
        r[a0] = hw_lw(ctx, kLastKind, a0);
        r[a1] = hw_lw(ctx, kLastResult, a1);
        hw_cycles(ctx, 2);  // est: the call and its delay slot
        HW_CALL_REG(3, r[t0]);
      }
    }
  }
  r[v0] = hw_lw(ctx, field(kPortTicks), v0);
  r[v1] = hw_lw(ctx, field(kPortTicks + 4), v1);
  hw_cycles(ctx, 3);  // est: the record's half, the two increments
  hw_sw(ctx, field(kPortTicks), r[v0] + 1);
  hw_sw(ctx, field(kPortTicks + 4), r[v1] + 1);
  hw_frame_close(ctx, kTickFrame);
  hw_cycles(ctx, 3);  // est: two stores, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_card_files_operation_completion)
