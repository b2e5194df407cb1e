#pragma once
// CdDirCacheEntry: one record of the ISO 9660 directory cache (40 of them
// from 0x52AC), written by the path lookup from the first sector of a
// directory and read by the CD-ROM device's open and listing. The name field
// has 12 bytes; a longer identifier runs on into the next entry's first word,
// which the build does not write.
#include <cstdint>

namespace cd_dir_cache {

inline constexpr uint32_t kEntrySize = 24;
inline constexpr uint32_t kSector = 4;  // the file's or directory's first logical sector
inline constexpr uint32_t kBytes = 8;   // its size in bytes
inline constexpr uint32_t kName = 12;   // the identifier as recorded, then a NUL
inline constexpr uint32_t kEntries = 40;

}  // namespace cd_dir_cache
