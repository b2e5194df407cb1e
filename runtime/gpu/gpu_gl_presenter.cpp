// The OpenGL presenter: fitting, scanlines, on-screen images, screenshots,
// frame blending and the held picture.
#include "runtime/gpu/gpu_gl_internal.h"

using namespace glr;

// ---- Presenter -------------------------------------------------------------------------

GlViewport gl_present_fit(int dw, int dh, int num, int den, int force_4_3) {
  if (force_4_3) {
    num = 4;
    den = 3;
  }
  if (num <= 0 || den <= 0) {
    num = 4;
    den = 3;
  }
  const int64_t hp = force_4_3 ? int64_t(dw) * 3 / 4 : int64_t(dw) * den / num;
  if (hp <= dh) return {0, int((dh - hp) >> 1), dw, int(hp)};
  const int64_t wp = force_4_3 ? int64_t(dh) * 4 / 3 : int64_t(dh) * num / den;
  return {int((dw - wp) / 2), 0, int(wp), dh};
}

namespace glr {

namespace {

GlViewport fit_window(int force_4_3, int* dw, int* dh) {
  drawable_size(dw, dh);
  return gl_present_fit(*dw, *dh, g_gl.s_aspect_num, g_gl.s_aspect_den, force_4_3);
}

}  // namespace

bool covers(const GlViewport& v, int dw, int dh) {
  return v.x == 0 && v.y == 0 && v.w == dw && v.h == dh;
}

namespace {

void clear_window_black(int dw, int dh) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, dw, dh);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
}

void present_set_scanline(GLint on, GLint strength, GLint lines_loc, GLint scale, int lines,
                          int src_h, int dst_h) {
  if (on < 0) return;
  if (g_gl.s_scanline_on && lines > 0 && src_h > 0 && dst_h > 0) {
    u1i(on, 1);
    u1f(strength, g_gl.s_scanline_strength);
    u1f(lines_loc, float(lines));
    u1f(scale, float(dst_h) / float(src_h));
  } else {
    u1i(on, 0);
  }
}

void present_target_quad(GLuint tex, int tw, int th, int x, int y, int w, int h, int linear,
                         const GlViewport& vp, int vram_order) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_STENCIL_TEST);
  glViewport(vp.x, vp.y, vp.w, vp.h);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
  glUseProgram(g_gl.s_present_prog);
  u1i(g_gl.L_pres.tex, 0);
  u1i(g_gl.L_pres.sharp, 0);
  u1i(g_gl.L_pres.widen, vram_order ? (linear ? 2 : 1) : 0);
  const float W = float(tw), H = float(th);
  const float u0 = (x + 0.5f) / W, u1 = (x + w - 0.5f) / W;
  const float vt = (y + 0.5f) / H, vb = (y + h - 0.5f) / H;
  if (vram_order)
    u4f(g_gl.L_pres.uv_rect, u0, vt, u1, vb);
  else
    u4f(g_gl.L_pres.uv_rect, u0, vb, u1, vt);
  if (vram_order)
    present_set_scanline(g_gl.L_pres.scanline, g_gl.L_pres.strength, g_gl.L_pres.lines, g_gl.L_pres.scale, th, h, vp.h);
  else
    present_set_scanline(g_gl.L_pres.scanline, g_gl.L_pres.strength, g_gl.L_pres.lines, g_gl.L_pres.scale, 0, 0, 0);
  glBindVertexArray(g_gl.s_present_vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glUseProgram(0);
}

void draw_full_texture(GLuint tex, int dw, int dh, const GlViewport& vp) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_STENCIL_TEST);
  glViewport(vp.x, vp.y, vp.w, vp.h);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, tex);
  glUseProgram(g_gl.s_present_prog);
  u1i(g_gl.L_pres.tex, 0);
  u1i(g_gl.L_pres.sharp, 0);
  u1i(g_gl.L_pres.widen, 0);
  u1i(g_gl.L_pres.scanline, 0);
  u4f(g_gl.L_pres.uv_rect, 0, 0, 1, 1);
  glBindVertexArray(g_gl.s_present_vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glUseProgram(0);
}

