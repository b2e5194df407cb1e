// The game's per-port copy of a card's directory: the clear, the fill from
// the card file library's listing of the files matching the game's card file
// name pattern (at most 15; each entry's size in 8192-byte blocks, the total
// summed), the free-block count, and the exact and prefix name lookups.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/game/save_data/card_directory_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_save_data_card_directory_copies)

namespace {
namespace dir = card_directory_copy;
constexpr uint32_t kListEntryBytes = 40, kListSize = 24, kMostFiles = 15;
constexpr uint32_t kListBuffer = 24, kCountWord = 624;  // in the fill's frame
constexpr hw::Frame kSmallFrame{24, {{ra, 16}}};
constexpr hw::Frame kFillFrame{656, {{s0, 632}, {s1, 636}, {s2, 640}, {s3, 644}, {ra, 648}}};
constexpr hw::Frame kFindFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {ra, 32}}};
}  // namespace

// a0 = port: the fill of the port's own record.
HW_GAME(80015ED8, kGameCardDirClearPort, HW_NO_FLAGS, hw_call(kGameCardDirLoad).with_args(2))
HW_BODY(func_80015ED8) {
  HW_BEGIN(func_80015ED8);
  hw_frame_open(ctx, kSmallFrame);
  r[a1] = dir::record(r[a0]);
  hw_cycles(ctx, 9);  // est: andi / the port times 484 in shifts and adds / lui / addiu / addu / jal
  HW_CALL(0, kGameCardDirLoad);
  hw_frame_close(ctx, kSmallFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

HW_GAME(80015F18, kGameCardFreeBlocks, HW_NO_FLAGS, hw_call(kGameCardDirClear).with_args(1))
HW_BODY(func_80015F18) {
  HW_BEGIN(func_80015F18);
  hw_frame_open(ctx, kSmallFrame);
  r[a0] = dir::record(r[a0]);
  hw_cycles(ctx, 9);  // est: andi / the port times 484 in shifts and adds / lui / addiu / addu / jal
  HW_CALL(0, kGameCardDirClear);
  hw_frame_close(ctx, kSmallFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

HW_GAME(80015F58, kGameCardDirFind, HW_LEAF)
HW_BODY(func_80015F58) {
  HW_BEGIN(func_80015F58);
  r[v0] = hw_lhu(ctx, dir::record(r[a0]) + dir::kTotalBlocks, v0);
  r[v0] = (dir::kCardBlocks - r[v0]) & 0xFFFFu;
  hw_cycles(ctx, 10);  // est: andi / the record's address / addiu / subu / andi / jr ra
  HW_RETURN();
  HW_END();
}

// The walks of both lookups: s0 = the name or text, s1 = the entry's name,
// s2 = the entry index, s3 = the prefix length.
#define GAME_CARD_DIR_WALK(COMPARE, K)                             \
  for (;;) {                                                       \
    hw_cycles(ctx, 2); /* est: sltiu / beq */                      \
    if (r[s2] >= dir::kEntries) {                                  \
      r[v0] = 1;                                                   \
      break;                                                       \
    }                                                              \
    r[v0] = hw_lbu(ctx, r[s1], v0);                                \
    hw_cycles(ctx, 2); /* est: beq / nop */                        \
    if (r[v0] == 0) {                                              \
      r[v0] = 1;                                                   \
      break;                                                       \
    }                                                              \
    r[a0] = r[s0];                                                 \
    r[a1] = r[s1];                                                 \
    r[a2] = r[s3] & 0xFFFFu;                                       \
    hw_cycles(ctx, 4); /* est: move / move / andi / jal */         \
    HW_CALL(K, COMPARE);                                           \
    hw_cycles(ctx, 2); /* est: beq / nop */                        \
    if (r[v0] == 0) break;                                         \
    r[s2] = (r[s2] + 1) & 0xFFFFu;                                 \
    r[s1] += dir::kEntryBytes;                                     \
    hw_cycles(ctx, 3); /* est: addiu / andi / addiu */             \
  }                                                                \
  hw_frame_close(ctx, kFindFrame);                                 \
  hw_cycles(ctx, 1); /* est: jr ra */                              \
  HW_RETURN();

// a0 = port, a1 = name: 0 when an entry's name equals it.
HW_GAME(80015F90, kGameCardDirFindPrefix, HW_NO_FLAGS, hw_call(kStringCompare).with_args(2))
HW_BODY(func_80015F90) {
  HW_BEGIN(func_80015F90);
  hw_frame_open(ctx, kFindFrame);
  r[s0] = r[a1];
  r[s1] = dir::record(r[a0]) + dir::kEntryList + dir::kName;
  r[s2] = 0;
  r[s3] = 0;
  hw_cycles(ctx, 10);  // est: move / the record's address / addiu / move
  GAME_CARD_DIR_WALK(kStringCompare, 0)
  HW_END();
}

// a0 = port, a1 = text: 0 when an entry's name begins with it.
HW_GAME(80016060, kGameCardDirClear, HW_NO_FLAGS, hw_call(kStringLength).with_args(1),
        hw_call(kStringCompareBounded).with_args(3))
HW_BODY(func_80016060) {
  HW_BEGIN(func_80016060);
  hw_frame_open(ctx, kFindFrame);
  r[s0] = r[a1];
  r[s1] = dir::record(r[a0]) + dir::kEntryList + dir::kName;
  r[s2] = 0;
  r[a0] = r[a1];
  hw_cycles(ctx, 11);  // est: move / the record's address / addiu / move / jal / move (delay slot)
  HW_CALL(0, kStringLength);
  r[s3] = r[v0];
  hw_cycles(ctx, 1);  // est: move
  GAME_CARD_DIR_WALK(kStringCompareBounded, 1)
  HW_END();
}

#undef GAME_CARD_DIR_WALK
// a0 = the record: counts first, then each entry's blocks and name byte.
HW_GAME(8001614C, kGameCardDirLoad, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8001614C) {
  HW_BEGIN(func_8001614C);
  hw_sh(ctx, r[a0] + dir::kFileCount, 0);
  hw_sh(ctx, r[a0] + dir::kTotalBlocks, 0);
  r[v1] = 0;
  r[v0] = r[a0] + dir::kEntryList;
  hw_cycles(ctx, 4);  // est: sh / sh / move / addiu
  while (r[v1] < dir::kEntries) {
    hw_sh(ctx, r[v0] + dir::kBlocks, 0);
    hw_sb(ctx, r[v0] + dir::kName, 0);
    r[v1] += 1;
    r[v0] += dir::kEntryBytes;
    hw_cycles(ctx, 6);  // est: sh / sb / addiu / addiu / slti / bne
    HW_LOOP_SAFE_POINT();
  }
  hw_cycles(ctx, 2);  // est: jr ra / nop
  HW_RETURN();
  HW_END();
}

// a0 = port, a1 = the record. s0 = the port, s1 = the record, s2 = the
// listing's index, s3 = its entry.
HW_GAME(80016188, kGameCardCreate, HW_NO_FLAGS, hw_call(kGameCardDirClear).with_args(1), hw_call(kMemCardList),
        hw_call(kStringCopy).with_args(2))
HW_BODY(func_80016188) {
  HW_BEGIN(func_80016188);
  hw_frame_open(ctx, kFillFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  hw_sw(ctx, r[sp] + kCountWord, 0);
  r[a0] = r[a1];
  hw_cycles(ctx, 4);  // est: move / move / jal / move (delay slot)
  HW_CALL(0, kGameCardDirClear);
  hw_sh(ctx, r[s1] + dir::kFileCount, 0);
  hw_sh(ctx, r[s1] + dir::kTotalBlocks, 0);
  hw_sw(ctx, r[sp] + 16, 0);
  r[v0] = kMostFiles;
  hw_sw(ctx, r[sp] + 20, r[v0]);
  r[a0] = (r[s0] & 0xFFFFu) << 4;
  r[a1] = kGameCardNamePattern;
  r[a2] = r[sp] + kListBuffer;
  r[a3] = r[sp] + kCountWord;
  hw_cycles(ctx, 9);  // est: addiu / andi / sll / addiu a1 / addiu a2 / addiu a3 / jal and the stores' slots
  HW_CALL(1, kMemCardList);
  hw_cycles(ctx, 2);  // est: bne / nop
  if (r[v0] != 0) goto out;  // the listing's answer; the record stays cleared
  r[v0] = hw_lw(ctx, r[sp] + kCountWord, v0);
  hw_sh(ctx, r[s1] + dir::kFileCount, r[v0]);
  r[s2] = 0;
  r[s3] = r[sp] + kListBuffer;
  hw_cycles(ctx, 5);  // est: sh / move / addiu / beq / nop
  while (r[s2] < hw_lw(ctx, r[sp] + kCountWord, v1)) {
    r[a0] = r[s1] + dir::kEntryList + (r[s2] << 5) + dir::kName;
    r[a1] = r[s3];
    hw_cycles(ctx, 5);  // est: sll / addu / addiu / move / jal
    HW_CALL(2, kStringCopy);
    r[v0] = hw_lw(ctx, r[s3] + kListSize, v0);
    r[v0] = static_cast<uint32_t>((static_cast<int32_t>(r[v0]) < 0 ? static_cast<int32_t>(r[v0]) + 8191
                                                                    : static_cast<int32_t>(r[v0])) >> 13);
    hw_sh(ctx, r[s1] + dir::kEntryList + (r[s2] << 5) + dir::kBlocks, r[v0]);
    r[v1] = hw_lhu(ctx, r[s1] + dir::kTotalBlocks, v1);
    r[v1] += r[v0];
    hw_sh(ctx, r[s1] + dir::kTotalBlocks, r[v1]);
    r[s2] = (r[s2] + 1) & 0xFFFFu;
    r[s3] += kListEntryBytes;
    hw_cycles(ctx, 12);  // est: bgez / addiu / sra / sll / addu / sh / addu / sh / addiu / andi / addiu / sltu
  }
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: move v0
out:
  hw_frame_close(ctx, kFillFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_save_data_card_directory_copies)
