// Guest clock and device service: the batch, the advance procedures, the
// chunked device stepping that lands every device event on its exact cycle,
// idle-loop skipping and cycle replay.
#include "runtime/core/psx_cycles.h"

#include <cstring>

#include "platform/switches.h"
#include "runtime/core/dma.h"
#include "runtime/core/hooks.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/poll_skip.h"
#include "runtime/core/psx_helpers.h"
#include "runtime/core/psx_icache.h"
#include "runtime/core/scheduler.h"
#include "runtime/core/timers.h"

PSX_ATOMIC(uint64_t) psx_cycle_count{0};
PSX_ATOMIC(uint32_t) g_psx_cyc_batch{0};
uint32_t g_psx_cyc_batch_limit = 0;
uint32_t* g_psx_cyc_local_acc = nullptr;
uint64_t psx_next_service_cycle = 0;
int32_t psx_in_device_service = 0;
int32_t g_event_step_conservative = 0;
int32_t g_ds_recording = 0;

void ds_set_recording(int32_t on) {
  g_ds_recording = on;
  psx_store_arm(PSX_STORE_ARM_DATA_SHARDS, on != 0);
}
int32_t g_psx_cycle_replay_active = 0;
int32_t g_psx_load_delay = -1;
int32_t g_plp_cycle_diag = 0;
uint64_t g_plp_svc_calls = 0;
uint32_t g_plp_adv_calls = 0, g_plp_adv_sum = 0, g_plp_adv_max_chunk = 0;

int32_t g_psx_devices_deferrable = 0;
int32_t g_idle_skip_enabled = -1;
int32_t g_idle_note_suppress = 0;
uint64_t g_idle_skip_count = 0, g_idle_skip_cycles = 0;
uint32_t g_idle_skip_last_pc = 0, g_idle_skip_last_quantum = 0;

// Hot code reads these switches from globals of their own: after a reload of
// the switches they are taken afresh.
void psx_cycles_reload_switches(void) {
  psx_switches_reload();
  g_psx_load_delay = -1;
  g_psx_poll_proof = -1;
  g_idle_skip_enabled = -1;
  g_poll_skip_enabled = -1;
  g_psx_icache_active = -1;
  psx_event_step_conservative_env_init();
}

