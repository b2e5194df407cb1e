// Precision geometry tracking: the shadow records, switching and suppression,
// the memory and GTE-transfer hooks, the GTE side and the renderer queries.
// The integer-instruction rules are in pgxp_alu.cpp.
#include "runtime/geometry/pgxp.h"

#include <cstdlib>
#include <cstring>

#include "runtime/geometry/gte_precision.h"
#include "runtime/geometry/pgxp_internal.h"

namespace pgxp_detail {

PgxpShadowRecord* s_ram = nullptr;
PgxpShadowRecord s_scratch[256];
PgxpShadowRecord s_gpr[34];
static PgxpShadowRecord s_gte[32];
uint32_t s_gen = 1;
int s_cpu_mode = 0;

}  // namespace pgxp_detail

using namespace pgxp_detail;

namespace {

constexpr uint32_t kRamWords = 0x80000;

int s_enabled = 0;
uint32_t s_suppress = 0;
int s_deferred_invalidate = 0;
float s_tolerance = 0.5f;
PgxpStats s_stats{};

constexpr uint32_t kOpLh = 0x21, kOpLw = 0x23, kOpLhu = 0x25, kOpSb = 0x28, kOpSh = 0x29, kOpSw = 0x2B;
constexpr uint32_t kOpCop2 = 0x12, kOpLwc2 = 0x32, kOpSwc2 = 0x3A;

inline uint32_t field_rt(uint32_t insn) { return (insn >> 16) & 31u; }
inline uint32_t field_rd(uint32_t insn) { return (insn >> 11) & 31u; }

void bump_generation() {
  if (++s_gen == 0) {
    if (s_ram) std::memset(s_ram, 0, sizeof(PgxpShadowRecord) * kRamWords);
    std::memset(s_scratch, 0, sizeof s_scratch);
    std::memset(s_gpr, 0, sizeof s_gpr);
    std::memset(s_gte, 0, sizeof s_gte);
    s_gen = 1;
  }
}

// A register or GTE register takes the memory word's record, or a plain one.
void load_into(PgxpShadowRecord& dst, uint32_t addr, uint32_t value) {
  PgxpShadowRecord* m = memory_record(addr);
  if (m && current(*m))
    copy_through(*m, value, dst);
  else
    dst = plain(value);
}

// The memory word takes the source's record when it is current, else a plain one.
void store_from(PgxpShadowRecord& m, PgxpShadowRecord* src, uint32_t value) {
  if (src && current(*src))
    copy_through(*src, value, m);
  else
    m = plain(value);
}

}  // namespace

void pgxp_set_enabled(int on) {
  on = on ? 1 : 0;
  if (on == s_enabled && (!on || s_ram)) return;
  if (on && !s_ram) {
    // calloc hands out untouched zero pages: only words the game uses cost memory.
    s_ram = static_cast<PgxpShadowRecord*>(std::calloc(kRamWords, sizeof(PgxpShadowRecord)));
    if (!s_ram) {
      if (!s_enabled) return;
      on = 0;
    }
  }
  s_enabled = on;
  if (s_suppress) {
    s_deferred_invalidate = 1;
    g_pgxp_active = 0;
  } else {
    bump_generation();
    g_pgxp_active = on;
  }
}

int pgxp_enabled() { return s_enabled; }
void pgxp_set_cpu_mode(int on) { s_cpu_mode = on ? 1 : 0; }
int pgxp_cpu_mode() { return s_cpu_mode; }
void pgxp_set_tolerance(float tolerance) { s_tolerance = tolerance; }
float pgxp_tolerance() { return s_tolerance; }

void pgxp_invalidate_all() {
  if (s_suppress)
    s_deferred_invalidate = 1;
  else
    bump_generation();
}

void pgxp_suppress_begin() {
  ++s_suppress;
  g_pgxp_active = 0;
}

void pgxp_suppress_end() {
  if (s_suppress == 0) return;
  if (--s_suppress != 0) return;
  if (s_deferred_invalidate) {
    bump_generation();
    s_deferred_invalidate = 0;
  }
  g_pgxp_active = s_enabled;
}

