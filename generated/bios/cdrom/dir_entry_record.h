#pragma once
// BiosDirEntryRecord: the caller's buffer a device's directory-listing
// handlers fill (the file layer's listing calls pass it through): the entry's
// name, NUL-terminated and copied without a bound after the words are
// written, then the words below; +28 is not written.
#include <cstdint>

namespace bios_dir_entry {

inline constexpr uint32_t kName = 0;
inline constexpr uint32_t kCleared = 20;      // set to 0
inline constexpr uint32_t kSize = 24;         // the file's size in bytes
inline constexpr uint32_t kFirstSector = 32;  // its first logical sector

}  // namespace bios_dir_entry
