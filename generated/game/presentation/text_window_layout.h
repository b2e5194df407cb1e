#pragma once
// The text windows' shared layout: the small-data variables (gp = 0x800A6654)
// and the offsets of the window record and the glyph cell, used by every
// routine of the text windows.
#include <cstdint>

namespace text_window {

// Small-data variables.
inline constexpr uint32_t kPack = 0x800A676Cu;          // gp+280: the pack the resource lookup searches
inline constexpr uint32_t kWindows = 0x800A6770u;       // gp+284: window 0
inline constexpr uint32_t kCells = 0x800A6774u;         // gp+288: glyph cell 0
inline constexpr uint32_t kNextCell = 0x800A6778u;      // gp+292: u16, next free cell
inline constexpr uint32_t kSheetX = 0x800A677Au;        // gp+294
inline constexpr uint32_t kSheetY = 0x800A677Cu;        // gp+296
inline constexpr uint32_t kPaletteX = 0x800A677Eu;      // gp+298
inline constexpr uint32_t kPaletteY = 0x800A6780u;      // gp+300
inline constexpr uint32_t kPaletteX16 = 0x800A6782u;    // gp+302: written only
inline constexpr uint32_t kPaletteY2 = 0x800A6784u;     // gp+304: written only
inline constexpr uint32_t kTexturePage = 0x800A6786u;   // gp+306
inline constexpr uint32_t kCapacity = 0x800A6788u;      // gp+308: word, cells
inline constexpr uint32_t kWindowCount = 0x800A678Cu;   // gp+312
inline constexpr uint32_t kCellWidth = 0x800A678Eu;     // gp+314
inline constexpr uint32_t kCellHeight = 0x800A6790u;    // gp+316
inline constexpr uint32_t kPaletteShift = 0x800A6792u;  // gp+318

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

}  // namespace text_window
