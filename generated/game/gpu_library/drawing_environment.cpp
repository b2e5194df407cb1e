// The drawing environment: the puts that turn a GameDrawEnv into one packet
// of GP0 set-up words (drawing area, offset, draw mode, texture window, mask
// bits and an optional clear) in the record's own packet area and hand it to
// the driver's queue as a one-packet list (or ahead of a caller's list), the
// copy of the last record put, the builders of the same packet (or of an
// area or offset packet alone) in a caller's buffer, and the five word
// encoders they share. The corners are clamped to the VRAM limits of
// GameGpuState, read afresh on every call.
//
// Timing basis: the described steps, not listings; each stretch is charged
// an estimate of the instructions a compiler makes of them (loads timed by
// their helpers), erring low.
#include "generated/game/gpu_library/draw_env.h"
#include "generated/game/gpu_library/game_rect.h"
#include "generated/game/gpu_library/gpu_driver.h"
#include "generated/game/gpu_library/gpu_packet.h"
#include "generated/game/gpu_library/gpu_state.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_gpu_library_drawing_environment)

namespace {
using namespace gpu_state;
constexpr uint32_t kPutFormat = 0x80011748u, kLinkedPutFormat = 0x80011760u;
constexpr uint32_t kMaskWord = 0xE6000000u;  // both mask bits off
constexpr uint32_t kFillCommand = 0x02000000u, kRectCommand = 0x60000000u;
constexpr uint32_t kWords = 6, kWordsWithClear = 9;

constexpr hw::Frame kPutFrame{32, {{s0, 16}, {s1, 20}, {s2, 24}, {ra, 28}}};
constexpr hw::Frame kLinkedPutFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {ra, 32}}};
constexpr hw::Frame kAreaFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
constexpr hw::Frame kOneFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kBuildFrame{40, {{s0, 24}, {s1, 28}, {ra, 32}}};
constexpr uint32_t kClearCopy = 16;  // the builders' working copy of the clear rectangle

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }

// A coordinate clamped into 0 .. limit - 1 (its low 16 bits, signed); in
// range it passes as it came.
uint32_t clamp_corner(uint32_t v, uint32_t limit) {
  const int32_t c = s32(hw_sext16(v));
  if (c < 0) return 0;
  if (c > s32(limit) - 1) return limit - 1;
  return v;
}

// The far corner of a rectangle at `rect`: x + w - 1 and y + h - 1 from the
// halfwords read unsigned, cut to 16 bits and sign-extended, into a0 and a1.
void far_corner(CPUState* ctx, uint32_t rect) {
  uint32_t* const r = ctx->gpr;
  const uint32_t x = hw_lhu(ctx, rect + game_rect::kX, hw::regs::a0);
  const uint32_t w = hw_lhu(ctx, rect + game_rect::kW, hw::regs::v0);
  const uint32_t y = hw_lhu(ctx, rect + game_rect::kY, hw::regs::a1);
  const uint32_t h = hw_lhu(ctx, rect + game_rect::kH, hw::regs::v1);
  r[hw::regs::a0] = hw_sext16(x + w - 1);
  r[hw::regs::a1] = hw_sext16(y + h - 1);
  hw_cycles(ctx, 10);  // est: two sums, two decrements, four shifts, the call and its delay slot
}

