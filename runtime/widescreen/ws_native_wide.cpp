// Native-wide mode: the game draws into 4:3 frame buffers while the renderer
// keeps, for each displayed buffer, a surface wider by an offset on each side.
// This file sizes that offset, tells the renderer which surface the drawing
// area belongs to, widens the drawing area for culling, moves HUD elements out
// to the wide edges, and detects a vertical split screen.
#include <algorithm>

#include "runtime/core/display_info.h"
#include "runtime/core/hooks.h"
#include "runtime/widescreen/gpu_ws.h"
#include "runtime/widescreen/gpu_ws_gp0.h"
#include "runtime/widescreen/ws_internal.h"

using namespace ws_detail;

static int32_t ws_nw_hud_corners = 0;
uint32_t ws_nw_left_hud_packet_lo = 0;
static uint32_t ws_nw_left_hud_packet_hi = 0;
static int32_t ws_nw_hud_tag_rects = 0;
int32_t ws_local_viewport_cfg = 0;
static int32_t ws_local_viewport_slot = 0;

namespace {

bool usable(const GpuDisplayInfo& d) { return !d.disabled && !d.depth24; }

bool is_display_start(int32_t column) {
  const int n = std::min<int>(ws_fb_n, 4);
  for (int i = 0; i < n; ++i)
    if (static_cast<int32_t>(ws_fb_base[i]) == column) return true;
  return false;
}

bool split_recent() { return split_recent_left_age <= 8 && split_recent_right_age <= 8; }

// Width from the display registers as GpuDisplayInfo computes it, before
// (`uncapped`) and after the 640-pixel limit.
void register_width(const GpuDisplayRegs& r, int* uncapped, int* capped) {
  static const int kNominal[4] = {256, 320, 512, 640};
  static const int kDivisor[4] = {10, 8, 5, 4};
  const int nominal = r.hres_368 ? 368 : kNominal[r.hres & 3];
  const int divisor = r.hres_368 ? 7 : kDivisor[r.hres & 3];
  int w = nominal;
  if (static_cast<uint32_t>(r.h_x1) < static_cast<uint32_t>(r.h_x2)) {
    w = ((r.h_x2 - r.h_x1) / divisor + 2) & ~3;
    if (w == 0) w = 4;
  }
  *uncapped = w;
  *capped = std::min(w, 640);
}

int register_height(const GpuDisplayRegs& r) {
  const int top = r.pal ? 20 : 16, bottom = r.pal ? 308 : 256;
  int h = 240;
  if (r.v_y1 < r.v_y2) h = std::clamp<int>(r.v_y2, top, bottom) - std::clamp<int>(r.v_y1, top, bottom);
  return r.lines_480 ? 2 * h : h;
}

}  // namespace

namespace ws_detail {
bool native_wide_now() { return ws_mode == 2 && gpu_ws_present_native_43() == 0; }
bool aspect_wider() { return 4 * ws_cfg_den < 3 * ws_cfg_num; }
bool stretch_active() { return ws_xnum != ws_xden; }
}  // namespace ws_detail

void gpu_ws_set_nw_hud_corners(int on) { ws_nw_hud_corners = on ? 1 : 0; }

void gpu_ws_set_nw_left_hud_packet_range(uint32_t lo, uint32_t hi) {
  ws_nw_left_hud_packet_lo = lo & 0x1FFFFFFFu;
  ws_nw_left_hud_packet_hi = hi & 0x1FFFFFFFu;
}

void gpu_ws_set_nw_hud_tag_rects(int on) { ws_nw_hud_tag_rects = on ? 1 : 0; }

void gpu_ws_set_netplay_local_viewport(int on, int slot) {
  ws_local_viewport_cfg = on ? 1 : 0;
  ws_local_viewport_slot = slot == 1 ? 1 : 0;
  ws_nw_sync_target();
}

int ws_local_viewport_layout(int* base_x, int* width, int* wide_width, int* extra) {
  if (!ws_local_viewport_cfg || ws_mode != 2 || !aspect_wider() || !split_recent()) return 0;
  const GpuDisplayInfo d = display_info();
  if (!usable(d) || d.width <= 1 || (d.width & 1) || d.height == 0) return 0;
  const int32_t num = ws_cfg_num, den = ws_cfg_den;
  const int b = (num * d.height + den / 2) / den;
  const int half = d.width / 2;
  const int ext = std::max(b, half) - half;
  const int ex = ext / 2;
  const int wide = half + 2 * ex;
  if (base_x) *base_x = d.x + (ws_local_viewport_slot == 1 ? half : 0);
  if (width) *width = half;
  if (wide_width) *wide_width = wide;
  if (extra) *extra = ex;
  return ext > 1 && half < wide ? 1 : 0;
}

