/* Inline runtime helpers: the hot path of the guest clock.
 *
 * Every generated source file includes this header, and so do the runtime
 * modules that run guest code or charge its time themselves (interpreter,
 * load acceleration, overlay loader). Each includer gets its own static copy;
 * all copies are this source and behave identically. C-compatible.
 *
 * The helpers own no state. They batch per-instruction charges in
 * g_psx_cyc_batch so that the 64-bit clock and the device deadline are touched
 * only when the batch is flushed, keep the load-delay bookkeeping in CPUState,
 * and read guest RAM directly for RAM loads. The behaviour is bit-exact with
 * the runtime's slow paths, quirks included (an empty load mask clears slot 32,
 * a charge that finds the batch empty far from the deadline keeps even a charge
 * above 64 in the batch, a load superseding a load of the same register parks
 * the old window in slot 0). */
#ifndef TESSARIN_PSX_HELPERS_H
#define TESSARIN_PSX_HELPERS_H

#include <string.h>

#include "runtime/core/psx_cycles.h"

PSX_EXTERN_C_BEGIN

/* Replay or conservative stepping: every advance takes the slow path. Read
 * afresh each time, since a device service may change it. */
static inline int psx_slow_stepping(void) {
  return (g_ls_replay_active | g_event_step_conservative) != 0;
}

/* Add the batch and n cycles to the clock now; service the devices when the
 * deadline is reached. */
static inline void psx_advance_cycles(uint32_t n) {
  uint32_t b = PSX_LOAD(g_psx_cyc_batch);
  if (b != 0) {
    PSX_STORE(g_psx_cyc_batch, 0u);
    g_psx_cyc_batch_limit = 0;
    uint32_t s = b + n;
    if (s >= b) {
      n = s;
    } else {
      /* The sum carried: commit the batch alone first. */
      uint64_t c = PSX_LOAD(psx_cycle_count) + b;
      PSX_STORE(psx_cycle_count, c);
      if (psx_in_device_service) {
        if (psx_slow_stepping()) psx_advance_cycles_slow(n);
        else PSX_STORE(psx_cycle_count, c + n);
        return;
      }
      if (c < psx_next_service_cycle) {
        if (psx_slow_stepping()) {
          psx_advance_cycles_slow(n);
        } else {
          c += n;
          PSX_STORE(psx_cycle_count, c);
          if (c >= psx_next_service_cycle) psx_devices_service_to_now();
        }
        return;
      }
      psx_devices_service_to_now();
    }
  }
  if (psx_slow_stepping()) {
    psx_advance_cycles_slow(n);
    return;
  }
  uint64_t c = PSX_LOAD(psx_cycle_count) + n;
  PSX_STORE(psx_cycle_count, c);
  if (psx_in_device_service) return;
  if (c >= psx_next_service_cycle) psx_devices_service_to_now();
}

/* Charge n cycles, batched when possible: every case. */
static inline void psx_cyc_charge_full(uint32_t n) {
  if (psx_slow_stepping()) {
    psx_advance_cycles(n);
    return;
  }
  if (psx_in_device_service) {
    PSX_ADD(psx_cycle_count, (uint64_t)n);
    return;
  }
  uint32_t* acc = g_psx_cyc_local_acc;
  if (acc) {
    uint32_t a = *acc;
    uint32_t v = a + n;
    if (v < a || v > 0x0FFFFFFFu) {
      *acc = 0;
      g_psx_cyc_local_acc = NULL;
      psx_advance_cycles(a);
      g_psx_cyc_local_acc = acc;
      *acc = n;
    } else {
      *acc = v;
    }
    return;
  }
  uint32_t b = PSX_LOAD(g_psx_cyc_batch);
  uint32_t v = b + n;
  if (v < b) {
    psx_advance_cycles(n);
    return;
  }
  if (g_psx_cyc_bb_defer > 0) {
    PSX_STORE(g_psx_cyc_batch, v);
    return;
  }
  if (b != 0) {
    if (v < g_psx_cyc_batch_limit) PSX_STORE(g_psx_cyc_batch, v);
    else psx_advance_cycles(n);
    return;
  }
  uint64_t clock = PSX_LOAD(psx_cycle_count);
  if (clock >= psx_next_service_cycle) {
    g_psx_cyc_batch_limit = 1;
    psx_advance_cycles(n);
    return;
  }
  uint64_t d = psx_next_service_cycle - clock;
  if (d > 63) {
    g_psx_cyc_batch_limit = 64;
    PSX_STORE(g_psx_cyc_batch, v);
  } else {
    g_psx_cyc_batch_limit = (uint32_t)d;
    if (v < d) PSX_STORE(g_psx_cyc_batch, v);
    else psx_advance_cycles(n);
  }
}

