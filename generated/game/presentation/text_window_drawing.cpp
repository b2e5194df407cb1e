// Drawing text windows: one textured semi-transparent quadrilateral per
// occupied glyph cell, linked at the head of the window's ordering-table
// entry, with the glyph fades run once per draw; the one-line scroll step and
// the line restart it ends with.
//
// The draw pass checks neither the packet buffer's end nor the ordering-table
// index, as the guest's does: both are the window opener's, and every write
// goes through the guest memory map.
//
// Timing basis: the documented steps (no listing); each routine is charged
// the instructions a compiler makes of them, loads timed by their helpers,
// erring low.
#include "generated/game/presentation/text_window_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_presentation_text_window_drawing)

namespace {
using namespace text_window;
constexpr uint32_t kPacketSize = 40, kPacketWords = 9;
constexpr uint32_t kTexturedQuad = 0x2C, kSemiTransparent = 0x02;
constexpr uint32_t kFadeIn = 0x200, kFadeOut = 0x400;
constexpr uint32_t kLastFadingKind = 15;
constexpr uint32_t kScrollSpeed = 2;

// A value's low halfword as a signed number.
int32_t s16(uint32_t v) { return static_cast<int32_t>(hw_sext16(v)); }

// One glyph cell of window w on display row `row`: fades its brightness,
// then builds and links its primitive unless it is clipped away.
void draw_cell(CPUState* ctx, uint32_t w, uint32_t cell, uint32_t ring_row) {
  using namespace hw::regs;
  const uint32_t kind = hw_lbu(ctx, cell + kKind, t0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (kind == 0) return;
  uint32_t bright = hw_lbu(ctx, cell + kBrightness, t1);
  if (kind <= kLastFadingKind) {
    const uint32_t attributes = hw_lhu(ctx, w + kAttributes, t2);
    const uint32_t step = hw_lbu(ctx, w + kFadeStep, t3);
    hw_cycles(ctx, 4);  // est: the tests of the bits and the brightness
    if ((attributes & kFadeIn) && bright < 0x80u) {
      bright = (bright + step) & 0xFFu;
      hw_sb(ctx, cell + kBrightness, bright);
      hw_cycles(ctx, 1);  // est: the store
    } else if ((attributes & kFadeOut) && bright != 0) {
      bright = (bright - step) & 0xFFu;
      hw_sb(ctx, cell + kBrightness, bright);
      hw_cycles(ctx, 1);  // est: the store
    }
  }
  const uint32_t rows = hw_lbu(ctx, w + kRows, t2);
  const uint32_t top_line = hw_lbu(ctx, w + kTopLine, t3);
  const uint32_t pitch = hw_lbu(ctx, w + kPitch, t4);
  const uint32_t window_y = hw_lhu(ctx, w + kY, t5);
  hw_div(ctx, ring_row - top_line + rows, rows);
  const uint32_t display_row = hw_mfhi(ctx);  // the signed remainder
  uint32_t top = window_y + display_row * pitch;
  const uint32_t x = hw_lhu(ctx, cell + kCellX, t6);
  const uint32_t glyph = hw_lhu(ctx, cell + kGlyph, t7);
  const uint32_t gw = hw_lhu(ctx, kGlyphCellWidth, t8);
  const uint32_t column = glyph & 31u;
  uint32_t width, u;
  if (kind == 1) {
    width = gw >> 1;
    u = column * gw + 2u;
  } else if (kind == 2) {
    width = gw;
    u = column * gw;
  } else {
    width = gw + 2u;
    u = column * (gw + 2u);
  }
  if (s16(u) + static_cast<int32_t>(gw) >= 255) width -= 1;
  hw_cycles(ctx, 16);  // est: the display row's sum, the row's multiply, the kind's tests, the u multiply, the test
  const uint32_t gh = hw_lhu(ctx, kGlyphCellHeight, t9);
  const uint32_t font_row = (glyph & 0x3E0u) >> 5;
  const uint32_t scroll = hw_lbu(ctx, w + kScroll, t0);
  uint32_t v = font_row * gh, height = gh;
  hw_cycles(ctx, 5);  // est: the mask and shift, the multiply's issue and read, the scroll's test
  if (scroll != 0) {
    const uint32_t raised = top - scroll;
    hw_cycles(ctx, 3);  // est: the difference, the sign extension, the compare
    if (s16(raised) >= static_cast<int32_t>(window_y)) {
      top = raised;
      if (s16(v) + s16(height) >= 256) height -= 1;
      hw_cycles(ctx, 3);  // est: the sum's test and the decrement
    } else {
      // Clipped at the window's top edge, one pixel row shorter than the rest.
      const uint32_t cut = window_y - raised;
      height = gh - 1u - cut;
      hw_cycles(ctx, 3);  // est: the difference, the decrement, the test
      if (static_cast<int32_t>(height) < 0) return;
      v += cut;
      top = window_y;
      hw_cycles(ctx, 2);  // est: the sum and the copy
    }
  }
  hw_cycles(ctx, 2);  // est: the height's test and its delay slot
  if (s16(height) <= 0) return;

  const uint32_t p = hw_lw(ctx, kPacketPointer, t1);
  hw_sb(ctx, p + 3, kPacketWords);
  hw_sb(ctx, p + 4, bright);
  hw_sb(ctx, p + 5, bright);
  hw_sb(ctx, p + 6, bright);
  hw_sb(ctx, p + 7, kTexturedQuad);
  hw_sb(ctx, p + 7, kTexturedQuad | kSemiTransparent);
  const uint32_t clut = hw_lhu(ctx, cell + kCellPalette, t2);
  const uint32_t tpage = hw_lhu(ctx, kGlyphTexturePage, t3);
  hw_sh(ctx, p + 8, x);
  hw_sh(ctx, p + 10, top);
  hw_sb(ctx, p + 12, u);
  hw_sb(ctx, p + 13, v);
  hw_sh(ctx, p + 14, clut);
  hw_sh(ctx, p + 16, x + width);
  hw_sh(ctx, p + 18, top);
  hw_sb(ctx, p + 20, u + width);
  hw_sb(ctx, p + 21, v);
  hw_sh(ctx, p + 22, tpage);
  hw_sh(ctx, p + 24, x);
  hw_sh(ctx, p + 26, top + height);
  hw_sb(ctx, p + 28, u);
  hw_sb(ctx, p + 29, v + height);
  hw_sh(ctx, p + 32, x + width);
  hw_sh(ctx, p + 34, top + height);
  hw_sb(ctx, p + 36, u + width);
  hw_sb(ctx, p + 37, v + height);
  hw_cycles(ctx, 34);  // est: the constants, the sums and 24 stores
  const uint32_t layer = hw_lw(ctx, w + kLayer, t4);
  const uint32_t ot_record = hw_lw(ctx, layer + 40, t4);
  const uint32_t base = hw_lw(ctx, ot_record + 4, t4);
  const uint32_t index = hw_lbu(ctx, w + kOtIndex, t5);
  const uint32_t entry = base + (index << 2);
  const uint32_t head = hw_lw(ctx, entry, t6);
  const uint32_t first = hw_lw(ctx, p, t7);
  hw_sw(ctx, p, (first & 0xFF000000u) | (head & 0x00FFFFFFu));
  hw_sw(ctx, entry, (head & 0xFF000000u) | (p & 0x00FFFFFFu));
  hw_sw(ctx, kPacketPointer, p + kPacketSize);
  hw_cycles(ctx, 12);  // est: the index, the masks and ORs, three stores
}
}  // namespace

// Line restart: the ring row being typed emptied, its cursor at its start.
HW_GAME(80019268, 0x800192DCu, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80019268) {
  HW_BEGIN(func_80019268);
  r[t0] = hw_lbu(ctx, r[a0] + kColumns, t0);
  r[t1] = hw_lbu(ctx, r[a0] + kRingLine, t1);
  r[t2] = hw_lhu(ctx, r[a0] + kFirstCell, t2);
  r[t2] = (r[t2] + r[t1] * r[t0]) & 0xFFFFu;
  r[t3] = 0;
  hw_cycles(ctx, 5);  // est: the multiply's issue and read, the sum, the counter, the test
  while (r[t3] < r[t0]) {
    r[v0] = hw_lw(ctx, kGlyphCells, v0);
    hw_sb(ctx, r[v0] + (r[t2] + r[t3]) * kCellSize + kKind, 0);
    r[t3] += 1;
    hw_cycles(ctx, 6);  // est: the index arithmetic, the store, the increment and the branch
    HW_LOOP_SAFE_POINT();
  }
  hw_sh(ctx, r[a0] + kLineCells, 0);
  hw_sh(ctx, r[a0] + kCursorX, 0);
  hw_cycles(ctx, 4);  // est: two stores, the return and its delay slot
  HW_RETURN();
  HW_END();
}

constexpr hw::Frame kScrollFrame{24, {{s0, 16}, {ra, 20}}};

// Scroll step: 2 pixels per call; a whole line moves the cells' y up by the
// pitch, restarts the typed row and moves the ring's top on by one.
HW_GAME(80019C98, 0x80019DB8u, HW_NO_RESULT, hw_call(kRestartTextLine).with_args(1))
HW_BODY(func_80019C98) {
  HW_BEGIN(func_80019C98);
  hw_frame_open(ctx, kScrollFrame);
  r[s0] = r[a0];
  r[v0] = hw_lbu(ctx, r[s0] + kState, v0);
  hw_cycles(ctx, 2);  // est: the copy, the compare
  if (r[v0] != kScrolling) goto done;
  r[v0] = hw_lbu(ctx, r[s0] + kScroll, v0);
  r[v0] = (r[v0] + kScrollSpeed) & 0xFFu;
  hw_sb(ctx, r[s0] + kScroll, r[v0]);
  r[v1] = hw_lbu(ctx, r[s0] + kPitch, v1);
  hw_cycles(ctx, 4);  // est: the sum, the store, the compare and its branch
  if (r[v0] < r[v1]) goto done;
  r[t0] = hw_lhu(ctx, r[s0] + kFirstCell, t0);
  r[t1] = hw_lbu(ctx, r[s0] + kColumns, t1);
  r[t2] = hw_lbu(ctx, r[s0] + kRows, t2);
  r[t1] = r[t0] + r[t1] * r[t2];
  hw_cycles(ctx, 4);  // est: the multiply's issue and read, the sum, the compare
  while (s16(r[t0]) < static_cast<int32_t>(r[t1])) {
    r[t3] = hw_lw(ctx, kGlyphCells, t3);
    r[t3] += (r[t0] & 0xFFFFu) * kCellSize;
    r[t4] = hw_lbu(ctx, r[t3] + kKind, t4);
    hw_cycles(ctx, 4);  // est: the index arithmetic, the test
    if (r[t4] != 0) {
      r[t4] = hw_lbu(ctx, r[t3] + kCellY, t4);
      hw_sb(ctx, r[t3] + kCellY, r[t4] - r[v1]);
      hw_cycles(ctx, 2);  // est: the difference and the store
    }
    r[t0] = (r[t0] + 1u) & 0xFFFFu;
    hw_cycles(ctx, 3);  // est: the increment, its mask, the branch
    HW_LOOP_SAFE_POINT();
  }
  hw_sb(ctx, r[s0] + kState, kTyping);
  hw_sb(ctx, r[s0] + kScroll, 0);
  r[t0] = hw_lhu(ctx, r[s0] + kLineY, t0);
  r[v1] = hw_lbu(ctx, r[s0] + kPitch, v1);
  hw_sh(ctx, r[s0] + kLineY, r[t0] - r[v1]);
  r[a0] = r[s0];
  hw_cycles(ctx, 8);  // est: the constant, three stores, the difference, the argument, the call and its slot
  HW_CALL(0, kRestartTextLine);
  r[v0] = hw_lbu(ctx, r[s0] + kTopLine, v0);
  r[v0] = (r[v0] + 1u) & 0xFFu;
  r[v1] = hw_lbu(ctx, r[s0] + kRows, v1);
  hw_cycles(ctx, 3);  // est: the increment, the compare and its branch
  if (r[v0] >= r[v1]) r[v0] = 0;
  hw_sb(ctx, r[s0] + kTopLine, r[v0]);
  hw_cycles(ctx, 1);  // est: the store
done:
  hw_frame_close(ctx, kScrollFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Draw pass: every row, every column, one primitive per occupied cell.
HW_GAME(80019DB8, 0x8001A274u, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80019DB8) {
  HW_BEGIN(func_80019DB8);
  r[t8] = hw_lbu(ctx, r[a0] + kRows, t8);
  r[a1] = 0;  // ring row
  hw_cycles(ctx, 3);  // est: the counter, the test and its delay slot
  while (r[a1] < r[t8]) {
    r[t9] = hw_lbu(ctx, r[a0] + kColumns, t9);
    r[a2] = hw_lhu(ctx, r[a0] + kFirstCell, a2);
    r[a2] += r[a1] * r[t9];  // cell index K
    r[a3] = 0;               // column
    hw_cycles(ctx, 5);  // est: the multiply's issue and read, the sum, the counter, the test
    while (r[a3] < r[t9]) {
      r[v0] = hw_lw(ctx, kGlyphCells, v0);
      draw_cell(ctx, r[a0], r[v0] + (r[a2] & 0xFFFFu) * kCellSize, r[a1]);
      r[a2] += 1;
      r[a3] = (r[a3] + 1u) & 0xFFFFu;
      hw_cycles(ctx, 6);  // est: the cell's address, two increments, the compare and the branch
    }
    r[a1] = (r[a1] + 1u) & 0xFFFFu;
    hw_cycles(ctx, 3);  // est: the increment, the compare and the branch
    HW_LOOP_SAFE_POINT();
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_presentation_text_window_drawing)
