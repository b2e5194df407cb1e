#pragma once
// The engine's display context: the three pair records it double-buffers
// (ordering tables, packet buffers, screen halves), each with two halves and
// a pointer to the current one, and the switch they all share (the other
// half when the current one is half 0, else half 0).
#include <cstdint>

#include "handwritten/authoring.h"

namespace display_context {

// Ordering-table pair: two 20-byte halves, the current half, the entry count.
namespace ot_pair {
inline constexpr uint32_t kHalfBytes = 20;
inline constexpr uint32_t kExponent = 0;   // size exponent (16 bits used)
inline constexpr uint32_t kTable = 4;      // entry 0 of the half's table
inline constexpr uint32_t kValueA = 8;     // two 16-bit values of the pair set-up's caller
inline constexpr uint32_t kValueB = 12;
inline constexpr uint32_t kEndEntry = 16;  // the last entry, or entry 0 after some routines
inline constexpr uint32_t kCurrent = 40;   // address of the current half
inline constexpr uint32_t kCount = 44;     // entries per table
}  // namespace ot_pair

// Packet-buffer pair.
namespace packet_pair {
inline constexpr uint32_t kBuffer0 = 0, kBuffer1 = 4;
inline constexpr uint32_t kCurrent = 8;  // the current buffer's address
inline constexpr uint32_t kSize = 12;    // buffer size in bytes
}  // namespace packet_pair

// Screen pair: two 32-byte halves of signed 16-bit coordinates.
namespace screen_pair {
inline constexpr uint32_t kHalfBytes = 32;
inline constexpr uint32_t kDisplayArea = 0;  // x, y, width, height
inline constexpr uint32_t kDrawArea = 8;     // x, y, width, height
inline constexpr uint32_t kDrawOffset = 16;  // x, y
inline constexpr uint32_t kPacketArea = 20;  // x, y, width, height for a drawing-environment packet
inline constexpr uint32_t kPacketOffset = 28;
inline constexpr uint32_t kCurrent = 64;        // address of the current half
inline constexpr uint32_t kDisplayEnable = 68;  // s16: 0 turns the display off
}  // namespace screen_pair

// The switch every pair makes: the current-half word at `current` of the pair
// at `pair` names half 1 when it named half 0 (the pair's own address), else
// half 0. Returns the new current half.
inline uint32_t switch_half(CPUState* ctx, uint32_t pair, uint32_t current, uint32_t half_bytes) {
  const uint32_t was = hw_lw(ctx, pair + current, hw::regs::v0);
  const uint32_t now = was == pair ? pair + half_bytes : pair;
  hw_sw(ctx, pair + current, now);
  hw_cycles(ctx, 4);  // est: the compare, its delay slot, the other half's sum, the store
  return now;
}

// The packet-buffer pair's switch: buffer 1 when the current one is buffer 0, else buffer 0.
inline uint32_t switch_buffer(CPUState* ctx, uint32_t pair) {
  const uint32_t b0 = hw_lw(ctx, pair + packet_pair::kBuffer0, hw::regs::v1);
  const uint32_t cur = hw_lw(ctx, pair + packet_pair::kCurrent, hw::regs::v0);
  const uint32_t now = b0 == cur ? hw_lw(ctx, pair + packet_pair::kBuffer1, hw::regs::v0) : b0;
  hw_sw(ctx, pair + packet_pair::kCurrent, now);
  hw_cycles(ctx, 3);  // est: the compare, its delay slot, the store
  return now;
}

// Word x linked to y: x keeps its top byte and takes y's low 24 bits.
inline uint32_t linked(uint32_t x, uint32_t y) { return (x & 0xFF000000u) | (y & 0x00FFFFFFu); }

}  // namespace display_context
