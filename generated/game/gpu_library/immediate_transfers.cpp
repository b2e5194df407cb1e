// The driver's immediate transfers: a VRAM load, store or move or a packet
// list handed to the GPU at once, bypassing the command queue. Each waits
// under the driver's time-out (started in line, as the time-out start does)
// until DMA channel 2 is idle and the GPU ready, makes its own completion
// routine channel 2's callback, and calls the driver routine its queued form
// names; that completion routine puts the queue runner back as the callback.
//
// Timing basis: the described steps, not listings; each stretch is charged
// an estimate of the instructions a compiler makes of them (loads timed by
// their helpers), erring low; each wait pass is charged at least its tests.
#include "generated/game/gpu_library/game_rect.h"
#include "generated/game/gpu_library/gpu_driver.h"
#include "generated/game/gpu_library/gpu_ports.h"
#include "generated/game/gpu_library/gpu_queue.h"
#include "generated/game/gpu_library/gpu_state.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_gpu_library_immediate_transfers)

namespace {
using gpu_ports::channel_busy;
using gpu_ports::gpu_ready;
constexpr uint32_t kLoadName = 0x800117C8u, kStoreName = 0x800116ECu, kMoveName = 0x800116F8u,
                   kListFormat = 0x80011734u;
constexpr uint32_t kDmaGpu = 2;

constexpr hw::Frame kTransferFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
constexpr hw::Frame kMoveFrame{32, {{s0, 16}, {s1, 20}, {s2, 24}, {ra, 28}}};
constexpr hw::Frame kListFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kDoneFrame{24, {{ra, 16}}};


// An image transfer: the rectangle check's name and the driver slot.
struct Transfer {
  uint32_t end, name, slot;
};
constexpr Transfer kLoad{kStoreImageNow, kLoadName, gpu_driver::kLoadImage};
constexpr Transfer kStore{kMoveImageNow, kStoreName, gpu_driver::kStoreImage};
}  // namespace

// The common wait through call points K to K + 3: the time-out started in
// line; while channel 2 is busy, or idle with the GPU not ready, a time-out
// check (-1 when it expired); then the completion routine installed.
#define GPU_IMMEDIATE_WAIT(K)                                                                                  \
  r[a0] = 0xFFFFFFFFu;                                                                                         \
  hw_cycles(ctx, 2); /* est: the call and the argument in its delay slot */                                   \
  HW_CALL(K, kVblankWait);                                                                                     \
  hw_sw(ctx, gpu_queue::kTimeoutDeadline, r[v0] + gpu_queue::kTimeoutBlanks);                                  \
  hw_sw(ctx, gpu_queue::kTimeoutPolls, 0);                                                                     \
  hw_cycles(ctx, 4); /* est: the sum, the upper half, two stores */                                           \
  while (true) {                                                                                               \
    if (channel_busy(ctx)) {                                                                                   \
      hw_cycles(ctx, 2); /* est: the call and its delay slot */                                               \
      HW_CALL((K) + 1, kGpuTimeoutCheck);                                                                      \
      hw_cycles(ctx, 2); /* est: the test and its delay slot */                                               \
      if (r[v0] != 0) goto failed;                                                                          \
      continue;                                                                                                \
    }                                                                                                          \
    if (gpu_ready(ctx)) break;                                                                                 \
    hw_cycles(ctx, 2); /* est: the call and its delay slot */                                                 \
    HW_CALL((K) + 2, kGpuTimeoutCheck);                                                                        \
    hw_cycles(ctx, 2); /* est: the test and its delay slot */                                                 \
    if (r[v0] != 0) goto failed;                                                                            \
  }                                                                                                            \
  r[a0] = kDmaGpu;                                                                                             \
  r[a1] = kImmediateTransferDone;                                                                              \
  hw_cycles(ctx, 4); /* est: the arguments' halves, the call and its delay slot */                            \
  HW_CALL((K) + 3, kIrqCallSetDmaCallback)

#define GPU_WAIT_POINTS                                                                                        \
  hw_call(kVblankWait).with_args(1), hw_call(kGpuTimeoutCheck).with_args(0),                                   \
      hw_call(kGpuTimeoutCheck).with_args(0), hw_call(kIrqCallSetDmaCallback).with_args(2)

#define GPU_TIMED_OUT_AND_DONE(FRAME)                                                                          \
  r[v0] = 0;                                                                                                   \
  hw_cycles(ctx, 1); /* est: the result */                                                                    \
  goto done;                                                                                                   \
  failed:                                                                                                      \
  r[v0] = 0xFFFFFFFFu;                                                                                         \
  hw_cycles(ctx, 1); /* est: the result */                                                                    \
  done:                                                                                                        \
  hw_frame_close(ctx, FRAME);                                                                                  \
  hw_cycles(ctx, 1); /* est: the return */                                                                    \
  HW_RETURN()

