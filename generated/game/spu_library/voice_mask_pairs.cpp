// One bit per voice in a pair of SPU registers, taken as a 24-bit voice mask:
// the general modify and read, and the noise-enable pair's two wrappers.
//
// Timing basis: the routines' steps and lengths (9, 175, 9 and 12 words),
// estimated per stretch.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_voice_mask_pairs)

namespace {
constexpr uint32_t kShadowMode = 0x800A5944u, kChangedPairs = 0x800A5910u, kShadow = 0x800E82E0u;
constexpr uint32_t kNoiseLow = 202, kNoiseHigh = 203, kFirstPair = 198;
constexpr uint32_t kClear = 0, kSet = 1, kReplace = 8;
constexpr uint32_t kVoices = 0xFFFFFF;
constexpr hw::Frame kWrapperFrame{24, {{ra, 16}}};

// The halfwords go to the registers, or to the shadow with the pair marked
// changed.
void write_half(CPUState* ctx, uint32_t index, uint32_t pair_low, uint32_t value) {
  if ((hw_lw(ctx, kShadowMode, v0) & 1) != 0) {
    hw_sh(ctx, kShadow + 2 * index, value);
    const uint32_t bit = static_cast<uint32_t>(static_cast<int32_t>(pair_low - kFirstPair) >> 1) & 31;
    hw_sw(ctx, kChangedPairs, hw_lw(ctx, kChangedPairs, v0) | (1u << bit));
    hw_cycles(ctx, 10);  // est: the flag test, the address, the store, the bit, the read, the or, the store
  } else {
    hw_sh(ctx, hw_lw(ctx, kSpuRegisterBasePtr, v0) + 2 * index, value);
    hw_cycles(ctx, 6);  // est: the flag test, the base, the address, the store
  }
}

uint32_t read_half(CPUState* ctx, uint32_t index) {
  if ((hw_lw(ctx, kShadowMode, v0) & 1) != 0) return hw_lhu(ctx, kShadow + 2 * index, v0);
  return hw_lhu(ctx, hw_lw(ctx, kSpuRegisterBasePtr, v0) + 2 * index, v0);
}
}  // namespace

HW_GAME(8008B090, 0x8008B090u + 36, HW_NO_FLAGS,  // the entry + its 36 bytes
        hw_call(kVoicePairModify).returns_to(0x8008B0A4u).with_args(4))
HW_BODY(func_8008B090) {
  HW_BEGIN(func_8008B090);
  hw_frame_open(ctx, kWrapperFrame);
  r[a2] = kNoiseLow;
  r[a3] = kNoiseHigh;
  hw_cycles(ctx, 3);  // est: the two indices, the call
  HW_CALL(0, kVoicePairModify);
  hw_frame_close(ctx, kWrapperFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Modify: the high halfword read first; modes other than set, clear and
// replace only read. Bits 8-15 of the high register survive set and clear,
// not replace.
HW_GAME(8008B0C0, 0x8008B0C0u + 700, HW_LEAF)  // the entry + its 700 bytes
HW_BODY(func_8008B0C0) {
  HW_BEGIN(func_8008B0C0);
  r[t1] = read_half(ctx, r[a3]);
  r[t0] = read_half(ctx, r[a2]);
  r[v0] = r[t0] | (r[t1] & 0xFF) << 16;
  hw_cycles(ctx, 12);  // est: the flag and its test, the base, two addresses, two loads, the mask, the shift, the or
  const uint32_t high_bits = (r[a1] >> 16) & 0xFF;
  if (r[a0] == kSet) {
    write_half(ctx, r[a2], r[a2], read_half(ctx, r[a2]) | r[a1]);
    write_half(ctx, r[a3], r[a2], read_half(ctx, r[a3]) | high_bits);
    r[v0] |= r[a1];
    hw_cycles(ctx, 12);  // est: the mode test, two re-reads, the shift, the masks, two ors, the result
  } else if (r[a0] == kClear) {
    write_half(ctx, r[a2], r[a2], read_half(ctx, r[a2]) & ~r[a1]);
    write_half(ctx, r[a3], r[a2], read_half(ctx, r[a3]) & ~high_bits);
    r[v0] &= ~(r[a1] & kVoices);
    hw_cycles(ctx, 14);  // est: the mode test, two re-reads, the shift, the masks, the inversions, two ands, the result
  } else if (r[a0] == kReplace) {
    write_half(ctx, r[a2], r[a2], r[a1] & 0xFFFF);
    write_half(ctx, r[a3], r[a2], high_bits);
    r[v0] = r[a1] & kVoices;
    hw_cycles(ctx, 8);  // est: the mode test, the shift, the masks, the result
  } else {
    hw_cycles(ctx, 4);  // est: the mode tests and their branches
  }
  r[v0] &= kVoices;
  hw_cycles(ctx, 3);  // est: the mask's halves and the return
  HW_RETURN();
  HW_END();
}

HW_GAME(8008B380, 0x8008B380u + 36, HW_NO_FLAGS,  // the entry + its 36 bytes
        hw_call(kVoicePairRead).returns_to(0x8008B394u).with_args(2))
HW_BODY(func_8008B380) {
  HW_BEGIN(func_8008B380);
  hw_frame_open(ctx, kWrapperFrame);
  r[a0] = kNoiseLow;
  r[a1] = kNoiseHigh;
  hw_cycles(ctx, 3);  // est: the two indices, the call
  HW_CALL(0, kVoicePairRead);
  hw_frame_close(ctx, kWrapperFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Read: always the registers, never the shadow.
HW_GAME(8008B3B0, 0x8008B3B0u + 48, HW_LEAF)  // the entry + its 48 bytes
HW_BODY(func_8008B3B0) {
  HW_BEGIN(func_8008B3B0);
  r[v1] = hw_lw(ctx, kSpuRegisterBasePtr, v1);
  r[a1] = hw_lhu(ctx, r[v1] + 2 * r[a1], a1);
  r[v0] = hw_lhu(ctx, r[v1] + 2 * r[a0], v0);
  r[v0] |= (r[a1] & 0xFF) << 16;
  hw_cycles(ctx, 12);  // est: the base, two addresses, two loads, the mask, the shift, the or, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_voice_mask_pairs)
