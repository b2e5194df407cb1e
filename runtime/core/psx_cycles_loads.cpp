// Timed loads: bus cost by region and the load-delay window that lets the
// following instructions overlap a load until one of them needs its register.
#include <cstdlib>
#include <cstring>

#include "debug/debug_server.h"
#include "platform/env.h"
#include "runtime/core/dma.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/psx_helpers.h"

namespace {

int s_mw = -1;  // PSX_MMIO_WAIT: per-device I/O cost (default on)
int s_pp = -1;  // PSX_POLL_PROOF: extra cycles per slow RAM load (-1 unread)

int mmio_wait() {
  if (s_mw < 0) s_mw = platform_env_first_char_flag("PSX_MMIO_WAIT", true);
  return s_mw;
}

int poll_proof() {
  if (s_pp < 0) {
    bool set = false;
    std::string v = platform_env_string("PSX_POLL_PROOF", &set);
    int n = set ? std::atoi(v.c_str()) : 0;
    s_pp = n > 0 ? n : 0;
  }
  return s_pp;
}

inline bool is_ram(uint32_t addr) { return (addr & 0x1F800000u) == 0; }

inline bool is_scratchpad(uint32_t addr) {
  uint32_t p = addr & 0x1FFFFFFFu;
  return p >= 0x1F800000u && p < 0x1F800400u;
}

enum Width { kWord = 0, kHalf = 1, kByte = 2, kLwc2 = 3 };

// The overlap window m of a load from addr (not the scratchpad).
uint32_t bus_window(uint32_t addr, Width w) {
  static const uint8_t ram[4] = {5, 5, 5, 4};
  static const uint8_t spu[4] = {38, 18, 18, 37};
  static const uint8_t cdrom[4] = {26, 14, 8, 25};
  static const uint8_t fast_io[4] = {3, 3, 3, 2};
  static const uint8_t other[4] = {2, 2, 2, 1};
  if (is_ram(addr)) return ram[w];
  uint32_t p = addr & 0x1FFFFFFFu;
  if (p < 0x1F801000u || p >= 0x1F803000u || !mmio_wait()) return other[w];
  if (p >= 0x1F801C00u && p <= 0x1F801FFFu) return spu[w];
  if (p >= 0x1F801800u && p <= 0x1F80180Fu) return cdrom[w];
  if ((p >= 0x1F801810u && p <= 0x1F801817u) || (p >= 0x1F801820u && p <= 0x1F801827u)) return fast_io[w];
  if (p <= 0x1F801023u || (p >= 0x1F801040u && p <= 0x1F80105Fu) || (p >= 0x1F801070u && p <= 0x1F801077u))
    return fast_io[w];
  if (p >= 0x1F801080u && p <= 0x1F80113Fu) return fast_io[w];
  return other[w];
}

// Steps 1-6 of a timed load into register d.
void timed_load(CPUState* ctx, uint32_t addr, uint32_t d, uint32_t mask, Width w) {
  psx_cyc_instruction_cycle(ctx);
  mask &= ~1u;
  while (mask) {
    ctx->load_absorb[__builtin_ctz(mask)] = 0;
    mask &= mask - 1;
  }
  // Commit with the load rule: a load closes the open window, and a load right
  // after a load of the same register cancels that load's window.
  uint8_t g = ctx->pending_load_reg;
  if (g == d) {
    ctx->load_absorb[0] = static_cast<uint8_t>(ctx->pending_absorb);
    ctx->last_load_reg = 0;
    ctx->load_absorb[ctx->absorb_reg] = 0;
  } else {
    ctx->load_absorb[g] = static_cast<uint8_t>(ctx->pending_absorb);
    ctx->last_load_reg = g;
    ctx->load_absorb[ctx->absorb_reg | (g & 31)] = 0;
  }
  ctx->pending_load_reg = PSX_NO_REG;
  ctx->absorb_reg = 0;
  if (is_scratchpad(addr)) {
    ctx->pending_absorb = 0;
    ctx->pending_load_reg = static_cast<uint8_t>(d);
    return;
  }
  uint32_t m = bus_window(addr, w);
  ctx->pending_absorb = m;
  psx_advance_cycles(m + (ctx->last_load_reg == PSX_NO_REG ? 2 : 0));
  ctx->pending_load_reg = static_cast<uint8_t>(d);
  if (is_ram(addr) && poll_proof() > 0 && !g_ls_replay_active) psx_advance_cycles(static_cast<uint32_t>(poll_proof()));
}

// Whether a direct RAM read is allowed (no hook wants to see the access).
inline bool direct_ram_ok(uint32_t addr) {
  return !(g_ls_mode || g_ls_replay_active || g_dma_exec_depth > 0 || addr > 0xBFFFFFFFu || g_ds_recording ||
           g_ram_read_watch_active || !is_ram(addr));
}

}  // namespace

int psx_load_delay_enabled(void) {
  if (g_psx_load_delay < 0) g_psx_load_delay = platform_env_first_char_flag("PSX_LOAD_DELAY", true);
  return g_psx_load_delay;
}

uint32_t psx_cyc_load_word_slow(CPUState* ctx, uint32_t addr, uint32_t rt, uint32_t mask) {
  if (psx_load_delay_enabled()) timed_load(ctx, addr, rt, mask, kWord);
  return psx_read_word(addr);
}

uint32_t psx_cyc_load_half_slow(CPUState* ctx, uint32_t addr, uint32_t rt, uint32_t mask) {
  if (psx_load_delay_enabled()) timed_load(ctx, addr, rt, mask, kHalf);
  return psx_read_half(addr) & 0xFFFFu;
}

uint32_t psx_cyc_load_byte(CPUState* ctx, uint32_t addr, uint32_t rt, uint32_t mask) {
  if (psx_load_delay_enabled()) timed_load(ctx, addr, rt, mask, kByte);
  if (!direct_ram_ok(addr)) return psx_read_byte(addr) & 0xFFu;
  return g_psx_ram[addr & 0x1FFFFFu];
}

uint32_t psx_cyc_lwc2_read(CPUState* ctx, uint32_t addr) {
  ctx->load_absorb[ctx->absorb_reg] = 0;
  ctx->absorb_reg = 0;
  if (is_scratchpad(addr)) {
    ctx->pending_load_reg = PSX_NO_REG;
    ctx->pending_absorb = 0;
  } else {
    uint32_t m = bus_window(addr, kLwc2);
    ctx->pending_absorb = m;
    psx_advance_cycles(m + (ctx->last_load_reg == PSX_NO_REG ? 2 : 0));
    ctx->pending_load_reg = PSX_NO_REG;
    if (is_ram(addr) && poll_proof() > 0 && !g_ls_replay_active) psx_advance_cycles(static_cast<uint32_t>(poll_proof()));
  }
  if (!direct_ram_ok(addr) || (addr & 0x1FFFFFu) > 0x1FFFFCu) return psx_read_word(addr);
  uint32_t w;
  std::memcpy(&w, g_psx_ram + (addr & 0x1FFFFFu), 4);
  return w;
}

void psx_cyc_load_word_timing_only(CPUState* ctx, uint32_t addr, uint32_t rt, uint32_t mask) {
  if (psx_load_delay_enabled()) timed_load(ctx, addr, rt, mask, kWord);
}

// Tests only: forget the cached switches so the next load reads them again.
void psx_cyc_loads_reset_switches(void) {
  s_mw = -1;
  s_pp = -1;
  g_psx_load_delay = -1;
}
