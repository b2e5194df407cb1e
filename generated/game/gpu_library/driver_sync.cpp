// The GPU driver's synchronisation (wait until everything queued has been
// drawn, or ask how much is left), its single time-out (started by one
// routine, checked by every wait: the vertical-blank count more than 240 past
// the start, or more than 983,040 checks), the recovery when it expires (a
// report through the formatted print, the ring emptied, DMA channel 2
// stopped, the GPU's command buffer reset), the low-level reset by mode and
// the GPU type detection.
//
// The reset and the recovery change the ring and the registers with every
// interrupt masked; the waits mask nothing.
//
// Timing basis: the described steps, not listings; each stretch is charged
// an estimate of the instructions a compiler makes of them (loads timed by
// their helpers), erring low; each wait pass is charged at least its tests.
#include "generated/game/gpu_library/gpu_ports.h"
#include "generated/game/gpu_library/gpu_queue.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_gpu_library_driver_sync)

namespace {
using namespace gpu_queue;
using gpu_ports::channel_busy;
using gpu_ports::gpu_ready;
constexpr uint32_t kReportFormat = 0x80011794u;
constexpr uint32_t kGpuReset = 0x00000000u, kResetBuffer = 0x01000000u, kAcknowledge = 0x02000000u,
                   kVersionQuery = 0x10000007u, kDrawModeCommand = 0xE1001000u, kGp1Command09 = 0x09000001u;
constexpr uint32_t kVersion2 = 2;

constexpr hw::Frame kOneFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kStartFrame{24, {{ra, 16}}};
constexpr hw::Frame kCheckFrame{32, {{ra, 24}}};

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }

// The ring emptied (the read index first), channel 2 stopped and enabled;
// the GP1 words follow by mode.
void empty_ring(CPUState* ctx) {
  hw_sw(ctx, kReadIndex, 0);
  hw_sw(ctx, kWriteIndex, hw_lw(ctx, kReadIndex, hw::regs::v0));
  hw_cycles(ctx, 3);  // est: the upper half, two stores
}
void stop_channel(CPUState* ctx) {
  gpu_ports::write(ctx, gpu_ports::kDma2Control, gpu_ports::kChannel2Stop, hw::regs::v0);
  const uint32_t enable = gpu_ports::read(ctx, gpu_ports::kDmaEnable, hw::regs::v1);
  gpu_ports::write(ctx, gpu_ports::kDmaEnable, enable | gpu_ports::kChannel2Enable, hw::regs::v0);
  hw_cycles(ctx, 2);  // est: the constant, the or
}
}  // namespace

// Synchronisation: a0 = 0 waits until the ring is empty (kicking the runner),
// channel 2 idle and the GPU ready: 0, or -1 on time-out. Otherwise a query:
// the number queued (the runner kicked once when there are any), or for an
// empty ring 0 when idle and 1 while channel 2 is busy or the GPU not ready.
HW_GAME(8007D8D4, kGpuTimeoutStart, HW_NO_FLAGS, hw_call(kGpuTimeoutStart).with_args(0),
        hw_call(kGpuQueueRunner).with_args(0), hw_call(kGpuTimeoutCheck).with_args(0),
        hw_call(kGpuTimeoutCheck).with_args(0), hw_call(kGpuTimeoutCheck).with_args(0),
        hw_call(kGpuQueueRunner).with_args(0))
