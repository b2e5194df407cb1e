// Widescreen configuration and frame state.
#include "runtime/widescreen/gpu_ws.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/log.h"
#include "platform/switches.h"
#include "runtime/core/display_info.h"
#include "runtime/core/hooks.h"
#include "runtime/core/memory.h"
#include "runtime/geometry/mdec.h"

int32_t ws_cfg_num = 4, ws_cfg_den = 3;
int32_t ws_xnum = 1, ws_xden = 1;
uint32_t ws_anchor_addr = 0;
int32_t ws_hud_sprt = 0;
static int32_t ws_margin_override = -1;
int32_t ws_cull_guard_pixels = 0, ws_activation_guard_pixels = 0;
int32_t ws_gte_game_mode_cfg = 0, ws_clear_reveal = 0, ws_precise_nclip_cfg = 0;
static int32_t ws_full_2d = 0;
int32_t ws_auto_ui_squash = 0;
uint32_t ws_gameplay_state_addr = 0;
static uint32_t ws_gameplay_state_values[16] = {};
int32_t ws_gameplay_state_value_count = 0;

int32_t ws_gte_frame = -1, ws_gte_count = 0, ws_gte_prev_verts = 0, ws_last_gte_stamp = -1000;
int32_t ws_last_world3d_stamp = -1000, ws_sust_world3d_stamp = -1000;
int32_t ws_last_tag_stamp = -1000;
int32_t ws_last_ovh_stamp = -1000, ws_sust_ovh_stamp = -1000;
int32_t ws_ovh_frame = -1, ws_ovh_count = 0, ws_ovh_prev = 0;
int32_t ws_last_3d_stamp = -1000;
int32_t s_ws_fmv_frame_cache = -1, s_ws_fmv_cached = 0;

