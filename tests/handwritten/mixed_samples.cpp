#include "tests/handwritten/mixed_samples.h"

#include "handwritten/authoring.h"

namespace hw_mixed {
uint32_t g_native_runs = 0;
}

HW_PART_BEGIN(tests_mixed_samples)

HW_GAME(80010100, 0x80010200u, 0, hw_call(0x80010200u).returns_to(0x80010118u).with_args(1))
HW_BODY(func_80010100) {
  HW_BEGIN(func_80010100);
  hw_mixed::g_native_runs++;
  r[sp] -= 24;
  hw_sw(ctx, r[sp] + 20, r[ra]);
  hw_sw(ctx, r[sp] + 16, r[s0]);
  r[s0] = r[a0];
  r[a0] = r[a0] + 1;
  hw_cycles(ctx, 6);  // the frame, two stores, the move, the call and its delay slot
  HW_CALL(0, 0x80010200u);
  hw_mixed::g_native_runs++;
  r[v0] += r[s0];
  r[ra] = hw_lw(ctx, r[sp] + 20, ra);
  r[s0] = hw_lw(ctx, r[sp] + 16, s0);
  r[sp] += 24;
  hw_cycles(ctx, 3);  // the addition, the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_GAME(80010400, 0x80010500u, HW_LEAF)
HW_BODY(func_80010400) {
  HW_BEGIN(func_80010400);
  hw_mixed::g_native_runs++;
  r[t0] = hw_mixed::kData + 0x10;
  hw_sw(ctx, r[t0], r[a0]);
  r[t1] = r[a0] + r[a1];
  hw_sh(ctx, r[t0] + 4, r[t1]);
  r[t2] = r[a0] ^ 0x55u;
  r[v0] = r[t2] + r[a1];
  hw_cycles(ctx, 8);
  HW_RETURN();
  HW_END();
}

// The fault: the halfword stored is a0 - a1.
HW_GAME(80010500, 0x80010600u, HW_LEAF)
HW_BODY(func_80010500) {
  HW_BEGIN(func_80010500);
  hw_mixed::g_native_runs++;
  r[t0] = hw_mixed::kData + 0x10;
  hw_sw(ctx, r[t0], r[a0]);
  r[t1] = r[a0] + r[a1];
  hw_sh(ctx, r[t0] + 4, r[a0] - r[a1]);
  r[t2] = r[a0] ^ 0x55u;
  r[v0] = r[t2] + r[a1];
  hw_cycles(ctx, 8);
  HW_RETURN();
  HW_END();
}

// Computes without the guest's temporaries and leaves other values in t0-t3.
HW_GAME(80010600, 0x80010700u, HW_LEAF)
HW_BODY(func_80010600) {
  HW_BEGIN(func_80010600);
  hw_mixed::g_native_runs++;
  hw_sw(ctx, hw_mixed::kData + 0x10, r[a0]);
  hw_sh(ctx, hw_mixed::kData + 0x14, r[a0] + r[a1]);
  r[v0] = (r[a0] ^ 0x55u) + r[a1];
  r[t0] = r[t1] = r[t2] = r[t3] = 0x12345678u;
  hw_cycles(ctx, 8);
  HW_RETURN();
  HW_END();
}

HW_PART_END(tests_mixed_samples)

namespace hw_mixed {
const HwFunction& caller = hw_code_tests_mixed_samples::func_80010100_decl;
const HwFunction& leaf_a = hw_code_tests_mixed_samples::func_80010400_decl;
const HwFunction& leaf_b = hw_code_tests_mixed_samples::func_80010500_decl;
const HwFunction& leaf_c = hw_code_tests_mixed_samples::func_80010600_decl;
}  // namespace hw_mixed
