// Untextured drawing on the OpenGL renderer: flat and shaded triangles,
// lines, rectangles, fills, copies and the mask bits.
#include "runtime/gpu/gpu_gl_internal.h"

using namespace glr;

// ---- Untextured drawing ----------------------------------------------------------

namespace glr {

namespace {

inline float c5f(int c) { return float(c * 8) / 255.0f; }

}  // namespace

void mark_prim_dirty(const float* xs, const float* ys, int n) {
  ++g_gl.s_scene_prims;
  float mnx = xs[0], mxx = xs[0], mny = ys[0], mxy = ys[0];
  for (int i = 1; i < n; ++i) {
    mnx = std::min(mnx, xs[i]); mxx = std::max(mxx, xs[i]);
    mny = std::min(mny, ys[i]); mxy = std::max(mxy, ys[i]);
  }
  int x1 = int(std::floor(mnx)), y1 = int(std::floor(mny));
  int x2 = int(std::ceil(mxx)), y2 = int(std::ceil(mxy));
  if (g_gl.s_pc_valid) { ++x2; ++y2; }
  const int ax1 = std::max(x1, g_gl.s_area_x1), ay1 = std::max(y1, g_gl.s_area_y1);
  const int ax2 = std::min(x2, g_gl.s_area_x2), ay2 = std::min(y2, g_gl.s_area_y2);
  const int vx1 = std::max(ax1, 0), vy1 = std::max(ay1, 0);
  const int vx2 = std::min(ax2, kVW - 1), vy2 = std::min(ay2, kVH - 1);
  if (vx1 <= vx2 && vy1 <= vy2) pack_dirty_add(vx1, vy1, vx2, vy2);
  if (!g_gl.s_cpu_auth_dual) g_gl.s_gpu_dirty = 1;
  coh_record(5, ax1, ay1, ax2, ay2);
}

bool wide_pass_begin(int gate, XLocs L) {
  if (!g_gl.g_wide_cur || g_gl.s_ws_ablate == 1) return false;
  g_gl.s_bd_gate = gate;
  const int S = g_gl.s_scale;
  if (g_gl.s_ws_ablate != 3) glBindFramebuffer(GL_FRAMEBUFFER, g_gl.g_wide_cur);
  glViewport(0, 0, S * g_gl.g_wide_w, kVH * S);
  glEnable(GL_SCISSOR_TEST);
  const int y1 = std::max(g_gl.s_area_y1, 0);
  const int y2 = g_gl.s_area_y2 >= 512 ? 511 : g_gl.s_area_y2;
  glScissor(0, y1 * S, S * g_gl.g_wide_w, std::max(0, y2 - y1 + 1) * S);
  u1f(L.xoff, float(g_gl.g_wide_off - g_gl.g_wide_cur_base));
  u1f(L.xhalf, float(g_gl.g_wide_w) / 2.0f);
  float scale = 1.0f, center = 0.0f;
  const int I = g_gl.g_wide_w - 2 * g_gl.g_wide_off;
  if (gate != 0 && g_ws_bd_stretch_on && g_gl.g_wide_w > 0 && I > 0) {
    const float sc = g_ws_bd_stretch_pct > 0 ? g_ws_bd_stretch_pct / 100.0f : float(g_gl.g_wide_w) / float(I);
    center = float(g_gl.g_wide_cur_base) + float(I) / 2.0f;
    if (gate == 2) {
      scale = -(g_ws_tex_edge_pct > 0 ? g_ws_tex_edge_pct / 100.0f : sc);
      ++g_gl.s_bdg_applied;
    } else {
      scale = sc;
      if (sc != 1.0f) ++g_gl.s_bdg_applied;
    }
  }
  u1f(L.xscale, scale);
  u1f(L.xcenter, center);
  // Shifted by whole pixels the surface keeps the edge walk (the grid moves
  // by S times the shift); a stretched pass has no such grid and is drawn
  // with GL's own coverage and interpolation.
  const bool shifted = scale == 1.0f && center == 0.0f;
  u1i(L.exact, shifted ? 1 : 0);
  g_gl.s_xv = {float(g_gl.g_wide_off - g_gl.g_wide_cur_base), float(g_gl.g_wide_w) / 2.0f, scale, center, shifted ? 1 : 0};
  u1i(L.exact_dx, shifted ? S * (g_gl.g_wide_off - g_gl.g_wide_cur_base) : 0);
  return g_gl.s_ws_ablate != 2;
}

void wide_pass_end(XLocs L) {
  u1f(L.xscale, 1.0f);
  u1f(L.xcenter, 0.0f);
  u1f(L.xoff, 0.0f);
  u1f(L.xhalf, 512.0f);
  u1i(L.exact, 1);
  u1i(L.exact_dx, 0);
  g_gl.s_xv = XVals{};
  if (g_gl.s_ws_ablate != 3) hr_begin(1);
}

bool wide_fast_skip(float min_x, float max_x) {
  const int inner = g_gl.g_wide_w - 2 * g_gl.g_wide_off;
  return g_gl.s_wide_fast && inner > 0 && std::floor(min_x) >= g_gl.g_wide_cur_base &&
         std::ceil(max_x) < g_gl.g_wide_cur_base + inner;
}

namespace {

// Binds the geometry variant (with the walk when `exact`).
void use_geo_prog(bool exact) {
  g_gl.s_geo_prog = g_gl.s_geo_progs[exact ? 1 : 0];
  g_gl.L_geo = g_gl.L_geo_v[exact ? 1 : 0];
  glUseProgram(g_gl.s_geo_prog);
}

XLocs geo_x() { return {g_gl.L_geo.xoff, g_gl.L_geo.xhalf, g_gl.L_geo.xscale, g_gl.L_geo.xcenter, g_gl.L_geo.exact, g_gl.L_geo.exact_dx}; }

}  // namespace

// Binds the textured variant (with the walk when `exact`).
void use_tex_prog(bool exact) {
  g_gl.s_tex_prog = g_gl.s_tex_progs[exact ? 1 : 0];
  g_gl.L_tex = g_gl.L_tex_v[exact ? 1 : 0];
  glUseProgram(g_gl.s_tex_prog);
}

XLocs tex_x() { return {g_gl.L_tex.xoff, g_gl.L_tex.xhalf, g_gl.L_tex.xscale, g_gl.L_tex.xcenter, g_gl.L_tex.exact, g_gl.L_tex.exact_dx}; }

void flush_flat_batch() {
  g_gl.s_fb_nbox = 0;
  if (g_gl.s_fb_n == 0) return;
  const int n = g_gl.s_fb_n;
  const bool exact = g_gl.s_fb_exact != 0;
  g_gl.s_fb_n = 0;
  g_gl.s_fb_exact = 0;
  if (!gl_path()) return;
  hr_begin(1);
  if (g_gl.s_fb_semi < 0) glDisable(GL_BLEND);
  else apply_psx_blend(g_gl.s_fb_semi);
  stencil_rule(g_gl.s_fb_mask);
  use_geo_prog(exact);
  glBindVertexArray(g_gl.s_geo_vao);
  glBindBuffer(GL_ARRAY_BUFFER, g_gl.s_geo_vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(n) * kGeoF * 4, g_gl.s_fb, GL_STREAM_DRAW);
  u1i(g_gl.L_geo.exact, 1);
  glDrawArrays(GL_TRIANGLES, 0, n);
  if (blend_needs_quantize(g_gl.s_fb_semi)) quantize_pass(false, GL_TRIANGLES, n);
  if (g_gl.g_wide_cur && !g_gl.s_wide_suppress && g_gl.s_ws_ablate != 1) {
    float mn = g_gl.s_fb[0], mx = g_gl.s_fb[0];
    for (int i = 1; i < n; ++i) { mn = std::min(mn, g_gl.s_fb[i * kGeoF]); mx = std::max(mx, g_gl.s_fb[i * kGeoF]); }
    if (!(g_gl.s_wide_fast && !g_ws_bd_stretch_on && wide_fast_skip(mn, mx))) {
      if (wide_pass_begin(0, geo_x())) {
        glDrawArrays(GL_TRIANGLES, 0, n);
        if (blend_needs_quantize(g_gl.s_fb_semi)) quantize_pass(false, GL_TRIANGLES, n);
      }
      wide_pass_end(geo_x());
    }
  }
  restore_draw_state();
}

namespace {

void put_geo_vertex(float* d, float x, float y, int c) {
  d[0] = x;
  d[1] = y;
  d[2] = c5f(c & 31);
  d[3] = c5f((c >> 5) & 31);
  d[4] = c5f((c >> 10) & 31);
  d[5] = g_gl.s_mask_set ? 1.0f : 0.0f;
  std::fill(d + 6, d + kGeoF, 0.0f);
  d[6] = x;
  d[7] = y;
}

inline int round_precise16(int s, int32_t v16) {
  const int64_t p = int64_t(s) * v16;
  return p >= 0 ? int((p + 0x8000) >> 16) : -int((0x8000 - p) >> 16);
}

}  // namespace

// Target-grid vertices (scaled, or the rounded precise ones), sorted by y the
// way the edge walk sorts them, and the triangle pushed out a little so that
// GL covers every pixel the walk covers; the fragment stage discards the rest.
ExactTri exact_tri(const int* x, const int* y) {
  ExactTri t;
  const int S = g_gl.s_scale;
  for (int i = 0; i < 3; ++i) {
    const bool pc = g_gl.s_pc_valid && S > 1;
    t.x[i] = pc ? round_precise16(S, g_gl.s_pc_x16[i]) : x[i] * S;
    t.y[i] = pc ? round_precise16(S, g_gl.s_pc_y16[i]) : y[i] * S;
    if (std::abs(t.x[i]) > (1 << 20) || std::abs(t.y[i]) > (1 << 20)) return t;
  }
  // The console's largest polygons (1023 x 511, scaled) keep the walk's
  // products below 2^24; anything larger is drawn without the walk.
  const int spanx = std::max({t.x[0], t.x[1], t.x[2]}) - std::min({t.x[0], t.x[1], t.x[2]});
  const int spany = std::max({t.y[0], t.y[1], t.y[2]}) - std::min({t.y[0], t.y[1], t.y[2]});
  if (spanx > 1024 * S || spany > 512 * S) return t;
  int* o = t.order;
  if (t.y[o[1]] < t.y[o[0]]) std::swap(o[0], o[1]);
  if (t.y[o[2]] < t.y[o[1]]) std::swap(o[1], o[2]);
  if (t.y[o[1]] < t.y[o[0]]) std::swap(o[0], o[1]);
  const double X0 = t.x[0], Y0 = t.y[0], X1 = t.x[1], Y1 = t.y[1], X2 = t.x[2], Y2 = t.y[2];
  const double area = (X1 - X0) * (Y2 - Y0) - (X2 - X0) * (Y1 - Y0);
  const double px[3] = {X0, X1, X2}, py[3] = {Y0, Y1, Y2};
  // GL samples a pixel a fraction of a pixel (S/64) right of and below its
  // corner, where the walk tests it: push each edge out by more than that.
  const double d = 0.25 + S / 32.0;
  for (int i = 0; i < 3; ++i) {
    double qx = px[i], qy = py[i];
    if (area != 0) {
      const int a = (i + 2) % 3, b = (i + 1) % 3;
      // Outward unit normals of the edges a->i and i->b.
      auto normal = [&](double x0, double y0, double x1, double y1, double* nx, double* ny) {
        const double ex = x1 - x0, ey = y1 - y0, len = std::sqrt(ex * ex + ey * ey);
        const double sg = area > 0 ? 1.0 : -1.0;
        *nx = sg * ey / len;
        *ny = -sg * ex / len;
      };
      double n1x, n1y, n2x, n2y;
      normal(px[a], py[a], px[i], py[i], &n1x, &n1y);
      normal(px[i], py[i], px[b], py[b], &n2x, &n2y);
      const double k = std::max(1.0 + n1x * n2x + n1y * n2y, 1e-6);
      double mx = d * (n1x + n2x) / k, my = d * (n1y + n2y) / k;
      const double len = std::sqrt(mx * mx + my * my);
      if (len > 4096.0) { mx *= 4096.0 / len; my *= 4096.0 / len; }
      qx += mx;
      qy += my;
    }
    t.ex[i] = float(qx / S);
    t.ey[i] = float(qy / S);
  }
  t.ok = true;
  return t;
}

// Writes the exact-path fields of one vertex: expanded position, the sorted
// vertices with the flag, and (when given) per-vertex values in walk order.
void put_exact(float* d, const ExactTri& t, int i, int flag) {
  d[0] = t.ex[i];
  d[1] = t.ey[i];
  for (int k = 0; k < 3; ++k) {
    if (k < 2) {
      d[2 + k * 2] = float(t.x[t.order[k]]);
      d[3 + k * 2] = float(t.y[t.order[k]]);
    }
  }
  d[6] = float(t.x[t.order[2]]);
  d[7] = float(t.y[t.order[2]]);
  d[8] = float(flag);
}

namespace {

// exact: drawn the way the software rasterizer walks triangles (polygons);
// rectangles built from two triangles keep GL's own coverage.
void gpu_geometry_tri(const int* x, const int* y, const int* c, int mode, bool exact) {
  flush_tex_batch();
  if (g_gl.s_up_nrects) flush_cpu_upload();
  float fx[3], fy[3];
  for (int i = 0; i < 3; ++i) {
    fx[i] = g_gl.s_pc_valid ? g_gl.s_pc_x[i] : float(x[i]);
    fy[i] = g_gl.s_pc_valid ? g_gl.s_pc_y[i] : float(y[i]);
  }
  mark_prim_dirty(fx, fy, 3);
  if (g_gl.s_fb_n > 0 && (g_gl.s_fb_semi != mode || g_gl.s_fb_mask != g_gl.s_mask_set)) flush_flat_batch();
  if (g_gl.s_fb_n > kBatchVerts - 3) flush_flat_batch();
  if (blend_needs_quantize(mode)) {
    // A blended triangle over one of the same batch must see it cut back to
    // whole steps first (the console blends twice, one result at a time).
    const int box[4] = {int(std::floor(std::min({fx[0], fx[1], fx[2]}))) - 1,
                        int(std::floor(std::min({fy[0], fy[1], fy[2]}))) - 1,
                        int(std::ceil(std::max({fx[0], fx[1], fx[2]}))) + 1,
                        int(std::ceil(std::max({fy[0], fy[1], fy[2]}))) + 1};
    bool hit = g_gl.s_fb_nbox == kFbBoxes;
    for (int i = 0; i < g_gl.s_fb_nbox && !hit; ++i) {
      const int* b = g_gl.s_fb_box[i];
      hit = box[0] <= b[2] && b[0] <= box[2] && box[1] <= b[3] && b[1] <= box[3];
    }
    if (hit && g_gl.s_fb_n > 0) flush_flat_batch();
    if (g_gl.s_fb_nbox == kFbBoxes) g_gl.s_fb_nbox = 0;
    std::memcpy(g_gl.s_fb_box[g_gl.s_fb_nbox++], box, sizeof(box));
  }
  g_gl.s_fb_semi = mode;
  g_gl.s_fb_mask = g_gl.s_mask_set;
  const ExactTri et = exact ? exact_tri(x, y) : ExactTri{};
  for (int i = 0; i < 3; ++i) {
    float* d = g_gl.s_fb + size_t(g_gl.s_fb_n + i) * kGeoF;
    put_geo_vertex(d, fx[i], fy[i], c[i]);
    if (et.ok) {
      g_gl.s_fb_exact = 1;
      put_exact(d + 6, et, i, 1);
      for (int k = 0; k < 3; ++k) d[15 + k] = float(c[et.order[k]] & 0x7FFF);
    }
  }
  g_gl.s_fb_n += 3;
}

void gpu_geometry_line(const int* x, const int* y, const int* c, int mode) {
  flush_tex_batch();
  if (g_gl.s_up_nrects) flush_cpu_upload();
  const float fx[2] = {float(x[0]), float(x[1])}, fy[2] = {float(y[0]), float(y[1])};
  mark_prim_dirty(fx, fy, 2);
  flush_flat_batch();
  // The console's lines are Bresenham steps over both end points with the
  // colour stepped in whole units; GL's line rule picks other pixels on some
  // slopes. The steps are drawn instead as runs: pixels of one colour that
  // follow each other along the major axis in one row (or column) become one
  // axis-aligned rectangle, which covers exactly those pixels (S x S blocks
  // at the internal scale, as the software shadow draws them).
  static std::vector<float> v;
  const int dx = std::abs(x[1] - x[0]), dy = std::abs(y[1] - y[0]);
  const int sx = x[0] < x[1] ? 1 : -1, sy = y[0] < y[1] ? 1 : -1;
  const int steps = std::max({1, dx, dy});
  const bool xmajor = dx >= dy;
  v.resize(size_t(std::max(dx, dy) + 1) * 6 * kGeoF);
  int px = x[0], py = y[0], err = dx - dy, count = 0;
  const int c0[3] = {c[0] & 31, (c[0] >> 5) & 31, (c[0] >> 10) & 31};
  const int c1[3] = {c[1] & 31, (c[1] >> 5) & 31, (c[1] >> 10) & 31};
  int run_x = px, run_y = py, run_n = 0, run_col = -1;
  auto emit = [&]() {
    if (run_n == 0) return;
    // Pixel rectangle of the run: [x0, x1) x [y0, y1).
    const int rx = xmajor ? (sx > 0 ? run_x : run_x - run_n + 1) : run_x;
    const int ry = xmajor ? run_y : (sy > 0 ? run_y : run_y - run_n + 1);
    const float x0 = float(rx), y0 = float(ry);
    const float x1 = float(rx + (xmajor ? run_n : 1)), y1 = float(ry + (xmajor ? 1 : run_n));
    const float pts[12] = {x0, y0, x1, y0, x0, y1, x1, y0, x0, y1, x1, y1};
    for (int i = 0; i < 6; ++i) put_geo_vertex(v.data() + size_t(count + i) * kGeoF, pts[i * 2], pts[i * 2 + 1], run_col);
    count += 6;
  };
  for (int k = 0;; ++k) {
    int col = 0;
    for (int ch = 0; ch < 3; ++ch) col |= (c0[ch] + (k * (c1[ch] - c0[ch])) / steps) << (5 * ch);
    const bool extends = run_n > 0 && col == run_col &&
                         (xmajor ? (py == run_y && px == run_x + sx * run_n)
                                 : (px == run_x && py == run_y + sy * run_n));
    if (extends) {
      ++run_n;
    } else {
      emit();
      run_x = px;
      run_y = py;
      run_n = 1;
      run_col = col;
    }
    if (px == x[1] && py == y[1]) break;
    const int e2 = 2 * err;
    if (e2 >= -dy) { err -= dy; px += sx; }
    if (e2 <= dx) { err += dx; py += sy; }
  }
  emit();
  const GLenum prim = GL_TRIANGLES;
  hr_begin(1);
  if (mode < 0) glDisable(GL_BLEND);
  else apply_psx_blend(mode);
  stencil_rule(g_gl.s_mask_set);
  use_geo_prog(false);
  glBindVertexArray(g_gl.s_geo_vao);
  glBindBuffer(GL_ARRAY_BUFFER, g_gl.s_geo_vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(count) * kGeoF * 4, v.data(), GL_STREAM_DRAW);
  glDrawArrays(prim, 0, count);
  if (blend_needs_quantize(mode)) quantize_pass(false, prim, count);
  if (g_gl.g_wide_cur && !g_gl.s_wide_suppress && g_gl.s_ws_ablate != 1) {
    const float mn = std::min(fx[0], fx[1]), mx = std::max(fx[0], fx[1]);
    const int gate = line_gate(mn, mx);
    if (!(g_gl.s_wide_fast && !g_ws_bd_stretch_on && wide_fast_skip(mn, mx))) {
      if (wide_pass_begin(gate, geo_x())) {
        glDrawArrays(prim, 0, count);
        if (blend_needs_quantize(mode)) quantize_pass(false, prim, count);
      }
      wide_pass_end(geo_x());
    }
  }
  restore_draw_state();
}

}  // namespace

int cur_mode() { return g_gl.s_semi_en ? g_gl.s_semi_mode : -1; }

// Precise vertices and perspective weights serve one triangle. The software
// renderer holds its own copy of them (it is told of every announcement) and
// drops it only when it draws: drop it here too, or a triangle it draws later
// (dual raster, a back-end switch) would take the stale one.
void end_triangle_announcements() {
  g_gl.s_pc_valid = 0;
  g_gl.s_pq_valid = 0;
  sw_set_precise_triangle(0, 0, 0, 0, 0, 0, 0);
  sw_set_perspective_triangle(0, 0.0f, 0.0f, 0.0f);
}

void glb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t c) {
  if (g_gl.s_cpu_auth_dual || !gl_path()) sw_draw_flat_triangle(x0, y0, x1, y1, x2, y2, c);
  if (gl_path()) {
    const int x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2}, cc[3] = {c, c, c};
    gpu_geometry_tri(x, y, cc, cur_mode(), true);
  }
  end_triangle_announcements();
}

