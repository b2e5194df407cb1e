// Primitive assembly: polygons (with the precise-vertex and perspective
// announcements), single lines and rectangles, and the widescreen transforms
// applied to them before they reach the renderer.
#include <algorithm>
#include <cstdlib>

#include "runtime/core/hooks.h"
#include "runtime/geometry/gte_precision.h"
#include "runtime/geometry/pgxp.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/widescreen/gpu_ws.h"
#include "runtime/widescreen/gpu_ws_gp0.h"

namespace psxgpu {

static int32_t s_texture_correction_enabled;
static TexCorrCounters s_texcorr;

namespace {

bool native_wide_active() { return ws_mode == 2 && !gpu_ws_present_native_43(); }
bool stretch_active() { return ws_xden != ws_xnum && !gpu_ws_present_native_43(); }

void apply_texpage(uint32_t t1) {
  const uint32_t p = (t1 >> 16) & 0x1FF;
  g_gpu.texpage_x = int32_t(p & 0xF);
  g_gpu.texpage_y = int32_t((p >> 4) & 1);
  g_gpu.semi_transparency = int32_t((p >> 5) & 3);
  g_gpu.texpage_colors = int32_t((p >> 7) & 3);
}
inline uint32_t clut_x(uint32_t t0) { return ((t0 >> 16) & 0x3F) * 16; }
inline uint32_t clut_y(uint32_t t0) { return (t0 >> 22) & 0x1FF; }
inline int tex_u(uint32_t t) { return int(t & 0xFF); }
inline int tex_v(uint32_t t) { return int((t >> 8) & 0xFF); }
inline void semi(uint32_t word0) {
  gr_set_semi_transparency(int((word0 >> 25) & 1), g_gpu.semi_transparency);
}
inline void modulation(uint32_t c) {
  gr_set_color_modulation(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF),
                          int((c >> 24) & 1));
}

bool too_large(const int* xs, const int* ys, int a, int b, int c) {
  const int x0 = std::min(xs[a], std::min(xs[b], xs[c])), x1 = std::max(xs[a], std::max(xs[b], xs[c]));
  const int y0 = std::min(ys[a], std::min(ys[b], ys[c])), y1 = std::max(ys[a], std::max(ys[b], ys[c]));
  return x1 - x0 > 1023 || y1 - y0 > 511;
}

// Announces the precise sub-pixel vertices of the next triangle.
void prepare_precise_triangle(int i0, int i1, int i2, const int xs[3], const int ys[3]) {
  gr_set_perspective_triangle(0, 0, 0, 0);
  if (!gte_geometry_correction_enabled()) {
    gr_set_precise_triangle(0, 0, 0, 0, 0, 0, 0);
    return;
  }
  const int idx[3] = {i0, i1, i2};
  int32_t X[3], Y[3];
  int hits = 0;
  for (int k = 0; k < 3; ++k) {
    const uint32_t word = g_gpu.gp0_cmd_buf[idx[k]];
    const uint32_t addr = g_gpu.gp0_cmd_source_addr == 0xFFFFFFFFu
                              ? 0xFFFFFFFFu
                              : g_gpu.gp0_cmd_source_addr + 4u * uint32_t(idx[k]);
    const int32_t rx = vtx_x(word), ry = vtx_y(word);
    int32_t px = 0, py = 0;
    uint16_t depth = 0;
    if (pgxp_get_precise_vertex(addr, word, rx, ry, &px, &py, &depth)) hits++;
    X[k] = int32_t(uint32_t(xs[k] - rx) << 16) + px;
    Y[k] = int32_t(uint32_t(ys[k] - ry) << 16) + py;
  }
  if (hits)
    gr_set_precise_triangle(1, X[0], Y[0], X[1], Y[1], X[2], Y[2]);
  else
    gr_set_precise_triangle(0, 0, 0, 0, 0, 0, 0);
}

// Announces per-vertex perspective weights of the next textured triangle.
void prepare_texture_triangle(int i0, int i1, int i2) {
  gr_set_perspective_triangle(0, 0, 0, 0);
  s_texcorr.attempts += 1;
  if (!s_texture_correction_enabled) {
    s_texcorr.no_correction += 1;
    return;
  }
  if (g_gpu.gp0_cmd_source_addr == 0xFFFFFFFFu) {
    s_texcorr.no_source += 1;
    return;
  }
  const int idx[3] = {i0, i1, i2};
  float w[3];
  for (int k = 0; k < 3; ++k) {
    uint16_t z = 0;
    const uint32_t addr = (g_gpu.gp0_cmd_source_addr + 4u * uint32_t(idx[k])) & 0x1FFFFCu;
    if (!gte_precision_load_word(addr, g_gpu.gp0_cmd_buf[idx[k]], nullptr, nullptr, &z) || z == 0) {
      s_texcorr.no_depth += 1;
      return;
    }
    w[k] = 1.0f / float(z);
  }
  s_texcorr.armed += 1;
  const float m = std::max(w[0], std::max(w[1], w[2]));
  gr_set_perspective_triangle(1, w[0] / m, w[1] / m, w[2] / m);
}

// One triangle of any kind. v: command-buffer indices of the three vertex
// words; xs/ys: final coordinates; the texture word follows each vertex and
// the colour word precedes it (the first colour is word 0).
void draw_triangle(bool textured, bool shaded, const int v[3], const int xs[3], const int ys[3]) {
  const uint32_t w0 = g_gpu.gp0_cmd_buf[0];
  auto col_of = [&](int k) {
    // The first vertex's colour is word 0 whatever the vertex order.
    return v[k] == 1 ? w0 : g_gpu.gp0_cmd_buf[v[k] - 1];
  };
  prepare_precise_triangle(v[0], v[1], v[2], xs, ys);
  if (!textured) {
    if (!shaded)
      gr_draw_flat_triangle(xs[0], ys[0], xs[1], ys[1], xs[2], ys[2], rgb24_to_15(w0));
    else
      gr_draw_gouraud_triangle(xs[0], ys[0], rgb24_to_15(col_of(0)), xs[1], ys[1],
                               rgb24_to_15(col_of(1)), xs[2], ys[2], rgb24_to_15(col_of(2)));
    return;
  }
  prepare_texture_triangle(v[0], v[1], v[2]);
  // t0 (with the CLUT) follows P0; t1 (with the page) follows P1.
  const uint32_t t0 = g_gpu.gp0_cmd_buf[2], tp = g_gpu.gp0_cmd_buf[shaded ? 5 : 4];
  const uint32_t cx = clut_x(t0), cy = clut_y(t0), page = (tp >> 16) & 0x1FF;
  const uint32_t ta = g_gpu.gp0_cmd_buf[v[0] + 1], tb = g_gpu.gp0_cmd_buf[v[1] + 1],
                 tc = g_gpu.gp0_cmd_buf[v[2] + 1];
  if (!shaded)
    gr_draw_textured_triangle(xs[0], ys[0], tex_u(ta), tex_v(ta), xs[1], ys[1], tex_u(tb),
                              tex_v(tb), xs[2], ys[2], tex_u(tc), tex_v(tc), cx, cy, page);
  else
    gr_draw_shaded_textured_triangle(
        xs[0], ys[0], tex_u(ta), tex_v(ta), col_of(0) & 0xFFFFFF, xs[1], ys[1], tex_u(tb),
        tex_v(tb), col_of(1) & 0xFFFFFF, xs[2], ys[2], tex_u(tc), tex_v(tc), col_of(2) & 0xFFFFFF,
        cx, cy, page, int((w0 >> 24) & 1));
}

// Rounds (num * d) / den to nearest, halves away from zero, truncating division.
inline int squash(int d) {
  const int h = d >= 0 ? ws_xden / 2 : -(ws_xden / 2);
  return (ws_xnum * d + h) / ws_xden;
}

int display_height() {
  GpuDisplayInfo info{};
  gpu_get_display_info(&info);
  return info.height ? info.height : 240;
}

}  // namespace

