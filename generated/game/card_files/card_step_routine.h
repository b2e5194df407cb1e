#pragma once
// What the card step routines share: a step routine gets its level record in
// a0, keeps its state in the record's first word and returns 0 to be called
// again or 1 when it has finished. The pieces below are the stretches every
// step routine writes the same way; they expand inside a body (their calls
// are the body's points k, in the body's declared order).
#include "generated/game/card_files/card_operation_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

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
