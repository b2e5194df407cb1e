// The GPU library's text facility, drawing: a stream's text laid out as
// 8 x 8 glyphs in its window, one preallocated sprite packet per glyph linked
// behind the stream's drawing-mode packet (so the list runs from the last
// glyph back to the first), the background rectangle linked first, the list
// submitted through the queue and the text emptied. A tilde followed by c and
// three digits changes the colour of the glyphs after it.
//
// Frame (80 bytes): the colour's red, green and blue words at +16, +20, +24,
// the widest line end at +28, the window's bottom at +32; s0 the record, s1
// the text position, s2 the characters left, s3 x, s4 y, s5 the window's
// left, s6 its right, s7 the next sprite packet.
//
// Timing basis: the described steps, not listings; each stretch is charged
// an estimate of the instructions a compiler makes of them (loads timed by
// their helpers), erring low.
#include "generated/game/gpu_library/text_stream.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_gpu_library_text_stream_drawing)

namespace {
using namespace text_stream;
constexpr hw::Frame kDrawFrame{80, {{s0, 40}, {s1, 44}, {s2, 48}, {s3, 52}, {s4, 56}, {s5, 60}, {s6, 64},
                                    {s7, 68}, {ra, 72}}};
constexpr uint32_t kRed = 16, kGreen = 20, kBlue = 24, kWidest = 28, kBottom = 32;
constexpr uint32_t kGlyph = 8, kTab = 32, kStartColour = 128;

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }

// One colour component from a digit character: (c - '0') x 16.
uint32_t component(uint32_t c) { return (c - '0') * 16; }

// The sprite at s7 for the character c at (x, y) in the current colour.
void fill_sprite(CPUState* ctx, uint32_t c) {
  uint32_t* const r = ctx->gpr;
  const uint32_t sprite = r[hw::regs::s7], frame = r[hw::regs::sp];
  const int32_t g = c >= 0x61 && c <= 0x7A ? s32(c) - 64 : s32(hw_sext8(c)) - 32;
  const int32_t row = g / 16, column = g - 16 * row;
  hw_sb(ctx, sprite + kSpriteU, static_cast<uint32_t>(8 * column));
  hw_sb(ctx, sprite + kSpriteV, static_cast<uint32_t>(8 * row));
  hw_sh(ctx, sprite + kSpriteX, r[hw::regs::s3]);
  hw_sh(ctx, sprite + kSpriteY, r[hw::regs::s4]);
  hw_sb(ctx, sprite + 4, hw_lw(ctx, frame + kRed, hw::regs::v0));
  hw_sb(ctx, sprite + 5, hw_lw(ctx, frame + kGreen, hw::regs::v0));
  hw_sb(ctx, sprite + 6, hw_lw(ctx, frame + kBlue, hw::regs::v0));
  hw_cycles(ctx, 22);  // est: the case test, the index, the division toward zero, the column, two shifts, seven stores
}
}  // namespace

// Draw stream a0 (any index that is not an open stream's: the default
// stream). Returns the list's head, the stream's drawing-mode packet, or 0
// when the default stream has never been opened.
HW_GAME(8007AAAC, kTextStreamPrintHook, HW_NO_FLAGS, hw_call(kEndPacketList).with_args(1),
        hw_call(kLinkPacket).with_args(2), hw_call(kLinkPacket).with_args(2), hw_call(kDrawList).with_args(1))
