#pragma once
// What the card step routines share: a step routine gets its level record in
// a0, keeps its state in the record's first word and returns 0 to be called
// again or 1 when it has finished. The pieces below are the stretches every
// step routine writes the same way; they expand inside a body (their calls
// are the body's points k, in the body's declared order).
#include "generated/game/card_files/card_operation_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

namespace card_step {
inline constexpr uint32_t kTransferLimit = 4;  // transfers from one start
inline constexpr hw::Frame kTransferFrame{32, {{hw::regs::s0, 16}, {hw::regs::s1, 20}, {hw::regs::ra, 24}}};
}  // namespace card_step

// The card events cleared, then a card request with a0 = the record's channel.
#define CARD_STEP_REQUEST(K_CLEAR, K_REQUEST, REQUEST)                                   \
  hw_cycles(ctx, 2); /* est: the call and its delay slot */                              \
  HW_CALL(K_CLEAR, game_symbols::kMemCardEventsClear);                                   \
  r[a0] = hw_lw(ctx, card_record::field(card_record::kChannel), a0);                     \
  hw_cycles(ctx, 3); /* est: the record's half, the call and its delay slot */           \
  HW_CALL(K_REQUEST, REQUEST)

// An event set's answer, when there is one: its mask (0 = nothing yet: leave
// with 0), then the wait that takes its index into v0.
#define CARD_STEP_ANSWER(K_MASK, MASK, K_WAIT, WAIT)                                     \
  hw_cycles(ctx, 2); /* est: the call and its delay slot */                              \
  HW_CALL(K_MASK, MASK);                                                                 \
  hw_cycles(ctx, 2); /* est: the test and its branch */                                  \
  if (r[v0] == 0) goto again;                                                            \
  hw_cycles(ctx, 2); /* est: the call and its delay slot */                              \
  HW_CALL(K_WAIT, WAIT)

// state := value in the level record (its address in LEVEL).
#define CARD_STEP_STATE(LEVEL, VALUE)                              \
  r[v0] = (VALUE);                                                 \
  hw_sw(ctx, r[LEVEL], r[v0]);                                     \
  hw_cycles(ctx, 2) /* est: the constant and the store */

// The common exits: `again` returns 0, `finished` 1, through the frame.
#define CARD_STEP_EXITS(FRAME)                       \
  again:                                             \
  r[v0] = 0;                                         \
  hw_cycles(ctx, 2); /* est: the result and the jump */ \
  goto leave;                                        \
  finished:                                          \
  r[v0] = 1;                                         \
  hw_cycles(ctx, 1); /* est: the result */           \
  leave:                                             \
  hw_frame_close(ctx, FRAME);                        \
  hw_cycles(ctx, 1); /* est: the return */           \
  HW_RETURN();                                       \
  HW_END()

// The step routine of a transfer of the open file (read or write, through the
// BIOS stub TRANSFER): the card check first as the level above; then the seek
// and the transfer, each repeated until the BIOS takes it; up to four
// transfers from one start (the count in the word COUNTER); a new-card answer
// to the last one is acknowledged and the whole transfer starts again.
// States: 0 start, 10 transfer, 30 answer, 32 acknowledgement.
#define CARD_TRANSFER_STEP_POINTS(TRANSFER) \
  hw_call(kMemCardStackPush).with_args(1),                                                  \
  hw_call(kMemCardFileSeek).with_args(3), hw_call(kMemCardEventsClear).with_args(0),        \
  hw_call(TRANSFER).with_args(3), hw_call(kMemCardFirstEventMask).with_args(0),             \
  hw_call(kMemCardWaitFirstEvents).with_args(0), hw_call(kMemCardEventResult).with_args(1), \
  hw_call(kMemCardEventsClear).with_args(0), hw_call(kMemCardAcknowledge).with_args(1),     \
  hw_call(kMemCardEventResult).with_args(1), hw_call(kMemCardSecondEventMask).with_args(0), \
  hw_call(kMemCardWaitSecondEvents).with_args(0)

