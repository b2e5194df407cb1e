// The game's save image (a 512-byte title block, the primary save record of
// a 48-byte header and the game-state record, and its backup copy): the
// resident record header's set-up, the card file name, the title block from
// a template, the identification text, the checksum (the 16-bit sum of the
// halfwords of the title block and the primary record, its own field left
// out) and its store, and the copies between the primary record and the
// backup.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_save_data_save_image)

namespace {
constexpr uint32_t kTitleBytes = 512, kRecord = 512, kBackup = 2028, kRecordBytes = 1516, kHeaderBytes = 48;
constexpr uint32_t kIdText = 2, kIdBytes = 30, kTitleText = 4;
constexpr uint32_t kChecksumHalfwords = 1014;
constexpr uint32_t kMsgBackupTaken = 0x800106D8u;  // game data: the debug line's format
constexpr hw::Frame kFrame{24, {{ra, 16}}};
constexpr hw::Frame kSavedFrame{24, {{s0, 16}, {ra, 20}}};

// One word from s to d: aligned words, or the unaligned pairs' bytes.
void copy_word(CPUState* ctx, uint32_t d, uint32_t s) {
  if (((s | d) & 3u) == 0) {
    hw_sw(ctx, d, hw_lw(ctx, s, hw::regs::t0));
    return;
  }
  for (uint32_t i = 0; i < 4; i++) hw_sb(ctx, d + i, hw_lbu(ctx, s + i, hw::regs::t0));
  hw_cycles(ctx, 2);  // est: the pairs' second halves
}

// The record's 1,516 bytes by aligned words: 94 groups of 16, then 12.
void copy_record(CPUState* ctx, uint32_t d, uint32_t s) {
  for (uint32_t i = 0; i < kRecordBytes; i += 4) hw_sw(ctx, d + i, hw_lw(ctx, s + i, hw::regs::t0));
  hw_cycles(ctx, 94 * 4 + 3);  // est: the pointers' steps, the count's test and its branch per group
}
}  // namespace

// The resident header: zeroed, then the identification text.
HW_GAME(80017110, kGameSaveImageRegister, HW_NO_FLAGS, hw_call(kByteFill).with_args(3),
        hw_call(kGameSaveIdText).with_args(1))
HW_BODY(func_80017110) {
  HW_BEGIN(func_80017110);
  hw_frame_open(ctx, kSavedFrame);
  r[s0] = kGameSaveRecordHeader;
  r[a0] = r[s0];
  r[a1] = 0;
  r[a2] = kHeaderBytes;
  hw_cycles(ctx, 6);  // est: lui / addiu / move / move / jal / addiu (delay slot)
  HW_CALL(0, kByteFill);
  r[a0] = r[s0];
  hw_cycles(ctx, 2);  // est: jal / move (delay slot)
  HW_CALL(1, kGameSaveIdText);
  hw_frame_close(ctx, kSavedFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

// a0 = the selector: the second file's name when its low 16 bits are not 0.
HW_GAME(800171B8, kGameCardFindOwnFile, HW_NO_FLAGS, hw_call(kStringCopy).with_args(2))
HW_BODY(func_800171B8) {
  HW_BEGIN(func_800171B8);
  hw_frame_open(ctx, kFrame);
  r[a1] = hw_lw(ctx, (r[a0] & 0xFFFFu) != 0 ? kGameSecondFileNamePtr : kGameOwnFileNamePtr, a1);
  r[a0] = kGameCardFileNameBuffer;
  hw_cycles(ctx, 6);  // est: andi / beq / lui / addiu / jal / nop
  HW_CALL(0, kStringCopy);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

HW_GAME(800171F4, kGameSaveTitleBlock, HW_NO_FLAGS, hw_call(kGameCardSelectFileName).with_args(1),
        hw_call(kGameCardDirFind).with_args(2))
HW_BODY(func_800171F4) {
  HW_BEGIN(func_800171F4);
  hw_frame_open(ctx, kFrame);
  r[a0] &= 0xFFFFu;
  hw_cycles(ctx, 3);  // est: andi / jal / nop
  HW_CALL(0, kGameCardSelectFileName);
  r[a0] = hw_lhu(ctx, kGameCardPort, a0);
  r[a1] = kGameCardFileNameBuffer;
  hw_cycles(ctx, 3);  // est: lui / jal / addiu (delay slot)
  HW_CALL(1, kGameCardDirFind);
  r[v0] = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(r[v0] & 0xFFFFu)));
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 3);  // est: sll / sra / jr ra
  HW_RETURN();
  HW_END();
}

