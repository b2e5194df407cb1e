// The driver's VRAM rectangle routines behind the slots fill_rect,
// load_image and store_image: each first cuts the rectangle's width and
// height to the VRAM limits and writes them back into the rectangle it was
// given. The fill builds a short packet list in the library's fill buffer
// (a 02h fill when aligned to 64 units, else a 60h rectangle framed by a
// drawing area and offset that a second packet puts back) and starts it by
// DMA; the copies send the transfer command themselves, move the part that
// does not fill a whole 16-word block through the CPU and start a block DMA
// for the rest, without waiting for it.
//
// Timing basis: the described steps, not listings; each stretch is charged
// an estimate of the instructions a compiler makes of them (loads timed by
// their helpers, the pixel count by the multiply helpers), erring low; the
// status polls are charged at least one pass of their test per pass.
#include "generated/game/gpu_library/game_rect.h"
#include "generated/game/gpu_library/gpu_ports.h"
#include "generated/game/gpu_library/gpu_state.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_gpu_library_driver_rectangles)

namespace {
using namespace gpu_state;
constexpr uint32_t kFillBuffer = 0x800E54A0u;   // the main packet
constexpr uint32_t kRestorePacket = 0x800E54C8u;
constexpr uint32_t kAlignedHeader = 0x05FFFFFFu, kFramedHeader = 0x080E54C8u, kRestoreHeader = 0x03FFFFFFu;
constexpr uint32_t kMaskWord = 0xE6000000u, kModeCommand = 0xE1000000u, kFillCommand = 0x02000000u,
                   kRectCommand = 0x60000000u, kAreaTopLeft = 0xE3000000u, kAreaBottomRight = 0xE4000000u,
                   kOffset = 0xE5000000u, kAreaLargest = 0xE4FFFFFFu;
constexpr uint32_t kDmaOff = 0x04000000u, kClearCache = 0x01000000u;
constexpr uint32_t kBlockWords = 16;

constexpr hw::Frame kFillFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kCopyFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {ra, 32}}};

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }

// The rectangle at `rect` cut to the limits, written back: negative sizes
// become 0, sizes above the limit (minus `less`) become it.
void cut(CPUState* ctx, uint32_t rect, uint32_t less) {
  const int32_t width = s32(hw_lh(ctx, kVramWidth, hw::regs::v0)) - static_cast<int32_t>(less);
  int32_t w = s32(hw_lh(ctx, rect + game_rect::kW, hw::regs::v1));
  w = w < 0 ? 0 : w > width ? width : w;
  hw_sh(ctx, rect + game_rect::kW, static_cast<uint32_t>(w));
  const int32_t height = s32(hw_lh(ctx, kVramHeight, hw::regs::v0)) - static_cast<int32_t>(less);
  int32_t h = s32(hw_lh(ctx, rect + game_rect::kH, hw::regs::v1));
  h = h < 0 ? 0 : h > height ? height : h;
  hw_sh(ctx, rect + game_rect::kH, static_cast<uint32_t>(h));
  hw_cycles(ctx, 16);  // est: the limits' halves and decrements, four compares and their branches, two stores
}

// The copies' two directions: the GP0 transfer command, the GP1 DMA
// direction and the channel's start word.
struct Copy {
  uint32_t command, direction, channel_start;
};
constexpr Copy kLoadCopy{0xA0000000u, 0x04000002u, 0x01000201u};
constexpr Copy kStoreCopy{0xC0000000u, 0x04000003u, 0x01000200u};

// The rectangle at s0 cut to the limits; s2 the words the pixels take (an odd
// count half a word more), s3 the whole 16-word blocks, then s2 the rest
// below a block. False for an empty rectangle.
bool words_and_blocks(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  cut(ctx, r[hw::regs::s0], 0);
  hw_mult(ctx, hw_lh(ctx, r[hw::regs::s0] + game_rect::kW, hw::regs::v0),
          hw_lh(ctx, r[hw::regs::s0] + game_rect::kH, hw::regs::v1));
  const uint32_t p = hw_mflo(ctx) + 1;
  r[hw::regs::s2] = static_cast<uint32_t>(s32(p) >> 1);
  hw_cycles(ctx, 4);  // est: the sum, the shift, the test and its delay slot
  if (s32(r[hw::regs::s2]) <= 0) return false;
  r[hw::regs::s3] = static_cast<uint32_t>(s32(p) >> 5);
  r[hw::regs::s2] -= kBlockWords * r[hw::regs::s3];
  hw_cycles(ctx, 3);  // est: the blocks' shift, the rest's shift and difference
  return true;
}