void present_bezel(int dw, int dh) {
  if (!g_gl.s_bezel_tex) return;
  draw_full_texture(g_gl.s_bezel_tex, dw, dh, GlViewport{0, 0, dw, dh});
}

void gl_draw_osd_image(const uint32_t* px, int iw, int ih, int w, int h, int x, int y, int dw, int dh) {
  if (!px || iw <= 0 || ih <= 0 || w <= 0 || h <= 0 || !g_gl.s_present_prog || dw <= 0 || dh <= 0) return;
  if (!g_gl.s_osd_tex) g_gl.s_osd_tex = make_tex(GL_RGBA8, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, g_gl.s_osd_tex);
  if (iw != g_gl.s_osd_tw || ih != g_gl.s_osd_th) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, iw, ih, 0, GL_BGRA, GL_UNSIGNED_BYTE, px);
    g_gl.s_osd_tw = iw;
    g_gl.s_osd_th = ih;
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, iw, ih, GL_BGRA, GL_UNSIGNED_BYTE, px);
  }
  if (x + w > dw) w = dw - x;
  if (y + h > dh) h = dh - y;
  if (w <= 0 || h <= 0) return;
  g_gl_api.p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
  glDisable(GL_DEPTH_TEST);
  // uv (0,0)-(1,1) with the image's first row at the top of the viewport.
  draw_full_texture(g_gl.s_osd_tex, dw, dh, GlViewport{x, dh - y - h, w, h});
}

void take_screenshot() {
  char path[512];
  if (!g_psx_hooks.present_shot_take(path, sizeof(path))) return;
  int w, h;
  drawable_size(&w, &h);
  if (w <= 0 || h <= 0) {
    g_psx_hooks.present_shot_done(0);
    return;
  }
  std::vector<uint8_t> rgb;
  try {
    rgb.resize(size_t(w) * h * 3);
  } catch (...) {
    g_psx_hooks.present_shot_done(0);
    return;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // The window's bottom row comes first: write the rows from the top.
  const size_t stride = size_t(w) * 3;
  const uint8_t* last_row = rgb.data() + (size_t(h) - 1) * stride;
  // A negative stride is not allowed by the writer: flip in place.
  for (int r = 0; r < h / 2; ++r)
    std::swap_ranges(rgb.begin() + ptrdiff_t(r * stride), rgb.begin() + ptrdiff_t((r + 1) * stride),
                     rgb.begin() + ptrdiff_t((h - 1 - r) * stride));
  (void)last_row;
  std::string err;
  const bool ok = platform_png_write_rgb(path, w, h, rgb.data(), stride, &err);
  g_psx_hooks.present_shot_done(ok ? 1 : 0);
}

void gl_swap_with_osd() {
  int dw = 0, dh = 0;
  drawable_size(&dw, &dh);
  if (g_gl.s_present_prog && g_gl.s_ctx && dw > 0 && dh > 0) {
    int k, m;
    if (dh < 480) { k = 1; m = 8; }
    else if (dh > 4319) { k = 8; m = 64; }
    else { k = dh / 480; m = 8 * k; }
    const uint32_t* px = nullptr;
    int w = 0, h = 0;
    if (g_psx_hooks.host_osd_image(&px, &w, &h) && px) gl_draw_osd_image(px, w, h, k * w, k * h, m, m, dw, dh);
    if (g_psx_hooks.host_osd_volume_image(&px, &w, &h) && px) {
      const int x = (k * w + m >= dw) ? m : dw - k * w - m;
      const int y = (k * h >= dh) ? m : (dh - k * h) / 2;
      gl_draw_osd_image(px, w, h, k * w, k * h, x, y, dw, dh);
    }
    int rw = 0, rh = 0;
    const uint32_t* rp = nullptr;
    if (g_psx_hooks.rewind_overlay_image(&rp, &rw, &rh) && rp && rw > 0 && rh > 0) {
      const int hh = (int64_t(rh) * dh >= 3840) ? int(int64_t(rh) * dh / 480) : rh;
      const double s = g_psx_hooks.rewind_slide();
      const int y = dh - int(std::trunc(hh * s + 0.5f));
      gl_draw_osd_image(rp, rw, rh, dw, hh, 0, y, dw, dh);
    }
    if (g_psx_hooks.savestate_menu_overlay_image(&px, &w, &h) && px) gl_draw_osd_image(px, w, h, dw, dh, 0, 0, dw, dh);
  }
  g_psx_hooks.host_osd_present_done();
  take_screenshot();
  if (g_gl.s_win) SDL_GL_SwapWindow(g_gl.s_win);
}

bool blending_active() { return g_gl.s_interp_enabled && !g_gl.s_interp_suspended; }

int interp_capture(GLuint fbo, int x, int y, int w, int h, int linear, int force_4_3, int source) {
  const int S = g_gl.s_scale;
  const int cw = w * S, ch = h * S;
  if (cw != g_gl.s_interp_w || ch != g_gl.s_interp_h || source != g_gl.s_interp_source_path ||
      force_4_3 != g_gl.s_interp_force_4_3) {
    for (auto t : g_gl.s_interp_tex) {
      glBindTexture(GL_TEXTURE_2D, t);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, cw, ch, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    g_gl.s_interp_w = cw;
    g_gl.s_interp_h = ch;
    g_gl.s_interp_valid = 0;
    g_gl.s_interp_cur = 0;
    g_gl.s_interp_prev = 0;
  }
  int idx = 0;
  if (g_gl.s_interp_valid == 1) idx = g_gl.s_interp_cur == 0 ? 1 : 0;
  else if (g_gl.s_interp_valid == 2) idx = g_gl.s_interp_prev;
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, g_gl.s_interp_tex[idx]);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x * S, y * S, cw, ch);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  if (g_gl.s_interp_valid > 0) {
    g_gl.s_interp_prev = g_gl.s_interp_cur;
    g_gl.s_interp_valid = 2;
  } else {
    g_gl.s_interp_valid = 1;
  }
  g_gl.s_interp_cur = idx;
  if (g_gl.s_interp_valid == 1) g_gl.s_interp_prev = idx;
  ++g_gl.s_interp_captures;
  g_gl.s_interp_linear = linear;
  g_gl.s_interp_force_4_3 = force_4_3;
  g_gl.s_interp_source_path = source;
  return 1;
}

