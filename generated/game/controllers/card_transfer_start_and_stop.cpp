// The card transfer's installation: the start (its vertical-blank record
// appended at the tail of the priority-2 chain, the vertical blank
// acknowledged and enabled, the kernel's own acknowledge switched off), the
// stop (the kernel hook undone, the record removed) and the chain append.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_controllers_card_transfer_start_and_stop)

namespace {
constexpr uint32_t kIStatPtrStart = 0x800A6614u;  // word: the interrupt status word's address
constexpr uint32_t kChainBasePtr = 0x800A6618u;   // word: the kernel word holding the chain-head table's base
constexpr uint32_t kVblankPriority = 2;
constexpr uint32_t kVblankCounter = 3;
constexpr hw::Frame kStartFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kStopFrame{24, {{ra, 16}}};
}  // namespace

// Start: v0 = what the critical section's leave returns. s0 = the record.
HW_GAME(80098744, kCardTransferStop, HW_NO_FLAGS, hw_call(kEnterCritical).with_args(0),
        hw_call(kC0Call03).with_args(2), hw_call(kCardChainAppend).with_args(2), hw_call(kC0Call0A).with_args(2),
        hw_call(kExitCritical).with_args(0))
HW_BODY(func_80098744) {
  HW_BEGIN(func_80098744);
  hw_frame_open(ctx, kStartFrame);
  r[s0] = kCardVblankRecord;
  hw_cycles(ctx, 4);  // est: the record's halves, the call and its delay slot
  HW_CALL(0, kEnterCritical);
  r[a0] = kVblankPriority;
  r[a1] = r[s0];
  hw_cycles(ctx, 4);  // est: the arguments, the call and its delay slot
  HW_CALL(1, kC0Call03);
  r[a0] = kVblankPriority;
  r[a1] = r[s0];
  hw_cycles(ctx, 4);  // est: the arguments, the call and its delay slot
  HW_CALL(2, kCardChainAppend);
  r[v1] = hw_lw(ctx, kIStatPtrStart, v1);
  hw_sw(ctx, r[v1], 0xFFFFFFFEu);
  r[v0] = hw_lw(ctx, r[v1] + 4, v0) | 1u;
  hw_sw(ctx, r[v1] + 4, r[v0]);
  r[a0] = kVblankCounter;
  r[a1] = 0;
  hw_cycles(ctx, 10);  // est: the address half, the constant, two stores, the or, the arguments, the call and its slot
  HW_CALL(3, kC0Call0A);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(4, kExitCritical);
  hw_frame_close(ctx, kStartFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Stop: the hook undone and the record removed, inside a critical section.
HW_GAME(800987B4, kCardChainAppend, HW_NO_FLAGS, hw_call(kEnterCritical).with_args(0),
        hw_call(kCardRemoveHook).with_args(0), hw_call(kC0Call03).with_args(2), hw_call(kExitCritical).with_args(0))
HW_BODY(func_800987B4) {
  HW_BEGIN(func_800987B4);
  hw_frame_open(ctx, kStopFrame);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kEnterCritical);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(1, kCardRemoveHook);
  r[a0] = kVblankPriority;
  r[a1] = kCardVblankRecord;
  hw_cycles(ctx, 5);  // est: the arguments' halves, the call and its delay slot
  HW_CALL(2, kC0Call03);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(3, kExitCritical);
  hw_frame_close(ctx, kStopFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Append a0 = priority, a1 = record at the chain's tail; the record's link
// is cleared. No test for a record already in the chain.
HW_GAME(800987F4, kCardAckHandler, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_800987F4) {
  HW_BEGIN(func_800987F4);
  r[v0] = hw_lw(ctx, kChainBasePtr, v0);
  r[v0] = hw_lw(ctx, r[v0], v0) + 8 * r[a0];
  r[v1] = hw_lw(ctx, r[v0], v1);
  hw_cycles(ctx, 5);  // est: the address half, the shift, the sum, the test and its delay slot
  if (r[v1] == 0) {
    hw_sw(ctx, r[v0], r[a1]);
    hw_cycles(ctx, 1);  // est: the store
  } else {
    for (;;) {
      r[v0] = hw_lw(ctx, r[v1], v0);
      hw_cycles(ctx, 3);  // est: the test, its branch and the move
      if (r[v0] == 0) break;
      r[v1] = r[v0];
      HW_LOOP_SAFE_POINT();
    }
    hw_sw(ctx, r[v1], r[a1]);
    hw_cycles(ctx, 1);  // est: the store
  }
  hw_sw(ctx, r[a1], 0);
  hw_cycles(ctx, 2);  // est: the store, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_controllers_card_transfer_start_and_stop)