HW_BODY(func_8007AAAC) {
  HW_BEGIN(func_8007AAAC);
  hw_frame_open(ctx, kDrawFrame);
  hw_sw(ctx, r[sp] + kRed, kStartColour);
  hw_sw(ctx, r[sp] + kGreen, kStartColour);
  hw_sw(ctx, r[sp] + kBlue, kStartColour);
  hw_sw(ctx, r[sp] + kWidest, 0);
  hw_cycles(ctx, 6);  // est: the constant, four stores, the upper half
  r[v0] = hw_lw(ctx, kTextStreamCount, v0);
  hw_cycles(ctx, 4);  // est: the two compares and their branches
  if (s32(r[a0]) >= 0 && s32(r[a0]) < s32(r[v0])) {
    r[s0] = record(r[a0]);
    hw_cycles(ctx, 4);  // est: the record's multiply by shifts and adds
  } else {
    r[s0] = record(hw_lw(ctx, kTextStreamDefault, s0));
    hw_cycles(ctx, 6);  // est: the upper half, the record's multiply by shifts and adds, the test
    if (hw_lw(ctx, r[s0] + kText, v0) == 0) {
      r[v0] = 0;
      hw_cycles(ctx, 2);  // est: the result, the jump to the epilogue
      goto done;
    }
  }
  r[s1] = hw_lw(ctx, r[s0] + kText, s1);
  r[s2] = hw_lw(ctx, r[s0] + kCapacity, s2);
  r[s5] = hw_lh(ctx, r[s0] + kX, s5);
  r[s3] = r[s5];
  r[s4] = hw_lh(ctx, r[s0] + kY, s4);
  r[s6] = r[s5] + hw_lh(ctx, r[s0] + kWidth, v0);
  hw_sw(ctx, r[sp] + kBottom, r[s4] + hw_lh(ctx, r[s0] + kHeight, v0));
  r[s7] = hw_lw(ctx, r[s0] + kSprites, s7);
  r[a0] = r[s0] + kModePacket;
  hw_cycles(ctx, 7);  // est: the copy, two sums, the store, the argument, the call and its delay slot
  HW_CALL(0, kEndPacketList);

  while (true) {
    r[t0] = hw_lbu(ctx, r[s1], t0);
    hw_cycles(ctx, 4);  // est: the two tests and their branches
    if (r[t0] == 0 || r[s2] == 0) break;
    hw_cycles(ctx, 8);  // est: the sign extension, the four compares and their branches
    if (r[t0] == ' ') {
      r[s3] += kGlyph;
      hw_cycles(ctx, 1);  // est: the step
    } else if (r[t0] == '\t') {
      r[s3] += kTab;
      hw_cycles(ctx, 1);  // est: the step
    } else if (r[t0] == '\n') {
      r[v1] = 1;
      goto line_end;
    } else if (r[t0] == '~') {
      // A colour change, or any other byte skipped with the tilde; no glyph.
      r[s1] += 1;
      hw_cycles(ctx, 3);  // est: the step, the compare and its delay slot
      if (hw_lbu(ctx, r[s1], v0) == 'c') {
        hw_sw(ctx, r[sp] + kRed, component(hw_lbu(ctx, r[s1] + 1, v0)));
        hw_sw(ctx, r[sp] + kGreen, component(hw_lbu(ctx, r[s1] + 2, v0)));
        hw_sw(ctx, r[sp] + kBlue, component(hw_lbu(ctx, r[s1] + 3, v0)));
        r[s1] += 3;
        hw_cycles(ctx, 10);  // est: three differences, three shifts, three stores, the step
      }
      r[v1] = 0;
      goto line_end;
    } else {
      fill_sprite(ctx, r[t0]);
      r[a0] = r[s0] + kModePacket;
      r[a1] = r[s7];
      hw_cycles(ctx, 4);  // est: the arguments, the call and its delay slot
      HW_CALL(1, kLinkPacket);
      r[s7] += kSpriteSize;
      r[s3] += kGlyph;
      hw_cycles(ctx, 2);  // est: the pointer, the step
    }
    // Wrap after a glyph, a space or a tab.
    r[v1] = s32(r[s3]) >= s32(r[s6]) && hw_lw(ctx, r[s0] + kNoWrap, v1) == 0 ? 1u : 0u;
    hw_cycles(ctx, 4);  // est: the compare, its branch, the flag's test
  line_end:
    hw_cycles(ctx, 2);  // est: the line break's test and its delay slot
    if (r[v1] != 0) {
      r[v0] = hw_lw(ctx, r[sp] + kWidest, v0);
      if (s32(r[v0]) < s32(r[s3])) hw_sw(ctx, r[sp] + kWidest, r[s3]);
      r[s4] += kGlyph;
      r[s3] = r[s5];
      r[v0] = hw_lw(ctx, r[sp] + kBottom, v0);
      hw_cycles(ctx, 8);  // est: the compare, its branch, the store, the line, the left edge, the bottom's compare
      if (s32(r[s4]) >= s32(r[v0])) break;
    }
    r[s1] += 1;
    r[s2] -= 1;
    hw_cycles(ctx, 3);  // est: the position, the count, the jump back
    HW_LOOP_SAFE_POINT();
  }

  hw_cycles(ctx, 2);  // est: the background's test and its delay slot
  if (hw_lbu(ctx, r[s0] + kBackgroundCode, v0) != 0) {
    r[a0] = r[s0] + kModePacket;
    r[a1] = r[s0];
    hw_cycles(ctx, 4);  // est: the arguments, the call and its delay slot
    HW_CALL(2, kLinkPacket);
  }
  hw_cycles(ctx, 2);  // est: the flag's test and its delay slot
  if (hw_lw(ctx, r[s0] + kNoWrap, v0) != 0) {
    // The background fitted to the text.
    hw_sh(ctx, r[s0] + kWidth, hw_lw(ctx, r[sp] + kWidest, v0) - r[s5]);
    hw_sh(ctx, r[s0] + kHeight, r[s4] - (hw_lh(ctx, r[s0] + kY, v0) - kGlyph));
    hw_cycles(ctx, 5);  // est: two differences, the line's step, two stores
  }
  r[a0] = r[s0] + kModePacket;
  hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
  HW_CALL(3, kDrawList);
  hw_sw(ctx, r[s0] + kLength, 0);
  hw_sb(ctx, hw_lw(ctx, r[s0] + kText, v0), 0);
  r[v0] = r[s0] + kModePacket;
  hw_cycles(ctx, 4);  // est: two stores, the result
done:
  hw_frame_close(ctx, kDrawFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_gpu_library_text_stream_drawing)
