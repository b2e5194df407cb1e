// The card check step routine: the library's common first step, run by the
// tick one state step per call. It issues the card information query (A0
// call 0xAB) and classifies the card event that answers it: error and
// time-out answers are retried (below 17 and below 3 answers, one count for
// both), a completed query on a channel whose directory-known bit is clear
// counts as a new card, and a new-card event is reported at once when the
// port's new-card flag is set or at least 128 ticks passed since the port's
// previous check began; otherwise it is acknowledged and the check starts
// again. The outcome is the record's result word; 1 is returned when done.
//
// States: 0 start, 10 query, 11 answer, 21 acknowledgement; any other state
// prints a message on every call and never finishes.
//
// Timing basis: the described steps (the routine is 199 words), estimated
// per stretch; loads timed by their helpers.
#include "generated/game/card_files/card_operation_record.h"
#include "generated/game/card_files/card_step_routine.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_card_files_card_check_step)

namespace {
using namespace card_record;
constexpr uint32_t kRetries = 0x800E84D0u;     // s32: error and time-out answers of this check
constexpr uint32_t kEventIndex = 0x800E84D4u;  // s32: the last answer's event index
constexpr uint32_t kTickReading = 0x800A6224u;  // u32: the port's tick counter when this check began
constexpr uint32_t kErrorLimit = 17, kTimeOutLimit = 3, kSameCardTicks = 128;
constexpr hw::Frame kFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {ra, 32}}};
}  // namespace

HW_GAME(8008DE38, kMemCardDirectoryCheckStart, HW_NO_FLAGS, hw_call(kMemCardEventsClear).with_args(0),
        hw_call(kA0CallAB).with_args(1), hw_call(kMemCardFirstEventMask).with_args(0),
        hw_call(kMemCardWaitFirstEvents).with_args(0), hw_call(kMemCardEventResult).with_args(1),
        hw_call(kMemCardEventResult).with_args(1), hw_call(kMemCardEventResult).with_args(1),
        hw_call(kMemCardEventResult).with_args(1), hw_call(kMemCardEventsClear).with_args(0),
        hw_call(kMemCardAcknowledge).with_args(1), hw_call(kMemCardEventResult).with_args(1),
        hw_call(kMemCardSecondEventMask).with_args(0), hw_call(kMemCardWaitSecondEvents).with_args(0),
        hw_call(kGameFormattedPrint))
