// The front of the GPU library: its reset (full: the state block rebuilt, the
// interrupt manager started, the driver reset and the GPU type read; light:
// only the driver's reset slot), the debug-level, queue-mode and
// draw-completion-callback setters, the display switch, the draw
// synchronisation, and the library's byte fill and A0 call 0x49 stub.
//
// Debug messages go through the print hook of GameGpuState (a register call)
// only at debug level 2 and above; the reset's banner goes through the
// formatted print at any level.
//
// Timing basis: the described steps, not listings; each stretch is charged
// an estimate of the instructions a compiler makes of them (loads timed by
// their helpers), erring low.
#include "generated/game/gpu_library/gpu_driver.h"
#include "generated/game/gpu_library/gpu_state.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_gpu_library_state_and_reset)

namespace {
using namespace gpu_state;
constexpr uint32_t kBannerFormat = 0x800115ECu, kBannerValue = 0x8009EE40u;
constexpr uint32_t kLightResetFormat = 0x8001160Cu, kDebugLevelFormat = 0x80011620u,
                   kQueueModeFormat = 0x8001164Cu, kCallbackFormat = 0x80011660u, kDisplayFormat = 0x8001167Cu,
                   kDrawSyncFormat = 0x80011690u;
constexpr uint32_t kDisplayOff = 0x03000001u, kDisplayOn = 0x03000000u;
constexpr uint32_t kDmaGpu = 2;

constexpr hw::Frame kResetFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
constexpr hw::Frame kQueueModeFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
constexpr hw::Frame kOneFrame{24, {{s0, 16}, {ra, 20}}};
}  // namespace

// Reset. Modes (a0 AND 7) 0 and 3 print the banner and do the full reset, 5
// the full reset without it, the others only the driver's light reset. The
// whole a0 goes to the low-level reset and the trace.
HW_GAME(8007B190, kSetGpuDebugLevel, HW_NO_FLAGS, hw_call(kGameFormattedPrint).with_args(3), hw_call_reg(),
        hw_call_reg(), hw_call(kGpuByteFill).with_args(3), hw_call(kIrqCallStart).with_args(0),
        hw_call(kA0Call49).with_args(1), hw_call(kGpuLowLevelReset).with_args(1), hw_call(kGpuByteFill).with_args(3),
        hw_call(kGpuByteFill).with_args(3))
