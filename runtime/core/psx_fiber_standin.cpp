// Stand-in until BIOS threads exist: the TCB save/restore pair and the
// current-thread word work; a switch request takes the fallback path (it
// resumes the current thread's saved context); there are no fibers.
#include "runtime/core/psx_fiber.h"

#include "runtime/core/interrupts.h"

namespace {
int s_hle_default = 1;
}

void psx_save_context_to_tcb(CPUState* ctx, uint32_t t, uint32_t resume) {
  for (uint32_t n = 1; n < 32; ++n)
    if (n != 26) ctx->write_word(t + 8 + 4 * n, ctx->gpr[n]);
  ctx->write_word(t + 136, resume);
  ctx->write_word(t + 140, ctx->hi);
  ctx->write_word(t + 144, ctx->lo);
  const uint32_t sr = ctx->cop0[PSX_COP0_SR];
  ctx->write_word(t + 148, (sr & ~0x3Fu) | ((sr << 2) & 0x3Cu));
  ctx->write_word(t + 152, ctx->cop0[PSX_COP0_CAUSE]);
}

uint32_t psx_restore_context_from_tcb(CPUState* ctx, uint32_t t) {
  for (uint32_t n = 1; n < 32; ++n)
    if (n != 26) ctx->gpr[n] = ctx->read_word(t + 8 + 4 * n);
  ctx->hi = ctx->read_word(t + 140);
  ctx->lo = ctx->read_word(t + 144);
  const uint32_t v = ctx->read_word(t + 148);
  ctx->cop0[PSX_COP0_SR] = (v & ~0x3Fu) | ((v >> 2) & 0xFu);
  ctx->cop0[PSX_COP0_CAUSE] = ctx->read_word(t + 152);
  psx_irq_refresh_cause_ip2();
  ctx->gpr[26] = ctx->read_word(t + 136);
  return ctx->gpr[26];
}

void psx_sched_save_context(CPUState* ctx, uint32_t t, uint32_t resume) { psx_save_context_to_tcb(ctx, t, resume); }

void psx_sched_set_current_tcb(CPUState* ctx, uint32_t tcb) {
  const uint32_t p = ctx->read_word(0x108);
  if (p) ctx->write_word(p, tcb);
}

uint32_t psx_sched_current_tcb(CPUState* ctx) {
  const uint32_t p = ctx->read_word(0x108);
  return p ? ctx->read_word(p) : 0;
}

int psx_hle_scheduler_enabled(void) { return s_hle_default; }
void psx_hle_scheduler_set_default(int on) { s_hle_default = on ? 1 : 0; }

int psx_syscall_thread_switch(CPUState* ctx) {
  // Fallback path outside a handler.
  const uint32_t cur = psx_sched_current_tcb(ctx);
  if (cur) {
    for (uint32_t n = 1; n < 32; ++n) ctx->gpr[n] = ctx->read_word(cur + 8 + 4 * n);
    ctx->hi = ctx->read_word(cur + 140);
    ctx->lo = ctx->read_word(cur + 144);
    ctx->pc = ctx->read_word(cur + 136);
    const uint32_t v = ctx->read_word(cur + 148);
    ctx->cop0[PSX_COP0_SR] = (v & ~0x3Fu) | ((v >> 2) & 0xFu);
    return 1;
  }
  const uint32_t sr = ctx->cop0[PSX_COP0_SR];
  ctx->cop0[PSX_COP0_SR] = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
  ctx->pc = ctx->cop0[PSX_COP0_EPC];
  return 1;
}

void* psx_fiber_current(void) { return nullptr; }
void psx_fiber_switch(void*) {}
