// GTE command arithmetic on the unpacked working copy, the register moves on
// it, the perspective division and the register file's canonical form.
#include <algorithm>
#include <bit>
#include <cstring>

#include "runtime/core/hooks.h"
#include "runtime/geometry/gte.h"
#include "runtime/geometry/gte_internal.h"
#include "runtime/geometry/gte_precision.h"
#include "runtime/geometry/pgxp.h"

namespace Tessarin::GTE {

// ---- derived registers ----------------------------------------------------

static inline uint32_t color15_part(int16_t v) {
  if (v <= 0) return 0;
  uint32_t c = static_cast<uint32_t>(v) >> 7;
  return c > 31 ? 31 : c;
}

uint32_t gte_color15(int16_t sat1, int16_t sat2, int16_t sat3) {
  return color15_part(sat1) | (color15_part(sat2) << 5) | (color15_part(sat3) << 10);
}

uint32_t gte_lead_count(uint32_t value) {
  uint32_t x = value ^ static_cast<uint32_t>(static_cast<int32_t>(value) >> 31);
  return x == 0 ? 32u : static_cast<uint32_t>(std::countl_zero(x));
}

static inline uint32_t zext16(uint32_t v) { return v & 0xFFFFu; }
static inline uint32_t sext16(uint32_t v) {
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v & 0xFFFFu)));
}
static inline uint32_t pair(int16_t lo, int16_t hi) {
  return static_cast<uint16_t>(lo) | (static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16);
}

void gte_cpu_canonicalize_backing(uint32_t d[32], uint32_t c[32]) {
  for (int r : {1, 3, 5, 7, 16, 17, 18, 19}) d[r] = zext16(d[r]);
  for (int r : {8, 9, 10, 11}) d[r] = sext16(d[r]);
  d[15] = d[14];
  d[23] = 0;
  d[28] = d[29] = gte_color15(static_cast<int16_t>(d[9]), static_cast<int16_t>(d[10]),
                              static_cast<int16_t>(d[11]));
  d[31] = gte_lead_count(d[30]);
  for (int r : {4, 12, 20, 26}) c[r] = zext16(c[r]);
  for (int r : {27, 29, 30}) c[r] = sext16(c[r]);
}

// ---- pack / unpack ----------------------------------------------------------

static void unpack_matrix(const uint32_t* c, int16_t m[9]) {
  for (int i = 0; i < 4; ++i) {
    m[2 * i] = static_cast<int16_t>(c[i]);
    m[2 * i + 1] = static_cast<int16_t>(c[i] >> 16);
  }
  m[8] = static_cast<int16_t>(c[4]);
}

static void pack_matrix(const int16_t m[9], uint32_t* c) {
  for (int i = 0; i < 4; ++i) c[i] = pair(m[2 * i], m[2 * i + 1]);
  c[4] = static_cast<uint16_t>(m[8]);
}

void gte_unpack(const uint32_t d[32], const uint32_t c[32], GTEState& s) {
  for (int i = 0; i < 3; ++i) {
    s.vec[i].x = static_cast<int16_t>(d[2 * i]);
    s.vec[i].y = static_cast<int16_t>(d[2 * i] >> 16);
    s.vec[i].z = static_cast<int16_t>(d[2 * i + 1]);
    s.scr_xy[i] = d[12 + i];
    s.color_fifo[i] = d[20 + i];
    s.sat[i] = static_cast<int16_t>(d[9 + i]);
    s.sum[i] = static_cast<int32_t>(d[25 + i]);
    s.trans[i] = static_cast<int32_t>(c[5 + i]);
    s.back[i] = static_cast<int32_t>(c[13 + i]);
    s.far_color[i] = static_cast<int32_t>(c[21 + i]);
  }
  s.scr_xy_push = d[14];
  for (int i = 0; i < 4; ++i) s.scr_z[i] = static_cast<uint16_t>(d[16 + i]);
  s.color_code = d[6];
  s.avg_z = static_cast<uint16_t>(d[7]);
  s.interp_factor = static_cast<int16_t>(d[8]);
  s.sum0 = d[24];
  s.lead_src = d[30];
  s.lead_count = d[31];  // recomputed on write-back
  unpack_matrix(c + 0, s.rot);
  unpack_matrix(c + 8, s.light_dir);
  unpack_matrix(c + 16, s.color_matrix);
  s.offset_x = static_cast<int32_t>(c[24]);
  s.offset_y = static_cast<int32_t>(c[25]);
  s.proj_dist = static_cast<uint16_t>(c[26]);
  s.dq_coef = static_cast<int16_t>(c[27]);
  s.dq_off = static_cast<int32_t>(c[28]);
  s.zscale3 = static_cast<int16_t>(c[29]);
  s.zscale4 = static_cast<int16_t>(c[30]);
  s.flags = c[31] & 0x7FFFF000u;
}

