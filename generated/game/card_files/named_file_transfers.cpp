// Reading and writing a region of a named card file without blocking: the two
// starters check their arguments, build the path and push the open, transfer
// and close step routine; that routine runs the card check, opens the file
// (read and write alike with access 0x8001), pushes the transfer and closes
// the file when it has finished. The write transfer is the read transfer's
// twin; the device prefix of a channel's path.
//
// The path field holds 32 bytes: a name that would not fit behind the prefix
// is refused (without a message) rather than written over the callback word
// after the field.
//
// Timing basis: the described steps and the routines' lengths (70, 66, 107
// and 23 words), estimated per stretch; loads timed by their helpers.
#include "generated/game/card_files/card_operation_record.h"
#include "generated/game/card_files/card_step_routine.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_card_files_named_file_transfers)

namespace {
using namespace card_record;
constexpr uint32_t kWriteTransfers = 0x800A6230u;  // s32: failed transfers of this write
constexpr uint32_t kTemplate = 0x80011FE8u;        // the device-name template, six bytes
constexpr uint32_t kNamedFileAccess = 0x8001u;
constexpr hw::Frame kStartFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {s4, 32}, {ra, 36}}};
constexpr hw::Frame kStepFrame{24, {{s0, 16}, {ra, 20}}};

struct NamedFile {
  uint32_t kind, step, transfer;
};
constexpr NamedFile kReadFile{kKindReadFile, kMemCardReadFileStep, kMemCardReadStep};
constexpr NamedFile kWriteFile{kKindWriteFile, kMemCardWriteFileStep, kMemCardWriteStep};

// 1 when the prefix (the template's zero-terminated text, at most its six
// bytes) and the name at `name` fit the path field with their terminator.
uint32_t name_fits(CPUState* ctx, uint32_t name) {
  uint32_t length = 0;
  while (length < 6 && hw_lbu(ctx, kTemplate + length) != 0) length++;
  for (uint32_t i = 0; length < kPathSize; i++, length++) {
    hw_cycles(ctx, 3);  // est: the pointer step, the test and its branch
    if (hw_lbu(ctx, name + i) == 0) return 1;
  }
  return 0;
}
}  // namespace

// A refusal: the message with a1-a3 as the caller passed them, then 0.
#define REFUSE(K, MESSAGE)                                                \
  do {                                                                    \
    r[a0] = (MESSAGE);                                                    \
    hw_cycles(ctx, 3); /* est: the message's halves and the call */       \
    HW_CALL(K, kGameFormattedPrint);                                      \
    r[v0] = 0;                                                            \
    hw_cycles(ctx, 2); /* est: the jump to the end and the result */      \
    goto done;                                                            \
  } while (0)

#define NAMED_START_POINTS                                                                               \
  hw_call(kGameFormattedPrint), hw_call(kGameFormattedPrint), hw_call(kGameFormattedPrint),             \
      hw_call(kGameFormattedPrint), hw_call(kMemCardPathPrefix).with_args(2), hw_call(kStringAppend).with_args(2), \
      hw_call(kMemCardStackPush).with_args(1)

