#pragma once
// The shell's vector (shell_vector, 12 bytes): signed words x, y, z, 8.24
// where they hold coordinates.
#include <cstdint>

namespace shell_vector {

inline constexpr uint32_t kX = 0, kY = 4, kZ = 8, kSize = 12;

}  // namespace shell_vector