void gte_pack(const GTEState& s, uint32_t d[32], uint32_t c[32]) {
  for (int i = 0; i < 3; ++i) {
    d[2 * i] = pair(s.vec[i].x, s.vec[i].y);
    d[2 * i + 1] = static_cast<uint16_t>(s.vec[i].z);
    d[12 + i] = s.scr_xy[i];
    d[20 + i] = s.color_fifo[i];
    d[9 + i] = static_cast<uint32_t>(static_cast<int32_t>(s.sat[i]));
    d[25 + i] = static_cast<uint32_t>(s.sum[i]);
    c[5 + i] = static_cast<uint32_t>(s.trans[i]);
    c[13 + i] = static_cast<uint32_t>(s.back[i]);
    c[21 + i] = static_cast<uint32_t>(s.far_color[i]);
  }
  d[6] = s.color_code;
  d[7] = s.avg_z;
  d[8] = static_cast<uint32_t>(static_cast<int32_t>(s.interp_factor));
  d[15] = s.scr_xy[2];
  for (int i = 0; i < 4; ++i) d[16 + i] = s.scr_z[i];
  d[23] = 0;
  d[24] = s.sum0;
  d[28] = d[29] = gte_color15(s.sat[0], s.sat[1], s.sat[2]);
  d[30] = s.lead_src;
  d[31] = gte_lead_count(s.lead_src);
  pack_matrix(s.rot, c + 0);
  pack_matrix(s.light_dir, c + 8);
  pack_matrix(s.color_matrix, c + 16);
  c[24] = static_cast<uint32_t>(s.offset_x);
  c[25] = static_cast<uint32_t>(s.offset_y);
  c[26] = s.proj_dist;
  c[27] = static_cast<uint32_t>(static_cast<int32_t>(s.dq_coef));
  c[28] = static_cast<uint32_t>(s.dq_off);
  c[29] = static_cast<uint32_t>(static_cast<int32_t>(s.zscale3));
  c[30] = static_cast<uint32_t>(static_cast<int32_t>(s.zscale4));
  c[31] = s.flags;
}

// ---- register moves on a working copy --------------------------------------

uint32_t gte_mfc2(const GTEState& s, uint32_t reg) {
  uint32_t d[32], c[32];
  gte_pack(s, d, c);
  reg &= 0xFF;
  return reg < 32 ? d[reg] : 0;
}

uint32_t gte_cfc2(const GTEState& s, uint32_t reg) {
  uint32_t d[32], c[32];
  gte_pack(s, d, c);
  reg &= 0xFF;
  return reg < 32 ? c[reg] : 0;
}

void gte_mtc2(GTEState& s, uint32_t reg, uint32_t value) {
  uint32_t d[32], c[32];
  gte_pack(s, d, c);
  const uint32_t flags = s.flags;
  gte_write_data_words(d, reg, value, /*notify=*/false);
  gte_unpack(d, c, s);
  s.flags = flags;
}

void gte_ctc2(GTEState& s, uint32_t reg, uint32_t value) {
  uint32_t d[32], c[32];
  gte_pack(s, d, c);
  const uint32_t flags = s.flags;
  gte_write_ctrl_words(c, reg, value);
  gte_unpack(d, c, s);
  if ((reg & 0xFF) != 31) s.flags = flags;
}

void gte_write_data_words(uint32_t d[32], uint32_t reg, uint32_t value, bool notify) {
  reg &= 0xFF;
  if (reg > 31) return;
  switch (reg) {
    case 1: case 3: case 5: case 7: case 16: case 17: case 18: case 19:
      d[reg] = zext16(value);
      break;
    case 8:
      d[reg] = sext16(value);
      break;
    case 9: case 10: case 11:
      d[reg] = sext16(value);
      d[28] = d[29] = gte_color15(static_cast<int16_t>(d[9]), static_cast<int16_t>(d[10]),
                                  static_cast<int16_t>(d[11]));
      break;
    case 12: case 13:
      d[reg] = value;
      if (notify) pgxp_gte_reg_written(reg, value);
      break;
    case 14:
      d[14] = d[15] = value;
      if (notify) {
        pgxp_gte_reg_written(14, value);
        pgxp_gte_reg_written(15, value);
      }
      break;
    case 15:
      d[12] = d[13];
      d[13] = d[14];
      d[14] = d[15] = value;
      if (notify) {
        pgxp_gte_reg_written(14, value);
        pgxp_gte_reg_written(15, value);
      }
      break;
    case 23:
      d[23] = 0;
      break;
    case 28:
      d[9] = (value & 0x1F) << 7;
      d[10] = ((value >> 5) & 0x1F) << 7;
      d[11] = ((value >> 10) & 0x1F) << 7;
      d[28] = d[29] = value & 0x7FFF;
      break;
    case 29:
      d[28] = d[29] = gte_color15(static_cast<int16_t>(d[9]), static_cast<int16_t>(d[10]),
                                  static_cast<int16_t>(d[11]));
      break;
    case 30:
      d[30] = value;
      d[31] = gte_lead_count(value);
      break;
    case 31:
      d[31] = gte_lead_count(d[30]);
      break;
    default:
      d[reg] = value;
      break;
  }
}

void gte_write_ctrl_words(uint32_t c[32], uint32_t reg, uint32_t value) {
  reg &= 0xFF;
  if (reg > 31) return;
  switch (reg) {
    case 4: case 12: case 20: case 26:
      c[reg] = zext16(value);
      break;
    case 27: case 29: case 30:
      c[reg] = sext16(value);
      break;
    case 31:
      c[reg] = value & 0x7FFFF000u;
      break;
    default:
      c[reg] = value;
      break;
  }
}

// ---- division ---------------------------------------------------------------

static uint8_t s_gte_div_table[257];
static bool s_gte_div_table_init = false;

static void build_div_table() {
  for (int i = 0; i <= 256; ++i) {
    int v = (0x40000 / (i + 0x100) + 1) / 2 - 0x101;
    s_gte_div_table[i] = static_cast<uint8_t>(v < 0 ? 0 : v);
  }
  s_gte_div_table_init = true;
}

