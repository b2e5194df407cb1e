// VRAM transfers through the GPU library's command queue: the rectangle check
// (or trace) by the debug level, the two fills, the image load and store, and
// the move within VRAM through the library's move packet. Each hands its
// driver routine to the queue slot with the caller's rectangle and a block
// size for the queue's copy; a bad rectangle is only reported.
//
// Timing basis: the described steps, not listings; each stretch is charged
// an estimate of the instructions a compiler makes of them (loads timed by
// their helpers), erring low.
#include "generated/game/gpu_library/game_rect.h"
#include "generated/game/gpu_library/gpu_driver.h"
#include "generated/game/gpu_library/gpu_state.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_gpu_library_vram_transfers)

namespace {
using namespace gpu_state;
constexpr uint32_t kBadFormat = 0x800116A4u, kRectFormat = 0x800116B0u, kTraceFormat = 0x800116C4u;
constexpr uint32_t kFillName = 0x800116C8u, kFillShownName = 0x800116D4u, kLoadName = 0x800116E0u,
                   kStoreName = 0x800116ECu, kMoveName = 0x800116F8u;
constexpr uint32_t kAllowShown = 0x80000000u;  // colour word bit 31

constexpr hw::Frame kCheckFrame{32, {{s0, 20}, {s1, 24}, {ra, 28}}};
constexpr hw::Frame kQueueFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
constexpr hw::Frame kMoveFrame{32, {{s0, 16}, {s1, 20}, {s2, 24}, {ra, 28}}};

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }

// The check's test at level 1: any of these makes the rectangle bad.
bool bad_rect(CPUState* ctx, uint32_t rect) {
  const int32_t x = s32(hw_lh(ctx, rect + game_rect::kX, hw::regs::a1));
  const int32_t y = s32(hw_lh(ctx, rect + game_rect::kY, hw::regs::a2));
  const int32_t w = s32(hw_lh(ctx, rect + game_rect::kW, hw::regs::a3));
  const int32_t h = s32(hw_lh(ctx, rect + game_rect::kH, hw::regs::t0));
  const int32_t width = s32(hw_lh(ctx, kVramWidth, hw::regs::v0));
  const int32_t height = s32(hw_lh(ctx, kVramHeight, hw::regs::v1));
  hw_cycles(ctx, 20);  // est: the limits' halves, four sums, eight compares and their branches
  return w > width || x + w > width || y > height || y + h > height || w <= 0 || x < 0 || y < 0 || h <= 0;
}

// A fill: the check with its name, the colour word from the low bytes of the
// components, the driver's fill queued on the rectangle.
struct Fill {
  uint32_t end, name, flags;
};
constexpr Fill kFill{kFillVramShown, kFillName, 0};
constexpr Fill kFillShown{kLoadImage, kFillShownName, kAllowShown};

// An image transfer: the check with its name, the driver's routine in `slot`
// queued with the RAM address.
struct Transfer {
  uint32_t end, name, slot;
};
constexpr Transfer kLoad{kStoreImage, kLoadName, gpu_driver::kLoadImage};
constexpr Transfer kStore{kMoveImage, kStoreName, gpu_driver::kStoreImage};
}  // namespace

