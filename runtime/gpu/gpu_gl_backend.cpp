// The OpenGL renderer's back-end table and its state operations.
#include "runtime/gpu/gpu_gl_internal.h"

using namespace glr;

// ---- State operations ----------------------------------------------------------

namespace glr {

namespace {

void glb_init(uint16_t* vram) {
  g_gl.s_vram = vram;
  sw_renderer_init(vram);
}
void glb_set_scale(int scale) {
  g_gl.s_req_scale = scale <= 0 ? 1 : std::min(scale, 4);
  sw_renderer_set_scale(1);
}
int glb_scale() { return g_gl.s_scale; }
void glb_set_texture_filter(int f) {
  g_gl.s_tex_filter = f != 0;
  sw_set_texture_filter(f);
}
int glb_texture_filter() { return g_gl.s_tex_filter; }
void glb_set_semi_transparency(int en, int mode) {
  g_gl.s_semi_en = en;
  g_gl.s_semi_mode = mode & 3;
  sw_set_semi_transparency(en, mode);
}
void glb_set_texture_window(uint32_t v) {
  g_gl.s_tw_mask_x = v & 31;
  g_gl.s_tw_mask_y = (v >> 5) & 31;
  g_gl.s_tw_off_x = (v >> 10) & 31;
  g_gl.s_tw_off_y = (v >> 15) & 31;
  sw_set_texture_window(v);
}
void glb_set_color_modulation(int r, int g, int b, int raw) {
  g_gl.s_mod_r = r & 255;
  g_gl.s_mod_g = g & 255;
  g_gl.s_mod_b = b & 255;
  g_gl.s_mod_raw = raw;
  sw_set_color_modulation(r, g, b, raw);
}
void glb_set_precise_triangle(int valid, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                              int32_t y2) {
  g_gl.s_pc_valid = valid != 0;
  if (g_gl.s_pc_valid) {
    const float k = 1.0f / 65536.0f;
    g_gl.s_pc_x[0] = float(x0) * k; g_gl.s_pc_y[0] = float(y0) * k;
    g_gl.s_pc_x[1] = float(x1) * k; g_gl.s_pc_y[1] = float(y1) * k;
    g_gl.s_pc_x[2] = float(x2) * k; g_gl.s_pc_y[2] = float(y2) * k;
    const int32_t xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    std::memcpy(g_gl.s_pc_x16, xs, sizeof(xs));
    std::memcpy(g_gl.s_pc_y16, ys, sizeof(ys));
  }
  sw_set_precise_triangle(valid, x0, y0, x1, y1, x2, y2);
}
void glb_set_perspective_triangle(int valid, float q0, float q1, float q2) {
  g_gl.s_pq[0] = q0; g_gl.s_pq[1] = q1; g_gl.s_pq[2] = q2;
  g_gl.s_pq_valid = valid && q0 > 0 && q1 > 0 && q2 > 0;
  sw_set_perspective_triangle(valid, q0, q1, q2);
}
void glb_set_draw_area(int x1, int y1, int x2, int y2) {
  flush_batches();
  g_gl.s_area_x1 = x1; g_gl.s_area_y1 = y1; g_gl.s_area_x2 = x2; g_gl.s_area_y2 = y2;
  sw_set_draw_area(x1, y1, x2, y2);
}
void glb_get_draw_area(int* x1, int* y1, int* x2, int* y2) { sw_get_draw_area(x1, y1, x2, y2); }
void glb_set_draw_offset(int x, int y) {
  flush_batches();
  sw_set_draw_offset(x, y);
}

void glb_vram_write(int x, int y, uint16_t v) {
  sw_vram_write(x, y, v);
  depth24_upload_policy();
  up_add(x & 1023, y & 511, x & 1023, y & 511);
}

void glb_vram_transfer_in(int x, int y, int w, int h, const uint16_t* src) {
  sw_vram_transfer_in(x, y, w, h, src);
  depth24_upload_policy();
  bool queue = true;
  if (g_gl.s_depth24_skip_up && gpu_display_is_depth24() && w > 0 && h > 0) {
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    const int bw = std::max(8, (d.width * 3 + 1) / 2);
    const int dh = d.height <= 0 ? 1 : d.height;
    const int xm = x & 1023, ym = y & 511;
    const bool overlap = d.x < xm + w && xm < d.x + bw && d.y < ym + h && ym < d.y + dh;
    const bool movie = (w > 256 || h > 256) && overlap &&
                       ((h >= dh - 8 && h <= dh + 16 && w >= 3 * bw / 4) ||
                        int64_t(w) * h >= int64_t(bw) * dh / 2);
    if (movie) {
      if (w >= 1024 && h >= 512) {
        s_d24_skip_fb.valid = 0;
        up_add_transfer(x, y, w, h);
      } else {
        queue = false;
      }
      depth24_mark_scanout_band(&d);
      if (w >= 1024 && h >= 512) queue = false;
    }
  }
  if (queue) up_add_transfer(x, y, w, h);
  coh_record(9, x, y, x + w - 1, y + h - 1);
}

uint16_t glb_vram_read(int x, int y) {
  cpu_read_sync();
  return sw_vram_read(x, y);
}
void glb_vram_transfer_out(int x, int y, int w, int h, uint16_t* dst) {
  cpu_read_sync();
  sw_vram_transfer_out(x, y, w, h, dst);
}
int glb_render_display(uint32_t* out, int pitch, int x, int y, int w, int h) {
  cpu_read_sync();
  return sw_render_display(out, pitch, x, y, w, h);
}

// The displayed rectangle at the internal scale, read straight from the
// high-resolution target (wrapping at the VRAM edges like the CPU read-out).
int glb_render_display_hires(uint32_t* out, int pitch, int x, int y, int w, int h) {
  if (!gl_path() || g_gl.s_scale <= 1) {
    cpu_read_sync();
    return sw_render_display(out, pitch, x, y, w, h);
  }
  const int S = g_gl.s_scale;
  if (!out || w <= 0 || h <= 0 || int64_t(S) * w * S * h > INT32_MAX) return 0;
  flush_batches();
  if (g_gl.s_up_nrects) flush_cpu_upload();
  const int W = S * w, H = S * h;
  const int TW = kVW * S, TH = kVH * S;
  std::vector<uint8_t> buf;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, g_gl.s_hr_fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  const int x0 = ((x % kVW) + kVW) % kVW * S, y0 = ((y % kVH) + kVH) % kVH * S;
  // Up to two column and two row pieces.
  for (int ry = 0; ry < H;) {
    const int sy = (y0 + ry) % TH;
    const int nh = std::min(H - ry, TH - sy);
    for (int rx = 0; rx < W;) {
      const int sx = (x0 + rx) % TW;
      const int nw = std::min(W - rx, TW - sx);
      buf.resize(size_t(nw) * nh * 4);
      glReadPixels(sx, sy, nw, nh, GL_RGBA, GL_UNSIGNED_BYTE, buf.data());
      for (int r = 0; r < nh; ++r) {
        uint32_t* o = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) +
                                                  std::ptrdiff_t(ry + r) * pitch) + rx;
        const uint8_t* s = buf.data() + size_t(r) * nw * 4;
        for (int c = 0; c < nw; ++c, s += 4)
          o[c] = 0xFF000000u | (widen8(s[0]) << 16) | (widen8(s[1]) << 8) | widen8(s[2]);
      }
      rx += nw;
    }
    ry += nh;
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return W * H;
}

}  // namespace

}  // namespace glr

