#pragma once
// The game's ordering-table record, as far as the graphics library reads it:
// the table's first entry, the depth offset the per-primitive routines take
// off an average depth, and the entry a buffer fill is linked into.
#include <cstdint>

namespace ordering_table_record {

inline constexpr uint32_t kTable = 4;        // address of entry 0 (32-bit entries)
inline constexpr uint32_t kDepthOffset = 8;  // subtracted from a depth before its shift
inline constexpr uint32_t kFillEntry = 16;   // address of the entry the buffer fill goes into

}  // namespace ordering_table_record
