// Vertical-blank query shortcut. While a disc load is in progress and the
// game polls its vertical-blank counter from a listed waiting loop, the guest
// clock jumps to the next device event before the routine's own effects run.
#include "runtime/devices/load_accel.h"

#include <cstdio>

#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/psx_helpers.h"
#include "runtime/core/psx_icache.h"
#include "runtime/devices/cdrom.h"

namespace {

constexpr int kMaxSites = 48;

uint32_t s_cfg_func = 0, s_cfg_counter = 0, s_cfg_gpustat_ptr = 0, s_cfg_timer1_ptr = 0, s_cfg_timer1_cache = 0;
int s_enabled = 1, s_horizon_enabled = 1, s_extra_horizon_enabled = 1, s_horizon_any = 0;
uint32_t s_horizon_sites[kMaxSites];
uint32_t s_horizon_site_count = 0;
uint32_t s_extra_horizon_sites[kMaxSites];
uint32_t s_extra_horizon_site_count = 0;
uint64_t s_calls = 0, s_handled = 0, s_fallback_mode = 0, s_fallback_diagnostic = 0, s_fallback_layout = 0;
uint64_t s_horizon_hits = 0, s_horizon_cycles = 0, s_extra_horizon_hits = 0, s_extra_horizon_cycles = 0;

void add_site(uint32_t* list, uint32_t& count, uint32_t addr) {
  if (addr == 0 || count >= kMaxSites) return;
  for (uint32_t i = 0; i < count; i++)
    if (list[i] == addr) return;
  list[count++] = addr;
}

bool in_list(const uint32_t* list, uint32_t count, uint32_t addr) {
  for (uint32_t i = 0; i < count; i++)
    if (list[i] == addr) return true;
  return false;
}

uint32_t rd(CPUState* ctx, uint32_t addr) { return ctx->read_word ? ctx->read_word(addr) : 0; }

int native_body(CPUState* ctx, uint32_t func, uint32_t counter, uint32_t gpustat_ptr, uint32_t timer1_ptr,
                uint32_t timer1_cache) {
  if (rd(ctx, gpustat_ptr) != 0x1F801814u || rd(ctx, timer1_ptr) != 0x1F801110u) {
    s_fallback_layout++;
    return 0;
  }
  s_handled++;
  const uint32_t ra = ctx->gpr[31];
  const int cls = in_list(s_horizon_sites, s_horizon_site_count, ra)         ? 1
                  : in_list(s_extra_horizon_sites, s_extra_horizon_site_count, ra) ? 2
                                                                                   : 0;
  if (s_horizon_enabled && cdrom_load_in_progress() &&
      (s_horizon_any || cls == 1 || (cls == 2 && s_extra_horizon_enabled))) {
    uint32_t skip = cycles_to_next_event();
    if (skip <= 64) skip = cdrom_cycles_to_irq(0xFFFFFFFFu);
    if (skip >= 65 && skip <= 1200000) {
      psx_advance_cycles(skip);
      if (cls == 2) {
        s_extra_horizon_hits++;
        s_extra_horizon_cycles += skip;
      } else {
        s_horizon_hits++;
        s_horizon_cycles += skip;
      }
    }
  }
  uint32_t* r = ctx->gpr;
  // lw v0,(gpustat_ptr); lw v1,(timer1_ptr); addiu sp,-32; sw ra,24; sw s1,20; sw s0,16
  psx_icache_fetch(ctx, func);
  r[2] = psx_cyc_load_word_slow(ctx, gpustat_ptr, 2, 0);
  r[3] = psx_cyc_load_word_slow(ctx, timer1_ptr, 3, 0);
  psx_cyc_step(ctx, 1u << 29);
  r[29] -= 32;
  psx_icache_fetch(ctx, func + 16);
  psx_cyc_step(ctx, 1u << 29 | 1u << 31);
  if (ctx->write_word) ctx->write_word(r[29] + 24, r[31]);
  psx_cyc_step(ctx, 1u << 29 | 1u << 17);
  if (ctx->write_word) ctx->write_word(r[29] + 20, r[17]);
  psx_cyc_step(ctx, 1u << 29 | 1u << 16);
  if (ctx->write_word) ctx->write_word(r[29] + 16, r[16]);
  // lw s0,(GPUSTAT); lw v0,(timer 1): timing only, the values are not used.
  psx_cyc_load_word_timing_only(ctx, 0x1F801814u, 16, 1u << 2);
  r[16] = 0;
  psx_cyc_load_word_timing_only(ctx, 0x1F801110u, 2, 1u << 3);
  r[2] = 0;
  psx_icache_fetch(ctx, func + 32);
  r[3] = psx_cyc_load_word_slow(ctx, timer1_cache, 3, 0);
  psx_cyc_step(ctx, 1u << 2 | 1u << 3);
  r[2] = r[2] - r[3];
  psx_cyc_step(ctx, 1u << 2);
  r[17] = r[2] & 0xFFFFu;
  psx_check_interrupts_at(ctx, func + 64);
  psx_icache_fetch(ctx, func + 64);
  r[2] = psx_cyc_load_word_slow(ctx, counter, 2, 0);
  psx_check_interrupts_at(ctx, func + 304);
  psx_icache_fetch(ctx, func + 304);
  r[31] = psx_cyc_load_word_slow(ctx, r[29] + 24, 31, 1u << 29);
  r[17] = psx_cyc_load_word_slow(ctx, r[29] + 20, 17, 1u << 29);
  r[16] = psx_cyc_load_word_slow(ctx, r[29] + 16, 16, 1u << 29);
  psx_cyc_step(ctx, 1u << 31);
  r[29] += 32;
  psx_cyc_step(ctx, 1u << 29);
  psx_check_interrupts_at(ctx, r[31]);
  ctx->pc = r[31];
  return 1;
}

}  // namespace

