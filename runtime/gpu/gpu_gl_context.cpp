// The OpenGL context: entry points looked up through SDL, the GL objects,
// and the renderer's settings.
#include "runtime/gpu/gpu_gl_internal.h"

using namespace glr;

GlEntryPoints g_gl_api{};

// ---- Context -------------------------------------------------------------------------

namespace glr {

namespace {

bool load_entry_points() {
  bool ok = true;
#define GL_LOAD_REQ(type, name)                                                  \
  g_gl_api.p_##name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name));      \
  if (!g_gl_api.p_##name) ok = false;
#define GL_LOAD_OPT(type, name) g_gl_api.p_##name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name));
  GL_CORE11(GL_LOAD_REQ)
  GL_REQUIRED_EXT(GL_LOAD_REQ)
  GL_OPTIONAL_EXT(GL_LOAD_OPT)
#undef GL_LOAD_REQ
#undef GL_LOAD_OPT
  return ok;
}

void setup_attrib(GLuint loc, int n, int stride, int offset) {
  glEnableVertexAttribArray(loc);
  glVertexAttribPointer(loc, n, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(intptr_t(offset)));
}

// A vertex array over its own buffer whose float attributes 0..N-1 are packed
// in order, `floats` per vertex.
template <size_t N>
void make_vertex_array(GLuint* vao, GLuint* vbo, const int (&sizes)[N], int floats) {
  glGenVertexArrays(1, vao);
  glGenBuffers(1, vbo);
  glBindVertexArray(*vao);
  glBindBuffer(GL_ARRAY_BUFFER, *vbo);
  int off = 0;
  for (size_t i = 0; i < N; ++i) {
    setup_attrib(GLuint(i), sizes[i], floats * 4, off);
    off += sizes[i] * 4;
  }
}

void init_fail() {
  std::printf("tessarin: GL pipeline init failed \xE2\x80\x94 falling back to software renderer\n");
  std::fflush(stdout);
  if (g_gl.s_ctx) SDL_GL_DeleteContext(g_gl.s_ctx);
  g_gl.s_ctx = nullptr;
  g_gl.s_raster_ok = 0;
}

void apply_swap_interval() {
  if (SDL_GL_SetSwapInterval(g_gl.s_swap_interval) != 0 && g_gl.s_swap_interval < 0) {
    g_gl.s_swap_interval = 1;
    SDL_GL_SetSwapInterval(1);
  }
}

bool build_objects() {
  g_gl.s_present_tex = make_tex(GL_RGBA8, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST);
  const std::string pvs = kPresentVS;
  g_gl.s_present_prog = build_program_ex(pvs, with_header(kScanlineFn, kPresentFSBody), 0);
  g_gl.s_interp_prog = build_program_ex(pvs, with_header(kScanlineFn, kInterpFSBody), 0);
  if (!g_gl.s_present_prog || !g_gl.s_interp_prog) return false;
  glGenVertexArrays(1, &g_gl.s_present_vao);
  auto loc = [](GLuint p, const char* n) { return glGetUniformLocation(p, n); };
  g_gl.L_pres = {loc(g_gl.s_present_prog, "u_tex"),        loc(g_gl.s_present_prog, "u_uv_rect"),
            loc(g_gl.s_present_prog, "u_tex_size"),   loc(g_gl.s_present_prog, "u_sharp_scale"),
            loc(g_gl.s_present_prog, "u_sharp"),      loc(g_gl.s_present_prog, "u_scanline"),
            loc(g_gl.s_present_prog, "u_scanline_strength"), loc(g_gl.s_present_prog, "u_scanline_lines"),
            loc(g_gl.s_present_prog, "u_scanline_scale"), loc(g_gl.s_present_prog, "u_widen")};
  g_gl.L_int = {loc(g_gl.s_interp_prog, "u_scanline"), loc(g_gl.s_interp_prog, "u_scanline_strength"),
           loc(g_gl.s_interp_prog, "u_scanline_lines"), loc(g_gl.s_interp_prog, "u_scanline_scale"),
           loc(g_gl.s_interp_prog, "u_prev"), loc(g_gl.s_interp_prog, "u_curr"),
           loc(g_gl.s_interp_prog, "u_alpha"), loc(g_gl.s_interp_prog, "u_uv_rect"),
           loc(g_gl.s_interp_prog, "u_blend_mode"), loc(g_gl.s_interp_prog, "u_widen")};
  for (auto& t : g_gl.s_interp_tex) t = make_tex(GL_RGBA8, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST);
  g_gl.s_scale = g_gl.s_req_scale;
  const int S = g_gl.s_scale;
  for (int v = 0; v < 2; ++v) {
    const char* def = v ? kExactOn : kExactOff;
    g_gl.s_geo_progs[v] = build_program_ex(with_header(kStretchFn, kGeoVSBody), with_header(def, kWalkFn, kGeoFSBody), 0);
    g_gl.s_tex_progs[v] = build_program_ex(with_header(kStretchFn, kTexVSBody), with_header(def, kWalkFn, kTexFSBody), 1);
    if (!g_gl.s_geo_progs[v] || !g_gl.s_tex_progs[v]) return false;
  }
  g_gl.s_geo_prog = g_gl.s_geo_progs[1];
  g_gl.s_tex_prog = g_gl.s_tex_progs[1];
  g_gl.s_qgeo_prog = build_program_ex(with_header(kStretchFn, kGeoVSBody), kQuantFS, 0);
  g_gl.s_qtex_prog = build_program_ex(with_header(kStretchFn, kTexVSBody), kQuantFS, 0);
  if (!g_gl.s_qgeo_prog || !g_gl.s_qtex_prog) return false;
  g_gl.s_blit_prog = build_program_ex(kBlitVS, kBlitFS, 0);
  g_gl.s_pack_prog = build_program_ex(kFullVS, kPackFS, 0);
  g_gl.s_stencil_prog = build_program_ex(kFullVS, kStencilFS, 0);
  if (!g_gl.s_geo_prog || !g_gl.s_tex_prog || !g_gl.s_blit_prog || !g_gl.s_pack_prog || !g_gl.s_stencil_prog) return false;
  if (!g_gl.s_conv) g_gl.s_conv = static_cast<uint8_t*>(std::malloc(2u << 20));
  if (!g_gl.s_fb) g_gl.s_fb = static_cast<float*>(std::malloc(sizeof(float) * kGeoF * kBatchVerts));
  if (!g_gl.s_tb) g_gl.s_tb = static_cast<float*>(std::malloc(sizeof(float) * kTexF * kBatchVerts));
  if (!g_gl.s_conv || !g_gl.s_fb || !g_gl.s_tb) return false;
  g_gl.s_hr_tex = make_tex(GL_RGBA8, kVW * S, kVH * S, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST);
  g_gl.s_scratch_tex = make_tex(GL_RGBA8, kVW * S, kVH * S, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST);
  g_gl.s_up_tex = make_tex(GL_RGBA8, kVW, kVH, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST);
  g_gl.s_raw_tex = make_tex(GL_R16UI, kVW, kVH, GL_RED_INTEGER, GL_UNSIGNED_SHORT, GL_NEAREST);
  const uint32_t zero = 0;
  glBindTexture(GL_TEXTURE_2D, g_gl.s_up_tex);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &zero);
  glBindTexture(GL_TEXTURE_2D, g_gl.s_raw_tex);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RED_INTEGER, GL_UNSIGNED_SHORT, &zero);
  glFinish();
  glGenRenderbuffers(1, &g_gl.s_hr_rb);
  glBindRenderbuffer(GL_RENDERBUFFER, g_gl.s_hr_rb);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kVW * S, kVH * S);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  if (!make_fbo(&g_gl.s_hr_fbo, g_gl.s_hr_tex, g_gl.s_hr_rb)) return false;
  if (!make_fbo(&g_gl.s_raw_fbo, g_gl.s_raw_tex, 0)) return false;
  if (!make_fbo(&g_gl.s_scratch_fbo, g_gl.s_scratch_tex, 0)) return false;
  for (int v = 0; v < 2; ++v) {
    const GLuint tp = g_gl.s_tex_progs[v], gp = g_gl.s_geo_progs[v];
    g_gl.L_tex_v[v] = {loc(tp, "u_vram"),   loc(tp, "u_semipass"), loc(tp, "u_semimode"), loc(tp, "u_twin"),
                  loc(tp, "u_maskset"), loc(tp, "u_filter"),  loc(tp, "u_shift"),    loc(tp, "u_xoff"),
                  loc(tp, "u_xhalf"),  loc(tp, "u_xscale"),   loc(tp, "u_xcenter"),  loc(tp, "u_exact"),
                  loc(tp, "u_exact_dx")};
    g_gl.L_geo_v[v] = {loc(gp, "u_shift"),  loc(gp, "u_xoff"),  loc(gp, "u_xhalf"),   loc(gp, "u_xscale"),
                  loc(gp, "u_xcenter"), loc(gp, "u_exact"), loc(gp, "u_exact_dx")};
  }
  g_gl.L_tex = g_gl.L_tex_v[1];
  g_gl.L_blit = {loc(g_gl.s_blit_prog, "u_src"), loc(g_gl.s_blit_prog, "u_stp_pass"), loc(g_gl.s_blit_prog, "u_maskset"),
            loc(g_gl.s_blit_prog, "u_src_div"), loc(g_gl.s_blit_prog, "u_src_off"), loc(g_gl.s_blit_prog, "u_shift")};
  g_gl.L_geo = g_gl.L_geo_v[1];
  for (auto [prog, L] : {std::pair<GLuint, QuantLocs*>{g_gl.s_qgeo_prog, &g_gl.L_qgeo}, {g_gl.s_qtex_prog, &g_gl.L_qtex}})
    *L = {loc(prog, "u_shift"), loc(prog, "u_xoff"), loc(prog, "u_xhalf"), loc(prog, "u_xscale"),
          loc(prog, "u_xcenter"), loc(prog, "u_exact")};
  g_gl.L_pack_hr = loc(g_gl.s_pack_prog, "u_hr");
  g_gl.L_pack_scale = loc(g_gl.s_pack_prog, "u_scale");
  g_gl.L_stencil_src = loc(g_gl.s_stencil_prog, "u_src");
  // Initial uniforms.
  const float shift = 0.5f / float(S) - 0.015625f;
  for (int v = 0; v < 2; ++v) {
    const GeoLocs& G = g_gl.L_geo_v[v];
    glUseProgram(g_gl.s_geo_progs[v]);
    u1f(G.xscale, 1.0f); u1f(G.xcenter, 0.0f); u1f(G.shift, shift);
    u1f(G.xoff, 0.0f); u1f(G.xhalf, 512.0f); u1i(G.exact, 1);
    const TexLocs& T = g_gl.L_tex_v[v];
    glUseProgram(g_gl.s_tex_progs[v]);
    u1f(T.xscale, 1.0f); u1f(T.xcenter, 0.0f); u1f(T.shift, shift);
    u1f(T.xoff, 0.0f); u1f(T.xhalf, 512.0f); u1i(T.exact, 1);
  }
  for (auto [prog, L] : {std::pair<GLuint, QuantLocs*>{g_gl.s_qgeo_prog, &g_gl.L_qgeo}, {g_gl.s_qtex_prog, &g_gl.L_qtex}}) {
    glUseProgram(prog);
    u1f(L->shift, shift);
  }
  glUseProgram(g_gl.s_blit_prog);
  u1f(g_gl.L_blit.shift, shift);
  glUseProgram(0);
  // Vertex arrays.
  static const int kGeoSizes[] = {2, 4, 2, 4, 3, 3};
  static const int kTexSizes[] = {2, 2, 4, 2, 2, 1, 1, 4, 1, 1, 2, 4, 3, 4, 4, 4};
  static const int kBlitSizes[] = {2};
  make_vertex_array(&g_gl.s_geo_vao, &g_gl.s_geo_vbo, kGeoSizes, kGeoF);
  make_vertex_array(&g_gl.s_tex_vao, &g_gl.s_tex_vbo, kTexSizes, kTexF);
  make_vertex_array(&g_gl.s_blit_vao, &g_gl.s_blit_vbo, kBlitSizes, 2);
  glGenVertexArrays(1, &g_gl.s_empty_vao);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return true;
}

}  // namespace

}  // namespace glr

