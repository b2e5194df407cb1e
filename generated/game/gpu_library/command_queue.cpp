// The GPU driver's command queue: the queue routine that runs a driver
// routine at once or puts it with a copy of its parameter block into the ring
// of 64 slots, and the queue runner (one guest routine held as four: entry,
// loop, finish, epilogue), which is DMA channel 2's completion callback while
// commands are queued, starts queued commands until one starts a transfer,
// and calls the draw-completion callback once the ring is empty and the
// channel idle.
//
// Both work on the ring with every interrupt masked, each keeping the mask
// it replaced in its own word of GameGpuQueue.
//
// Timing basis: the described steps, not listings; each stretch is charged
// an estimate of the instructions a compiler makes of them (loads timed by
// their helpers), erring low; the GPU-ready polls are charged at least one
// pass of their test per pass.
#include "generated/game/gpu_library/gpu_ports.h"
#include "generated/game/gpu_library/gpu_queue.h"
#include "generated/game/gpu_library/gpu_state.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_gpu_library_command_queue)

namespace {
using namespace gpu_queue;
using gpu_ports::channel_busy;
constexpr uint32_t kDmaGpu = 2;
constexpr hw::Frame kQueueFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {ra, 32}}};
constexpr hw::Frame kRunnerFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }

uint32_t write_index(CPUState* ctx, unsigned rt) { return hw_lw(ctx, kWriteIndex, rt); }
uint32_t read_index(CPUState* ctx, unsigned rt) { return hw_lw(ctx, kReadIndex, rt); }

// Whether the ring is full (the next write slot is the read slot).
bool ring_full(CPUState* ctx) {
  const uint32_t w = write_index(ctx, hw::regs::v0), rd = read_index(ctx, hw::regs::v1);
  hw_cycles(ctx, 5);  // est: the upper half, the increment, the mask, the compare and its delay slot
  return ((w + 1) & kIndexMask) == rd;
}
bool ring_empty(CPUState* ctx) {
  const uint32_t w = write_index(ctx, hw::regs::v0), rd = read_index(ctx, hw::regs::v1);
  hw_cycles(ctx, 3);  // est: the upper half, the compare and its delay slot
  return w == rd;
}
}  // namespace

// The queue routine: a0 routine R, a1 parameter block B, a2 its size S in
// bytes, a3 extra word X. R runs as R(B, X) at once (0) when the queue mode
// is 0, or when the ring is empty, channel 2 idle and no draw-completion
// callback installed; otherwise R is queued with S / 4 words of B copied into
// its slot (B itself for size 0) and the runner is kicked, and the result is
// the number still queued. -1 when the ring stayed full until the time-out.
HW_GAME(8007D288, kGpuQueueRunner, HW_NO_FLAGS, hw_call(kGpuTimeoutStart).with_args(0),
        hw_call(kGpuTimeoutCheck).with_args(0), hw_call(kGpuQueueRunner).with_args(0),
        hw_call(kIrqSetMask).with_args(1), hw_call_reg(), hw_call(kIrqSetMask).with_args(1),
        hw_call(kIrqCallSetDmaCallback).with_args(2), hw_call(kIrqSetMask).with_args(1),
        hw_call(kGpuQueueRunner).with_args(0))