// The clear's three words from the record at s1 into the packet at s0, the
// rectangle's working copy on the frame. `aligned_fill`: a rectangle at a
// 64-unit column with a width of whole 64 units is a 02h fill at its place;
// otherwise (and always without it) a 60h rectangle relative to the offset.
void clear_words(CPUState* ctx, bool aligned_fill) {
  uint32_t* const r = ctx->gpr;
  const uint32_t e = r[hw::regs::s1], p = r[hw::regs::s0], copy = r[hw::regs::sp] + kClearCopy;
  hw_sh(ctx, copy + game_rect::kX, hw_lhu(ctx, e + draw_env::kAreaX, hw::regs::v0));
  hw_sh(ctx, copy + game_rect::kY, hw_lhu(ctx, e + draw_env::kAreaY, hw::regs::v0));
  hw_sh(ctx, copy + game_rect::kW, hw_lhu(ctx, e + draw_env::kAreaW, hw::regs::v0));
  hw_sh(ctx, copy + game_rect::kH, hw_lhu(ctx, e + draw_env::kAreaH, hw::regs::v0));
  hw_cycles(ctx, 4);  // est: four stores
  const int32_t width = s32(hw_lh(ctx, kVramWidth, hw::regs::v1));
  int32_t w = s32(hw_lh(ctx, copy + game_rect::kW, hw::regs::v0));
  w = w < 0 ? 0 : w > width - 1 ? width - 1 : w;
  hw_sh(ctx, copy + game_rect::kW, static_cast<uint32_t>(w));
  const int32_t height = s32(hw_lh(ctx, kVramHeight, hw::regs::v1));
  int32_t h = s32(hw_lh(ctx, copy + game_rect::kH, hw::regs::v0));
  h = h < 0 ? 0 : h > height - 1 ? height - 1 : h;
  hw_sh(ctx, copy + game_rect::kH, static_cast<uint32_t>(h));
  hw_cycles(ctx, 16);  // est: the limits' halves, two decrements, four compares and branches, two stores
  const uint32_t colour = hw_lbu(ctx, e + draw_env::kClearBlue, hw::regs::v0) << 16 |
                          hw_lbu(ctx, e + draw_env::kClearGreen, hw::regs::v1) << 8 |
                          hw_lbu(ctx, e + draw_env::kClearRed, hw::regs::a0);
  const uint32_t x = hw_lhu(ctx, copy + game_rect::kX, hw::regs::a1);
  const uint32_t y = hw_lhu(ctx, copy + game_rect::kY, hw::regs::a2);
  const uint32_t size = hw_lhu(ctx, copy + game_rect::kW, hw::regs::a3) |
                        hw_lhu(ctx, copy + game_rect::kH, hw::regs::t0) << 16;
  hw_cycles(ctx, 8);  // est: two shifts, three ors, the alignment masks and their tests
  if (aligned_fill && (x & 0x3Fu) == 0 && (size & 0x3Fu) == 0) {
    hw_sw(ctx, p + 28, kFillCommand | colour);
    hw_sw(ctx, p + 32, x | y << 16);
    hw_sw(ctx, p + 36, size);
    hw_cycles(ctx, 6);  // est: the command's upper half, the or, the shift and or, three stores
    return;
  }
  const uint32_t ox = hw_lhu(ctx, e + draw_env::kOffsetX, hw::regs::v0);
  const uint32_t oy = hw_lhu(ctx, e + draw_env::kOffsetY, hw::regs::v1);
  hw_sw(ctx, p + 28, kRectCommand | colour);
  hw_sw(ctx, p + 32, ((x - ox) & 0xFFFFu) | ((y - oy) & 0xFFFFu) << 16);
  hw_sw(ctx, p + 36, size);
  hw_cycles(ctx, 10);  // est: the command's upper half, the or, two differences, the masks, the shift, three stores
}

// A builder: whether its clear may be a fill.
struct Builder {
  uint32_t end;
  bool aligned_fill;
};
constexpr Builder kCallerBuilder{kPutDrawEnvPacket, false};
constexpr Builder kPutBuilder{kDrawModeWord, true};

// A put: the trace format, whether its packet links to a0 (a1 the record) or
// ends the list, its frame.
struct Put {
  uint32_t end, format;
  bool linked;
  const hw::Frame& frame;
};
constexpr Put kPut{kPutDrawEnvLinked, kPutFormat, false, kPutFrame};
constexpr Put kLinkedPut{kGetDrawEnv, kLinkedPutFormat, true, kLinkedPutFrame};
}  // namespace

