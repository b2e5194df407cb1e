// Backdrops in a widened frame: a 2D backdrop drawn at its 4:3 size would
// leave the revealed margins empty, so this file decides which primitives are
// backdrop, stretches full-view quads across the wide frame, and widens the
// backdrop X values the game computes in code (at configured store sites and
// at sites the interpreter recognises).
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "runtime/widescreen/gpu_ws.h"
#include "runtime/widescreen/gpu_ws_gp0.h"
#include "runtime/widescreen/ws_internal.h"
#include "runtime/widescreen/ws_sites.h"

using namespace ws_detail;

static uint32_t ws_backdrop_sites[16];
static int32_t ws_backdrop_site_n = 0;
// Backdrop switches (native-wide mode): stretch full-view quads, also
// flat-colour backdrops, everything before the frame's first Gouraud-shaded
// polygon, the edges of textured polygons.
int32_t ws_nw_backdrop = 0;
static int32_t ws_nw_flat_backdrop = 0, ws_nw_phase_backdrop = 0;
static int32_t ws_nw_textured_edges = 0;
int g_ws_tex_edge_pct = 0;
int32_t g_ws_bd_margin = 0;
int g_ws_bd_from_interp = 0;
int32_t s_bg_phase_frame = -1, s_bg_phase_over = 0;
static int32_t bdg_src_frame = -1;
uint32_t g_bdg_src_lo = 0xFFFFFFFFu, g_bdg_src_hi = 0;
uint32_t g_dbg_match_n = 0, g_dbg_match_tagged = 0;
int32_t g_dbg_mode = 0;
uint32_t g_dbg_lo = 0, g_dbg_hi = 0;
uint16_t g_dbg_clut = 0;

namespace {

struct BackdropRingEntry {
  uint32_t frame, pc, o, fin, base, dl, k, wc, ext, cam, cnt;
};
constexpr uint32_t kRing = 512;
BackdropRingEntry s_bd_ring[kRing];
uint32_t s_bd_ring_seq = 0;

// Per-frame match counters of a diagnostic gate mode nothing in this build sets.
uint32_t s_dbg_match_n = 0, s_dbg_match_tagged = 0;

void ring_put(const BackdropRingEntry& e) { s_bd_ring[s_bd_ring_seq++ % kRing] = e; }

// The local viewport's base X and width, or 0 and the display width.
void view_base(int* base, int* width) {
  int b = 0, half = 0;
  if (ws_local_viewport_cfg && ws_local_viewport_layout(&b, &half, nullptr, nullptr)) {
    *base = b;
    *width = half;
    return;
  }
  *base = 0;
  const GpuDisplayInfo d = display_info();
  *width = d.width != 0 ? d.width : 320;
}

// x stretched about c from `from` pixels to `to` pixels, rounded half away from zero.
int stretch(int x, int c, int from, int to) {
  const int d = x - c;
  const int half = d < 0 ? -(from / 2) : from / 2;
  return c + (d * to + half) / from;
}

}  // namespace

void psx_ws_set_backdrop_sites(const uint32_t* sites, int n) {
  ws_backdrop_site_n = sites && n > 0 ? std::min(n, 16) : 0;
  for (int i = 0; i < ws_backdrop_site_n; ++i) ws_backdrop_sites[i] = sites[i] & 0x1FFFFFFFu;
}
void gpu_ws_set_nw_backdrop(int on) { ws_nw_backdrop = on ? 1 : 0; }
void gpu_ws_set_nw_flat_backdrop(int on) { ws_nw_flat_backdrop = on ? 1 : 0; }
void gpu_ws_set_nw_phase_backdrop(int on) { ws_nw_phase_backdrop = on ? 1 : 0; }
void gpu_ws_set_nw_textured_edges(int on, int percent) {
  ws_nw_textured_edges = on ? 1 : 0;
  g_ws_tex_edge_pct = percent;
}
int gpu_ws_nw_flat_backdrop_enabled() { return ws_nw_flat_backdrop; }

