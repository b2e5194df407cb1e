// The disc file search: a backslash path (\DIR\FILE.DAT;1) turned into the
// file's first sector position and size, by looking each directory up in
// the path-table cache and the file in the directory cache of the last
// directory. The path table is reloaded when the disc counter has moved past
// the value recorded at its last load.
//
// Timing basis: the described steps and the routines' lengths (736, 32 and
// 164 bytes), estimated per stretch; loads timed by their helpers.
#include "generated/game/cd_streaming/disc_cache_layout.h"
#include "generated/game/mdec_cdrom/cd_library_state.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_cd_streaming_file_search)

namespace {
using namespace cd_cache;
constexpr uint32_t kPathTableLoadedAt = 0x800A6478u;  // s32: the disc counter at the last path-table load
constexpr uint32_t kBackslash = 92, kMaxLevels = 8, kNameCompareLength = 12, kComponentMax = 31;
// Diagnostic texts (game data).
constexpr uint32_t kTooDeepText = 0x80012134u, kNotFoundDirText = 0x80012150u, kDirUnreadableText = 0x80012168u,
                   kScanText = 0x80012184u, kFoundText = 0x800121A4u, kFileMissingText = 0x800121B0u;

// +16 the 32-byte component buffer. s0 the record, s1 the path, s2 the read
// position, s3 the write position, s4 the directory, s5 the level count, s6
// the entry.
constexpr hw::Frame kSearchFrame{
    80, {{s0, 48}, {s1, 52}, {s2, 56}, {s3, 60}, {s4, 64}, {s5, 68}, {s6, 72}, {ra, 76}}};
constexpr uint32_t kComponent = 16;
constexpr hw::Frame kMatchFrame{24, {{ra, 16}}};
// s0 the record, s1 the index, s2 the parent, s3 the name, s4 the result.
constexpr hw::Frame kLookupFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {s4, 32}, {ra, 36}}};

static inline int32_t debug_level(CPUState* ctx) {
  hw_cycles(ctx, 1);  // est: the address half
  return static_cast<int32_t>(hw_lw(ctx, cd_library_state::kDebugLevel, hw::regs::v0));
}
}  // namespace

// a0 the 24-byte file record to fill, a1 the path. v0 = the matching
// directory-cache entry, or 0 on any failure (the record untouched).
HW_GAME(80093BE4, kStreamFileNameMatch, HW_NO_FLAGS, hw_call(kStreamDiscCount).with_args(0),
        hw_call(kStreamLoadPathTable).with_args(0), hw_call(kStreamDiscCount).with_args(0),
        hw_call(kStreamFindDirectory).with_args(2), hw_call(kGameFormattedPrint).with_args(3),
        hw_call(kGameFormattedPrint).with_args(2), hw_call(kStreamLoadDirectory).with_args(1),
        hw_call(kStringOutput).with_args(1), hw_call(kGameFormattedPrint).with_args(2),
        hw_call(kStreamFileNameMatch).with_args(2), hw_call(kGameFormattedPrint).with_args(2),
        hw_call(kGameFormattedPrint).with_args(2))
