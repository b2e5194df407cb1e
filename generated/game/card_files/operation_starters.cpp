// The card operation starters: each checks that the library is idle (a kind
// of 0 or less), writes the operation's parameters into the card operation
// record and pushes the operation's step routine, which the library's tick
// then runs. The card check and the check with directory read take a
// channel; the read and write of the open file take a buffer, a byte offset
// and a byte count, both multiples of 128, and need an open file.
//
// Timing basis: the described steps and the routines' lengths (26, 26, 46 and
// 46 words), estimated per stretch; loads timed by their helpers.
#include "generated/game/card_files/card_operation_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_card_files_operation_starters)

namespace {
using namespace card_record;
constexpr hw::Frame kFrame{24, {{ra, 16}}};

struct CheckStarter {
  uint32_t kind, step;
};
constexpr CheckStarter kCheck{kKindCheck, kMemCardCheckStep};
constexpr CheckStarter kDirectoryCheck{kKindDirectoryCheck, kMemCardDirectoryCheckStep};

struct TransferStarter {
  uint32_t kind, step;
};
constexpr TransferStarter kRead{kKindRead, kMemCardReadStep};
constexpr TransferStarter kWrite{kKindWrite, kMemCardWriteStep};
}  // namespace

// A refusal: the message (a1 as it stands), then 0.
#define REFUSE(K, MESSAGE)                                                \
  do {                                                                    \
    r[a0] = (MESSAGE);                                                    \
    hw_cycles(ctx, 3); /* est: the message's halves and the call */       \
    HW_CALL(K, kGameFormattedPrint);                                      \
    r[v0] = 0;                                                            \
    hw_cycles(ctx, 2); /* est: the jump to the end and the result */      \
    goto done;                                                            \
  } while (0)

#define CHECK_STARTER(F, P)                                                      \
  HW_BODY(F) {                                                                   \
    HW_BEGIN(F);                                                                 \
    hw_frame_open(ctx, kFrame);                                                  \
    hw_cycles(ctx, 1); /* est: the record's half */                              \
    r[v0] = hw_lw(ctx, field(kKind), v0);                                        \
    r[a1] = r[a0];                                                               \
    hw_cycles(ctx, 2); /* est: the channel kept, the branch */                   \
    if (static_cast<int32_t>(r[v0]) > 0) REFUSE(0, kMsgBusy);                    \
    r[v0] = (P).kind;                                                            \
    hw_sw(ctx, field(kKind), r[v0]);                                             \
    hw_sw(ctx, field(kResult), 0);                                               \
    hw_sw(ctx, field(kDone), 0);                                                 \
    r[a0] = (P).step;                                                            \
    hw_sw(ctx, field(kChannel), r[a1]); /* in the call's delay slot */           \
    hw_cycles(ctx, 8); /* est: the kind, four stores, the routine's halves, the call */ \
    HW_CALL(1, kMemCardStackPush);                                               \
    r[v0] = 1;                                                                   \
    hw_cycles(ctx, 1); /* est: the result */                                     \
  done:                                                                          \
    hw_frame_close(ctx, kFrame);                                                 \
    hw_cycles(ctx, 1); /* est: the return */                                     \
    HW_RETURN();                                                                 \
    HW_END();                                                                    \
  }

HW_GAME(8008DDD0, kMemCardCheckStep, HW_NO_FLAGS, hw_call(kGameFormattedPrint).with_args(2),
        hw_call(kMemCardStackPush).with_args(1))
CHECK_STARTER(func_8008DDD0, kCheck)

HW_GAME(8008E154, kMemCardDirectoryCheckStep, HW_NO_FLAGS, hw_call(kGameFormattedPrint).with_args(2),
        hw_call(kMemCardStackPush).with_args(1))
CHECK_STARTER(func_8008E154, kDirectoryCheck)

// The buffer waits in t0; every refusal prints with a1 = the caller's offset.
#define TRANSFER_STARTER(F, P)                                                   \
  HW_BODY(F) {                                                                   \
    HW_BEGIN(F);                                                                 \
    hw_frame_open(ctx, kFrame);                                                  \
    r[t0] = r[a0];                                                               \
    hw_cycles(ctx, 2); /* est: the record's half, the buffer kept */             \
    r[v0] = hw_lw(ctx, field(kDescriptor), v0);                                  \
    hw_cycles(ctx, 2); /* est: the load's delay slot, the branch */              \
    if (static_cast<int32_t>(r[v0]) < 0) REFUSE(0, kMsgNotOpen);                 \
    r[v0] = hw_lw(ctx, field(kKind), v0);                                        \
    hw_cycles(ctx, 2); /* est: the load's delay slot, the branch */              \
    if (static_cast<int32_t>(r[v0]) > 0) REFUSE(1, kMsgBusy);                    \
    hw_cycles(ctx, 2); /* est: the mask and its branch */                        \
    if (r[a2] & 0x7Fu) REFUSE(2, kMsgCountUnaligned);                            \
    hw_cycles(ctx, 2); /* est: the mask and its branch */                        \
    if (r[a1] & 0x7Fu) REFUSE(3, kMsgOffsetUnaligned);                           \
    r[v0] = (P).kind;                                                            \
    hw_sw(ctx, field(kKind), r[v0]);                                             \
    hw_sw(ctx, field(kResult), 0);                                               \
    hw_sw(ctx, field(kDone), 0);                                                 \
    hw_sw(ctx, field(kOffset), r[a1]);                                           \
    hw_sw(ctx, field(kBuffer), r[t0]);                                           \
    r[a0] = (P).step;                                                            \
    hw_sw(ctx, field(kCount), r[a2]); /* in the call's delay slot */             \
    hw_cycles(ctx, 10); /* est: the kind, six stores, the routine's halves, the call */ \
    HW_CALL(4, kMemCardStackPush);                                               \
    r[v0] = 1;                                                                   \
    hw_cycles(ctx, 1); /* est: the result */                                     \
  done:                                                                          \
    hw_frame_close(ctx, kFrame);                                                 \
    hw_cycles(ctx, 1); /* est: the return */                                     \
    HW_RETURN();                                                                 \
    HW_END();                                                                    \
  }

#define TRANSFER_POINTS                                                                                  \
  hw_call(kGameFormattedPrint).with_args(2), hw_call(kGameFormattedPrint).with_args(2),                 \
      hw_call(kGameFormattedPrint).with_args(2), hw_call(kGameFormattedPrint).with_args(2),             \
      hw_call(kMemCardStackPush).with_args(1)

HW_GAME(8008E630, kMemCardReadStep, HW_NO_FLAGS, TRANSFER_POINTS)
TRANSFER_STARTER(func_8008E630, kRead)

HW_GAME(8008E898, kMemCardWriteStep, HW_NO_FLAGS, TRANSFER_POINTS)
TRANSFER_STARTER(func_8008E898, kWrite)

HW_PART_END(game_card_files_operation_starters)