int psx_ws_is_backdrop_site(uint32_t pc) {
  const uint32_t p = pc & 0x1FFFFFFFu;
  for (int i = 0; i < ws_backdrop_site_n; ++i)
    if (ws_backdrop_sites[i] == p) return 1;
  return 0;
}

uint16_t psx_ws_backdrop_x(uint16_t value) {
  const int r = static_cast<int16_t>(value);
  int base = 0;
  if (!(ws_local_viewport_cfg && ws_local_viewport_layout(&base, nullptr, nullptr, nullptr))) base = 0;
  if (native_wide_now()) {
    // Stretched about the centre of the 4:3 view so its edges reach the wide frame's.
    const int w = ws_disp_w(), off = ws_nw_offset(), g = w / 2;
    const int h = r - base - g;
    return static_cast<uint16_t>(base + g + ((w + 2 * off) * h + (h < 0 ? -g : g)) / w);
  }
  if (ws_xnum == ws_xden || gpu_ws_present_native_43()) return value;
  // Projection stretch: squeezed toward the centre like the 3D view.
  const int c = base + ws_disp_w() / 2;
  const int d = r - c;
  return static_cast<uint16_t>(c + (ws_xnum * d + (d < 0 ? -(ws_xden / 2) : ws_xden / 2)) / ws_xden);
}

int psx_ws_backdrop_preload() { return ws_auto_backdrop_on_cfg && native_wide_now() ? 1 : 0; }

uint32_t psx_ws_backdrop_value(uint32_t operand, int right, int32_t width) {
  if (!ws_auto_backdrop_on_cfg || !native_wide_now()) return operand;
  const int32_t m = g_ws_bd_margin;
  const int from_interp = g_ws_bd_from_interp;
  g_ws_bd_from_interp = 0;
  const int32_t value = static_cast<int32_t>(operand);
  int32_t result = value;
  if (m < 0)
    result = right ? 0x7FFF : 0;
  else if (m > 0)
    result = right ? value + m : value - m;
  if (from_interp) return static_cast<uint32_t>(result);
  ring_put(BackdropRingEntry{frame_now(), 0, operand, static_cast<uint32_t>(result), 0, 0, right ? 2u : 1u,
                             static_cast<uint32_t>(std::abs(width)), 0, 0, 0});
  return static_cast<uint32_t>(result);
}

void psx_ws_backdrop_ring_note(uint32_t pc, int kind, int32_t width, uint32_t input, uint32_t result, int32_t ext,
                               int32_t cam, uint32_t cnt, uint32_t base, uint32_t dl) {
  ring_put(BackdropRingEntry{frame_now(), pc, input, result, base, dl, static_cast<uint32_t>(kind),
                             static_cast<uint32_t>(width), static_cast<uint32_t>(ext), static_cast<uint32_t>(cam),
                             cnt});
}

int psx_ws_backdrop_ring_json(char* buf, int size) {
  if (!buf || size <= 0) return 0;
  int len = 0;
  auto put = [&](const char* fmt, auto... args) {
    if (len >= size) return;
    const int n = std::snprintf(buf + len, static_cast<size_t>(size - len), fmt, args...);
    if (n > 0) len = std::min(size - 1, len + n);
  };
  const uint32_t n = std::min(s_bd_ring_seq, kRing);
  put("\"seq\":%u,\"n\":%d,\"ents\":[", s_bd_ring_seq, static_cast<int>(n));
  for (uint32_t i = 0; i < n && size - len >= 200; ++i) {
    const BackdropRingEntry& e = s_bd_ring[(s_bd_ring_seq - n + i) % kRing];
    put("%s{\"f\":%u,\"pc\":\"%08x\",\"k\":%d,\"wc\":%d,\"o\":%d,\"fin\":%d,\"ext\":%d,\"cam\":%d,\"cnt\":%d,"
        "\"base\":\"%08x\",\"dl\":\"%08x\"}",
        i ? "," : "", e.frame, e.pc, static_cast<int>(e.k), static_cast<int>(e.wc), static_cast<int16_t>(e.o),
        static_cast<int16_t>(e.fin), static_cast<int>(e.ext), static_cast<int>(e.cam), static_cast<int>(e.cnt),
        e.base, e.dl);
  }
  put("]");
  return len;
}

