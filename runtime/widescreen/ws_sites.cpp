// Cull and projection site hooks. The game culls against the 4:3 screen with
// ordinary compares; the game description lists the guest addresses of those
// instructions by the kind of widening each needs. This file stores the
// lists, answers whether a PC is a site of a kind, and computes the widened
// results. Every hook returns the game's own result while the X margin is 0.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "runtime/core/cpu_state.h"
#include "runtime/core/memory.h"
#include "runtime/widescreen/gpu_ws.h"
#include "runtime/widescreen/ws_internal.h"
#include "runtime/widescreen/ws_sites.h"

using namespace ws_detail;

namespace {

constexpr uint32_t kPhys = 0x1FFFFFFFu;
constexpr int kMaxSites = 64;
constexpr int kMaxImms = 8;

struct SiteList {
  uint32_t addr[kMaxSites];
  int n;
  bool has(uint32_t pc) const {
    const uint32_t p = pc & kPhys;
    for (int i = 0; i < n; ++i)
      if (addr[i] == p) return true;
    return false;
  }
  void set(const uint32_t* sites, int count) {
    n = sites ? std::clamp(count, 0, kMaxSites) : 0;
    for (int i = 0; i < n; ++i) addr[i] = sites[i] & kPhys;
  }
};

SiteList ws_explicit_bias_sites, ws_explicit_slti_sites, ws_explicit_range_sites, ws_explicit_slti_lower_sites,
    ws_explicit_negsub_sites, ws_explicit_vxrange_sites, ws_explicit_depth_sites, ws_explicit_plane_nx_sites,
    ws_explicit_xclip_load_sites;

struct KeepSite {
  uint32_t addr, expected;
  int32_t result;
};
KeepSite s_keep[kMaxSites];
int s_keep_n = 0;

struct AngleSite {
  uint32_t addr, expected;
};
AngleSite s_angle[kMaxSites];
int s_angle_n = 0;
uint64_t s_angle_calls = 0, s_angle_identity_43 = 0;
int32_t s_angle_max_vanilla = 0, s_angle_max_widened = 0;

uint32_t s_signed_x_addr[kMaxSites], s_signed_x_expected[kMaxSites];
int s_signed_x_n = 0;

struct ConeCounters {
  uint64_t calls, identity_43, vanilla_keep, visible_keep, guard_keep, hysteresis_keep, outside_reject,
      queue_reject;
};
struct ConeSite {
  uint32_t addr, expected;
  int32_t cosine_threshold;
  uint8_t object_reg, x_reg, z_reg, y_reg;
  uint8_t queue_guard;
  ConeCounters counters;
};
ConeSite s_cone[kMaxSites];
int s_cone_n = 0;
ConeCounters s_cone_counters{};
int32_t s_cone_highwater[3] = {};
int s_cone_wide_latch = 0;
struct ConeSettings {
  uint32_t forward_addr, object_type_offset;
  int32_t hysteresis_pixels, queue_reserve;
  uint32_t count_addrs[3], capacities[3], type_masks[3];
};
ConeSettings s_cone_cfg{};

struct ConeState {
  uint32_t site, object, frame;
  uint8_t kept;
};
constexpr uint32_t kConeStates = 512;
ConeState s_cone_state[kConeStates];

uint32_t s_w_imms[kMaxImms] = {320, 321};
int s_w_imm_n = 2;
uint32_t s_h_imms[kMaxImms] = {224, 241};
int s_h_imm_n = 2;

bool is_w_imm(uint32_t imm) {
  for (int i = 0; i < s_w_imm_n; ++i)
    if (s_w_imms[i] == imm) return true;
  return false;
}
bool is_h_imm(uint32_t imm) {
  for (int i = 0; i < s_h_imm_n; ++i)
    if (s_h_imms[i] == imm) return true;
  return false;
}

inline int margin() { return psx_ws_x_margin(); }

void clear_cone_state() { std::memset(s_cone_state, 0, sizeof s_cone_state); }

void count(ConeSite& site, uint64_t ConeCounters::*field) {
  ++(site.counters.*field);
  ++(s_cone_counters.*field);
}

ConeState& cone_state(uint32_t site, uint32_t object) {
  const uint32_t h = ((object >> 2) * 0x9E3779B1u) ^ ((site >> 2) * 0x85EBCA77u);
  const uint32_t now = frame_now();
  auto slot = [h](uint32_t i) -> ConeState& { return s_cone_state[(h + i) % kConeStates]; };
  auto stale = [now](const ConeState& e) { return now - e.frame > 120; };
  for (uint32_t i = 0; i < 8; ++i) {
    ConeState& e = slot(i);
    if (e.object != 0 && e.site == site && e.object == object && !stale(e)) {
      e.frame = now;
      return e;
    }
  }
  ConeState* pick = nullptr;
  for (uint32_t i = 0; i < 8 && !pick; ++i)
    if (slot(i).object == 0 || stale(slot(i))) pick = &slot(i);
  if (!pick) {
    pick = &slot(0);
    for (uint32_t i = 1; i < 8; ++i)
      if (slot(i).frame < pick->frame) pick = &slot(i);
  }
  *pick = ConeState{site, object, now, 0};
  return *pick;
}

inline int16_t read_s16(uint32_t addr) { return static_cast<int16_t>(psx_read_half(addr)); }

}  // namespace