void gp0_exec_triangle(uint32_t opcode) {
  const bool textured = opcode & 4, shaded = opcode & 0x10;
  const int step = 1 + int(textured) + int(shaded);
  const int v[3] = {1, 1 + step, 1 + 2 * step};
  if (textured) apply_texpage(g_gpu.gp0_cmd_buf[v[1] + 1]);
  int xs[3], ys[3];
  for (int k = 0; k < 3; ++k) {
    xs[k] = vtx_x(g_gpu.gp0_cmd_buf[v[k]]);
    ys[k] = vtx_y(g_gpu.gp0_cmd_buf[v[k]]);
  }
  if (too_large(xs, ys, 0, 1, 2)) return;
  if (ws_anchor_addr == 0) ws_nw_hud_shift_vertices(xs);
  for (int k = 0; k < 3; ++k) {
    xs[k] += g_gpu.draw_offset_x;
    ys[k] += g_gpu.draw_offset_y;
  }
  if (draw_area_out_bbox(xs, ys)) return;
  if (textured && !shaded) modulation(g_gpu.gp0_cmd_buf[0]);
  semi(g_gpu.gp0_cmd_buf[0]);
  draw_triangle(textured, shaded, v, xs, ys);
}

namespace {

void exec_quad(bool textured, bool shaded) {
  const uint32_t w0 = g_gpu.gp0_cmd_buf[0];
  const int step = 1 + int(textured) + int(shaded);
  const int v[4] = {1, 1 + step, 1 + 2 * step, 1 + 3 * step};
  if (textured) apply_texpage(g_gpu.gp0_cmd_buf[v[1] + 1]);
  int xs[4], ys[4];
  for (int k = 0; k < 4; ++k) {
    xs[k] = vtx_x(g_gpu.gp0_cmd_buf[v[k]]);
    ys[k] = vtx_y(g_gpu.gp0_cmd_buf[v[k]]);
  }
  const bool big_a = too_large(xs, ys, 0, 1, 2), big_b = too_large(xs, ys, 1, 2, 3);
  if (big_a && big_b) return;

  if (!textured && !shaded) {
    // A flat quad covering the whole display is one rectangle (a backdrop).
    const int dw = ws_disp_w(), dh = display_height();
    if (xs[2] == xs[0] && xs[3] == xs[1] && ys[1] == ys[0] && ys[3] == ys[2] && xs[0] < xs[1] &&
        ys[0] < ys[2] && xs[0] <= 0 && ys[0] <= 0 && xs[1] >= dw && ys[2] >= dh) {
      int x0 = xs[0], w = xs[1] - xs[0];
      const int h = ys[2] - ys[0];
      if (native_wide_active()) {
        int p = 0;
        const bool viewport = ws_local_viewport_layout(&p, nullptr, nullptr, nullptr) != 0;
        if (!viewport || (p >= x0 && p + dw <= xs[1] && dh <= ys[2])) {
          const int m = ws_nw_offset();
          x0 -= m;
          w += 2 * m;
        }
      }
      semi(w0);
      gr_draw_flat_rect(x0 + g_gpu.draw_offset_x, ys[0] + g_gpu.draw_offset_y, w, h, rgb24_to_15(w0));
      return;
    }
  }

  if (textured && !shaded) {
    int a = 0;
    if (ws_tagged_anchor(&a))
      for (int k = 0; k < 4; ++k) xs[k] = a + squash(xs[k] - a);
  }
  if (textured) ws_auto_ui_transform_quad(xs, ys);
  if (!(textured && shaded) && ws_nw_backdrop && native_wide_active())
    ws_nw_backdrop_stretch_quad(xs, ys);
  if (ws_anchor_addr == 0 && native_wide_active()) {
    const int lo = std::min(std::min(xs[0], xs[1]), std::min(xs[2], xs[3]));
    const int hi = std::max(std::max(xs[0], xs[1]), std::max(xs[2], xs[3]));
    const int s = ws_nw_hud_shift(lo, hi - lo);
    if (s)
      for (int k = 0; k < 4; ++k) xs[k] += s;
  }
  for (int k = 0; k < 4; ++k) {
    xs[k] += g_gpu.draw_offset_x;
    ys[k] += g_gpu.draw_offset_y;
  }
  const int lo_x = std::min(std::min(xs[0], xs[1]), std::min(xs[2], xs[3]));
  const int hi_x = std::max(std::max(xs[0], xs[1]), std::max(xs[2], xs[3]));
  const int lo_y = std::min(std::min(ys[0], ys[1]), std::min(ys[2], ys[3]));
  const int hi_y = std::max(std::max(ys[0], ys[1]), std::max(ys[2], ys[3]));
  int left, right;
  gp0_clip_x_bounds(ws_disp_w(), &left, &right);
  if (hi_x < left || lo_x > right || hi_y < g_gpu.draw_area_top || lo_y > g_gpu.draw_area_bottom) return;

  if (shaded && !textured && sq_cap_armed && sq_cap_count < 32) {
    ShadedQuadCapture& c = sq_cap_buf[sq_cap_count++];
    for (int k = 0; k < 4; ++k) {
      c.x[k] = xs[k];
      c.y[k] = ys[k];
      c.c[k] = (k == 0 ? w0 : g_gpu.gp0_cmd_buf[v[k] - 1]) & 0xFFFFFF;
    }
  }
  if (textured && !shaded) modulation(w0);
  semi(w0);

  if (!textured && !shaded && ((w0 >> 25) & 1) && ws_axis_aligned_quad(xs, ys) && hi_x > lo_x &&
      hi_y > lo_y) {
    // Semi-transparent box: one rectangle, so the shared edge is not blended twice.
    gr_draw_flat_rect(lo_x, lo_y, hi_x - lo_x, hi_y - lo_y, rgb24_to_15(w0));
    return;
  }
  if (textured && !shaded) {
    const uint32_t t[4] = {g_gpu.gp0_cmd_buf[2], g_gpu.gp0_cmd_buf[4], g_gpu.gp0_cmd_buf[6],
                           g_gpu.gp0_cmd_buf[8]};
    const int u[4] = {tex_u(t[0]), tex_u(t[1]), tex_u(t[2]), tex_u(t[3])};
    const int vv[4] = {tex_v(t[0]), tex_v(t[1]), tex_v(t[2]), tex_v(t[3])};
    if (ys[0] == ys[1] && ys[2] == ys[3] && xs[0] == xs[2] && xs[1] == xs[3] && u[0] == u[2] &&
        u[1] == u[3] && vv[0] == vv[1] && vv[2] == vv[3]) {
      const int w = std::abs(xs[1] - xs[0]), h = std::abs(ys[2] - ys[0]);
      if (w && h) {
        const int left_x = std::min(xs[0], xs[1]), top = std::min(ys[0], ys[2]);
        const int ul = xs[0] < xs[1] ? u[0] : u[1], ur = xs[0] < xs[1] ? u[1] : u[0];
        const int vt = ys[0] < ys[2] ? vv[0] : vv[2], vb = ys[0] < ys[2] ? vv[2] : vv[0];
        const uint32_t page = (t[1] >> 16) & 0x1FF;
        if (ur - ul == w && vb - vt == h)
          gr_draw_textured_rect(left_x, top, w, h, ul, vt, clut_x(t[0]), clut_y(t[0]), page);
        else
          gr_draw_textured_rect_scaled(left_x, top, w, h, ul, vt, ur, vb, clut_x(t[0]),
                                       clut_y(t[0]), page);
        return;
      }
    }
  }
  if (!big_a) {
    const int vi[3] = {v[0], v[1], v[2]};
    const int tx[3] = {xs[0], xs[1], xs[2]}, ty[3] = {ys[0], ys[1], ys[2]};
    draw_triangle(textured, shaded, vi, tx, ty);
  }
  if (!big_b) {
    const int vi[3] = {v[2], v[1], v[3]};
    const int tx[3] = {xs[2], xs[1], xs[3]}, ty[3] = {ys[2], ys[1], ys[3]};
    draw_triangle(textured, shaded, vi, tx, ty);
  }
}

}  // namespace

