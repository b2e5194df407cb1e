// The file search's caches filled from the disc: the primary volume
// descriptor and the first sector of the type L path table into the
// path-table cache, one directory's first sector into the directory cache,
// and the synchronous sector read both use (start a read, poll it to its
// end). Multi-byte fields on the disc are the little-endian copies, read
// unaligned.
//
// Names longer than their cache field (31 characters in the path-table
// cache, 15 in the directory cache) are cut to the field: copied whole they
// would run into the next record, and past the last one into the cache or
// buffer behind it.
//
// Timing basis: the described steps and the routines' lengths (708, 668 and
// 92 bytes), estimated per stretch; loads timed by their helpers.
#include "generated/game/cd_streaming/disc_cache_layout.h"
#include "generated/game/mdec_cdrom/cd_library_state.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_cd_streaming_path_table_and_directories)

namespace {
using namespace cd_cache;
constexpr uint32_t kVolumeDescriptorSector = 16, kPathTableSectorOffset = 140, kIdentifierLength = 5;
constexpr uint32_t kStandardIdentifier = 0x800121ECu;  // game data: the five identifier characters
constexpr uint32_t kSelfName = 0x800122DCu, kParentName = 0x800122E0u;  // game data: the fixed names
constexpr uint32_t kPathNameMax = 31, kEntryNameMax = 15;
constexpr uint32_t kWholeSectorsOff = 0x80;  // the drive mode byte of the synchronous read
// Diagnostic texts (game data).
constexpr uint32_t kNoDescriptorText = 0x800121C0u, kBadIdentifierText = 0x800121F4u,
                   kNoPathTableText = 0x80012224u, kPathTableReadText = 0x80012248u,
                   kPathRecordText = 0x80012268u, kPathTableEndText = 0x8001227Cu,
                   kNoDirectoryText = 0x800122A0u, kDirectoryReadText = 0x800122C0u,
                   kDirectoryEntryText = 0x800122E4u, kDirectoryEndText = 0x80012300u;

// +16 the fifth print argument, +24 the path-table sector. s0 the read
// position, s1 the record count, s2 the record, s3 the identifier length.
constexpr hw::Frame kPathFrame{
    64, {{s0, 32}, {s1, 36}, {s2, 40}, {s3, 44}, {s4, 48}, {s5, 52}, {s6, 56}, {ra, 60}}};
// +16 and +20 the fifth and sixth print arguments, +24 the extent. s0 the
// read position, s1 the entry count, s2 the entry, s3 the record length, s4
// the directory number.
constexpr hw::Frame kDirFrame{
    64, {{s0, 32}, {s1, 36}, {s2, 40}, {s3, 44}, {s4, 48}, {s5, 52}, {s6, 56}, {ra, 60}}};
constexpr uint32_t kFifth = 16, kSixth = 20, kSaved = 24;
// +16 the 4-byte position.
constexpr hw::Frame kSyncFrame{40, {{s0, 24}, {s1, 28}, {ra, 32}}};
constexpr uint32_t kPosition = 16;

static inline int32_t debug_level(CPUState* ctx) {
  hw_cycles(ctx, 1);  // est: the address half
  return static_cast<int32_t>(hw_lw(ctx, cd_library_state::kDebugLevel, hw::regs::v0));
}

// A little-endian word at any alignment (the guest's unaligned load pair).
static inline uint32_t unaligned_word(CPUState* ctx, uint32_t addr, uint32_t rt) {
  uint32_t v = 0;
  for (uint32_t b = 0; b < 4; b++) v |= hw_lbu(ctx, addr + b, rt) << (8 * b);
  return v;
}
}  // namespace

// v0 = 1 when the path table was cached, 0 when a sector could not be read or
// the standard identifier does not match.
HW_GAME(80093EE4, kStreamFindDirectory, HW_NO_FLAGS, hw_call(kStreamReadSectorsSync).with_args(3),
        hw_call(kStringOutput).with_args(1), hw_call(kStringCompareBounded), hw_call(kStringOutput).with_args(1),
        hw_call(kStreamReadSectorsSync).with_args(3), hw_call(kGameFormattedPrint).with_args(2),
        hw_call(kStringOutput).with_args(1), hw_call(kByteCopy), hw_call(kGameFormattedPrint),
        hw_call(kGameFormattedPrint).with_args(2))