static inline __attribute__((always_inline)) uint32_t divide(uint16_t proj_dist, uint16_t z,
                                                             uint32_t& flags) {
  if (proj_dist >= 2u * z) {
    flags |= GTE_FLAG_DIV;
    return 0x1FFFF;
  }
  if (!s_gte_div_table_init) build_div_table();
  const int shift = std::countl_zero(z);  // leading zeros as a 16-bit number; z > 0 here
  int64_t n = static_cast<int64_t>(proj_dist) << shift;
  int64_t d = static_cast<int64_t>(z) << shift;
  int64_t u = s_gte_div_table[((d & 0x7FFF) + 0x40) >> 7] + 0x101;
  d = (0x2000080 - d * u) >> 8;
  d = (0x80 + d * u) >> 8;
  int64_t r = (n * d + 0x8000) >> 16;
  return static_cast<uint32_t>(std::min<int64_t>(0x1FFFF, r));
}

uint32_t gte_divide(uint16_t proj_dist, uint16_t z, uint32_t& flags) {
  return divide(proj_dist, z, flags);
}

// ---- shared saturation steps ------------------------------------------------

static constexpr uint32_t kSatFlag[3] = {GTE_FLAG_SAT1, GTE_FLAG_SAT2, GTE_FLAG_SAT3};
static constexpr uint32_t kColorFlag[3] = {GTE_FLAG_RED, GTE_FLAG_GREEN, GTE_FLAG_BLUE};

static inline int shift_of(uint32_t cmd) { return (cmd & (1u << 19)) ? 12 : 0; }
static inline bool limit_of(uint32_t cmd) { return (cmd & (1u << 10)) != 0; }

static inline int16_t sat_vec(GTEState& s, int i, int32_t v, bool lm) {
  int32_t lo = lm ? 0 : -0x8000;
  if (v < lo) {
    s.flags |= kSatFlag[i];
    return static_cast<int16_t>(lo);
  }
  if (v > 0x7FFF) {
    s.flags |= kSatFlag[i];
    return 0x7FFF;
  }
  return static_cast<int16_t>(v);
}

static inline int32_t sat_free(GTEState& s, int i, int32_t v) {
  if (v < -0x8000) {
    s.flags |= kSatFlag[i];
    return -0x8000;
  }
  if (v > 0x7FFF) {
    s.flags |= kSatFlag[i];
    return 0x7FFF;
  }
  return v;
}

static inline uint32_t sat_color(GTEState& s, int i, int32_t sum) {
  int32_t v = sum >> 4;
  if (v < 0) {
    s.flags |= kColorFlag[i];
    return 0;
  }
  if (v > 255) {
    s.flags |= kColorFlag[i];
    return 255;
  }
  return static_cast<uint32_t>(v);
}

static inline void color_push(GTEState& s) {
  uint32_t r = sat_color(s, 0, s.sum[0]);
  uint32_t g = sat_color(s, 1, s.sum[1]);
  uint32_t b = sat_color(s, 2, s.sum[2]);
  s.color_fifo[0] = s.color_fifo[1];
  s.color_fifo[1] = s.color_fifo[2];
  s.color_fifo[2] = (s.color_code & 0xFF000000u) | (b << 16) | (g << 8) | r;
}

static inline void finish(GTEState& s) {
  if (s.flags & GTE_FLAG_SUMMARY_MASK) s.flags |= GTE_FLAG_SUMMARY;
}

static inline int32_t lo32(int64_t v) { return static_cast<int32_t>(static_cast<uint64_t>(v)); }

// ---- projection ---------------------------------------------------------------

static int32_t s_ws_xnum = 1, s_ws_xden = 1;
static uint32_t s_ws_dome_call_sites[32];
static int32_t s_ws_dome_call_sites_n = 0;
static uint32_t s_gte_caller_ra = 0;
static int32_t s_ws_suppress = 0;
static int32_t s_ws_far_threshold = 900;
static int32_t s_ws_dome_on = 0, s_ws_dome_num = 1, s_ws_dome_den = 1;
static int32_t s_ws_sz_min = 0x7FFFFFFF, s_ws_sz_max = 0, s_ws_sz_n = 0, s_ws_sz_far = 0;
static int32_t s_dome_probe_on = 0, s_dome_probe_thr = 4000;
static uint32_t s_dome_probe[48][3];

static int32_t s_nclip_last_native = 0;
static uint8_t s_nclip_last_precise_valid = 0;
static int8_t s_nclip_last_precise_sign = 0;
static uint64_t s_nclip_precise_hits = 0, s_nclip_fallbacks = 0, s_nclip_disagreements = 0;

static inline void sz_stats(int32_t z) {
  if (z < s_ws_sz_min) s_ws_sz_min = z;
  if (z > s_ws_sz_max) s_ws_sz_max = z;
  ++s_ws_sz_n;
}