HW_BODY(func_80093BE4) {
  HW_BEGIN(func_80093BE4);
  hw_frame_open(ctx, kSearchFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  hw_cycles(ctx, 4);  // est: two moves, the call and its delay slot
  HW_CALL(0, kStreamDiscCount);
  r[v1] = hw_lw(ctx, kPathTableLoadedAt, v1);
  hw_cycles(ctx, 3);  // est: the compare, the branch and its delay slot
  if (static_cast<int32_t>(r[v1]) < static_cast<int32_t>(r[v0])) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(1, kStreamLoadPathTable);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] == 0) goto failed;
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(2, kStreamDiscCount);
    hw_sw(ctx, kPathTableLoadedAt, r[v0]);
    hw_cycles(ctx, 2);  // est: the address half, the store
  }
  r[v0] = hw_lbu(ctx, r[s1], v0);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[v0] != kBackslash) goto failed;
  hw_sb(ctx, r[sp] + kComponent, 0);
  r[s4] = 1;
  r[s5] = 0;
  r[s2] = r[s1];
  hw_cycles(ctx, 4);  // est: the store, three moves
  // Each pass takes one component; a backslash ends a directory name.
  while (true) {
    r[s3] = r[sp] + kComponent;
    r[v0] = hw_lbu(ctx, r[s2], v0);
    hw_cycles(ctx, 3);  // est: the buffer's address, the compare and its delay slot
    if (r[v0] != kBackslash) {
      while (r[v0] != kBackslash && r[v0] != 0) {
        // A component longer than the buffer's 31 characters would run over
        // the frame: the search fails as for a directory not found.
        hw_cycles(ctx, 2);  // est: the bound and its branch
        if (r[s3] == r[sp] + kComponent + kComponentMax) {
          hw_sb(ctx, r[sp] + kComponent, 0);
          goto ended;
        }
        hw_sb(ctx, r[s3], r[v0]);
        r[s3] += 1;
        r[s2] += 1;
        r[v0] = hw_lbu(ctx, r[s2], v0);
        hw_cycles(ctx, 7);  // est: the store, two steps, two compares and their branches
        HW_LOOP_SAFE_POINT();
      }
      hw_cycles(ctx, 2);  // est: the test and its branch
      if (r[v0] == 0) break;  // the path has ended: s3 is where the file name ends
    }
    r[s2] += 1;
    hw_sb(ctx, r[s3], 0);
    r[a0] = r[s4];
    r[a1] = r[sp] + kComponent;
    hw_cycles(ctx, 5);  // est: the step, the terminator, the arguments, the call
    HW_CALL(3, kStreamFindDirectory);
    hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
    if (r[v0] == 0xFFFFFFFFu) {
      hw_sb(ctx, r[sp] + kComponent, 0);
      r[s3] = r[sp] + kComponent;
      hw_cycles(ctx, 2);  // est: the store, the jump
      break;
    }
    r[s4] = r[v0];
    r[s5] += 1;
    hw_cycles(ctx, 4);  // est: the move, the step, the bound and its branch
    if (static_cast<int32_t>(r[s5]) >= static_cast<int32_t>(kMaxLevels)) break;
  }
ended:
  hw_cycles(ctx, 2);  // est: the bound and its branch
  if (static_cast<int32_t>(r[s5]) >= static_cast<int32_t>(kMaxLevels)) {
    if (debug_level(ctx) >= 1) {
      r[a0] = kTooDeepText;
      r[a1] = r[s1];
      r[a2] = r[s5];
      hw_cycles(ctx, 6);  // est: the level test, the text's halves, the arguments, the call
      HW_CALL(4, kGameFormattedPrint);
    }
    goto failed;
  }
  r[v0] = hw_lbu(ctx, r[sp] + kComponent, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] == 0) {
    if (debug_level(ctx) >= 1) {
      r[a0] = kNotFoundDirText;
      r[a1] = r[s1];
      hw_cycles(ctx, 5);  // est: the level test, the text's halves, the argument, the call
      HW_CALL(5, kGameFormattedPrint);
    }
    goto failed;
  }
  hw_sb(ctx, r[s3], 0);
  r[a0] = r[s4];
  hw_cycles(ctx, 3);  // est: the terminator, the argument, the call
  HW_CALL(6, kStreamLoadDirectory);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[v0] == 0xFFFFFFFFu) {
    if (debug_level(ctx) >= 1) {
      r[a0] = kDirUnreadableText;
      hw_cycles(ctx, 4);  // est: the level test, the text's halves, the call
      HW_CALL(7, kStringOutput);
    }
    goto failed;
  }
  if (debug_level(ctx) >= 2) {
    r[a0] = kScanText;
    r[a1] = r[sp] + kComponent;
    hw_cycles(ctx, 5);  // est: the level test, the text's halves, the argument, the call
    HW_CALL(8, kGameFormattedPrint);
  }
  r[s5] = 0;
  r[s6] = kDirectory;
  hw_cycles(ctx, 3);  // est: the index, the table's halves
  while (static_cast<int32_t>(r[s5]) < static_cast<int32_t>(kEntries)) {
    r[v0] = hw_lbu(ctx, r[s6] + kEntryName, v0);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] == 0) break;
    r[a0] = r[s6] + kEntryName;
    r[a1] = r[sp] + kComponent;
    hw_cycles(ctx, 3);  // est: the arguments, the call
    HW_CALL(9, kStreamFileNameMatch);
    hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
    if (r[v0] == 1) {
      if (debug_level(ctx) >= 2) {
        r[a0] = kFoundText;
        r[a1] = r[sp] + kComponent;
        hw_cycles(ctx, 5);  // est: the level test, the text's halves, the argument, the call
        HW_CALL(10, kGameFormattedPrint);
      }
      for (uint32_t w = 0; w < kEntrySize; w += 4) {
        r[v0] = hw_lw(ctx, r[s6] + w, v0);
        hw_sw(ctx, r[s0] + w, r[v0]);
      }
      r[v0] = r[s6];
      hw_cycles(ctx, 7);  // est: six stores, the result
      goto out;
    }
    r[s5] += 1;
    r[s6] += kEntrySize;
    hw_cycles(ctx, 4);  // est: two steps, the bound and its branch
  }
  if (debug_level(ctx) >= 1) {
    r[a0] = kFileMissingText;
    r[a1] = r[sp] + kComponent;
    hw_cycles(ctx, 5);  // est: the level test, the text's halves, the argument, the call
    HW_CALL(11, kGameFormattedPrint);
  }