HW_BODY(func_80093EE4) {
  HW_BEGIN(func_80093EE4);
  hw_frame_open(ctx, kPathFrame);
  r[a0] = 1;
  r[a1] = kVolumeDescriptorSector;
  r[a2] = kSectorBuffer;
  hw_cycles(ctx, 5);  // est: the arguments, the call
  HW_CALL(0, kStreamReadSectorsSync);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[v0] != 1) {
    if (debug_level(ctx) >= 1) {
      r[a0] = kNoDescriptorText;
      hw_cycles(ctx, 4);  // est: the level test, the text's halves, the call
      HW_CALL(1, kStringOutput);
    }
    goto failed;
  }
  r[a0] = kSectorBuffer + 1;
  r[a1] = kStandardIdentifier;
  r[a2] = kIdentifierLength;
  hw_cycles(ctx, 6);  // est: the arguments' halves, the call
  HW_CALL(2, kStringCompareBounded);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    if (debug_level(ctx) >= 1) {
      r[a0] = kBadIdentifierText;
      hw_cycles(ctx, 4);  // est: the level test, the text's halves, the call
      HW_CALL(3, kStringOutput);
    }
    goto failed;
  }
  r[v0] = unaligned_word(ctx, kSectorBuffer + kPathTableSectorOffset, v0);
  hw_sw(ctx, r[sp] + kSaved, r[v0]);
  r[a0] = 1;
  r[a1] = r[v0];
  r[a2] = kSectorBuffer;
  hw_cycles(ctx, 6);  // est: the store, the arguments, the call
  HW_CALL(4, kStreamReadSectorsSync);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[v0] != 1) {
    if (debug_level(ctx) >= 1) {
      r[a0] = kNoPathTableText;
      r[a1] = hw_lw(ctx, r[sp] + kSaved, a1);
      hw_cycles(ctx, 4);  // est: the level test, the text's halves, the call
      HW_CALL(5, kGameFormattedPrint);
    }
    goto failed;
  }
  if (debug_level(ctx) >= 2) {
    r[a0] = kPathTableReadText;
    hw_cycles(ctx, 4);  // est: the level test, the text's halves, the call
    HW_CALL(6, kStringOutput);
  }
  r[s0] = kSectorBuffer;
  r[s1] = 0;
  r[s2] = kPathTable;
  hw_cycles(ctx, 5);  // est: the buffer's and the table's halves, the count
  while (true) {
    r[s3] = hw_lbu(ctx, r[s0], s3);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[s3] == 0) break;
    r[v0] = unaligned_word(ctx, r[s0] + 2, v0);
    hw_sw(ctx, r[s2] + kPathExtent, r[v0]);
    hw_sw(ctx, r[s2] + kPathNumber, r[s1] + 1);
    r[v0] = hw_lbu(ctx, r[s0] + 6, v0);
    hw_sw(ctx, r[s2] + kPathParent, r[v0]);
    r[a0] = r[s2] + kPathName;
    r[a1] = r[s0] + 8;
    r[a2] = r[s3] < kPathNameMax ? r[s3] : kPathNameMax;
    hw_cycles(ctx, 9);  // est: the number, three stores, the arguments, the bound, the call
    HW_CALL(7, kByteCopy);
    r[v1] = r[s3] < kPathNameMax ? r[s3] : kPathNameMax;
    hw_sb(ctx, r[s2] + kPathName + r[v1], 0);
    r[s0] += 8 + r[s3] + (r[s3] & 1u);
    hw_cycles(ctx, 6);  // est: the bound, the terminator's address and store, the record's length and step
    if (debug_level(ctx) >= 2) {
      r[a0] = kPathRecordText;
      r[a1] = hw_lw(ctx, r[s2] + kPathExtent, a1);
      r[a2] = hw_lw(ctx, r[s2] + kPathNumber, a2);
      r[a3] = hw_lw(ctx, r[s2] + kPathParent, a3);
      hw_sw(ctx, r[sp] + kFifth, r[s2] + kPathName);
      hw_cycles(ctx, 6);  // est: the level test, the text's halves, the name's address and store, the call
      HW_CALL(8, kGameFormattedPrint);
    }
    r[s1] += 1;
    r[s2] += kPathRecordSize;
    hw_cycles(ctx, 4);  // est: two steps, the bound and its branch
    if (r[s1] == kPathRecords) goto full;
    hw_cycles(ctx, 3);  // est: the end's halves, the compare
    if (r[s0] >= kSectorBufferEnd) break;
  }
  hw_sw(ctx, path_record(r[s1]) + kPathParent, 0);
  hw_cycles(ctx, 4);  // est: the record's address, the store
