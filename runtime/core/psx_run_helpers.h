/* Inline helpers of recompiled code: the instruction steps of a run.
 *
 * Only the recompiler's generated sources include this header. A run is a
 * stretch of instruction steps with no call between them (see the
 * recompiler): while the clock's common case holds, tested once at the run's
 * first step, its instruction cycles are counted in a local and added to the
 * batch in one go, and the one load window its later steps can draw on is
 * kept in locals until it is written back. The clock and the load windows end
 * exactly where psx_cyc_step, step by step, leaves them; the parts that are
 * not about the locals are psx_helpers.h's own.
 *
 * C++ only: the read-watch switch the byte load tests is declared C++-side. */
#ifndef TESSARIN_PSX_RUN_HELPERS_H
#define TESSARIN_PSX_RUN_HELPERS_H

#include "runtime/core/dma.h"
#include "runtime/core/hooks.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_helpers.h"

PSX_EXTERN_C_BEGIN

/* The helpers every instruction and block end use stay inline even in large
 * generated functions, where the compiler would otherwise call one outlined
 * copy; their slow paths remain calls. */
static inline uintptr_t psx_cyc_uncommon(void) __attribute__((always_inline));
static inline void psx_cyc_batch_commit(uint32_t) __attribute__((always_inline));
static inline void psx_cyc_step_windows(CPUState*, uint32_t) __attribute__((always_inline));
static inline void psx_cyc_step(CPUState*, uint32_t) __attribute__((always_inline));
static inline void psx_cyc_instruction_cycle(CPUState*) __attribute__((always_inline));
static inline void psx_cyc_charge(uint32_t) __attribute__((always_inline));
static inline void psx_cyc_batch_flush(void) __attribute__((always_inline));
static inline uint32_t psx_cyc_load_word(CPUState*, uint32_t, uint32_t, uint32_t) __attribute__((always_inline));
static inline uint32_t psx_cyc_load_half(CPUState*, uint32_t, uint32_t, uint32_t) __attribute__((always_inline));

/* The most steps the recompiler puts in one run. */
enum { RC_RUN_MAX_STEPS = 4096 };

/* Whether the run may count in locals: the common state, compiled code
 * running, room for a run's count in the batch, and no register's window
 * open. */
static inline __attribute__((always_inline)) int rc_run_fast(const CPUState* ctx) {
  return __builtin_expect(psx_cyc_uncommon() == 0, 1) && g_psx_cyc_bb_defer > 0 &&
         PSX_LOAD(g_psx_cyc_batch) <= 0xFFFFFFFFu - RC_RUN_MAX_STEPS && ctx->absorb_reg < PSX_NO_REG;
}

/* The run's open load window after a step: absorb_reg (below 32) and its count. */
static inline __attribute__((always_inline)) void rc_run_resume(const CPUState* ctx, uint32_t* a, uint32_t* h) {
  *a = ctx->absorb_reg;
  *h = ctx->load_absorb[*a];
}

static inline __attribute__((always_inline)) void rc_step_next(uint32_t mask, uint32_t a, uint32_t* h, uint32_t* n);

/* The first step. With no load pending it is a later step on the locals
 * (returns 1: its slots, slot 32 and last_load_reg are left to the
 * write-back); otherwise it is psx_cyc_step with the cycle counted in *n, in
 * the CPUState, and the run goes on from there (returns 2). */
static inline __attribute__((always_inline)) int rc_step_first(CPUState* ctx, uint32_t mask, uint32_t* n,
                                                               uint32_t* a, uint32_t* h) {
  uint8_t p = ctx->pending_load_reg;
  if (__builtin_expect(p == PSX_NO_REG, 1)) {
    rc_run_resume(ctx, a, h);
    rc_step_next(mask, *a, h, n);
    return 1;
  }
  PSX_CYC_OWN_CYCLE(ctx, ++*n);
  psx_cyc_step_windows(ctx, mask);
  rc_run_resume(ctx, a, h);
  return 2;
}

/* A later step: the window's count h (slot a) hides the cycle or it is
 * counted in *n; then the slots of the registers used are cleared (only a's
 * can matter before the write-back). Slot 32 gets the pending count, which no
 * step of a run changes, and last_load_reg stays 32: both are written back. */
static inline __attribute__((always_inline)) void rc_step_next(uint32_t mask, uint32_t a, uint32_t* h, uint32_t* n) {
  if (__builtin_expect(*h != 0, 0)) {
    --*h;
    if (((mask & ~1u) >> a) & 1u) *h = 0;
  } else {
    ++*n;
  }
}

