// The game's save and load flows over the save image: registering and
// preparing an image, the capture of the resident record header and the
// game-state record into its primary record and their restore, the check
// flows (a validation, one repair from the backup record, a rejected image
// marked with bit 0x0040), the load flow (the name looked up, the read of
// its sectors requested) and the save flow (checksum and backup written, the
// file created when it is not listed, 28 sectors' write requested).
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/game/save_data/card_port_flags.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_save_data_save_and_load_flows)

namespace {
using namespace card_port_flags;
constexpr uint32_t kImageBytes = 3544, kRecord = 512, kState = 560, kHeaderBytes = 48, kStateBytes = 1468;
constexpr uint32_t kSectors = 28;
constexpr hw::Frame kPrepareFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
constexpr hw::Frame kFlowFrame{40, {{s0, 24}, {s1, 28}, {s2, 32}, {ra, 36}}};
constexpr hw::Frame kFrame{24, {{ra, 16}}};


// A block by words (the header's block is word-aligned with a valid image;
// an unaligned pair moves the same bytes).
void copy_block(CPUState* ctx, uint32_t d, uint32_t s, uint32_t bytes) {
  const bool aligned = ((s | d) & 3u) == 0;
  for (uint32_t i = 0; i < bytes; i += 4) {
    if (aligned) {
      hw_sw(ctx, d + i, hw_lw(ctx, s + i, hw::regs::t0));
    } else {
      for (uint32_t b = 0; b < 4; b++) hw_sb(ctx, d + i + b, hw_lbu(ctx, s + i + b, hw::regs::t0));
    }
  }
  hw_cycles(ctx, (bytes / 16 + 1) * 4);  // est: the pointers' steps, the end's test and its branch per 16 bytes
}
}  // namespace

HW_GAME(8001714C, kGameSavePrepare, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8001714C) {
  HW_BEGIN(func_8001714C);
  hw_sw(ctx, kGameSaveImagePtr, r[a0]);
  hw_cycles(ctx, 2);  // est: jr ra / sw (delay slot)
  HW_RETURN();
  HW_END();
}

// a0 = the buffer, a1 = the template index. s0 = the buffer, s1 = the index.
HW_GAME(80017158, kGameCardSelectFileName, HW_NO_FLAGS, hw_call(kGameSaveImageRegister).with_args(1),
        hw_call(kByteFill).with_args(3), hw_call(kGameSaveCapture).with_args(0),
        hw_call(kGameSaveTitleBlock).with_args(2), hw_call(kGameSaveIdText).with_args(1))