// The transfer command: DMA direction off, the texture cache cleared, the
// command, the rectangle's position and size.
void send_command(CPUState* ctx, const Copy& c) {
  const uint32_t rect = ctx->gpr[hw::regs::s0];
  gpu_ports::write(ctx, gpu_ports::kGp1, kDmaOff, hw::regs::v0);
  gpu_ports::write(ctx, gpu_ports::kGp0, kClearCache, hw::regs::v0);
  gpu_ports::write(ctx, gpu_ports::kGp0, c.command, hw::regs::v0);
  gpu_ports::write(ctx, gpu_ports::kGp0, hw_lw(ctx, rect + game_rect::kPosition, hw::regs::v1), hw::regs::v0);
  gpu_ports::write(ctx, gpu_ports::kGp0, hw_lw(ctx, rect + game_rect::kSize, hw::regs::v1), hw::regs::v0);
  hw_cycles(ctx, 3);  // est: the commands' upper halves
}

// The whole blocks (s3) by DMA from the advanced address (s1); not waited for.
void start_blocks(CPUState* ctx, const Copy& c) {
  uint32_t* const r = ctx->gpr;
  gpu_ports::write(ctx, gpu_ports::kGp1, c.direction, hw::regs::v0);
  gpu_ports::write(ctx, gpu_ports::kDma2Address, r[hw::regs::s1], hw::regs::v0);
  gpu_ports::write(ctx, gpu_ports::kDma2Block, r[hw::regs::s3] << 16 | kBlockWords, hw::regs::v0);
  gpu_ports::write(ctx, gpu_ports::kDma2Control, c.channel_start, hw::regs::v0);
  hw_cycles(ctx, 6);  // est: the words' halves, the shift and or
}
}  // namespace

// Fill a0 with the colour word a1 (bit 31: drawing into the displayed area
// allowed); returns 0 once the list is started.
HW_GAME(8007CAA4, kDriverLoadImage, HW_NO_FLAGS, hw_call(kDriverGpuInfo).with_args(1),
        hw_call(kDriverGpuInfo).with_args(1), hw_call(kDriverGpuInfo).with_args(1),
        hw_call(kDriverSendList).with_args(1))
