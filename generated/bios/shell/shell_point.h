#pragma once
// The shell's screen point (shell_point, 8 bytes): x at +0, y at +4, signed
// words with 17 fraction bits (one pixel = 0x20000), the origin at the centre
// of the 640 x 480 picture.
#include <cstdint>

namespace shell_point {

inline constexpr uint32_t kX = 0, kY = 4, kSize = 8;
inline constexpr uint32_t kFractionBits = 17;

}  // namespace shell_point
