// Textured primitives on the OpenGL renderer.
#include "runtime/gpu/gpu_gl_internal.h"

using namespace glr;

// ---- Textured primitives ------------------------------------------------------------

namespace glr {

namespace {

int sgn64(int64_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

void fold_limits(int64_t lo, int64_t hi, int* out_lo, int* out_hi) {
  if ((lo >> 8) == (hi >> 8)) {
    *out_lo = int(lo & 255);
    *out_hi = int(hi & 255);
  } else {
    *out_lo = 0;
    *out_hi = 255;
  }
}

int tex_gate(float mn, float mx) {
  if (g_gl.g_wide_w <= 0 || !g_ws_bd_stretch_on) return 0;
  if (g_ws_bd_phase_mode) return psx_ws_prim_in_backdrop();
  const int I = g_gl.g_wide_w - 2 * g_gl.g_wide_off;
  if (I <= 0 || psx_ws_prim_is_tagged()) return 0;
  const float t = float(g_ws_bd_phase_thresh);
  return (mn >= g_gl.g_wide_cur_base - t && mx <= g_gl.g_wide_cur_base + I + t) ? 1 : 0;
}

}  // namespace

int line_gate(float mn, float mx) {
  if (g_gl.g_wide_w <= 0 || !g_ws_bd_stretch_on) return 0;
  if (gpu_ws_nw_flat_backdrop_enabled()) return 1;
  return tex_gate(mn, mx);
}

namespace {

void tex_batch_draw_passes(int count, int mode) {
  u1i(g_gl.L_tex.semimode, mode < 0 ? 0 : mode);
  if (mode == -1) {
    glDisable(GL_BLEND);
    if (g_gl.s_mask_check && !g_gl.s_tb_mask) {
      // Only STP texels set bit 15 here, and a set bit must stop the later
      // primitives of the batch too. Drawn first, in submission order, each
      // STP texel lands where none did before it; the other texels follow
      // wherever no bit 15 is set, the last one winning. That is the
      // console's result for any order of the batch's primitives.
      stencil_rule(1);
      u1i(g_gl.L_tex.semipass, 2);
      glDrawArrays(GL_TRIANGLES, 0, count);
      stencil_rule(0);
      u1i(g_gl.L_tex.semipass, 1);
      glDrawArrays(GL_TRIANGLES, 0, count);
    } else {
      // With set-mask on every write sets the stencil as it lands, which
      // protects the pixel from the rest of the batch in one pass.
      stencil_rule(g_gl.s_tb_mask);
      u1i(g_gl.L_tex.semipass, 0);
      glDrawArrays(GL_TRIANGLES, 0, count);
      if (!g_gl.s_mask_check && !g_gl.s_tb_mask) g_gl.s_stencil_valid = 0;
    }
  } else if (mode >= 0 && mode <= 3) {
    glDisable(GL_BLEND);
    stencil_rule(g_gl.s_tb_mask);
    u1i(g_gl.L_tex.semipass, 1);
    glDrawArrays(GL_TRIANGLES, 0, count);
    apply_psx_blend(mode);
    stencil_rule(1);
    u1i(g_gl.L_tex.semipass, 2);
    glDrawArrays(GL_TRIANGLES, 0, count);
    if (blend_needs_quantize(mode)) quantize_pass(true, GL_TRIANGLES, count);
  } else {
    glEnable(GL_BLEND);
    g_gl_api.p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    g_gl_api.p_glBlendFuncSeparate(GL_ONE, GL_SRC1_ALPHA, GL_ONE, GL_ZERO);
    if (g_gl.s_tb_mask) stencil_rule(1);
    else glDisable(GL_STENCIL_TEST);
    u1i(g_gl.L_tex.semipass, 0);
    glDrawArrays(GL_TRIANGLES, 0, count);
    quantize_pass(true, GL_TRIANGLES, count);
    if (!g_gl.s_tb_mask) g_gl.s_stencil_valid = 0;
  }
}

}  // namespace

void flush_tex_batch() {
  if (g_gl.s_tb_n == 0) return;
  const int n = g_gl.s_tb_n;
  const bool exact = g_gl.s_tb_exact != 0;
  g_gl.s_tb_n = 0;
  g_gl.s_tb_exact = 0;
  if (!gl_path()) return;
  ++g_gl.s_batch_total;
  ++g_gl.s_cw_batches;
  const uint64_t t0 = g_gl.s_cw_flush_depth++ == 0 ? perf_now() : 0;
  hr_begin(1);
  use_tex_prog(exact);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, g_gl.s_raw_tex);
  u1i(g_gl.L_tex.vram, 0);
  u4i(g_gl.L_tex.twin, g_gl.s_tb_twin[0], g_gl.s_tb_twin[1], g_gl.s_tb_twin[2], g_gl.s_tb_twin[3]);
  u1i(g_gl.L_tex.maskset, g_gl.s_tb_mask);
  u1i(g_gl.L_tex.filter, g_gl.s_tb_filter);
  glBindVertexArray(g_gl.s_tex_vao);
  glBindBuffer(GL_ARRAY_BUFFER, g_gl.s_tex_vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(n) * kTexF * 4, g_gl.s_tb, GL_STREAM_DRAW);
  u1i(g_gl.L_tex.exact, 1);
  tex_batch_draw_passes(n, g_gl.s_tb_semi);
  if (g_gl.g_wide_cur && g_gl.s_ws_ablate != 1) {
    float mn = g_gl.s_tb[0], mx = g_gl.s_tb[0];
    for (int i = 1; i < n; ++i) { mn = std::min(mn, g_gl.s_tb[i * kTexF]); mx = std::max(mx, g_gl.s_tb[i * kTexF]); }
    if (!(g_gl.s_wide_fast && g_gl.s_tb_gate == 0 && wide_fast_skip(mn, mx))) {
      if (wide_pass_begin(g_gl.s_tb_gate, tex_x())) tex_batch_draw_passes(n, g_gl.s_tb_semi);
      wide_pass_end(tex_x());
    }
  }
  restore_draw_state();
  if (--g_gl.s_cw_flush_depth == 0)
    g_gl.s_cw_flush_ms += double(perf_now() - t0) * 1000.0 / double(SDL_GetPerformanceFrequency());
}

namespace {

// limits: u min, v min, u max, v max, or null to derive them.
void gpu_textured_triangle(const int* x, const int* y, const int* u_in, const int* v_in,
                           const float* col, int page, int clut_x, int clut_y, int raw, int mode,
                           const int* limits, const int* shaded5) {
  int u[3] = {u_in[0], u_in[1], u_in[2]}, v[3] = {v_in[0], v_in[1], v_in[2]};
  int lim[4];
  if (limits) {
    std::memcpy(lim, limits, sizeof(lim));
  } else {
    const int64_t X0 = x[0], X1 = x[1], X2 = x[2], Y0 = y[0], Y1 = y[1], Y2 = y[2];
    const int64_t D = (Y2 - Y0) * (X1 - X0) - (X2 - X0) * (Y1 - Y0);
    auto slope = [&](const int* t) {
      const int64_t gx = int64_t(t[0]) * (Y1 - Y2) + int64_t(t[1]) * (Y2 - Y0) + int64_t(t[2]) * (Y0 - Y1);
      const int64_t gy = int64_t(t[0]) * (X2 - X1) + int64_t(t[1]) * (X0 - X2) + int64_t(t[2]) * (X1 - X0);
      int64_t g = gx == 0 ? gy : (gy == 0 ? gx : 0);
      return sgn64(g) * sgn64(D);
    };
    const int gu = slope(u), gv = slope(v);
    int64_t umin = std::min({u[0], u[1], u[2]}), umax = std::max({u[0], u[1], u[2]});
    int64_t vmin = std::min({v[0], v[1], v[2]}), vmax = std::max({v[0], v[1], v[2]});
    if (D != 0) {
      if (umin < umax) { if (gu > 0) --umax; else if (gu < 0) ++umin; }
      if (vmin < vmax) { if (gv > 0) --vmax; else if (gv < 0) ++vmin; }
    }
    fold_limits(umin, umax, &lim[0], &lim[2]);
    fold_limits(vmin, vmax, &lim[1], &lim[3]);
    if (D != 0) {
      if (gu < 0) for (int& t : u) ++t;
      if (gv < 0) for (int& t : v) ++t;
    }
  }
  ++g_gl.s_scene_prims_tex;
  const int px = (page & 15) * 64, py = ((page >> 4) & 1) * 256;
  int depth = (page >> 7) & 3;
  if (depth == 3) depth = 2;
  if (g_gl.s_up_nrects) flush_cpu_upload();
  if (g_gl.s_pack_dirty.valid) {
    const int pw = depth == 0 ? 64 : (depth == 1 ? 128 : 256);
    const PackDirty& d = g_gl.s_pack_dirty;
    bool hit = d.x1 <= px + pw - 1 && d.x2 >= px && d.y1 <= py + 255 && d.y2 >= py;
    if (!hit && depth < 2) {
      const int cw = depth == 0 ? 16 : 256;
      hit = d.x1 <= clut_x + cw - 1 && d.x2 >= clut_x && d.y1 <= clut_y && d.y2 >= clut_y;
    }
    if (hit) {
      flush_batches();
      if (g_gl.s_pack_dirty.valid) pack_flush();
    }
  }
  float fx[3], fy[3];
  for (int i = 0; i < 3; ++i) {
    fx[i] = g_gl.s_pc_valid ? g_gl.s_pc_x[i] : float(x[i]);
    fy[i] = g_gl.s_pc_valid ? g_gl.s_pc_y[i] : float(y[i]);
  }
  mark_prim_dirty(fx, fy, 3);
  flush_flat_batch();
  const float mnx = std::min({fx[0], fx[1], fx[2]}), mxx = std::max({fx[0], fx[1], fx[2]});
  const int gate = tex_gate(mnx, mxx);
  if (gate) ++g_gl.s_bdg_prims;
  const int twin[4] = {g_gl.s_tw_mask_x, g_gl.s_tw_mask_y, g_gl.s_tw_off_x, g_gl.s_tw_off_y};
  if (mode >= 0) {
    if (g_gl.s_tb_n > 0) {
      ++g_gl.s_batch_reason[0];
      flush_tex_batch();
    }
  } else if (g_gl.s_tb_n > 0) {
    int reason = -1;
    if (g_gl.s_tb_semi != -1) reason = 1;
    else if (g_gl.s_tb_mask != g_gl.s_mask_set) reason = 2;
    else if (g_gl.s_tb_filter != g_gl.s_tex_filter) reason = 3;
    else if (g_gl.s_tb_gate != gate) reason = 4;
    else if (std::memcmp(g_gl.s_tb_twin, twin, sizeof(twin)) != 0) reason = 5;
    else if (g_gl.s_tb_n > kBatchVerts - 3) reason = 6;
    if (reason >= 0) {
      ++g_gl.s_batch_reason[reason];
      flush_tex_batch();
    }
  }
  if (g_gl.s_tb_n == 0) {
    g_gl.s_tb_semi = mode < 0 ? -1 : ((!g_gl.s_mask_check && mode != 2) ? 4 : mode);
    g_gl.s_tb_gate = gate;
    g_gl.s_tb_mask = g_gl.s_mask_set;
    std::memcpy(g_gl.s_tb_twin, twin, sizeof(twin));
    g_gl.s_tb_filter = g_gl.s_tex_filter;
  }
  // Triangles (no explicit limits) take the exact path; sprites keep theirs.
  const ExactTri et = limits ? ExactTri{} : exact_tri(x, y);
  for (int i = 0; i < 3; ++i) {
    float* d = g_gl.s_tb + size_t(g_gl.s_tb_n + i) * kTexF;
    d[0] = fx[i];
    d[1] = fy[i];
    d[2] = float(u[i]);
    d[3] = float(v[i]);
    d[4] = col[i * 3];
    d[5] = col[i * 3 + 1];
    d[6] = col[i * 3 + 2];
    d[7] = 1.0f;
    d[8] = float(px);
    d[9] = float(py);
    d[10] = float(clut_x);
    d[11] = float(clut_y);
    d[12] = float(depth);
    d[13] = float(raw);
    d[14] = float(lim[0]);
    d[15] = float(lim[1]);
    d[16] = float(lim[2]);
    d[17] = float(lim[3]);
    d[18] = mode >= 0 ? float(mode + 1) : 0.0f;
    d[19] = g_gl.s_pq_valid ? g_gl.s_pq[i] : 0.0f;
    std::fill(d + 20, d + kTexF, 0.0f);
    d[20] = fx[i];
    d[21] = fy[i];
    if (et.ok) {
      g_gl.s_tb_exact = 1;
      put_exact(d + 20, et, i, shaded5 ? 2 : 1);
      for (int k = 0; k < 3; ++k) {
        const int o = et.order[k];
        d[29 + k * 2] = float(u_in[o]);
        d[30 + k * 2] = float(v_in[o]);
        d[37 + k] = shaded5 ? float(shaded5[o]) : 0.0f;
      }
      // Perspective weights of top, middle, bottom (0 when not announced).
      d[35] = g_gl.s_pq_valid ? g_gl.s_pq[et.order[0]] : 0.0f;
      d[36] = g_gl.s_pq_valid ? g_gl.s_pq[et.order[1]] : 0.0f;
      d[40] = g_gl.s_pq_valid ? g_gl.s_pq[et.order[2]] : 0.0f;
    }
  }
  g_gl.s_tb_n += 3;
  if (mode >= 0) flush_tex_batch();
}

void mod_colour(float* col) {
  for (int i = 0; i < 3; ++i) {
    col[i * 3] = float(g_gl.s_mod_r) / 255.0f;
    col[i * 3 + 1] = float(g_gl.s_mod_g) / 255.0f;
    col[i * 3 + 2] = float(g_gl.s_mod_b) / 255.0f;
  }
}

}  // namespace

void glb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1,
                                int x2, int y2, int u2, int v2, uint16_t cx, uint16_t cy,
                                uint16_t page) {
  if (g_gl.s_cpu_auth_dual || !gl_path())
    sw_draw_textured_triangle(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, cx, cy, page);
  if (gl_path()) {
    const int x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2}, u[3] = {u0, u1, u2}, v[3] = {v0, v1, v2};
    float col[9];
    mod_colour(col);
    gpu_textured_triangle(x, y, u, v, col, page, cx, cy, g_gl.s_mod_raw, cur_mode(), nullptr, nullptr);
  }
  end_triangle_announcements();
}

