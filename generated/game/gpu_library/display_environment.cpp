// The display environment: the put that always writes the display start and
// rewrites the display mode and the display ranges only when the record
// differs from the one put last (a rewritten mode forces the ranges), the
// copy of the last record put, and two status queries (bit 31 of the driver's
// status slot, and the GPU status word read through the port block).
//
// The put writes the video-mode word's low byte into the record's
// `video_mode` whenever it computes the mode or the ranges, and 8 there in
// between as the marker that forces the ranges.
//
// Timing basis: the described steps, not listings; each stretch is charged
// an estimate of the instructions a compiler makes of them (loads timed by
// their helpers, the two products by the multiply helpers), erring low.
#include "generated/game/gpu_library/disp_env.h"
#include "generated/game/gpu_library/gpu_driver.h"
#include "generated/game/gpu_library/gpu_ports.h"
#include "generated/game/gpu_library/gpu_state.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_gpu_library_display_environment)

namespace {
using namespace gpu_state;
constexpr uint32_t kPutFormat = 0x8001177Cu;
constexpr uint32_t kHrangeTable = 0x8009EF5Cu;  // per 5 x video mode + resolution: start, end
constexpr uint32_t kHscaleTable = 0x8009EF84u;  // per resolution: the horizontal scale
constexpr uint32_t kStartCommand = 0x05000000u, kModeCommand = 0x08000000u, kHrangeCommand = 0x06000000u,
                   kVrangeCommand = 0x07000000u;
constexpr uint32_t kRangesMarker = 8;  // in video_mode: the ranges must be written
constexpr uint32_t kPal = 0x08, kColour24 = 0x10, kInterlaced = 0x20, kDisplayFlagBit = 0x80, kTall = 0x24;
constexpr uint32_t kLines = 240;

constexpr hw::Frame kPutFrame{32, {{s0, 16}, {s1, 20}, {s2, 24}, {ra, 28}}};
constexpr hw::Frame kOneFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kStatusFrame{24, {{ra, 16}}};

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }

// The resolution index of a shown width and its display-mode bits.
uint32_t resolution(int32_t w) { return w < 281 ? 0 : w <= 352 ? 1 : w <= 400 ? 2 : w <= 560 ? 3 : 4; }
constexpr uint32_t kResolutionBits[5] = {0x00, 0x01, 0x40, 0x02, 0x03};

// The limits of the ranges: NTSC, then any other video mode.
struct Limits {
  int32_t x1_low, x1_high, x2_high, first_line, y_low, y_high, y2_high;
};
constexpr Limits kNtsc{500, 3250, 3290, 16, 16, 257, 258};
constexpr Limits kOther{540, 3220, 3260, 19, 19, 303, 305};

int32_t clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

// The four halfwords at a and b compared as 16-bit values.
bool same_halfwords(CPUState* ctx, uint32_t a, uint32_t b) {
  for (uint32_t k = 0; k < 8; k += 2) {
    const uint32_t x = hw_lhu(ctx, a + k, hw::regs::v0), y = hw_lhu(ctx, b + k, hw::regs::v1);
    hw_cycles(ctx, 3);  // est: the compare, its branch and delay slot
    if (x != y) return false;
  }
  return true;
}

// The display-mode word for the record at s0, the video-mode word in v0.
uint32_t mode_word(CPUState* ctx) {
  const uint32_t e = ctx->gpr[hw::regs::s0], v = ctx->gpr[hw::regs::v0];
  uint32_t m = kModeCommand;
  if ((v & 0xFFu) == 1) m |= kPal;
  if (hw_lbu(ctx, e + disp_env::kColour24, hw::regs::v1) != 0) m |= kColour24;
  if (hw_lbu(ctx, e + disp_env::kInterlace, hw::regs::v1) != 0) m |= kInterlaced;
  if (hw_lbu(ctx, kDisplayModeFlag, hw::regs::v1) != 0) m |= kDisplayFlagBit;
  m |= kResolutionBits[resolution(s32(hw_lh(ctx, e + disp_env::kAreaW, hw::regs::v1)))];
  const int32_t h = s32(hw_lh(ctx, e + disp_env::kAreaH, hw::regs::v1));
  const bool other = hw_lbu(ctx, e + disp_env::kVideoMode, hw::regs::a0) != 0;
  if (other ? h >= 289 : h >= 257) m |= kTall;
  hw_cycles(ctx, 32);  // est: the word's halves, five tests with their ors, the width's four compares, the height's
  return m;
}