HW_BODY(func_8007D8D4) {
  HW_BEGIN(func_8007D8D4);
  hw_frame_open(ctx, kOneFrame);
  r[s0] = r[a0];
  hw_cycles(ctx, 3);  // est: the copy, the test and its delay slot
  if (r[s0] == 0) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(0, kGpuTimeoutStart);
    while (queued(ctx) != 0) {
      hw_cycles(ctx, 2);  // est: the call and its delay slot
      HW_CALL(1, kGpuQueueRunner);
      hw_cycles(ctx, 2);  // est: the call and its delay slot
      HW_CALL(2, kGpuTimeoutCheck);
      hw_cycles(ctx, 2);  // est: the test and its delay slot
      if (r[v0] != 0) goto timed_out;
    }
    while (true) {
      if (channel_busy(ctx)) {
        hw_cycles(ctx, 2);  // est: the call and its delay slot
        HW_CALL(3, kGpuTimeoutCheck);
        hw_cycles(ctx, 2);  // est: the test and its delay slot
        if (r[v0] != 0) goto timed_out;
        continue;
      }
      if (gpu_ready(ctx)) break;
      hw_cycles(ctx, 2);  // est: the call and its delay slot
      HW_CALL(4, kGpuTimeoutCheck);
      hw_cycles(ctx, 2);  // est: the test and its delay slot
      if (r[v0] != 0) goto timed_out;
    }
    r[v0] = 0;
    hw_cycles(ctx, 1);  // est: the result
    goto done;
  timed_out:
    r[v0] = 0xFFFFFFFFu;
    hw_cycles(ctx, 2);  // est: the result, the jump to the epilogue
    goto done;
  }
  r[s0] = queued(ctx);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[s0] != 0) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(5, kGpuQueueRunner);
  }
  if (!channel_busy(ctx) && gpu_ready(ctx)) {
    r[v0] = r[s0];
  } else {
    r[v0] = r[s0] != 0 ? r[s0] : 1u;
    hw_cycles(ctx, 3);  // est: the test, its delay slot, the result
  }
  hw_cycles(ctx, 1);  // est: the result's move