HW_BODY(func_8008DE38) {
  HW_BEGIN(func_8008DE38);
  hw_frame_open(ctx, kFrame);
  r[s0] = r[a0];
  r[s1] = kMemCardRecord;
  hw_cycles(ctx, 3);  // est: the level kept, the record's halves
  r[v1] = hw_lw(ctx, r[s0], v1);
  hw_cycles(ctx, 3);  // est: the load's delay slot, the compare with 10 and its branch
  if (r[v1] == 10) goto query;
  hw_cycles(ctx, 2);  // est: the compare with 11 and its branch
  if (static_cast<int32_t>(r[v1]) < 11) {
    hw_cycles(ctx, 1);  // est: the test for 0
    if (r[v1] != 0) goto other;
    // Start: the port's tick count since its previous check is read and reset.
    hw_sw(ctx, kEventIndex, 0);
    hw_sw(ctx, kRetries, 0);
    r[v0] = 10;
    hw_sw(ctx, r[s0], r[v0]);
    r[v0] = hw_lw(ctx, r[s1] + kChannel, v0);
    hw_cycles(ctx, 6);  // est: the address halves, three stores, the constant
    r[v1] = port_word(kPortTicks, r[v0]);
    hw_cycles(ctx, 4);  // est: the load's delay slot, the shift, the scale, the sum
    r[a0] = hw_lw(ctx, r[v1], a0);
    hw_cycles(ctx, 2);  // est: the address half, the load's delay slot
    hw_sw(ctx, kTickReading, r[a0]);
    hw_sw(ctx, r[v1], 0);
    hw_cycles(ctx, 2);  // est: two stores
    goto query;
  }
  hw_cycles(ctx, 2);  // est: the compare with 11 and its branch
  if (r[v1] == 11) goto answer;
  hw_cycles(ctx, 2);  // est: the compare with 21 and its branch
  if (r[v1] == 21) goto acknowledge;
  goto other;

query:
  CARD_STEP_REQUEST(0, 1, kA0CallAB);
  r[v0] = hw_lw(ctx, r[s0], v0);
  hw_cycles(ctx, 2);  // est: the load's delay slot, the increment
  hw_sw(ctx, r[s0], r[v0] + 1);
  hw_cycles(ctx, 1);  // est: the store
  goto again;

answer:
  CARD_STEP_ANSWER(2, kMemCardFirstEventMask, 3, kMemCardWaitFirstEvents);
  r[s3] = r[v0];
  hw_cycles(ctx, 2);  // est: the index kept, the address half
  hw_sw(ctx, kEventIndex, r[s3]);
  r[v0] = hw_lw(ctx, r[s1] + kChannel, v0);
  hw_cycles(ctx, 4);  // est: the load's delay slot, the shift, the scale, the sum
  r[s2] = port_word(kNewCardFlag, r[v0]);  // the new-card flag's address
  r[v1] = hw_lw(ctx, r[s2], v1);         // f
  hw_cycles(ctx, 3);  // est: the load's delay slot, the compare with 1 and its branch
  if (r[s3] == kEventError) {
    r[v0] = hw_lw(ctx, kRetries, v0);
    hw_cycles(ctx, 3);  // est: the load's delay slot, the increment, the store
    r[v0] += 1;
    hw_sw(ctx, kRetries, r[v0]);
    hw_cycles(ctx, 2);  // est: the compare and its branch
    if (static_cast<int32_t>(r[v0]) < static_cast<int32_t>(kErrorLimit)) goto retry;
    r[a0] = 1;
    hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
    HW_CALL(4, kMemCardEventResult);
    hw_sw(ctx, r[s1] + kResult, r[v0]);
    hw_sw(ctx, r[s2], 0);
    hw_cycles(ctx, 2);  // est: two stores
    goto finished;
  }
  hw_cycles(ctx, 2);  // est: the compare with 2 and its branch
  if (r[s3] == kEventCompletion) {
    r[v0] = hw_lw(ctx, r[s1] + kKnownMask, v0);
    r[a0] = hw_lw(ctx, r[s1] + kChannel, a0);
    hw_cycles(ctx, 4);  // est: the load's delay slot, the shift, the bit and its branch
    if (((r[v0] >> (r[a0] & 31u)) & 1u) == 0) {
      r[v0] = kEventNewCard;
      hw_sw(ctx, kEventIndex, r[v0]);
      hw_cycles(ctx, 3);  // est: the constant, the address half, the store
    }
    hw_sw(ctx, r[s2], 0);
    r[a0] = hw_lw(ctx, kEventIndex, a0);
    hw_cycles(ctx, 3);  // est: the store, the call and its delay slot
    HW_CALL(5, kMemCardEventResult);
    hw_sw(ctx, r[s1] + kResult, r[v0]);
    hw_cycles(ctx, 1);  // est: the store
    goto finished;
  }
  hw_cycles(ctx, 2);  // est: the compare with 2 and its branch
  if (r[s3] == kEventTimeOut) {
    r[v0] = hw_lw(ctx, kRetries, v0);
    hw_cycles(ctx, 3);  // est: the load's delay slot, the increment, the store
    r[v0] += 1;
    hw_sw(ctx, kRetries, r[v0]);
    hw_cycles(ctx, 2);  // est: the compare and its branch
    if (static_cast<int32_t>(r[v0]) < static_cast<int32_t>(kTimeOutLimit)) goto retry;
    r[v0] = 1;
    hw_sw(ctx, r[s2], r[v0]);
    r[a0] = kEventTimeOut;
    hw_cycles(ctx, 4);  // est: the constant, the store, the call and its argument
    HW_CALL(6, kMemCardEventResult);
    hw_sw(ctx, r[s1] + kResult, r[v0]);
    hw_cycles(ctx, 1);  // est: the store
    goto finished;
  }
  hw_cycles(ctx, 2);  // est: the compare with 4 and its branch
  if (r[s3] == kEventNewCard) {
    r[v0] = hw_lw(ctx, kTickReading, v0);
    hw_cycles(ctx, 4);  // est: the flag's test, the load's delay slot, the compare and its branch
    if (r[v1] != 0 || r[v0] >= kSameCardTicks) {
      r[v0] = 1;
      hw_sw(ctx, r[s2], r[v0]);
      r[a0] = hw_lw(ctx, kEventIndex, a0);
      hw_cycles(ctx, 3);  // est: the constant, the store, the call
      HW_CALL(7, kMemCardEventResult);
      hw_sw(ctx, r[s1] + kResult, r[v0]);
      hw_cycles(ctx, 1);  // est: the store
      goto finished;
    }
    // The same card: acknowledged, then the whole check again.
    CARD_STEP_REQUEST(8, 9, kMemCardAcknowledge);
    CARD_STEP_STATE(s0, 21);
    goto again;
  }
  // Several events at once.
  r[a0] = hw_lw(ctx, kEventIndex, a0);
  hw_cycles(ctx, 3);  // est: the address half, the call and its delay slot
  HW_CALL(10, kMemCardEventResult);
  hw_sw(ctx, r[s1] + kResult, r[v0]);
  hw_sw(ctx, r[s2], 0);
  hw_cycles(ctx, 2);  // est: two stores
  goto finished;

acknowledge:
  CARD_STEP_ANSWER(11, kMemCardSecondEventMask, 12, kMemCardWaitSecondEvents);
  hw_sw(ctx, r[s0], 0);
  hw_cycles(ctx, 1);  // est: the store
  goto again;

other:
  r[a0] = kMsgBadState;
  hw_cycles(ctx, 4);  // est: the message's halves, the call and its delay slot
  HW_CALL(13, kGameFormattedPrint);
  goto again;

retry:
  CARD_STEP_STATE(s0, 10);
  CARD_STEP_EXITS(kFrame);
}

HW_PART_END(game_card_files_card_check_step)