// Load (a0 rectangle, a1 RAM source) and store (a1 RAM destination): the
// driver routine on the caller's own rectangle. 0, or -1 on time-out.
#define GPU_IMMEDIATE_TRANSFER(HEX, P)                                                                         \
  HW_GAME(HEX, P.end, HW_NO_FLAGS, hw_call(kCheckRect).with_args(2), GPU_WAIT_POINTS, hw_call_reg())           \
  HW_BODY(func_##HEX) {                                                                                        \
    HW_BEGIN(func_##HEX);                                                                                      \
    hw_frame_open(ctx, kTransferFrame);                                                                        \
    r[s0] = r[a0];                                                                                             \
    r[s1] = r[a1];                                                                                             \
    r[a0] = P.name;                                                                                            \
    r[a1] = r[s0];                                                                                             \
    hw_cycles(ctx, 6); /* est: the copies, the name's halves, the call */                                     \
    HW_CALL(0, kCheckRect);                                                                                    \
    GPU_IMMEDIATE_WAIT(1);                                                                                     \
    r[v0] = gpu_driver::slot_routine(ctx, P.slot, v0);                                                         \
    r[a0] = r[s0];                                                                                             \
    r[a1] = r[s1];                                                                                             \
    hw_cycles(ctx, 3); /* est: the arguments, the call */                                                     \
    HW_CALL_REG(5, r[v0]);                                                                                     \
    GPU_TIMED_OUT_AND_DONE(kTransferFrame);                                                                    \
    HW_END();                                                                                                  \
  }

GPU_IMMEDIATE_TRANSFER(8007DC28, kLoad)
GPU_IMMEDIATE_TRANSFER(8007DD14, kStore)
#undef GPU_IMMEDIATE_TRANSFER

// Move (a0 source rectangle, a1 destination x, a2 destination y): after the
// wait (the completion routine installed), an empty rectangle gives -1;
// otherwise the move packet's last three words are filled and the driver's
// list transfer sends it. 0, or -1.
HW_GAME(8007DE00, kDrawListNow, HW_NO_FLAGS, hw_call(kCheckRect).with_args(2), GPU_WAIT_POINTS, hw_call_reg())
HW_BODY(func_8007DE00) {
  HW_BEGIN(func_8007DE00);
  hw_frame_open(ctx, kMoveFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[s2] = r[a2];
  r[a0] = kMoveName;
  r[a1] = r[s0];
  hw_cycles(ctx, 7);  // est: the copies, the name's halves, the call
  HW_CALL(0, kCheckRect);
  GPU_IMMEDIATE_WAIT(1);
  if (gpu_state::empty_rect(ctx, r[s0])) goto failed;
  gpu_state::fill_move_packet(ctx, r[s0], r[s1], r[s2]);
  r[v0] = gpu_driver::slot_routine(ctx, gpu_driver::kSendList, v0);
  r[a0] = gpu_state::kMovePacket;
  hw_cycles(ctx, 3);  // est: the packet's halves, the call
  HW_CALL_REG(5, r[v0]);
  GPU_TIMED_OUT_AND_DONE(kMoveFrame);
  HW_END();
}

// List drawing (a0 first packet): the queued form's trace at level 2, the
// wait, then the driver's list transfer. 0, or -1 on time-out.
HW_GAME(8007DF44, kImmediateTransferDone, HW_NO_FLAGS, hw_call_reg(), GPU_WAIT_POINTS, hw_call_reg())
HW_BODY(func_8007DF44) {
  HW_BEGIN(func_8007DF44);
  hw_frame_open(ctx, kListFrame);
  r[s0] = r[a0];
  hw_cycles(ctx, 2);  // est: the copy, the state's upper half
  if (gpu_state::tracing(ctx)) {
    gpu_state::load_print_hook(ctx);
    r[a0] = kListFormat;
    r[a1] = r[s0];
    HW_CALL_REG(0, r[v0]);
  }
  GPU_IMMEDIATE_WAIT(1);
  r[v0] = gpu_driver::slot_routine(ctx, gpu_driver::kSendList, v0);
  r[a0] = r[s0];
  hw_cycles(ctx, 2);  // est: the argument, the call
  HW_CALL_REG(5, r[v0]);
  GPU_TIMED_OUT_AND_DONE(kListFrame);
  HW_END();
}

#undef GPU_IMMEDIATE_WAIT
#undef GPU_WAIT_POINTS
#undef GPU_TIMED_OUT_AND_DONE

// Channel 2's completion routine after an immediate transfer: the queue
// runner is the callback again; queued commands wait for its next call.
HW_GAME(8007E040, kGpuByteFill, HW_NO_FLAGS, hw_call(kIrqCallSetDmaCallback).with_args(2))
HW_BODY(func_8007E040) {
  HW_BEGIN(func_8007E040);
  hw_frame_open(ctx, kDoneFrame);
  r[a0] = kDmaGpu;
  r[a1] = kGpuQueueRunner;
  hw_cycles(ctx, 4);  // est: the arguments' halves, the call and its delay slot
  HW_CALL(0, kIrqCallSetDmaCallback);
  hw_frame_close(ctx, kDoneFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_gpu_library_immediate_transfers)