// The ranges for the record at s0 with video mode n: x1 and x2 into a0 (the
// 06h word), y and y' into s1 and s2.
void ranges(CPUState* ctx, uint32_t n) {
  uint32_t* const r = ctx->gpr;
  const uint32_t e = r[hw::regs::s0];
  const Limits& lim = n == 0 ? kNtsc : kOther;
  const int32_t y = s32(hw_lh(ctx, e + disp_env::kOutputY, hw::regs::v1)) + lim.first_line;
  const int32_t lines = s32(hw_lh(ctx, e + disp_env::kOutputH, hw::regs::v1));
  const int32_t y2 = y + (lines == 0 ? static_cast<int32_t>(kLines) : lines);
  hw_cycles(ctx, 8);  // est: the first line's choice, two sums, the test and its branch
  const uint32_t i = resolution(s32(hw_lh(ctx, e + disp_env::kAreaW, hw::regs::v1)));
  const uint32_t m = hw_lbu(ctx, kHscaleTable + i, hw::regs::a1);
  const uint32_t entry = kHrangeTable + 4 * (5 * n + i);
  const uint32_t start = hw_lhu(ctx, entry, hw::regs::a2), end = hw_lhu(ctx, entry + 2, hw::regs::a3);
  hw_cycles(ctx, 14);  // est: the width's compares, the index, the tables' halves and sums
  hw_mult(ctx, hw_lh(ctx, e + disp_env::kOutputX, hw::regs::v1), m);
  const int32_t x1 = s32(start) + s32(hw_mflo(ctx));
  const uint32_t width = hw_lh(ctx, e + disp_env::kOutputW, hw::regs::v1);
  int32_t d = s32(end - start);
  hw_cycles(ctx, 5);  // est: the sum, the difference, the test and its delay slot
  if (width != 0) {
    hw_mult(ctx, end - start, width);
    d = s32(hw_mflo(ctx)) >> 8;
    hw_cycles(ctx, 2);  // est: the shift, the branch
  }
  int32_t x2 = x1 + d;
  const int32_t cx1 = clamp(x1, lim.x1_low, lim.x1_high);
  const int32_t narrowest = cx1 + 4 * s32(m);
  x2 = x2 < narrowest ? narrowest : x2 > lim.x2_high ? lim.x2_high : x2;
  const int32_t cy = clamp(y, lim.y_low, lim.y_high);
  int32_t cy2 = y2 < cy + 2 ? cy + 2 : y2 > lim.y2_high ? lim.y2_high : y2;
  hw_cycles(ctx, 30);  // est: the sums, the limits' constants, ten compares and their branches
  r[hw::regs::a0] = kHrangeCommand | (static_cast<uint32_t>(x2) & 0xFFFu) << 12 | (static_cast<uint32_t>(cx1) & 0xFFFu);
  r[hw::regs::s1] = static_cast<uint32_t>(cy);
  r[hw::regs::s2] = static_cast<uint32_t>(cy2);
  hw_cycles(ctx, 6);  // est: the masks, the shift, the command's upper half, the ors
}
}  // namespace

// Put: a0 record E; returns E, whose copy is now the environment last put.
HW_GAME(8007BD3C, kGetDispEnv, HW_NO_FLAGS, hw_call_reg(), hw_call_reg(), hw_call(kGetVideoMode).with_args(0),
        hw_call_reg(), hw_call(kGetVideoMode).with_args(0), hw_call_reg(), hw_call_reg(),
        hw_call(kByteCopy).with_args(3))