#define NAMED_START(F, P)                                                                 \
  HW_BODY(F) {                                                                            \
    HW_BEGIN(F);                                                                          \
    hw_frame_open(ctx, kStartFrame);                                                      \
    r[s0] = r[a0];                                                                        \
    r[s1] = r[a1];                                                                        \
    r[s2] = r[a2];                                                                        \
    r[s3] = r[a3];                                                                        \
    hw_cycles(ctx, 5); /* est: the arguments kept, the record's half */                  \
    r[s4] = hw_lw(ctx, r[sp] + 56, s4); /* the count, the caller's stack word */         \
    r[v0] = hw_lw(ctx, field(kKind), v0);                                                 \
    hw_cycles(ctx, 2); /* est: the load's delay slot, the branch */                      \
    if (static_cast<int32_t>(r[v0]) > 0) REFUSE(0, kMsgOperationBusy);                   \
    r[v0] = hw_lw(ctx, field(kDescriptor), v0);                                           \
    hw_cycles(ctx, 2); /* est: the load's delay slot, the branch */                      \
    if (static_cast<int32_t>(r[v0]) >= 0) REFUSE(1, kMsgAlreadyOpen);                     \
    hw_cycles(ctx, 2); /* est: the mask and its branch */                                \
    if (r[s4] & 0x7Fu) REFUSE(2, kMsgCountUnaligned);                                     \
    hw_cycles(ctx, 2); /* est: the mask and its branch */                                \
    if (r[s3] & 0x7Fu) REFUSE(3, kMsgOffsetUnaligned);                                    \
    if (!name_fits(ctx, r[s1])) {                                                         \
      r[v0] = 0;                                                                          \
      hw_cycles(ctx, 1); /* est: the result */                                           \
      goto done;                                                                          \
    }                                                                                     \
    r[a0] = r[s0];                                                                        \
    r[a1] = field(kPath);                                                                 \
    hw_cycles(ctx, 4); /* est: the arguments, the call and its delay slot */             \
    HW_CALL(4, kMemCardPathPrefix);                                                       \
    r[a0] = field(kPath);                                                                 \
    r[a1] = r[s1];                                                                        \
    hw_cycles(ctx, 4); /* est: the arguments, the call and its delay slot */             \
    HW_CALL(5, kStringAppend);                                                            \
    r[v0] = (P).kind;                                                                     \
    hw_sw(ctx, field(kKind), r[v0]);                                                      \
    hw_sw(ctx, field(kResult), 0);                                                        \
    hw_sw(ctx, field(kDone), 0);                                                          \
    hw_sw(ctx, field(kOffset), r[s3]);                                                    \
    hw_sw(ctx, field(kBuffer), r[s2]);                                                    \
    hw_sw(ctx, field(kCount), r[s4]);                                                     \
    r[a0] = (P).step;                                                                     \
    hw_sw(ctx, field(kChannel), r[s0]); /* in the call's delay slot */                   \
    hw_cycles(ctx, 11); /* est: the kind, seven stores, the routine's halves, the call */ \
    HW_CALL(6, kMemCardStackPush);                                                        \
    r[v0] = 1;                                                                            \
    hw_cycles(ctx, 1); /* est: the result */                                             \
  done:                                                                                   \
    hw_frame_close(ctx, kStartFrame);                                                     \
    hw_cycles(ctx, 1); /* est: the return */                                             \
    HW_RETURN();                                                                          \
    HW_END();                                                                             \
  }

// Open, transfer, close: states 0 start, 10 the card check done, 20 the
// transfer done; the transfer's result stays in the record.
#define NAMED_STEP(F, P)                                                                  \
  HW_BODY(F) {                                                                            \
    HW_BEGIN(F);                                                                          \
    hw_frame_open(ctx, kStepFrame);                                                       \
    r[s0] = r[a0];                                                                        \
    hw_cycles(ctx, 1); /* est: the level kept */                                         \
    r[v1] = hw_lw(ctx, r[s0], v1);                                                        \
    hw_cycles(ctx, 3); /* est: the load's delay slot, the compare with 10 and its branch */ \
    if (r[v1] == 10) goto opened;                                                         \
    hw_cycles(ctx, 2); /* est: the compare with 11 and its branch */                     \
    if (static_cast<int32_t>(r[v1]) < 11) {                                               \
      hw_cycles(ctx, 1); /* est: the test for 0 */                                       \
      if (r[v1] != 0) goto again;                                                         \
      r[a0] = kMemCardCheckStep;                                                          \
      hw_cycles(ctx, 4); /* est: the routine's halves, the call and its delay slot */    \
      HW_CALL(0, kMemCardStackPush);                                                      \
      CARD_STEP_STATE(s0, 10);                                                            \
      goto again;                                                                         \
    }                                                                                     \
    hw_cycles(ctx, 2); /* est: the compare with 20 and its branch */                     \
    if (r[v1] != 20) goto again;                                                          \
    r[a0] = hw_lw(ctx, field(kDescriptor), a0);                                           \
    hw_cycles(ctx, 3); /* est: the record's half, the call and its delay slot */         \
    HW_CALL(3, kFileClose);                                                               \
    r[v0] = 0xFFFFFFFFu;                                                                  \
    hw_sw(ctx, field(kDescriptor), r[v0]);                                                \
    hw_cycles(ctx, 2); /* est: the constant and the store */                             \
    goto finished;                                                                        \
  opened:                                                                                 \
    r[v0] = hw_lw(ctx, field(kResult), v0);                                               \
    hw_cycles(ctx, 3); /* est: the record's half, the load's delay slot, the branch */   \
    if (r[v0] != 0) goto finished; /* the card check's result ends it */                 \
    r[a0] = field(kPath);                                                                 \
    r[a1] = kNamedFileAccess;                                                             \
    hw_cycles(ctx, 4); /* est: the arguments, the call and its delay slot */             \
    HW_CALL(1, kFileOpen);                                                                \
    hw_sw(ctx, field(kDescriptor), r[v0]);                                                \
    hw_cycles(ctx, 3); /* est: the store, the sign test and its branch */                \
    if (static_cast<int32_t>(r[v0]) < 0) {                                                \
      r[v0] = kNotOpened;                                                                 \
      hw_sw(ctx, field(kResult), r[v0]);                                                  \
      hw_cycles(ctx, 2); /* est: the constant and the store */                           \
      goto finished;                                                                      \
    }                                                                                     \
    r[a0] = (P).transfer;                                                                 \
    hw_cycles(ctx, 4); /* est: the routine's halves, the call and its delay slot */      \
    HW_CALL(2, kMemCardStackPush);                                                        \
    CARD_STEP_STATE(s0, 20);                                                              \
    goto again;                                                                           \
    CARD_STEP_EXITS(kStepFrame);                                                          \
  }