void glb_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2,
                               int y2, uint16_t c2) {
  if (g_gl.s_cpu_auth_dual || !gl_path()) sw_draw_gouraud_triangle(x0, y0, c0, x1, y1, c1, x2, y2, c2);
  if (gl_path()) {
    const int x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2}, cc[3] = {c0, c1, c2};
    gpu_geometry_tri(x, y, cc, cur_mode(), true);
  }
  end_triangle_announcements();
}

void glb_draw_line(int x0, int y0, int x1, int y1, uint16_t c) {
  if (g_gl.s_cpu_auth_dual || !gl_path()) sw_draw_line(x0, y0, x1, y1, c);
  if (!gl_path()) return;
  const int x[2] = {x0, x1}, y[2] = {y0, y1}, cc[2] = {c, c};
  gpu_geometry_line(x, y, cc, cur_mode());
}

void glb_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
  if (g_gl.s_cpu_auth_dual || !gl_path()) sw_draw_shaded_line(x0, y0, c0, x1, y1, c1);
  if (!gl_path()) return;
  const int x[2] = {x0, x1}, y[2] = {y0, y1}, cc[2] = {c0, c1};
  gpu_geometry_line(x, y, cc, cur_mode());
}

void glb_draw_flat_rect(int x, int y, int w, int h, uint16_t c) {
  if (g_gl.s_cpu_auth_dual || !gl_path()) sw_draw_flat_rect(x, y, w, h, c);
  if (!gl_path() || w < 1 || h < 1) return;
  const int inner = g_gl.g_wide_w - 2 * g_gl.g_wide_off;
  const bool full = g_gl.g_wide_cur && inner > 0 && x <= g_gl.g_wide_cur_base &&
                    int64_t(x) + w >= int64_t(g_gl.g_wide_cur_base) + inner;
  if (full) g_gl.s_wide_suppress = 1;
  const int ax[3] = {x, x + w, x}, ay[3] = {y, y, y + h};
  const int bx[3] = {x + w, x, x + w}, by[3] = {y, y + h, y + h};
  const int cc[3] = {c, c, c};
  const int mode = cur_mode();
  gpu_geometry_tri(ax, ay, cc, mode, false);
  gpu_geometry_tri(bx, by, cc, mode, false);
  if (full) {
    flush_flat_batch();
    g_gl.s_wide_suppress = 0;
    if (g_gl.s_ws_ablate != 1) {
      const int S = g_gl.s_scale;
      glBindFramebuffer(GL_FRAMEBUFFER, g_gl.g_wide_cur);
      glViewport(0, 0, S * g_gl.g_wide_w, kVH * S);
      glEnable(GL_SCISSOR_TEST);
      glScissor(0, 0, S * g_gl.g_wide_w, kVH * S);
      if (mode < 0) glDisable(GL_BLEND);
      else apply_psx_blend(mode);
      stencil_rule(g_gl.s_mask_set);
      use_geo_prog(false);
      u1f(g_gl.L_geo.xoff, 0.0f);
      u1f(g_gl.L_geo.xhalf, float(g_gl.g_wide_w) / 2.0f);
      g_gl.s_xv.xhalf = float(g_gl.g_wide_w) / 2.0f;
      float v[6 * kGeoF];
      const float W = float(g_gl.g_wide_w), Y0 = float(y), Y1 = float(y + h);
      const float pts[12] = {0, Y0, W, Y0, 0, Y1, W, Y0, 0, Y1, W, Y1};
      for (int i = 0; i < 6; ++i) put_geo_vertex(v + i * kGeoF, pts[i * 2], pts[i * 2 + 1], c);
      glBindVertexArray(g_gl.s_geo_vao);
      glBindBuffer(GL_ARRAY_BUFFER, g_gl.s_geo_vbo);
      glBufferData(GL_ARRAY_BUFFER, sizeof(v), v, GL_STREAM_DRAW);
      glDrawArrays(GL_TRIANGLES, 0, 6);
      if (blend_needs_quantize(mode)) quantize_pass(false, GL_TRIANGLES, 6);
      g_gl.s_xv = XVals{};
      u1f(g_gl.L_geo.xoff, 0.0f);
      u1f(g_gl.L_geo.xhalf, 512.0f);
      restore_draw_state();
    }
  }
}