void wait_until(uint64_t deadline) {
  const uint64_t f = SDL_GetPerformanceFrequency();
  for (;;) {
    const uint64_t now = SDL_GetPerformanceCounter();
    if (now >= deadline) return;
    const uint64_t ms = (deadline - now) * 1000 / f;
    if (ms > 1) psx_host_sleep_ms(uint32_t(ms - 1));
  }
}

void interp_present_source_interval() {
  const uint64_t f = SDL_GetPerformanceFrequency();
  if (!g_psx_hooks.frame_interpolation_schedule_begin(&g_gl.s_interp_schedule, SDL_GetPerformanceCounter(), f,
                                          g_gl.s_interp_source_hz, g_gl.s_interp_target_hz))
    return;
  uint64_t deadline = 0;
  double alpha = 0;
  while (g_psx_hooks.frame_interpolation_schedule_next(&g_gl.s_interp_schedule, SDL_GetPerformanceCounter(), &deadline, &alpha)) {
    wait_until(deadline);
    g_psx_hooks.latency_ring_mark(2);
    if (g_gl.s_ctx && blending_active() && g_gl.s_interp_valid > 0) {
      int dw, dh;
      const GlViewport vp = fit_window(g_gl.s_interp_force_4_3, &dw, &dh);
      if (!covers(vp, dw, dh)) {
        clear_window_black(dw, dh);
        present_bezel(dw, dh);
      }
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glDisable(GL_SCISSOR_TEST);
      glDisable(GL_BLEND);
      glViewport(vp.x, vp.y, vp.w, vp.h);
      const GLint filt = g_gl.s_interp_linear ? GL_LINEAR : GL_NEAREST;
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, g_gl.s_interp_tex[g_gl.s_interp_prev]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filt);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filt);
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, g_gl.s_interp_tex[g_gl.s_interp_cur]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filt);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filt);
      glUseProgram(g_gl.s_interp_prog);
      u1i(g_gl.L_int.prev, 0);
      u1i(g_gl.L_int.curr, 1);
      u1f(g_gl.L_int.alpha, float(alpha));
      u1i(g_gl.L_int.blend_mode, g_gl.s_interp_blend_mode);
      u1i(g_gl.L_int.widen, g_gl.s_interp_linear ? 2 : 1);
      // The capture's first row is VRAM's top row: v 0 at the top.
      u4f(g_gl.L_int.uv_rect, 0, 0, 1, 1);
      present_set_scanline(g_gl.L_int.scanline, g_gl.L_int.strength, g_gl.L_int.lines, g_gl.L_int.scale, g_gl.s_interp_h,
                           g_gl.s_interp_h, vp.h);
      glBindVertexArray(g_gl.s_present_vao);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      glBindVertexArray(0);
      glUseProgram(0);
      glActiveTexture(GL_TEXTURE0);
      pres_record(4, 0, 0, g_gl.s_interp_w, g_gl.s_interp_h, vp.x, vp.y, vp.w, vp.h);
      gl_swap_with_osd();
      ++g_gl.s_interp_swaps;
    }
    g_psx_hooks.latency_ring_mark(3);
  }
  wait_until(g_psx_hooks.frame_interpolation_schedule_end(&g_gl.s_interp_schedule));
  const uint64_t now = SDL_GetPerformanceCounter();
  if (!g_gl.s_cad_started) {
    g_gl.s_cad_started = 1;
    g_gl.s_cad_t0 = now;
    g_gl.s_cad_swaps0 = g_gl.s_interp_swaps;
    g_gl.s_cad_caps0 = g_gl.s_interp_captures;
  } else if (g_gl.s_interp_diag && now - g_gl.s_cad_t0 >= 5 * f) {
    const double secs = double(now - g_gl.s_cad_t0) / double(f);
    std::printf("tessarin: GL temporal-blend cadence: %.2f captures/s, %.2f presents/s (single context)\n",
                double(g_gl.s_interp_captures - g_gl.s_cad_caps0) / secs, double(g_gl.s_interp_swaps - g_gl.s_cad_swaps0) / secs);
    std::fflush(stdout);
    g_gl.s_cad_t0 = now;
    g_gl.s_cad_swaps0 = g_gl.s_interp_swaps;
    g_gl.s_cad_caps0 = g_gl.s_interp_captures;
  }
}