uint32_t g_ws_backdrop_lo = 0, g_ws_backdrop_hi = 0;
int32_t ws_auto_backdrop_on_cfg = 0;
static int32_t ws_auto_cull_on_cfg = 0;

// ---- setters ---------------------------------------------------------------------

void gpu_ws_set_explicit_cull_sites(const uint32_t* bias, int bias_n, const uint32_t* slti, int slti_n,
                                    const uint32_t* range, int range_n) {
  ws_explicit_bias_sites.set(bias, bias_n);
  ws_explicit_slti_sites.set(slti, slti_n);
  ws_explicit_range_sites.set(range, range_n);
}
void gpu_ws_set_slti_lower_cull_sites(const uint32_t* sites, int n) { ws_explicit_slti_lower_sites.set(sites, n); }
void gpu_ws_set_negsub_cull_sites(const uint32_t* sites, int n) { ws_explicit_negsub_sites.set(sites, n); }
void gpu_ws_set_vxrange_cull_sites(const uint32_t* sites, int n) { ws_explicit_vxrange_sites.set(sites, n); }
void gpu_ws_set_depth_cull_sites(const uint32_t* sites, int n) { ws_explicit_depth_sites.set(sites, n); }
void gpu_ws_set_plane_nx_sites(const uint32_t* sites, int n) { ws_explicit_plane_nx_sites.set(sites, n); }
void gpu_ws_set_xclip_load_sites(const uint32_t* sites, int n) { ws_explicit_xclip_load_sites.set(sites, n); }

void gpu_ws_set_cull_keep_sites(const uint32_t* addrs, const uint32_t* expected, const int32_t* results, int n) {
  s_keep_n = addrs && expected && results ? std::clamp(n, 0, kMaxSites) : 0;
  for (int i = 0; i < s_keep_n; ++i) s_keep[i] = KeepSite{addrs[i] & kPhys, expected[i], results[i] ? 1 : 0};
}

void gpu_ws_set_angle_sites(const uint32_t* addrs, const uint32_t* expected, int n) {
  s_angle_n = addrs && expected ? std::clamp(n, 0, kMaxSites) : 0;
  for (int i = 0; i < s_angle_n; ++i) s_angle[i] = AngleSite{addrs[i] & kPhys, expected[i]};
  s_angle_calls = s_angle_identity_43 = 0;
  s_angle_max_vanilla = s_angle_max_widened = 0;
}

void gpu_ws_set_signed_x_bound_sites(const uint32_t* addrs, const uint32_t* expected, int n) {
  s_signed_x_n = addrs && expected ? std::clamp(n, 0, kMaxSites) : 0;
  for (int i = 0; i < s_signed_x_n; ++i) {
    s_signed_x_addr[i] = addrs[i] & kPhys;
    s_signed_x_expected[i] = expected[i];
  }
}

