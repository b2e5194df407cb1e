// Stand-in until the widescreen engine's HUD, sprite, backdrop and viewport
// modules exist: no primitive is tagged, shifted, squashed or widened and no
// netplay viewport is drawn. The clipping bounds and the split-screen trace
// follow the drawing area as the engine defines them.
#include "runtime/core/display_info.h"
#include "runtime/core/hooks.h"
#include "runtime/widescreen/gpu_ws.h"
#include "runtime/widescreen/gpu_ws_gp0.h"

int32_t ws_nw_backdrop = 0;

int psx_ws_prim_is_tagged() { return 0; }
int ws_nw_hud_shift(int, int) { return 0; }
void ws_nw_hud_shift_vertices(int xs[3]) {
  if (ws_mode != 2 || gpu_ws_present_native_43()) return;
  int lo = xs[0], hi = xs[0];
  for (int i = 1; i < 3; ++i) {
    lo = xs[i] < lo ? xs[i] : lo;
    hi = xs[i] > hi ? xs[i] : hi;
  }
  const int s = ws_nw_hud_shift(lo, hi - lo);
  for (int i = 0; i < 3; ++i) xs[i] += s;
}
void ws_nw_backdrop_stretch_quad(int*, int*) {}
int ws_axis_aligned_quad(const int xs[4], const int ys[4]) {
  int x0 = xs[0], x1 = xs[0], y0 = ys[0], y1 = ys[0];
  for (int i = 1; i < 4; ++i) {
    x0 = xs[i] < x0 ? xs[i] : x0;
    x1 = xs[i] > x1 ? xs[i] : x1;
    y0 = ys[i] < y0 ? ys[i] : y0;
    y1 = ys[i] > y1 ? ys[i] : y1;
  }
  const int cx[4] = {x0, x1, x0, x1}, cy[4] = {y0, y0, y1, y1};
  for (int c = 0; c < 4; ++c) {
    bool found = false;
    for (int i = 0; i < 4 && !found; ++i) found = xs[i] == cx[c] && ys[i] == cy[c];
    if (!found) return 0;
  }
  return 1;
}
int ws_tagged_anchor(int*) { return 0; }
void ws_auto_ui_transform_quad(int*, int*) {}
int ws_auto_ui_transform_rect(int*, int, int*, int) { return 0; }
int ws_sprt_fixed_transform(int*, int, int) { return 0; }
int ws_local_viewport_draw_target(int*) { return 0; }
int ws_display_viewport_draw_target(int*) { return 0; }
int ws_disp_x() { return 0; }

void draw_area_host_x_bounds(int* left, int* right) {
  GpuDisplayInfo info{};
  g_psx_hooks.gpu_get_display_info(&info);
  g_psx_hooks.gpu_clip_x_bounds(info.width ? info.width : 320, left, right);
}

int draw_area_out_bbox(const int xs[3], const int ys[3]) {
  int left, right;
  draw_area_host_x_bounds(&left, &right);
  int x0 = xs[0], x1 = xs[0], y0 = ys[0], y1 = ys[0];
  for (int i = 1; i < 3; ++i) {
    x0 = xs[i] < x0 ? xs[i] : x0;
    x1 = xs[i] > x1 ? xs[i] : x1;
    y0 = ys[i] < y0 ? ys[i] : y0;
    y1 = ys[i] > y1 ? ys[i] : y1;
  }
  int32_t area_left, area_top, area_right, area_bottom;
  g_psx_hooks.gpu_draw_area(&area_left, &area_top, &area_right, &area_bottom);
  return x1 < left || x0 > right || y1 < area_top || y0 > area_bottom;
}

void split_trace_note_draw_area() {
  GpuDisplayInfo info{};
  g_psx_hooks.gpu_get_display_info(&info);
  const int half = info.width / 2;
  int32_t area_left, area_top, area_right, area_bottom;
  g_psx_hooks.gpu_draw_area(&area_left, &area_top, &area_right, &area_bottom);
  const int left = area_left - info.x, right = area_right - info.x;
  if (left < half && right >= 0) split_trace_this.left = 1;
  if (right >= half && left < info.width) split_trace_this.right = 1;
  split_trace_this.width = uint16_t(info.width);
  split_trace_this.height = uint16_t(info.height);
}

int gpu_last_frame_vertical_split_screen() {
  return split_recent_left_age < 8 && split_recent_right_age < 8;
}