int psx_vsync_query_hle_enter(CPUState* ctx, uint32_t func, uint32_t counter, uint32_t gpustat_ptr,
                              uint32_t timer1_ptr, uint32_t timer1_cache) {
  if (!ctx) return 0;
  s_calls++;
  if (!s_enabled || ctx->gpr[4] != 0xFFFFFFFFu) {
    s_fallback_mode++;
    return 0;
  }
  if (g_precise_mode) {
    s_fallback_diagnostic++;
    return 0;
  }
  return native_body(ctx, func, counter, gpustat_ptr, timer1_ptr, timer1_cache);
}

int psx_vsync_query_hle_try(CPUState* ctx, uint32_t pc) {
  if (s_cfg_func == 0 || pc != s_cfg_func) return 0;
  return psx_vsync_query_hle_enter(ctx, s_cfg_func, s_cfg_counter, s_cfg_gpustat_ptr, s_cfg_timer1_ptr,
                                   s_cfg_timer1_cache);
}

void psx_vsync_query_hle_configure(uint32_t func, uint32_t counter, uint32_t gpustat_ptr, uint32_t timer1_ptr,
                                   uint32_t timer1_cache) {
  s_cfg_func = func;
  s_cfg_counter = counter;
  s_cfg_gpustat_ptr = gpustat_ptr;
  s_cfg_timer1_ptr = timer1_ptr;
  s_cfg_timer1_cache = timer1_cache;
}

void psx_vsync_query_hle_add_event_horizon_site(uint32_t addr) {
  add_site(s_horizon_sites, s_horizon_site_count, addr);
}
void psx_vsync_query_hle_add_extra_event_horizon_site(uint32_t addr) {
  add_site(s_extra_horizon_sites, s_extra_horizon_site_count, addr);
}
int psx_vsync_query_hle_set_enabled(int on) { return s_enabled = on ? 1 : 0; }
int psx_vsync_query_hle_set_horizon_enabled(int on) { return s_horizon_enabled = on ? 1 : 0; }
int psx_vsync_query_hle_set_extra_horizon_enabled(int on) { return s_extra_horizon_enabled = on ? 1 : 0; }
int psx_vsync_query_hle_set_horizon_any(int on) { return s_horizon_any = on ? 1 : 0; }

int psx_vsync_query_hle_stats_json(char* buf, int size) {
  using ull = unsigned long long;
  return std::snprintf(buf, buf && size > 0 ? static_cast<size_t>(size) : 0,
                       "\"enabled\":%d,\"horizon_enabled\":%d,\"extra_horizon_enabled\":%d,\"horizon_any\":%d,"
                       "\"calls\":%llu,\"handled\":%llu,\"fallback_mode\":%llu,\"fallback_diagnostic\":%llu,"
                       "\"fallback_layout\":%llu,\"horizon_sites\":%u,\"horizon_hits\":%llu,\"horizon_cycles\":%llu,"
                       "\"extra_horizon_sites\":%u,\"extra_horizon_hits\":%llu,\"extra_horizon_cycles\":%llu",
                       s_enabled, s_horizon_enabled, s_extra_horizon_enabled, s_horizon_any, ull(s_calls),
                       ull(s_handled), ull(s_fallback_mode), ull(s_fallback_diagnostic), ull(s_fallback_layout),
                       s_horizon_site_count, ull(s_horizon_hits), ull(s_horizon_cycles), s_extra_horizon_site_count,
                       ull(s_extra_horizon_hits), ull(s_extra_horizon_cycles));
}

void psx_vsync_query_hle_horizon_totals(uint64_t* hits, uint64_t* cycles) {
  if (hits) *hits = s_horizon_hits + s_extra_horizon_hits;
  if (cycles) *cycles = s_horizon_cycles + s_extra_horizon_cycles;
}