/* Zero in the state the common cases assume: normal stepping, no service
 * running, no accumulator (one OR of the switches, one test). */
static inline uintptr_t psx_cyc_uncommon(void) {
  return (uintptr_t)(uint32_t)(g_ls_replay_active | g_event_step_conservative | psx_in_device_service) |
         (uintptr_t)g_psx_cyc_local_acc;
}

/* The flush of v cycles (the batch, with whatever is charged together with it)
 * in that common state when v cannot have carried: the batch empties and v goes
 * to the clock, which services the devices when it reaches the deadline. */
static inline void psx_cyc_batch_commit(uint32_t v) {
  PSX_STORE(g_psx_cyc_batch, 0u);
  g_psx_cyc_batch_limit = 0;
  uint64_t c = PSX_LOAD(psx_cycle_count) + v;
  PSX_STORE(psx_cycle_count, c);
  if (c >= psx_next_service_cycle) psx_devices_service_to_now();
}

/* Charge n cycles, batched when possible. The common case (normal stepping,
 * no service running, no accumulator, the sum fits the open batch or compiled
 * code is running) is tested first; it does exactly what the full procedure
 * would do in that case. */
static inline void psx_cyc_charge(uint32_t n) {
  if (__builtin_expect(psx_cyc_uncommon() == 0, 1)) {
    uint32_t b = PSX_LOAD(g_psx_cyc_batch);
    uint32_t v = b + n;
    if (__builtin_expect(v >= b, 1) &&
        (g_psx_cyc_bb_defer > 0 || (b != 0 && v < g_psx_cyc_batch_limit))) {
      PSX_STORE(g_psx_cyc_batch, v);
      return;
    }
  }
  psx_cyc_charge_full(n);
}

/* The instruction's own cycle against the open load window: a count of the
 * window hides it, or the statement `charge` runs (a charge to the clock, or a
 * count a caller charges later). A macro because the charge differs: helper
 * functions returning whether the cycle was hidden make the compiler lay out
 * this branch the other way round. */
#define PSX_CYC_OWN_CYCLE(ctx, charge)                                  \
  do {                                                                  \
    uint8_t psx_own_r_ = (ctx)->absorb_reg;                             \
    if ((ctx)->load_absorb[psx_own_r_] > 0) (ctx)->load_absorb[psx_own_r_]--; \
    else charge;                                                        \
  } while (0)

/* The instruction's own cycle: hidden behind an open load window, or charged. */
static inline void psx_cyc_instruction_cycle(CPUState* ctx) { PSX_CYC_OWN_CYCLE(ctx, psx_cyc_charge(1)); }

/* The step of a non-load instruction after its own cycle: the windows of the
 * registers it uses close, and a pending load's window opens. */
static inline void psx_cyc_step_windows(CPUState* ctx, uint32_t mask) {
  mask &= ~1u;
  while (mask) {
    ctx->load_absorb[__builtin_ctz(mask)] = 0;
    mask &= mask - 1;
  }
  uint8_t p = ctx->pending_load_reg;
  ctx->load_absorb[p] = (uint8_t)ctx->pending_absorb;
  ctx->last_load_reg = p;
  /* With nothing pending (p = 32) the OR adds no bit: skipping the two stores
   * keeps the next step's absorb_reg read off this step's store. */
  if (p != PSX_NO_REG) {
    ctx->absorb_reg |= (uint8_t)(p & 0x1F);
    ctx->pending_load_reg = PSX_NO_REG;
  }
}

