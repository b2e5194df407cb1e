#pragma once
// The file search's two caches and the sector buffer their loaders share:
// the path-table cache (the disc's directories), the directory cache (the
// entries of one directory's first sector) and the number of the directory it
// holds.
#include <cstdint>

namespace cd_cache {

// Path-table cache: 128 records of 44 bytes.
inline constexpr uint32_t kPathTable = 0x800E9090u;
inline constexpr uint32_t kPathRecordSize = 44, kPathRecords = 128;
inline constexpr uint32_t kPathNumber = 0;   // s32: record number, i + 1
inline constexpr uint32_t kPathParent = 4;   // s32: parent directory number; 0 ends the table
inline constexpr uint32_t kPathExtent = 8;   // word: the directory's first sector
inline constexpr uint32_t kPathName = 12;    // 32 bytes: the name, zero-terminated

// Directory cache: 64 entries of 24 bytes, also the file record's shape.
inline constexpr uint32_t kDirectory = 0x800E8A90u;
inline constexpr uint32_t kEntrySize = 24, kEntries = 64;
inline constexpr uint32_t kEntryPosition = 0;  // 3 BCD bytes minute, second, sector; +3 not written
inline constexpr uint32_t kEntryFileSize = 4;  // word: the file's size in bytes
inline constexpr uint32_t kEntryName = 8;      // 16 bytes: the identifier, zero-terminated

// Number of the directory the directory cache holds, 0 = none.
inline constexpr uint32_t kCachedDirectory = 0x800A6474u;

// The sector buffer: the last sector read.
inline constexpr uint32_t kSectorBuffer = 0x800EA690u;
inline constexpr uint32_t kSectorBufferEnd = 0x800EAE90u;

constexpr uint32_t path_record(uint32_t i) { return kPathTable + kPathRecordSize * i; }
constexpr uint32_t entry(uint32_t i) { return kDirectory + kEntrySize * i; }

}  // namespace cd_cache