void glb_fill_rect(int x, int y, int w, int h, uint16_t c) {
  if (g_gl.s_cpu_auth_dual || !gl_path()) sw_fill_rect(x, y, w, h, c);
  if (!gl_path() || w <= 0 || h <= 0) return;
  flush_batches();
  if (g_gl.s_up_nrects) flush_cpu_upload();
  x &= 1023;
  y &= 511;
  w = std::min(w, kVW);
  h = std::min(h, kVH);
  // Fills are written in the same 8-per-step units as uploads and drawing, so
  // blending over a filled pixel packs back to the software renderer's result.
  const float r = c5f(c & 31), g = c5f((c >> 5) & 31), b = c5f((c >> 10) & 31);
  hr_begin(0);
  const int w1 = std::min(w, kVW - x), h1 = std::min(h, kVH - y);
  fill_segment(x, y, w1, h1, r, g, b);
  if (w > w1) fill_segment(0, y, w - w1, h1, r, g, b);
  if (h > h1) fill_segment(x, 0, w1, h - h1, r, g, b);
  if (w > w1 && h > h1) fill_segment(0, 0, w - w1, h - h1, r, g, b);
  restore_draw_state();
  if (!g_gl.s_cpu_auth_dual) g_gl.s_gpu_dirty = 1;
  coh_record(2, x, y, x + w - 1, y + h - 1);
}