int ws_disp_w() {
  const GpuDisplayInfo d = display_info();
  if (ws_local_viewport_cfg && ws_local_viewport_layout(nullptr, nullptr, nullptr, nullptr)) return d.width / 2;
  return d.width;
}

int ws_disp_x() {
  int base = 0;
  if (ws_local_viewport_cfg && ws_local_viewport_layout(&base, nullptr, nullptr, nullptr)) return base;
  return 0;
}

int gpu_ws_netplay_local_viewport_base_x() { return ws_disp_x(); }

int gpu_ws_netplay_local_viewport_width() {
  int wide = 0;
  if (ws_local_viewport_cfg && ws_local_viewport_layout(nullptr, nullptr, &wide, nullptr)) return wide;
  return 0;
}

int ws_nw_offset() {
  if (ws_mode != 2 || !aspect_wider() || gpu_ws_present_native_43()) return 0;
  int extra = 0;
  if (ws_local_viewport_cfg && ws_local_viewport_layout(nullptr, nullptr, nullptr, &extra)) return extra;
  const int32_t num = ws_cfg_num, den = ws_cfg_den;
  return (4 * den + (3 * num - 4 * den) * ws_disp_w()) / (8 * den);
}

int ws_nw_extra() { return 2 * ws_nw_offset(); }

int ws_native_wide_active() { return native_wide_now() ? 1 : 0; }

int ws_nw_present_width() {
  int wide = 0;
  if (ws_local_viewport_cfg && ws_local_viewport_layout(nullptr, nullptr, &wide, nullptr)) return wide + ws_nw_extra();
  return ws_disp_w() + ws_nw_extra();
}

int ws_display_viewport_draw_target(int* column) {
  if (!native_wide_now()) return 0;
  const GpuDisplayInfo d = display_info();
  if (!usable(d) || d.width <= 0 || d.height <= 0) return 0;
  const DrawArea a = draw_area();
  if (a.right < d.x || a.left >= d.x + d.width || a.bottom < d.y || a.top >= d.y + d.height) return 0;
  if (column) *column = d.x;
  return 1;
}

int ws_local_viewport_draw_target(int* column) {
  int base = 0, half = 0;
  if (!ws_local_viewport_cfg || !ws_local_viewport_layout(&base, &half, nullptr, nullptr)) return 0;
  const GpuDisplayInfo d = display_info();
  const DrawArea a = draw_area();
  if (a.right < base || a.left >= base + half || a.bottom < d.y || a.top >= d.y + d.height) return 0;
  if (column) *column = base;
  return 1;
}

void ws_nw_sync_target() {
  if (!native_wide_now()) {
    g_psx_hooks.gpu_wide_disable_target();
    return;
  }
  const int off = ws_nw_offset();
  int wide = 0;
  const bool local = ws_local_viewport_cfg && ws_local_viewport_layout(nullptr, nullptr, &wide, nullptr);
  g_psx_hooks.gpu_wide_configure(local ? wide : ws_disp_w() + 2 * off, off);
  int column = 0;
  if (ws_local_viewport_draw_target(&column)) {
    g_psx_hooks.gpu_wide_set_target(column);
    return;
  }
  if (!ws_local_viewport_cfg) {
    if (ws_display_viewport_draw_target(&column)) {
      g_psx_hooks.gpu_wide_set_target(column);
      return;
    }
    const DrawArea a = draw_area();
    if (is_display_start(a.left)) {
      g_psx_hooks.gpu_wide_set_target(a.left);
      return;
    }
  }
  g_psx_hooks.gpu_wide_disable_target();
}