void gpu_ws_set_aspect_cone(const uint32_t* addrs, const uint32_t* expected, const int32_t* cosines,
                            const uint8_t* object_regs, const uint8_t* x_regs, const uint8_t* z_regs,
                            const uint8_t* y_regs, const uint8_t* queue_guards, int n, uint32_t forward_addr,
                            uint32_t object_type_offset, uint32_t hysteresis_pixels, uint32_t queue_reserve,
                            const uint32_t* count_addrs, const uint32_t* capacities, const uint32_t* type_masks) {
  s_cone_n = addrs && expected && object_regs && x_regs && z_regs ? std::clamp(n, 0, kMaxSites) : 0;
  for (int i = 0; i < s_cone_n; ++i) {
    ConeSite& c = s_cone[i];
    c = ConeSite{};
    c.addr = addrs[i] & kPhys;
    c.expected = expected[i];
    c.cosine_threshold = cosines ? cosines[i] : 0;
    c.object_reg = object_regs[i] & 0x1F;
    c.x_reg = x_regs[i] & 0x1F;
    c.z_reg = z_regs[i] & 0x1F;
    c.y_reg = y_regs ? y_regs[i] & 0x1F : 0;
    c.queue_guard = queue_guards ? (queue_guards[i] ? 1 : 0) : 1;
  }
  s_cone_cfg = ConeSettings{};
  s_cone_cfg.forward_addr = forward_addr;
  s_cone_cfg.object_type_offset = std::min<uint32_t>(object_type_offset, 65535);
  s_cone_cfg.hysteresis_pixels = static_cast<int32_t>(std::min<uint32_t>(hysteresis_pixels, 256));
  s_cone_cfg.queue_reserve = static_cast<int32_t>(std::min<uint32_t>(queue_reserve, 256));
  for (int q = 0; q < 3; ++q) {
    s_cone_cfg.count_addrs[q] = count_addrs ? count_addrs[q] : 0;
    s_cone_cfg.capacities[q] = capacities ? capacities[q] : 0;
    s_cone_cfg.type_masks[q] = type_masks ? type_masks[q] : 0;
  }
  clear_cone_state();
  s_cone_wide_latch = 0;
  s_cone_counters = ConeCounters{};
  std::fill(std::begin(s_cone_highwater), std::end(s_cone_highwater), 0);
}

void gpu_ws_set_cull_imms(const uint32_t* width_imms, int width_n, const uint32_t* height_imms, int height_n) {
  if (width_imms && width_n > 0) {
    s_w_imm_n = std::min(width_n, kMaxImms);
    std::copy(width_imms, width_imms + s_w_imm_n, s_w_imms);
  }
  if (height_imms && height_n > 0) {
    s_h_imm_n = std::min(height_n, kMaxImms);
    std::copy(height_imms, height_imms + s_h_imm_n, s_h_imms);
  }
}

void gpu_ws_set_auto_hooks(int auto_screen_x, int auto_backdrop) {
  ws_auto_cull_on_cfg = auto_screen_x ? 1 : 0;
  ws_auto_backdrop_on_cfg = auto_backdrop ? 1 : 0;
}

// ---- site tests --------------------------------------------------------------------

int psx_ws_is_cull_bias_site(uint32_t pc) { return ws_explicit_bias_sites.has(pc); }
int psx_ws_is_cull_slti_site(uint32_t pc) { return ws_explicit_slti_sites.has(pc); }
int psx_ws_is_cull_range_site(uint32_t pc) { return ws_explicit_range_sites.has(pc); }
int psx_ws_is_cull_slti_lower_site(uint32_t pc) { return ws_explicit_slti_lower_sites.has(pc); }
int psx_ws_is_cull_negsub_site(uint32_t pc) { return ws_explicit_negsub_sites.has(pc); }
int psx_ws_is_cull_vxrange_site(uint32_t pc) { return ws_explicit_vxrange_sites.has(pc); }
int psx_ws_is_cull_depth_site(uint32_t pc) { return ws_explicit_depth_sites.has(pc); }
int psx_ws_is_cull_plane_nx_site(uint32_t pc) { return ws_explicit_plane_nx_sites.has(pc); }
int psx_ws_is_cull_xclip_load_site(uint32_t pc) { return ws_explicit_xclip_load_sites.has(pc); }

int psx_ws_is_signed_x_bound_site(uint32_t pc, uint32_t insn) {
  const uint32_t p = pc & kPhys;
  for (int i = 0; i < s_signed_x_n; ++i)
    if (s_signed_x_addr[i] == p && s_signed_x_expected[i] == insn) return 1;
  return 0;
}

int psx_ws_cull_keep_site(uint32_t pc, uint32_t insn, int vanilla, int* out) {
  const uint32_t p = pc & kPhys;
  for (int i = 0; i < s_keep_n; ++i) {
    if (s_keep[i].addr != p || s_keep[i].expected != insn) continue;
    if (out) *out = margin() <= 0 ? vanilla : s_keep[i].result;
    return 1;
  }
  return 0;
}