/* Per-instruction step of a non-load instruction. */
static inline void psx_cyc_step(CPUState* ctx, uint32_t mask) {
  psx_cyc_instruction_cycle(ctx);
  psx_cyc_step_windows(ctx, mask);
}

/* Timing of the inline RAM load (the instruction's cycle, the load-delay
 * bookkeeping and the RAM latency), charge by charge in the order written:
 * every case the one-piece form below leaves. */
static inline void psx_cyc_ram_load_timing(CPUState* ctx, uint32_t rt, uint32_t mask) {
  psx_cyc_instruction_cycle(ctx);
  if (mask == 0) {
    ctx->load_absorb[PSX_NO_REG] = 0;
  } else {
    while (mask) {
      ctx->load_absorb[__builtin_ctz(mask)] = 0;
      mask &= mask - 1;
    }
  }
  uint32_t p = ctx->pending_load_reg;
  uint32_t latency;
  if (p == rt) {
    ctx->load_absorb[0] = (uint8_t)ctx->pending_absorb;
    ctx->last_load_reg = 0;
    latency = 5;
    p = 0;
  } else {
    ctx->load_absorb[p] = (uint8_t)ctx->pending_absorb;
    ctx->last_load_reg = (uint8_t)p;
    latency = p == PSX_NO_REG ? 7 : 5;
  }
  ctx->pending_load_reg = PSX_NO_REG;
  ctx->load_absorb[ctx->absorb_reg | (p & 0x1F)] = 0;
  ctx->absorb_reg = 0;
  ctx->pending_absorb = 5;
  psx_cyc_charge(latency);
  ctx->pending_load_reg = (uint8_t)rt;
}

static inline int psx_cyc_load_fast_ok(uint32_t addr) {
  return (g_ls_mode | (int32_t)(addr & 0x1F800000u) | g_ds_recording) == 0;
}

/* The load-delay switch; on unless PSX_LOAD_DELAY turned it off, in every
 * regime, so the test leans that way. */
static inline int psx_cyc_load_delay_on(void) {
  int ld = g_psx_load_delay;
  if (__builtin_expect(ld > 0, 1)) return 1;
  if (ld < 0) ld = psx_load_delay_enabled();
  return ld;
}

/* The inline RAM load's timing in one piece, for the cases that make up
 * nearly every load in both regimes: a RAM address, no lockstep, no data-shard
 * recording, normal stepping, no service running, no accumulator and load
 * timing on (one OR of the switches and one branch). The instruction's cycle
 * (unless hidden) and the latency are charged as one sum n: where the ordered
 * form batches both charges, or batches the first and flushes with the
 * second, one batch add or one flush of the batch with n ends in the same
 * clock, batch and limit, and no call comes between the two charges that
 * could see the difference. Every field is read before the first byte store
 * (a byte store may alias any global and would force a reload). Returns 0,
 * having changed nothing, for the rest: a carry, an empty batch near the
 * deadline, the instruction's own cycle reaching the limit. */
