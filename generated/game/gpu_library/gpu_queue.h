#pragma once
// GameGpuQueue, the GPU command ring's seven control words, and
// GameGpuCommand, its 96-byte slots (64 of them).
#include <cstdint>

#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

namespace gpu_queue {

inline constexpr uint32_t kBase = game_symbols::kGameGpuQueue;
inline constexpr uint32_t kWriteIndex = kBase + 0x00;
inline constexpr uint32_t kReadIndex = kBase + 0x04;
inline constexpr uint32_t kEnqueueMask = kBase + 0x08;
inline constexpr uint32_t kRunMask = kBase + 0x0C;
inline constexpr uint32_t kResetMask = kBase + 0x10;
inline constexpr uint32_t kTimeoutDeadline = kBase + 0x14;
inline constexpr uint32_t kTimeoutPolls = kBase + 0x18;

inline constexpr uint32_t kSlots = 64, kIndexMask = 63;

// GameGpuCommand.
inline constexpr uint32_t kRing = game_symbols::kGameGpuCommands;
inline constexpr uint32_t kSlotSize = 96;
inline constexpr uint32_t kRingSize = kSlots * kSlotSize;
inline constexpr uint32_t kRoutine = 0, kArgument = 4, kExtra = 8, kData = 12;

constexpr uint32_t slot_address(uint32_t index) { return kRing + kSlotSize * index; }

// The time-out's limits: vertical blanks after the start, checks made.
inline constexpr uint32_t kTimeoutBlanks = 240, kTimeoutChecks = 0xF0000u;

// The number of queued commands, modulo the ring.
inline uint32_t queued(CPUState* ctx) {
  const uint32_t w = hw_lw(ctx, kWriteIndex, hw::regs::v0), rd = hw_lw(ctx, kReadIndex, hw::regs::v1);
  hw_cycles(ctx, 3);  // est: the upper half, the difference, the mask
  return (w - rd) & kIndexMask;
}

}  // namespace gpu_queue