HW_BODY(func_8007D288) {
  HW_BEGIN(func_8007D288);
  hw_frame_open(ctx, kQueueFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[s2] = r[a2];
  r[s3] = r[a3];
  hw_cycles(ctx, 6);  // est: the copies, the call and its delay slot
  HW_CALL(0, kGpuTimeoutStart);
  while (ring_full(ctx)) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(1, kGpuTimeoutCheck);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] != 0) {
      r[v0] = 0xFFFFFFFFu;
      hw_cycles(ctx, 2);  // est: the result, the jump to the epilogue
      goto done;
    }
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(2, kGpuQueueRunner);
  }
  r[a0] = 0;
  hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
  HW_CALL(3, kIrqSetMask);
  hw_sw(ctx, kEnqueueMask, r[v0]);
  hw_sw(ctx, gpu_state::kDrawPending, 1);
  hw_cycles(ctx, 4);  // est: the upper halves, the constant, two stores
  r[v0] = hw_lbu(ctx, gpu_state::kQueueMode, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] == 0 || (ring_empty(ctx) && !channel_busy(ctx) && hw_lw(ctx, gpu_state::kDrawDoneCallback, v0) == 0)) {
    // At once, on the caller's block.
    while (!gpu_ports::gpu_ready(ctx)) HW_LOOP_SAFE_POINT();
    r[a0] = r[s1];
    r[a1] = r[s3];
    hw_cycles(ctx, 6);  // est: the last test, the arguments, the call and its delay slot
    HW_CALL_REG(4, r[s0]);
    r[a0] = hw_lw(ctx, kEnqueueMask, a0);
    hw_cycles(ctx, 3);  // est: the upper half, the call and its delay slot
    HW_CALL(5, kIrqSetMask);
    r[v0] = 0;
    hw_cycles(ctx, 1);  // est: the result
    goto done;
  }
  // Queued: the runner becomes channel 2's completion callback.
  r[a0] = kDmaGpu;
  r[a1] = kGpuQueueRunner;
  hw_cycles(ctx, 5);  // est: the arguments' halves, the call and its delay slot
  HW_CALL(6, kIrqCallSetDmaCallback);
  r[v1] = slot_address(write_index(ctx, v1));
  hw_cycles(ctx, 6);  // est: the slot's multiply by shifts and adds, the ring's halves, the size's test
  if (r[s2] != 0) {
    r[a0] = static_cast<uint32_t>(s32(r[s2]) / 4);
    r[a1] = r[s1];
    r[a2] = r[v1] + kData;
    hw_cycles(ctx, 6);  // est: the rounding toward zero, the shift, the pointers, the count's test
    while (s32(r[a0]) > 0) {
      hw_sw(ctx, r[a2], hw_lw(ctx, r[a1], v0));
      r[a1] += 4;
      r[a2] += 4;
      r[a0] -= 1;
      hw_cycles(ctx, 5);  // est: the store, two pointers, the count, the branch
      HW_LOOP_SAFE_POINT();
    }
    hw_sw(ctx, r[v1] + kArgument, r[v1] + kData);
    hw_cycles(ctx, 2);  // est: the address and the store
  } else {
    hw_sw(ctx, r[v1] + kArgument, r[s1]);
    hw_cycles(ctx, 1);  // est: the store
  }
  hw_sw(ctx, r[v1] + kExtra, r[s3]);
  hw_sw(ctx, r[v1] + kRoutine, r[s0]);
  hw_sw(ctx, kWriteIndex, (write_index(ctx, v0) + 1) & kIndexMask);
  r[a0] = hw_lw(ctx, kEnqueueMask, a0);
  hw_cycles(ctx, 8);  // est: two stores, the increment, the mask, the store, the call and its delay slot
  HW_CALL(7, kIrqSetMask);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(8, kGpuQueueRunner);
  r[v0] = queued(ctx);