HW_BODY(func_80017158) {
  HW_BEGIN(func_80017158);
  hw_frame_open(ctx, kPrepareFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  hw_cycles(ctx, 3);  // est: move / move / jal
  HW_CALL(0, kGameSaveImageRegister);
  r[a0] = r[s0];
  r[a1] = 0;
  r[a2] = kImageBytes;
  hw_cycles(ctx, 4);  // est: move / move / jal / addiu (delay slot)
  HW_CALL(1, kByteFill);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(2, kGameSaveCapture);
  r[a0] = hw_lw(ctx, kGameSaveImagePtr, a0);
  r[a1] = r[s1] & 0xFFFFu;
  hw_cycles(ctx, 2);  // est: jal / andi (delay slot)
  HW_CALL(3, kGameSaveTitleBlock);
  r[a0] = hw_lw(ctx, kGameSaveImagePtr, a0) + kRecord;
  hw_cycles(ctx, 2);  // est: jal / addiu (delay slot)
  HW_CALL(4, kGameSaveIdText);
  hw_frame_close(ctx, kPrepareFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

// Capture: the resident header, then the game-state record, into the image.
HW_GAME(800176EC, kGameSaveRestore, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_800176EC) {
  HW_BEGIN(func_800176EC);
  r[a0] = hw_lw(ctx, kGameSaveImagePtr, a0);
  copy_block(ctx, r[a0] + kRecord, kGameSaveRecordHeader, kHeaderBytes);
  r[a0] = hw_lw(ctx, kGameSaveImagePtr, a0);
  copy_block(ctx, r[a0] + kState, kGameStateRecord, kStateBytes);
  hw_cycles(ctx, 2);  // est: jr ra / nop
  HW_RETURN();
  HW_END();
}

// Restore: the same blocks out of the image.
HW_GAME(800177E8, kGameSaveCheckOwn, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_800177E8) {
  HW_BEGIN(func_800177E8);
  r[a0] = hw_lw(ctx, kGameSaveImagePtr, a0);
  copy_block(ctx, kGameSaveRecordHeader, r[a0] + kRecord, kHeaderBytes);
  r[a0] = hw_lw(ctx, kGameSaveImagePtr, a0);
  copy_block(ctx, kGameStateRecord, r[a0] + kState, kStateBytes);
  hw_cycles(ctx, 2);  // est: jr ra / nop
  HW_RETURN();
  HW_END();
}

// The check flows: s0 = the image; the repair stands whatever follows.
#define GAME_SAVE_CHECK_FLOW(VALIDATE)                                    \
  hw_frame_open(ctx, kPrepareFrame);                                      \
  r[s0] = hw_lw(ctx, kGameSaveImagePtr, s0);                              \
  update(ctx, 0, kRejected);                                            \
  r[a0] = r[s0];                                                          \
  hw_cycles(ctx, 2); /* est: jal / move (delay slot) */                   \
  HW_CALL(0, VALIDATE);                                                   \
  hw_cycles(ctx, 3); /* est: andi / beq / nop */                          \
  if ((r[v0] & 0xFFFFu) == 0) goto usable;                                \
  r[a0] = r[s0];                                                          \
  hw_cycles(ctx, 2); /* est: jal / move (delay slot) */                   \
  HW_CALL(1, kGameSaveRestoreBackup);                                     \
  r[a0] = r[s0];                                                          \
  hw_cycles(ctx, 2); /* est: jal / move (delay slot) */                   \
  HW_CALL(2, VALIDATE);                                                   \
  hw_cycles(ctx, 3); /* est: andi / beq / nop */                          \
  if ((r[v0] & 0xFFFFu) == 0) goto usable;                                \
  {                                                                       \
    const uint32_t w = flag_word(ctx);                                    \
    hw_sw(ctx, w, hw_lw(ctx, w, v0) | kRejected);                         \
  }                                                                       \
  r[v0] = 0xFFFFFFFFu;                                                    \
  hw_cycles(ctx, 6); /* est: sll / addu / ori / sw / j / addiu (slot) */  \
  goto out;                                                               \
  usable:                                                                 \
  r[v0] = 0;                                                              \
  hw_cycles(ctx, 1); /* est: move v0 */                                   \
  out:                                                                    \
  hw_frame_close(ctx, kPrepareFrame);                                     \
  hw_cycles(ctx, 1); /* est: jr ra */                                     \
  HW_RETURN();

HW_GAME(800178E4, kGameSaveCheckSecond, HW_NO_FLAGS, hw_call(kGameSaveValidateOwn).with_args(1),
        hw_call(kGameSaveRestoreBackup).with_args(1), hw_call(kGameSaveValidateOwn).with_args(1))
HW_BODY(func_800178E4) {
  HW_BEGIN(func_800178E4);
  GAME_SAVE_CHECK_FLOW(kGameSaveValidateOwn)
  HW_END();
}

HW_GAME(80017990, kGameSaveLoad, HW_NO_FLAGS, hw_call(kGameSaveValidateSecond).with_args(1),
        hw_call(kGameSaveRestoreBackup).with_args(1), hw_call(kGameSaveValidateSecond).with_args(1))
HW_BODY(func_80017990) {
  HW_BEGIN(func_80017990);
  GAME_SAVE_CHECK_FLOW(kGameSaveValidateSecond)
  HW_END();
}

#undef GAME_SAVE_CHECK_FLOW

// a0 = the name selector, a1 = the sectors. s0 = the image, s1 = the sectors.
HW_GAME(80017A3C, kGameSaveLoadFile, HW_NO_FLAGS, hw_call(kGameCardSelectFileName).with_args(1),
        hw_call(kGameCardDirFind).with_args(2), hw_call(kGameCardRead))
HW_BODY(func_80017A3C) {
  HW_BEGIN(func_80017A3C);
  hw_frame_open(ctx, kFlowFrame);
  r[s0] = hw_lw(ctx, kGameSaveImagePtr, s0);
  r[s1] = r[a1] & 0xFFFFu;
  r[a0] &= 0xFFFFu;
  hw_cycles(ctx, 4);  // est: andi / andi / jal / nop
  HW_CALL(0, kGameCardSelectFileName);
  update(ctx, 0, kRejected);
  r[a0] = port(ctx);
  r[a1] = kGameCardFileNameBuffer;
  hw_cycles(ctx, 3);  // est: lui / jal / addiu (delay slot)
  HW_CALL(1, kGameCardDirFind);
  hw_cycles(ctx, 3);  // est: andi / bne / nop
  if ((r[v0] & 0xFFFFu) != 0) {
    r[v0] = 0xFFFFFFFFu;
    hw_cycles(ctx, 2);  // est: j / addiu (delay slot)
    goto out;
  }
  hw_sw(ctx, r[sp] + 16, r[s1]);
  r[a0] = port(ctx);
  r[a1] = kGameCardFileNameBuffer;
  r[a2] = r[s0];
  r[a3] = 0;
  hw_cycles(ctx, 6);  // est: sw / lui / addiu / move / move / jal
  HW_CALL(2, kGameCardRead);
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: move v0
out:
  hw_frame_close(ctx, kFlowFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

HW_GAME(80017AEC, kGameSaveWrite, HW_NO_FLAGS, hw_call(kGameSaveLoad).with_args(2))
HW_BODY(func_80017AEC) {
  HW_BEGIN(func_80017AEC);
  hw_frame_open(ctx, kFrame);
  r[a0] &= 0xFFFFu;
  r[a1] = kSectors;
  hw_cycles(ctx, 3);  // est: andi / jal / addiu (delay slot)
  HW_CALL(0, kGameSaveLoad);
  r[v0] = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(r[v0] & 0xFFFFu)));
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 3);  // est: sll / sra / jr ra
  HW_RETURN();
  HW_END();
}

// a0 = the name selector. s0 = the image.
HW_GAME(80017B14, kMovieStart, HW_NO_FLAGS, hw_call(kGameCardSelectFileName).with_args(1),
        hw_call(kGameSaveStoreChecksum).with_args(1), hw_call(kGameSaveMakeBackup).with_args(1),
        hw_call(kGameCardDirFind).with_args(2), hw_call(kGameCardCreateFile).with_args(0), hw_call(kGameCardWrite))
HW_BODY(func_80017B14) {
  HW_BEGIN(func_80017B14);
  hw_frame_open(ctx, kFlowFrame);
  r[s0] = hw_lw(ctx, kGameSaveImagePtr, s0);
  r[a0] &= 0xFFFFu;
  hw_cycles(ctx, 3);  // est: andi / jal / nop
  HW_CALL(0, kGameCardSelectFileName);
  r[a0] = r[s0];
  hw_cycles(ctx, 2);  // est: jal / move (delay slot)
  HW_CALL(1, kGameSaveStoreChecksum);
  r[a0] = r[s0];
  hw_cycles(ctx, 2);  // est: jal / move (delay slot)
  HW_CALL(2, kGameSaveMakeBackup);
  update(ctx, 0, kRejected | kNoFile);
  r[a0] = port(ctx);
  r[a1] = kGameCardFileNameBuffer;
  hw_cycles(ctx, 3);  // est: lui / jal / addiu (delay slot)
  HW_CALL(3, kGameCardDirFind);
  hw_cycles(ctx, 3);  // est: andi / beq / nop
  if ((r[v0] & 0xFFFFu) != 0) {  // not listed: created first
    hw_cycles(ctx, 2);  // est: jal / nop
    HW_CALL(4, kGameCardCreateFile);
    r[v0] &= 0xFFFFu;
    hw_cycles(ctx, 3);  // est: andi / bne / nop
    if (r[v0] != 0) {
      r[v0] = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(r[v0])));
      hw_cycles(ctx, 3);  // est: sll / j / sra (delay slot)
      goto out;
    }
    update(ctx, 0, kDirectoryRead | kNoFile);
  }
  r[v0] = kSectors;
  hw_sw(ctx, r[sp] + 16, r[v0]);
  r[a0] = port(ctx);
  r[a1] = kGameCardFileNameBuffer;
  r[a2] = r[s0];
  r[a3] = 0;
  hw_cycles(ctx, 7);  // est: addiu / sw / lui / addiu / move / move / jal
  HW_CALL(5, kGameCardWrite);
  r[v0] = (r[v0] & 0xFFFFu) == 1 ? 0u : 2u;
  hw_cycles(ctx, 4);  // est: andi / addiu / beq / the result
out:
  hw_frame_close(ctx, kFlowFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_save_data_save_and_load_flows)