// Widescreen X squeeze of a projected X (16.16 before the offset).
static int64_t ws_scale_x(int64_t x, int32_t z, bool sandbox) {
  bool scale = false;
  if (s_ws_xnum != s_ws_xden) scale = g_psx_hooks.ws_present_native_43() == 0;
  if (s_ws_dome_call_sites_n > 0) {
    uint32_t c = (s_gte_caller_ra - 8) & 0x1FFFFFFFu;
    for (int i = 0; i < s_ws_dome_call_sites_n; ++i)
      if (s_ws_dome_call_sites[i] == c) scale = false;
  }
  auto dome_step = [&]() {
    if (s_ws_dome_num != s_ws_dome_den && g_psx_hooks.ws_present_native_43() == 0) {
      if (!sandbox) sz_stats(z);
      if (z >= s_ws_far_threshold) {
        if (!sandbox) ++s_ws_sz_far;
        x = x * s_ws_dome_num / s_ws_dome_den;
      }
    }
  };
  if (scale) {
    if (!s_ws_suppress) {
      x = x * s_ws_xnum / s_ws_xden;
    } else {
      if (!sandbox) sz_stats(z);
      if (z < s_ws_far_threshold) {
        x = x * s_ws_xnum / s_ws_xden;
      } else {
        if (!sandbox) ++s_ws_sz_far;
        if (s_ws_dome_on) dome_step();
      }
    }
  } else if (s_ws_dome_on) {
    dome_step();
  }
  if (!sandbox && s_dome_probe_on && z >= s_dome_probe_thr) {
    int slot = -1;
    for (int i = 0; i < 48; ++i)
      if (s_dome_probe[i][1] != 0 && s_dome_probe[i][0] == s_gte_caller_ra) {
        slot = i;
        break;
      }
    if (slot < 0)
      for (int i = 0; i < 48; ++i)
        if (s_dome_probe[i][1] == 0) {
          slot = i;
          break;
        }
    if (slot >= 0) {
      s_dome_probe[slot][1] += 1;
      s_dome_probe[slot][0] = s_gte_caller_ra;
      s_dome_probe[slot][2] = std::max<uint32_t>(s_dome_probe[slot][2], static_cast<uint32_t>(z));
    }
  }
  return x;
}

static inline int32_t screen_coord(GTEState& s, int64_t v, uint32_t flag) {
  int64_t c = v >> 16;
  if (c < -1024) {
    s.flags |= flag;
    return -1024;
  }
  if (c > 1023) {
    s.flags |= flag;
    return 1023;
  }
  return static_cast<int32_t>(c);
}

// What a projection hands on besides its results; fixed for a whole command.
struct ProjectSinks {
  bool sandbox;  // replay sandbox: no side effects outside the registers
  bool pgxp;     // precision tracking takes the precise position
  bool record;   // geometry correction records it
  bool ws;       // some widescreen X handling is configured
};

static ProjectSinks project_sinks() {
  ProjectSinks k;
  k.sandbox = gte_replay_sandbox_active() != 0;
  k.pgxp = !k.sandbox && g_pgxp_active != 0;
  k.record = !k.sandbox && gte_precision_speculative_depth() == 0 && gte_geometry_correction_enabled();
  k.ws = s_ws_xnum != s_ws_xden || s_ws_dome_on || s_dome_probe_on || s_ws_dome_call_sites_n > 0;
  return k;
}

static inline __attribute__((always_inline)) void rtps_internal(GTEState& s, int vi, uint32_t cmd,
                                                                bool last, const ProjectSinks& k) {
  const int sh = shift_of(cmd);
  const bool lm = limit_of(cmd);
  const int64_t x = s.vec[vi].x, y = s.vec[vi].y, z = s.vec[vi].z;
  const int16_t* r = s.rot;
  int64_t s1 = static_cast<int64_t>(s.trans[0]) * 0x1000 + r[0] * x + r[1] * y + r[2] * z;
  int64_t s2 = static_cast<int64_t>(s.trans[1]) * 0x1000 + r[3] * x + r[4] * y + r[5] * z;
  int64_t w = static_cast<int64_t>(s.trans[2]) * 0x1000 + r[6] * x + r[7] * y + r[8] * z;
  s.sum[0] = lo32(s1 >> sh);
  s.sum[1] = lo32(s2 >> sh);
  s.sum[2] = lo32(w >> sh);
  s.sat[0] = sat_vec(s, 0, s.sum[0], lm);
  s.sat[1] = sat_vec(s, 1, s.sum[1], lm);
  {
    int32_t v = s.sum[2];
    int32_t lo = lm ? 0 : -0x8000;
    s.sat[2] = static_cast<int16_t>(v < lo ? lo : (v > 0x7FFF ? 0x7FFF : v));
    int64_t w12 = w >> 12;
    if (w12 < -0x8000 || w12 > 0x7FFF) s.flags |= GTE_FLAG_SAT3;
  }
  int64_t zs = w >> 12;
  if (zs < 0) {
    zs = 0;
    s.flags |= GTE_FLAG_Z;
  } else if (zs > 0xFFFF) {
    zs = 0xFFFF;
    s.flags |= GTE_FLAG_Z;
  }
  s.scr_z[0] = s.scr_z[1];
  s.scr_z[1] = s.scr_z[2];
  s.scr_z[2] = s.scr_z[3];
  s.scr_z[3] = static_cast<uint16_t>(zs);
  const int64_t n = divide(s.proj_dist, s.scr_z[3], s.flags);
  int64_t X = static_cast<int64_t>(s.sat[0]) * n;
  if (k.ws) X = ws_scale_x(X, s.scr_z[3], k.sandbox);
  X += s.offset_x;
  int64_t Y = static_cast<int64_t>(s.sat[1]) * n + s.offset_y;
  int32_t sx = screen_coord(s, X, GTE_FLAG_SX);
  int32_t sy = screen_coord(s, Y, GTE_FLAG_SY);
  s.scr_xy[0] = s.scr_xy[1];
  s.scr_xy[1] = s.scr_xy[2];
  s.scr_xy[2] = pair(static_cast<int16_t>(sx), static_cast<int16_t>(sy));
  s.scr_xy_push = s.scr_xy[2];
  if (k.pgxp) {
    int32_t px = static_cast<int32_t>(std::clamp<int64_t>(X, -0x10000000, 0x0FFFFFFF));
    int32_t py = static_cast<int32_t>(std::clamp<int64_t>(Y, -0x10000000, 0x0FFFFFFF));
    pgxp_gte_push_sxy(px, py, s.scr_z[3], s.scr_xy[2]);
  }
  if (k.record)
    gte_geometry_correction_record(static_cast<int32_t>(X), static_cast<int32_t>(Y), s.scr_xy[2]);
  if (last) {
    int64_t q = n * s.dq_coef + s.dq_off;
    s.sum0 = static_cast<uint32_t>(q);
    if (q > 0x7FFFFFFF) {
      s.flags |= GTE_FLAG_SUM0_POS | GTE_FLAG_IR0;
      s.interp_factor = 0x1000;
    } else if (q < -0x80000000LL) {
      s.flags |= GTE_FLAG_SUM0_NEG | GTE_FLAG_IR0;
      s.interp_factor = 0;
    } else {
      int64_t f = q >> 12;
      if (f < 0) {
        f = 0;
        s.flags |= GTE_FLAG_IR0;
      } else if (f > 0x1000) {
        f = 0x1000;
        s.flags |= GTE_FLAG_IR0;
      }
      s.interp_factor = static_cast<int16_t>(f);
    }
  }
}