namespace {

// Splits [start, start + n) at the VRAM edge of both the source and the
// destination run; returns the number of pieces (offsets and lengths).
int split_run(int s, int d, int n, int size, int* off, int* len) {
  int cuts[4] = {0, n, n, n};
  int k = 1;
  const int a = size - s, b = size - d;
  if (a > 0 && a < n) cuts[k++] = a;
  if (b > 0 && b < n && b != a) cuts[k++] = b;
  std::sort(cuts, cuts + k);
  cuts[k] = n;
  int m = 0;
  for (int i = 0; i < k; ++i) {
    if (cuts[i + 1] > cuts[i]) {
      off[m] = cuts[i];
      len[m] = cuts[i + 1] - cuts[i];
      ++m;
    }
  }
  return m;
}

}  // namespace

void glb_copy_rect(int sx, int sy, int dx, int dy, int w, int h) {
  if (g_gl.s_cpu_auth_dual || !gl_path()) sw_copy_rect(sx, sy, dx, dy, w, h);
  if (!gl_path() || w < 1 || h < 1) return;
  flush_batches();
  if (g_gl.s_up_nrects) flush_cpu_upload();
  // Copies wrap at the VRAM edges like the software copy: the rectangle is
  // split where the source or the destination crosses an edge.
  sx &= 1023; sy &= 511; dx &= 1023; dy &= 511;
  w = std::min(w, kVW);
  h = std::min(h, kVH);
  int xo[3], xl[3], yo[3], yl[3];
  const int nx = split_run(sx, dx, w, kVW, xo, xl);
  const int ny = split_run(sy, dy, h, kVH, yo, yl);
  const int S = g_gl.s_scale;
  // Overlapping copies read the old pixels: stage every source piece first.
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, g_gl.s_hr_fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_gl.s_scratch_fbo);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const int px = (sx + xo[i]) & 1023, py = (sy + yo[j]) & 511;
      glBlitFramebuffer(px * S, py * S, (px + xl[i]) * S, (py + yl[j]) * S, px * S, py * S,
                        (px + xl[i]) * S, (py + yl[j]) * S, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
  hr_begin(0);
  glDisable(GL_BLEND);
  glUseProgram(g_gl.s_blit_prog);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, g_gl.s_scratch_tex);
  u1i(g_gl.L_blit.src, 0);
  u1i(g_gl.L_blit.maskset, g_gl.s_mask_set);
  u1i(g_gl.L_blit.src_div, 1);
  glBindVertexArray(g_gl.s_blit_vao);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const int psx = (sx + xo[i]) & 1023, psy = (sy + yo[j]) & 511;
      const int pdx = (dx + xo[i]) & 1023, pdy = (dy + yo[j]) & 511;
      glScissor(pdx * S, pdy * S, xl[i] * S, yl[j] * S);
      u2i(g_gl.L_blit.src_off, S * (psx - pdx), S * (psy - pdy));
      stencil_rule(g_gl.s_mask_set);
      u1i(g_gl.L_blit.stp_pass, 1);
      draw_quad_blit(float(pdx), float(pdy), float(pdx + xl[i]), float(pdy + yl[j]));
      stencil_rule(1);
      u1i(g_gl.L_blit.stp_pass, 2);
      draw_quad_blit(float(pdx), float(pdy), float(pdx + xl[i]), float(pdy + yl[j]));
      pack_dirty_add(pdx, pdy, pdx + xl[i] - 1, pdy + yl[j] - 1);
    }
  restore_draw_state();
  if (!g_gl.s_cpu_auth_dual) g_gl.s_gpu_dirty = 1;
  coh_record(3, sx, sy, sx + w - 1, sy + h - 1);
  coh_record(4, dx, dy, dx + w - 1, dy + h - 1);
}

