// The step routine of the card check with directory read: it runs the card
// check as the level above it, has the BIOS read the card's directory (A0
// call 0xAC) when the card is present, and when the check found a new card
// acknowledges it and marks its channel's directory as known first. A
// directory read answered by a new-card event is followed by an information
// query: completed, the operation ends with 4; otherwise the check runs again.
//
// The state picks a label through a jump table in the game's data (51 words
// at 0x80011E54); each label is an entry of one shared body, which the jump
// leaves for through the dispatcher. States 51 and above, negative ones too,
// go to the label that returns 0 without the table.
//
// Timing basis: the described steps (the routine is 170 words), estimated per
// stretch; loads timed by their helpers.
#include "generated/game/card_files/card_operation_record.h"
#include "generated/game/card_files/card_step_routine.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_card_files_directory_check_step)

namespace {
using namespace card_record;
constexpr uint32_t kRetries = 0x800E84DCu;     // s32: error answers to the directory read
constexpr uint32_t kEventIndex = 0x800E84E4u;  // s32: the last answer's event index
constexpr uint32_t kNewCardSeen = 0x800E84E8u;  // s32: the check of this operation reported a new card
constexpr uint32_t kStateTable = 0x80011E54u;   // 51 label addresses, by state
constexpr uint32_t kStates = 51, kErrorLimit = 17;
constexpr hw::Frame kFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
}  // namespace

HW_ALIAS_BODY(8008E1BC, kMemCardFileOpen, HW_NO_FLAGS, hw_entry(kMemCardDirectoryCheckInit),
              hw_entry(kMemCardDirectoryCheckPush), hw_call(kMemCardStackPush).with_args(1),
              hw_entry(kMemCardDirectoryCheckJudge), hw_call(kMemCardEventsClear).with_args(0),
              hw_call(kMemCardAcknowledge).with_args(1), hw_entry(kMemCardDirectoryCheckAck),
              hw_call(kMemCardSecondEventMask).with_args(0), hw_call(kMemCardWaitSecondEvents).with_args(0),
              hw_entry(kMemCardDirectoryCheckRead), hw_call(kMemCardEventsClear).with_args(0),
              hw_call(kA0CallAC).with_args(1), hw_entry(kMemCardDirectoryCheckAnswer),
              hw_call(kMemCardFirstEventMask).with_args(0), hw_call(kMemCardWaitFirstEvents).with_args(0),
              hw_call(kMemCardEventResult).with_args(1), hw_call(kMemCardEventsClear).with_args(0),
              hw_call(kA0CallAB).with_args(1), hw_call(kMemCardEventResult).with_args(1),
              hw_entry(kMemCardDirectoryCheckQuery), hw_call(kMemCardFirstEventMask).with_args(0),
              hw_call(kMemCardWaitFirstEvents).with_args(0), hw_entry(kMemCardDirectoryCheckIdle))