void gte_rtps(GTEState& s, uint32_t cmd) {
  s.flags = 0;
  const ProjectSinks k = project_sinks();
  rtps_internal(s, 0, cmd, true, k);
  finish(s);
}

void gte_rtpt(GTEState& s, uint32_t cmd) {
  s.flags = 0;
  const ProjectSinks k = project_sinks();
  rtps_internal(s, 0, cmd, false, k);
  rtps_internal(s, 1, cmd, false, k);
  rtps_internal(s, 2, cmd, true, k);
  finish(s);
}

void gte_nclip(GTEState& s, uint32_t) {
  int64_t x[3], y[3];
  for (int i = 0; i < 3; ++i) {
    x[i] = static_cast<int16_t>(s.scr_xy[i]);
    y[i] = static_cast<int16_t>(s.scr_xy[i] >> 16);
  }
  int64_t q = x[0] * (y[1] - y[2]) + x[1] * (y[2] - y[0]) + x[2] * (y[0] - y[1]);
  s.flags = q > 0x7FFFFFFF ? GTE_FLAG_SUM0_POS : (q < -0x80000000LL ? GTE_FLAG_SUM0_NEG : 0);
  s.sum0 = static_cast<uint32_t>(q);
  finish(s);
  s_nclip_last_native = static_cast<int32_t>(s.sum0);
  s_nclip_last_precise_valid = 0;
  if (!g_psx_hooks.ws_precise_nclip_enabled()) return;
  if (gte_precision_speculative_depth() != 0 || gte_replay_sandbox_active()) return;
  int32_t px[3], py[3];
  bool ok = true;
  for (uint32_t i = 0; i < 3 && ok; ++i)
    ok = pgxp_get_gte_sxy_checked(i, s.scr_xy[i], 1, &px[i], &py[i]) != 0;
  if (!ok) {
    ++s_nclip_fallbacks;
    return;
  }
  ++s_nclip_precise_hits;
  int64_t p = (static_cast<int64_t>(px[1]) - px[0]) * (static_cast<int64_t>(py[2]) - py[0]) -
              (static_cast<int64_t>(py[1]) - py[0]) * (static_cast<int64_t>(px[2]) - px[0]);
  s_nclip_last_precise_sign = static_cast<int8_t>(p < 0 ? -1 : (p > 0 ? 1 : 0));
  s_nclip_last_precise_valid = 1;
  int32_t native = static_cast<int32_t>(s.sum0);
  if ((p < 0 && native >= 0) || (p > 0 && native <= 0)) ++s_nclip_disagreements;
}

static void average_z(GTEState& s, int64_t q) {
  s.sum0 = static_cast<uint32_t>(q);
  if (q > 0x7FFFFFFF) {
    s.flags |= GTE_FLAG_SUM0_POS | GTE_FLAG_Z;
    s.avg_z = 0xFFFF;
  } else if (q < -0x80000000LL) {
    s.flags |= GTE_FLAG_SUM0_NEG | GTE_FLAG_Z;
    s.avg_z = 0;
  } else if (q < 0) {
    s.flags |= GTE_FLAG_Z;
    s.avg_z = 0;
  } else if ((q >> 12) > 0xFFFF) {
    s.flags |= GTE_FLAG_Z;
    s.avg_z = 0xFFFF;
  } else {
    s.avg_z = static_cast<uint16_t>(q >> 12);
  }
  finish(s);
}

void gte_avsz3(GTEState& s, uint32_t) {
  s.flags = 0;
  int64_t sum = static_cast<int64_t>(s.scr_z[1]) + s.scr_z[2] + s.scr_z[3];
  average_z(s, static_cast<int64_t>(s.zscale3) * sum);
}