void gl_perf_present_enter() {
  g_bdg_applied = g_gl.s_bdg_applied;
  g_bdg_prims = g_gl.s_bdg_prims;
  g_bdg_clearx = g_gl.s_bdg_clearx;
  g_gl.s_bdg_applied = 0;
  g_gl.s_bdg_prims = 0;
  g_gl.s_bdg_clearx = -999999;
  g_bdg_cur = g_gl.g_wide_cur ? 1 : 0;
  g_bdg_base = g_gl.g_wide_cur_base;
  g_bdg_w = g_gl.g_wide_w;
  g_bdg_off = g_gl.g_wide_off;
}

bool skip_exception() {
  return g_psx_hooks.host_osd_needs_present() || g_psx_hooks.present_vsync_owns_cadence() || blending_active();
}

void swap_marked() {
  g_psx_hooks.latency_ring_mark(2);
  gl_swap_with_osd();
  g_psx_hooks.latency_ring_mark(3);
  ++g_gl.s_probe_swap;
}

}  // namespace

}  // namespace glr

void gl_renderer_present_vram(int x, int y, int w, int h, int linear, int force_4_3) {
  if (!g_gl.s_ctx || !g_gl.s_raster_ok) return;
  flush_flat_batch();
  flush_tex_batch();
  if (g_gl.s_up_nrects) flush_cpu_upload();
  const int x1 = std::max(x, 0), y1 = std::max(y, 0);
  const int x2 = std::min(x + w - 1, kVW - 1), y2 = std::min(y + h - 1, kVH - 1);
  const bool empty = x1 > x2 || y1 > y2;
  gl_perf_present_enter();
  if (g_gl.s_force_present_remaining <= 0 && g_gl.s_last_present_path == 0 && x == g_gl.s_last_dx &&
      y == g_gl.s_last_dy && w == g_gl.s_last_dw && h == g_gl.s_last_dh) {
    const bool unchanged = empty || !gl_renderer_present_rect_dirty(x, y, w, h);
    if (unchanged && !skip_exception()) {
      ++g_gl.s_probe_skip;
      return;
    }
  }
  int dw, dh;
  const GlViewport vp = fit_window(force_4_3, &dw, &dh);
  const bool cover = covers(vp, dw, dh);
  if (!cover) clear_window_black(dw, dh);
  bool direct = false;
  if (blending_active() && w > 0 && h > 0) {
    interp_capture(g_gl.s_hr_fbo, x, y, w, h, linear, force_4_3, 0);
    hold_capture_native_fbo(g_gl.s_hr_fbo, x, y, w, h, force_4_3, linear);
    interp_present_source_interval();
  } else {
    if (g_gl.s_bezel_tex && !cover) present_bezel(dw, dh);
    present_target_quad(g_gl.s_hr_tex, kVW, kVH, x, y, w, h, linear, vp, 1);
    pres_record(0, x, y, w, h, vp.x, vp.y, vp.w, vp.h);
    hold_capture_drawable();
    swap_marked();
    direct = true;
  }
  if (!empty) {
    uint64_t bits = 0;
    for (int k = x1 / 16; k <= x2 / 16; ++k) bits |= uint64_t(1) << k;
    for (int j = y1 / 16; j <= y2 / 16; ++j) g_gl.s_present_dirty[j] &= ~bits;
  }
  if (g_gl.s_force_present_remaining > 0) --g_gl.s_force_present_remaining;
  g_gl.s_last_dx = x; g_gl.s_last_dy = y; g_gl.s_last_dw = w; g_gl.s_last_dh = h;
  g_gl.s_last_present_path = 0;
  if (direct) coh_record(8, x, y, x + w - 1, y + h - 1);
}