// The packet builders: P = a0, record E = a1; count byte 6, or 9 with the
// clear; the link bits of the header are left as they were. Returns the count.
#define GPU_DRAW_ENV_BUILDER(HEX, P)                                                                          \
  HW_GAME(HEX, P.end, HW_NO_FLAGS, hw_call(kDrawAreaTopLeftWord).with_args(2),                                \
          hw_call(kDrawAreaBottomRightWord).with_args(2), hw_call(kDrawOffsetWord).with_args(2),              \
          hw_call(kDrawModeWord).with_args(3), hw_call(kTextureWindowWord).with_args(1))                      \
  HW_BODY(func_##HEX) {                                                                                       \
    HW_BEGIN(func_##HEX);                                                                                     \
    hw_frame_open(ctx, kBuildFrame);                                                                          \
    r[s0] = r[a0];                                                                                            \
    r[s1] = r[a1];                                                                                            \
    r[a0] = hw_lh(ctx, r[s1] + draw_env::kAreaX, a0);                                                         \
    r[a1] = hw_lh(ctx, r[s1] + draw_env::kAreaY, a1);                                                         \
    hw_cycles(ctx, 4); /* est: the copies, the call and its delay slot */                                     \
    HW_CALL(0, kDrawAreaTopLeftWord);                                                                         \
    hw_sw(ctx, r[s0] + 4, r[v0]);                                                                             \
    far_corner(ctx, r[s1]);                                                                                   \
    HW_CALL(1, kDrawAreaBottomRightWord);                                                                     \
    hw_sw(ctx, r[s0] + 8, r[v0]);                                                                             \
    r[a0] = hw_lh(ctx, r[s1] + draw_env::kOffsetX, a0);                                                       \
    r[a1] = hw_lh(ctx, r[s1] + draw_env::kOffsetY, a1);                                                       \
    hw_cycles(ctx, 3); /* est: the store, the call and its delay slot */                                      \
    HW_CALL(2, kDrawOffsetWord);                                                                              \
    hw_sw(ctx, r[s0] + 12, r[v0]);                                                                            \
    r[a0] = hw_lbu(ctx, r[s1] + draw_env::kDisplayDraw, a0);                                                  \
    r[a1] = hw_lbu(ctx, r[s1] + draw_env::kDither, a1);                                                       \
    r[a2] = hw_lhu(ctx, r[s1] + draw_env::kModeBits, a2);                                                     \
    hw_cycles(ctx, 3); /* est: the store, the call and its delay slot */                                      \
    HW_CALL(3, kDrawModeWord);                                                                                \
    hw_sw(ctx, r[s0] + 16, r[v0]);                                                                            \
    r[a0] = r[s1] + draw_env::kTextureWindow;                                                                 \
    hw_cycles(ctx, 4); /* est: the store, the argument, the call and its delay slot */                        \
    HW_CALL(4, kTextureWindowWord);                                                                           \
    hw_sw(ctx, r[s0] + 20, r[v0]);                                                                            \
    hw_sw(ctx, r[s0] + 24, kMaskWord);                                                                        \
    r[v1] = kWords;                                                                                           \
    r[v0] = hw_lbu(ctx, r[s1] + draw_env::kClear, v0);                                                        \
    hw_cycles(ctx, 6); /* est: two stores, the mask word's upper half, the count, the test and its slot */   \
    if (r[v0] != 0) {                                                                                         \
      clear_words(ctx, P.aligned_fill);                                                                       \
      r[v1] = kWordsWithClear;                                                                                \
      hw_cycles(ctx, 1); /* est: the count */                                                                 \
    }                                                                                                         \
    hw_sb(ctx, r[s0] + gpu_packet::kCountByte, r[v1]);                                                        \
    r[v0] = r[v1];                                                                                            \
    hw_cycles(ctx, 2); /* est: the store, the result */                                                       \
    hw_frame_close(ctx, kBuildFrame);                                                                         \
    hw_cycles(ctx, 1); /* est: the return */                                                                  \
    HW_RETURN();                                                                                              \
    HW_END();                                                                                                 \
  }

// In a caller's buffer, for its ordering table: a clear is always the 60h
// rectangle.
GPU_DRAW_ENV_BUILDER(8007C358, kCallerBuilder)
// The puts' builder: an aligned clear is a 02h fill.
GPU_DRAW_ENV_BUILDER(8007C550, kPutBuilder)
#undef GPU_DRAW_ENV_BUILDER

// The puts: the packet built in the record's packet area, its link set, the
// whole 64-byte area queued for the driver's list transfer (the queue copies
// it), and the record copied as the environment last put.
#define GPU_DRAW_ENV_PUT(HEX, P)                                                                              \
  HW_GAME(HEX, P.end, HW_NO_FLAGS, hw_call_reg(), hw_call(kPutDrawEnvPacket).with_args(2), hw_call_reg(),     \
          hw_call(kByteCopy).with_args(3))                                                                    \
  HW_BODY(func_##HEX) {                                                                                       \
    HW_BEGIN(func_##HEX);                                                                                     \
    hw_frame_open(ctx, P.frame);                                                                              \
    r[s0] = P.linked ? r[a1] : r[a0];                                                                         \
    r[s1] = r[a0];                                                                                            \
    hw_cycles(ctx, 2); /* est: the copies */                                                                  \
    if (tracing(ctx)) {                                                                                       \
      load_print_hook(ctx);                                                                                   \
      r[a0] = P.format;                                                                                       \
      r[a1] = r[s1];                                                                                          \
      if (P.linked) r[a2] = r[s0];                                                                            \
      HW_CALL_REG(0, r[v0]);                                                                                  \
    }                                                                                                         \
    r[a0] = r[s0] + draw_env::kPacket;                                                                        \
    r[a1] = r[s0];                                                                                            \
    hw_cycles(ctx, 4); /* est: the arguments, the call and its delay slot */                                  \
    HW_CALL(1, kPutDrawEnvPacket);                                                                            \
    r[v0] = hw_lw(ctx, r[s0] + draw_env::kPacket, v0);                                                        \
    if (P.linked)                                                                                             \
      r[v0] = (r[v0] & gpu_packet::kCountMask) | (r[s1] & gpu_packet::kLinkMask);                             \
    else                                                                                                      \
      r[v0] |= gpu_packet::kEndOfList;                                                                        \
    hw_sw(ctx, r[s0] + draw_env::kPacket, r[v0]);                                                             \
    hw_cycles(ctx, 6); /* est: the masks' halves, the and and or, the store */                                \
    gpu_driver::queue_call(ctx, gpu_driver::kSendList, r[s0] + draw_env::kPacket, draw_env::kPacketBytes, 0);  \
    HW_CALL_REG(2, r[v0]);                                                                                    \
    r[a0] = kDrawEnvCopy;                                                                                     \
    r[a1] = r[s0];                                                                                            \
    r[a2] = draw_env::kBytes;                                                                                 \
    hw_cycles(ctx, 5); /* est: the arguments' halves, the call and its delay slot */                          \
    HW_CALL(3, kByteCopy);                                                                                    \
    r[v0] = r[s0];                                                                                            \
    hw_cycles(ctx, 1); /* est: the result */                                                                  \
    hw_frame_close(ctx, P.frame);                                                                             \
    hw_cycles(ctx, 1); /* est: the return */                                                                  \
    HW_RETURN();                                                                                              \
    HW_END();                                                                                                 \
  }

// Put a0: the packet ends the list.
GPU_DRAW_ENV_PUT(8007BB70, kPut)
// Put a1 ahead of the list at a0: the packet links to it, its count kept.
GPU_DRAW_ENV_PUT(8007BC30, kLinkedPut)
#undef GPU_DRAW_ENV_PUT

// Get: the environment last put (92 bytes of 0xFF after a reset) into a0.
HW_GAME(8007BD08, kPutDispEnv, HW_NO_FLAGS, hw_call(kByteCopy).with_args(3))
HW_BODY(func_8007BD08) {
  HW_BEGIN(func_8007BD08);
  hw_frame_open(ctx, kOneFrame);
  r[s0] = r[a0];
  r[a1] = kDrawEnvCopy;
  r[a2] = draw_env::kBytes;
  hw_cycles(ctx, 5);  // est: the copy, the arguments' halves, the call and its delay slot
  HW_CALL(0, kByteCopy);
  r[v0] = r[s0];
  hw_cycles(ctx, 1);  // est: the result
  hw_frame_close(ctx, kOneFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Drawing-area packet: count 2, E3h, E4h; returns the E4h word.
HW_GAME(8007C298, kDrawOffsetPacket, HW_NO_FLAGS, hw_call(kDrawAreaTopLeftWord).with_args(2),
        hw_call(kDrawAreaBottomRightWord).with_args(2))
HW_BODY(func_8007C298) {
  HW_BEGIN(func_8007C298);
  hw_frame_open(ctx, kAreaFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  hw_sb(ctx, r[s0] + gpu_packet::kCountByte, 2);
  r[a0] = hw_lh(ctx, r[s1] + game_rect::kX, a0);
  r[a1] = hw_lh(ctx, r[s1] + game_rect::kY, a1);
  hw_cycles(ctx, 6);  // est: the copies, the count and its store, the call and its delay slot
  HW_CALL(0, kDrawAreaTopLeftWord);
  hw_sw(ctx, r[s0] + 4, r[v0]);
  far_corner(ctx, r[s1]);
  HW_CALL(1, kDrawAreaBottomRightWord);
  hw_sw(ctx, r[s0] + 8, r[v0]);
  hw_cycles(ctx, 1);  // est: the store
  hw_frame_close(ctx, kAreaFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Drawing-offset packet: count 2, E5h from the two signed halfwords at a1, a
// zero word; returns the E5h word.
HW_GAME(8007C318, kDrawEnvPacket, HW_NO_FLAGS, hw_call(kDrawOffsetWord).with_args(2))
HW_BODY(func_8007C318) {
  HW_BEGIN(func_8007C318);
  hw_frame_open(ctx, kOneFrame);
  r[s0] = r[a0];
  hw_sb(ctx, r[s0] + gpu_packet::kCountByte, 2);
  r[v1] = r[a1];
  r[a0] = hw_lh(ctx, r[v1] + 0, a0);
  r[a1] = hw_lh(ctx, r[v1] + 2, a1);
  hw_cycles(ctx, 5);  // est: the copies, the count and its store, the call
  HW_CALL(0, kDrawOffsetWord);
  hw_sw(ctx, r[s0] + 4, r[v0]);
  hw_sw(ctx, r[s0] + 8, 0);
  hw_cycles(ctx, 2);  // est: two stores
  hw_frame_close(ctx, kOneFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// E1h: 0xE1000000, bit 9 for dithering (a1), bit 10 for drawing into the
// displayed area (a0), the mode bits 0-8 and 11 of a2.
HW_GAME(8007C7C0, kDrawAreaTopLeftWord, HW_LEAF)
HW_BODY(func_8007C7C0) {
  HW_BEGIN(func_8007C7C0);
  r[v0] = 0xE1000000u | (r[a1] != 0 ? 0x200u : 0u) | (r[a0] != 0 ? 0x400u : 0u) | (r[a2] & 0x9FFu);
  hw_cycles(ctx, 8);  // est: the word's upper half, two tests and their ors, the mask, the or, the return
  HW_RETURN();
  HW_END();
}

// E3h and E4h: x clamped into 0 .. W - 1 and y into 0 .. H - 1.
#define GPU_CORNER_WORD(HEX, END, COMMAND)                                                                    \
  HW_GAME(HEX, END, HW_LEAF)                                                                                  \
  HW_BODY(func_##HEX) {                                                                                       \
    HW_BEGIN(func_##HEX);                                                                                     \
    const uint32_t x = clamp_corner(r[a0], hw_lh(ctx, kVramWidth, v0));                                       \
    const uint32_t y = clamp_corner(r[a1], hw_lh(ctx, kVramHeight, v1));                                      \
    r[v0] = (COMMAND) | (y & 0x3FFu) << 10 | (x & 0x3FFu);                                                    \
    hw_cycles(ctx, 24); /* est: two sign extensions, the limits' decrements, four compares, the word */      \
    HW_RETURN();                                                                                              \
    HW_END();                                                                                                 \
  }

GPU_CORNER_WORD(8007C7E0, kDrawAreaBottomRightWord, 0xE3000000u)
GPU_CORNER_WORD(8007C878, kDrawOffsetWord, 0xE4000000u)
#undef GPU_CORNER_WORD

// E5h: x and y in 11 bits each, no clamping.
HW_GAME(8007C910, kTextureWindowWord, HW_LEAF)
HW_BODY(func_8007C910) {
  HW_BEGIN(func_8007C910);
  r[v0] = 0xE5000000u | (r[a1] & 0x7FFu) << 11 | (r[a0] & 0x7FFu);
  hw_cycles(ctx, 7);  // est: two masks, the shift, the word's upper half, two ors, the return
  HW_RETURN();
  HW_END();
}

// E2h from a texture-window rectangle (0 for none): the masks from the
// negated width and height, the offsets from the low bytes of x and y, each
// in 8-pixel steps.
HW_GAME(8007C92C, kReadGpuStatus, HW_LEAF)
HW_BODY(func_8007C92C) {
  HW_BEGIN(func_8007C92C);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[a0] == 0) {
    r[v0] = 0;
    hw_cycles(ctx, 2);  // est: the return and the result in its delay slot
    HW_RETURN();
  }
  {
    const uint32_t x = hw_lbu(ctx, r[a0] + game_rect::kX, v1);
    const uint32_t y = hw_lbu(ctx, r[a0] + game_rect::kY, a1);
    const uint32_t w = hw_lh(ctx, r[a0] + game_rect::kW, a2);
    const uint32_t h = hw_lh(ctx, r[a0] + game_rect::kH, a3);
    r[v0] = 0xE2000000u | (y >> 3) << 15 | (x >> 3) << 10 | (((0u - h) & 0xFFu) >> 3) << 5 | (((0u - w) & 0xFFu) >> 3);
  }
  hw_cycles(ctx, 18);  // est: two negations, two masks, four shifts, the word's upper half, four ors, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_gpu_library_drawing_environment)
