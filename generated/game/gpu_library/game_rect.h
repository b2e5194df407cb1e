#pragma once
// GameRect: the VRAM rectangle of the whole GPU library, four signed
// halfwords; read as two words it is the position (x | y << 16) and the size
// (w | h << 16) that GP0 commands take.
#include <cstdint>

namespace game_rect {

inline constexpr uint32_t kX = 0, kY = 2, kW = 4, kH = 6;
inline constexpr uint32_t kPosition = 0, kSize = 4;
inline constexpr uint32_t kBytes = 8;

}  // namespace game_rect