int psx_ws_prim_in_backdrop() {
  uint32_t source = 0xFFFFFFFFu;
  const uint32_t* words = current_command(&source);
  const uint32_t frame = frame_now();
  if (source != 0xFFFFFFFFu) {
    if (bdg_src_frame != static_cast<int32_t>(frame)) {
      bdg_src_frame = static_cast<int32_t>(frame);
      g_bdg_src_lo = 0xFFFFFFFFu;
      g_bdg_src_hi = 0;
    }
    g_bdg_src_lo = std::min(g_bdg_src_lo, source);
    g_bdg_src_hi = std::max(g_bdg_src_hi, source);
  }
  const uint32_t op = words[0] >> 24;
  if (ws_nw_textured_edges && op >= 0x20 && op <= 0x3F && (op & 4)) return 2;
  const bool new_frame = s_bg_phase_frame != static_cast<int32_t>(frame);
  if (ws_nw_phase_backdrop) {
    // Everything before the frame's first Gouraud-shaded polygon is backdrop.
    if (!new_frame) return s_bg_phase_over ? 0 : 1;
    s_bg_phase_frame = static_cast<int32_t>(frame);
    s_bg_phase_over = 0;
    return 1;
  }
  if (new_frame) {
    s_bg_phase_frame = static_cast<int32_t>(frame);
    s_bg_phase_over = 0;
  } else if (s_bg_phase_over) {
    return 0;
  }
  if (ws_mode == 0 || source == 0xFFFFFFFFu) return 0;
  return tag_lookup(source, nullptr) ? 1 : 0;
}

void ws_bg_phase_note(uint32_t command) {
  const uint32_t frame = frame_now();
  if (s_bg_phase_frame != static_cast<int32_t>(frame)) {
    s_bg_phase_frame = static_cast<int32_t>(frame);
    s_bg_phase_over = 0;
  }
  if (command >= 0x30 && command <= 0x3F) {
    s_bg_phase_over = 1;
    ws_last_3d_stamp = static_cast<int32_t>(frame);
  }
}

void ws_nw_backdrop_stretch_quad(int xs[4], int ys[4]) {
  const int off = ws_nw_offset();
  if (off <= 0) return;
  int base = 0, w = 0;
  view_base(&base, &w);
  const int x0 = std::min({xs[0], xs[1], xs[2], xs[3]}), x1 = std::max({xs[0], xs[1], xs[2], xs[3]});
  const int y0 = std::min({ys[0], ys[1], ys[2], ys[3]}), y1 = std::max({ys[0], ys[1], ys[2], ys[3]});
  if (x0 > base + 24 || x1 < base + w - 24 || y1 - y0 < 64) return;
  // Only a quad whose four vertices sit near its bounding box's corners.
  for (int k = 0; k < 4; ++k) {
    const bool near_side = xs[k] - x0 <= 24 || x1 - xs[k] <= 24;
    const bool near_edge = ys[k] - y0 <= 24 || y1 - ys[k] <= 24;
    if (!near_side || !near_edge) return;
  }
  const int c = base + w / 2;
  for (int k = 0; k < 4; ++k) xs[k] = stretch(xs[k], c, w, w + 2 * off);
}

void psx_ws_dbg_gate_frame_snapshot() {
  g_dbg_match_n = s_dbg_match_n;
  g_dbg_match_tagged = s_dbg_match_tagged;
  s_dbg_match_n = s_dbg_match_tagged = 0;
}