full:
  hw_sw(ctx, kCachedDirectory, 0);
  hw_cycles(ctx, 2);  // est: the address half, the store
  if (debug_level(ctx) >= 2) {
    r[a0] = kPathTableEndText;
    r[a1] = r[s1];
    hw_cycles(ctx, 5);  // est: the level test, the text's halves, the argument, the call
    HW_CALL(9, kGameFormattedPrint);
  }
  r[v0] = 1;
  hw_cycles(ctx, 2);  // est: the result, the jump
  goto out;
failed:
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: the result
out:
  hw_frame_close(ctx, kPathFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 the directory number (1-based path-table record). v0 = 1 when its
// entries are cached, -1 when its sector could not be read.
HW_GAME(8009424C, kStreamReadSectorsSync, HW_NO_FLAGS, hw_call(kStreamReadSectorsSync).with_args(3),
        hw_call(kStringOutput).with_args(1), hw_call(kStringOutput).with_args(1),
        hw_call(kStreamSectorToPosition).with_args(2), hw_call(kByteCopy), hw_call(kGameFormattedPrint),
        hw_call(kGameFormattedPrint).with_args(2))
HW_BODY(func_8009424C) {
  HW_BEGIN(func_8009424C);
  hw_frame_open(ctx, kDirFrame);
  r[s4] = r[a0];
  hw_cycles(ctx, 2);  // est: the move, the address half
  r[v0] = hw_lw(ctx, kCachedDirectory, v0);
  hw_cycles(ctx, 2);  // est: the compare and its delay slot
  if (r[v0] == r[s4]) {
    r[v0] = 1;
    hw_cycles(ctx, 2);  // est: the result, the jump
    goto out;
  }
  hw_cycles(ctx, 5);  // est: the record's address by shifts and adds
  r[v0] = hw_lw(ctx, path_record(r[s4] - 1) + kPathExtent, v0);
  hw_sw(ctx, r[sp] + kSaved, r[v0]);
  r[a0] = 1;
  r[a1] = r[v0];
  r[a2] = kSectorBuffer;
  hw_cycles(ctx, 6);  // est: the store, the arguments, the call
  HW_CALL(0, kStreamReadSectorsSync);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[v0] != 1) {
    if (debug_level(ctx) >= 1) {
      r[a0] = kNoDirectoryText;
      hw_cycles(ctx, 4);  // est: the level test, the text's halves, the call
      HW_CALL(1, kStringOutput);
    }
    r[v0] = 0xFFFFFFFFu;
    hw_cycles(ctx, 2);  // est: the result, the jump
    goto out;
  }
  if (debug_level(ctx) >= 2) {
    r[a0] = kDirectoryReadText;
    hw_cycles(ctx, 4);  // est: the level test, the text's halves, the call
    HW_CALL(2, kStringOutput);
  }
  r[s0] = kSectorBuffer;
  r[s1] = 0;
  r[s2] = kDirectory;
  hw_cycles(ctx, 5);  // est: the buffer's and the cache's halves, the count
  while (true) {
    r[s3] = hw_lbu(ctx, r[s0], s3);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[s3] == 0) break;
    r[a0] = unaligned_word(ctx, r[s0] + 2, a0);
    r[a1] = r[s2] + kEntryPosition;
    hw_cycles(ctx, 2);  // est: the argument, the call
    HW_CALL(3, kStreamSectorToPosition);
    r[v0] = unaligned_word(ctx, r[s0] + 10, v0);
    hw_sw(ctx, r[s2] + kEntryFileSize, r[v0]);
    hw_cycles(ctx, 3);  // est: the store, the compares
    if (r[s1] == 0) {
      r[v0] = hw_lhu(ctx, kSelfName, v0);
      hw_sh(ctx, r[s2] + kEntryName, r[v0]);
      hw_cycles(ctx, 3);  // est: the address half, the store, the jump
    } else if (r[s1] == 1) {
      r[v0] = hw_lhu(ctx, kParentName, v0);
      hw_sh(ctx, r[s2] + kEntryName, r[v0]);
      r[v0] = hw_lbu(ctx, kParentName + 2, v0);
      hw_sb(ctx, r[s2] + kEntryName + 2, r[v0]);
      hw_cycles(ctx, 4);  // est: the address half, two stores, the jump
    } else {
      r[a2] = hw_lbu(ctx, r[s0] + 32, a2);
      r[a2] = r[a2] < kEntryNameMax ? r[a2] : kEntryNameMax;
      r[a0] = r[s2] + kEntryName;
      r[a1] = r[s0] + 33;
      hw_cycles(ctx, 5);  // est: the bound, the arguments, the call
      HW_CALL(4, kByteCopy);
      r[v1] = hw_lbu(ctx, r[s0] + 32, v1);
      r[v1] = r[v1] < kEntryNameMax ? r[v1] : kEntryNameMax;
      hw_sb(ctx, r[s2] + kEntryName + r[v1], 0);
      hw_cycles(ctx, 4);  // est: the bound, the terminator's address, the store
    }
    if (debug_level(ctx) >= 2) {
      r[a0] = kDirectoryEntryText;
      r[a1] = hw_lbu(ctx, r[s2] + kEntryPosition + 0, a1);
      r[a2] = hw_lbu(ctx, r[s2] + kEntryPosition + 1, a2);
      r[a3] = hw_lbu(ctx, r[s2] + kEntryPosition + 2, a3);
      r[v0] = hw_lw(ctx, r[s2] + kEntryFileSize, v0);
      hw_sw(ctx, r[sp] + kFifth, r[v0]);
      hw_sw(ctx, r[sp] + kSixth, r[s2] + kEntryName);
      hw_cycles(ctx, 7);  // est: the level test, the text's halves, two stores, the name's address, the call
      HW_CALL(5, kGameFormattedPrint);
    }
    r[s1] += 1;
    r[s2] += kEntrySize;
    r[s0] += r[s3];
    hw_cycles(ctx, 5);  // est: three steps, the bound and its branch
    if (r[s1] == kEntries) break;
    hw_cycles(ctx, 3);  // est: the end's halves, the compare
    if (r[s0] >= kSectorBufferEnd) break;
  }
  hw_sw(ctx, kCachedDirectory, r[s4]);
  hw_cycles(ctx, 4);  // est: the address half, the store, the bound and its branch
  if (r[s1] < kEntries) {
    hw_sb(ctx, entry(r[s1]) + kEntryName, 0);
    hw_cycles(ctx, 4);  // est: the entry's address, the store
  }
  if (debug_level(ctx) >= 2) {
    r[a0] = kDirectoryEndText;
    r[a1] = r[s1];
    hw_cycles(ctx, 5);  // est: the level test, the text's halves, the argument, the call
    HW_CALL(6, kGameFormattedPrint);
  }
  r[v0] = 1;
  hw_cycles(ctx, 1);  // est: the result