void glb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t rgb0, int x1,
                                       int y1, int u1, int v1, uint32_t rgb1, int x2, int y2,
                                       int u2, int v2, uint32_t rgb2, uint16_t cx, uint16_t cy,
                                       uint16_t page, int raw) {
  if (g_gl.s_cpu_auth_dual || !gl_path())
    sw_draw_shaded_textured_triangle(x0, y0, u0, v0, rgb0, x1, y1, u1, v1, rgb1, x2, y2, u2, v2,
                                     rgb2, cx, cy, page, raw);
  if (gl_path()) {
    const int x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2}, u[3] = {u0, u1, u2}, v[3] = {v0, v1, v2};
    const uint32_t rgb[3] = {rgb0, rgb1, rgb2};
    float col[9];
    for (int i = 0; i < 3; ++i) {
      col[i * 3] = float(rgb[i] & 255) / 255.0f;
      col[i * 3 + 1] = float((rgb[i] >> 8) & 255) / 255.0f;
      col[i * 3 + 2] = float((rgb[i] >> 16) & 255) / 255.0f;
    }
    int c5[3];
    for (int i = 0; i < 3; ++i)
      c5[i] = int((rgb[i] >> 3) & 31) | int((rgb[i] >> 11) & 31) << 5 | int((rgb[i] >> 19) & 31) << 10;
    gpu_textured_triangle(x, y, u, v, col, page, cx, cy, raw, cur_mode(), nullptr, c5);
  }
  end_triangle_announcements();
}

