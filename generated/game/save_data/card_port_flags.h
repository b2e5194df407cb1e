#pragma once
// The card flows' port flag word: one 32-bit word per card port at
// kGameCardPortFlags + 4 x port, indexed by the whole current card port word
// (re-read at each use); the current port as a port argument is that word's
// low halfword. Its bits, and the read-modify-writes the card flows make.
#include <cstdint>

#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

namespace card_port_flags {

inline constexpr uint32_t kFailed = 0x0001u, kNoCard = 0x0002u, kBit4 = 0x0004u, kBit8 = 0x0008u,
                          kNoFile = 0x0010u, kNoRoom = 0x0020u, kRejected = 0x0040u, kBit80 = 0x0080u,
                          kServing = 0x0400u, kOverRange = 0x2000u, kDirectoryRead = 0x4000u,
                          kOutstanding = 0x8000u;

// The current port's flag word (v1 takes the port word).
inline uint32_t flag_word(CPUState* ctx) {
  return game_symbols::kGameCardPortFlags + (hw_lw(ctx, game_symbols::kGameCardPort, hw::regs::v1) << 2);
}
// The current port as a port argument, into a0.
inline uint32_t port(CPUState* ctx) { return hw_lhu(ctx, game_symbols::kGameCardPort, hw::regs::a0); }
// One read-modify-write of the current port's word: bits set, then cleared.
inline void update(CPUState* ctx, uint32_t set, uint32_t clear) {
  const uint32_t w = flag_word(ctx);
  hw_sw(ctx, w, (hw_lw(ctx, w, hw::regs::v0) | set) & ~clear);
  hw_cycles(ctx, 5);  // est: sll / addu / or / and / sw
}
inline void store(CPUState* ctx, uint32_t value) {
  hw_sw(ctx, flag_word(ctx), value);
  hw_cycles(ctx, 4);  // est: sll / addu / the value / sw
}

}  // namespace card_port_flags
