// The GPU driver's small port routines, each reached through a slot of the
// driver table or called directly by the driver: the GP1 control-word write,
// an empty routine, command words to GP0 through the CPU, the start of a
// linked-list transfer on DMA channel 2, the GPU information query, and a
// shortcut into the command queue that passes the argument itself. Every
// register is reached through its word of GameGpuPorts, loaded afresh.
//
// Timing basis: the described steps and the routines' lengths (5, 2, 16, 18,
// 12 and 9 words), estimated per stretch; loads timed by their helpers.
#include "generated/game/gpu_library/gpu_ports.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_gpu_library_driver_ports)

namespace {
constexpr uint32_t kDmaOff = 0x04000000u, kDmaToGp0 = 0x04000002u;
constexpr uint32_t kListStart = 0x01000401u;  // start, linked list, from RAM
constexpr uint32_t kInfoCommand = 0x10000000u;
constexpr hw::Frame kShortcutFrame{24, {{ra, 16}}};
}  // namespace

// GP1 write: v0 is left holding the port's address.
HW_GAME(8007D190, kDriverNothing, HW_LEAF)
HW_BODY(func_8007D190) {
  HW_BEGIN(func_8007D190);
  hw_cycles(ctx, 1);  // est: the port word's upper half
  r[v0] = hw_lw(ctx, gpu_ports::kGp1, v0);
  hw_cycles(ctx, 1);  // est: the load's delay slot
  hw_sw(ctx, r[v0], r[a0]);
  hw_cycles(ctx, 2);  // est: the return and the store in its delay slot
  HW_RETURN();
  HW_END();
}

// Returns at once; no register changes.
HW_GAME(8007D1A4, kDriverWriteWords, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_8007D1A4) {
  HW_BEGIN(func_8007D1A4);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// GP1 DMA direction off, then a1 words from a0 to GP0 in order; no wait
// (its caller has synchronised). Returns 0.
HW_GAME(8007D1AC, kDriverSendList, HW_LEAF)
HW_BODY(func_8007D1AC) {
  HW_BEGIN(func_8007D1AC);
  gpu_ports::write(ctx, gpu_ports::kGp1, kDmaOff, v1);
  hw_cycles(ctx, 2);  // est: the count's test and its delay slot
  while (r[a1] != 0) {
    r[v0] = hw_lw(ctx, r[a0], v0);
    r[a0] += 4;
    r[a1] -= 1;
    gpu_ports::write(ctx, gpu_ports::kGp0, r[v0], v1);
    hw_cycles(ctx, 3);  // est: the pointer, the count, the branch (its delay slot holds one)
    HW_LOOP_SAFE_POINT();
  }
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the return and the result in its delay slot
  HW_RETURN();
  HW_END();
}

// Linked-list transfer from a0 on DMA channel 2, started and not waited for.
// v0 is left holding the channel control register's address.
HW_GAME(8007D1EC, kDriverGpuInfo, HW_LEAF)
HW_BODY(func_8007D1EC) {
  HW_BEGIN(func_8007D1EC);
  gpu_ports::write(ctx, gpu_ports::kGp1, kDmaToGp0, v1);
  gpu_ports::write(ctx, gpu_ports::kDma2Address, r[a0], v1);
  gpu_ports::write(ctx, gpu_ports::kDma2Block, 0, v1);
  hw_cycles(ctx, 1);  // est: the port word's upper half
  r[v0] = hw_lw(ctx, gpu_ports::kDma2Control, v0);
  hw_cycles(ctx, 2);  // est: the start word's halves
  hw_sw(ctx, r[v0], kListStart);
  hw_cycles(ctx, 3);  // est: the store, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Information query a0: GP1 0x10000000 | a0, then GPUREAD's low 24 bits.
HW_GAME(8007D234, kDriverQueueDirect, HW_LEAF)
HW_BODY(func_8007D234) {
  HW_BEGIN(func_8007D234);
  hw_cycles(ctx, 1);  // est: the command's upper half and or
  gpu_ports::write(ctx, gpu_ports::kGp1, kInfoCommand | r[a0], v1);
  r[v0] = gpu_ports::read(ctx, gpu_ports::kGp0, v0) & 0x00FFFFFFu;
  hw_cycles(ctx, 4);  // est: the mask's halves, the and, the return
  HW_RETURN();
  HW_END();
}

// The queue on a1 itself: size 0, the caller's a2 as the extra word.
HW_GAME(8007D264, kGpuQueueCommand, HW_NO_FLAGS, hw_call(kGpuQueueCommand))
HW_BODY(func_8007D264) {
  HW_BEGIN(func_8007D264);
  hw_frame_open(ctx, kShortcutFrame);
  r[a3] = r[a2];
  r[a2] = 0;
  hw_cycles(ctx, 3);  // est: the move, the call and the size in its delay slot
  HW_CALL(0, kGpuQueueCommand);
  hw_frame_close(ctx, kShortcutFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_gpu_library_driver_ports)