#define CARD_TRANSFER_STEP_BODY(F, COUNTER, TRANSFER) \
HW_BODY(F) {                                                                                  \
  HW_BEGIN(F);                                                                                \
  hw_frame_open(ctx, card_step::kTransferFrame);                                              \
  r[s1] = r[a0];                                                                              \
  r[s0] = 10;                                                                                 \
  hw_cycles(ctx, 2); /* est: the level kept, the constant */                                  \
  r[v1] = hw_lw(ctx, r[s1], v1);                                                              \
  hw_cycles(ctx, 2); /* est: the load's delay slot, the branch */                             \
  if (r[v1] == r[s0]) goto transfer;                                                          \
  hw_cycles(ctx, 2); /* est: the compare with 11 and its branch */                            \
  if (static_cast<int32_t>(r[v1]) < 11) {                                                     \
    hw_cycles(ctx, 1); /* est: the test for 0 */                                              \
    if (r[v1] != 0) goto again;                                                               \
    hw_sw(ctx, (COUNTER), 0);                                                                 \
    r[a0] = kMemCardCheckStep;                                                                \
    hw_sw(ctx, r[s1], r[s0]); /* in the call's delay slot */                                  \
    hw_cycles(ctx, 5); /* est: the address half, the routine's halves, the store, the call */ \
    HW_CALL(0, kMemCardStackPush);                                                            \
    goto again;                                                                               \
  }                                                                                           \
  hw_cycles(ctx, 2); /* est: the compare with 30 and its branch */                            \
  if (r[v1] == 30) goto answer;                                                               \
  hw_cycles(ctx, 2); /* est: the compare with 32 and its branch */                            \
  if (r[v1] == 32) goto acknowledge;                                                          \
  goto again;                                                                                 \
                                                                                              \
transfer:                                                                                     \
  r[v0] = hw_lw(ctx, kMemCardRecord + kResult, v0);                                           \
  hw_cycles(ctx, 3); /* est: the record's half, the load's delay slot, the branch */          \
  if (r[v0] != 0) goto finished; /* the card check's result ends the read */                  \
  r[s0] = kMemCardRecord + kDescriptor;                                                       \
  hw_cycles(ctx, 1); /* est: the field's address */                                           \
  while (true) {                                                                              \
    r[a0] = hw_lw(ctx, r[s0], a0);                                                            \
    r[a1] = hw_lw(ctx, r[s0] + (kOffset - kDescriptor), a1);                                  \
    r[a2] = 0;                                                                                \
    hw_cycles(ctx, 2); /* est: the call and its delay slot */                                 \
    HW_CALL(1, kMemCardFileSeek);                                                             \
    r[v1] = hw_lw(ctx, r[s0] + (kOffset - kDescriptor), v1);                                  \
    hw_cycles(ctx, 2); /* est: the load's delay slot, the compare's branch */                 \
    if (r[v0] == r[v1]) break;                                                                \
  }                                                                                           \
  hw_cycles(ctx, 2); /* est: the call and its delay slot */                                   \
  HW_CALL(2, kMemCardEventsClear);                                                            \
  while (true) {                                                                              \
    r[a0] = hw_lw(ctx, r[s0], a0);                                                            \
    r[a1] = hw_lw(ctx, r[s0] + (kBuffer - kDescriptor), a1);                                  \
    r[a2] = hw_lw(ctx, r[s0] + (kCount - kDescriptor), a2);                                   \
    hw_cycles(ctx, 2); /* est: the call and its delay slot */                                 \
    HW_CALL(3, TRANSFER);                                                                     \
    hw_cycles(ctx, 2); /* est: the test and its branch */                                     \
    if (r[v0] == 0) break;                                                                    \
  }                                                                                           \
  CARD_STEP_STATE(s1, 30);                                                                    \
  goto again;                                                                                 \
                                                                                              \
answer:                                                                                       \
  CARD_STEP_ANSWER(4, kMemCardFirstEventMask, 5, kMemCardWaitFirstEvents);                    \
  r[a0] = r[v0];                                                                              \
  hw_cycles(ctx, 2); /* est: the index as the argument, the branch */                         \
  if (r[a0] == kEventCompletion) {                                                            \
    hw_cycles(ctx, 2); /* est: the call and its delay slot */                                 \
    HW_CALL(6, kMemCardEventResult);                                                          \
    hw_sw(ctx, kMemCardRecord + kResult, r[v0]);                                              \
    hw_cycles(ctx, 2); /* est: the record's half, the store */                                \
    goto finished;                                                                            \
  }                                                                                           \
  r[v1] = hw_lw(ctx, (COUNTER), v1);                                                          \
  hw_cycles(ctx, 3); /* est: the address half, the load's delay slot, the increment */        \
  r[v1] += 1;                                                                                 \
  hw_sw(ctx, (COUNTER), r[v1]);                                                               \
  hw_cycles(ctx, 3); /* est: the store, the compare and its branch */                         \
  if (static_cast<int32_t>(r[v1]) < static_cast<int32_t>(card_step::kTransferLimit)) {        \
    CARD_STEP_STATE(s1, 10);                                                                  \
    goto again;                                                                               \
  }                                                                                           \
  hw_cycles(ctx, 2); /* est: the compare with 4 and its branch */                             \
  if (r[a0] == kEventNewCard) {                                                               \
    CARD_STEP_REQUEST(7, 8, kMemCardAcknowledge);                                             \
    CARD_STEP_STATE(s1, 32);                                                                  \
    goto again;                                                                               \
  }                                                                                           \
  hw_cycles(ctx, 2); /* est: the call and its delay slot */                                   \
  HW_CALL(9, kMemCardEventResult);                                                            \
  hw_sw(ctx, kMemCardRecord + kResult, r[v0]);                                                \
  hw_cycles(ctx, 2); /* est: the record's half, the store */                                  \
  goto finished;                                                                              \
                                                                                              \
acknowledge:                                                                                  \
  CARD_STEP_ANSWER(10, kMemCardSecondEventMask, 11, kMemCardWaitSecondEvents);                \
  hw_sw(ctx, r[s1], 0);                                                                       \
  hw_cycles(ctx, 1); /* est: the store */                                                     \
  CARD_STEP_EXITS(card_step::kTransferFrame);                                                 \
}