void draw_area_host_x_bounds(int* left, int* right) {
  const DrawArea a = draw_area();
  int l = a.left, r = a.right;
  if (native_wide_now()) {
    int column = 0;
    const bool wide = ws_local_viewport_draw_target(&column) || ws_display_viewport_draw_target(&column) ||
                      is_display_start(a.left);
    const int off = wide ? ws_nw_offset() : 0;
    if (off > 0) {
      int half = 0;
      int vw = 0;
      if (ws_local_viewport_cfg && ws_local_viewport_layout(nullptr, &half, nullptr, nullptr)) {
        vw = half;
      } else {
        const GpuDisplayInfo d = display_info();
        vw = d.width != 0 ? d.width : 320;
      }
      l = a.left - off;
      r = std::max(a.right, a.left + off + vw - 1);
    }
  }
  *left = l;
  *right = r;
}

int draw_area_out_bbox(const int xs[3], const int ys[3]) {
  int left = 0, right = 0;
  draw_area_host_x_bounds(&left, &right);
  const DrawArea a = draw_area();
  const int x0 = std::min({xs[0], xs[1], xs[2]}), x1 = std::max({xs[0], xs[1], xs[2]});
  const int y0 = std::min({ys[0], ys[1], ys[2]}), y1 = std::max({ys[0], ys[1], ys[2]});
  return x1 < left || x0 > right || y1 < a.top || y0 > a.bottom ? 1 : 0;
}

int ws_nw_hud_shift(int min_x, int width) {
  if (ws_mode != 2 || !aspect_wider() || gpu_ws_present_native_43()) return 0;
  const int e = ws_nw_offset();
  if (e <= 0) return 0;
  const uint32_t source = current_source();
  bool hud = ws_nw_hud_corners != 0;
  if (!hud && source != 0xFFFFFFFFu && ws_nw_left_hud_packet_lo < ws_nw_left_hud_packet_hi) {
    const uint32_t s = source & 0x1FFFFFFFu;
    hud = s >= ws_nw_left_hud_packet_lo && s < ws_nw_left_hud_packet_hi;
  }
  if (!hud) return 0;
  int32_t anchor = 0;
  if (ws_anchor_addr != 0 && !ws_nw_hud_tag_rects && tag_lookup(source, &anchor)) return 0;
  int base = 0, half = 0;
  int vw = 0;
  if (ws_local_viewport_cfg && ws_local_viewport_layout(&base, &half, nullptr, nullptr)) {
    min_x -= base;
    vw = half;
  } else {
    const GpuDisplayInfo d = display_info();
    vw = d.width != 0 ? d.width : 320;
  }
  // Six times the element's centre against the thirds of the view.
  const int s = 6 * min_x + 3 * width;
  if (s < 2 * vw) return -e;
  if (s > 4 * vw) return e;
  return 0;
}

void ws_nw_hud_shift_vertices(int xs[3]) {
  if (!native_wide_now()) return;
  const int lo = std::min({xs[0], xs[1], xs[2]}), hi = std::max({xs[0], xs[1], xs[2]});
  const int s = ws_nw_hud_shift(lo, hi - lo);
  for (int i = 0; i < 3; ++i) xs[i] += s;
}

void split_trace_note_draw_area() {
  GpuDisplayRegs r{};
  g_psx_hooks.gpu_get_display_regs(&r);
  int wu = 0, wc = 0;
  register_width(r, &wu, &wc);
  const int height = register_height(r);
  const DrawArea a = draw_area();
  if (r.depth24 || r.disabled || wu <= 255 || height <= 127 || (wc & 1)) return;
  if (r.x + wc > 1024 || r.y + std::min(height, 512) > 512) return;
  if (!(a.left < a.right && a.top < a.bottom)) return;
  SplitTrace& t = split_trace_this;
  if (t.width != 0 && (t.width != wc || t.height != height)) t.left = t.right = 0;
  t.width = static_cast<uint16_t>(wc);
  t.height = static_cast<uint16_t>(height);
  const int tol = wu > 287 ? wc / 32 : 8;
  const int mid = r.x + wc / 2;
  if (a.left <= r.x + tol && a.right >= mid - 1 - tol && a.right <= mid - 1 + tol) t.left = 1;
  if (a.left >= mid - tol && a.left <= mid + tol && a.right >= r.x + wc - 1 - tol) t.right = 1;
}

int gpu_last_frame_vertical_split_screen() { return split_recent() ? 1 : 0; }

void gpu_vertical_split_debug(int* split, int* left_age, int* right_age) {
  if (split) *split = gpu_last_frame_vertical_split_screen();
  if (left_age) *left_age = split_recent_left_age;
  if (right_age) *right_age = split_recent_right_age;
}
