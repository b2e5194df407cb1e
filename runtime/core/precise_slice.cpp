// Precise slices: compiled blocks check interrupts only at their end, so an
// interrupt due inside a block would be taken late. A slice interprets the
// block instead, checking before and after every word, until the dispatcher
// can take over again.
#include "runtime/core/precise_slice.h"

#include <cstdlib>

#include "platform/switches.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/interpreter.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/scheduler.h"

int g_precise_mode = 0;
uint64_t g_slice_fired = 0, g_slice_irq_taken = 0;
int g_slice_entry_deliverable = 0;
uint32_t g_slice_last_block = 0, g_slice_last_first_pc = 0, g_slice_last_first_insn = 0, g_slice_last_committed = 0,
         g_slice_last_sr = 0, g_slice_last_istat = 0, g_slice_last_imask = 0;
int g_slice_exit_reason = 0, g_slice_exit_iter = 0;
uint32_t g_slice_exit_pc = 0;
int g_slice_exit_want = 0, g_slice_exit_dispatchable = 0, g_slice_exit_dirty = 0, g_slice_exit_in_text = 0;

namespace {

constexpr int kIterCap = 200000;
int slice_always() { return psx_switches().precise_always; }
int slice_margin() { return static_cast<int>(psx_switches().precise_margin); }

bool deliverable(const CPUState* ctx) {
  const uint32_t sr = ctx->cop0[PSX_COP0_SR];
  const uint32_t soft = sr & ctx->cop0[PSX_COP0_CAUSE] & 0x300u;
  const uint32_t hard = PSX_LOAD(i_stat) & PSX_LOAD(i_mask);
  if (!(hard | soft) || psx_get_in_exception() || !(sr & 1u)) return false;
  return (sr & (1u << 10)) || soft;
}

bool dispatchable(uint32_t a) {
  const uint32_t phys = a & 0x1FFFFFFFu;
  return !psx_game_address_in_text(a) || (phys <= 0x1FFFFFu && dirty_ram_is_dirty(phys)) ||
         psx_game_is_function_entry(a);
}

void deliver_at(CPUState* ctx, uint32_t* a, bool before_word) {
  ctx->pc = *a;
  g_slice_last_committed = *a;
  g_slice_last_sr = ctx->cop0[PSX_COP0_SR];
  g_slice_last_istat = PSX_LOAD(i_stat);
  g_slice_last_imask = PSX_LOAD(i_mask);
  g_slice_exit_want = static_cast<int>(ctx->cop0[PSX_COP0_SR] & 1u);
  const uint32_t saved_pc = g_dirty_safe_resume_pc;
  const int saved_site = g_cosim_dirty_pump_site;
  g_cosim_dirty_pump_site = 7;
  g_dirty_safe_resume_pc = *a;
  s_last_dirty_irq_pump_insns = g_dirty_ram_insns_run;
  interp_ld_delay_commit(ctx);
  psx_check_interrupts(ctx);
  g_dirty_safe_resume_pc = saved_pc;
  g_cosim_dirty_pump_site = saved_site;
  g_slice_irq_taken++;
  if (ctx->pc != 0) *a = ctx->pc;
  else if (before_word) g_async_rfe_fire_count++;
}

}  // namespace

int psx_precise_slice_init_from_env(void) {
  g_psx_precise_slice = psx_switches().precise_slice ? 1 : 0;
  return g_psx_precise_slice;
}

