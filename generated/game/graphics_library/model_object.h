#pragma once
// ModelObjectTable: a model's table of objects as it comes from the disc,
// their list fields byte offsets from the record array until relocated.
// ModelObjectRecord: one 28-byte object of it.
#include <cstdint>

namespace model_object {

// The table.
inline constexpr uint32_t kFlags = 0;      // bit 0: relocated
inline constexpr uint32_t kCount = 4;      // s32: records
inline constexpr uint32_t kRecords = 8;    // the first record
inline constexpr uint32_t kRelocated = 1;

// A record.
inline constexpr uint32_t kVertices = 0;        // vertex table (GeomShortVector array)
inline constexpr uint32_t kNormals = 8;         // normal table (GeomShortVector array)
inline constexpr uint32_t kPrimitives = 16;     // first PrimitiveRecord
inline constexpr uint32_t kPrimitiveCount = 20;  // u32
inline constexpr uint32_t kRecordBytes = 28;

}  // namespace model_object