static inline int psx_cyc_ram_load_common(CPUState* ctx, uint32_t addr, uint32_t rt, uint32_t mask) {
  uintptr_t off = (uintptr_t)(uint32_t)(g_ls_mode | g_ds_recording | g_ls_replay_active | g_event_step_conservative |
                                        psx_in_device_service | (int32_t)(addr & 0x1F800000u)) |
                  (uintptr_t)g_psx_cyc_local_acc;
  if (__builtin_expect(off != 0 || g_psx_load_delay <= 0, 0)) return 0;
  uint32_t r = ctx->absorb_reg;
  uint32_t hidden = ctx->load_absorb[r];
  uint32_t p = ctx->pending_load_reg;
  uint8_t opened = (uint8_t)ctx->pending_absorb;
  /* p == rt means a load is pending: 5 as well. */
  uint32_t n = 5 + 2 * (p >> 5) + (hidden == 0);
  uint32_t b = PSX_LOAD(g_psx_cyc_batch);
  uint32_t v = b + n;
  if (__builtin_expect(v < b, 0)) return 0;
  int flush = 0;
  if (g_psx_cyc_bb_defer <= 0) {
    /* Outside compiled code the batch is flushed at its limit. */
    if (__builtin_expect(b == 0, 0)) {
      /* Far from the deadline the new limit is 64, and n (at most 8) stays
       * in the batch, as the two charges would leave it. */
      uint64_t clock = PSX_LOAD(psx_cycle_count);
      uint64_t deadline = psx_next_service_cycle;
      if (clock >= deadline || deadline - clock <= 63) return 0;
      g_psx_cyc_batch_limit = 64;
    } else if (__builtin_expect(v >= g_psx_cyc_batch_limit, 0)) {
      if (hidden == 0 && b + 1 >= g_psx_cyc_batch_limit) return 0;
      flush = 1;
    }
  }
  if (!flush) PSX_STORE(g_psx_cyc_batch, v);
  if (hidden) ctx->load_absorb[r] = (uint8_t)(hidden - 1);
  if (mask == 0) {
    ctx->load_absorb[PSX_NO_REG] = 0;
  } else {
    while (mask) {
      ctx->load_absorb[__builtin_ctz(mask)] = 0;
      mask &= mask - 1;
    }
  }
  if (p == rt) p = 0;
  ctx->load_absorb[p] = opened;
  ctx->last_load_reg = (uint8_t)p;
  ctx->load_absorb[r | (p & 0x1F)] = 0;
  ctx->absorb_reg = 0;
  ctx->pending_absorb = 5;
  if (__builtin_expect(flush, 0)) {
    /* The latency's charge reaches the limit: the advance it makes, in this
     * state (a batch, normal stepping, no service running, no carry). */
    ctx->pending_load_reg = PSX_NO_REG;
    psx_cyc_batch_commit(v);
  }
  ctx->pending_load_reg = (uint8_t)rt;
  return 1;
}

/* Every other case of the word and halfword loads (width 4 or 2), kept out of
 * line: rare in compiled code, and outside it the batch flushes only every
 * few loads. */
static __attribute__((noinline, unused)) uint32_t psx_cyc_load_general(CPUState* ctx, uint32_t addr, uint32_t rt,
                                                                       uint32_t mask, int width) {
  if (!psx_cyc_load_fast_ok(addr)) {
    return width == 4 ? psx_cyc_load_word_slow(ctx, addr, rt, mask) : psx_cyc_load_half_slow(ctx, addr, rt, mask);
  }
  if (psx_cyc_load_delay_on()) psx_cyc_ram_load_timing(ctx, rt, mask);
  if (width == 4) {
    uint32_t w;
    memcpy(&w, g_psx_ram + (addr & 0x1FFFFCu), 4);
    return w;
  }
  uint16_t h;
  memcpy(&h, g_psx_ram + (addr & 0x1FFFFEu), 2);
  return h;
}

/* Word load with its instruction step. Callers pass aligned addresses; the
 * RAM read masks to the aligned word so it can never leave the array. */
static inline uint32_t psx_cyc_load_word(CPUState* ctx, uint32_t addr, uint32_t rt, uint32_t mask) {
  if (__builtin_expect(!psx_cyc_ram_load_common(ctx, addr, rt, mask), 0))
    return psx_cyc_load_general(ctx, addr, rt, mask, 4);
  uint32_t w;
  memcpy(&w, g_psx_ram + (addr & 0x1FFFFCu), 4);
  return w;
}

/* Halfword load with its instruction step; zero-extended. */
static inline uint32_t psx_cyc_load_half(CPUState* ctx, uint32_t addr, uint32_t rt, uint32_t mask) {
  if (__builtin_expect(!psx_cyc_ram_load_common(ctx, addr, rt, mask), 0))
    return psx_cyc_load_general(ctx, addr, rt, mask, 2);
  uint16_t h;
  memcpy(&h, g_psx_ram + (addr & 0x1FFFFEu), 2);
  return h;
}