/* Write-back after the cleared slots: the window's count, slot 32, last_load_reg. */
static inline __attribute__((always_inline)) void rc_settle(CPUState* ctx, uint32_t a, uint32_t h) {
  ctx->load_absorb[a] = (uint8_t)h;
  ctx->load_absorb[PSX_NO_REG] = (uint8_t)ctx->pending_absorb;
  ctx->last_load_reg = PSX_NO_REG;
}

/* Byte load with its step. In the common state (normal stepping, no
 * service, no accumulator, compiled code running, load timing on, no
 * lockstep, recording, DMA, read watch or poll-proofing, a RAM address, room
 * in the batch) it does what the timed byte load does there: the instruction
 * cycle batched (or hidden), the load-window commit, then the latency
 * advancing the clock together with the batch, then the direct RAM read.
 * Everything else calls the timed load itself. */
static inline __attribute__((always_inline)) uint32_t rc_load_byte(CPUState* ctx, uint32_t addr, uint32_t rt,
                                                                   uint32_t mask) {
  uintptr_t off = (uintptr_t)(uint32_t)(g_ls_mode | g_ds_recording | g_ls_replay_active | g_event_step_conservative |
                                        psx_in_device_service | g_dma_exec_depth | g_ram_read_watch_active |
                                        g_psx_poll_proof | (int32_t)(addr & 0x1F800000u)) |
                  (uintptr_t)g_psx_cyc_local_acc;
  uint32_t b = PSX_LOAD(g_psx_cyc_batch);
  if (__builtin_expect(off != 0 || g_psx_load_delay <= 0 || g_psx_cyc_bb_defer <= 0 || addr > 0xBFFFFFFFu ||
                           b > 0xFFFFFF00u, 0))
    return psx_cyc_load_byte(ctx, addr, rt, mask);
  PSX_CYC_OWN_CYCLE(ctx, b++);
  mask &= ~1u;
  while (mask) {
    ctx->load_absorb[__builtin_ctz(mask)] = 0;
    mask &= mask - 1;
  }
  uint8_t g = ctx->pending_load_reg;
  if (g == rt) {
    ctx->load_absorb[0] = (uint8_t)ctx->pending_absorb;
    ctx->last_load_reg = 0;
    ctx->load_absorb[ctx->absorb_reg] = 0;
  } else {
    ctx->load_absorb[g] = (uint8_t)ctx->pending_absorb;
    ctx->last_load_reg = g;
    ctx->load_absorb[ctx->absorb_reg | (g & 31)] = 0;
  }
  ctx->pending_load_reg = PSX_NO_REG;
  ctx->absorb_reg = 0;
  ctx->pending_absorb = 5;
  uint32_t n = ctx->last_load_reg == PSX_NO_REG ? 7u : 5u;
  /* Not psx_cyc_batch_commit: an empty batch keeps its limit, as the timed
   * load's advance leaves it. */
  if (b != 0) {
    PSX_STORE(g_psx_cyc_batch, 0u);
    g_psx_cyc_batch_limit = 0;
    n += b;
  }
  uint64_t c = PSX_LOAD(psx_cycle_count) + n;
  PSX_STORE(psx_cycle_count, c);
  if (__builtin_expect(c >= psx_next_service_cycle, 0)) {
    psx_devices_service_to_now();
    ctx->pending_load_reg = (uint8_t)rt;
    /* A service may have started DMA or a watch: the read goes the way the timed load decides. */
    if (g_ls_mode | g_ls_replay_active | (g_dma_exec_depth > 0) | g_ds_recording | g_ram_read_watch_active)
      return psx_read_byte(addr) & 0xFFu;
    return g_psx_ram[addr & 0x1FFFFFu];
  }
  ctx->pending_load_reg = (uint8_t)rt;
  return g_psx_ram[addr & 0x1FFFFFu];
}

/* The step outside a run, kept out of line: the run test rarely fails. */
static __attribute__((noinline, unused)) void rc_step_slow(CPUState* ctx, uint32_t mask) { psx_cyc_step(ctx, mask); }

/* The run's count into the batch, before anything can look at the batch. */
static inline __attribute__((always_inline)) void rc_run_end(uint32_t* n) {
  if (*n) {
    PSX_STORE(g_psx_cyc_batch, PSX_LOAD(g_psx_cyc_batch) + *n);
    *n = 0;
  }
}

/* The run's count and the block end's flush in one: with the run test
 * passed and nothing called since, the flush takes its common case and the
 * sum cannot carry. */
static inline __attribute__((always_inline)) void rc_run_end_flush(int f, uint32_t* n) {
  if (f) {
    uint32_t b = PSX_LOAD(g_psx_cyc_batch) + *n;
    *n = 0;
    if (b == 0) return;
    psx_cyc_batch_commit(b);
    return;
  }
  psx_cyc_batch_flush();
}

PSX_EXTERN_C_END

#endif
