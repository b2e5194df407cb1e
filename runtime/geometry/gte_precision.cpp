// Precision timeline, replay sandbox and geometry-correction cache.
//
// The cache is a direct-mapped table indexed by the integer screen position.
// Entries carry the generation that wrote them, so voiding the whole table is
// one increment; memory is only cleared when the generation wraps.
#include "runtime/geometry/gte_precision.h"

#include <cstdlib>
#include <cstring>

#include "runtime/core/hooks.h"
#include "runtime/geometry/gte.h"
#include "runtime/geometry/pgxp.h"

namespace {

struct GeomCacheEntry {
  int32_t x, y;
  uint32_t generation;  // 0 = never written
  uint32_t ambiguous;
};
static_assert(sizeof(GeomCacheEntry) == 16, "cache entries are 16 bytes");

constexpr uint32_t kGeomEntries = 0x400000;  // 2048 x 2048 screen positions, 64 MiB

GeomCacheEntry* s_geom_cache = nullptr;
int s_geom_enabled = 0;
uint32_t s_geom_generation = 1;
uint32_t s_geom_lookups = 0, s_geom_hits = 0, s_geom_miss_unrec = 0, s_geom_miss_ambig = 0;

uint32_t s_speculative_depth = 0;
int s_speculative_timeline_invalidated = 0;
int s_gte_replay_sandbox = 0;
uint32_t s_gte_replay_saved_caller_ra = 0;

void bump_generation() {
  if (++s_geom_generation == 0) {
    if (s_geom_cache) std::memset(s_geom_cache, 0, sizeof(GeomCacheEntry) * kGeomEntries);
    s_geom_generation = 1;
  }
}

void reset_counters() { s_geom_lookups = s_geom_hits = s_geom_miss_unrec = s_geom_miss_ambig = 0; }

inline uint32_t cache_index(int32_t sx, int32_t sy) {
  return static_cast<uint32_t>(sy + 1024) * 2048u + static_cast<uint32_t>(sx + 1024);
}

int empty_json(char* buffer, int size) {
  if (buffer && size != 0) buffer[0] = '\0';
  return 0;
}

}  // namespace

void gte_geometry_correction_set(int on) {
  if (on) {
    s_geom_enabled = 1;
    reset_counters();
    // calloc hands out untouched zero pages: only positions the game
    // projects to ever cost memory.
    if (!s_geom_cache)
      s_geom_cache = static_cast<GeomCacheEntry*>(std::calloc(kGeomEntries, sizeof(GeomCacheEntry)));
    if (!s_geom_cache) s_geom_enabled = 0;
  } else {
    s_geom_enabled = 0;
    reset_counters();
  }
  bump_generation();
  g_psx_hooks.gpu_pgxp_rederive_enable();
}

int gte_geometry_correction_enabled() { return s_geom_enabled; }

void gte_geometry_correction_record(int32_t x, int32_t y, uint32_t packed_sxy) {
  if (s_speculative_depth != 0 || s_gte_replay_sandbox || !s_geom_enabled || !s_geom_cache) return;
  const int32_t sx = static_cast<int16_t>(packed_sxy & 0xFFFFu);
  const int32_t sy = static_cast<int16_t>(packed_sxy >> 16);
  // Saturated positions stand for many precise ones: never recorded.
  if (sx < -1023 || sx > 1022 || sy < -1023 || sy > 1022) return;
  GeomCacheEntry& e = s_geom_cache[cache_index(sx, sy)];
  if (e.generation != s_geom_generation) {
    e.x = x;
    e.y = y;
    e.ambiguous = 0;
    e.generation = s_geom_generation;
  } else if (e.x != x || e.y != y) {
    e.ambiguous = 1;
  }
}

