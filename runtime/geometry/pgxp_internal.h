#pragma once
// Shadow records shared by the tracker's files: the arrays and the small
// record rules every hook uses.
#include <cstdint>

#include "runtime/geometry/pgxp.h"

namespace pgxp_detail {

// Exported variables here without the g_ prefix keep the names the rest of the
// system knows them by.
extern PgxpShadowRecord* s_ram;  // 0x80000 words of RAM; null until first enabled
extern PgxpShadowRecord s_scratch[256];
extern PgxpShadowRecord s_gpr[34];  // registers 0-31, HI (32), LO (33)
extern uint32_t s_gen;
extern int s_cpu_mode;

constexpr uint32_t kHi = 32, kLo = 33;

inline bool current(const PgxpShadowRecord& r) { return r.generation == s_gen; }

inline bool usable_low(const PgxpShadowRecord& r, uint32_t v) {
  return current(r) && (r.flags & PGXP_VALID_X) && ((r.value ^ v) & 0xFFFFu) == 0;
}
inline bool usable_high(const PgxpShadowRecord& r, uint32_t v) {
  return current(r) && (r.flags & PGXP_VALID_Y) && ((r.value ^ v) & 0xFFFF0000u) == 0;
}

inline PgxpShadowRecord plain(uint32_t v) { return PgxpShadowRecord{0, 0, 0, 0, v, s_gen}; }

// A half whose native bits changed loses its precise value (and the depth).
inline void revalidate(PgxpShadowRecord& r, uint32_t v) {
  if ((r.flags & PGXP_VALID_X) && ((r.value ^ v) & 0xFFFFu) != 0) r.flags &= ~(PGXP_VALID_X | PGXP_VALID_Z);
  if ((r.flags & PGXP_VALID_Y) && ((r.value ^ v) & 0xFFFF0000u) != 0) r.flags &= ~(PGXP_VALID_Y | PGXP_VALID_Z);
}

// The destination takes the source's record, revalidated against the new
// native word (which the source record takes too).
inline void copy_through(PgxpShadowRecord& src, uint32_t v, PgxpShadowRecord& dst) {
  revalidate(src, v);
  src.value = v;
  dst = src;
}

inline PgxpShadowRecord* memory_record(uint32_t addr) {
  if ((addr & 0x1FFFFC00u) == 0x1F800000u) return &s_scratch[(addr >> 2) & 0xFFu];
  if ((addr & 0x1F800000u) == 0 && s_ram) return &s_ram[(addr >> 2) & 0x7FFFFu];
  return nullptr;
}

}  // namespace pgxp_detail