done:
  hw_frame_close(ctx, kOneFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Time-out start: the deadline 240 vertical blanks on, the checks counted
// from 0. Returns the deadline.
HW_GAME(8007DA10, kGpuTimeoutCheck, HW_NO_FLAGS, hw_call(kVblankWait).with_args(1))
HW_BODY(func_8007DA10) {
  HW_BEGIN(func_8007DA10);
  hw_frame_open(ctx, kStartFrame);
  r[a0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
  HW_CALL(0, kVblankWait);
  r[v0] += kTimeoutBlanks;
  hw_sw(ctx, kTimeoutDeadline, r[v0]);
  hw_sw(ctx, kTimeoutPolls, 0);
  hw_cycles(ctx, 4);  // est: the sum, the upper half, two stores
  hw_frame_close(ctx, kStartFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Time-out check: 0 while time remains; once the count has passed the
// deadline or more than 983,040 checks were made before this one, the
// report, then the recovery with every interrupt masked, and -1.
HW_GAME(8007DA44, kGpuTypeDetect, HW_NO_FLAGS, hw_call(kVblankWait).with_args(1),
        hw_call(kGameFormattedPrint), hw_call(kIrqSetMask).with_args(1), hw_call(kIrqSetMask).with_args(1))
HW_BODY(func_8007DA44) {
  HW_BEGIN(func_8007DA44);
  hw_frame_open(ctx, kCheckFrame);
  r[a0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
  HW_CALL(0, kVblankWait);
  r[v1] = hw_lw(ctx, kTimeoutDeadline, v1);
  hw_cycles(ctx, 4);  // est: the upper half, the compare, its branch and delay slot
  if (s32(r[v1]) >= s32(r[v0])) {
    r[v1] = hw_lw(ctx, kTimeoutPolls, v1);
    hw_sw(ctx, kTimeoutPolls, r[v1] + 1);
    hw_cycles(ctx, 6);  // est: the increment, the store, the limit's halves, the compare and its branch
    if (s32(r[v1]) <= s32(kTimeoutChecks)) {
      r[v0] = 0;
      hw_cycles(ctx, 1);  // est: the result
      goto done;
    }
  }
  r[a1] = queued(ctx);
  r[a2] = gpu_ports::read(ctx, gpu_ports::kGp1, a2);
  r[a3] = gpu_ports::read(ctx, gpu_ports::kDma2Control, a3);
  hw_sw(ctx, r[sp] + 16, gpu_ports::read(ctx, gpu_ports::kDma2Address, v0));
  r[a0] = kReportFormat;
  hw_cycles(ctx, 5);  // est: the store, the format's halves, the call and its delay slot
  HW_CALL(1, kGameFormattedPrint);
  r[a0] = 0;
  hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
  HW_CALL(2, kIrqSetMask);
  hw_sw(ctx, kResetMask, r[v0]);
  empty_ring(ctx);
  stop_channel(ctx);
  gpu_ports::write(ctx, gpu_ports::kGp1, kAcknowledge, v0);
  gpu_ports::write(ctx, gpu_ports::kGp1, kResetBuffer, v0);
  r[a0] = hw_lw(ctx, kResetMask, a0);
  hw_cycles(ctx, 5);  // est: the store, the words' upper halves, the call and its delay slot
  HW_CALL(3, kIrqSetMask);
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 1);  // est: the result
done:
  hw_frame_close(ctx, kCheckFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Low-level reset, mode a0 (its low three bits select): the ring emptied in
// every mode; 0 and 5 stop channel 2, reset the GPU and clear the ring's
// slots; 1 and 3 stop channel 2, acknowledge the GPU interrupt and reset the
// command buffer; the others touch no register. Mode 0 returns the GPU type,
// the others 0.
HW_GAME(8007D798, kGpuDriverSync, HW_NO_FLAGS, hw_call(kIrqSetMask).with_args(1),
        hw_call(kGpuByteFill).with_args(3), hw_call(kIrqSetMask).with_args(1), hw_call(kGpuTypeDetect).with_args(1))
HW_BODY(func_8007D798) {
  HW_BEGIN(func_8007D798);
  hw_frame_open(ctx, kOneFrame);
  r[s0] = r[a0];
  r[a0] = 0;
  hw_cycles(ctx, 3);  // est: the copy, the call and the argument in its delay slot
  HW_CALL(0, kIrqSetMask);
  hw_sw(ctx, kResetMask, r[v0]);
  empty_ring(ctx);
  r[v0] = r[s0] & 7u;
  hw_cycles(ctx, 5);  // est: the store, the mask, the compares and their branches
  if (r[v0] == 0 || r[v0] == 5) {
    stop_channel(ctx);
    gpu_ports::write(ctx, gpu_ports::kGp1, kGpuReset, v0);
    r[a0] = kRing;
    r[a1] = 0;
    r[a2] = kRingSize;
    hw_cycles(ctx, 6);  // est: the arguments' halves, the call and its delay slot
    HW_CALL(1, kGpuByteFill);
  } else if (r[v0] == 1 || r[v0] == 3) {
    stop_channel(ctx);
    gpu_ports::write(ctx, gpu_ports::kGp1, kAcknowledge, v0);
    gpu_ports::write(ctx, gpu_ports::kGp1, kResetBuffer, v0);
    hw_cycles(ctx, 4);  // est: the compares, the words' upper halves
  }
  r[a0] = hw_lw(ctx, kResetMask, a0);
  hw_cycles(ctx, 3);  // est: the upper half, the call and its delay slot
  HW_CALL(2, kIrqSetMask);
  hw_cycles(ctx, 3);  // est: the mask, the test and its delay slot
  if ((r[s0] & 7u) == 0) {
    r[a0] = r[s0];
    hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
    HW_CALL(3, kGpuTypeDetect);
  } else {
    r[v0] = 0;
    hw_cycles(ctx, 1);  // est: the result
  }
  hw_frame_close(ctx, kOneFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// GPU type from the version query: version 2 gives 1, or 2 (with GP1 command
// 0x09 sent) when bit 3 of the mode is set; any other version gives 0 after
// a draw-mode word built from the status.
HW_GAME(8007DB88, kLoadImageNow, HW_LEAF)
HW_BODY(func_8007DB88) {
  HW_BEGIN(func_8007DB88);
  gpu_ports::write(ctx, gpu_ports::kGp1, kVersionQuery, v1);
  r[v0] = gpu_ports::read(ctx, gpu_ports::kGp0, v0) & 0x00FFFFFFu;
  hw_cycles(ctx, 5);  // est: the mask's halves, the and, the compare and its delay slot
  if (r[v0] != kVersion2) {
    r[v0] = kDrawModeCommand | (gpu_ports::read(ctx, gpu_ports::kGp1, v0) & 0x3FFFu);
    gpu_ports::write(ctx, gpu_ports::kGp0, r[v0], v1);
    (void)gpu_ports::read(ctx, gpu_ports::kGp0, v0);
    r[v0] = 0;
    hw_cycles(ctx, 6);  // est: the mask, the word's halves, the or, the return and the result
    HW_RETURN();
  }
  hw_cycles(ctx, 3);  // est: the bit's test and its delay slot
  if (r[a0] & 8u) {
    gpu_ports::write(ctx, gpu_ports::kGp1, kGp1Command09, v1);
    r[v0] = 2;
    hw_cycles(ctx, 3);  // est: the word's halves, the result
  } else {
    r[v0] = 1;
    hw_cycles(ctx, 1);  // est: the result
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_gpu_library_driver_sync)