void pgxp_get_stats(PgxpStats* out) {
  if (out) *out = s_stats;
}
uint32_t pgxp_test_suppress_depth() { return s_suppress; }
int pgxp_test_active() { return g_pgxp_active; }

// ---- GTE side -------------------------------------------------------------------

void pgxp_gte_push_sxy(int32_t x, int32_t y, uint32_t z, uint32_t packed) {
  if (!g_pgxp_active) return;
  ++s_stats.produced;
  s_gte[12] = s_gte[13];
  s_gte[13] = s_gte[14];
  const uint16_t flags = z != 0 ? (PGXP_VALID_X | PGXP_VALID_Y | PGXP_VALID_Z) : (PGXP_VALID_X | PGXP_VALID_Y);
  s_gte[14] = PgxpShadowRecord{x, y, static_cast<uint16_t>(z), flags, packed, s_gen};
  s_gte[15] = s_gte[14];
}

void pgxp_gte_reg_written(uint32_t reg, uint32_t value) {
  if (s_suppress != 0 || reg > 31) return;
  s_gte[reg] = plain(value);
}

int pgxp_get_gte_sxy_checked(uint32_t index, uint32_t native, int check, int32_t* x, int32_t* y) {
  if (index > 3) return 0;
  const PgxpShadowRecord& r = s_gte[12 + index];
  if (!current(r) || (r.flags & (PGXP_VALID_X | PGXP_VALID_Y)) != (PGXP_VALID_X | PGXP_VALID_Y)) return 0;
  if (check && r.value != native) return 0;
  if (x) *x = r.x;
  if (y) *y = r.y;
  return 1;
}

int pgxp_get_gte_sxy(uint32_t index, int32_t* x, int32_t* y) { return pgxp_get_gte_sxy_checked(index, 0, 0, x, y); }

void pgxp_store_gte_reg(uint32_t addr, uint32_t reg) {
  if (!g_pgxp_active) return;
  PgxpShadowRecord* m = memory_record(addr);
  if (!m) return;
  const PgxpShadowRecord& r = s_gte[reg & 31u];
  if (!current(r)) return;
  ++s_stats.swc2_stores;
  *m = r;
}

// ---- interpreter and overlay hooks ----------------------------------------------

void psx_pgxp_load(CPUState*, uint32_t insn, uint32_t addr, uint32_t value) {
  if (!g_pgxp_active) return;
  const uint32_t rt = field_rt(insn);
  if (rt == 0) return;
  const uint32_t op = insn >> 26;
  PgxpShadowRecord& d = s_gpr[rt];
  if (op == kOpLw) {
    load_into(d, addr, value);
    return;
  }
  if (op == kOpLh || op == kOpLhu) {
    // The extension in the high half is exact whatever the memory record says.
    d = PgxpShadowRecord{0, static_cast<int32_t>(value & 0xFFFF0000u), 0, PGXP_VALID_Y, value, s_gen};
    const PgxpShadowRecord* m = memory_record(addr);
    if (!m || !current(*m)) return;
    const bool high = (addr & 2u) != 0;
    const uint16_t half = static_cast<uint16_t>(high ? m->value >> 16 : m->value);
    if (!(m->flags & (high ? PGXP_VALID_Y : PGXP_VALID_X)) || half != static_cast<uint16_t>(value)) return;
    d.x = high ? m->y : m->x;
    d.flags = PGXP_VALID_X | PGXP_VALID_Y;
    return;
  }
  d = plain(value);
}

