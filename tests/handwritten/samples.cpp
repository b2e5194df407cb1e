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
  if (hw_block_end(ctx, kCalleeA)) {
    psx_cyc_bb_defer_end();
    return;
  }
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

namespace {
constexpr hw::Frame kStyledFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
}  // namespace

HW_GAME(80048000, hw_samples::kStyledEnd, HW_NO_FLAGS, hw_label(hw_samples::kStyledLoop),
        hw_call(hw_samples::kCalleeA).with_args(1), hw_store_site(hw_samples::kStyledStore))
HW_BODY(func_80048000) {
  HW_BEGIN(func_80048000);
  hw_frame_open(ctx, kStyledFrame);
  r[s0] = 0;
  r[s1] = 0;
  hw_sw(ctx, r[sp] + 28, r[a0]);
  hw_sw(ctx, r[sp] + 36, r[a1]);  // the caller's argument area
  hw_cycles(ctx, 4);  // est: two clears, two stores
  HW_LABEL_AT(0x80048010u);
  r[a0] = r[s0];
  hw_cycles(ctx, 2);  // est: the argument, the call
  HW_CALL(1, kCalleeA);
  r[s1] += r[v0];
  r[s0] += 1;
  r[v0] = hw_lw(ctx, r[sp] + 28, v0);
  hw_cycles(ctx, 3);  // est: the sum, the count, the test
  if (r[s0] != r[v0]) HW_GOTO_AT(hw_samples::kStyledLoop);
  r[a1] = hw_lw(ctx, r[sp] + 36, a1);
  HW_SW_AT(hw_samples::kStyledStore, r[a1], r[s1]);
  r[v0] = r[s1];
  hw_cycles(ctx, 2);  // est: the store, the result
  hw_frame_close(ctx, kStyledFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME_ENTERED_AT(80048100, hw_samples::kEnteredBefore, hw_samples::kEnteredEnd, HW_NO_FLAGS,
                   hw_call(hw_samples::kStyled).with_args(2))
HW_BODY(func_80048100) {
  HW_BEGIN(func_80048100);
  r[sp] -= 24;
  hw_sw(ctx, r[sp] + 20, r[ra]);
  r[a1] = r[a0];
  r[a0] = 3;
  hw_cycles(ctx, 4);  // est: the frame, the store, two arguments
  HW_CALL(0, kStyled);
  r[ra] = hw_lw(ctx, r[sp] + 20, ra);
  r[sp] += 24;
  hw_cycles(ctx, 2);  // est: the return and the frame's release
  HW_RETURN();
  HW_END();
}

HW_GAME_KERNEL_CALL(80048200, hw_samples::kKernelCallStubEnd, 0xB0u, 0x3Du)

HW_PART_END(tests_samples)

namespace hw_samples {
const HwFunction& seq = hw_code_tests_samples::func_80044000_decl;
const HwFunction& host_local = hw_code_tests_samples::func_80045000_decl;
const HwFunction& guest_kept = hw_code_tests_samples::func_80045100_decl;
const HwFunction& late_store = hw_code_tests_samples::func_80046000_decl;
const HwFunction& loop = hw_code_tests_samples::func_80047000_decl;
const HwFunction& rom_sample = hw_code_tests_samples::VedoDAZU_func_1FC10000_decl;
const HwFunction& styled = hw_code_tests_samples::func_80048000_decl;
const HwFunction& entered_before = hw_code_tests_samples::func_80048100_decl;
const HwFunction& kernel_call_stub = hw_code_tests_samples::func_80048200_decl;
}  // namespace hw_samples
