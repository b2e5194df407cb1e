#pragma once
// GameDispEnv: a display environment, 20 bytes in the caller's memory.
#include <cstdint>

namespace disp_env {

inline constexpr uint32_t kAreaX = 0, kAreaY = 2, kAreaW = 4, kAreaH = 6;  // vram_area (a GameRect)
inline constexpr uint32_t kOutputX = 8, kOutputY = 10, kOutputW = 12, kOutputH = 14;  // s16 each
inline constexpr uint32_t kInterlace = 16, kColour24 = 17, kVideoMode = 18, kSpare = 19;  // u8 each
inline constexpr uint32_t kBytes = 20;

}  // namespace disp_env