namespace {

void rebuild_target_stencil(GLuint fbo, int w, int h) {
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_gl.s_scratch_fbo);
  const int sw = std::min(w, kVW * g_gl.s_scale);
  glBlitFramebuffer(0, 0, sw, h, 0, 0, sw, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glViewport(0, 0, w, h);
  glDisable(GL_BLEND);
  glClearStencil(0);
  glStencilMask(0xFF);
  glClear(GL_STENCIL_BUFFER_BIT);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 1, 1);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  glStencilMask(1);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glUseProgram(g_gl.s_stencil_prog);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, g_gl.s_scratch_tex);
  u1i(g_gl.L_stencil_src, 0);
  glBindVertexArray(g_gl.s_empty_vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  restore_draw_state();
}

}  // namespace

void glb_set_mask_bits(int set, int check) {
  // Open batches read the check bit when they are drawn: draw them before it
  // changes either way, or primitives sent before the change would obey it.
  if ((check != 0) != (g_gl.s_mask_check != 0)) flush_batches();
  if (check && !g_gl.s_mask_check) {
    if (gl_path()) {
      if (g_gl.s_up_nrects) flush_cpu_upload();
      if (!g_gl.s_stencil_valid) {
        rebuild_target_stencil(g_gl.s_hr_fbo, kVW * g_gl.s_scale, kVH * g_gl.s_scale);
        // Wide surfaces wider than the scratch copy keep their stencil.
        for (int i = 0; i < 4; ++i)
          if (g_gl.s_wide_fbo[i] && g_gl.g_wide_w <= kVW) rebuild_target_stencil(g_gl.s_wide_fbo[i], g_gl.s_scale * g_gl.g_wide_w, kVH * g_gl.s_scale);
        g_gl.s_stencil_valid = 1;
      }
    }
  }
  g_gl.s_mask_check = check != 0;
  g_gl.s_mask_set = set != 0;
  sw_set_mask_bits(set, check);
}

}  // namespace glr
