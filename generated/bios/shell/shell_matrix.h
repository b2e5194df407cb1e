#pragma once
// The shell's 3 x 3 matrix (shell_matrix, 36 bytes): nine signed 8.24 words,
// row-major, element [r][c] at 12 r + 4 c.
#include <cstdint>

namespace shell_matrix {

inline constexpr uint32_t kSize = 36;
inline constexpr uint32_t kOne = 0x01000000u;  // one, in 8.24 fixed point

constexpr uint32_t element(uint32_t row, uint32_t column) { return 12u * row + 4u * column; }

}  // namespace shell_matrix
