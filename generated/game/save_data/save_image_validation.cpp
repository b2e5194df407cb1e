// The checks a save image read from a card must pass: its checksum, its
// identification text (all 30 bytes, against the game's own text or the
// second file's) and its game-state record's format number 14; each failing
// check writes one debug line and answers -1, and a validation runs the
// three in order and stops at the first failure.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_save_data_save_image_validation)

namespace {
constexpr uint32_t kMsgText = 0x8001067Cu, kMsgChecksum = 0x8001069Cu, kMsgFormat = 0x800106B8u;  // game data
constexpr uint32_t kRecord = 512, kIdText = 514, kIdBytes = 30, kFormatNumber = 560, kFormat = 14;
constexpr uint32_t kTextBase = 0x80010000u;  // the fourth argument the text checks pass
constexpr hw::Frame kFrame{24, {{ra, 16}}};
constexpr hw::Frame kSavedFrame{24, {{s0, 16}, {ra, 20}}};
}  // namespace

// The identification-text check against the text whose address the word
// PTR holds; a0 = the image.
#define GAME_SAVE_TEXT_CHECK(PTR) \
  hw_frame_open(ctx, kFrame);                                                                       \
  r[a1] = 0;                                                                                        \
  hw_cycles(ctx, 1); /* est: move */                                                                \
  while (r[a1] < kIdBytes) {                                                                        \
    r[v0] = hw_lw(ctx, PTR, v0);                                                                    \
    r[v0] = hw_lbu(ctx, r[v0] + r[a1], v0);                                                         \
    r[v1] = hw_lbu(ctx, r[a0] + kIdText + r[a1], v1);                                               \
    hw_cycles(ctx, 5); /* est: addu / addu / bne / nop / addiu */                                   \
    if (r[v0] != r[v1]) {                                                                           \
      r[a2] = r[a0];                                                                                \
      r[a1] += 1;                                                                                   \
      r[a3] = kTextBase;                                                                            \
      r[a0] = kMsgText;                                                                             \
      hw_cycles(ctx, 5); /* est: move / addiu / lui / lui / jal (the format's half in the slot) */  \
      HW_CALL(0, kGameFormattedPrint);                                                              \
      r[v0] = 0xFFFFFFFFu;                                                                          \
      goto out;                                                                                     \
    }                                                                                               \
    r[a1] += 1;                                                                                     \
    hw_cycles(ctx, 2); /* est: slti / bne */                                                        \
    HW_LOOP_SAFE_POINT();                                                                           \
  }                                                                                                 \
  r[a2] = r[a0];                                                                                    \
  r[a3] = kTextBase;                                                                                \
  r[v0] = 0;                                                                                        \
  hw_cycles(ctx, 1); /* est: move v0 */                                                             \
out:                                                                                                \
  hw_frame_close(ctx, kFrame);                                                                      \
  hw_cycles(ctx, 1); /* est: jr ra */                                                               \
  HW_RETURN();

HW_GAME(80017390, kGameSaveCheckSecondRecord, HW_NO_FLAGS, hw_call(kGameFormattedPrint))
HW_BODY(func_80017390) {
  HW_BEGIN(func_80017390);
  GAME_SAVE_TEXT_CHECK(kGameSaveIdTextPtr)
  HW_END();
}

HW_GAME(800173FC, kGameSaveChecksum, HW_NO_FLAGS, hw_call(kGameFormattedPrint))
HW_BODY(func_800173FC) {
  HW_BEGIN(func_800173FC);
  GAME_SAVE_TEXT_CHECK(kGameSecondIdTextPtr)
  HW_END();
}

#undef GAME_SAVE_TEXT_CHECK

// a0 = the image; the checksum's registers go to the debug line as they are.
HW_GAME(800174C8, kGameSaveCheckFormat, HW_NO_FLAGS, hw_call(kGameSaveChecksum).with_args(1),
        hw_call(kGameFormattedPrint))