int psx_ws_angle_site(uint32_t pc, uint32_t insn, uint32_t* out) {
  const uint32_t p = pc & kPhys;
  for (int i = 0; i < s_angle_n; ++i) {
    if (s_angle[i].addr != p || s_angle[i].expected != insn) continue;
    if (!out) return 1;
    ++s_angle_calls;
    const int32_t a = static_cast<int16_t>(insn & 0xFFFFu);
    const int m = margin();
    if (m <= 0) {
      ++s_angle_identity_43;
      *out = static_cast<uint32_t>(a);
      return 1;
    }
    const int r = psx_ws_widen_angle_q12(a, m);
    s_angle_max_vanilla = std::max(s_angle_max_vanilla, a);
    s_angle_max_widened = std::max(s_angle_max_widened, r);
    *out = static_cast<uint32_t>(r);
    return 1;
  }
  return 0;
}

int psx_ws_aspect_cone_site(CPUState* ctx, uint32_t pc, uint32_t insn, int vanilla, int* out) {
  const uint32_t p = pc & kPhys;
  for (int i = 0; i < s_cone_n; ++i) {
    const ConeSite& c = s_cone[i];
    if (c.addr != p || (insn != 0 && c.expected != insn)) continue;
    if (out) {
      const uint32_t* r = ctx->gpr;
      *out = psx_ws_aspect_cone_result(pc, vanilla, r[c.object_reg], static_cast<int16_t>(r[c.x_reg] & 0xFFFFu),
                                       static_cast<int16_t>(r[c.z_reg] & 0xFFFFu),
                                       static_cast<int16_t>(r[c.y_reg] & 0xFFFFu));
    }
    return 1;
  }
  return 0;
}

int psx_ws_is_cull_w_imm(uint32_t imm) { return is_w_imm(imm) ? 1 : 0; }
int psx_ws_auto_cull_on() { return ws_auto_cull_on_cfg; }

int psx_ws_func_has_screen_cull(const uint32_t* words, int n) {
  if (!words || n <= 0) return 0;
  bool width = false, height = false;
  for (int i = 0; i < n; ++i) {
    const uint32_t op = words[i] >> 26;
    if (op != 0x0A && op != 0x0B) continue;
    const uint32_t imm = words[i] & 0xFFFFu;
    if (is_w_imm(imm))
      width = true;
    else if (is_h_imm(imm))
      height = true;
    if (width && height) return 1;
  }
  return 0;
}

int psx_ws_cull_bltz_at(const uint32_t* words, int n, int i) {
  auto screen_w_compare = [](uint32_t w) {
    const uint32_t op = w >> 26;
    return (op == 0x0A || op == 0x0B) && is_w_imm(w & 0xFFFFu);
  };
  if (!words || i < 0 || i >= n || (words[i] & 0xFC1F0000u) != 0x04000000u) return 0;
  if (i + 1 < n && screen_w_compare(words[i + 1])) return 1;
  if (i == 0) return 0;
  const uint32_t p = words[i - 1];
  const uint32_t bltz_rs = (words[i] >> 21) & 31u;
  if ((p & 0xFC00003Fu) != 0x21u || ((p >> 11) & 31u) != bltz_rs) return 0;
  for (int j = i + 1; j <= i + 4 && j < n; ++j) {
    const uint32_t w = words[j];
    if ((w & 0xFC00003Fu) != 0x23u || ((w ^ p) & 0x03FF0000u) != 0) continue;
    for (int k = j + 1; k <= j + 2 && k < n; ++k)
      if (screen_w_compare(words[k])) return 1;
  }
  return 0;
}

// ---- widened values ----------------------------------------------------------------

int psx_ws_cull_slti(int value, uint32_t bound) {
  const int m = margin();
  return value < static_cast<int>(bound) + (m > 0 ? m : 0) ? 1 : 0;
}

int psx_ws_cull_slti_lower(int value, uint32_t insn) {
  const int m = margin();
  const int imm = static_cast<int16_t>(insn & 0xFFFFu);
  return value < imm - (m > 0 ? m : 0) ? 1 : 0;
}

int psx_ws_cull_bltz(int value) {
  const int m = margin();
  return value < -(m > 0 ? m : 0) ? 1 : 0;
}

// The tested value is a 16-bit quantity here whatever the margin.
int psx_ws_cull_sltiu(uint32_t value, uint32_t bound) {
  const int m = std::max(margin(), 0);
  const uint32_t a = static_cast<uint32_t>(static_cast<int16_t>(value & 0xFFFFu) + m);
  return a < bound + 2u * static_cast<uint32_t>(m) ? 1 : 0;
}