void psx_pgxp_store(CPUState*, uint32_t insn, uint32_t addr, uint32_t value) {
  if (!g_pgxp_active) return;
  PgxpShadowRecord* m = memory_record(addr);
  if (!m) return;
  const uint32_t op = insn >> 26;
  const uint32_t rt = field_rt(insn);
  const bool high = (addr & 2u) != 0;
  switch (op) {
    case kOpSw:
      store_from(*m, rt != 0 ? &s_gpr[rt] : nullptr, value);
      return;
    case kOpSh: {
      const uint32_t v16 = value & 0xFFFFu;
      const uint32_t half_mask = high ? 0xFFFF0000u : 0x0000FFFFu;
      const uint32_t placed = high ? v16 << 16 : v16;
      if (!current(*m)) {
        *m = PgxpShadowRecord{0, 0, 0, 0, placed, s_gen};
      } else {
        m->value = (m->value & ~half_mask) | placed;
        m->flags &= ~((high ? PGXP_VALID_Y : PGXP_VALID_X) | PGXP_VALID_Z);
      }
      m->z = 0;
      if (rt == 0) return;
      const PgxpShadowRecord& r = s_gpr[rt];
      if (!current(r) || !(r.flags & PGXP_VALID_X) || (r.value & 0xFFFFu) != v16) return;
      if (high) {
        m->y = r.x;
        m->flags |= PGXP_VALID_Y;
      } else {
        m->x = r.x;
        m->flags |= PGXP_VALID_X;
      }
      return;
    }
    case kOpSb: {
      if (!current(*m)) return;
      const uint32_t shift = 8u * (addr & 3u);
      m->value = (m->value & ~(0xFFu << shift)) | ((value & 0xFFu) << shift);
      m->flags &= ~((high ? PGXP_VALID_Y : PGXP_VALID_X) | PGXP_VALID_Z);
      m->z = 0;
      return;
    }
    default:
      // SWL and SWR leave a word nobody can describe in halves.
      m->generation = 0;
      return;
  }
}

void psx_pgxp_cop2(CPUState*, uint32_t insn, uint32_t value, uint32_t addr) {
  if (!g_pgxp_active) return;
  const uint32_t op = insn >> 26;
  const uint32_t rt = field_rt(insn);
  if (op == kOpLwc2) {
    load_into(s_gte[rt], addr, value);
    return;
  }
  if (op == kOpSwc2) {
    PgxpShadowRecord* m = memory_record(addr);
    if (m) store_from(*m, &s_gte[rt], value);
    return;
  }
  if (op != kOpCop2) return;
  const uint32_t rd = field_rd(insn);
  switch ((insn >> 21) & 31u) {
    case 0:  // MFC2
      if (rt == 0) return;
      if (current(s_gte[rd]))
        copy_through(s_gte[rd], value, s_gpr[rt]);
      else
        s_gpr[rt] = plain(value);
      return;
    case 2:  // CFC2
      if (rt != 0) s_gpr[rt] = plain(value);
      return;
    case 4:  // MTC2
      if (rt != 0 && current(s_gpr[rt]))
        copy_through(s_gpr[rt], value, s_gte[rd]);
      else
        s_gte[rd] = plain(value);
      return;
    default:
      return;
  }
}

void psx_pgxp_muldiv(CPUState*, uint32_t, uint32_t hi, uint32_t lo, uint32_t, uint32_t) {
  if (!g_pgxp_active) return;
  s_gpr[kHi] = plain(hi);
  s_gpr[kLo] = plain(lo);
}

const PgxpHooksTable pgxp_hooks_table = {psx_pgxp_load, psx_pgxp_store, psx_pgxp_alu, psx_pgxp_muldiv,
                                         psx_pgxp_cop2};

// ---- renderer side --------------------------------------------------------------

