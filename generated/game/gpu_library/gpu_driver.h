#pragma once
// GameGpuDriver: the driver's table of routine addresses (its address is the
// word `driver` of GameGpuState), by the byte offsets the library calls. It is
// initialised data of the executable that no routine writes: every call loads
// the table's address and the slot afresh.
#include <cstdint>

#include "generated/game/gpu_library/gpu_state.h"
#include "handwritten/authoring.h"

namespace gpu_driver {

// Slots (byte offsets into the table).
inline constexpr uint32_t kQueueCommand = 8;   // (routine, block, size, extra)
inline constexpr uint32_t kFillRect = 12;      // (rectangle, colour word)
inline constexpr uint32_t kWriteControl = 16;  // (GP1 word)
inline constexpr uint32_t kWriteWords = 20;    // (first word, count)
inline constexpr uint32_t kSendList = 24;      // (first packet)
inline constexpr uint32_t kStoreImage = 28;    // (rectangle, RAM destination)
inline constexpr uint32_t kLoadImage = 32;     // (rectangle, RAM source)
inline constexpr uint32_t kClearTable = 44;    // (table, entries)
inline constexpr uint32_t kReset = 52;         // (1)
inline constexpr uint32_t kReadStatus = 56;    // ()
inline constexpr uint32_t kSync = 60;          // (mode)

// The routine a slot holds: the table's address from GameGpuState, then the
// slot; both loaded afresh, as every caller does.
inline uint32_t slot_routine(CPUState* ctx, uint32_t slot, unsigned rt) {
  hw_cycles(ctx, 1);  // est: the state word's upper half
  ctx->gpr[rt] = hw_lw(ctx, gpu_state::kDriver, rt);
  ctx->gpr[rt] = hw_lw(ctx, ctx->gpr[rt] + slot, rt);
  hw_cycles(ctx, 1);  // est: the load's delay slot
  return ctx->gpr[rt];
}

// The queue slot's call of the routine in `slot` on a parameter block: v0 the
// queue, a0 the routine, a1 the block, a2 its size, a3 the extra word.
inline void queue_call(CPUState* ctx, uint32_t slot, uint32_t block, uint32_t size, uint32_t extra) {
  uint32_t* const r = ctx->gpr;
  r[hw::regs::a0] = slot_routine(ctx, slot, hw::regs::a0);
  r[hw::regs::v0] = slot_routine(ctx, kQueueCommand, hw::regs::v0);
  r[hw::regs::a1] = block;
  r[hw::regs::a2] = size;
  r[hw::regs::a3] = extra;
  hw_cycles(ctx, 4);  // est: the arguments, the call and its delay slot
}

}  // namespace gpu_driver