void gte_avsz4(GTEState& s, uint32_t) {
  s.flags = 0;
  int64_t sum = static_cast<int64_t>(s.scr_z[0]) + s.scr_z[1] + s.scr_z[2] + s.scr_z[3];
  average_z(s, static_cast<int64_t>(s.zscale4) * sum);
}

// ---- colour, lighting and vector stages -----------------------------------------

static inline void light_transform(GTEState& s, const GTEVector& v, bool lm) {
  const int16_t* L = s.light_dir;
  for (int i = 0; i < 3; ++i) {
    int64_t t = static_cast<int64_t>(L[3 * i]) * v.x + static_cast<int64_t>(L[3 * i + 1]) * v.y +
                static_cast<int64_t>(L[3 * i + 2]) * v.z;
    s.sum[i] = lo32(t >> 12);
    s.sat[i] = sat_vec(s, i, s.sum[i], lm);
  }
}

static inline void light_color(GTEState& s, bool lm) {
  const int16_t* C = s.color_matrix;
  const int64_t a = s.sat[0], b = s.sat[1], c = s.sat[2];
  for (int i = 0; i < 3; ++i) {
    int64_t t = static_cast<int64_t>(s.back[i]) * 0x1000 + C[3 * i] * a + C[3 * i + 1] * b +
                C[3 * i + 2] * c;
    s.sum[i] = lo32(t >> 12);
  }
  for (int i = 0; i < 3; ++i) s.sat[i] = sat_vec(s, i, s.sum[i], lm);
}

// Interpolates the 4.12 value P (per component) toward the far colour.
static inline void depth_cue_value(GTEState& s, int i, int64_t P, int sh, bool lm) {
  int32_t t = sat_free(s, i, lo32((static_cast<int64_t>(s.far_color[i]) * 0x1000 - P) >> sh));
  s.sum[i] = lo32((P + static_cast<int64_t>(s.interp_factor) * t) >> sh);
  s.sat[i] = sat_vec(s, i, s.sum[i], lm);
}

static inline void depth_cue_from_ir(GTEState& s, int sh, bool lm) {
  for (int i = 0; i < 3; ++i) depth_cue_value(s, i, static_cast<int64_t>(s.sat[i]) * 0x1000, sh, lm);
}

static inline void color_output(GTEState& s, bool lm) {
  for (int i = 0; i < 3; ++i) {
    int64_t c = (s.color_code >> (8 * i)) & 0xFF;
    s.sum[i] = lo32((c * s.sat[i]) >> 8);
    s.sat[i] = sat_vec(s, i, s.sum[i], lm);
  }
  color_push(s);
}

static inline void ncs_internal(GTEState& s, int v, bool lm) {
  light_transform(s, s.vec[v], lm);
  light_color(s, lm);
  color_push(s);
}

static inline void nccs_internal(GTEState& s, int v, bool lm) {
  light_transform(s, s.vec[v], lm);
  light_color(s, lm);
  color_output(s, lm);
}

static inline void ncds_internal(GTEState& s, int v, int sh, bool lm) {
  light_transform(s, s.vec[v], lm);
  light_color(s, lm);
  depth_cue_from_ir(s, sh, lm);
  color_output(s, lm);
}

void gte_ncs(GTEState& s, uint32_t cmd) {
  s.flags = 0;
  ncs_internal(s, 0, limit_of(cmd));
  finish(s);
}

void gte_nct(GTEState& s, uint32_t cmd) {
  s.flags = 0;
  for (int v = 0; v < 3; ++v) ncs_internal(s, v, limit_of(cmd));
  finish(s);
}

void gte_nccs(GTEState& s, uint32_t cmd) {
  s.flags = 0;
  nccs_internal(s, 0, limit_of(cmd));
  finish(s);
}

void gte_ncct(GTEState& s, uint32_t cmd) {
  s.flags = 0;
  for (int v = 0; v < 3; ++v) nccs_internal(s, v, limit_of(cmd));
  finish(s);
}

void gte_ncds(GTEState& s, uint32_t cmd) {
  s.flags = 0;
  ncds_internal(s, 0, shift_of(cmd), limit_of(cmd));
  finish(s);
}

void gte_ncdt(GTEState& s, uint32_t cmd) {
  s.flags = 0;
  for (int v = 0; v < 3; ++v) ncds_internal(s, v, shift_of(cmd), limit_of(cmd));
  finish(s);
}

void gte_cc(GTEState& s, uint32_t cmd) {
  s.flags = 0;
  light_color(s, limit_of(cmd));
  color_output(s, limit_of(cmd));
  finish(s);
}

void gte_cdp(GTEState& s, uint32_t cmd) {
  s.flags = 0;
  light_color(s, limit_of(cmd));
  depth_cue_from_ir(s, shift_of(cmd), limit_of(cmd));
  color_output(s, limit_of(cmd));
  finish(s);
}

void gte_intpl(GTEState& s, uint32_t cmd) {
  s.flags = 0;
  depth_cue_from_ir(s, shift_of(cmd), limit_of(cmd));
  color_push(s);
  finish(s);
}

static inline void dpcs_from(GTEState& s, uint32_t rgb, int sh, bool lm) {
  for (int i = 0; i < 3; ++i) {
    int64_t c = (rgb >> (8 * i)) & 0xFF;
    depth_cue_value(s, i, c * 0x10000, sh, lm);
  }
  color_push(s);
}