namespace {

uint64_t s_devices_synced_cycle = 0;
uint64_t s_next_watchdog = 0;
uint64_t s_next_pc_sample = 0;
uint64_t s_cycle_replay_live = 0;

// Idle-loop candidate.
uint32_t s_idle_pc = 0;
int s_idle_have_snap = 0;
uint32_t s_idle_gpr[31];
uint32_t s_idle_hi = 0, s_idle_lo = 0;
uint64_t s_idle_last_cycle = 0;
uint64_t s_idle_last_stores = 0;
uint64_t s_idle_last_mmio = 0;
uint32_t s_idle_quantum = 0;
int s_idle_progress_reg = -2;
int s_idle_progress_delta = 0;
uint32_t s_idle_streak = 0;

// The core's own event sources; the CD-ROM drive and the serial port, which the
// machine layer installs (machine/), have no event until then.
const PsxClockDevices kCoreDevices = {
    [] { return static_cast<uint32_t>(interrupts_cycles_to_vblank()); },
    [](uint32_t m) { return static_cast<uint32_t>(timers_cycles_to_irq(m)); },
    [](uint32_t) { return 0xFFFFFFFFu; },
    [] { return static_cast<uint32_t>(dma_cycles_to_internal_event()); },
    [](uint32_t m) { return static_cast<uint32_t>(dma_cycles_to_deliverable_irq(m)); },
    [](uint32_t) { return 0xFFFFFFFFu; },
    [] { return static_cast<uint32_t>(psx_spu_sample_event_cycles_to_next()); },
    [](uint32_t) {},
    [](uint32_t) {},
    [](uint32_t n) { dma_advance(n); },
    [](uint32_t n) { timers_advance(n); },
    [](uint32_t n) { interrupts_advance_cycles(n); },
    [] { psx_spu_sample_event_service(); },
    [] { interrupts_service_scheduled_events(); },
    [] { return dma_steps_deferrable(); },
};
const PsxClockDevices* s_dev = &kCoreDevices;

inline uint64_t clock_now() { return PSX_LOAD(psx_cycle_count); }
inline void clock_set(uint64_t c) { PSX_STORE(psx_cycle_count, c); }

inline uint32_t umin(uint32_t a, uint32_t b) { return a < b ? a : b; }

// Distance to the nearest device event, for the service's chunking.
uint32_t nearest_device_event() {
  uint32_t e = s_dev->cycles_to_vblank();
  e = umin(e, s_dev->timers_cycles_to_irq(0xFFFFFFFFu));
  e = umin(e, s_dev->cdrom_cycles_to_irq(0xFFFFFFFFu));
  e = umin(e, s_dev->dma_cycles_to_internal_event());
  e = umin(e, s_dev->sio_cycles_to_irq(0xFFFFFFFFu));
  e = umin(e, s_dev->spu_sample_cycles_to_next());
  return e;
}

void step_devices(uint32_t k) {
  if (g_plp_cycle_diag) {
    // The front end's post-load probe reads how the service chunked time.
    g_plp_adv_calls++;
    g_plp_adv_sum += k;
    if (k > g_plp_adv_max_chunk) g_plp_adv_max_chunk = k;
  }
  clock_set(clock_now() + k);
  s_dev->sio_advance(k);
  s_dev->cdrom_advance(k);
  s_dev->dma_advance(k);
  s_dev->timers_advance(k);
  s_dev->interrupts_advance_cycles(k);
  s_dev->spu_sample_service();
}

// The next deadline, with the devices stepped to the clock. Whether a read
// may leave them behind until that deadline is asked of them when a read
// wants to know (they do not change before it: only a service or an access
// changes them, and an access clears the answer).
void recompute_deadline() {
  uint32_t e = nearest_device_event();
  if (e == 0) e = 1;
  if (e > PSX_SERVICE_MAX_AHEAD) e = PSX_SERVICE_MAX_AHEAD;
  psx_next_service_cycle = clock_now() + e;
  g_psx_devices_deferrable = -1;
}

bool devices_deferrable() {
  if (g_psx_devices_deferrable < 0)
    g_psx_devices_deferrable = s_dev->steps_deferrable && s_dev->steps_deferrable() ? 1 : 0;
  return g_psx_devices_deferrable != 0;
}

void idle_forget() {
  s_idle_pc = 0;
  s_idle_streak = 0;
  s_idle_have_snap = 0;
  s_idle_progress_reg = -2;
}

void idle_take_snapshot(const CPUState* ctx, uint64_t now, uint64_t stores, uint64_t mmio) {
  std::memcpy(s_idle_gpr, &ctx->gpr[1], sizeof s_idle_gpr);
  s_idle_hi = ctx->hi;
  s_idle_lo = ctx->lo;
  s_idle_last_cycle = now;
  s_idle_last_stores = stores;
  s_idle_last_mmio = mmio;
  s_idle_have_snap = 1;
}

}  // namespace

uint64_t psx_get_cycle_count(void) {
  uint64_t c = PSX_LOAD(psx_cycle_count) + PSX_LOAD(g_psx_cyc_batch);
  uint32_t* acc = g_psx_cyc_local_acc;
  if (acc) c += *acc;
  return c;
}

