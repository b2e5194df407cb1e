// Instruction-cache timing: 4 KiB direct-mapped, one tag per word holding the
// full fetch address. Misses fill the line from the missed word on.
#include "runtime/core/psx_icache.h"

#include <cstring>

#include "platform/switches.h"
#include "runtime/core/psx_helpers.h"

uint32_t g_psx_icache_tv[1024];
int32_t g_psx_icache_active = -1;

namespace {

// Tags start invalid, so no fetch address hits before the switch is latched.
struct InvalidTagsAtStart {
  InvalidTagsAtStart() {
    for (uint32_t& t : g_psx_icache_tv) t = 1;
  }
} s_invalid_tags_at_start;

int s_icache_shadow_state = 0;  // 0 idle, 1 entry saved, 2 replaying
uint32_t s_icache_shadow_entry[1024];
uint32_t s_icache_shadow_live[1024];

void latch() {
  if (g_psx_icache_active < 0) g_psx_icache_active = psx_icache_enabled();
}

inline void fetch(CPUState* ctx, uint32_t pc) {
  if (g_ls_replay_active && s_icache_shadow_state != 2) return;
  if (g_psx_icache_active < 0) latch();
  if (!g_psx_icache_active) return;
  const uint32_t idx = (pc >> 2) & 0x3FF;
  if (g_psx_icache_tv[idx] == pc) return;
  // A miss stalls the pipeline: the open load window closes.
  ctx->load_absorb[ctx->absorb_reg] = 0;
  ctx->absorb_reg = 0;
  if (pc > 0x9FFFFFFFu) {
    psx_advance_cycles(4);  // uncached: every fetch pays
    return;
  }
  const uint32_t w = (pc >> 2) & 3;
  const uint32_t base = pc & ~0xFu;
  uint32_t* line = &g_psx_icache_tv[((pc >> 4) & 0xFF) * 4];
  for (uint32_t i = 0; i < 4; i++) line[i] = (base + 4 * i) | 2;
  for (uint32_t i = w; i < 4; i++) line[i] = base + 4 * i;
  psx_advance_cycles(7 - w);
}

}  // namespace

int psx_icache_enabled(void) { return psx_switches().icache; }

void psx_icache_reset(void) {
  g_psx_icache_active = psx_icache_enabled();
  for (uint32_t& t : g_psx_icache_tv) t = 1;
}

void psx_icache_fetch_miss(CPUState* ctx, uint32_t pc) { fetch(ctx, pc); }
void psx_icache_fetch_fn(CPUState* ctx, uint32_t pc) { fetch(ctx, pc); }

int psx_icache_shadow_record_begin(void) {
  if (s_icache_shadow_state != 0) return 0;
  std::memcpy(s_icache_shadow_entry, g_psx_icache_tv, sizeof g_psx_icache_tv);
  s_icache_shadow_state = 1;
  return 1;
}

int psx_icache_shadow_replay_begin(void) {
  if (s_icache_shadow_state != 1) return 0;
  std::memcpy(s_icache_shadow_live, g_psx_icache_tv, sizeof g_psx_icache_tv);
  std::memcpy(g_psx_icache_tv, s_icache_shadow_entry, sizeof g_psx_icache_tv);
  s_icache_shadow_state = 2;
  return 1;
}

void psx_icache_shadow_replay_end(void) {
  if (s_icache_shadow_state != 2) return;
  std::memcpy(g_psx_icache_tv, s_icache_shadow_live, sizeof g_psx_icache_tv);
  s_icache_shadow_state = 0;
}

void psx_icache_shadow_abort(void) {
  if (s_icache_shadow_state == 2) std::memcpy(g_psx_icache_tv, s_icache_shadow_live, sizeof g_psx_icache_tv);
  s_icache_shadow_state = 0;
}

void psx_icache_snapshot_write(uint8_t out[4096]) {
  for (int i = 0; i < 1024; i++)
    for (int b = 0; b < 4; b++) out[4 * i + b] = static_cast<uint8_t>(g_psx_icache_tv[i] >> (8 * b));
}

int psx_icache_snapshot_read(const uint8_t* data, uint32_t size) {
  if (!data || size != PSX_ICACHE_RECORD_BYTES) return 0;
  latch();  // restored tags may hold fetch addresses: the inline hit test needs the switch latched
  for (int i = 0; i < 1024; i++) {
    uint32_t v = 0;
    for (int b = 0; b < 4; b++) v |= static_cast<uint32_t>(data[4 * i + b]) << (8 * b);
    g_psx_icache_tv[i] = v;
  }
  return 1;
}