void gte_dpcs(GTEState& s, uint32_t cmd) {
  s.flags = 0;
  dpcs_from(s, s.color_code, shift_of(cmd), limit_of(cmd));
  finish(s);
}

void gte_dpct(GTEState& s, uint32_t cmd) {
  s.flags = 0;
  const uint32_t in[3] = {s.color_fifo[0], s.color_fifo[1], s.color_fifo[2]};
  for (int k = 0; k < 3; ++k) dpcs_from(s, in[k], shift_of(cmd), limit_of(cmd));
  finish(s);
}

void gte_dpcl(GTEState& s, uint32_t cmd) {
  s.flags = 0;
  const int sh = shift_of(cmd);
  const bool lm = limit_of(cmd);
  for (int i = 0; i < 3; ++i) {
    int64_t c = (s.color_code >> (8 * i)) & 0xFF;
    int64_t p = c * s.sat[i];
    if (lm && p < 0) {
      p = 0;
      s.flags |= kSatFlag[i];
    }
    depth_cue_value(s, i, (p >> 8) * 0x1000, sh, lm);
  }
  color_push(s);
  finish(s);
}

void gte_gpf(GTEState& s, uint32_t cmd) {
  s.flags = 0;
  const int sh = shift_of(cmd);
  const bool lm = limit_of(cmd);
  for (int i = 0; i < 3; ++i) {
    int32_t prod = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(s.interp_factor)) *
                                        static_cast<uint32_t>(static_cast<int32_t>(s.sat[i])));
    s.sum[i] = prod >> sh;
    s.sat[i] = sat_vec(s, i, s.sum[i], lm);
  }
  color_push(s);
  finish(s);
}

void gte_gpl(GTEState& s, uint32_t cmd) {
  s.flags = 0;
  const bool sf = (cmd & (1u << 19)) != 0;
  const bool lm = limit_of(cmd);
  for (int i = 0; i < 3; ++i) {
    int32_t prod = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(s.sat[i])) *
                                        static_cast<uint32_t>(static_cast<int32_t>(s.interp_factor)));
    if (sf) prod >>= 12;
    s.sum[i] = static_cast<int32_t>(static_cast<uint32_t>(s.sum[i]) + static_cast<uint32_t>(prod));
    s.sat[i] = sat_vec(s, i, s.sum[i], lm);
  }
  color_push(s);
  finish(s);
}

void gte_sqr(GTEState& s, uint32_t cmd) {
  s.flags = 0;
  const int sh = shift_of(cmd);
  const bool lm = limit_of(cmd);
  for (int i = 0; i < 3; ++i) {
    int64_t v = s.sat[i];
    s.sum[i] = lo32((v * v) >> sh);
    s.sat[i] = sat_vec(s, i, s.sum[i], lm);
  }
  finish(s);
}

void gte_op(GTEState& s, uint32_t cmd) {
  s.flags = 0;
  const int sh = shift_of(cmd);
  const bool lm = limit_of(cmd);
  const int64_t d1 = s.rot[0], d2 = s.rot[4], d3 = s.rot[8];
  const int64_t a = s.sat[0], b = s.sat[1], c = s.sat[2];
  s.sum[0] = lo32((c * d2 - b * d3) >> sh);
  s.sum[1] = lo32((a * d3 - c * d1) >> sh);
  s.sum[2] = lo32((b * d1 - a * d2) >> sh);
  for (int i = 0; i < 3; ++i) s.sat[i] = sat_vec(s, i, s.sum[i], lm);
  finish(s);
}

void gte_mvmva(GTEState& s, uint32_t cmd) {
  s.flags = 0;
  const bool sf = (cmd & (1u << 19)) != 0;
  const bool lm = limit_of(cmd);
  static const int16_t kZero[9] = {};
  static const int32_t kZeroT[3] = {};
  const int16_t* M;
  switch ((cmd >> 17) & 3) {
    case 0: M = s.rot; break;
    case 1: M = s.light_dir; break;
    case 2: M = s.color_matrix; break;
    default: M = kZero; break;
  }
  int64_t v[3];
  switch ((cmd >> 15) & 3) {
    case 3: v[0] = s.sat[0]; v[1] = s.sat[1]; v[2] = s.sat[2]; break;
    default: {
      const GTEVector& g = s.vec[(cmd >> 15) & 3];
      v[0] = g.x; v[1] = g.y; v[2] = g.z;
      break;
    }
  }
  const int32_t* T;
  switch ((cmd >> 13) & 3) {
    case 0: T = s.trans; break;
    case 1: T = s.back; break;
    case 2: T = s.far_color; break;
    default: T = kZeroT; break;
  }
  constexpr int64_t kLimit = int64_t{1} << 35;
  for (int i = 0; i < 3; ++i) {
    int64_t t = static_cast<int64_t>(T[i]) * 0x1000 + M[3 * i] * v[0] + M[3 * i + 1] * v[1] +
                M[3 * i + 2] * v[2];
    if (sf) {
      s.sum[i] = lo32(t >> 12);
    } else {
      if (t >= kLimit) s.flags |= GTE_FLAG_SUM1_POS >> i;
      if (t < -kLimit) s.flags |= GTE_FLAG_SUM1_NEG >> i;
      s.sum[i] = lo32(t);
    }
    s.sat[i] = sat_vec(s, i, s.sum[i], lm);
  }
  finish(s);
}