int psx_ws_cull_vxrange(uint32_t value, uint32_t imm) {
  const int m = std::max(margin(), 0);
  const uint32_t a = static_cast<uint16_t>(value + static_cast<uint32_t>(m));
  const uint32_t range = static_cast<uint32_t>(static_cast<int16_t>(imm & 0xFFFFu) + 2 * m);
  return a < range ? 1 : 0;
}

int psx_ws_activation_margin() {
  const int m = margin();
  return m <= 0 ? 0 : m + ws_activation_guard_pixels;
}

uint32_t psx_ws_xclip_bound(uint32_t bound) { return margin() <= 0 ? bound : static_cast<uint32_t>(INT_MAX); }

int psx_ws_cull_keep_result(int vanilla, int result) { return margin() <= 0 ? vanilla : (result != 0 ? 1 : 0); }

uint32_t psx_ws_player_x_bound(uint32_t value) {
  const int m = margin();
  if (m <= 0) return value;
  const int64_t v = static_cast<int32_t>(value);
  return static_cast<uint32_t>(static_cast<int32_t>((320 + 2 * static_cast<int64_t>(m)) * v / 320));
}

int psx_ws_depth_bound(int bound) {
  const int64_t q = 4 * static_cast<int64_t>(ws_cfg_den);
  if (margin() <= 0 || q <= 0) return bound;
  return static_cast<int>(div_round(static_cast<int64_t>(bound) * 3 * ws_cfg_num, q));
}

uint32_t psx_ws_plane_nx(uint32_t value) {
  const int64_t q = 3 * static_cast<int64_t>(ws_cfg_num);
  if (margin() <= 0 || q <= 0) return value;
  const int64_t v = static_cast<int32_t>(value);
  return static_cast<uint32_t>(static_cast<int32_t>(div_round(v * 4 * ws_cfg_den, q)));
}

int psx_ws_widen_angle_q12(int angle, int m) {
  if (m <= 0 || angle == 0) return angle;
  if (static_cast<uint32_t>(angle) > 1023u) return 1023;
  const double kTurn = 2.0 * M_PI;
  const double t = std::tan(angle * kTurn / 4096.0);
  const long r = std::lround(std::atan((m + 160.0) / 160.0 * t) * 4096.0 / kTurn);
  return static_cast<int>(std::clamp<long>(r, 1, 1023));
}

int psx_ws_angle_widen(int angle) {
  ++s_angle_calls;
  const int m = margin();
  if (m <= 0) {
    ++s_angle_identity_43;
    return angle;
  }
  const int r = psx_ws_widen_angle_q12(angle, m);
  s_angle_max_vanilla = std::max(s_angle_max_vanilla, angle);
  s_angle_max_widened = std::max(s_angle_max_widened, r);
  return r;
}

// ---- the aspect cone ----------------------------------------------------------------

int psx_ws_aspect_cone_contains(int x, int z, int y, int f0, int f1, int f2, int cosine, int m) {
  if (cosine < 1 || cosine > 1023 || m < 0) return 0;
  const double hlen = std::hypot(static_cast<double>(f0), static_cast<double>(f1));
  if (hlen < 1.0) return 0;
  const double depth = (static_cast<double>(f0) * x + static_cast<double>(f1) * z + static_cast<double>(f2) * y) / 4096.0;
  if (depth <= 0.0) return 0;
  const double k = cosine / 1024.0;
  const double t = depth * std::sqrt((1.0 - k * k) / (k * k));
  const double vertical =
      (static_cast<double>(f0) * f2 * x - hlen * hlen * y + static_cast<double>(f2) * f1 * z) / (4096.0 * hlen);
  if (std::fabs(vertical) > t) return 0;
  const double lateral = (static_cast<double>(f1) * x - static_cast<double>(z) * f0) / hlen;
  return std::fabs(lateral) <= t * (m + 160.0) / 160.0 ? 1 : 0;
}

