// The loader's directory cache: a blocking read of whole sectors through the
// data transfer, the build (the volume descriptor's root, then the
// recursive scan), the scan of one directory (20 sectors read into the
// buffer of its nesting level, files entered depth first with their full
// paths, directories recursed into), and the lookup by path.
//
// The disc's directory records are checked where they could write out of
// bounds or loop for ever: a name whose path would not fit the scan's
// 64-byte path buffer is passed over, a file whose path would not fit the
// entry's 32 bytes is not entered, and a sector's records end at the end of
// the sector or at a zero length byte (so a sector filled exactly is not
// scanned twice, nor a zero-length record run for ever).
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each (est:); loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_files_and_movies_directory_cache)

namespace {
using namespace game_symbols;

constexpr uint32_t kSector = 2048, kDirSectors = 20, kLevelBytes = 40960, kEntriesBytes = 30720;
constexpr uint32_t kEntrySize = 40, kEntryName = 8, kEntryNameBytes = 32, kMaxFiles = 768;
constexpr uint32_t kVolumeSector = 16, kRootExtent = 158;
constexpr uint32_t kRecExtent = 2, kRecLength = 10, kRecFlags = 25, kRecNameLength = 32, kRecName = 33;
constexpr uint32_t kDirectoryFlag = 2, kBackslash = 0x5Cu;
// The scan's frame: the path buffer, the sector count, the record's extent and length.
constexpr uint32_t kPath = 16, kPathBytes = 64, kCount = 80, kExtent = 84, kLength = 88;

constexpr hw::Frame kFrame{24, {{ra, 16}}};
constexpr hw::Frame kBuildFrame{32, {{s0, 24}, {ra, 28}}};
constexpr hw::Frame kScanFrame{128, {{s0, 96}, {s1, 100}, {s2, 104}, {s3, 108}, {s4, 112}, {s5, 116}, {ra, 120}}};
constexpr hw::Frame kLookupFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {ra, 32}}};

// A little-endian word at any address (the guest's unaligned load pair).
inline uint32_t load_unaligned(CPUState* ctx, uint32_t at) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < 4; i++) v |= hw_lbu(ctx, at + i) << (8 * i);
  return v;
}
}  // namespace

// Blocking read: a0 sectors from sector a1 to a2 straight to memory; 0 once
// the loader is idle again.
HW_GAME(800712D4, kBuildDirectoryCache, HW_NO_FLAGS, hw_call(kStreamSectorToPosition).with_args(2),
        hw_call(kIssueTransferCommand).with_args(0), hw_call(kLoaderBusy).with_args(0))
HW_BODY(func_800712D4) {
  HW_BEGIN(func_800712D4);
  hw_frame_open(ctx, kFrame);
  hw_sh(ctx, kLoaderDataMode, 3u);
  hw_sw(ctx, kLoaderDataState, 2u);
  hw_sh(ctx, kLoaderSettleFrames, 0);
  hw_sw(ctx, kLoaderSectorDestStart, r[a2]);
  hw_sw(ctx, kLoaderDataDest, r[a2]);
  hw_sw(ctx, kLoaderHeadSource, kLoaderHeadBuffer);
  hw_sw(ctx, kLoaderHeadBytes, 0);
  hw_sw(ctx, kLoaderWholeSectors, r[a0]);
  hw_sw(ctx, kLoaderTailBytes, 0);
  hw_sw(ctx, kLoaderSectorsLeft, r[a0]);
  hw_sw(ctx, kLoaderSectorDest, r[a2]);
  r[a0] = r[a1];
  r[a1] = kLoaderDataTarget;
  hw_cycles(ctx, 16);  // est: the constants, eleven stores, the arguments
  HW_CALL(0, kStreamSectorToPosition);
  hw_cycles(ctx, 1);  // est: the call's slot
  HW_CALL(1, kIssueTransferCommand);
  do {
    hw_cycles(ctx, 1);  // est: the call's slot
    HW_CALL(2, kLoaderBusy);
    hw_cycles(ctx, 3);  // est: the mask, the branch and its slot
  } while ((r[v0] & 0xFFFFu) != 0);
  r[v0] = 0;
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the result, the return
  HW_RETURN();
  HW_END();
}

// Build: the counters reset, the volume descriptor read, the root scanned
// with the image's prefix. v0 = 0 complete, 1 the cache filled up.
HW_GAME(8007137C, kScanDirectory, HW_NO_FLAGS, hw_call(kReadSectorsBlocking).with_args(3),
        hw_call(kScanDirectory).with_args(2))
