// All 24 voices at once by a voice mask: key on or off, with the library's
// record of the voices it keyed on, and the reverb-on pair's two wrappers.
//
// Timing basis: the routines' steps and lengths (111, 9 and 9 words),
// estimated per stretch.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_voice_key_masks)

namespace {
constexpr uint32_t kKeyedOn = 0x800A58E4u, kDeferredKeyedOn = 0x800A590Cu, kShadowDirty = 0x800A5910u,
                   kDeferredMode = 0x800A5944u;
// The register shadow's key-on and key-off halfwords.
constexpr uint32_t kShadowOnLow = 0x800E8468u, kShadowOnHigh = 0x800E846Au, kShadowOffLow = 0x800E846Cu,
                   kShadowOffHigh = 0x800E846Eu;
constexpr uint32_t kKeyOnLow = 0x188, kKeyOnHigh = 0x18A, kKeyOffLow = 0x18C, kKeyOffHigh = 0x18E;
constexpr uint32_t kReverbLow = 204, kReverbHigh = 205;
constexpr uint32_t kKeyOff = 0, kKeyOn = 1, kVoices = 0xFFFFFF, kKeysDirty = 1;
constexpr hw::Frame kWrapperFrame{24, {{ra, 16}}};

// A pending halfword loses the bits of the opposite request.
void drop_pending(CPUState* ctx, uint32_t addr, uint32_t bits) {
  const uint32_t pending = hw_lhu(ctx, addr, hw::regs::v0);
  hw_cycles(ctx, 3);  // est: the and, the test and its branch
  if ((pending & bits) != 0) {
    hw_sh(ctx, addr, pending & ~bits);
    hw_cycles(ctx, 2);  // est: the complement, the store
  }
}

// The deferred path: the request into the shadow, the opposite pending
// request cleared for these voices.
void defer_keys(CPUState* ctx, uint32_t low_addr, uint32_t high_addr, uint32_t other_low, uint32_t other_high,
                bool on) {
  uint32_t* r = ctx->gpr;
  using namespace hw::regs;
  hw_sh(ctx, low_addr, r[a2]);
  hw_sh(ctx, high_addr, r[a3]);
  hw_sw(ctx, kShadowDirty, hw_lw(ctx, kShadowDirty, v0) | kKeysDirty);
  r[v0] = hw_lw(ctx, kDeferredKeyedOn, v0);
  hw_sw(ctx, kDeferredKeyedOn, on ? r[v0] | r[a1] : r[v0] & ~r[a1]);
  hw_cycles(ctx, 8);  // est: the addresses' halves, four stores, the or, the mask
  drop_pending(ctx, other_low, r[a2]);
  drop_pending(ctx, other_high, r[a3]);
}
}  // namespace

// Key on or off. Both registers of a pair are written even when their half of
// the mask is 0; modes other than 0 and 1 do nothing.
HW_GAME(8008C270, 0x8008C270u + 444, HW_LEAF | HW_NO_RESULT)  // the entry + its 444 bytes
HW_BODY(func_8008C270) {
  HW_BEGIN(func_8008C270);
  r[a1] &= kVoices;
  r[a2] = r[a1] & 0xFFFF;
  r[a3] = r[a1] >> 16;
  hw_cycles(ctx, 8);  // est: the mask's halves, the and, the halves, the two mode compares and their branches
  if (r[a0] == kKeyOn) {
    r[v0] = hw_lw(ctx, kDeferredMode, v0);
    hw_cycles(ctx, 2);  // est: the bit's test and its branch
    if ((r[v0] & 1) == 0) {
      r[v1] = hw_lw(ctx, kSpuRegisterBasePtr, v1);
      hw_sh(ctx, r[v1] + kKeyOnLow, r[a2]);
      hw_sh(ctx, r[v1] + kKeyOnHigh, r[a3]);
      hw_sw(ctx, kKeyedOn, hw_lw(ctx, kKeyedOn, v0) | r[a1]);
      hw_cycles(ctx, 5);  // est: two stores, the or, the store, the address's half
    } else {
      defer_keys(ctx, kShadowOnLow, kShadowOnHigh, kShadowOffLow, kShadowOffHigh, true);
    }
  } else if (r[a0] == kKeyOff) {
    r[v0] = hw_lw(ctx, kDeferredMode, v0);
    hw_cycles(ctx, 2);  // est: the bit's test and its branch
    if ((r[v0] & 1) == 0) {
      r[v1] = hw_lw(ctx, kSpuRegisterBasePtr, v1);
      hw_sh(ctx, r[v1] + kKeyOffLow, r[a2]);
      hw_sh(ctx, r[v1] + kKeyOffHigh, r[a3]);
      hw_sw(ctx, kKeyedOn, hw_lw(ctx, kKeyedOn, v0) & ~r[a1]);
      hw_cycles(ctx, 6);  // est: two stores, the complement, the and, the store, the address's half
    } else {
      defer_keys(ctx, kShadowOffLow, kShadowOffHigh, kShadowOnLow, kShadowOnHigh, false);
    }
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// The reverb-on pair: set (1), clear (0) or replace (8) by a mask; any other
// mode only reads. The 24-bit result either way.
HW_GAME(8008C060, 0x8008C060u + 36, HW_NO_FLAGS,  // the entry + its 36 bytes
        hw_call(kVoicePairModify).returns_to(0x8008C074u).with_args(4))
HW_BODY(func_8008C060) {
  HW_BEGIN(func_8008C060);
  hw_frame_open(ctx, kWrapperFrame);
  r[a2] = kReverbLow;
  r[a3] = kReverbHigh;
  hw_cycles(ctx, 3);  // est: the two indices, the call
  HW_CALL(0, kVoicePairModify);
  hw_frame_close(ctx, kWrapperFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Read back, always from the SPU registers.
HW_GAME(8008C090, 0x8008C090u + 36, HW_NO_FLAGS,  // the entry + its 36 bytes
        hw_call(kVoicePairRead).returns_to(0x8008C0A4u).with_args(2))
HW_BODY(func_8008C090) {
  HW_BEGIN(func_8008C090);
  hw_frame_open(ctx, kWrapperFrame);
  r[a0] = kReverbLow;
  r[a1] = kReverbHigh;
  hw_cycles(ctx, 3);  // est: the two indices, the call
  HW_CALL(0, kVoicePairRead);
  hw_frame_close(ctx, kWrapperFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_voice_key_masks)