int psx_ws_aspect_cone_result(uint32_t pc, int vanilla, uint32_t object, int x, int z, int y) {
  const uint32_t p = pc & kPhys;
  ConeSite* site = nullptr;
  for (int i = 0; i < s_cone_n && !site; ++i)
    if (s_cone[i].addr == p) site = &s_cone[i];
  if (!site) return vanilla;
  count(*site, &ConeCounters::calls);
  const int m = margin();
  if (m <= 0) {
    count(*site, &ConeCounters::identity_43);
    if (s_cone_wide_latch) {
      clear_cone_state();
      s_cone_wide_latch = 0;
    }
    return vanilla;
  }
  s_cone_wide_latch = 1;
  for (int q = 0; q < 3; ++q) {
    if (s_cone_cfg.count_addrs[q] == 0) continue;
    const int32_t n = static_cast<int32_t>(psx_read_half(s_cone_cfg.count_addrs[q]) & 0xFFFFu);
    s_cone_highwater[q] = std::max(s_cone_highwater[q], n);
  }
  ConeState& st = cone_state(p, object);
  if (vanilla == 0) {
    count(*site, &ConeCounters::vanilla_keep);
    st.kept = 1;
    return 0;
  }
  const int guard = ws_cull_guard_pixels;
  const int visible_m = guard >= m ? 0 : m - guard;
  const uint32_t fa = s_cone_cfg.forward_addr;
  const int f0 = read_s16(fa), f1 = read_s16(fa + 2), f2 = read_s16(fa + 4);
  const int c = site->cosine_threshold;
  auto contains = [&](int mm) { return psx_ws_aspect_cone_contains(x, z, y, f0, f1, f2, c, mm) != 0; };
  if (contains(visible_m)) {
    count(*site, &ConeCounters::visible_keep);
    st.kept = 1;
    return 0;
  }
  bool guard_zone;
  if (contains(m)) {
    if (site->queue_guard == 0) {
      st.kept = 1;
      count(*site, &ConeCounters::guard_keep);
      return 0;
    }
    guard_zone = true;
  } else {
    if (!st.kept || !contains(m + s_cone_cfg.hysteresis_pixels)) {
      count(*site, &ConeCounters::outside_reject);
      st.kept = 0;
      return 1;
    }
    if (site->queue_guard == 0) {
      st.kept = 1;
      count(*site, &ConeCounters::hysteresis_keep);
      return 0;
    }
    guard_zone = false;
  }
  // Only in the widened margin: keep the object unless its draw queue is
  // already close to full, so the objects the game itself shows are never
  // crowded out by the extra ones.
  auto reject = [&]() {
    count(*site, &ConeCounters::queue_reject);
    st.kept = 0;
    return 1;
  };
  if (object == 0) return reject();
  const uint32_t type = psx_read_byte(object + s_cone_cfg.object_type_offset) & 0xFFu;
  if (type < 32) {
    const uint32_t bit = 1u << type;
    for (int q = 0; q < 3; ++q) {
      if (!(s_cone_cfg.type_masks[q] & bit)) continue;
      const uint32_t cap = s_cone_cfg.capacities[q];
      if (cap != 0 && s_cone_cfg.count_addrs[q] != 0) {
        const uint32_t n = psx_read_half(s_cone_cfg.count_addrs[q]) & 0xFFFFu;
        const uint32_t reserve = static_cast<uint32_t>(s_cone_cfg.queue_reserve);
        if (reserve >= cap || n >= cap - reserve) return reject();
      }
      break;
    }
  }
  st.kept = 1;
  count(*site, guard_zone ? &ConeCounters::guard_keep : &ConeCounters::hysteresis_keep);
  return 0;
}

int gpu_ws_get_aspect_cone_site_debug(uint32_t pc, WsAspectConeSiteDebug* out) {
  if (!out) return 0;
  const uint32_t p = pc & kPhys;
  for (int i = 0; i < s_cone_n; ++i) {
    const ConeSite& c = s_cone[i];
    if (c.addr != p) continue;
    out->address = c.addr | 0x80000000u;
    const ConeCounters& k = c.counters;
    const uint64_t v[8] = {k.calls,      k.identity_43,    k.vanilla_keep,   k.visible_keep,
                           k.guard_keep, k.hysteresis_keep, k.outside_reject, k.queue_reject};
    std::copy(v, v + 8, out->counters);
    return 1;
  }
  return 0;
}

void ws_sites_debug_fill(GpuWsDebug* out) {
  const ConeCounters& k = s_cone_counters;
  out->cone_calls = k.calls;
  out->cone_identity_43 = k.identity_43;
  out->cone_vanilla_keep = k.vanilla_keep;
  out->cone_visible_keep = k.visible_keep;
  out->cone_guard_keep = k.guard_keep;
  out->cone_hysteresis_keep = k.hysteresis_keep;
  out->cone_outside_reject = k.outside_reject;
  out->cone_queue_reject = k.queue_reject;
  for (int q = 0; q < 3; ++q) out->cone_queue_highwater[q] = s_cone_highwater[q];
  out->angle_calls = s_angle_calls;
  out->angle_identity_43 = s_angle_identity_43;
  out->angle_max_vanilla = s_angle_max_vanilla;
  out->angle_max_widened = s_angle_max_widened;
}