int psx_slice_block_impl(CPUState* ctx, uint32_t block_pc, uint32_t insn_count, int force) {
  // Entry decision.
  if (!g_psx_precise_slice || g_precise_mode || psx_get_in_exception()) return 0;
  const uint32_t e = cycles_to_next_event();
  const uint32_t margin = static_cast<uint32_t>(slice_margin());
  const uint32_t s = insn_count + margin;
  const bool overflow = s < insn_count;
  if (deliverable(ctx)) {
    g_slice_entry_deliverable = 1;
  } else if (slice_always() || s >= e || overflow || force) {
    g_slice_entry_deliverable = 0;
  } else {
    return 0;
  }

  // The slice.
  g_slice_fired++;
  const int saved_mode = g_precise_mode, saved_active = g_dirty_interp_active, saved_phase = g_exec_phase;
  g_precise_mode = 1;
  g_dirty_interp_active = 1;
  g_exec_phase = 1;
  ctx->pc = block_pc;
  uint32_t first = 0;
  interp_fetch(block_pc, &first);
  g_slice_last_block = block_pc;
  g_slice_last_first_pc = block_pc;
  g_slice_last_first_insn = first;
  g_slice_exit_pc = block_pc;
  g_slice_exit_reason = 0;
  g_slice_exit_iter = 0;
  g_slice_exit_want = 0;
  g_slice_exit_dispatchable = 0;
  g_slice_exit_dirty = (block_pc & 0x1FFFFFFFu) <= 0x1FFFFFu && dirty_ram_is_dirty(block_pc & 0x1FFFFFFFu);
  g_slice_exit_in_text = psx_game_address_in_text(block_pc);

  uint32_t a = block_pc;
  int iter = 0;
  bool taken = false;
  int reason = 0;
  auto count_iter = [&]() -> bool {
    if (++iter >= kIterCap) {
      reason = 4;
      return true;
    }
    return false;
  };
  for (;;) {
    // An interrupt due before the word is delivered first.
    if (!taken && deliverable(ctx)) {
      deliver_at(ctx, &a, true);
      if (dispatchable(a)) {
        reason = 1;
        break;
      }
      if (count_iter()) break;
      taken = true;
    }
    // The word.
    g_unsupported_seen = 0;
    uint32_t insn;
    if (!interp_fetch_or_refuse(a, &insn)) {
      g_unsupported_seen = 0;
      reason = 2;
      break;
    }
    uint32_t next;
    const int res = exec_one_fetched(ctx, a, insn, &next);
    g_dirty_ram_insns_run++;
    // An instruction the interpreter refuses ends the slice.
    if (g_unsupported_seen) {
      g_unsupported_seen = 0;
      reason = 2;
      break;
    }
    a = res == 0 ? next : ctx->pc;
    // After an interrupt was taken in this slice, stop where compiled code can
    // take over.
    if (taken) {
      ctx->pc = a;
      if (g_psx_call_bail) {
        reason = 3;
        break;
      }
      if (dispatchable(a)) {
        reason = 1;
        break;
      }
      if (count_iter()) break;
      continue;
    }
    // One became deliverable during the word.
    if (deliverable(ctx)) {
      deliver_at(ctx, &a, false);
      if (g_psx_call_bail) {
        reason = 3;
        break;
      }
      taken = true;
      if (dispatchable(a)) {
        reason = 1;
        break;
      }
      if (count_iter()) break;
      continue;
    }
    // None yet: a taken branch to compiled code ends the slice.
    ctx->pc = a;
    if (g_psx_call_bail) {
      reason = 3;
      break;
    }
    if (res != 0 && dispatchable(a)) {
      reason = 1;
      break;
    }
    if (count_iter()) break;
  }

  // Exit.
  interp_ld_delay_commit(ctx);
  ctx->pc = a;
  g_slice_exit_reason = reason;
  g_slice_exit_iter = reason == 4 ? kIterCap : iter;
  g_slice_exit_pc = a;
  if (reason == 1) g_slice_exit_want = 1;
  g_slice_exit_dispatchable = dispatchable(a) ? 1 : 0;
  g_slice_exit_dirty = (a & 0x1FFFFFFFu) <= 0x1FFFFFu && dirty_ram_is_dirty(a & 0x1FFFFFFFu);
  g_slice_exit_in_text = psx_game_address_in_text(a);
  g_precise_mode = saved_mode;
  g_dirty_interp_active = saved_active;
  g_exec_phase = saved_phase;
  return 1;
}

void psx_precise_slice_reset_for_tests(void) {
  psx_switches_reload();
  g_precise_mode = 0;
  g_slice_fired = g_slice_irq_taken = 0;
  g_slice_entry_deliverable = 0;
  g_slice_exit_reason = g_slice_exit_iter = 0;
}
