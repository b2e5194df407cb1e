#pragma once
// The graphics library's two buffer-fill packets (kBufferFillPackets), one
// per display buffer: a GPU fill-rectangle packet of three words after its
// list header, the header's count byte and the command code at the places
// gpu_packet names.
#include <cstdint>

#include "generated/game/symbols.h"

namespace buffer_fill_packet {

inline constexpr uint32_t kRed = 4, kGreen = 5, kBlue = 6;
inline constexpr uint32_t kRect = 8;  // a GameRect: x, y, width, height
inline constexpr uint32_t kBytes = 16;
inline constexpr uint32_t kWords = 3;        // after the header
inline constexpr uint32_t kFillCommand = 0x02;

constexpr uint32_t packet(uint32_t buffer) { return game_symbols::kBufferFillPackets + kBytes * buffer; }

}  // namespace buffer_fill_packet