HW_BODY(func_8007CAA4) {
  HW_BEGIN(func_8007CAA4);
  hw_frame_open(ctx, kFillFrame);
  cut(ctx, r[a0], 1);
  r[a2] = (hw_lhu(ctx, r[a0] + game_rect::kX, a2) & 0x3Fu) | (hw_lhu(ctx, r[a0] + game_rect::kW, a3) & 0x3Fu);
  r[v1] = kModeCommand | (r[a1] >> 31) << 10 | (gpu_ports::read(ctx, gpu_ports::kGp1, v1) & 0x7FFu);
  r[a1] &= 0x00FFFFFFu;
  hw_cycles(ctx, 12);  // est: the masks, the or, the test, the mode word's shifts and ors, the colour's mask
  if (r[a2] == 0) {
    hw_sw(ctx, kFillBuffer + 0, kAlignedHeader);
    hw_sw(ctx, kFillBuffer + 4, kMaskWord);
    hw_sw(ctx, kFillBuffer + 8, r[v1]);
    hw_sw(ctx, kFillBuffer + 12, kFillCommand | r[a1]);
    hw_sw(ctx, kFillBuffer + 16, hw_lw(ctx, r[a0] + game_rect::kPosition, v0));
    hw_sw(ctx, kFillBuffer + 20, hw_lw(ctx, r[a0] + game_rect::kSize, v0));
    hw_cycles(ctx, 12);  // est: the constants' halves, the or, six stores
  } else {
    hw_sw(ctx, kFillBuffer + 0, kFramedHeader);
    hw_sw(ctx, kFillBuffer + 4, kAreaTopLeft);
    hw_sw(ctx, kFillBuffer + 8, kAreaLargest);
    hw_sw(ctx, kFillBuffer + 12, kOffset);
    hw_sw(ctx, kFillBuffer + 16, kMaskWord);
    hw_sw(ctx, kFillBuffer + 20, r[v1]);
    hw_sw(ctx, kFillBuffer + 24, kRectCommand | r[a1]);
    hw_sw(ctx, kFillBuffer + 28, hw_lw(ctx, r[a0] + game_rect::kPosition, v0));
    hw_sw(ctx, kFillBuffer + 32, hw_lw(ctx, r[a0] + game_rect::kSize, v0));
    hw_sw(ctx, kRestorePacket + 0, kRestoreHeader);
    r[a0] = 3;
    hw_cycles(ctx, 22);  // est: the constants' halves, the or, ten stores, the call and its delay slot
    HW_CALL(0, kDriverGpuInfo);
    hw_sw(ctx, kRestorePacket + 4, kAreaTopLeft | r[v0]);
    r[a0] = 4;
    hw_cycles(ctx, 5);  // est: the command's upper half, the or, the store, the call and its delay slot
    HW_CALL(1, kDriverGpuInfo);
    hw_sw(ctx, kRestorePacket + 8, kAreaBottomRight | r[v0]);
    r[a0] = 5;
    hw_cycles(ctx, 5);  // est: likewise
    HW_CALL(2, kDriverGpuInfo);
    hw_sw(ctx, kRestorePacket + 12, kOffset | r[v0]);
    hw_cycles(ctx, 3);  // est: the command's upper half, the or, the store
  }
  r[a0] = kFillBuffer;
  hw_cycles(ctx, 4);  // est: the buffer's halves, the call and its delay slot
  HW_CALL(3, kDriverSendList);
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: the result
  hw_frame_close(ctx, kFillFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The copies: a0 rectangle, a1 the RAM address. Each returns 0 once the
// block DMA (if any) is started; -1 for an empty rectangle (nothing sent) or
// when the driver's time-out expired waiting for the GPU.
#define GPU_COPY_HEAD()                                                                                        \
  hw_frame_open(ctx, kCopyFrame);                                                                              \
  r[s0] = r[a0];                                                                                               \
  r[s1] = r[a1];                                                                                               \
  hw_cycles(ctx, 4); /* est: the copies, the call and its delay slot */                                       \
  HW_CALL(0, kGpuTimeoutStart);                                                                                \
  if (!words_and_blocks(ctx)) {                                                                                \
    r[v0] = 0xFFFFFFFFu;                                                                                       \
    hw_cycles(ctx, 2); /* est: the result, the jump to the epilogue */                                        \
    goto done;                                                                                                 \
  }

// A poll of GPUSTAT for `bit` under the driver's time-out through call point K.
#define GPU_COPY_WAIT(K, bit)                                                                                  \
  while (!(gpu_ports::read(ctx, gpu_ports::kGp1, v0) & (bit))) {                                               \
    hw_cycles(ctx, 5); /* est: the bit's upper half, the and, the branch, the call and its delay slot */      \
    HW_CALL(K, kGpuTimeoutCheck);                                                                              \
    hw_cycles(ctx, 2); /* est: the test and its delay slot */                                                 \
    if (r[v0] != 0) {                                                                                          \
      r[v0] = 0xFFFFFFFFu;                                                                                     \
      hw_cycles(ctx, 2); /* est: the result, the jump to the epilogue */                                      \
      goto done;                                                                                               \
    }                                                                                                          \
  }                                                                                                            \
  hw_cycles(ctx, 3); /* est: the last test's and, its branch and delay slot */

#define GPU_COPY_TAIL(P)                                                                                       \
  hw_cycles(ctx, 2); /* est: the blocks' test and its delay slot */                                           \
  if (s32(r[s3]) > 0) start_blocks(ctx, P);                                                                    \
  r[v0] = 0;                                                                                                   \
  hw_cycles(ctx, 1); /* est: the result */                                                                    \
  done:                                                                                                        \
  hw_frame_close(ctx, kCopyFrame);                                                                             \
  hw_cycles(ctx, 1); /* est: the return */                                                                    \
  HW_RETURN();

// RAM to VRAM: the rest words go to GP0 first.
HW_GAME(8007CCD4, kDriverStoreImage, HW_NO_FLAGS, hw_call(kGpuTimeoutStart).with_args(0),
        hw_call(kGpuTimeoutCheck).with_args(0))
HW_BODY(func_8007CCD4) {
  HW_BEGIN(func_8007CCD4);
  GPU_COPY_HEAD()
  GPU_COPY_WAIT(1, gpu_ports::kGpuReady)
  send_command(ctx, kLoadCopy);
  while (r[s2] != 0) {
    gpu_ports::write(ctx, gpu_ports::kGp0, hw_lw(ctx, r[s1], v1), v0);
    r[s1] += 4;
    r[s2] -= 1;
    hw_cycles(ctx, 3);  // est: the address, the count, the branch
    HW_LOOP_SAFE_POINT();
  }
  GPU_COPY_TAIL(kLoadCopy)
  HW_END();
}

// VRAM to RAM: once the GPU can send, the rest words are read from GPUREAD
// first.
HW_GAME(8007CF10, kDriverWriteControl, HW_NO_FLAGS, hw_call(kGpuTimeoutStart).with_args(0),
        hw_call(kGpuTimeoutCheck).with_args(0), hw_call(kGpuTimeoutCheck).with_args(0))
HW_BODY(func_8007CF10) {
  HW_BEGIN(func_8007CF10);
  GPU_COPY_HEAD()
  GPU_COPY_WAIT(1, gpu_ports::kGpuReady)
  send_command(ctx, kStoreCopy);
  GPU_COPY_WAIT(2, gpu_ports::kGpuSending)
  while (r[s2] != 0) {
    hw_sw(ctx, r[s1], gpu_ports::read(ctx, gpu_ports::kGp0, v1));
    r[s1] += 4;
    r[s2] -= 1;
    hw_cycles(ctx, 4);  // est: the store, the address, the count, the branch
    HW_LOOP_SAFE_POINT();
  }
  GPU_COPY_TAIL(kStoreCopy)
  HW_END();
}

#undef GPU_COPY_HEAD
#undef GPU_COPY_WAIT
#undef GPU_COPY_TAIL

HW_PART_END(game_gpu_library_driver_rectangles)