out:
  hw_frame_close(ctx, kDirFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 the sector count, a1 the first sector number, a2 the destination. v0 = 1
// when the read finished, 0 when it failed.
HW_GAME(800944E8, kStreamStartMonitor, HW_NO_FLAGS, hw_call(kStreamSectorToPosition).with_args(2),
        hw_call(kStreamReadSectors), hw_call(kStreamReadProgress).with_args(1))
HW_BODY(func_800944E8) {
  HW_BEGIN(func_800944E8);
  hw_frame_open(ctx, kSyncFrame);
  r[s0] = r[a0];
  r[s1] = r[a2];
  r[a0] = r[a1];
  r[a1] = r[sp] + kPosition;
  hw_cycles(ctx, 5);  // est: three moves, the local's address, the call
  HW_CALL(0, kStreamSectorToPosition);
  r[a0] = r[sp] + kPosition;
  r[a1] = r[s0];
  r[a2] = r[s1];
  r[a3] = kWholeSectorsOff;
  hw_cycles(ctx, 5);  // est: the arguments, the call
  HW_CALL(1, kStreamReadSectors);
  do {
    r[a0] = 0;
    hw_cycles(ctx, 2);  // est: the call, the argument in its delay slot
    HW_CALL(2, kStreamReadProgress);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
  } while (static_cast<int32_t>(r[v0]) > 0);
  r[v0] = r[v0] == 0 ? 1u : 0u;
  hw_cycles(ctx, 1);  // est: the test
  hw_frame_close(ctx, kSyncFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_cd_streaming_path_table_and_directories)
