// The step routine that reads a block of the open card file: the card check
// runs first as the level above it; with the card present and known it seeks
// to the offset, clears the card events, starts the asynchronous read and
// waits for the card event that ends it. Failed transfers are repeated, four
// transfers in all from one start; a new-card answer to the last one is
// acknowledged and the whole read starts again, card check included. The seek
// and the read calls themselves are repeated without a limit until the BIOS
// takes them.
//
// States: 0 start, 10 transfer, 30 answer, 32 acknowledgement.
//
// Timing basis: the described steps (the routine is 108 words), estimated per
// stretch; loads timed by their helpers.
#include "generated/game/card_files/card_operation_record.h"
#include "generated/game/card_files/card_step_routine.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_card_files_file_read_step)

namespace {
using namespace card_record;
constexpr uint32_t kTransfers = 0x800A622Cu;  // s32: failed transfers of this read
constexpr uint32_t kTransferLimit = 4;
constexpr hw::Frame kFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
}  // namespace

HW_GAME(8008E6E8, kMemCardWriteStart, HW_NO_FLAGS, hw_call(kMemCardStackPush).with_args(1),
        hw_call(kMemCardFileSeek).with_args(3), hw_call(kMemCardEventsClear).with_args(0),
        hw_call(kFileRead).with_args(3), hw_call(kMemCardFirstEventMask).with_args(0),
        hw_call(kMemCardWaitFirstEvents).with_args(0), hw_call(kMemCardEventResult).with_args(1),
        hw_call(kMemCardEventsClear).with_args(0), hw_call(kMemCardAcknowledge).with_args(1),
        hw_call(kMemCardEventResult).with_args(1), hw_call(kMemCardSecondEventMask).with_args(0),
        hw_call(kMemCardWaitSecondEvents).with_args(0))
HW_BODY(func_8008E6E8) {
  HW_BEGIN(func_8008E6E8);
  hw_frame_open(ctx, kFrame);
  r[s1] = r[a0];
  r[s0] = 10;
  hw_cycles(ctx, 2);  // est: the level kept, the constant
  r[v1] = hw_lw(ctx, r[s1], v1);
  hw_cycles(ctx, 2);  // est: the load's delay slot, the branch
  if (r[v1] == r[s0]) goto transfer;
  hw_cycles(ctx, 2);  // est: the compare with 11 and its branch
  if (static_cast<int32_t>(r[v1]) < 11) {
    hw_cycles(ctx, 1);  // est: the test for 0
    if (r[v1] != 0) goto again;
    hw_sw(ctx, kTransfers, 0);
    r[a0] = kMemCardCheckStep;
    hw_sw(ctx, r[s1], r[s0]);  // in the call's delay slot
    hw_cycles(ctx, 5);  // est: the address half, the routine's halves, the store, the call
    HW_CALL(0, kMemCardStackPush);
    goto again;
  }
  hw_cycles(ctx, 2);  // est: the compare with 30 and its branch
  if (r[v1] == 30) goto answer;
  hw_cycles(ctx, 2);  // est: the compare with 32 and its branch
  if (r[v1] == 32) goto acknowledge;
  goto again;

transfer:
  r[v0] = hw_lw(ctx, kMemCardRecord + kResult, v0);
  hw_cycles(ctx, 3);  // est: the record's half, the load's delay slot, the branch
  if (r[v0] != 0) goto finished;  // the card check's result ends the read
  r[s0] = kMemCardRecord + kDescriptor;
  hw_cycles(ctx, 1);  // est: the field's address
  while (true) {
    r[a0] = hw_lw(ctx, r[s0], a0);
    r[a1] = hw_lw(ctx, r[s0] + (kOffset - kDescriptor), a1);
    r[a2] = 0;
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(1, kMemCardFileSeek);
    r[v1] = hw_lw(ctx, r[s0] + (kOffset - kDescriptor), v1);
    hw_cycles(ctx, 2);  // est: the load's delay slot, the compare's branch
    if (r[v0] == r[v1]) break;
  }
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(2, kMemCardEventsClear);
  while (true) {
    r[a0] = hw_lw(ctx, r[s0], a0);
    r[a1] = hw_lw(ctx, r[s0] + (kBuffer - kDescriptor), a1);
    r[a2] = hw_lw(ctx, r[s0] + (kCount - kDescriptor), a2);
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(3, kFileRead);
    hw_cycles(ctx, 2);  // est: the test and its branch
    if (r[v0] == 0) break;
  }
  CARD_STEP_STATE(s1, 30);
  goto again;

answer:
  CARD_STEP_ANSWER(4, kMemCardFirstEventMask, 5, kMemCardWaitFirstEvents);
  r[a0] = r[v0];
  hw_cycles(ctx, 2);  // est: the index as the argument, the branch
  if (r[a0] == kEventCompletion) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(6, kMemCardEventResult);
    hw_sw(ctx, kMemCardRecord + kResult, r[v0]);
    hw_cycles(ctx, 2);  // est: the record's half, the store
    goto finished;
  }
  r[v1] = hw_lw(ctx, kTransfers, v1);
  hw_cycles(ctx, 3);  // est: the address half, the load's delay slot, the increment
  r[v1] += 1;
  hw_sw(ctx, kTransfers, r[v1]);
  hw_cycles(ctx, 3);  // est: the store, the compare and its branch
  if (static_cast<int32_t>(r[v1]) < static_cast<int32_t>(kTransferLimit)) {
    CARD_STEP_STATE(s1, 10);
    goto again;
  }
  hw_cycles(ctx, 2);  // est: the compare with 4 and its branch
  if (r[a0] == kEventNewCard) {
    CARD_STEP_REQUEST(7, 8, kMemCardAcknowledge);
    CARD_STEP_STATE(s1, 32);
    goto again;
  }
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(9, kMemCardEventResult);
  hw_sw(ctx, kMemCardRecord + kResult, r[v0]);
  hw_cycles(ctx, 2);  // est: the record's half, the store
  goto finished;

acknowledge:
  CARD_STEP_ANSWER(10, kMemCardSecondEventMask, 11, kMemCardWaitSecondEvents);
  hw_sw(ctx, r[s1], 0);
  hw_cycles(ctx, 1);  // est: the store
  CARD_STEP_EXITS(kFrame);
}

HW_PART_END(game_card_files_file_read_step)