int gl_renderer_init_context(SDL_Window* window) {
  g_gl.s_present_w = g_gl.s_present_h = 0;
  g_gl.s_win = window;
  if (!window) {
    std::printf("tessarin: GL context creation failed (%s)\n", "no window");
    std::fflush(stdout);
    return 0;
  }
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  g_gl.s_ctx = SDL_GL_CreateContext(window);
  if (!g_gl.s_ctx) {
    std::printf("tessarin: GL context creation failed (%s)\n", SDL_GetError());
    std::fflush(stdout);
    return 0;
  }
  if (SDL_GL_MakeCurrent(window, g_gl.s_ctx) != 0) {
    std::printf("tessarin: MakeCurrent failed (%s)\n", SDL_GetError());
    std::fflush(stdout);
    SDL_GL_DeleteContext(g_gl.s_ctx);
    g_gl.s_ctx = nullptr;
    return 0;
  }
  if (!load_entry_points()) {
    init_fail();
    return 0;
  }
  apply_swap_interval();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  // Dithering would perturb the low bits that pack back into 5-bit channels.
  glDisable(GL_DITHER);
  const GLubyte* ver = glGetString(GL_VERSION);
  std::printf("tessarin: OpenGL context created (%s)\n", ver ? reinterpret_cast<const char*>(ver) : "?");
  std::fflush(stdout);
  if (!build_objects()) {
    init_fail();
    return 0;
  }
  hr_begin(0);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 0);
  glClearStencil(0);
  glStencilMask(0xFF);
  glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  g_gl.s_pack_dirty.valid = 0;
  g_gl.s_up_nrects = 0;
  g_gl.s_raster_ok = 1;  // the upload queue flushes only with the GL path
  if (g_gl.s_vram) up_add(0, 0, kVW - 1, kVH - 1);
  g_gl.s_gpu_dirty = 0;
  g_gl.s_stencil_valid = 1;
  g_gl.s_last_present_path = -1;
  g_gl.g_wide_w = g_gl.g_wide_off = 0;
  g_gl.g_wide_cur = 0;
  g_gl.g_wide_cur_base = 0;
  for (int i = 0; i < 4; ++i) {
    g_gl.s_wide_fbo[i] = g_gl.s_wide_tex[i] = g_gl.s_wide_rb[i] = 0;
    g_gl.s_wide_base[i] = -1;
  }
  g_gl.s_fb_n = g_gl.s_tb_n = 0;
  g_gl.s_fb_exact = g_gl.s_tb_exact = 0;
  present_dirty_all();
  if (g_gl.s_cpu_auth_dual)
    std::printf("tessarin: GL GPU pipeline ready (dual-raster, internal scale %dx, SW@1x authority, no FBO readback)\n", g_gl.s_scale);
  else
    std::printf("tessarin: GL GPU pipeline ready (internal scale %dx, mask-bit stencil, texture window, GPU copy/upload)\n", g_gl.s_scale);
  std::fflush(stdout);
  return 1;
}