// The check: at level 1 a bad rectangle is reported with its name and then
// its values; at level 2 every rectangle is traced likewise; other levels are
// silent. The operation goes on in every case.
HW_GAME(8007B574, kFillVram, HW_NO_RESULT, hw_call_reg(), hw_call_reg(), hw_call_reg())
HW_BODY(func_8007B574) {
  HW_BEGIN(func_8007B574);
  hw_frame_open(ctx, kCheckFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  hw_cycles(ctx, 3);  // est: the copies, the state's upper half
  r[v1] = hw_lbu(ctx, kDebugLevel, v1);
  hw_cycles(ctx, 3);  // est: the compare with 1, its branch and delay slot
  if (r[v1] == 1) {
    if (!bad_rect(ctx, r[s1])) goto done;
    r[v0] = hw_lw(ctx, kPrintHook, v0);
    r[a0] = kBadFormat;
    r[a1] = r[s0];
    hw_cycles(ctx, 4);  // est: the load's delay slot, the format's halves, the call's delay slot
    HW_CALL_REG(0, r[v0]);
  } else {
    hw_cycles(ctx, 2);  // est: the compare with 2 and its branch
    if (r[v1] != 2) goto done;
    r[v0] = hw_lw(ctx, kPrintHook, v0);
    r[a0] = kTraceFormat;
    r[a1] = r[s0];
    hw_cycles(ctx, 4);  // est: the load's delay slot, the format's halves, the call's delay slot
    HW_CALL_REG(1, r[v0]);
  }
  r[v0] = hw_lw(ctx, kPrintHook, v0);
  r[a1] = hw_lh(ctx, r[s1] + game_rect::kX, a1);
  r[a2] = hw_lh(ctx, r[s1] + game_rect::kY, a2);
  r[a3] = hw_lh(ctx, r[s1] + game_rect::kW, a3);
  r[v1] = hw_lh(ctx, r[s1] + game_rect::kH, v1);
  hw_sw(ctx, r[sp] + 16, r[v1]);
  r[a0] = kRectFormat;
  hw_cycles(ctx, 5);  // est: the upper half, the store, the format's halves, the call's delay slot
  HW_CALL_REG(2, r[v0]);
done:
  hw_frame_close(ctx, kCheckFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

#define GPU_FILL(HEX, P)                                                                                 \
  HW_GAME(HEX, P.end, HW_NO_FLAGS, hw_call(kCheckRect).with_args(2), hw_call_reg())                      \
  HW_BODY(func_##HEX) {                                                                                  \
    HW_BEGIN(func_##HEX);                                                                                \
    hw_frame_open(ctx, kQueueFrame);                                                                     \
    r[s0] = r[a0];                                                                                       \
    r[s1] = P.flags | (r[a3] & 0xFFu) << 16 | (r[a2] & 0xFFu) << 8 | (r[a1] & 0xFFu);                    \
    r[a0] = P.name;                                                                                      \
    r[a1] = r[s0];                                                                                       \
    hw_cycles(ctx, 13); /* est: the copy, three masks, two shifts, the ors, the name, the call */        \
    HW_CALL(0, kCheckRect);                                                                              \
    gpu_driver::queue_call(ctx, gpu_driver::kFillRect, r[s0], game_rect::kBytes, r[s1]);                 \
    HW_CALL_REG(1, r[v0]);                                                                               \
    hw_frame_close(ctx, kQueueFrame);                                                                    \
    hw_cycles(ctx, 1); /* est: the return */                                                             \
    HW_RETURN();                                                                                         \
    HW_END();                                                                                            \
  }

// Fill: colour word (blue << 16 | green << 8 | red), low bytes only.
GPU_FILL(8007B690, kFill)
// Fill that may draw into the displayed area: colour word bit 31 set.
GPU_FILL(8007B720, kFillShown)
#undef GPU_FILL

#define GPU_TRANSFER(HEX, P)                                                                             \
  HW_GAME(HEX, P.end, HW_NO_FLAGS, hw_call(kCheckRect).with_args(2), hw_call_reg())                      \
  HW_BODY(func_##HEX) {                                                                                  \
    HW_BEGIN(func_##HEX);                                                                                \
    hw_frame_open(ctx, kQueueFrame);                                                                     \
    r[s0] = r[a0];                                                                                       \
    r[s1] = r[a1];                                                                                       \
    r[a0] = P.name;                                                                                      \
    r[a1] = r[s0];                                                                                       \
    hw_cycles(ctx, 6); /* est: the copies, the name's halves, the call */                                \
    HW_CALL(0, kCheckRect);                                                                              \
    gpu_driver::queue_call(ctx, P.slot, r[s0], game_rect::kBytes, r[s1]);                                \
    HW_CALL_REG(1, r[v0]);                                                                               \
    hw_frame_close(ctx, kQueueFrame);                                                                    \
    hw_cycles(ctx, 1); /* est: the return */                                                             \
    HW_RETURN();                                                                                         \
    HW_END();                                                                                            \
  }

// Load: guest RAM into the VRAM rectangle.
GPU_TRANSFER(8007B7B8, kLoad)
// Store: the VRAM rectangle into guest RAM.
GPU_TRANSFER(8007B818, kStore)
#undef GPU_TRANSFER

// Move: an empty rectangle (width or height 0) is refused after the check;
// otherwise the move packet's last three words are filled and the packet is
// queued for the driver's list transfer (the queue copies its 20 bytes).
HW_GAME(8007B878, kClearOrderingTable, HW_NO_FLAGS, hw_call(kCheckRect).with_args(2), hw_call_reg())
HW_BODY(func_8007B878) {
  HW_BEGIN(func_8007B878);
  hw_frame_open(ctx, kMoveFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[s2] = r[a2];
  r[a0] = kMoveName;
  r[a1] = r[s0];
  hw_cycles(ctx, 7);  // est: the copies, the name's halves, the call
  HW_CALL(0, kCheckRect);
  if (empty_rect(ctx, r[s0])) {
    r[v0] = 0xFFFFFFFFu;
    hw_cycles(ctx, 2);  // est: the result and the jump to the epilogue
    goto done;
  }
  fill_move_packet(ctx, r[s0], r[s1], r[s2]);
  gpu_driver::queue_call(ctx, gpu_driver::kSendList, kMovePacket, kMovePacketSize, 0);
  HW_CALL_REG(1, r[v0]);
done:
  hw_frame_close(ctx, kMoveFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_gpu_library_vram_transfers)