HW_BODY(func_8007B190) {
  HW_BEGIN(func_8007B190);
  hw_frame_open(ctx, kResetFrame);
  r[s0] = r[a0];
  r[s1] = r[a0] & 7u;
  hw_cycles(ctx, 4);  // est: the copy, the mask, the compare with 0 and its branch
  if (r[s1] == 0 || r[s1] == 3) {
    r[a0] = kBannerFormat;
    r[a1] = kBannerValue;
    r[a2] = kGpuType;
    hw_cycles(ctx, 8);  // est: the second compare, the three arguments' halves, the call and its delay slot
    HW_CALL(0, kGameFormattedPrint);
  } else {
    hw_cycles(ctx, 4);  // est: the compares with 3 and 5 and their branches
    if (r[s1] != 5) {
      if (tracing(ctx)) {
        load_print_hook(ctx);
        r[a0] = kLightResetFormat;
        r[a1] = r[s0];
        HW_CALL_REG(1, r[v0]);
      }
      r[v0] = gpu_driver::slot_routine(ctx, gpu_driver::kReset, v0);
      r[a0] = 1;
      hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
      HW_CALL_REG(2, r[v0]);
      goto done;
    }
  }
  // The full reset.
  r[a0] = kGpuType;
  r[a1] = 0;
  r[a2] = kResetSpan;
  hw_cycles(ctx, 5);  // est: the arguments, the call and its delay slot
  HW_CALL(3, kGpuByteFill);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(4, kIrqCallStart);
  hw_cycles(ctx, 1);  // est: the state's upper half
  r[a0] = hw_lw(ctx, kDriver, a0);
  r[v0] = 0x00FFFFFFu;
  r[a0] &= r[v0];
  hw_cycles(ctx, 5);  // est: the mask's halves, the and, the call and its delay slot
  HW_CALL(5, kA0Call49);
  r[a0] = r[s0];
  hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
  HW_CALL(6, kGpuLowLevelReset);
  hw_sb(ctx, kGpuType, r[v0]);
  hw_sb(ctx, kQueueMode, 1);
  r[v0] = hw_lbu(ctx, kGpuType, v0) << 2;
  r[v1] = hw_lhu(ctx, kWidthTable + r[v0], v1);
  hw_sh(ctx, kVramWidth, r[v1]);
  r[v1] = hw_lhu(ctx, kHeightTable + r[v0], v1);
  hw_sh(ctx, kVramHeight, r[v1]);
  r[a0] = kDrawEnvCopy;
  r[a1] = 0xFFu;
  r[a2] = kDrawEnvSize;
  hw_cycles(ctx, 16);  // est: the halves, the stores, the index, the table addresses, the arguments, the call
  HW_CALL(7, kGpuByteFill);
  r[a0] = kDispEnvCopy;
  r[a1] = 0xFFu;
  r[a2] = kDispEnvSize;
  hw_cycles(ctx, 5);  // est: the arguments, the call and its delay slot
  HW_CALL(8, kGpuByteFill);
  hw_cycles(ctx, 1);  // est: the state's upper half
  r[v0] = hw_lbu(ctx, kGpuType, v0);
done:
  hw_frame_close(ctx, kResetFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Debug level: the low byte of a0; a nonzero level is announced with the
// level, the GPU type and the display flag. Returns the previous level.
HW_GAME(8007B304, kSetGpuQueueMode, HW_NO_FLAGS, hw_call_reg())
HW_BODY(func_8007B304) {
  HW_BEGIN(func_8007B304);
  hw_frame_open(ctx, kOneFrame);
  hw_cycles(ctx, 1);  // est: the state's upper half
  r[s0] = hw_lbu(ctx, kDebugLevel, s0);
  hw_sb(ctx, kDebugLevel, r[a0]);
  hw_cycles(ctx, 4);  // est: the store, the mask, the test and its delay slot
  if ((r[a0] & 0xFFu) != 0) {
    load_print_hook(ctx);
    r[a0] = kDebugLevelFormat;
    r[a1] = hw_lbu(ctx, kDebugLevel, a1);
    r[a2] = hw_lbu(ctx, kGpuType, a2);
    r[a3] = hw_lbu(ctx, kDisplayModeFlag, a3);
    HW_CALL_REG(0, r[v0]);
  }
  r[v0] = r[s0];
  hw_cycles(ctx, 1);  // est: the result
  hw_frame_close(ctx, kOneFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Queue mode: a change stops the drawing through the driver's reset slot,
// stores the new mode and removes DMA channel 2's completion callback (the
// queue puts it back when it next queues). Returns the previous mode.
HW_GAME(8007B360, kGpuDebugLevel, HW_NO_FLAGS, hw_call_reg(), hw_call_reg(),
        hw_call(kIrqCallSetDmaCallback).with_args(2))
HW_BODY(func_8007B360) {
  HW_BEGIN(func_8007B360);
  hw_frame_open(ctx, kQueueModeFrame);
  r[s1] = r[a0];
  hw_cycles(ctx, 2);  // est: the copy, the state's upper half
  r[s0] = hw_lbu(ctx, kQueueMode, s0);
  if (tracing(ctx)) {
    load_print_hook(ctx);
    r[a0] = kQueueModeFormat;
    r[a1] = r[s1];
    HW_CALL_REG(0, r[v0]);
  }
  hw_cycles(ctx, 2);  // est: the compare and its delay slot
  if (r[s1] != r[s0]) {
    r[v0] = gpu_driver::slot_routine(ctx, gpu_driver::kReset, v0);
    r[a0] = 1;
    hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
    HW_CALL_REG(1, r[v0]);
    hw_sb(ctx, kQueueMode, r[s1]);
    r[a0] = kDmaGpu;
    r[a1] = 0;
    hw_cycles(ctx, 6);  // est: the upper half, the store, the arguments, the call and its delay slot
    HW_CALL(2, kIrqCallSetDmaCallback);
  }
  r[v0] = r[s0];
  hw_cycles(ctx, 1);  // est: the result
  hw_frame_close(ctx, kQueueModeFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(8007B404, kSetDrawDoneCallback, HW_LEAF)
HW_BODY(func_8007B404) {
  HW_BEGIN(func_8007B404);
  hw_cycles(ctx, 1);  // est: the state's upper half
  r[v0] = hw_lbu(ctx, kDebugLevel, v0);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Draw-completion callback: read and replaced without masking interrupts.
HW_GAME(8007B414, kSwitchDisplay, HW_NO_FLAGS, hw_call_reg())
HW_BODY(func_8007B414) {
  HW_BEGIN(func_8007B414);
  hw_frame_open(ctx, kOneFrame);
  r[s0] = r[a0];
  hw_cycles(ctx, 1);  // est: the copy
  if (tracing(ctx)) {
    load_print_hook(ctx);
    r[a0] = kCallbackFormat;
    r[a1] = r[s0];
    HW_CALL_REG(0, r[v0]);
  }
  hw_cycles(ctx, 1);  // est: the state's upper half
  r[v0] = hw_lw(ctx, kDrawDoneCallback, v0);
  hw_sw(ctx, kDrawDoneCallback, r[s0]);
  hw_cycles(ctx, 1);  // est: the store
  hw_frame_close(ctx, kOneFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Display switch: off invalidates the display-environment copy, so the next
// put sends everything again.
HW_GAME(8007B474, kDrawSync, HW_NO_FLAGS, hw_call_reg(), hw_call(kGpuByteFill).with_args(3), hw_call_reg())
HW_BODY(func_8007B474) {
  HW_BEGIN(func_8007B474);
  hw_frame_open(ctx, kOneFrame);
  r[s0] = r[a0];
  hw_cycles(ctx, 1);  // est: the copy
  if (tracing(ctx)) {
    load_print_hook(ctx);
    r[a0] = kDisplayFormat;
    r[a1] = r[s0];
    HW_CALL_REG(0, r[v0]);
  }
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[s0] == 0) {
    r[a0] = kDispEnvCopy;
    r[a1] = 0xFFu;
    r[a2] = kDispEnvSize;
    hw_cycles(ctx, 5);  // est: the arguments, the call and its delay slot
    HW_CALL(1, kGpuByteFill);
  }
  r[v0] = gpu_driver::slot_routine(ctx, gpu_driver::kWriteControl, v0);
  r[a0] = r[s0] == 0 ? kDisplayOff : kDisplayOn;
  hw_cycles(ctx, 5);  // est: the test, the word's halves, the call and its delay slot
  HW_CALL_REG(2, r[v0]);
  hw_frame_close(ctx, kOneFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Draw synchronisation: the driver's sync slot with the caller's mode.
HW_GAME(8007B50C, kCheckRect, HW_NO_FLAGS, hw_call_reg(), hw_call_reg())
HW_BODY(func_8007B50C) {
  HW_BEGIN(func_8007B50C);
  hw_frame_open(ctx, kOneFrame);
  r[s0] = r[a0];
  hw_cycles(ctx, 1);  // est: the copy
  if (tracing(ctx)) {
    load_print_hook(ctx);
    r[a0] = kDrawSyncFormat;
    r[a1] = r[s0];
    HW_CALL_REG(0, r[v0]);
  }
  r[v0] = gpu_driver::slot_routine(ctx, gpu_driver::kSync, v0);
  r[a0] = r[s0];
  hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
  HW_CALL_REG(1, r[v0]);
  hw_frame_close(ctx, kOneFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Byte fill: count bytes (unsigned) of the low byte of a1 from a0 upward; the
// count runs down to -1, which is the result.
HW_GAME(8007E068, 0x8007E068u + 4 * 9, HW_LEAF)  // the entry + 4 x 9 instructions
HW_BODY(func_8007E068) {
  HW_BEGIN(func_8007E068);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  while (r[a2] != 0) {
    hw_sb(ctx, r[a0], r[a1]);
    r[a0] += 1;
    r[a2] -= 1;
    hw_cycles(ctx, 5);  // est: the store, the pointer, the count, the branch and its delay slot
    HW_LOOP_SAFE_POINT();
  }
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// A0 call 0x49: the kernel returns straight to the stub's caller.
HW_GAME_KERNEL_CALL_INTO_NEXT(8007E090, kLoadTexture, 0xA0u, 0x49u)

HW_PART_END(game_gpu_library_state_and_reset)