done:
  hw_frame_close(ctx, kQueueFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The runner's entry: nothing while channel 2 is busy (1); otherwise every
// interrupt masked, and on into the loop when there is work and the channel
// is still idle.
HW_GAME(8007D538, kGpuQueueRunnerLoop, HW_FALLS_INTO_NEXT, hw_call(kIrqSetMask).with_args(1))
HW_BODY(func_8007D538) {
  HW_BEGIN(func_8007D538);
  hw_frame_open(ctx, kRunnerFrame);
  if (channel_busy(ctx)) {
    r[v0] = 1;
    hw_cycles(ctx, 2);  // est: the result, the jump
    HW_EXIT_TO(kGpuQueueRunnerExit);
  }
  r[a0] = 0;
  hw_cycles(ctx, 2);  // est: the call and the argument in its delay slot
  HW_CALL(0, kIrqSetMask);
  hw_sw(ctx, kRunMask, r[v0]);
  hw_cycles(ctx, 2);  // est: the upper half, the store
  if (ring_empty(ctx) || channel_busy(ctx)) {
    hw_cycles(ctx, 1);  // est: the jump
    HW_EXIT_TO(kGpuQueueRunnerFinish);
  }
  HW_FALL_INTO(kGpuQueueRunnerLoop);
  HW_END();
}

// The loop: starting the last queued command with no draw-completion callback
// installed removes channel 2's callback first; each command runs once the
// GPU is ready, and its slot is released after it returned. A command that
// starts a transfer ends the loop; its completion calls the runner again.
HW_GAME(8007D5AC, kGpuQueueRunnerFinish, HW_PIECE, hw_call(kIrqCallSetDmaCallback).with_args(2), hw_call_reg())
HW_BODY(func_8007D5AC) {
  HW_BEGIN(func_8007D5AC);
  while (true) {
    r[s0] = read_index(ctx, s0);
    r[v0] = write_index(ctx, v0);
    hw_cycles(ctx, 5);  // est: the upper half, the increment, the mask, the compare and its delay slot
    if (((r[s0] + 1) & kIndexMask) == r[v0] && hw_lw(ctx, gpu_state::kDrawDoneCallback, v0) == 0) {
      r[a0] = kDmaGpu;
      r[a1] = 0;
      hw_cycles(ctx, 5);  // est: the test, the arguments, the call and its delay slot
      HW_CALL(0, kIrqCallSetDmaCallback);
    }
    while (!gpu_ports::gpu_ready(ctx)) HW_LOOP_SAFE_POINT();
    r[s1] = slot_address(read_index(ctx, s1));
    r[v0] = hw_lw(ctx, r[s1] + kRoutine, v0);
    r[a0] = hw_lw(ctx, r[s1] + kArgument, a0);
    r[a1] = hw_lw(ctx, r[s1] + kExtra, a1);
    hw_cycles(ctx, 9);  // est: the last test, the slot's multiply by shifts and adds, the ring's halves, the call
    HW_CALL_REG(1, r[v0]);
    hw_sw(ctx, kReadIndex, (read_index(ctx, v0) + 1) & kIndexMask);
    hw_cycles(ctx, 3);  // est: the increment, the mask, the store
    if (ring_empty(ctx) || channel_busy(ctx)) {
      hw_cycles(ctx, 1);  // est: the jump
      HW_EXIT_TO(kGpuQueueRunnerFinish);
    }
    hw_cycles(ctx, 1);  // est: the jump back
  }
  HW_END();
}

// The finish: the mask put back; with the ring empty, channel 2 idle, drawing
// pending and a draw-completion callback installed, the pending flag is
// cleared and the callback called (a0 holds its own address). v0 = the number
// of commands still queued.
HW_GAME(8007D6E8, kGpuQueueRunnerExit, HW_PIECE | HW_FALLS_INTO_NEXT, hw_call(kIrqSetMask).with_args(1),
        hw_call_reg())
HW_BODY(func_8007D6E8) {
  HW_BEGIN(func_8007D6E8);
  r[a0] = hw_lw(ctx, kRunMask, a0);
  hw_cycles(ctx, 3);  // est: the upper half, the call and its delay slot
  HW_CALL(0, kIrqSetMask);
  if (ring_empty(ctx) && !channel_busy(ctx) && hw_lw(ctx, gpu_state::kDrawPending, v0) != 0) {
    r[a0] = hw_lw(ctx, gpu_state::kDrawDoneCallback, a0);
    hw_cycles(ctx, 3);  // est: the pending flag's test, the callback's test and its delay slot
    if (r[a0] != 0) {
      hw_sw(ctx, gpu_state::kDrawPending, 0);
      hw_cycles(ctx, 3);  // est: the store, the call and its delay slot
      HW_CALL_REG(1, r[a0]);
    }
  }
  r[v0] = queued(ctx);
  HW_FALL_INTO(kGpuQueueRunnerExit);
  HW_END();
}

// The runner's epilogue: v0 passes through.
HW_GAME(8007D784, kGpuLowLevelReset, HW_LEAF | HW_PIECE)
HW_BODY(func_8007D784) {
  HW_BEGIN(func_8007D784);
  hw_frame_close(ctx, kRunnerFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_gpu_library_command_queue)
