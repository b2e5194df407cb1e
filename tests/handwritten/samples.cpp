#include "tests/handwritten/samples.h"

#include "handwritten/authoring.h"

namespace hw_samples {
uint32_t g_resumes = 0;
}

HW_PART_BEGIN(tests_samples)

using namespace hw_samples;

namespace {
// Appends v to the log.
void log_append(CPUState* ctx, uint32_t v) {
  const uint32_t n = hw_lw(ctx, kLog);
  hw_sw(ctx, kLog + 4 + 4 * n, v);
  hw_sw(ctx, kLog, n + 1);
}
}  // namespace

HW_GAME(80044000, hw_samples::kSeqEnd, 0, hw_call(hw_samples::kCalleeA).with_args(1),
        hw_call(hw_samples::kCalleeB).with_args(1), hw_call(hw_samples::kCalleeA).with_args(1))
HW_BODY(func_80044000) {
  HW_BEGIN(func_80044000);
  r[sp] -= 24;
  hw_sw(ctx, r[sp] + 20, r[ra]);
  hw_sw(ctx, r[sp] + 16, r[s0]);
  r[s0] = r[a0];
  r[a0] = r[s0];
  hw_cycles(ctx, 6);
  HW_CALL(0, kCalleeA);
  g_resumes++;
  log_append(ctx, 1);
  r[s0] += r[v0];
  r[a0] = r[s0];
  HW_CALL(1, kCalleeB);
  g_resumes++;
  log_append(ctx, 2);
  r[s0] ^= r[v0];
  r[a0] = r[s0];
  HW_CALL(2, kCalleeA);
  g_resumes++;
  log_append(ctx, 3);
  r[v0] = r[s0] + r[v0];
  r[ra] = hw_lw(ctx, r[sp] + 20, ra);
  r[s0] = hw_lw(ctx, r[sp] + 16, s0);
  r[sp] += 24;
  HW_RETURN();
  HW_END();
}

// The fault this sample shows: `first` lives on the host stack, which the
// return from the call does not come back to.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
HW_GAME(80045000, hw_samples::kHostLocalEnd, 0, hw_call(hw_samples::kCalleeA))
HW_BODY(func_80045000) {
  uint32_t first;
  HW_BEGIN(func_80045000);
  r[sp] -= 24;
  hw_sw(ctx, r[sp] + 20, r[ra]);
  first = r[a0] * 3u;
  HW_CALL(0, kCalleeA);
  r[v0] = first + r[v0];
  r[ra] = hw_lw(ctx, r[sp] + 20);
  r[sp] += 24;
  HW_RETURN();
  HW_END();
}
#pragma GCC diagnostic pop

HW_GAME(80045100, hw_samples::kGuestKeptEnd, 0, hw_call(hw_samples::kCalleeA))
HW_BODY(func_80045100) {
  HW_BEGIN(func_80045100);
  r[sp] -= 24;
  hw_sw(ctx, r[sp] + 20, r[ra]);
  hw_sw(ctx, r[sp] + 16, r[s0]);
  r[s0] = r[a0] * 3u;
  HW_CALL(0, kCalleeA);
  r[v0] = r[s0] + r[v0];
  r[ra] = hw_lw(ctx, r[sp] + 20);
  r[s0] = hw_lw(ctx, r[sp] + 16);
  r[sp] += 24;
  HW_RETURN();
  HW_END();
}

// The fault: the call's exit written out by hand, with a store between its
// safe point and the leave. A state saved at that safe point resumes at the
// callee without the store.
HW_GAME(80046000, hw_samples::kLateStoreEnd, 0, hw_call(hw_samples::kCalleeA))
HW_BODY(func_80046000) {
  HW_BEGIN(func_80046000);
  r[sp] -= 24;
  hw_sw(ctx, r[sp] + 20, r[ra]);
  r[ra] = hw_self.res->at[0] + 8u;
  hw_block_end(ctx, kCalleeA);
  hw_sw(ctx, kFlag, 1);
  ctx->pc = kCalleeA;
  psx_cyc_bb_defer_end();
  return;
  case 1:
  r[ra] = hw_lw(ctx, r[sp] + 20);
  r[sp] += 24;
  HW_RETURN();
  HW_END();
}

HW_GAME(80047000, hw_samples::kLoopEnd, 0, hw_call(hw_samples::kCalleeA).with_args(1))
HW_BODY(func_80047000) {
  HW_BEGIN(func_80047000);
  r[sp] -= 24;
  hw_sw(ctx, r[sp] + 20, r[ra]);
  hw_sw(ctx, r[sp] + 16, r[s0]);
  r[s0] = 0;
  while (r[s0] != r[a0]) {
    r[s0] += 1;
    hw_sw(ctx, kProgress, r[s0]);
    hw_cycles(ctx, 4);
    HW_LOOP_SAFE_POINT();
  }
  r[a0] = r[s0];
  HW_CALL(0, kCalleeA);
  g_resumes++;
  r[v0] = r[s0] + r[v0];
  r[ra] = hw_lw(ctx, r[sp] + 20);
  r[s0] = hw_lw(ctx, r[sp] + 16);
  r[sp] += 24;
  HW_RETURN();
  HW_END();
}

HW_BIOS_ROM(1FC10000, hw_samples::kRomSampleEnd, 0,
            hw_call(hw_samples::kRomCallee).with_args(1).returns_to(hw_samples::kRomReturn))
HW_BODY(VedoDAZU_func_1FC10000) {
  HW_BEGIN(VedoDAZU_func_1FC10000);
  r[sp] -= 24;
  hw_sw(ctx, r[sp] + 20, r[ra]);
  r[a0] = r[a0] * 2u;
  hw_cycles(ctx, 3);
  HW_CALL(0, kRomCallee);
  g_resumes++;
  r[v0] += 1;
  r[ra] = hw_lw(ctx, r[sp] + 20);
  r[sp] += 24;
  hw_cycles(ctx, 3);
  HW_RETURN();
  HW_END();
}

HW_PART_END(tests_samples)

namespace hw_samples {
const HwFunction& seq = hw_code_tests_samples::func_80044000_decl;
const HwFunction& host_local = hw_code_tests_samples::func_80045000_decl;
const HwFunction& guest_kept = hw_code_tests_samples::func_80045100_decl;
const HwFunction& late_store = hw_code_tests_samples::func_80046000_decl;
const HwFunction& loop = hw_code_tests_samples::func_80047000_decl;
const HwFunction& rom_sample = hw_code_tests_samples::VedoDAZU_func_1FC10000_decl;
}  // namespace hw_samples
