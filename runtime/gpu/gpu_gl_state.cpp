// The OpenGL renderer's state, its coherence log and present-dirty map, and
// the GL object helpers the other parts share.
#include "runtime/gpu/gpu_gl_internal.h"

using namespace glr;

int g_ws_bd_phase_mode = 1;
int g_ws_bd_phase_thresh = 24;
int g_bdg_applied = 0, g_bdg_prims = 0, g_bdg_clearx = -999999, g_bdg_cur = 0, g_bdg_base = 0,
    g_bdg_w = 0, g_bdg_off = 0;

namespace glr {

GlRenderer g_gl;

bool gl_path() { return g_gl.s_raster_ok && g_gl.s_ctx; }

// ---- Coherence log and present-dirty map -----------------------------------

void coherence_ring_write(int kind, int x1, int y1, int x2, int y2) {
  if (!g_gl.s_coh_ring) {
    g_gl.s_coh_ring = static_cast<CoherenceEntry*>(std::calloc(65536, sizeof(CoherenceEntry)));
    if (!g_gl.s_coh_ring) return;
  }
  CoherenceEntry& e = g_gl.s_coh_ring[g_gl.s_coh_seq & 65535];
  e.frame = static_cast<uint32_t>(s_frame_count);
  e.kind = static_cast<uint8_t>(kind);
  e.x1 = static_cast<int16_t>(x1);
  e.y1 = static_cast<int16_t>(y1);
  e.x2 = static_cast<int16_t>(x2);
  e.y2 = static_cast<int16_t>(y2);
  ++g_gl.s_coh_seq;
}

void present_dirty_mark(int x1, int y1, int x2, int y2) {
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, kVW - 1);
  y2 = std::min(y2, kVH - 1);
  if (x1 > x2 || y1 > y2) return;
  uint64_t bits = 0;
  for (int k = x1 / 16; k <= x2 / 16; ++k) bits |= uint64_t(1) << k;
  for (int j = y1 / 16; j <= y2 / 16; ++j) g_gl.s_present_dirty[j] |= bits;
  ++g_gl.s_probe_dirty_marks;
}

// coh = coherence: logs the event and marks what it changed on screen.
void coh_record(int kind, int x1, int y1, int x2, int y2) {
  coherence_ring_write(kind, x1, y1, x2, y2);
  if (kind == 1 || kind == 2 || kind == 4 || kind == 5) present_dirty_mark(x1, y1, x2, y2);
}

void present_dirty_all() {
  for (auto& w : g_gl.s_present_dirty) w = ~uint64_t(0);
}

void pack_dirty_add(int x1, int y1, int x2, int y2) {
  if (x1 > x2 || y1 > y2) return;
  if (!g_gl.s_pack_dirty.valid) {
    g_gl.s_pack_dirty = {x1, y1, x2, y2, 1};
  } else {
    g_gl.s_pack_dirty.x1 = std::min(g_gl.s_pack_dirty.x1, x1);
    g_gl.s_pack_dirty.y1 = std::min(g_gl.s_pack_dirty.y1, y1);
    g_gl.s_pack_dirty.x2 = std::max(g_gl.s_pack_dirty.x2, x2);
    g_gl.s_pack_dirty.y2 = std::max(g_gl.s_pack_dirty.y2, y2);
  }
}

void interp_reset_state() {
  g_gl.s_interp_valid = 0;
  g_gl.s_interp_w = g_gl.s_interp_h = 0;
  g_gl.s_interp_source_path = -1;
  g_psx_hooks.frame_interpolation_schedule_reset(&g_gl.s_interp_schedule);
}

void reset_present_memory() {
  g_gl.s_last_present_path = -1;
  g_gl.s_force_present_remaining = 8;
  g_gl.s_hold_kind = 0;
  interp_reset_state();
  present_dirty_all();
}

// ---- Object helpers ----------------------------------------------------------

namespace {

GLuint compile_shader(GLenum kind, const char* src) {
  GLuint sh = glCreateShader(kind);
  glShaderSource(sh, 1, &src, nullptr);
  glCompileShader(sh);
  GLint ok = 0;
  glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1025] = {0};
    glGetShaderInfoLog(sh, 1024, nullptr, log);
    std::printf("tessarin: GL shader compile failed: %s\n", log);
    std::fflush(stdout);
    glDeleteShader(sh);
    return 0;
  }
  return sh;
}

}  // namespace