bool gte_run(GTEState& s, uint32_t cmd) {
  switch (cmd & 0x3F) {
    case 0x01: gte_rtps(s, cmd); return true;
    case 0x06: gte_nclip(s, cmd); return true;
    case 0x0C: gte_op(s, cmd); return true;
    case 0x10: gte_dpcs(s, cmd); return true;
    case 0x11: gte_intpl(s, cmd); return true;
    case 0x12: gte_mvmva(s, cmd); return true;
    case 0x13: gte_ncds(s, cmd); return true;
    case 0x14: gte_cdp(s, cmd); return true;
    case 0x16: gte_ncdt(s, cmd); return true;
    case 0x1B: gte_nccs(s, cmd); return true;
    case 0x1C: gte_cc(s, cmd); return true;
    case 0x1E: gte_ncs(s, cmd); return true;
    case 0x20: gte_nct(s, cmd); return true;
    case 0x28: gte_sqr(s, cmd); return true;
    case 0x29: gte_dpcl(s, cmd); return true;
    case 0x2A: gte_dpct(s, cmd); return true;
    case 0x2D: gte_avsz3(s, cmd); return true;
    case 0x2E: gte_avsz4(s, cmd); return true;
    case 0x30: gte_rtpt(s, cmd); return true;
    case 0x3D: gte_gpf(s, cmd); return true;
    case 0x3E: gte_gpl(s, cmd); return true;
    case 0x3F: gte_ncct(s, cmd); return true;
    default: return false;
  }
}

}  // namespace Tessarin::GTE

// ---- widescreen projection settings ------------------------------------------------

using namespace Tessarin::GTE;

static int32_t gcd32(int32_t a, int32_t b) {
  while (b != 0) {
    int32_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

void gte_set_display_aspect(int num, int den) {
  if (num <= 0 || den <= 0) {
    s_ws_xnum = s_ws_xden = 1;
    return;
  }
  int32_t a = 4 * den, b = 3 * num;
  int32_t g = gcd32(a, b);
  s_ws_xnum = a / g;
  s_ws_xden = b / g;
}

void gte_ws_configure_dome_sites(const uint32_t* sites, int n) {
  if (n <= 0 || sites == nullptr) {
    s_ws_dome_call_sites_n = 0;
    return;
  }
  if (n > 32) n = 32;
  for (int i = 0; i < n; ++i) s_ws_dome_call_sites[i] = sites[i] & 0x1FFFFFFFu;
  s_ws_dome_call_sites_n = n;
}

void gte_ws_set_far_threshold(int threshold) { s_ws_far_threshold = threshold; }
int gte_ws_get_far_threshold() { return s_ws_far_threshold; }

void gte_ws_set_dome_expand(int on, int num, int den) {
  s_ws_dome_on = on ? 1 : 0;
  int64_t a = 4LL * den, b = 3LL * num;
  if (a > 0 && a < b && b <= INT32_MAX) {
    s_ws_dome_den = static_cast<int32_t>(a);
    s_ws_dome_num = static_cast<int32_t>(b);
  } else {
    s_ws_dome_num = s_ws_dome_den = 1;
  }
}

void gte_ws_get_sz_stats(int32_t* min, int32_t* max, int32_t* count, int32_t* far_count) {
  if (min) *min = s_ws_sz_n == 0 ? 0 : s_ws_sz_min;
  if (max) *max = s_ws_sz_max;
  if (count) *count = s_ws_sz_n;
  if (far_count) *far_count = s_ws_sz_far;
  s_ws_sz_min = 0x7FFFFFFF;
  s_ws_sz_max = s_ws_sz_n = s_ws_sz_far = 0;
}

void gte_dome_probe(int on, int threshold) {
  if (on) {
    s_dome_probe_on = 1;
    std::memset(s_dome_probe, 0, sizeof s_dome_probe);
  } else {
    s_dome_probe_on = 0;
  }
  if (threshold > 0) s_dome_probe_thr = threshold;
}

int gte_dome_probe_dump(uint32_t addresses[], uint32_t counts[], uint32_t largest_z[], int capacity) {
  if (capacity < 1) return 0;
  int n = 0;
  for (int i = 0; i < 48 && n < capacity; ++i) {
    if (s_dome_probe[i][1] == 0) continue;
    if (addresses) addresses[n] = s_dome_probe[i][0];
    if (counts) counts[n] = s_dome_probe[i][1];
    if (largest_z) largest_z[n] = s_dome_probe[i][2];
    ++n;
  }
  return n;
}

void gte_ws_set_suppress(int on) { s_ws_suppress = on ? 1 : 0; }

void gte_nclip_precise_stats(uint64_t* hits, uint64_t* fallbacks, uint64_t* disagreements) {
  if (hits) *hits = s_nclip_precise_hits;
  if (fallbacks) *fallbacks = s_nclip_fallbacks;
  if (disagreements) *disagreements = s_nclip_disagreements;
}

uint32_t gte_nclip_precise_bltz(uint32_t value) {
  if (s_nclip_last_precise_valid && static_cast<int32_t>(value) == s_nclip_last_native)
    return s_nclip_last_precise_sign < 0 ? 1u : 0u;
  return value >> 31;
}

void gte_set_caller_ra(uint32_t ra) { s_gte_caller_ra = ra; }
uint32_t gte_get_caller_ra() { return s_gte_caller_ra; }