namespace {

bool force_2d() { return psx_switches().ws_force_2d; }

inline uint32_t frame_now() { return static_cast<uint32_t>(s_frame_count); }

// Frames since a stamp, as an unsigned difference: old stamps are never recent.
inline uint32_t age(int32_t stamp) { return frame_now() - static_cast<uint32_t>(stamp); }

int32_t gcd32(int32_t a, int32_t b) {
  while (b != 0) {
    int32_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

int flag(int v) { return v ? 1 : 0; }

bool gate_configured() { return ws_gameplay_state_addr != 0 && ws_gameplay_state_value_count != 0; }

// Where the gate's word lives: RAM (any mirror) or the scratchpad; null for
// any other address. Read directly, never through the memory map, so that
// asking the question has no side effect on a device.
const uint8_t* gate_word(uint32_t addr) {
  const uint32_t segment = addr >> 29;
  if (segment != 0 && segment != 4 && segment != 5) return nullptr;
  const uint32_t phys = addr & 0x1FFFFFFCu;
  if (phys < 0x00800000u) return memory_get_ram_ptr() + (phys & (PSX_RAM_SIZE - 1));
  if (phys >= 0x1F800000u && phys < 0x1F800000u + PSX_SCRATCHPAD_SIZE)
    return memory_get_scratchpad_ptr() + (phys & (PSX_SCRATCHPAD_SIZE - 1));
  return nullptr;
}

bool gate_matches() {
  const uint8_t* p = gate_word(ws_gameplay_state_addr);
  if (!p) return false;
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  for (int i = 0; i < ws_gameplay_state_value_count; ++i)
    if (ws_gameplay_state_values[i] == v) return true;
  return false;
}

int movie_test() {
  const uint32_t frame = frame_now();
  if (static_cast<uint32_t>(s_ws_fmv_frame_cache) == frame) return s_ws_fmv_cached;
  s_ws_fmv_frame_cache = static_cast<int32_t>(frame);
  GpuDisplayInfo info{};
  g_psx_hooks.gpu_get_display_info(&info);
  int r = info.depth24 ? 1 : (mdec_recently_active(30) ? 1 : 0);
  s_ws_fmv_cached = r;
  return r;
}

}  // namespace

void gpu_ws_test_reset_force_2d() { psx_switches_reload(); }

void gpu_ws_configure(int num, int den, uint32_t anchor_addr, int hud_sprt, int mode) {
  ws_mode = mode;
  if (num <= 0) num = 4;
  if (den <= 0) den = 3;
  ws_cfg_num = num;
  ws_cfg_den = den;
  if (mode == 1) {
    const int32_t a = 4 * den, b = 3 * num;
    const int32_t g = gcd32(a, b);
    ws_xnum = a / g;
    ws_xden = b / g;
  } else {
    ws_xnum = ws_xden = 1;
  }
  ws_anchor_addr = anchor_addr;
  ws_hud_sprt = hud_sprt;
  ws_nw_sync_target();
}

void gpu_ws_set_full_2d(int on) { ws_full_2d = flag(on); }

void gpu_ws_set_auto_ui_squash(int on) {
  ws_auto_ui_squash = flag(on);
  ws_ui_prepass_reset();
}

void gpu_ws_set_clear_reveal(int on) { ws_clear_reveal = flag(on); }
void gpu_ws_set_gte_game_mode(int on) { ws_gte_game_mode_cfg = flag(on); }

void gpu_ws_set_precise_nclip(int on) {
  ws_precise_nclip_cfg = flag(on);
  g_psx_hooks.gpu_pgxp_rederive_enable();
}

void gpu_ws_set_gameplay_state_gate(uint32_t addr, const uint32_t* values, int n) {
  n = std::clamp(n, 0, 16);
  if (values == nullptr) n = 0;
  if (addr != 0 && !gate_word(addr)) {
    // An I/O address here would be read on nearly every primitive and pop
    // device FIFOs: refuse it and run without a gate.
    psx_log_warn("widescreen gameplay_state_addr 0x%08X is not in RAM or the scratchpad; the gameplay gate is off",
                 addr);
    addr = 0;
    n = 0;
  }
  ws_gameplay_state_addr = addr;
  for (int i = 0; i < n; ++i) ws_gameplay_state_values[i] = values[i];
  ws_gameplay_state_value_count = n;
}

void gpu_ws_set_cull_guard_pixels(int pixels) { ws_cull_guard_pixels = std::clamp(pixels, 0, 256); }

void gpu_ws_set_activation_guard_pixels(int pixels) {
  ws_activation_guard_pixels = std::clamp(pixels, 0, 256);
}

void gpu_ws_set_margin_override(int pixels) { ws_margin_override = pixels; }

int psx_ws_x_margin() {
  if (ws_margin_override >= 0) return ws_margin_override;
  const int32_t num = ws_cfg_num, den = ws_cfg_den;
  if (ws_mode == 2 && 3 * num > 4 * den) {
    int margin = 0;
    if (ws_local_viewport_layout(nullptr, nullptr, nullptr, &margin))
      return margin + ws_cull_guard_pixels;
    return ((3 * num - 4 * den) * ws_disp_w() + 4 * den) / (8 * den) + ws_cull_guard_pixels;
  }
  if (ws_xnum == ws_xden || gpu_ws_present_native_43() == 1) return 0;
  return ((ws_xden - ws_xnum) * 160 + ws_xnum / 2) / ws_xnum + ws_cull_guard_pixels;
}

int gpu_ws_present_native_43() {
  if (ws_mode == 0) return 0;
  if (gate_configured()) {
    if (!gate_matches()) return 1;
    if (!(ws_full_2d || force_2d() || ws_gte_game_mode_cfg) && age(ws_sust_ovh_stamp) > 6)
      return 1;
    return movie_test();
  }
  if (ws_full_2d || force_2d()) return movie_test();
  if (ws_gte_game_mode_cfg && age(ws_last_gte_stamp) <= 45) return movie_test();
  if (age(ws_last_tag_stamp) <= 2) {
    if (ws_gte_game_mode_cfg) return movie_test();
    if (age(ws_sust_ovh_stamp) > 6) return 1;
    return movie_test();
  }
  return 1;
}

void psx_ws_note_gte_project(unsigned vertices) {
  const int32_t frame = static_cast<int32_t>(frame_now());
  if (ws_gte_frame != frame) {
    ws_gte_prev_verts = (static_cast<uint32_t>(ws_gte_frame) + 1 == static_cast<uint32_t>(frame))
                            ? ws_gte_count
                            : 0;
    ws_gte_frame = frame;
    ws_gte_count = 0;
  }
  ws_gte_count += static_cast<int32_t>(vertices);
  if (ws_gte_game_mode_cfg && ws_gte_count >= 3) ws_last_gte_stamp = frame;
  if (ws_gte_count >= 48 && ws_last_world3d_stamp != frame) {
    if (static_cast<uint32_t>(ws_last_world3d_stamp) + 1 == static_cast<uint32_t>(frame))
      ws_sust_world3d_stamp = frame;
    ws_last_world3d_stamp = frame;
  }
}

int gpu_ws_precise_nclip_enabled() {
  if (!ws_precise_nclip_cfg) return 0;
  if (ws_xnum == ws_xden) return 0;
  if (ws_mode == 0) return 1;
  return gpu_ws_present_native_43() ? 0 : 1;
}

void gpu_ws_get_debug(GpuWsDebug* out) {
  if (!out) return;
  GpuWsDebug d{};
  d.active = ws_xnum != ws_xden;
  d.native_43 = gpu_ws_present_native_43();
  d.engaged = d.active && !d.native_43;
  if (gate_configured()) {
    d.gameplay = gate_matches();
  } else if (force_2d() || ws_full_2d) {
    d.gameplay = 1;
  } else if (ws_gte_game_mode_cfg && age(ws_last_gte_stamp) <= 45) {
    d.gameplay = 1;
  } else {
    d.gameplay = age(ws_last_tag_stamp) <= 2;
  }
  d.x_margin = psx_ws_x_margin();
  const int margin = psx_ws_x_margin();
  d.activation_margin = margin > 0 ? margin + ws_activation_guard_pixels : 0;
  d.xnum = ws_xnum;
  d.xden = ws_xden;
  d.mode = ws_mode;
  d.nw_extra = 2 * ws_nw_offset();
  d.frame = s_frame_count;
  d.last_tag_stamp = ws_last_tag_stamp;
  d.last_3d_stamp = ws_last_3d_stamp;
  d.gte_prev_verts = ws_gte_prev_verts;
  d.sust_world3d_stamp = ws_sust_world3d_stamp;
  d.ovh_prev = ws_ovh_prev;
  d.sust_ovh_stamp = ws_sust_ovh_stamp;
  d.auto_ui_squash = ws_auto_ui_squash;
  ws_hud_debug_fill(&d);
  ws_sites_debug_fill(&d);
  *out = d;
}