GLuint build_program_ex(const std::string& vs_src, const std::string& fs_src, int dual) {
  GLuint vs = compile_shader(GL_VERTEX_SHADER, vs_src.c_str());
  if (!vs) return 0;
  GLuint fs = compile_shader(GL_FRAGMENT_SHADER, fs_src.c_str());
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  if (dual) {
    glBindFragDataLocationIndexed(p, 0, 0, "frag");
    glBindFragDataLocationIndexed(p, 0, 1, "blend_factor");
  }
  glLinkProgram(p);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1025] = {0};
    glGetProgramInfoLog(p, 1024, nullptr, log);
    std::printf("tessarin: GL program link failed: %s\n", log);
    std::fflush(stdout);
    return 0;
  }
  return p;
}

int make_fbo(GLuint* fbo, GLuint tex, GLuint rb) {
  glGenFramebuffers(1, fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, *fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  if (rb) glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb);
  GLenum st = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (st != GL_FRAMEBUFFER_COMPLETE) {
    std::printf("tessarin: GL FBO incomplete (0x%X)\n", st);
    std::fflush(stdout);
    return 0;
  }
  return 1;
}

GLuint make_tex(GLint ifmt, int w, int h, GLenum fmt, GLenum type, GLint filter) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (w > 0 && h > 0) glTexImage2D(GL_TEXTURE_2D, 0, ifmt, w, h, 0, fmt, type, nullptr);
  return t;
}

namespace {

void hold_ensure_tex(int w, int h) {
  if (!g_gl.s_hold_tex) {
    g_gl.s_hold_tex = make_tex(GL_RGBA8, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST);
    glGenFramebuffers(1, &g_gl.s_hold_fbo);
    g_gl.s_hold_tw = g_gl.s_hold_th = 0;
  }
  if (w != g_gl.s_hold_tw || h != g_gl.s_hold_th) {
    glBindTexture(GL_TEXTURE_2D, g_gl.s_hold_tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, g_gl.s_hold_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g_gl.s_hold_tex, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g_gl.s_hold_tw = w;
    g_gl.s_hold_th = h;
  }
}

}  // namespace

void hold_capture_native_fbo(GLuint fbo, int x, int y, int w, int h, int force_4_3, int linear) {
  if (!g_gl.s_ctx || !fbo || w <= 0 || h <= 0) return;
  const int S = g_gl.s_scale > 0 ? g_gl.s_scale : 1;
  hold_ensure_tex(S * w, S * h);
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_gl.s_hold_fbo);
  glBlitFramebuffer(x * S, y * S, (x + w) * S, (y + h) * S, 0, 0, S * w, S * h,
                    GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  g_gl.s_hold_kind = 2;
  g_gl.s_hold_force_4_3 = force_4_3;
  g_gl.s_hold_linear = linear;
}

void drawable_size(int* w, int* h) {
  *w = *h = 0;
  if (g_gl.s_win) SDL_GL_GetDrawableSize(g_gl.s_win, w, h);
}

void hold_capture_drawable() {
  if (!g_gl.s_ctx || !g_gl.s_win) return;
  int dw, dh;
  drawable_size(&dw, &dh);
  if (dw <= 0 || dh <= 0) return;
  hold_ensure_tex(dw, dh);
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_gl.s_hold_fbo);
  glBlitFramebuffer(0, 0, dw, dh, 0, 0, dw, dh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  g_gl.s_hold_kind = 1;
  g_gl.s_hold_force_4_3 = 0;
  g_gl.s_hold_linear = 0;
}

void pres_record(int kind, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) {
  if (!g_gl.s_pres_ring) {
    g_gl.s_pres_ring = static_cast<GlPresEntry*>(std::calloc(4096, sizeof(GlPresEntry)));
    if (!g_gl.s_pres_ring) return;
  }
  GlPresEntry e{};
  e.frame = static_cast<uint32_t>(s_frame_count);
  e.ticks = SDL_GetTicks();
  e.kind = static_cast<uint8_t>(kind);
  e.sx = uint16_t(sx); e.sy = uint16_t(sy); e.sw = uint16_t(sw); e.sh = uint16_t(sh);
  e.dx = uint16_t(dx); e.dy = uint16_t(dy); e.dw = uint16_t(dw); e.dh = uint16_t(dh);
  if (psx_switches().gl_present_probe && g_gl.s_ctx) {
    e.gl_error = static_cast<uint16_t>(glGetError());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (dw > 0 && dh > 0) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
      glReadPixels(dx + dw / 2, dy + dh / 2, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, e.win_rgb);
    }
    if (kind == 0 && sw > 0 && sh > 0 && g_gl.s_hr_fbo) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, g_gl.s_hr_fbo);
      glReadPixels(g_gl.s_scale * (sx + sw / 2), g_gl.s_scale * (sy + sh / 2), 1, 1, GL_RGB,
                   GL_UNSIGNED_BYTE, e.src_rgb);
      e.src_sampled = 1;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
  }
  g_gl.s_pres_ring[g_gl.s_pres_seq & 4095] = e;
  ++g_gl.s_pres_seq;
}

}  // namespace glr