HW_BODY(func_8007137C) {
  HW_BEGIN(func_8007137C);
  hw_frame_open(ctx, kBuildFrame);
  r[s0] = r[a0];
  hw_sw(ctx, kFileCacheBase, r[s0]);
  hw_sw(ctx, kFileCacheCursor, r[s0]);
  hw_sh(ctx, kFileCacheBuilt, 1u);
  hw_sh(ctx, kFileCount, 0);
  hw_sh(ctx, kDirDepth, 0);
  hw_sw(ctx, kDirBufferBase, r[s0] + kEntriesBytes);
  hw_sw(ctx, kDirBufferBaseCopy, r[s0] + kEntriesBytes);
  r[a0] = 1u;
  r[a1] = kVolumeSector;
  r[a2] = kLoaderHeadBuffer;
  hw_cycles(ctx, 12);  // est: the copy, the constants, seven stores, the arguments
  HW_CALL(0, kReadSectorsBlocking);
  for (uint32_t i = 0; i < 4; i++) hw_sb(ctx, r[sp] + 16u + i, hw_lbu(ctx, kLoaderHeadBuffer + kRootExtent + i));
  r[a0] = hw_lw(ctx, r[sp] + 16u, a0);
  r[a1] = kCachePrefix;
  hw_cycles(ctx, 6);  // est: the unaligned pair and its store, the prefix's halves
  HW_CALL(1, kScanDirectory);
  hw_frame_close(ctx, kBuildFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Scan: a0 the directory's first sector (s0), a1 the path prefix. s1 the
// level's buffer, s2 the sector index, s3 the record, s5 the place after the
// prefix in the path buffer. v0 = 0, or 1 when the cache filled up (the
// depth then stays raised, as the guest leaves it).
HW_GAME(800713FC, kDirectoryLookup, HW_NO_FLAGS, hw_call(kReadSectorsBlocking).with_args(3),
        hw_call(kStringCopy).with_args(2), hw_call(kStringLength).with_args(1), hw_call(kByteCopy).with_args(3),
        hw_call(kScanDirectory).with_args(2), hw_call(kStringCopy).with_args(2))
HW_BODY(func_800713FC) {
  HW_BEGIN(func_800713FC);
  hw_frame_open(ctx, kScanFrame);
  r[s0] = r[a0];
  r[s5] = r[a1];
  r[v0] = (hw_lhu(ctx, kDirDepth, v0) + 1u) & 0xFFFFu;
  hw_sh(ctx, kDirDepth, r[v0]);
  r[s1] = hw_lw(ctx, kDirBufferBase, s1) + kLevelBytes * r[v0];
  r[a0] = kDirSectors;
  r[a1] = r[s0];
  r[a2] = r[s1];
  hw_cycles(ctx, 10);  // est: the copies, the sum, the store, the product by shifts and sums, the arguments
  HW_CALL(0, kReadSectorsBlocking);
  hw_sw(ctx, r[sp] + kCount, load_unaligned(ctx, r[s1] + kRecLength) >> 11);
  r[a0] = r[sp] + kPath;
  r[a1] = r[s5];
  hw_cycles(ctx, 5);  // est: the unaligned pair, the shift, the store, the arguments
  HW_CALL(1, kStringCopy);
  r[a0] = r[sp] + kPath;
  hw_cycles(ctx, 1);  // est: the argument in the call's slot
  HW_CALL(2, kStringLength);
  r[s5] = r[sp] + kPath + r[v0];
  r[s2] = 0;
  hw_cycles(ctx, 3);  // est: the sum, the index, the loop's test
  while (r[s2] < hw_lw(ctx, r[sp] + kCount)) {
    r[s3] = r[s1] + kSector * r[s2];
    r[s4] = r[s3] + kSector;  // the sector's end
    hw_cycles(ctx, 5);  // est: the product, the sums, the test and its branch
    while (hw_lbu(ctx, r[s3]) != 0 && r[s3] < r[s4]) {
      hw_sw(ctx, r[sp] + kExtent, load_unaligned(ctx, r[s3] + kRecExtent));
      hw_sw(ctx, r[sp] + kLength, load_unaligned(ctx, r[s3] + kRecLength));
      r[a2] = hw_lbu(ctx, r[s3] + kRecNameLength, a2);
      r[v1] = r[s5] - (r[sp] + kPath);  // the prefix's length
      r[a3] = (hw_lbu(ctx, r[s3] + kRecFlags, a3) & kDirectoryFlag) != 0 ? 2u : 1u;  // the room the name needs more
      hw_cycles(ctx, 8);  // est: the unaligned pairs and their stores, the length, the flag's test
      if (r[v1] + r[a2] + r[a3] <= kPathBytes) {
        r[a0] = r[s5];
        r[a1] = r[s3] + kRecName;
        hw_cycles(ctx, 2);  // est: the arguments
        HW_CALL(3, kByteCopy);
        r[a2] = hw_lbu(ctx, r[s3] + kRecNameLength, a2);
        hw_sb(ctx, r[s5] + r[a2], 0);
        hw_cycles(ctx, 4);  // est: the sum, the store, the compare and its branch
        if (hw_lbu(ctx, r[s5]) >= 2u) {
          if ((hw_lbu(ctx, r[s3] + kRecFlags) & kDirectoryFlag) != 0) {
            hw_sb(ctx, r[s5] + r[a2], kBackslash);
            hw_sb(ctx, r[s5] + r[a2] + 1u, 0);
            hw_cycles(ctx, 5);  // est: the mask, the branch, the constant, the two stores
            if (hw_lw(ctx, r[sp] + kExtent) != r[s0]) {
              r[a0] = hw_lw(ctx, r[sp] + kExtent, a0);
              r[a1] = r[sp] + kPath;
              hw_cycles(ctx, 2);  // est: the compare's branch, the argument
              HW_CALL(4, kScanDirectory);
              hw_cycles(ctx, 3);  // est: the mask, the branch and its slot
              if ((r[v0] & 0xFFFFu) != 0) {
                r[v0] = 1u;
                hw_frame_close(ctx, kScanFrame);
                hw_cycles(ctx, 1);  // est: the return
                HW_RETURN();
              }
            }
          } else if (r[s5] - (r[sp] + kPath) + r[a2] < kEntryNameBytes) {
            r[a0] = hw_lw(ctx, kFileCacheCursor, a0) + kEntryName;
            r[a1] = r[sp] + kPath;
            hw_cycles(ctx, 4);  // est: the length's test, the sum, the argument
            HW_CALL(5, kStringCopy);
            r[v1] = hw_lw(ctx, kFileCacheCursor, v1);
            hw_sw(ctx, r[v1], hw_lw(ctx, r[sp] + kExtent));
            hw_sw(ctx, r[v1] + 4u, hw_lw(ctx, r[sp] + kLength));
            hw_sw(ctx, kFileCacheCursor, r[v1] + kEntrySize);
            r[v0] = (hw_lhu(ctx, kFileCount, v0) + 1u) & 0xFFFFu;
            hw_sh(ctx, kFileCount, r[v0]);
            hw_cycles(ctx, 8);  // est: the sums, five stores, the compare
            if (r[v0] >= kMaxFiles) {
              r[v0] = 1u;
              hw_frame_close(ctx, kScanFrame);
              hw_cycles(ctx, 1);  // est: the return
              HW_RETURN();
            }
          }
        }
      }
      r[s3] += hw_lbu(ctx, r[s3]);
      hw_cycles(ctx, 4);  // est: the sum, the loads' tests, the branch
      HW_LOOP_SAFE_POINT();
    }
    r[s2] += 1u;
    hw_cycles(ctx, 2);  // est: the step, the branch
  }
  hw_sh(ctx, kDirDepth, hw_lhu(ctx, kDirDepth) - 1u);
  r[v0] = 0;
  hw_frame_close(ctx, kScanFrame);
  hw_cycles(ctx, 3);  // est: the decrement, the store, the result
  HW_RETURN();
  HW_END();
}

// Lookup: the entry loads the cache into v0 and its count into v1.
HW_GAME(80071638, kDirectoryLookupBody, HW_LEAF | HW_FALLS_INTO_NEXT)
HW_BODY(func_80071638) {
  HW_BEGIN(func_80071638);
  r[v0] = hw_lw(ctx, kFileCacheBase, v0);
  r[v1] = hw_lhu(ctx, kFileCount, v1);
  HW_FALL_INTO(kDirectoryLookupBody);
  HW_END();
}

// The result cleared; the first entry with an equal path copies its sector
// and size to a0 (v0 = 0), else v0 = 1. The cursor is left at the match, or
// past the last entry. s0 the result, s1 the path, s2 the count done, s3 the count.
HW_GAME(80071640, kSndMasterFadeSet, HW_PIECE, hw_call(kStringCompare).with_args(2))
HW_BODY(func_80071640) {
  HW_BEGIN(func_80071640);
  hw_frame_open(ctx, kLookupFrame);
  hw_sw(ctx, r[a0], 0);
  hw_sw(ctx, r[a0] + 4u, 0);
  hw_sw(ctx, kFileCacheCursor, r[v0]);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[s2] = 0;
  r[s3] = r[v1];
  hw_cycles(ctx, 9);  // est: three stores, the copies, the test and its branch
  if (r[s3] == 0) {
    r[v0] = 1u;
    hw_frame_close(ctx, kLookupFrame);
    hw_cycles(ctx, 1);  // est: the return
    HW_RETURN();
  }
  do {
    r[a0] = r[s1];
    r[a1] = hw_lw(ctx, kFileCacheCursor, a1) + kEntryName;
    hw_cycles(ctx, 2);  // est: the arguments
    HW_CALL(0, kStringCompare);
    r[s2] += 1u;
    hw_cycles(ctx, 3);  // est: the count, the branch and its slot
    if (r[v0] == 0) {
      r[v1] = hw_lw(ctx, kFileCacheCursor, v1);
      hw_sw(ctx, r[s0], hw_lw(ctx, r[v1]));
      hw_sw(ctx, r[s0] + 4u, hw_lw(ctx, r[v1] + 4u));
      r[v0] = 0;
      hw_frame_close(ctx, kLookupFrame);
      hw_cycles(ctx, 3);  // est: the two stores, the return
      HW_RETURN();
    }
    hw_sw(ctx, kFileCacheCursor, hw_lw(ctx, kFileCacheCursor) + kEntrySize);
    hw_cycles(ctx, 4);  // est: the sum, the store, the mask, the compare
  } while ((r[s2] & 0xFFFFu) < r[s3]);
  r[v0] = 1u;
  hw_frame_close(ctx, kLookupFrame);
  hw_cycles(ctx, 2);  // est: the result, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_files_and_movies_directory_cache)