const GpuBackend GL_BACKEND = {
    "opengl",
    glb_init,
    glb_set_scale,
    glb_scale,
    glb_set_texture_filter,
    glb_texture_filter,
    glb_set_semi_transparency,
    glb_set_mask_bits,
    glb_set_texture_window,
    glb_set_color_modulation,
    glb_set_precise_triangle,
    glb_set_perspective_triangle,
    glb_fill_rect,
    glb_copy_rect,
    glb_draw_flat_triangle,
    glb_draw_gouraud_triangle,
    glb_draw_textured_triangle,
    glb_draw_shaded_textured_triangle,
    glb_draw_flat_rect,
    glb_draw_textured_rect,
    glb_draw_textured_rect_scaled,
    glb_draw_line,
    glb_draw_shaded_line,
    glb_render_display,
    glb_render_display_hires,
    glb_vram_write,
    glb_vram_read,
    glb_vram_transfer_in,
    glb_vram_transfer_out,
    glb_set_draw_area,
    glb_get_draw_area,
    glb_set_draw_offset,
    glb_wide_configure,
    glb_wide_set_target,
    glb_wide_disable_target,
    glb_wide_clear,
    glb_wide_clear_margins,
    glb_render_wide_display,
    glb_wide_dump_full,
};

const GpuBackend* gl_backend_get() { return &GL_BACKEND; }