void psx_devices_service_to_now(void) {
  if (psx_in_device_service) return;
  const uint64_t target = clock_now();
  if (g_plp_cycle_diag) g_plp_svc_calls++;
  psx_in_device_service = 1;
  if (s_devices_synced_cycle < target) {
    clock_set(s_devices_synced_cycle);
    s_dev->service_scheduled_events();
    while (clock_now() < target) {
      uint32_t e = nearest_device_event();
      if (e == 0) e = 1;
      uint32_t r = static_cast<uint32_t>(target - clock_now());
      if (r == 0) r = 1;
      uint32_t n = umin(e, r);
      // End the chunk one cycle early so the event's own cycle is a step of 1.
      if (n > 1 && e <= r) {
        step_devices(n - 1);
        step_devices(1);
      } else {
        step_devices(n);
      }
      s_dev->service_scheduled_events();
    }
    s_devices_synced_cycle = target;
  }
  recompute_deadline();
  psx_in_device_service = 0;
  if (target >= s_next_watchdog) {
    s_next_watchdog = target + 0x10000;
    g_psx_hooks.starvation_watchdog_check();
  }
  if (target >= s_next_pc_sample) {
    s_next_pc_sample = target + 0x100000;
    g_psx_hooks.starvation_ring_pc_sample();
  }
}

void psx_devices_mmio_sync(void) {
  psx_cyc_batch_flush();
  psx_advance_cycles(0);
  if (clock_now() != s_devices_synced_cycle && !psx_in_device_service) {
    psx_devices_service_to_now();
    return;
  }
  if (clock_now() == s_devices_synced_cycle) recompute_deadline();
}

int psx_devices_read_deferred(uint32_t* behind) {
  psx_cyc_batch_flush();
  // The flush serviced the devices if it reached the deadline, and the
  // deadline is never later than the nearest event.
  if (!g_psx_devices_deferrable || psx_in_device_service || psx_slow_stepping() || !devices_deferrable()) return 0;
  const uint64_t now = clock_now();
  if (now >= psx_next_service_cycle || now < s_devices_synced_cycle) return 0;
  *behind = static_cast<uint32_t>(now - s_devices_synced_cycle);
  return 1;
}

int psx_devices_steps_deferrable(void) { return devices_deferrable() ? 1 : 0; }

uint64_t psx_devices_next_event_cycle(void) {
  const uint64_t at = s_devices_synced_cycle + nearest_device_event();
  const uint64_t now = psx_get_cycle_count();
  return at > now ? at - now : 0;
}

void psx_devices_mmio_written(void) {
  g_psx_devices_deferrable = 0;
  if (psx_in_device_service) return;
  // Only ever earlier: the devices' next event is counted from where they were stepped to.
  uint32_t e = nearest_device_event();
  if (e == 0) e = 1;
  if (e > PSX_SERVICE_MAX_AHEAD) e = PSX_SERVICE_MAX_AHEAD;
  const uint64_t d = s_devices_synced_cycle + e;
  if (d < psx_next_service_cycle) psx_next_service_cycle = d;
}

void psx_advance_cycles_slow(uint32_t n) {
  if (g_ls_replay_active) {
    if (g_psx_cycle_replay_active) clock_set(clock_now() + n);
    return;
  }
  if (n == 0) return;
  if (!g_event_step_conservative) {
    uint64_t c = clock_now() + n;
    clock_set(c);
    if (!psx_in_device_service && c >= psx_next_service_cycle) psx_devices_service_to_now();
    return;
  }
  s_dev->service_scheduled_events();
  for (uint32_t i = 0; i < n; i++) {
    step_devices(1);
    s_dev->service_scheduled_events();
  }
  psx_next_service_cycle = 0;
  s_devices_synced_cycle = clock_now();
}

void psx_cycles_reset_for_boot(void) {
  clock_set(0);
  PSX_STORE(g_psx_cyc_batch, 0u);
  g_psx_cyc_batch_limit = 0;
  g_psx_cyc_bb_defer = 0;
  psx_next_service_cycle = 0;
  s_devices_synced_cycle = 0;
  psx_in_device_service = 0;
  s_next_watchdog = 0;
  s_next_pc_sample = 0;
  g_psx_cycle_replay_active = 0;
  g_psx_devices_deferrable = 0;
  idle_forget();
  psx_poll_skip_forget();
  s_idle_last_cycle = 0;
}