HW_BODY(func_8007BD3C) {
  HW_BEGIN(func_8007BD3C);
  hw_frame_open(ctx, kPutFrame);
  r[s0] = r[a0];
  hw_cycles(ctx, 2);  // est: the copy, the state's upper half
  if (gpu_state::tracing(ctx)) {
    gpu_state::load_print_hook(ctx);
    r[a0] = kPutFormat;
    r[a1] = r[s0];
    HW_CALL_REG(0, r[v0]);
  }
  r[v0] = gpu_driver::slot_routine(ctx, gpu_driver::kWriteControl, v0);
  r[a0] = kStartCommand | (hw_lhu(ctx, r[s0] + disp_env::kAreaY, a0) & 0x3FFu) << 10 |
          (hw_lhu(ctx, r[s0] + disp_env::kAreaX, a1) & 0x3FFu);
  hw_cycles(ctx, 8);  // est: two masks, the shift, the command's upper half, two ors, the call and its delay slot
  HW_CALL_REG(1, r[v0]);

  // The mode when the flags word or the shown area differ from the copy.
  r[v0] = hw_lw(ctx, r[s0] + disp_env::kInterlace, v0);
  r[v1] = hw_lw(ctx, kDispEnvCopy + disp_env::kInterlace, v1);
  hw_cycles(ctx, 3);  // est: the upper half, the compare and its delay slot
  if (r[v0] != r[v1] || !same_halfwords(ctx, r[s0] + disp_env::kAreaX, kDispEnvCopy + disp_env::kAreaX)) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(2, kGetVideoMode);
    hw_sb(ctx, r[s0] + disp_env::kVideoMode, r[v0]);
    r[s1] = mode_word(ctx);
    r[v0] = gpu_driver::slot_routine(ctx, gpu_driver::kWriteControl, v0);
    r[a0] = r[s1];
    hw_cycles(ctx, 3);  // est: the store, the call and the argument in its delay slot
    HW_CALL_REG(3, r[v0]);
    hw_sb(ctx, r[s0] + disp_env::kVideoMode, kRangesMarker);
    hw_cycles(ctx, 2);  // est: the constant and the store
  }

  // The ranges when the output window differs from the copy or the mode was
  // just written.
  r[v0] = hw_lbu(ctx, r[s0] + disp_env::kVideoMode, v0);
  hw_cycles(ctx, 3);  // est: the compare with 8, its branch and delay slot
  if (!same_halfwords(ctx, r[s0] + disp_env::kOutputX, kDispEnvCopy + disp_env::kOutputX) ||
      r[v0] == kRangesMarker) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(4, kGetVideoMode);
    hw_sb(ctx, r[s0] + disp_env::kVideoMode, r[v0]);
    hw_cycles(ctx, 2);  // est: the store, the mask
    ranges(ctx, r[v0] & 0xFFu);
    r[v0] = gpu_driver::slot_routine(ctx, gpu_driver::kWriteControl, v0);
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL_REG(5, r[v0]);
    r[v0] = gpu_driver::slot_routine(ctx, gpu_driver::kWriteControl, v0);
    r[a0] = kVrangeCommand | (r[s2] & 0x3FFu) << 10 | (r[s1] & 0x3FFu);
    hw_cycles(ctx, 7);  // est: two masks, the shift, the command's upper half, two ors, the call
    HW_CALL_REG(6, r[v0]);
  }
  r[a0] = kDispEnvCopy;
  r[a1] = r[s0];
  r[a2] = disp_env::kBytes;
  hw_cycles(ctx, 5);  // est: the arguments' halves, the call and its delay slot
  HW_CALL(7, kByteCopy);
  r[v0] = r[s0];
  hw_cycles(ctx, 1);  // est: the result
  hw_frame_close(ctx, kPutFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Get: the environment last put (20 bytes of 0xFF after a reset or a display
// switched off) into a0.
HW_GAME(8007C234, kDisplayFieldBit, HW_NO_FLAGS, hw_call(kByteCopy).with_args(3))
HW_BODY(func_8007C234) {
  HW_BEGIN(func_8007C234);
  hw_frame_open(ctx, kOneFrame);
  r[s0] = r[a0];
  r[a1] = kDispEnvCopy;
  r[a2] = disp_env::kBytes;
  hw_cycles(ctx, 5);  // est: the copy, the arguments' halves, the call and its delay slot
  HW_CALL(0, kByteCopy);
  r[v0] = r[s0];
  hw_cycles(ctx, 1);  // est: the result
  hw_frame_close(ctx, kOneFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Bit 31 of the driver's status slot; the argument registers pass through.
HW_GAME(8007C268, kDrawAreaPacket, HW_NO_FLAGS, hw_call_reg())
HW_BODY(func_8007C268) {
  HW_BEGIN(func_8007C268);
  hw_frame_open(ctx, kStatusFrame);
  r[v0] = gpu_driver::slot_routine(ctx, gpu_driver::kReadStatus, v0);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL_REG(0, r[v0]);
  r[v0] >>= 31;
  hw_cycles(ctx, 1);  // est: the shift
  hw_frame_close(ctx, kStatusFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The GPU status word through the port block.
HW_GAME(8007C9AC, kClearOrderingTableDma, HW_LEAF)
HW_BODY(func_8007C9AC) {
  HW_BEGIN(func_8007C9AC);
  r[v0] = gpu_ports::read(ctx, gpu_ports::kGp1, v0);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_gpu_library_display_environment)
