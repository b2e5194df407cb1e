#pragma once
// The movie player's state record (MovieState, 44 bytes at kMovieState) and
// its work area (MovieWorkArea, given by the caller): the sector ring, two
// run-level buffers, four slice buffers and the decoder's table.
#include <cstdint>

namespace movie_state {

// MovieState fields (byte offsets).
inline constexpr uint32_t kOriginX = 0, kOriginY = 2;        // s16: VRAM origin of the current buffer
inline constexpr uint32_t kFrameWidth = 4;                    // s16: frame width in VRAM halfword units
inline constexpr uint32_t kFrameHeight = 6;                   // u16: frame height in pixels
inline constexpr uint32_t kSliceX = 8, kSliceY = 10;          // s16: the next slice's place
inline constexpr uint32_t kSliceWidth = 12, kSliceHeight = 14;  // s16: the slice's size
inline constexpr uint32_t kOffsetX = 16, kOffsetY = 18;       // u16: added to every upload
inline constexpr uint32_t kFirstFrame = 20, kEndFrame = 22;   // u16
inline constexpr uint32_t kModeFlags = 24;                    // u16
inline constexpr uint32_t kRunLevelIndex = 26;                // u16: 0 or 1
inline constexpr uint32_t kSliceIndex = 28;                   // u16: 0 to 3
inline constexpr uint32_t kVolume = 30;                       // u16
inline constexpr uint32_t kFrameDone = 32, kRunning = 33, kDeep = 34, kFirstSlice = 35, kSourceCopy = 36;  // bytes
inline constexpr uint32_t kHeader = 40;                       // u32: the last fetched frame's sector header

// The sector header's fields the player reads.
inline constexpr uint32_t kHeaderFrame = 8, kHeaderWidth = 16, kHeaderHeight = 18;

// MovieWorkArea offsets.
inline constexpr uint32_t kRingSectors = 48;
inline constexpr uint32_t kRunLevel = 0x18000u, kRunLevelSize = 0xD000u, kRunLevelWords = 13312;
inline constexpr uint32_t kSlices = 0x32000u, kSliceSize = 0x4000u;
inline constexpr uint32_t kTable = 0x42000u;

constexpr uint32_t run_level(uint32_t base, uint32_t i) { return base + kRunLevel + kRunLevelSize * i; }
constexpr uint32_t slice(uint32_t base, uint32_t i) { return base + kSlices + kSliceSize * i; }

// Words of one slice transfer: the slice's VRAM width times 16 times its
// height in whole 16-line rows (signed: a height of 0 gives one row), halved.
constexpr uint32_t slice_words(uint32_t width, uint32_t height) {
  const int32_t rows = (static_cast<int16_t>(height) - 1) / 16 + 1;
  return static_cast<uint32_t>(static_cast<int16_t>(width) * 16 * rows) / 2u;
}

}  // namespace movie_state
