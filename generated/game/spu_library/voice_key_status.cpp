// The voices' key status, one byte per voice from the keyed-on mask and the
// voice's current envelope level: 0 off and silent, 1 on and sounding, 2 off
// and still sounding (its release), 3 on and silent. Both the base pointer
// and the mask are read afresh for every voice.
//
// Timing basis: the routines' steps and lengths (53 and 34 words), estimated
// per stretch; loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_voice_key_status)

namespace {
constexpr uint32_t kKeyedVoices = 0x800A58E4u;  // bit v: voice v keyed on through the direct path
constexpr uint32_t kVoiceStride = 16, kEnvelopeLevel = 12;
constexpr uint32_t kVoices = 24, kLastVoice = 23;
constexpr uint32_t kRefused = 0xFFFFFFFDu;  // -3

// The byte of voice v at p.
void store_status(CPUState* ctx, uint32_t v, uint32_t p) {
  uint32_t* r = ctx->gpr;
  using namespace hw::regs;
  r[v1] = hw_lw(ctx, kSpuRegisterBasePtr, v1);
  r[t0] = hw_lw(ctx, kKeyedVoices, t0);
  r[t0] &= 1u << (v & 31);
  r[v0] = hw_lhu(ctx, r[v1] + kVoiceStride * v + kEnvelopeLevel, v0);
  hw_cycles(ctx, 8);  // est: two address halves, the bit, the and, the offset, the sum, the level's test and branch
  if (r[t0] != 0) {
    r[v0] = r[v0] != 0 ? 1u : 3u;
  } else {
    r[v0] = r[v0] != 0 ? 2u : 0u;
  }
  hw_sb(ctx, p, r[v0]);
  hw_cycles(ctx, 5);  // est: the key bit's test and branch, the value, the jump to the store, the store
}
}  // namespace

// Ends outside 0..23 are brought into it; an empty or unreachable range is
// refused before anything is written.
HW_GAME(8008C620, kSpuVoiceStatus, HW_LEAF)
HW_BODY(func_8008C620) {
  HW_BEGIN(func_8008C620);
  hw_cycles(ctx, 2);  // est: the first voice's sign test and its branch
  if (static_cast<int32_t>(r[a0]) < 0) r[a0] = 0;
  hw_cycles(ctx, 3);  // est: the compare, its branch, the refusal's value
  if (static_cast<int32_t>(r[a0]) >= static_cast<int32_t>(kVoices)) {
    r[v0] = kRefused;
    hw_cycles(ctx, 2);  // est: the return and its delay slot
    HW_RETURN();
  }
  hw_cycles(ctx, 2);  // est: the last voice's compare and its branch
  if (static_cast<int32_t>(r[a1]) >= static_cast<int32_t>(kVoices)) r[a1] = kLastVoice;
  hw_cycles(ctx, 4);  // est: the sign test, its branch, the order's compare and its branch
  if (static_cast<int32_t>(r[a1]) < 0 || static_cast<int32_t>(r[a1]) < static_cast<int32_t>(r[a0])) {
    r[v0] = kRefused;
    hw_cycles(ctx, 2);  // est: the return and its delay slot
    HW_RETURN();
  }
  r[a2] += r[a0];
  hw_cycles(ctx, 1);  // est: the first byte's address
  for (;;) {
    store_status(ctx, r[a0], r[a2]);
    r[a0] += 1;
    r[a2] += 1;
    hw_cycles(ctx, 4);  // est: the two steps, the compare with the last voice, its branch
    if (static_cast<int32_t>(r[a1]) < static_cast<int32_t>(r[a0])) break;
    HW_LOOP_SAFE_POINT();
  }
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the result and the return
  HW_RETURN();
  HW_END();
}

HW_GAME(8008C6F4, 0x8008C6F4u + 136, HW_LEAF)  // the entry + its 136 bytes
HW_BODY(func_8008C6F4) {
  HW_BEGIN(func_8008C6F4);
  r[a1] = 0;
  hw_cycles(ctx, 1);  // est: the first voice
  for (;;) {
    store_status(ctx, r[a1], r[a0]);
    r[a1] += 1;
    r[a0] += 1;
    r[v0] = static_cast<int32_t>(r[a1]) < static_cast<int32_t>(kVoices) ? 1u : 0u;
    hw_cycles(ctx, 4);  // est: the two steps, the compare, its branch
    if (r[v0] == 0) break;
    HW_LOOP_SAFE_POINT();
  }
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_voice_key_status)