HW_ALIAS_BODY_HEAD(psx_alias_body_8008E1BC) {
  HW_ALIAS_BEGIN(psx_alias_body_8008E1BC);
  hw_frame_open(ctx, kFrame);
  r[s0] = r[a0];
  hw_cycles(ctx, 1);  // est: the level kept
  r[v1] = hw_lw(ctx, r[s0], v1);
  hw_cycles(ctx, 3);  // est: the load's delay slot, the unsigned compare and its branch
  if (r[v1] >= kStates) goto idle;
  r[v0] = hw_lw(ctx, kStateTable + r[v1] * 4, v0);
  hw_cycles(ctx, 5);  // est: the scale, the table's half, the sum, the load's delay slot, the jump
  HW_EXIT_TO(r[v0]);

  HW_ENTRY_AT(kMemCardDirectoryCheckInit);
  hw_cycles(ctx, 1);  // est: the address half
  hw_sw(ctx, kRetries, 0);
  hw_sw(ctx, kNewCardSeen, 0);
  hw_sw(ctx, kEventIndex, 0);
  r[v0] = hw_lw(ctx, r[s0], v0);
  hw_cycles(ctx, 5);  // est: three stores, the load's delay slot, the increment
  hw_sw(ctx, r[s0], r[v0] + 1);
  hw_cycles(ctx, 1);  // est: the store

  HW_ENTRY_AT(kMemCardDirectoryCheckPush);
  r[a0] = kMemCardCheckStep;
  hw_cycles(ctx, 4);  // est: the routine's halves, the call and its delay slot
  HW_CALL(2, kMemCardStackPush);
  CARD_STEP_STATE(s0, 10);
  goto again;

  HW_ENTRY_AT(kMemCardDirectoryCheckJudge);
  r[s1] = kMemCardRecord;
  hw_cycles(ctx, 2);  // est: the record's halves
  r[v1] = hw_lw(ctx, r[s1] + kResult, v1);
  hw_cycles(ctx, 3);  // est: the load's delay slot, the compare with 1 and its branch
  if (r[v1] == kNoAnswer) goto finished;
  hw_cycles(ctx, 2);  // est: the compare with 2 and its branch
  if (static_cast<int32_t>(r[v1]) < 2) {
    hw_cycles(ctx, 1);  // est: the test for 0
    if (r[v1] != 0) goto finished;  // negative: the check's own code stands
    CARD_STEP_STATE(s0, 30);
    goto again;
  }
  hw_cycles(ctx, 2);  // est: the compare with 3 and its branch
  if (r[v1] != kNewCard) goto finished;
  // A new card: its directory counts as known from now on.
  r[v0] = 1;
  hw_sw(ctx, kNewCardSeen, r[v0]);
  r[v0] = hw_lw(ctx, r[s1] + kKnownMask, v0);
  r[a0] = hw_lw(ctx, r[s1] + kChannel, a0);
  hw_cycles(ctx, 5);  // est: the constant, the store, the bit, the OR
  hw_sw(ctx, r[s1] + kKnownMask, r[v0] | (1u << (r[a0] & 31u)));
  hw_cycles(ctx, 1);  // est: the store
  CARD_STEP_REQUEST(4, 5, kMemCardAcknowledge);
  CARD_STEP_STATE(s0, 21);
  goto again;

  HW_ENTRY_AT(kMemCardDirectoryCheckAck);
  CARD_STEP_ANSWER(7, kMemCardSecondEventMask, 8, kMemCardWaitSecondEvents);
  CARD_STEP_STATE(s0, 30);

  HW_ENTRY_AT(kMemCardDirectoryCheckRead);
  CARD_STEP_REQUEST(10, 11, kA0CallAC);
  r[v0] = hw_lw(ctx, r[s0], v0);
  hw_cycles(ctx, 2);  // est: the load's delay slot, the increment
  hw_sw(ctx, r[s0], r[v0] + 1);
  hw_cycles(ctx, 1);  // est: the store
  goto again;

  HW_ENTRY_AT(kMemCardDirectoryCheckAnswer);
  CARD_STEP_ANSWER(13, kMemCardFirstEventMask, 14, kMemCardWaitFirstEvents);
  hw_sw(ctx, kEventIndex, r[v0]);
  r[s1] = kMemCardRecord;
  hw_cycles(ctx, 5);  // est: the address half, the store, the record's halves, the compare with 1
  if (r[v0] == kEventError) {
    r[v0] = hw_lw(ctx, kRetries, v0);
    hw_cycles(ctx, 3);  // est: the load's delay slot, the increment, the store
    r[v0] += 1;
    hw_sw(ctx, kRetries, r[v0]);
    hw_cycles(ctx, 2);  // est: the compare and its branch
    if (static_cast<int32_t>(r[v0]) < static_cast<int32_t>(kErrorLimit)) {
      CARD_STEP_STATE(s0, 30);
      goto again;
    }
    r[a0] = hw_lw(ctx, kEventIndex, a0);
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(15, kMemCardEventResult);
    hw_sw(ctx, r[s1] + kResult, r[v0]);
    hw_cycles(ctx, 1);  // est: the store
    goto finished;
  }
  hw_cycles(ctx, 2);  // est: the compare with 2 and its branch
  if (static_cast<int32_t>(r[v0]) < 2) {
    if (r[v0] == kEventCompletion) {
      r[v0] = hw_lw(ctx, kNewCardSeen, v0);
      hw_cycles(ctx, 4);  // est: the load's delay slot, the test, the result, the store
      hw_sw(ctx, r[s1] + kResult, r[v0] != 0 ? kNewCard : kCompleted);
      goto finished;
    }
  } else {
    hw_cycles(ctx, 2);  // est: the compare with 2 and its branch
    if (r[v0] == kEventTimeOut) {
      CARD_STEP_STATE(s0, 1);
      goto again;
    }
    hw_cycles(ctx, 2);  // est: the compare with 4 and its branch
    if (r[v0] == kEventNewCard) {
      CARD_STEP_REQUEST(16, 17, kA0CallAB);
      CARD_STEP_STATE(s0, 50);
      goto again;
    }
  }
  // Several events at once.
  r[a0] = hw_lw(ctx, kEventIndex, a0);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(18, kMemCardEventResult);
  hw_sw(ctx, r[s1] + kResult, r[v0]);
  hw_cycles(ctx, 1);  // est: the store
  goto finished;

  HW_ENTRY_AT(kMemCardDirectoryCheckQuery);
  CARD_STEP_ANSWER(20, kMemCardFirstEventMask, 21, kMemCardWaitFirstEvents);
  hw_sw(ctx, kEventIndex, r[v0]);
  hw_cycles(ctx, 3);  // est: the address half, the store, the test
  if (r[v0] != 0) {
    CARD_STEP_STATE(s0, 1);
    goto again;
  }
  r[v0] = kNewCardQueried;
  hw_cycles(ctx, 2);  // est: the constant, the record's half
  hw_sw(ctx, kMemCardRecord + kResult, r[v0]);
  goto finished;

  HW_ENTRY_AT(kMemCardDirectoryCheckIdle);
idle:
  CARD_STEP_EXITS(kFrame);
}

HW_ALIAS_THUNK(8008E1FC, 8008E1BC)
HW_ALIAS_THUNK(8008E234, 8008E1BC)
HW_ALIAS_THUNK(8008E248, 8008E1BC)
HW_ALIAS_THUNK(8008E2C0, 8008E1BC)
HW_ALIAS_THUNK(8008E2E0, 8008E1BC)
HW_ALIAS_THUNK(8008E304, 8008E1BC)
HW_ALIAS_THUNK(8008E404, 8008E1BC)
HW_ALIAS_THUNK(8008E44C, 8008E1BC)
HW_ALIAS_THUNK(8008E1BC, 8008E1BC)

HW_PART_END(game_card_files_directory_check_step)