int gte_geometry_correction_lookup(uint32_t packed_sxy, int32_t* x, int32_t* y) {
  if (s_speculative_depth != 0 || !s_geom_enabled || !s_geom_cache) return 0;
  const int32_t sx = static_cast<int16_t>(packed_sxy & 0xFFFFu);
  const int32_t sy = static_cast<int16_t>(packed_sxy >> 16);
  if (sx < -1024 || sx > 1023 || sy < -1024 || sy > 1023) return 0;
  ++s_geom_lookups;
  const GeomCacheEntry& e = s_geom_cache[cache_index(sx, sy)];
  if (e.generation != s_geom_generation) {
    ++s_geom_miss_unrec;
    return 0;
  }
  if (e.ambiguous) {
    ++s_geom_miss_ambig;
    return 0;
  }
  if (x) *x = e.x;
  if (y) *y = e.y;
  ++s_geom_hits;
  return 1;
}

void gte_geometry_correction_stats(uint32_t* lookups, uint32_t* hits, uint32_t* unrecorded, uint32_t* ambiguous) {
  if (lookups) *lookups = s_geom_lookups;
  if (hits) *hits = s_geom_hits;
  if (unrecorded) *unrecorded = s_geom_miss_unrec;
  if (ambiguous) *ambiguous = s_geom_miss_ambig;
}

uint32_t gte_geometry_correction_hits() { return s_geom_hits; }

void gte_precision_timeline_invalidate() {
  pgxp_invalidate_all();
  if (s_speculative_depth != 0) {
    s_speculative_timeline_invalidated = 1;
    return;
  }
  bump_generation();
}

void gte_precision_speculative_begin() {
  if (s_speculative_depth++ == 0) s_speculative_timeline_invalidated = 0;
  pgxp_suppress_begin();
}

void gte_precision_speculative_end() {
  if (s_speculative_depth == 0) return;
  pgxp_suppress_end();
  if (--s_speculative_depth == 0 && s_speculative_timeline_invalidated) {
    bump_generation();
    s_speculative_timeline_invalidated = 0;
  }
}

uint32_t gte_precision_speculative_depth() { return s_speculative_depth; }

int gte_replay_side_effects_begin() {
  if (s_gte_replay_sandbox) return 0;
  s_gte_replay_sandbox = 1;
  s_gte_replay_saved_caller_ra = gte_get_caller_ra();
  pgxp_suppress_begin();
  return 1;
}

void gte_replay_side_effects_end() {
  if (!s_gte_replay_sandbox) return;
  pgxp_suppress_end();
  s_gte_replay_sandbox = 0;
  gte_set_caller_ra(s_gte_replay_saved_caller_ra);
}

int gte_replay_sandbox_active() { return s_gte_replay_sandbox; }

void gte_precision_store_word(uint32_t addr, uint32_t reg) {
  if (s_gte_replay_sandbox || reg < 12 || reg > 15) return;
  pgxp_store_gte_reg(addr, reg);
}

int gte_precision_load_word(uint32_t addr, uint32_t value, int32_t* x, int32_t* y, uint16_t* z) {
  if (s_speculative_depth != 0) return 0;
  return pgxp_load_precise_word(addr, value, x, y, z);
}

void gte_precision_tracking_set(int on) { pgxp_set_enabled(on); }
void gte_precision_invalidate_word() {}

uint32_t gte_rtp_ring_total() { return 0; }
uint32_t gte_latch_total() { return 0; }
uint32_t gte_intpl_ring_total() { return 0; }
int gte_rtp_ring_dump_json(char* buffer, int size, uint32_t, uint32_t) { return empty_json(buffer, size); }
int gte_intpl_ring_dump_json(char* buffer, int size, uint32_t, uint32_t) { return empty_json(buffer, size); }
int gte_latch_dump_json(char* buffer, int size, uint32_t) { return empty_json(buffer, size); }
int gte_fstat_dump_json(char* buffer, int size, uint32_t) { return empty_json(buffer, size); }

uint32_t gte_geometry_correction_test_generation() { return s_geom_generation; }
void gte_geometry_correction_test_set_generation(uint32_t generation) {
  s_geom_generation = generation == 0 ? 1 : generation;
}