// a0 = the image, a1 = the template index (16 bits, no bound).
HW_GAME(8001722C, kGameSaveIdText, HW_NO_FLAGS, hw_call(kStringCopy).with_args(2))
HW_BODY(func_8001722C) {
  HW_BEGIN(func_8001722C);
  hw_frame_open(ctx, kFrame);
  r[a2] = kGameSaveTitleTemplates + (r[a1] & 0xFFFFu) * kTitleBytes;
  r[a3] = r[a0];
  hw_cycles(ctx, 6);  // est: andi / sll / lui / addiu / addu / or and the alignment test
  for (uint32_t i = 0; i < kTitleBytes; i += 4) copy_word(ctx, r[a3] + i, r[a2] + i);
  hw_cycles(ctx, 32 * 4);  // est: the pointers' steps, the end's test and its branch per 16 bytes
  r[a0] += kTitleText;
  r[a1] = hw_lw(ctx, kGameSaveTitleTextPtr, a1);
  hw_cycles(ctx, 2);  // est: jal / addiu (delay slot)
  HW_CALL(0, kStringCopy);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

// a0 = the record: exactly 30 bytes to its offsets 2 to 31.
HW_GAME(800172FC, kGameSaveCheckRecord, HW_LEAF)
HW_BODY(func_800172FC) {
  HW_BEGIN(func_800172FC);
  r[v0] = hw_lw(ctx, kGameSaveIdTextPtr, v0);
  for (uint32_t i = 0; i < 28; i += 4) copy_word(ctx, r[a0] + kIdText + i, r[v0] + i);
  for (uint32_t i = 28; i < kIdBytes; i++) hw_sb(ctx, r[a0] + kIdText + i, hw_lbu(ctx, r[v0] + i, v1));
  hw_cycles(ctx, 4);  // est: the pairs' address steps, jr ra / nop
  HW_RETURN();
  HW_END();
}

// a0 = the image: the halfword sum less the stored checksum, to 16 bits;
// a1 = 1014, a2 = the difference, a3 = the stored checksum on return.
HW_GAME(80017468, kGameSaveStoreChecksum, HW_LEAF)
HW_BODY(func_80017468) {
  HW_BEGIN(func_80017468);
  r[a3] = hw_lhu(ctx, r[a0] + kRecord, a3);
  r[a2] = 0;
  r[a1] = 0;
  hw_cycles(ctx, 3);  // est: move / move / the bound
  while (r[a1] < kChecksumHalfwords) {
    r[a2] += hw_lhu(ctx, r[a0] + 2 * r[a1], v1);
    r[a1] += 1;
    hw_cycles(ctx, 5);  // est: sll / addu / addu / addiu / slti (the branch in its shadow)
    HW_LOOP_SAFE_POINT();
  }
  r[a2] -= r[a3];
  r[v0] = r[a2] & 0xFFFFu;
  hw_cycles(ctx, 3);  // est: subu / jr ra / andi (delay slot)
  HW_RETURN();
  HW_END();
}

HW_GAME(800174A0, kGameSaveCheckChecksum, HW_NO_FLAGS, hw_call(kGameSaveChecksum).with_args(1))
HW_BODY(func_800174A0) {
  HW_BEGIN(func_800174A0);
  hw_frame_open(ctx, kSavedFrame);
  r[s0] = r[a0];
  hw_cycles(ctx, 2);  // est: jal / move (delay slot)
  HW_CALL(0, kGameSaveChecksum);
  hw_sh(ctx, r[s0] + kRecord, r[v0]);
  hw_frame_close(ctx, kSavedFrame);
  hw_cycles(ctx, 2);  // est: sh / jr ra
  HW_RETURN();
  HW_END();
}

// a0 = the image: a debug line, then the backup over the primary.
HW_GAME(80017614, kGameSaveMakeBackup, HW_NO_FLAGS, hw_call(kGameFormattedPrint))
HW_BODY(func_80017614) {
  HW_BEGIN(func_80017614);
  hw_frame_open(ctx, kSavedFrame);
  r[s0] = r[a0];
  r[a0] = kMsgBackupTaken;
  hw_cycles(ctx, 4);  // est: move / lui / jal / addiu (delay slot)
  HW_CALL(0, kGameFormattedPrint);
  copy_record(ctx, r[s0] + kRecord, r[s0] + kBackup);
  r[v0] = 0;
  hw_frame_close(ctx, kSavedFrame);
  hw_cycles(ctx, 2);  // est: move v0 / jr ra
  HW_RETURN();
  HW_END();
}

HW_GAME(80017694, kGameSaveCapture, HW_LEAF)
HW_BODY(func_80017694) {
  HW_BEGIN(func_80017694);
  copy_record(ctx, r[a0] + kBackup, r[a0] + kRecord);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: jr ra / move v0 (delay slot)
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_save_data_save_image)
