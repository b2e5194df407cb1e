#pragma once
// GameTextStream: one of the eight text streams of the GPU library's text
// facility, 48 bytes in the stream table; its window lies in the background
// rectangle packet at its head.
#include <cstdint>

#include "generated/game/symbols.h"

namespace text_stream {

inline constexpr uint32_t kStreams = 8, kRecordSize = 48;
inline constexpr uint32_t kTable = game_symbols::kGameTextStreams;

inline constexpr uint32_t kBackground = 0;             // flat rectangle packet (tag, colour, code)
inline constexpr uint32_t kBackgroundCode = 7;         // 0x60, 0x62, or 0 for none
inline constexpr uint32_t kX = 8, kY = 10, kWidth = 12, kHeight = 14;  // s16 each
inline constexpr uint32_t kModePacket = 16;            // 12-byte drawing-mode packet
inline constexpr uint32_t kCapacity = 28;              // s32: characters
inline constexpr uint32_t kSprites = 32;               // first sprite packet
inline constexpr uint32_t kText = 36;                  // text address, 0 = never opened
inline constexpr uint32_t kLength = 40;                // s32: characters in the text
inline constexpr uint32_t kNoWrap = 44;                // 1 when opened with width 0

inline constexpr uint32_t kSpriteSize = 16;  // one 8 x 8 sprite packet per character
inline constexpr uint32_t kSpriteX = 8, kSpriteY = 10, kSpriteU = 12, kSpriteV = 13, kSpriteClut = 14;

constexpr uint32_t record(uint32_t index) { return kTable + kRecordSize * index; }

}  // namespace text_stream