void gl_renderer_shutdown() {
  if (g_gl.s_ctx) {
    if (g_gl.s_raster_ok && g_gl.s_gpu_dirty) {
      if (g_gl.s_cpu_auth_dual || g_psx_hooks.netplay_active()) g_gl.s_gpu_dirty = 0;
      else if (g_gl.s_vram) ensure_cpu();
    }
    SDL_GL_DeleteContext(g_gl.s_ctx);
    g_gl.s_ctx = nullptr;
  }
  std::free(g_gl.s_conv);
  g_gl.s_conv = nullptr;
  g_gl.s_raster_ok = 0;
  g_gl.s_present_w = g_gl.s_present_h = 0;
  g_gl.s_osd_tex = 0;
  g_gl.s_osd_tw = g_gl.s_osd_th = 0;
  g_gl.s_bezel_tex = 0;
  g_gl.s_depth24_skip_up = 0;
  g_gl.s_hold_kind = 0;
  g_gl.s_hold_tex = g_gl.s_hold_fbo = 0;
  g_gl.s_hold_tw = g_gl.s_hold_th = 0;
  g_gl.s_fb_n = g_gl.s_tb_n = 0;
  g_gl.s_fb_exact = g_gl.s_tb_exact = 0;
  g_gl.s_up_nrects = 0;
  g_gl.g_wide_cur = 0;
  for (int i = 0; i < 4; ++i) {
    g_gl.s_wide_fbo[i] = g_gl.s_wide_tex[i] = g_gl.s_wide_rb[i] = 0;
    g_gl.s_wide_base[i] = -1;
  }
  g_gl.g_wide_w = g_gl.g_wide_off = 0;
}

