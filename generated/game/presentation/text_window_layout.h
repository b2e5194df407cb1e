#pragma once
// The text windows' shared layout: the offsets of the window record
// (TextWindow, 92 bytes, window n at the word gp+284 + 92 x n) and of the
// glyph cell (GlyphCell, 12 bytes, cell i at the word gp+288 + 12 x i), the
// window states, and the window address every routine of the text windows
// forms. The small-data variables (gp+280 to gp+318) are in the game's symbol
// header.
#include <cstdint>

#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

namespace text_window {

inline constexpr uint32_t kWindowSize = 92, kCellSize = 12;

// TextWindow fields.
inline constexpr uint32_t kX = 0, kY = 2, kColumns = 4, kRows = 5, kPitch = 6, kState = 7, kLineCells = 8,
                          kWidest = 10, kCursorX = 12, kLineY = 14, kNextFill = 16, kFirstCell = 18,
                          kRingLine = 20, kScroll = 21, kLinesBegun = 22, kTopLine = 23, kFinishNow = 24,
                          kWait = 26, kPeriod = 28, kAccumulator = 30, kColour = 34, kBlinkShown = 35,
                          kBlinkHidden = 36, kBlinkCounter = 37, kLayer = 40, kText = 44, kOtIndex = 48,
                          kAttributes = 50, kCentreBase = 54, kLineOffsets = 56, kFadeStep = 88;

// Window states.
inline constexpr uint32_t kFree = 0, kIdle = 1, kTyping = 3, kPageFull = 4, kScrolling = 5;

// GlyphCell fields.
inline constexpr uint32_t kGlyph = 0, kCellPalette = 2, kCellAttributes = 4, kKind = 6, kCellX = 8, kCellY = 10,
                          kBrightness = 11;

// Window n's address: the table's word + 92 x (n & 0xFFFF). Every routine
// forms it the same way; the number is never checked against the count.
static inline uint32_t window_address(CPUState* ctx, uint32_t n) {
  const uint32_t base = hw_lw(ctx, game_symbols::kTextWindows, hw::regs::v1);
  hw_cycles(ctx, 5);  // est: the mask, the multiply by 92 in shifts and adds (three), the sum with the table
  return base + (n & 0xFFFFu) * kWindowSize;
}

}  // namespace text_window
