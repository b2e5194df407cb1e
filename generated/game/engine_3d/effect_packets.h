#pragma once
// The packet conventions of the engine's procedural effect builders (the
// jagged line and the circular primitives): the count byte written before a
// packet is linked, the link at the head of one ordering-table entry (the
// entry's top byte kept), the semi-transparency bit of a command byte from
// bit 13 of the attribute word, and the draw-mode packet that carries the
// attribute's blend mode (bits 5-6) and is linked after the primitives so
// that the GPU meets it first.
#include <cstdint>

#include "generated/game/gpu_library/gpu_packet.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

namespace effect_packets {

inline constexpr uint32_t kSemiTransparentAttribute = 0x2000u;
inline constexpr uint32_t kBlendModeMask = 0x60u;
inline constexpr uint32_t kSemiTransparentBit = 0x02u;
inline constexpr uint32_t kDrawModeSize = 12, kDrawModeWords = 2;
inline constexpr uint32_t kDrawModeCommand = 0xE1000000u;

// Packet p at the head of entry e: the packet's tag keeps its count and takes
// the entry's link, then the entry keeps its top byte and takes p.
inline void link(CPUState* ctx, uint32_t p, uint32_t e) {
  using namespace hw::regs;
  const uint32_t tag = hw_lw(ctx, p, t0);
  const uint32_t head = hw_lw(ctx, e, t1);
  hw_sw(ctx, p, (tag & gpu_packet::kCountMask) | (head & gpu_packet::kLinkMask));
  const uint32_t again = hw_lw(ctx, e, t1);
  hw_sw(ctx, e, (again & gpu_packet::kCountMask) | (p & gpu_packet::kLinkMask));
  hw_cycles(ctx, 8);  // est: the masks' halves, two ANDs and ORs, two stores
}

// The command byte at p+7 read back and its bit 1 set or cleared from the
// attribute word.
inline void semi_transparency(CPUState* ctx, uint32_t p, uint32_t attribute) {
  const uint32_t code = hw_lbu(ctx, p + gpu_packet::kCode, hw::regs::t2);
  const uint32_t set = (attribute & kSemiTransparentAttribute) ? (code | kSemiTransparentBit) : (code & 0xFDu);
  hw_sb(ctx, p + gpu_packet::kCode, set);
  hw_cycles(ctx, 4);  // est: the attribute's test, its branch, the OR or AND, the store
}

// The draw-mode packet at q linked into e, then the packet pointer read
// afresh and advanced past it.
inline void draw_mode(CPUState* ctx, uint32_t q, uint32_t e, uint32_t attribute) {
  hw_sb(ctx, q + gpu_packet::kCountByte, kDrawModeWords);
  hw_sw(ctx, q + 4, kDrawModeCommand | (attribute & kBlendModeMask));
  hw_sw(ctx, q + 8, 0);
  hw_cycles(ctx, 6);  // est: the constants, the mask and OR, three stores
  link(ctx, q, e);
  const uint32_t p = hw_lw(ctx, game_symbols::kPacketPointer, hw::regs::t3);
  hw_sw(ctx, game_symbols::kPacketPointer, p + kDrawModeSize);
  hw_cycles(ctx, 3);  // est: the address half, the sum, the store
}

}  // namespace effect_packets