int gl_renderer_present_wide_fbo(int base, int y, int h, int linear) {
  if (!g_gl.s_ctx || !g_gl.s_raster_ok || g_gl.g_wide_w <= 0) return 0;
  const int slot = wide_slot_of(base);
  if (slot < 0) return 0;
  flush_flat_batch();
  flush_tex_batch();
  if (g_gl.s_up_nrects) flush_cpu_upload();
  const int y1 = std::max(y, 0), y2 = std::min(y + h - 1, kVH - 1);
  gl_perf_present_enter();
  if (g_gl.s_force_present_remaining <= 0 && g_gl.s_last_present_path == 1 && base == g_gl.s_last_dx &&
      y == g_gl.s_last_dy && g_gl.g_wide_w == g_gl.s_last_dw && h == g_gl.s_last_dh) {
    bool unchanged = true;
    for (int j = y1 / 16; y1 <= y2 && j <= y2 / 16; ++j)
      if (g_gl.s_present_dirty[j]) unchanged = false;
    if (unchanged && !skip_exception()) {
      ++g_gl.s_probe_skip;
      return 1;
    }
  }
  int dw, dh;
  const GlViewport vp = fit_window(0, &dw, &dh);
  wide_blit_center(g_gl.s_wide_fbo[slot], base);
  if (!covers(vp, dw, dh)) clear_window_black(dw, dh);
  if (!blending_active() || h <= 0) {
    present_target_quad(g_gl.s_wide_tex[slot], g_gl.g_wide_w, kVH, 0, y, g_gl.g_wide_w, h, linear, vp, 1);
    pres_record(1, base, y, g_gl.g_wide_w, h, vp.x, vp.y, vp.w, vp.h);
    hold_capture_drawable();
    swap_marked();
    coh_record(8, 0, y, g_gl.g_wide_w - 1, y + h - 1);
  } else {
    interp_capture(g_gl.s_wide_fbo[slot], 0, y, g_gl.g_wide_w, h, linear, 0, 1);
    hold_capture_native_fbo(g_gl.s_wide_fbo[slot], 0, y, g_gl.g_wide_w, h, 0, linear);
    interp_present_source_interval();
  }
  for (int j = y1 / 16; y1 <= y2 && j <= y2 / 16; ++j) g_gl.s_present_dirty[j] = 0;
  if (g_gl.s_force_present_remaining > 0) --g_gl.s_force_present_remaining;
  g_gl.s_last_dx = base; g_gl.s_last_dy = y; g_gl.s_last_dw = g_gl.g_wide_w; g_gl.s_last_dh = h;
  g_gl.s_last_present_path = 1;
  return 1;
}

