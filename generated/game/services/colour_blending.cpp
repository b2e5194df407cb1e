// Colour blending: a byte triple filled from three values; two triples
// blended component by component, (a x (t - w) + b x w) / t with signed
// products and a quotient truncated toward zero (a total of 0 writes
// nothing: the routine leaves through the separate return that follows
// it); and two 15-bit colours split into triples on the stack, blended and
// packed again.
//
// Timing basis: the described steps, estimated per stretch; loads timed by
// their helpers, the multiplies and divides by theirs.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_services_colour_blending)

namespace {
constexpr uint32_t kFirst = 24, kSecond = 32, kResult = 40;
constexpr hw::Frame kPackFrame{56, {{ra, 48}}};

void split(CPUState* ctx, uint32_t at, uint32_t colour) {
  const uint32_t c = colour & 0xFFFFu;
  hw_sb(ctx, at + 0, (c >> 10) & 31);
  hw_sb(ctx, at + 1, (c >> 5) & 31);
  hw_sb(ctx, at + 2, c & 31);
  hw_cycles(ctx, 8);  // est: the mask, two shifts, three ANDs, three stores
}
}  // namespace

// a0 the triple, a1..a3 its three bytes.
HW_GAME(80014A4C, kBlendTriples, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80014A4C) {
  HW_BEGIN(func_80014A4C);
  hw_sb(ctx, r[a0] + 0, r[a1]);
  hw_sb(ctx, r[a0] + 1, r[a2]);
  hw_sb(ctx, r[a0] + 2, r[a3]);
  hw_cycles(ctx, 5);  // est: three stores, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// a0 first triple, a1 second, a2 destination, a3 weight; stack: the total
// (a halfword). Leaves t0 total, t1 and t2 the triples, a0 weight, v0 the
// last quotient.
HW_GAME(80014A5C, kBlendExit, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80014A5C) {
  HW_BEGIN(func_80014A5C);
  r[t1] = r[a0];
  r[t0] = hw_lhu(ctx, r[sp] + 16, t0);
  r[t2] = r[a1];
  hw_cycles(ctx, 3);  // est: two moves, the test
  if (r[t0] == 0) {
    hw_cycles(ctx, 1);  // est: the branch's delay slot
    HW_EXIT_TO(kBlendExit);
  }
  r[a0] = r[a3] & 0xFFFFu;
  r[v1] = r[t0] - r[a0];
  hw_cycles(ctx, 2);  // est: the mask, the difference
  for (uint32_t i = 0; i < 3; i++) {
    hw_mult(ctx, hw_lbu(ctx, r[t1] + i, v0), r[v1]);
    const uint32_t first = hw_mflo(ctx);
    hw_mult(ctx, hw_lbu(ctx, r[t2] + i, v0), r[a0]);
    hw_div(ctx, first + hw_mflo(ctx), r[t0]);
    r[v0] = hw_mflo(ctx);
    hw_sb(ctx, r[a2] + i, r[v0]);
    hw_cycles(ctx, 4);  // est: the sum, the division's guards, the store
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// The blend's exit for a total of 0: straight back to its caller.
HW_GAME(80014B88, kBlendColours, HW_LEAF | HW_NO_RESULT | HW_PIECE)
HW_BODY(func_80014B88) {
  HW_BEGIN(func_80014B88);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// a0, a1 the two 15-bit colours, a2 weight, a3 total: v0 the blended colour.
HW_GAME(80014B90, kClearMemory, HW_NO_FLAGS, hw_call(kBlendTriples).returns_to(0x80014BFCu))
HW_BODY(func_80014B90) {
  HW_BEGIN(func_80014B90);
  hw_frame_open(ctx, kPackFrame);
  split(ctx, r[sp] + kFirst, r[a0]);
  split(ctx, r[sp] + kSecond, r[a1]);
  hw_sw(ctx, r[sp] + 16, r[a3] & 0xFFFFu);
  r[a3] = r[a2] & 0xFFFFu;
  r[a0] = r[sp] + kFirst;
  r[a1] = r[sp] + kSecond;
  r[a2] = r[sp] + kResult;
  hw_cycles(ctx, 8);  // est: two masks, the store, three addresses, the call and its delay slot
  HW_CALL(0, kBlendTriples);
  {
    const uint32_t c0 = hw_lbu(ctx, r[sp] + kResult + 0, v0);
    const uint32_t c1 = hw_lbu(ctx, r[sp] + kResult + 1, v1);
    const uint32_t c2 = hw_lbu(ctx, r[sp] + kResult + 2, a0);
    r[v0] = (((c0 << 5) + c1) * 32 + c2) & 0xFFFFu;
    hw_cycles(ctx, 5);  // est: two shifts, two sums, the mask
  }
  hw_frame_close(ctx, kPackFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_services_colour_blending)