/* Commit the local accumulator and the batch to the clock now. */
static inline void psx_cyc_batch_flush(void) {
  if (__builtin_expect(psx_cyc_uncommon() == 0, 1)) {
    uint32_t b = PSX_LOAD(g_psx_cyc_batch);
    if (b == 0) return;
    psx_cyc_batch_commit(b);
    return;
  }
  uint32_t* acc = g_psx_cyc_local_acc;
  if (acc && *acc) {
    uint32_t v = *acc;
    *acc = 0;
    g_psx_cyc_local_acc = NULL;
    psx_advance_cycles(v);
    g_psx_cyc_local_acc = acc;
  }
  uint32_t b = PSX_LOAD(g_psx_cyc_batch);
  if (b == 0) return;
  PSX_STORE(g_psx_cyc_batch, 0u);
  g_psx_cyc_batch_limit = 0;
  if (psx_slow_stepping()) {
    psx_advance_cycles_slow(b);
    return;
  }
  uint64_t c = PSX_LOAD(psx_cycle_count) + b;
  PSX_STORE(psx_cycle_count, c);
  if (!psx_in_device_service && c >= psx_next_service_cycle) psx_devices_service_to_now();
}

/* Leave one generated-function level; the outermost exit flushes the batch. */
static inline void psx_cyc_bb_defer_end(void) {
  int32_t d = g_psx_cyc_bb_defer;
  if (d > 0) {
    d--;
    g_psx_cyc_bb_defer = d;
  }
  if (d == 0) psx_cyc_batch_flush();
}

/* Unaligned loads: timed load of the aligned word, merged little-endian. */
static inline uint32_t psx_lwl(CPUState* ctx, uint32_t addr, uint32_t old, uint32_t rt, uint32_t mask) {
  uint32_t w = psx_cyc_load_word(ctx, addr & ~3u, rt, mask);
  switch (addr & 3) {
    case 0: return (old & 0x00FFFFFFu) | (w << 24);
    case 1: return (old & 0x0000FFFFu) | (w << 16);
    case 2: return (old & 0x000000FFu) | (w << 8);
    default: return w;
  }
}

static inline uint32_t psx_lwr(CPUState* ctx, uint32_t addr, uint32_t old, uint32_t rt, uint32_t mask) {
  uint32_t w = psx_cyc_load_word(ctx, addr & ~3u, rt, mask);
  switch (addr & 3) {
    case 0: return w;
    case 1: return (old & 0xFF000000u) | (w >> 8);
    case 2: return (old & 0xFFFF0000u) | (w >> 16);
    default: return (old & 0xFFFFFF00u) | (w >> 24);
  }
}

/* Unaligned stores: read-merge-write through the memory map, untimed. */
static inline void psx_swl(CPUState* ctx, uint32_t addr, uint32_t v) {
  uint32_t a = addr & ~3u;
  uint32_t m = ctx->read_word(a);
  uint32_t r;
  switch (addr & 3) {
    case 0: r = (m & 0xFFFFFF00u) | (v >> 24); break;
    case 1: r = (m & 0xFFFF0000u) | (v >> 16); break;
    case 2: r = (m & 0xFF000000u) | (v >> 8); break;
    default: r = v; break;
  }
  ctx->write_word(a, r);
}

static inline void psx_swr(CPUState* ctx, uint32_t addr, uint32_t v) {
  uint32_t a = addr & ~3u;
  uint32_t m = ctx->read_word(a);
  uint32_t r;
  switch (addr & 3) {
    case 0: r = v; break;
    case 1: r = (m & 0x000000FFu) | (v << 8); break;
    case 2: r = (m & 0x0000FFFFu) | (v << 16); break;
    default: r = (m & 0x00FFFFFFu) | (v << 24); break;
  }
  ctx->write_word(a, r);
}

PSX_EXTERN_C_END

#endif
