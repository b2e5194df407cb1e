#pragma once
// PrimitiveRecord: one primitive of a model object's list, records back to
// back: a header word (the run length in the first record of a run, a flag
// byte, the GPU polygon code) and the kind's data words from +4.
// ObjectHandle: what the object drawing is given: an attribute word and the
// model object to draw.
#include <cstdint>

namespace primitive_record {

inline constexpr uint32_t kRunLength = 0;  // u16
inline constexpr uint32_t kFlags = 2;      // u8
inline constexpr uint32_t kCode = 3;       // u8: bit 4 gouraud, 3 quad, 2 textured, 1 semi-transparent, 0 unlit
inline constexpr uint32_t kData = 4;
inline constexpr uint32_t kLargeLayout = 0x04;  // flag bit 2
inline constexpr uint32_t kSemiTransparentCode = 0x02;
inline constexpr uint32_t kUnlitCode = 0x01;

}  // namespace primitive_record

namespace object_handle {

inline constexpr uint32_t kAttributes = 0;
inline constexpr uint32_t kModelObject = 8;  // ModelObjectRecord address

}  // namespace object_handle