void psx_cycles_resync_after_restore(CPUState* ctx) {
  if (g_psx_cyc_local_acc) {
    *g_psx_cyc_local_acc = 0;
    g_psx_cyc_local_acc = nullptr;
  }
  PSX_STORE(g_psx_cyc_batch, 0u);
  g_psx_cyc_batch_limit = 0;
  g_psx_cyc_bb_defer = 0;
  psx_next_service_cycle = 0;
  psx_in_device_service = 0;
  g_psx_devices_deferrable = 0;
  idle_forget();
  psx_poll_skip_forget();
  const uint64_t now = clock_now();
  s_devices_synced_cycle = now;
  s_idle_last_cycle = now;
  if (ctx) {
    std::memset(ctx->load_absorb, 0, sizeof ctx->load_absorb);
    ctx->absorb_reg = 0;
    ctx->last_load_reg = PSX_NO_REG;
    ctx->pending_load_reg = PSX_NO_REG;
    ctx->pending_absorb = 0;
    ctx->muldiv_ready_cycle = now;
    ctx->gte_ready_cycle = now;
  }
  dirty_ram_ld_delay_discard();
  dirty_ram_irq_ambient_resync_after_restore();
}

uint32_t psx_cycle_replay_begin(uint64_t start) {
  if (!g_ls_replay_active || g_psx_cycle_replay_active) return 0;
  s_cycle_replay_live = clock_now();
  clock_set(start);
  g_psx_cycle_replay_active = 1;
  return 1;
}

uint64_t psx_cycle_replay_end(void) {
  uint64_t reached = clock_now();
  if (g_psx_cycle_replay_active) {
    clock_set(s_cycle_replay_live);
    g_psx_cycle_replay_active = 0;
  }
  return reached;
}

void psx_event_step_conservative_env_init(void) {
  g_event_step_conservative = psx_switches().event_step_conservative ? 1 : 0;
}

int psx_idle_skip_is_enabled(void) {
  if (g_psx_hooks.netplay_active() || g_psx_hooks.selfcheck_enabled()) return 0;
  if (g_idle_skip_enabled < 0) g_idle_skip_enabled = psx_switches().idle_skip.value_or(false) ? 1 : 0;
  return g_idle_skip_enabled;
}

uint32_t psx_idle_cycles_to_next_observable_event(void) {
  const uint32_t m = PSX_LOAD(i_mask);
  uint32_t e = s_dev->cycles_to_vblank();
  e = umin(e, s_dev->timers_cycles_to_irq(m));
  e = umin(e, s_dev->cdrom_cycles_to_irq(m));
  e = umin(e, s_dev->dma_cycles_to_deliverable_irq(m));
  e = umin(e, s_dev->sio_cycles_to_irq(m));
  if (m & (1u << PSX_IRQ_SPU)) e = umin(e, s_dev->spu_sample_cycles_to_next());
  return e == 0 ? 1 : e;
}