namespace {

void gpu_textured_rect(int x, int y, int w, int h, int u0, int v0, int u1, int v1, int cx, int cy,
                       int page, int mode) {
  int lim[4];
  auto axis = [](int a0, int a1, int* lo_out, int* hi_out, int* f) {
    int64_t lo = std::min(a0, a1), hi = std::max(a0, a1);
    if (a1 > a0) --hi;
    else if (a1 < a0) ++lo;
    fold_limits(lo, hi, lo_out, hi_out);
    *f = a1 < a0 ? 1 : 0;
  };
  int fu, fv;
  axis(u0, u1, &lim[0], &lim[2], &fu);
  axis(v0, v1, &lim[1], &lim[3], &fv);
  const int U0 = u0 + fu, U1 = u1 + fu, V0 = v0 + fv, V1 = v1 + fv;
  float col[9];
  mod_colour(col);
  const int ax[3] = {x, x + w, x}, ay[3] = {y, y, y + h};
  const int au[3] = {U0, U1, U0}, av[3] = {V0, V0, V1};
  gpu_textured_triangle(ax, ay, au, av, col, page, cx, cy, g_gl.s_mod_raw, mode, lim, nullptr);
  const int bx[3] = {x + w, x, x + w}, by[3] = {y, y + h, y + h};
  const int bu[3] = {U1, U0, U1}, bv[3] = {V0, V1, V1};
  gpu_textured_triangle(bx, by, bu, bv, col, page, cx, cy, g_gl.s_mod_raw, mode, lim, nullptr);
}

}  // namespace

void glb_draw_textured_rect(int x, int y, int w, int h, int u, int v, uint16_t cx, uint16_t cy,
                            uint16_t page) {
  if (g_gl.s_cpu_auth_dual || !gl_path()) sw_draw_textured_rect(x, y, w, h, u, v, cx, cy, page);
  if (!gl_path() || w < 1 || h < 1) return;
  gpu_textured_rect(x, y, w, h, u, v, u + w, v + h, cx, cy, page, cur_mode());
}

void glb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                   uint16_t cx, uint16_t cy, uint16_t page) {
  if (g_gl.s_cpu_auth_dual || !gl_path())
    sw_draw_textured_rect_scaled(x, y, w, h, u0, v0, u1, v1, cx, cy, page);
  if (!gl_path() || w < 1 || h < 1) return;
  gpu_textured_rect(x, y, w, h, u0, v0, u1, v1, cx, cy, page, cur_mode());
}

}  // namespace glr