void gl_renderer_present(const uint32_t* pixels, int width, int height, int smoothing,
                         int force_4_3, int crop) {
  if (!g_gl.s_ctx) return;
  interp_reset_state();
  int dw, dh;
  GlViewport vp = fit_window(force_4_3, &dw, &dh);
  clear_window_black(dw, dh);
  if (height >= 1 && height <= 191) {
    const int64_t p = int64_t(height) * vp.h;
    const int nh = p < 240 ? 1 : std::max<int64_t>(1, p / 240);
    vp.y += (vp.h - nh) / 2;
    vp.h = nh;
  }
  const bool cropping = crop > 0 && crop < width;
  if (cropping) vp.w = std::max<int64_t>(1, int64_t(crop) * vp.w / width);
  int sharp = 0;
  GLint filt = GL_NEAREST;
  if (smoothing) {
    if (g_gl.s_fmv_filter_cfg == 1) filt = GL_LINEAR;
    else if (g_gl.s_fmv_filter_cfg == 2) { filt = GL_LINEAR; sharp = 1; }
    else if (g_gl.s_fmv_filter_cfg == 3) { filt = GL_LINEAR; sharp = 2; }
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, g_gl.s_present_tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filt);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filt);
  if (pixels && width > 0 && height > 0) {
    if (width == g_gl.s_present_w && height == g_gl.s_present_h) {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    } else {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
      g_gl.s_present_w = width;
      g_gl.s_present_h = height;
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(vp.x, vp.y, vp.w, vp.h);
  glUseProgram(g_gl.s_present_prog);
  u1i(g_gl.L_pres.tex, 0);
  u1i(g_gl.L_pres.sharp, sharp);
  u1i(g_gl.L_pres.widen, 0);
  if (sharp) {
    u2f(g_gl.L_pres.tex_size, float(width), float(height));
    u2f(g_gl.L_pres.sharp_scale, float(vp.w) / float(std::max(width, 1)), float(vp.h) / float(std::max(height, 1)));
  }
  present_set_scanline(g_gl.L_pres.scanline, g_gl.L_pres.strength, g_gl.L_pres.lines, g_gl.L_pres.scale, height, height, vp.h);
  if (width > 0 && height > 0) {
    const float r = cropping ? float(crop) / float(width) : 1.0f;
    u4f(g_gl.L_pres.uv_rect, 0.5f / width, 0.5f / height, r - 0.5f / width, 1.0f - 0.5f / height);
  } else {
    u4f(g_gl.L_pres.uv_rect, 0, 0, 1, 1);
  }
  glBindVertexArray(g_gl.s_present_vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glUseProgram(0);
  pres_record(2, 0, 0, width, height, vp.x, vp.y, vp.w, vp.h);
  hold_capture_drawable();
  swap_marked();
  if (g_gl.s_force_present_remaining > 0) --g_gl.s_force_present_remaining;
  g_gl.s_last_present_path = 2;
}

void gl_renderer_present_blank() {
  if (!g_gl.s_ctx) return;
  interp_reset_state();
  int dw, dh;
  drawable_size(&dw, &dh);
  clear_window_black(dw, dh);
  pres_record(3, 0, 0, 0, 0, 0, 0, dw, dh);
  hold_capture_drawable();
  swap_marked();
  if (g_gl.s_force_present_remaining > 0) --g_gl.s_force_present_remaining;
  g_gl.s_last_present_path = 3;
}

// ---- Blending configuration and hold ---------------------------------------------------

void gl_renderer_set_interpolation(int enabled, double host_hz, double target_hz, double source_hz,
                                   int blend_mode) {
  double target = target_hz > 0 ? target_hz : host_hz;
  target = std::max(source_hz, target);
  int en = enabled && source_hz >= 1.0 && source_hz <= 1000.0 && target <= 1000.0 ? 1 : 0;
  g_gl.s_interp_diag = psx_switches().gl_interp_diag ? 1 : 0;
  const double new_target = en ? target : 0.0, new_source = en ? source_hz : 0.0;
  if (en != g_gl.s_interp_enabled || new_source != g_gl.s_interp_source_hz || new_target != g_gl.s_interp_target_hz)
    interp_reset_state();
  g_gl.s_interp_enabled = en;
  g_gl.s_interp_host_hz = host_hz;
  g_gl.s_interp_blend_mode = blend_mode == 1 ? 1 : 0;
  g_gl.s_interp_target_hz = new_target;
  g_gl.s_interp_source_hz = new_source;
  if (en)
    std::printf("tessarin: GL temporal frame blending enabled: %.1f presents/s from %.3f guest frames/s on the render thread (%s blend; no motion vectors)\n",
                target, source_hz, g_gl.s_interp_blend_mode ? "change-adaptive" : "linear");
  else
    std::printf("tessarin: GL temporal frame blending disabled (host %.1f Hz)\n", host_hz);
  std::fflush(stdout);
}

void gl_renderer_set_interpolation_suspended(int on) {
  on = on ? 1 : 0;
  if (on != g_gl.s_interp_suspended) interp_reset_state();
  g_gl.s_interp_suspended = on;
}

int gl_renderer_interpolation_owns_cadence() {
  return g_gl.s_ctx && g_gl.s_interp_enabled && !g_gl.s_interp_suspended ? 1 : 0;
}

void gl_renderer_interpolation_diag(int* enabled, int* suspended, int* valid, uint64_t* host_bits,
                                    uint64_t* target_bits, uint64_t* swaps) {
  if (enabled) *enabled = g_gl.s_interp_enabled;
  if (suspended) *suspended = g_gl.s_interp_suspended;
  if (valid) *valid = g_gl.s_interp_valid;
  if (host_bits) std::memcpy(host_bits, &g_gl.s_interp_host_hz, 8);
  if (target_bits) std::memcpy(target_bits, &g_gl.s_interp_target_hz, 8);
  if (swaps) *swaps = g_gl.s_interp_swaps;
}

int gl_renderer_present_hold_last() {
  if (!g_gl.s_ctx || !g_gl.s_win || g_gl.s_hold_kind == 0 || !g_gl.s_hold_tex) return 0;
  int dw, dh;
  drawable_size(&dw, &dh);
  if (dw <= 0 || dh <= 0) return 0;
  clear_window_black(dw, dh);
  if (g_gl.s_hold_kind == 1) {
    GlViewport vp{0, 0, dw, dh};
    const int64_t tw = g_gl.s_hold_tw, th = g_gl.s_hold_th;
    if (tw > 0 && th > 0 && tw * dh != th * dw) {
      if (tw * dh < th * dw) {
        const int w = int(std::max<int64_t>(1, tw * dh / th));
        vp = {(dw - w) / 2, 0, w, dh};
      } else {
        const int h = int(std::max<int64_t>(1, th * dw / tw));
        vp = {0, (dh - h) / 2, dw, h};
      }
    }
    present_target_quad(g_gl.s_hold_tex, g_gl.s_hold_tw, g_gl.s_hold_th, 0, 0, g_gl.s_hold_tw, g_gl.s_hold_th, 0, vp, 0);
    swap_marked();
    return 1;
  }
  const GlViewport vp = gl_present_fit(dw, dh, g_gl.s_aspect_num, g_gl.s_aspect_den, g_gl.s_hold_force_4_3);
  present_target_quad(g_gl.s_hold_tex, g_gl.s_hold_tw, g_gl.s_hold_th, 0, 0, g_gl.s_hold_tw, g_gl.s_hold_th, g_gl.s_hold_linear, vp, 1);
  hold_capture_drawable();
  swap_marked();
  return 1;
}

int gl_renderer_set_bezel(const uint8_t* rgba, int width, int height) {
  if (g_gl.s_bezel_tex && g_gl.s_ctx) glDeleteTextures(1, &g_gl.s_bezel_tex);
  g_gl.s_bezel_tex = 0;
  if (!rgba || width <= 0 || height <= 0) return 1;
  if (!g_gl.s_ctx || !g_gl.s_raster_ok) return 0;
  glActiveTexture(GL_TEXTURE0);
  g_gl.s_bezel_tex = make_tex(GL_RGBA8, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR);
  if (!g_gl.s_bezel_tex) return 0;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  return 1;
}

int gl_renderer_has_bezel() { return g_gl.s_bezel_tex ? 1 : 0; }