void psx_idle_note_check(CPUState* ctx, uint32_t pc) {
  if (g_ls_replay_active || !psx_idle_skip_is_enabled() || g_idle_note_suppress) return;
  if (pc == 0 || psx_get_in_exception() || g_psx_call_bail || g_precise_mode || g_ls_mode) {
    idle_forget();
    return;
  }
  const uint64_t now = psx_get_cycle_count();
  const uint64_t stores = PSX_LOAD(g_guest_store_count);
  const uint64_t mmio = PSX_LOAD(g_mmio_access_count);
  if (pc != s_idle_pc || stores != s_idle_last_stores || mmio != s_idle_last_mmio) {
    // A new candidate (or the loop touched memory or I/O: it can't be idle).
    s_idle_pc = pc;
    s_idle_streak = 0;
    s_idle_quantum = 0;
    s_idle_progress_reg = -2;
    s_idle_progress_delta = 0;
    s_idle_have_snap = 0;
    s_idle_last_cycle = now;
    s_idle_last_stores = stores;
    s_idle_last_mmio = mmio;
    return;
  }
  if (!s_idle_have_snap) {
    idle_take_snapshot(ctx, now, stores, mmio);
    s_idle_progress_reg = -2;
    s_idle_progress_delta = 0;
    s_idle_streak = 0;
    s_idle_quantum = 0;
    return;
  }
  const uint32_t q = static_cast<uint32_t>(now - s_idle_last_cycle);
  int changed = 0;
  int changed_reg = -1;
  for (int r = 1; r < 32; r++) {
    if (ctx->gpr[r] != s_idle_gpr[r - 1]) {
      changed++;
      changed_reg = r;
    }
  }
  bool identical = ctx->hi == s_idle_hi && ctx->lo == s_idle_lo && q >= 1 && q <= 0x8000 &&
                   (changed == 0 ||
                    (changed == 1 && ctx->gpr[changed_reg] == s_idle_gpr[changed_reg - 1] - 1u));
  if (identical) {
    const int preg = changed == 0 ? -1 : changed_reg;
    const int pdelta = changed == 0 ? 0 : -1;
    if (q == s_idle_quantum && preg == s_idle_progress_reg && pdelta == s_idle_progress_delta) {
      if (s_idle_streak < 1000000) s_idle_streak++;
    } else {
      s_idle_quantum = q;
      s_idle_progress_reg = preg;
      s_idle_progress_delta = pdelta;
      s_idle_streak = 1;
    }
  } else {
    s_idle_progress_reg = -2;
    s_idle_progress_delta = 0;
    s_idle_quantum = 0;
    s_idle_streak = 0;
  }
  idle_take_snapshot(ctx, now, stores, mmio);
  if (s_idle_streak <= 3) return;

  const uint64_t e = psx_idle_cycles_to_next_observable_event();
  const uint64_t quantum = s_idle_quantum;
  if (quantum >= e) return;
  const uint64_t k = (quantum + e - 1) / quantum;
  uint64_t skip;
  int reg = s_idle_progress_reg;
  uint32_t new_value = 0;
  if (reg <= 0) {
    skip = quantum * k;
  } else {
    const uint32_t v = ctx->gpr[reg];
    if (v <= 1) return;
    const uint64_t n = (uint64_t)(v - 1) < k ? (uint64_t)(v - 1) : k;
    if (n == 0) return;
    skip = quantum * n;
    new_value = v - static_cast<uint32_t>(n);
  }
  if (skip > 1200000) return;
  if (reg > 0) ctx->gpr[reg] = new_value;
  g_idle_skip_cycles += skip;
  g_idle_skip_last_pc = pc;
  g_idle_skip_last_quantum = s_idle_quantum;
  g_idle_skip_count++;
  psx_advance_cycles(static_cast<uint32_t>(skip));
  s_idle_streak = 0;
  idle_take_snapshot(ctx, psx_get_cycle_count(), PSX_LOAD(g_guest_store_count),
                     PSX_LOAD(g_mmio_access_count));
}

void psx_cycles_watchdog_fire(void) { g_psx_hooks.starvation_watchdog_check(); }
void psx_cycles_pc_sample_fire(void) { g_psx_hooks.starvation_ring_pc_sample(); }

void psx_cycles_snapshot_write(uint8_t out[8]) {
  psx_cyc_batch_flush();
  uint64_t c = clock_now();
  for (int i = 0; i < 8; i++) out[i] = static_cast<uint8_t>(c >> (8 * i));
}

int psx_cycles_snapshot_read(const uint8_t* data, uint32_t size) {
  if (!data || size != PSX_CYCLES_RECORD_BYTES) return 0;
  uint64_t c = 0;
  for (int i = 0; i < 8; i++) c |= static_cast<uint64_t>(data[i]) << (8 * i);
  clock_set(c);
  return 1;
}

void psx_cycles_set_devices(const PsxClockDevices* devices) {
  s_dev = devices ? devices : &kCoreDevices;
  g_psx_devices_deferrable = 0;
}
const PsxClockDevices* psx_cycles_get_devices(void) { return s_dev; }
uint64_t psx_cycles_devices_synced_cycle(void) { return s_devices_synced_cycle; }
