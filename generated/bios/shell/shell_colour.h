#pragma once
// The shell's colour (shell_colour, 4 bytes): red +0, green +1, blue +2; byte
// +3 goes along when the word is copied and is otherwise not read. GPU colour
// words are built from it as 0x00BBGGRR.
#include <cstdint>

namespace shell_colour {

inline constexpr uint32_t kRed = 0, kGreen = 1, kBlue = 2, kSize = 4;

}  // namespace shell_colour