#define NAMED_STEP_POINTS                                                                            \
  hw_call(kMemCardStackPush).with_args(1), hw_call(kFileOpen).with_args(2),                         \
      hw_call(kMemCardStackPush).with_args(1), hw_call(kFileClose).with_args(1)

HW_GAME(8008E950, kMemCardReadFileStart, HW_NO_FLAGS, CARD_TRANSFER_STEP_POINTS(kFileWrite))
CARD_TRANSFER_STEP_BODY(func_8008E950, kWriteTransfers, kFileWrite)

HW_GAME(8008EAFC, kMemCardReadFileStep, HW_NO_FLAGS, NAMED_START_POINTS)
NAMED_START(func_8008EAFC, kReadFile)

HW_GAME(8008EC14, kMemCardWriteFileStart, HW_NO_FLAGS, NAMED_STEP_POINTS)
NAMED_STEP(func_8008EC14, kReadFile)

HW_GAME(8008ED1C, kMemCardWriteFileStep, HW_NO_FLAGS, NAMED_START_POINTS)
NAMED_START(func_8008ED1C, kWriteFile)

HW_GAME(8008EE34, kMemCardList, HW_NO_FLAGS, NAMED_STEP_POINTS)
NAMED_STEP(func_8008EE34, kWriteFile)

// The template's six bytes (the first four as one unaligned word), then the
// channel's two digits at bytes 2 and 3 (signed division by 16).
HW_GAME(8008F538, kMemCardFileSeek, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8008F538) {
  HW_BEGIN(func_8008F538);
  hw_cycles(ctx, 2);  // est: the template's halves
  for (uint32_t i = 0; i < 6; i++) {
    r[v1] = hw_lbu(ctx, kTemplate + i, v1);
    hw_sb(ctx, r[a1] + i, r[v1]);
  }
  hw_cycles(ctx, 4);  // est: the unaligned pairs' second halves, two byte stores
  r[v0] = static_cast<uint32_t>(static_cast<int32_t>(r[a0]) < 0 ? static_cast<int32_t>(r[a0]) + 15
                                                                 : static_cast<int32_t>(r[a0]));
  r[v0] = static_cast<uint32_t>(static_cast<int32_t>(r[v0]) >> 4);
  r[v1] = r[a0] - (r[v0] << 4);
  hw_cycles(ctx, 7);  // est: the sign test, the rounding, the shift, the remainder's shift and difference, two sums
  hw_sb(ctx, r[a1] + 2, r[v0] + '0');
  hw_sb(ctx, r[a1] + 3, r[v1] + '0');
  hw_cycles(ctx, 4);  // est: two stores, the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_card_files_named_file_transfers)
