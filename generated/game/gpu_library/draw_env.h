#pragma once
// GameDrawEnv: a drawing environment, 92 bytes in the caller's memory.
#include <cstdint>

namespace draw_env {

inline constexpr uint32_t kAreaX = 0, kAreaY = 2, kAreaW = 4, kAreaH = 6;  // draw_area (a GameRect)
inline constexpr uint32_t kOffsetX = 8, kOffsetY = 10;                      // s16 each
inline constexpr uint32_t kTextureWindow = 12;                              // a GameRect
inline constexpr uint32_t kModeBits = 20;                                   // u16: E1h bits 0-8 and 11
inline constexpr uint32_t kDither = 22, kDisplayDraw = 23, kClear = 24;     // u8 flags
inline constexpr uint32_t kClearRed = 25, kClearGreen = 26, kClearBlue = 27;
inline constexpr uint32_t kPacket = 28;  // 64 bytes: the record's own packet
inline constexpr uint32_t kPacketBytes = 64;
inline constexpr uint32_t kBytes = 92;

}  // namespace draw_env