void gp0_exec_mono_quad() { exec_quad(false, false); }
void gp0_exec_textured_quad() { exec_quad(true, false); }
void gp0_exec_shaded_quad() { exec_quad(false, true); }
void gp0_exec_shaded_textured_quad() { exec_quad(true, true); }

void gp0_exec_line(uint32_t opcode) {
  const bool shaded = opcode & 0x10;
  const uint32_t w0 = g_gpu.gp0_cmd_buf[0];
  const uint32_t p0 = g_gpu.gp0_cmd_buf[1], p1 = g_gpu.gp0_cmd_buf[shaded ? 3 : 2];
  int x0 = vtx_x(p0), y0 = vtx_y(p0), x1 = vtx_x(p1), y1 = vtx_y(p1);
  if (std::abs(x1 - x0) > 1023 || std::abs(y1 - y0) > 511) return;
  if (ws_anchor_addr == 0 && native_wide_active()) {
    const int s = ws_nw_hud_shift(std::min(x0, x1), std::abs(x1 - x0));
    x0 += s;
    x1 += s;
  }
  x0 += g_gpu.draw_offset_x;
  x1 += g_gpu.draw_offset_x;
  y0 += g_gpu.draw_offset_y;
  y1 += g_gpu.draw_offset_y;
  int left, right;
  draw_area_host_x_bounds(&left, &right);
  if (std::max(x0, x1) < left || std::min(x0, x1) > right || std::max(y0, y1) < g_gpu.draw_area_top ||
      std::min(y0, y1) > g_gpu.draw_area_bottom)
    return;
  semi(w0);
  if (shaded)
    gr_draw_shaded_line(x0, y0, rgb24_to_15(w0), x1, y1, rgb24_to_15(g_gpu.gp0_cmd_buf[2]));
  else
    gr_draw_line(x0, y0, x1, y1, rgb24_to_15(w0));
}