int gl_renderer_raster_ok() { return gl_path() ? 1 : 0; }

void gl_renderer_set_swap_interval(int interval) {
  g_gl.s_swap_interval = interval;
  if (g_gl.s_ctx) apply_swap_interval();
}
int gl_renderer_swap_interval() { return g_gl.s_swap_interval; }

void gl_renderer_set_display_aspect(int num, int den) {
  if (num <= 0 || den <= 0) {
    num = 4;
    den = 3;
  }
  g_gl.s_aspect_num = num;
  g_gl.s_aspect_den = den;
}

void gl_renderer_set_scanlines(int on, float strength) {
  g_gl.s_scanline_on = on ? 1 : 0;
  g_gl.s_scanline_strength = std::clamp(strength, 0.0f, 1.0f);
}
int gl_renderer_get_scanlines(float* strength) {
  if (strength) *strength = g_gl.s_scanline_strength;
  return g_gl.s_scanline_on;
}
void gl_renderer_set_fmv_filter(int f) {
  if (f >= 0 && f <= 3) g_gl.s_fmv_filter_cfg = f;
}
int gl_renderer_fmv_filter() { return g_gl.s_fmv_filter_cfg; }
void gl_renderer_set_wide_fast(int on) { g_gl.s_wide_fast = on ? 1 : 0; }
int gl_renderer_get_wide_fast() { return g_gl.s_wide_fast; }
int gl_renderer_set_ws_ablate(int mode) {
  g_gl.s_ws_ablate = (mode >= 0 && mode < 4) ? mode : 0;
  return 0;
}
int gl_renderer_get_ws_ablate() { return g_gl.s_ws_ablate; }
void gl_renderer_set_cpu_auth_dual(int on) {
  g_gl.s_cpu_auth_dual = on ? 1 : 0;
  if (g_gl.s_cpu_auth_dual) g_gl.s_gpu_dirty = 0;
}
int gl_renderer_cpu_auth_dual() { return g_gl.s_cpu_auth_dual; }

void gl_renderer_sync_cpu() {
  if (g_gl.s_raster_ok && g_gl.s_gpu_dirty) {
    if (g_gl.s_cpu_auth_dual || g_psx_hooks.netplay_active()) g_gl.s_gpu_dirty = 0;
    else ensure_cpu();
  }
}

void gl_renderer_flush_cpu_uploads() {
  if (!g_gl.s_raster_ok) return;
  flush_flat_batch();
  flush_tex_batch();
  if (g_gl.s_up_nrects) flush_cpu_upload();
}

void gl_renderer_invalidate_present() { reset_present_memory(); }

void gl_renderer_restage_vram_after_savestate() {
  if (!gl_path() || !g_gl.s_vram) return;
  g_gl.s_up_nrects = 0;
  s_d24_skip_fb.valid = 0;
  g_gl.s_depth24_skip_up = 0;
  up_add(0, 0, kVW - 1, kVH - 1);
  flush_cpu_upload();
  if (gpu_display_is_depth24()) {
    g_gl.s_depth24_skip_up = 1;
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    depth24_mark_scanout_band(&d);
  }
  if (g_gl.s_cpu_auth_dual) g_gl.s_gpu_dirty = 0;
}