HW_BODY(func_800174C8) {
  HW_BEGIN(func_800174C8);
  hw_frame_open(ctx, kSavedFrame);
  r[s0] = r[a0];
  hw_cycles(ctx, 2);  // est: jal / move (delay slot)
  HW_CALL(0, kGameSaveChecksum);
  r[v1] = hw_lhu(ctx, r[s0] + kRecord, v1);
  r[v0] &= 0xFFFFu;
  hw_cycles(ctx, 3);  // est: andi / beq / nop
  if (r[v0] == r[v1]) {
    r[v0] = 0;
  } else {
    r[a0] = kMsgChecksum;
    hw_cycles(ctx, 3);  // est: lui / jal / addiu (delay slot)
    HW_CALL(1, kGameFormattedPrint);
    r[v0] = 0xFFFFFFFFu;
  }
  hw_frame_close(ctx, kSavedFrame);
  hw_cycles(ctx, 2);  // est: the result / jr ra
  HW_RETURN();
  HW_END();
}

// a0 = the image; a1 to a3 as the caller left them.
HW_GAME(80017510, kGameSaveValidateOwn, HW_NO_FLAGS, hw_call(kGameFormattedPrint))
HW_BODY(func_80017510) {
  HW_BEGIN(func_80017510);
  hw_frame_open(ctx, kFrame);
  r[v0] = hw_lhu(ctx, r[a0] + kFormatNumber, v0);
  hw_cycles(ctx, 3);  // est: addiu / beq / nop
  if (r[v0] == kFormat) {
    r[v0] = 0;
  } else {
    r[a0] = kMsgFormat;
    hw_cycles(ctx, 3);  // est: lui / jal / addiu (delay slot)
    HW_CALL(0, kGameFormattedPrint);
    r[v0] = 0xFFFFFFFFu;
  }
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the result / jr ra
  HW_RETURN();
  HW_END();
}

// The three checks in order, s0 = the image; the first failure ends it.
#define GAME_SAVE_VALIDATION(TEXT_CHECK)                                 \
  hw_frame_open(ctx, kSavedFrame);                                       \
  r[s0] = r[a0];                                                         \
  hw_cycles(ctx, 2); /* est: jal / move (delay slot) */                  \
  HW_CALL(0, kGameSaveCheckChecksum);                                    \
  hw_cycles(ctx, 3); /* est: andi / bne / nop */                         \
  if ((r[v0] & 0xFFFFu) != 0) goto failed;                               \
  r[a0] = r[s0];                                                         \
  hw_cycles(ctx, 2); /* est: jal / move (delay slot) */                  \
  HW_CALL(1, TEXT_CHECK);                                                \
  hw_cycles(ctx, 3); /* est: andi / bne / nop */                         \
  if ((r[v0] & 0xFFFFu) != 0) goto failed;                               \
  r[a0] = r[s0];                                                         \
  hw_cycles(ctx, 2); /* est: jal / move (delay slot) */                  \
  HW_CALL(2, kGameSaveCheckFormat);                                      \
  hw_cycles(ctx, 3); /* est: andi / bne / nop */                         \
  if ((r[v0] & 0xFFFFu) != 0) goto failed;                               \
  r[v0] = 0;                                                             \
  goto out;                                                              \
  failed:                                                                \
  r[v0] = 0xFFFFFFFFu;                                                   \
  hw_cycles(ctx, 1); /* est: addiu */                                    \
  out:                                                                   \
  hw_frame_close(ctx, kSavedFrame);                                      \
  hw_cycles(ctx, 1); /* est: jr ra */                                    \
  HW_RETURN();

HW_GAME(8001754C, kGameSaveValidateSecond, HW_NO_FLAGS, hw_call(kGameSaveCheckChecksum).with_args(1),
        hw_call(kGameSaveCheckRecord).with_args(1), hw_call(kGameSaveCheckFormat).with_args(1))
HW_BODY(func_8001754C) {
  HW_BEGIN(func_8001754C);
  GAME_SAVE_VALIDATION(kGameSaveCheckRecord)
  HW_END();
}

HW_GAME(800175B0, kGameSaveRestoreBackup, HW_NO_FLAGS, hw_call(kGameSaveCheckChecksum).with_args(1),
        hw_call(kGameSaveCheckSecondRecord).with_args(1), hw_call(kGameSaveCheckFormat).with_args(1))
HW_BODY(func_800175B0) {
  HW_BEGIN(func_800175B0);
  GAME_SAVE_VALIDATION(kGameSaveCheckSecondRecord)
  HW_END();
}

#undef GAME_SAVE_VALIDATION

HW_PART_END(game_save_data_save_image_validation)
