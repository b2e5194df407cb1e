// The memory-card file library put into service and taken out again, and the
// accessors of its state: the start resets the card operation record, empties
// the step-routine stack, opens the eight card events and puts the tick into
// slot 7 of the vertical-blank callback list; the stop waits until no
// operation runs, empties slot 7 and closes the events; a pair suspends and
// restores the completion callback; one returns the record's address.
//
// Timing basis: the described steps and the routines' lengths (28, 16, 10, 10
// and 3 words), estimated per stretch; loads timed by their helpers.
#include "generated/game/card_files/card_operation_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_card_files_file_library_start)

namespace {
using namespace card_record;
constexpr uint32_t kTickSlot = 7;
constexpr hw::Frame kStartFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kFrame{24, {{ra, 16}}};
}  // namespace

HW_GAME(8008DCC4, kMemCardRestoreCallback, HW_NO_FLAGS, hw_call(kMemCardSetCallback).with_args(1))
HW_BODY(func_8008DCC4) {
  HW_BEGIN(func_8008DCC4);
  hw_frame_open(ctx, kFrame);
  r[a0] = 0;
  hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
  HW_CALL(0, kMemCardSetCallback);
  hw_cycles(ctx, 1);  // est: the address half
  hw_sw(ctx, field(kSavedCallback), r[v0]);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the store and the return
  HW_RETURN();
  HW_END();
}

HW_GAME(8008DCEC, kMemCardRecordAddress, HW_NO_FLAGS, hw_call(kMemCardSetCallback).with_args(1))
HW_BODY(func_8008DCEC) {
  HW_BEGIN(func_8008DCEC);
  hw_cycles(ctx, 1);  // est: the address half
  r[a0] = hw_lw(ctx, field(kSavedCallback), a0);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kMemCardSetCallback);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(8008DD14, kMemCardLibraryStart, HW_LEAF)
HW_BODY(func_8008DD14) {
  HW_BEGIN(func_8008DD14);
  r[v0] = kMemCardRecord;
  hw_cycles(ctx, 3);  // est: the return and the address's halves in and before its delay slot
  HW_RETURN();
  HW_END();
}

HW_GAME(8008DD20, kMemCardLibraryStop, HW_NO_FLAGS, hw_call(kMemCardStackReset),
        hw_call(kMemCardEventsOpen).with_args(0), hw_call(kIrqCallSetVblankCallback).with_args(2))
HW_BODY(func_8008DD20) {
  HW_BEGIN(func_8008DD20);
  hw_frame_open(ctx, kStartFrame);
  r[s0] = kMemCardRecord;
  hw_cycles(ctx, 2);  // est: the record's halves
  hw_sw(ctx, r[s0] + kKnownMask, 0);
  hw_sw(ctx, r[s0] + kCallback, 0);  // in the call's delay slot
  hw_cycles(ctx, 3);  // est: two stores and the call
  HW_CALL(0, kMemCardStackReset);
  hw_sw(ctx, r[s0] + kKind, 0);
  hw_sw(ctx, r[s0] + kResult, 0);
  hw_sw(ctx, r[s0] + kDone, 0);
  hw_sw(ctx, r[s0] + kPortTicks + 4, 0);
  hw_cycles(ctx, 4);  // est: four stores
  r[v1] = hw_lw(ctx, r[s0] + kPortTicks + 4, v1);
  r[v0] = 0xFFFFFFFFu;
  hw_sw(ctx, r[s0] + kDescriptor, r[v0]);
  r[v0] = 1;
  hw_sw(ctx, r[s0] + kNewCardFlag + 4, r[v0]);
  hw_sw(ctx, r[s0] + kNewCardFlag, r[v0]);
  hw_sw(ctx, r[s0] + kPortTicks, r[v1]);  // in the call's delay slot
  hw_cycles(ctx, 7);  // est: two constants, four stores and the call
  HW_CALL(1, kMemCardEventsOpen);
  r[a0] = kTickSlot;
  r[a1] = kMemCardTick;
  hw_cycles(ctx, 5);  // est: the arguments, the call and its delay slot
  HW_CALL(2, kIrqCallSetVblankCallback);
  hw_frame_close(ctx, kStartFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The wait has no limit: the tick, from the vertical-blank interrupt, sets the
// kind to 0 when the running operation ends.
HW_GAME(8008DD90, kMemCardCheckStart, HW_NO_FLAGS, hw_call(kIrqCallSetVblankCallback).with_args(2),
        hw_call(kMemCardEventsClose).with_args(0))
HW_BODY(func_8008DD90) {
  HW_BEGIN(func_8008DD90);
  hw_frame_open(ctx, kFrame);
  r[v1] = kMemCardRecord;
  hw_cycles(ctx, 1);  // est: the record's half
  while (true) {
    r[v0] = hw_lw(ctx, r[v1] + kKind, v0);
    r[a0] = kTickSlot;
    hw_cycles(ctx, 3);  // est: the load's delay slot, the branch and the argument in its slot
    if (r[v0] == 0) break;
    HW_LOOP_SAFE_POINT();
  }
  r[a1] = 0;
  hw_cycles(ctx, 2);  // est: the argument and the call
  HW_CALL(0, kIrqCallSetVblankCallback);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(1, kMemCardEventsClose);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_card_files_file_library_start)