int pgxp_get_precise_vertex(uint32_t address, uint32_t word, int32_t nx, int32_t ny, int32_t* px, int32_t* py,
                            uint16_t* pz) {
  ++s_stats.lookups;
  int source = 0;
  int32_t x = 0, y = 0;
  uint16_t z = 0;
  if (s_enabled && address != 0xFFFFFFFFu) {
    const PgxpShadowRecord* m = memory_record(address);
    if (m && current(*m) && (m->flags & (PGXP_VALID_X | PGXP_VALID_Y))) {
      if (m->value == word && (m->flags & (PGXP_VALID_X | PGXP_VALID_Y)) == (PGXP_VALID_X | PGXP_VALID_Y)) {
        x = m->x;
        y = m->y;
        z = (m->flags & PGXP_VALID_Z) ? m->z : 0;
        source = 2;
      } else {
        ++s_stats.value_mismatch;
      }
    }
  }
  if (source == 0 && gte_geometry_correction_lookup(word, &x, &y)) {
    z = 0;
    source = 1;
  }
  const int32_t native_x = static_cast<int32_t>(static_cast<uint32_t>(nx) << 16);
  const int32_t native_y = static_cast<int32_t>(static_cast<uint32_t>(ny) << 16);
  if (source != 0) {
    if ((x >> 16) != nx || (y >> 16) != ny) {
      ++s_stats.trunc_reject;
      source = 0;
    } else if (s_tolerance >= 0.0f) {
      constexpr float kOneOver65536 = 1.0f / 65536.0f;
      const float fx = static_cast<float>(x - native_x) * kOneOver65536;
      const float fy = static_cast<float>(y - native_y) * kOneOver65536;
      if (fx > s_tolerance || fy > s_tolerance) {
        ++s_stats.tolerance_reject;
        source = 0;
      }
    }
  }
  if (source == 0) {
    ++s_stats.native;
    *px = native_x;
    *py = native_y;
    if (pz) *pz = 0;
    return 0;
  }
  if (source == 2)
    ++s_stats.dataflow_hit;
  else
    ++s_stats.fallback_hit;
  if (z != 0) ++s_stats.w_valid;
  *px = x;
  *py = y;
  if (pz) *pz = z;
  return source;
}

int pgxp_load_precise_word(uint32_t address, uint32_t word, int32_t* x, int32_t* y, uint16_t* z) {
  if (!s_enabled) return 0;
  const PgxpShadowRecord* m = memory_record(address);
  if (!m || !current(*m) || m->value != word) return 0;
  if ((m->flags & (PGXP_VALID_X | PGXP_VALID_Y)) != (PGXP_VALID_X | PGXP_VALID_Y)) return 0;
  if (x) *x = m->x;
  if (y) *y = m->y;
  const bool depth = (m->flags & PGXP_VALID_Z) != 0;
  if (z) *z = depth ? m->z : 0;
  return depth && m->z != 0 ? 1 : 0;
}

// ---- diagnostics ----------------------------------------------------------------

void pgxp_test_seed_gte_sxy(uint32_t index, uint32_t value, int32_t x, int32_t y, uint16_t z, int current_gen) {
  if (index > 3) return;
  const uint16_t flags = z != 0 ? (PGXP_VALID_X | PGXP_VALID_Y | PGXP_VALID_Z) : (PGXP_VALID_X | PGXP_VALID_Y);
  s_gte[12 + index] = PgxpShadowRecord{x, y, z, flags, value, current_gen ? s_gen : 0u};
}

int pgxp_test_get_gte_sxy(uint32_t index, uint32_t* value, int32_t* x, int32_t* y, uint16_t* z) {
  if (index > 3) return 0;
  const PgxpShadowRecord& r = s_gte[12 + index];
  if (value) *value = r.value;
  if (x) *x = r.x;
  if (y) *y = r.y;
  if (z) *z = r.z;
  return current(r) && (r.flags & (PGXP_VALID_X | PGXP_VALID_Y)) ? 1 : 0;
}

uint32_t pgxp_test_generation() { return s_gen; }
void pgxp_test_set_generation(uint32_t generation) { s_gen = generation; }

const PgxpShadowRecord* pgxp_test_gpr(uint32_t reg) { return reg < 34 ? &s_gpr[reg] : nullptr; }
const PgxpShadowRecord* pgxp_test_memory(uint32_t addr) { return memory_record(addr); }
const PgxpShadowRecord* pgxp_test_gte(uint32_t reg) { return reg < 32 ? &s_gte[reg] : nullptr; }