void gp0_exec_fixed_rect(uint32_t opcode) {
  const uint32_t w0 = g_gpu.gp0_cmd_buf[0];
  const uint16_t colour = rgb24_to_15(w0);
  int x = vtx_x(g_gpu.gp0_cmd_buf[1]);
  int y = vtx_y(g_gpu.gp0_cmd_buf[1]);
  const bool stretch = stretch_active(), wide = native_wide_active();
  int left, right;
  const int kind = (opcode >> 3) & 3;  // 0 variable, 1 1x1, 2 8x8, 3 16x16
  const bool textured = opcode & 4;

  if (kind == 0) {  // 60h-63h
    const uint32_t sw = g_gpu.gp0_cmd_buf[2] & 0xFFFF, sh = g_gpu.gp0_cmd_buf[2] >> 16;
    int w = sw <= 1023 ? int(sw) : 1023;
    const int h = sh <= 511 ? int(sh) : 511;
    if (wide) {
      const int dx = ws_disp_x();
      if (x <= dx && x + w >= dx + ws_disp_w() && y <= 0 && y + h >= display_height()) {
        const int m = ws_nw_offset();
        x -= m;
        w += 2 * m;
      }
    }
    if (stretch && w > 0) {
      int w2 = w;
      if (ws_auto_ui_transform_rect(&x, y, &w2, h)) w = w2;
    }
    if (wide) x += ws_nw_hud_shift(x, w);
    x += g_gpu.draw_offset_x;
    y += g_gpu.draw_offset_y;
    if (w <= 0 || h == 0) return;
    draw_area_host_x_bounds(&left, &right);
    if (x + w <= left || x > right || y + h <= g_gpu.draw_area_top || y > g_gpu.draw_area_bottom) return;
    semi(w0);
    gr_draw_flat_rect(x, y, w, h, colour);
    return;
  }

  const int size = kind == 1 ? 1 : kind == 2 ? 8 : 16;
  int width = size;
  bool scaled = false;
  if (stretch) {
    const int r = ws_sprt_fixed_transform(&x, y, size);
    if (kind != 1 && r != 0 && r != size) {
      width = r;
      scaled = true;
    }
  }
  if (wide && !(textured && kind == 1)) x += ws_nw_hud_shift(x, size);
  if (scaled && width <= 0 && !(kind == 3 && !textured)) return;
  x += g_gpu.draw_offset_x;
  y += g_gpu.draw_offset_y;
  if (kind == 1 && !textured) {
    draw_area_host_x_bounds(&left, &right);
    if (x < left || x > right || y < g_gpu.draw_area_top || y > g_gpu.draw_area_bottom) return;
  } else if (kind == 2 || (kind == 3 && textured)) {
    draw_area_host_x_bounds(&left, &right);
    if (x + width <= left || x > right || y + size <= g_gpu.draw_area_top || y > g_gpu.draw_area_bottom)
      return;
  }
  if (!textured) {
    semi(w0);
    gr_draw_flat_rect(x, y, width, size, colour);
    return;
  }
  const uint32_t t = g_gpu.gp0_cmd_buf[2];
  modulation(w0);
  semi(w0);
  const int u = tex_u(t), v = tex_v(t);
  if (scaled)
    gr_draw_textured_rect_scaled(x, y, width, size, u, v, u + size, v + size, clut_x(t), clut_y(t),
                                 texpage_word());
  else
    gr_draw_textured_rect(x, y, size, size, u, v, clut_x(t), clut_y(t), texpage_word());
}

