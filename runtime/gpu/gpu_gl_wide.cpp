// Native-wide surfaces of the OpenGL renderer.
#include "runtime/gpu/gpu_gl_internal.h"

using namespace glr;

// ---- Native-wide surfaces ------------------------------------------------------------

namespace glr {

namespace {

void wide_free_all() {
  for (int i = 0; i < 4; ++i) {
    if (g_gl.s_ctx) {
      if (g_gl.s_wide_fbo[i]) glDeleteFramebuffers(1, &g_gl.s_wide_fbo[i]);
      if (g_gl.s_wide_tex[i]) glDeleteTextures(1, &g_gl.s_wide_tex[i]);
      if (g_gl.s_wide_rb[i]) glDeleteRenderbuffers(1, &g_gl.s_wide_rb[i]);
    }
    g_gl.s_wide_fbo[i] = g_gl.s_wide_tex[i] = g_gl.s_wide_rb[i] = 0;
    g_gl.s_wide_base[i] = -1;
  }
  g_gl.g_wide_cur = 0;
}

GLuint wide_fbo_for(int base) {
  if (g_gl.g_wide_w <= 0) return 0;
  for (int i = 0; i < 4; ++i)
    if (g_gl.s_wide_fbo[i] && g_gl.s_wide_base[i] == base) return g_gl.s_wide_fbo[i];
  for (int i = 0; i < 4; ++i) {
    if (g_gl.s_wide_fbo[i]) continue;
    const int S = g_gl.s_scale;
    const uint64_t t0 = perf_now();
    GLuint tex = make_tex(GL_RGBA8, S * g_gl.g_wide_w, kVH * S, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST);
    GLuint rb = 0;
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, S * g_gl.g_wide_w, kVH * S);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    GLuint fbo = 0;
    if (!make_fbo(&fbo, tex, rb)) {
      glDeleteFramebuffers(1, &fbo);
      glDeleteTextures(1, &tex);
      glDeleteRenderbuffers(1, &rb);
      return 0;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glClearStencil(0);
    glStencilMask(0xFF);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g_gl.s_wide_fbo[i] = fbo;
    g_gl.s_wide_tex[i] = tex;
    g_gl.s_wide_rb[i] = rb;
    g_gl.s_wide_base[i] = base;
    ++g_gl.s_cw_fbo_creates;
    g_gl.s_cw_wide_ms += double(perf_now() - t0) * 1000.0 / double(SDL_GetPerformanceFrequency());
    return fbo;
  }
  return 0;
}

}  // namespace

int wide_slot_of(int base) {
  for (int i = 0; i < 4; ++i)
    if (g_gl.s_wide_fbo[i] && g_gl.s_wide_base[i] == base) return i;
  return -1;
}

void glb_wide_configure(int w, int m) {
  if (!gl_path()) return;
  flush_tex_batch();
  ++g_gl.s_cw_wide_cfgs;
  if (w <= 0) {
    wide_free_all();
    g_gl.g_wide_w = g_gl.g_wide_off = 0;
    return;
  }
  if (w != g_gl.g_wide_w) wide_free_all();
  g_gl.g_wide_w = w;
  g_gl.g_wide_off = m;
}

void glb_wide_set_target(int base) {
  if (!gl_path()) {
    g_gl.g_wide_cur = 0;
    return;
  }
  flush_tex_batch();
  ++g_gl.s_cw_wide_sets;
  g_gl.g_wide_cur = wide_fbo_for(base);
  g_gl.g_wide_cur_base = base;
}

void glb_wide_disable_target() {
  flush_tex_batch();
  g_gl.g_wide_cur = 0;
}

namespace {

void wide_clear_cols(int base, int y, int h, uint16_t c, int x0, int x1) {
  const GLuint fbo = wide_fbo_for(base);
  if (!fbo) return;
  const int S = g_gl.s_scale;
  const int r0 = std::clamp(y * S, 0, kVH * S), r1 = std::clamp((y + h) * S, 0, kVH * S);
  if (r1 <= r0 || x1 <= x0) return;
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glEnable(GL_SCISSOR_TEST);
  glScissor(x0, r0, x1 - x0, r1 - r0);
  glClearColor((c & 31) / 31.0f, ((c >> 5) & 31) / 31.0f, ((c >> 10) & 31) / 31.0f,
               (c & 0x8000) ? 1.0f : 0.0f);
  glClearStencil((c & 0x8000) ? 1 : 0);
  glStencilMask(0xFF);
  glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  restore_draw_state();
  ++g_gl.s_cw_wide_clears;
}

}  // namespace

void glb_wide_clear(int base, int y, int h, uint16_t c) {
  if (!gl_path() || g_gl.s_ws_ablate == 1) return;
  flush_tex_batch();
  wide_clear_cols(base, y, h, c, 0, g_gl.s_scale * g_gl.g_wide_w);
}

void glb_wide_clear_margins(int base, int y, int h, uint16_t c, int sides) {
  if (!gl_path() || g_gl.s_ws_ablate == 1 || g_gl.g_wide_off <= 0 || 2 * g_gl.g_wide_off * g_gl.s_scale >= g_gl.g_wide_w * g_gl.s_scale)
    return;
  flush_tex_batch();
  const int S = g_gl.s_scale;
  if (sides & 1) wide_clear_cols(base, y, h, c, 0, g_gl.g_wide_off * S);
  if (sides & 2) wide_clear_cols(base, y, h, c, (g_gl.g_wide_w - g_gl.g_wide_off) * S, g_gl.g_wide_w * S);
}

namespace {

int wide_read_rows(GLuint fbo, uint32_t* out, int pitch, int r0, int r1) {
  const int W = g_gl.s_scale * g_gl.g_wide_w;
  std::vector<uint8_t> buf(size_t(W) * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (int r = r0; r < r1; ++r) {
    glReadPixels(0, r, W, 1, GL_BGRA, GL_UNSIGNED_BYTE, buf.data());
    uint32_t* o = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + std::ptrdiff_t(r - r0) * pitch);
    // Widened like every other read-out (whole steps are stored as c * 8).
    for (int c = 0; c < W; ++c) {
      const uint8_t* s = buf.data() + size_t(c) * 4;
      o[c] = 0xFF000000u | widen8(s[2]) << 16 | widen8(s[1]) << 8 | widen8(s[0]);
    }
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return W * (r1 - r0);
}

}  // namespace

int glb_render_wide_display(uint32_t* out, int pitch, int base, int y, int h) {
  if (!gl_path() || g_gl.g_wide_w <= 0 || !out) return 0;
  const int slot = wide_slot_of(base);
  if (slot < 0) return 0;
  flush_tex_batch();
  flush_flat_batch();
  if (g_gl.s_up_nrects) flush_cpu_upload();
  wide_blit_center(g_gl.s_wide_fbo[slot], base);
  glFinish();
  const int S = g_gl.s_scale;
  const int r0 = std::clamp(y * S, 0, kVH * S), r1 = std::clamp((y + h) * S, 0, kVH * S);
  if (r1 <= r0) return 0;
  return wide_read_rows(g_gl.s_wide_fbo[slot], out, pitch, r0, r1);
}

int glb_wide_dump_full(uint32_t* out, int max, int* ow, int* oh, int base) {
  if (!gl_path() || g_gl.g_wide_w <= 0 || !out) return 0;
  const int slot = wide_slot_of(base);
  if (slot < 0) return 0;
  flush_tex_batch();
  flush_flat_batch();
  if (g_gl.s_up_nrects) flush_cpu_upload();
  wide_blit_center(g_gl.s_wide_fbo[slot], base);
  glFinish();
  const int W = g_gl.s_scale * g_gl.g_wide_w, H = kVH * g_gl.s_scale;
  int rows = H;
  if (max > 0 && int64_t(max) < int64_t(W) * H) rows = max / W;
  if (rows < 1) return 0;
  if (ow) *ow = W;
  if (oh) *oh = H;
  return wide_read_rows(g_gl.s_wide_fbo[slot], out, W * 4, 0, rows);
}

}  // namespace glr
