// Operations on the high-resolution target: passes, blending, the mask
// stencil, uploads from CPU VRAM, read-back and the 24-bit policy.
#include "runtime/gpu/gpu_gl_internal.h"

using namespace glr;

namespace glr {

// ---- Target operations -------------------------------------------------------

void hr_begin(int use_area) {
  const int S = g_gl.s_scale;
  glBindFramebuffer(GL_FRAMEBUFFER, g_gl.s_hr_fbo);
  glViewport(0, 0, kVW * S, kVH * S);
  glEnable(GL_SCISSOR_TEST);
  if (use_area) {
    const int x1 = std::clamp(g_gl.s_area_x1, 0, kVW), y1 = std::clamp(g_gl.s_area_y1, 0, kVH);
    glScissor(x1 * S, y1 * S, std::max(0, g_gl.s_area_x2 - x1 + 1) * S,
              std::max(0, g_gl.s_area_y2 - y1 + 1) * S);
  }
}

void fill_segment(int x, int y, int w, int h, float r, float g, float b) {
  const int S = g_gl.s_scale;
  glScissor(x * S, y * S, w * S, h * S);
  glClearColor(r, g, b, 0.0f);
  glClearStencil(0);
  glStencilMask(0xFF);
  glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  pack_dirty_add(x, y, std::min(x + w - 1, kVW - 1), std::min(y + h - 1, kVH - 1));
}

void pack_flush() {
  if (!g_gl.s_pack_dirty.valid) return;
  const PackDirty r = g_gl.s_pack_dirty;
  g_gl.s_pack_dirty.valid = 0;
  coh_record(6, r.x1, r.y1, r.x2, r.y2);
  glBindFramebuffer(GL_FRAMEBUFFER, g_gl.s_raw_fbo);
  glViewport(0, 0, kVW, kVH);
  glEnable(GL_SCISSOR_TEST);
  glScissor(r.x1, r.y1, r.x2 - r.x1 + 1, r.y2 - r.y1 + 1);
  glDisable(GL_BLEND);
  glDisable(GL_STENCIL_TEST);
  glUseProgram(g_gl.s_pack_prog);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, g_gl.s_hr_tex);
  u1i(g_gl.L_pack_hr, 0);
  u1i(g_gl.L_pack_scale, g_gl.s_scale);
  glBindVertexArray(g_gl.s_empty_vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glUseProgram(0);
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void wide_blit_center(GLuint fbo, int base) {
  const int c = g_gl.g_wide_w - 2 * g_gl.g_wide_off;
  if (!g_gl.s_wide_fast || g_gl.g_wide_w <= 0 || c <= 0 || !fbo) return;
  const int S = g_gl.s_scale;
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, g_gl.s_hr_fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
  glBlitFramebuffer(base * S, 0, (base + c) * S, kVH * S, g_gl.g_wide_off * S, 0, (g_gl.g_wide_off + c) * S,
                    kVH * S, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Mask-bit stencil rule for one pass.
void stencil_rule(int set) {
  glEnable(GL_STENCIL_TEST);
  glStencilMask(1);
  if (g_gl.s_mask_check) {
    glStencilFunc(GL_EQUAL, 0, 1);
    glStencilOp(GL_KEEP, GL_KEEP, set ? GL_INVERT : GL_KEEP);
  } else {
    glStencilFunc(GL_ALWAYS, set ? 1 : 0, 1);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  }
}

void apply_psx_blend(int mode) {
  glEnable(GL_BLEND);
  switch (mode & 3) {
    case 0:
      g_gl_api.p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
      g_gl_api.p_glBlendColor(0.5f, 0.5f, 0.5f, 0.5f);
      g_gl_api.p_glBlendFuncSeparate(GL_CONSTANT_ALPHA, GL_CONSTANT_ALPHA, GL_ONE, GL_ZERO);
      break;
    case 1:
      g_gl_api.p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
      g_gl_api.p_glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ZERO);
      break;
    case 2:
      g_gl_api.p_glBlendEquationSeparate(GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_ADD);
      g_gl_api.p_glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ZERO);
      break;
    default:
      g_gl_api.p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
      g_gl_api.p_glBlendColor(0.25f, 0.25f, 0.25f, 0.25f);
      g_gl_api.p_glBlendFuncSeparate(GL_CONSTANT_ALPHA, GL_ONE, GL_ONE, GL_ZERO);
      break;
  }
}

void restore_draw_state() {
  glDisable(GL_BLEND);
  g_gl_api.p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glUseProgram(0);
  glBindVertexArray(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Blending leaves fractions of a 5-bit step in the 8-bit target (B/2 + F/2
// of an odd sum, F/4, a sum clamped at 255) where the console keeps whole
// steps; a later blend over such a pixel would then round differently. After
// a blended draw the same geometry is drawn again ANDing every colour
// channel with 0xF8, which cuts the drawn pixels back to whole steps and
// leaves every other pixel (already whole) as it was.
// `tex`: the bound vertex array is the texture batch's, else the flat one's.
void quantize_pass(bool tex, GLenum prim, int count) {
  const GLboolean blend = g_gl_api.p_glIsEnabled(GL_BLEND), stencil = g_gl_api.p_glIsEnabled(GL_STENCIL_TEST);
  GLint prev = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &prev);
  const QuantLocs& L = tex ? g_gl.L_qtex : g_gl.L_qgeo;
  glUseProgram(tex ? g_gl.s_qtex_prog : g_gl.s_qgeo_prog);
  u1f(L.xoff, g_gl.s_xv.xoff);
  u1f(L.xhalf, g_gl.s_xv.xhalf);
  u1f(L.xscale, g_gl.s_xv.xscale);
  u1f(L.xcenter, g_gl.s_xv.xcenter);
  u1i(L.exact, g_gl.s_xv.exact);
  glDisable(GL_BLEND);
  glDisable(GL_STENCIL_TEST);
  glEnable(GL_COLOR_LOGIC_OP);
  glLogicOp(GL_AND);
  glDrawArrays(prim, 0, count);
  glDisable(GL_COLOR_LOGIC_OP);
  if (blend) glEnable(GL_BLEND);
  if (stencil) glEnable(GL_STENCIL_TEST);
  glUseProgram(GLuint(prev));
}

// ---- Uploads, read-back, 24-bit policy ---------------------------------------

void flush_flat_batch();
void flush_tex_batch();
void flush_cpu_upload();
bool wide_fast_skip(float min_x, float max_x);

void flush_batches() {
  flush_flat_batch();
  flush_tex_batch();
}

void up_add(int x1, int y1, int x2, int y2) {
  x2 = std::min(x2, kVW - 1);
  y2 = std::min(y2, kVH - 1);
  if (x2 < x1 || y2 < y1) return;
  for (int i = 0; i < g_gl.s_up_nrects; ++i) {
    UpRect& R = g_gl.s_up_rects[i];
    if (x1 >= R.x1 && x2 <= R.x2 && y1 >= R.y1 && y2 <= R.y2) return;
    if (x1 <= R.x1 && x2 >= R.x2 && y1 <= R.y1 && y2 >= R.y2) {
      R = {x1, y1, x2, y2, 1};
      return;
    }
    if (y1 == R.y1 && y2 == R.y2 && x1 <= R.x2 + 1 && x2 >= R.x1 - 1) {
      R.x1 = std::min(R.x1, x1);
      R.x2 = std::max(R.x2, x2);
      return;
    }
    if (x1 == R.x1 && x2 == R.x2 && y1 <= R.y2 + 1 && y2 >= R.y1 - 1) {
      R.y1 = std::min(R.y1, y1);
      R.y2 = std::max(R.y2, y2);
      return;
    }
  }
  if (g_gl.s_up_nrects == 16) {
    if (!gl_path()) {
      UpRect b = {x1, y1, x2, y2, 1};
      for (int i = 0; i < 16; ++i) {
        b.x1 = std::min(b.x1, g_gl.s_up_rects[i].x1);
        b.y1 = std::min(b.y1, g_gl.s_up_rects[i].y1);
        b.x2 = std::max(b.x2, g_gl.s_up_rects[i].x2);
        b.y2 = std::max(b.y2, g_gl.s_up_rects[i].y2);
      }
      g_gl.s_up_rects[0] = b;
      g_gl.s_up_nrects = 1;
      return;
    }
    flush_cpu_upload();
  }
  g_gl.s_up_rects[g_gl.s_up_nrects++] = {x1, y1, x2, y2, 1};
}

void up_add_transfer(int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return;
  x &= 1023;
  y &= 511;
  w = std::min(w, kVW);
  h = std::min(h, kVH);
  const int w1 = std::min(w, kVW - x), h1 = std::min(h, kVH - y);
  up_add(x, y, x + w1 - 1, y + h1 - 1);
  if (w > w1) up_add(0, y, w - w1 - 1, y + h1 - 1);
  if (h > h1) up_add(x, 0, x + w1 - 1, h - h1 - 1);
  if (w > w1 && h > h1) up_add(0, 0, w - w1 - 1, h - h1 - 1);
}

void draw_quad_blit(float x1, float y1, float x2, float y2) {
  const float v[12] = {x1, y1, x2, y1, x1, y2, x2, y1, x1, y2, x2, y2};
  glBindBuffer(GL_ARRAY_BUFFER, g_gl.s_blit_vbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof(v), v, GL_STREAM_DRAW);
  glDrawArrays(GL_TRIANGLES, 0, 6);
}

uint64_t perf_now() { return SDL_GetPerformanceCounter(); }

void flush_cpu_upload() {
  if (!gl_path() || g_gl.s_up_nrects == 0) return;
  flush_batches();
  const bool perf_diag = psx_switches().runtime_perf_diag;
  const uint64_t t0 = perf_diag ? perf_now() : 0;
  UpRect rects[16];
  const int n = g_gl.s_up_nrects;
  std::memcpy(rects, g_gl.s_up_rects, sizeof(UpRect) * n);
  g_gl.s_up_nrects = 0;
  uint64_t conv_ticks = 0, up_ticks = 0, pixels = 0;
  for (int i = 0; i < n; ++i) {
    const UpRect& r = rects[i];
    const int w = r.x2 - r.x1 + 1, h = r.y2 - r.y1 + 1;
    coh_record(1, r.x1, r.y1, r.x2, r.y2);
    const uint64_t c0 = perf_diag ? perf_now() : 0;
    for (int yy = 0; yy < h; ++yy) {
      const uint16_t* src = g_gl.s_vram + size_t(r.y1 + yy) * kVW + r.x1;
      uint8_t* d = g_gl.s_conv + size_t(yy) * w * 4;
      for (int xx = 0; xx < w; ++xx) {
        const uint16_t p = src[xx];
        d[0] = uint8_t((p & 31) * 8);
        d[1] = uint8_t(((p >> 5) & 31) * 8);
        d[2] = uint8_t(((p >> 10) & 31) * 8);
        d[3] = (p & 0x8000) ? 255 : 0;
        d += 4;
      }
    }
    const uint64_t c1 = perf_diag ? perf_now() : 0;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, g_gl.s_up_tex);
    glTexSubImage2D(GL_TEXTURE_2D, 0, r.x1, r.y1, w, h, GL_RGBA, GL_UNSIGNED_BYTE, g_gl.s_conv);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, kVW);
    glBindTexture(GL_TEXTURE_2D, g_gl.s_raw_tex);
    glTexSubImage2D(GL_TEXTURE_2D, 0, r.x1, r.y1, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT,
                    g_gl.s_vram + size_t(r.y1) * kVW + r.x1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (perf_diag) {
      conv_ticks += c1 - c0;
      up_ticks += perf_now() - c1;
    }
    pixels += uint64_t(w) * h;
  }
  const int S = g_gl.s_scale;
  glBindFramebuffer(GL_FRAMEBUFFER, g_gl.s_hr_fbo);
  glViewport(0, 0, kVW * S, kVH * S);
  glEnable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glUseProgram(g_gl.s_blit_prog);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, g_gl.s_up_tex);
  u1i(g_gl.L_blit.src, 0);
  u1i(g_gl.L_blit.maskset, 0);
  u1i(g_gl.L_blit.src_div, S);
  u2i(g_gl.L_blit.src_off, 0, 0);
  glBindVertexArray(g_gl.s_blit_vao);
  glEnable(GL_STENCIL_TEST);
  glStencilMask(1);
  glStencilFunc(GL_ALWAYS, 0, 1);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  for (int i = 0; i < n; ++i) {
    const UpRect& r = rects[i];
    glScissor(r.x1 * S, r.y1 * S, (r.x2 - r.x1 + 1) * S, (r.y2 - r.y1 + 1) * S);
    glStencilFunc(GL_ALWAYS, 0, 1);
    u1i(g_gl.L_blit.stp_pass, 1);
    draw_quad_blit(float(r.x1), float(r.y1), float(r.x2 + 1), float(r.y2 + 1));
    glStencilFunc(GL_ALWAYS, 1, 1);
    u1i(g_gl.L_blit.stp_pass, 2);
    draw_quad_blit(float(r.x1), float(r.y1), float(r.x2 + 1), float(r.y2 + 1));
  }
  restore_draw_state();
  if (perf_diag) {
    g_gl.s_rt_up_diag[0] += 1;
    g_gl.s_rt_up_diag[1] += uint64_t(n);
    g_gl.s_rt_up_diag[2] += pixels;
    g_gl.s_rt_up_diag[3] += conv_ticks;
    g_gl.s_rt_up_diag[4] += up_ticks;
    g_gl.s_rt_up_diag[5] += perf_now() - t0;
  }
}

void ensure_cpu() {
  flush_batches();
  if (gl_path()) {
    if (g_gl.s_up_nrects) flush_cpu_upload();
    if (g_gl.s_pack_dirty.valid) pack_flush();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g_gl.s_raw_fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 2);
    glReadPixels(0, 0, kVW, kVH, GL_RED_INTEGER, GL_UNSIGNED_SHORT, g_gl.s_vram);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  }
  g_gl.s_gpu_dirty = 0;
  coherence_ring_write(7, 0, 0, 1023, 511);
}

// Before a CPU read: bring the CPU array up to date unless it is the authority.
void cpu_read_sync() {
  if (g_gl.s_raster_ok && g_gl.s_gpu_dirty) {
    if (g_gl.s_cpu_auth_dual || g_psx_hooks.netplay_active())
      g_gl.s_gpu_dirty = 0;
    else
      ensure_cpu();
  }
}

void depth24_upload_policy() {
  const int depth24 = gpu_display_is_depth24() ? 1 : 0;
  if (depth24 && !g_gl.s_depth24_skip_up) {
    if (gl_path() && g_gl.s_gpu_dirty) {
      if (g_gl.s_cpu_auth_dual || g_psx_hooks.netplay_active())
        g_gl.s_gpu_dirty = 0;
      else
        ensure_cpu();
    }
    g_gl.s_up_nrects = 0;
    s_d24_skip_fb.valid = 0;
  } else if (!depth24 && g_gl.s_depth24_skip_up) {
    if (gl_path() && s_d24_skip_fb.valid) {
      flush_batches();
      const int S = g_gl.s_scale;
      const int x1 = std::clamp(s_d24_skip_fb.x1, 0, kVW - 1), y1 = std::clamp(s_d24_skip_fb.y1, 0, kVH - 1);
      const int x2 = std::clamp(s_d24_skip_fb.x2, 0, kVW - 1), y2 = std::clamp(s_d24_skip_fb.y2, 0, kVH - 1);
      if (x1 <= x2 && y1 <= y2) {
        glDisable(GL_BLEND);
        glDisable(GL_STENCIL_TEST);
        hr_begin(0);
        glScissor(x1 * S, y1 * S, (x2 - x1 + 1) * S, (y2 - y1 + 1) * S);
        glClearColor(0, 0, 0, 0);
        glClearStencil(0);
        glStencilMask(0xFF);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        // The packed image follows from the cleared target at the next pack.
        restore_draw_state();
        pack_dirty_add(x1, y1, x2, y2);
        present_dirty_mark(x1, y1, x2, y2);
      }
      s_d24_skip_fb.valid = 0;
    }
    if (gl_path() && g_gl.s_up_nrects) flush_cpu_upload();
    gpu_depth24_upload_span_reset();
    reset_present_memory();
  }
  g_gl.s_depth24_skip_up = depth24;
}

}  // namespace glr