void gp0_exec_textured_rect() {
  const uint32_t w0 = g_gpu.gp0_cmd_buf[0], t = g_gpu.gp0_cmd_buf[2];
  int x = vtx_x(g_gpu.gp0_cmd_buf[1]);
  int y = vtx_y(g_gpu.gp0_cmd_buf[1]);
  const int u = tex_u(t), v = tex_v(t);
  const int w = int(g_gpu.gp0_cmd_buf[3] & 0x3FF), h = int((g_gpu.gp0_cmd_buf[3] >> 16) & 0x1FF);
  int w2 = w;
  bool scaled = false, transformed = false;
  if (stretch_active() && w != 0) {
    int a = 0;
    if (ws_tagged_anchor(&a)) {
      x = a + squash(x - a);
      w2 = std::max(1, (ws_xnum * w + ws_xden / 2) / ws_xden);
      scaled = w2 != w;
      transformed = true;
    } else {
      int wt = w;
      if (ws_auto_ui_transform_rect(&x, y, &wt, h)) {
        if (wt != 0 && wt != w) {
          w2 = wt;
          scaled = true;
        }
        transformed = true;
      } else if (ws_hud_sprt) {
        int p = 0, vw = 0;
        int G;
        if (ws_local_viewport_layout(&p, &vw, nullptr, nullptr)) {
          G = vw;
        } else {
          p = 0;
          GpuDisplayInfo info{};
          gpu_get_display_info(&info);
          G = info.width ? info.width : 320;
        }
        int rel = x - p;
        if (6 * rel + 3 * w >= 2 * G) {
          p += (6 * rel + 3 * w <= 4 * G) ? G / 2 : G;
          rel = x - p;
        }
        x = p + squash(rel);
        w2 = std::max(1, (ws_xnum * w + ws_xden / 2) / ws_xden);
        scaled = w2 != w;
        transformed = true;
      }
    }
  }
  (void)transformed;
  if (native_wide_active()) x += ws_nw_hud_shift(x, w);
  const int width = scaled ? w2 : w;
  if (width <= 0 || h == 0) return;
  x += g_gpu.draw_offset_x;
  y += g_gpu.draw_offset_y;
  int left, right;
  gp0_clip_x_bounds(ws_disp_w(), &left, &right);
  if (x + width <= left || x > right || y + h <= g_gpu.draw_area_top || y > g_gpu.draw_area_bottom) return;
  modulation(w0);
  semi(w0);
  if (scaled)
    gr_draw_textured_rect_scaled(x, y, w2, h, u, v, u + w, v + h, clut_x(t), clut_y(t),
                                 texpage_word());
  else
    gr_draw_textured_rect(x, y, w, h, u, v, clut_x(t), clut_y(t), texpage_word());
}

}  // namespace psxgpu

using namespace psxgpu;

void gpu_pgxp_rederive_enable(void) {
  if (s_texture_correction_enabled)
    pgxp_set_enabled(1);
  else
    pgxp_set_enabled(gte_geometry_correction_enabled() || ws_precise_nclip_cfg ? 1 : 0);
}
void gpu_texture_correction_set(int on) {
  s_texture_correction_enabled = on != 0;
  gpu_pgxp_rederive_enable();
}
int gpu_texture_correction_enabled(void) { return s_texture_correction_enabled; }
uint64_t gpu_texture_correction_hits(void) { return uint64_t(sw_perspective_triangle_count()); }
void gpu_texture_correction_stats(uint64_t* attempts, uint64_t* armed, uint64_t* no_correction,
                                  uint64_t* no_source, uint64_t* no_depth) {
  if (attempts) *attempts = s_texcorr.attempts;
  if (armed) *armed = s_texcorr.armed;
  if (no_correction) *no_correction = s_texcorr.no_correction;
  if (no_source) *no_source = s_texcorr.no_source;
  if (no_depth) *no_depth = s_texcorr.no_depth;
}
