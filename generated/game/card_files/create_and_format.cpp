// The synchronous file creation and card format entries: each refuses while
// a card operation runs (any kind but 0), calls its worker, which issues its
// card requests and waits for their events itself, and turns the worker's
// outcome into the library's result codes. A new-card index gives 2 here.
//
// Timing basis: the described steps and the routines' lengths (63 and 29
// words), estimated per stretch; loads timed by their helpers.
#include "generated/game/card_files/card_operation_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_card_files_create_and_format)

namespace {
using namespace card_record;
constexpr hw::Frame kFrame{24, {{ra, 16}}};
// The create worker's own outcomes and their codes.
constexpr uint32_t kNoRoom = 0xFFFFFFFFu, kUnformatted = 0xFFFFFFFEu, kExists = 0xFFFFFFFDu;
constexpr uint32_t kNoRoomCode = 7, kUnformattedCode = 4, kExistsCode = 6, kNewCardCode = 2;
}  // namespace

// The busy refusal: the message, then -1.
#define REFUSE_BUSY(K)                                                   \
  r[v0] = hw_lw(ctx, field(kKind), v0);                                  \
  hw_cycles(ctx, 2); /* est: the load's delay slot, the branch */        \
  if (r[v0] != 0) {                                                      \
    r[a0] = kMsgOperationBusy;                                           \
    hw_cycles(ctx, 3); /* est: the message's halves and the call */      \
    HW_CALL(K, kGameFormattedPrint);                                     \
    r[v0] = 0xFFFFFFFFu;                                                 \
    hw_cycles(ctx, 2); /* est: the jump to the end and the result */     \
    goto done;                                                           \
  }

HW_GAME(8008F2C8, kMemCardFormat, HW_NO_FLAGS, hw_call(kGameFormattedPrint), hw_call(kMemCardCreateWorker).with_args(3),
        hw_call(kMemCardEventResult).with_args(1))
HW_BODY(func_8008F2C8) {
  HW_BEGIN(func_8008F2C8);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the record's half
  REFUSE_BUSY(0);
  r[v0] = hw_lw(ctx, field(kKnownMask), v0);
  hw_cycles(ctx, 4);  // est: the load's delay slot, the bit, the OR, the store
  hw_sw(ctx, field(kKnownMask), r[v0] | (1u << (r[a0] & 31u)));
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(1, kMemCardCreateWorker);
  hw_cycles(ctx, 2);  // est: the test for 0 and its branch
  if (r[v0] == 0) goto done;
  hw_cycles(ctx, 2);  // est: the compare with -1 and its branch
  if (r[v0] == kNoRoom) {
    r[v0] = kNoRoomCode;
    goto done;
  }
  hw_cycles(ctx, 2);  // est: the compare with -2 and its branch
  if (r[v0] == kUnformatted) {
    r[v0] = kUnformattedCode;
    goto done;
  }
  hw_cycles(ctx, 2);  // est: the compare with -3 and its branch
  if (r[v0] == kExists) {
    r[v0] = kExistsCode;
    goto done;
  }
  hw_cycles(ctx, 2);  // est: the compare with 4 and its branch
  if (r[v0] == kEventNewCard) {
    r[v0] = kNewCardCode;
    goto done;
  }
  r[a0] = r[v0];
  hw_cycles(ctx, 2);  // est: the call, the index in its delay slot
  HW_CALL(2, kMemCardEventResult);
done:
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the result's move and the return
  HW_RETURN();
  HW_END();
}

// a0-a3 reach the worker as they came.
HW_GAME(8008F3C4, kMemCardEventResult, HW_NO_FLAGS, hw_call(kGameFormattedPrint), hw_call(kMemCardFormatWorker),
        hw_call(kMemCardEventResult).with_args(1))
HW_BODY(func_8008F3C4) {
  HW_BEGIN(func_8008F3C4);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the record's half
  REFUSE_BUSY(0);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(1, kMemCardFormatWorker);
  hw_cycles(ctx, 2);  // est: the test for 0 and its branch
  if (r[v0] == 0) goto done;
  hw_cycles(ctx, 2);  // est: the compare with 4 and its branch
  if (r[v0] == kEventNewCard) {
    r[v0] = kNewCardCode;
    goto done;
  }
  r[a0] = r[v0];
  hw_cycles(ctx, 2);  // est: the call, the index in its delay slot
  HW_CALL(2, kMemCardEventResult);
done:
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the result's move and the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_card_files_create_and_format)