failed:
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: the result
out:
  hw_frame_close(ctx, kSearchFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0, a1 two names; v0 = 1 when they agree on their first 12 characters (or
// both end together before), else 0.
HW_GAME(80093EC4, kStreamLoadPathTable, HW_NO_FLAGS, hw_call(kStringCompareBounded))
HW_BODY(func_80093EC4) {
  HW_BEGIN(func_80093EC4);
  hw_frame_open(ctx, kMatchFrame);
  r[a2] = kNameCompareLength;
  hw_cycles(ctx, 2);  // est: the call, the length in its delay slot
  HW_CALL(0, kStringCompareBounded);
  r[v0] = r[v0] == 0 ? 1u : 0u;
  hw_cycles(ctx, 1);  // est: the test
  hw_frame_close(ctx, kMatchFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 the parent directory number, a1 the name. v0 = the 1-based number of
// the first path-table record with that parent and exactly that name, or -1.
HW_GAME(800941A8, kStreamLoadDirectory, HW_NO_FLAGS, hw_call(kStringCompare).with_args(2))
HW_BODY(func_800941A8) {
  HW_BEGIN(func_800941A8);
  hw_frame_open(ctx, kLookupFrame);
  r[s2] = r[a0];
  r[s3] = r[a1];
  r[s1] = 0;
  r[s0] = kPathTable;
  r[s4] = 0xFFFFFFFFu;
  hw_cycles(ctx, 6);  // est: three moves, the table's halves, the result
  while (static_cast<int32_t>(r[s1]) < static_cast<int32_t>(kPathRecords)) {
    r[v0] = hw_lw(ctx, r[s0] + kPathParent, v0);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] == 0) break;
    hw_cycles(ctx, 2);  // est: the compare and its delay slot
    if (r[v0] == r[s2]) {
      r[a0] = r[s3];
      r[a1] = r[s0] + kPathName;
      hw_cycles(ctx, 3);  // est: the arguments, the call
      HW_CALL(0, kStringCompare);
      hw_cycles(ctx, 2);  // est: the test and its delay slot
      if (r[v0] == 0) {
        r[s4] = r[s1] + 1;
        hw_cycles(ctx, 2);  // est: the result, the jump
        break;
      }
    }
    r[s1] += 1;
    r[s0] += kPathRecordSize;
    hw_cycles(ctx, 4);  // est: two steps, the bound and its branch
  }
  r[v0] = r[s4];
  hw_cycles(ctx, 1);  // est: the result
  hw_frame_close(ctx, kLookupFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_cd_streaming_file_search)
