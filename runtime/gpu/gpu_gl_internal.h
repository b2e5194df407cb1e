#pragma once
// Shared by the OpenGL renderer's files. Every GL entry point is looked up
// through SDL when the context is made (no GL library is linked); the names
// below are macros onto those pointers so the code reads as ordinary GL.
// Include only from runtime/gpu/gpu_gl_*.cpp.
#include "runtime/gpu/gpu_gl_renderer.h"

#include <SDL2/SDL.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host_clock.h"
#include "platform/png_writer.h"
#include "platform/switches.h"
#include "runtime/core/hooks.h"
#include "runtime/gpu/frame_schedule.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/widescreen/gpu_ws.h"
#include "runtime/widescreen/gpu_ws_gp0.h"

// ---- Entry points -----------------------------------------------------------

// Required beyond 1.1 (the context is refused when one is missing).
#define GL_REQUIRED_EXT(X)                                                                     \
  X(PFNGLCREATESHADERPROC, glCreateShader)                                                     \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)                                                     \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)                                                   \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                                       \
  X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                                             \
  X(PFNGLDELETESHADERPROC, glDeleteShader)                                                     \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                                   \
  X(PFNGLATTACHSHADERPROC, glAttachShader)                                                     \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                                       \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                                     \
  X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                                           \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                                                         \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                                         \
  X(PFNGLUNIFORM1IPROC, glUniform1i)                                                           \
  X(PFNGLUNIFORM1FPROC, glUniform1f)                                                           \
  X(PFNGLUNIFORM2IPROC, glUniform2i)                                                           \
  X(PFNGLUNIFORM4IPROC, glUniform4i)                                                           \
  X(PFNGLUNIFORM2FPROC, glUniform2f)                                                           \
  X(PFNGLUNIFORM4FPROC, glUniform4f)                                                           \
  X(PFNGLBLENDCOLORPROC, glBlendColor)                                                         \
  X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)                                           \
  X(PFNGLBLENDEQUATIONSEPARATEPROC, glBlendEquationSeparate)                                   \
  X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                                               \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                                               \
  X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                                   \
  X(PFNGLGENBUFFERSPROC, glGenBuffers)                                                         \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)                                                         \
  X(PFNGLBUFFERDATAPROC, glBufferData)                                                         \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                                       \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)                               \
  X(PFNGLBINDFRAGDATALOCATIONINDEXEDPROC, glBindFragDataLocationIndexed)                       \
  X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                                               \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                                               \
  X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                                         \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)                                     \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)                                 \
  X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)                                               \
  X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                                             \
  X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                                       \
  X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                                             \
  X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)                                       \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)

// Optional: only the per-present GPU-time probe would use them.
#define GL_OPTIONAL_EXT(X)                                                                     \
  X(PFNGLGENQUERIESPROC, glGenQueries)                                                         \
  X(PFNGLDELETEQUERIESPROC, glDeleteQueries)                                                   \
  X(PFNGLBEGINQUERYPROC, glBeginQuery)                                                         \
  X(PFNGLENDQUERYPROC, glEndQuery)                                                             \
  X(PFNGLGETQUERYOBJECTUI64VPROC, glGetQueryObjectui64v)                                       \
  X(PFNGLGETQUERYOBJECTIVPROC, glGetQueryObjectiv)                                             \
  X(PFNGLQUERYCOUNTERPROC, glQueryCounter)

// OpenGL 1.1 itself, also looked up so that no GL library is linked.
typedef void(APIENTRYP PFN11_ENABLE)(GLenum);
typedef void(APIENTRYP PFN11_CLEARCOLOR)(GLfloat, GLfloat, GLfloat, GLfloat);
typedef void(APIENTRYP PFN11_CLEAR)(GLbitfield);
typedef void(APIENTRYP PFN11_CLEARSTENCIL)(GLint);
typedef void(APIENTRYP PFN11_UINT)(GLuint);
typedef void(APIENTRYP PFN11_VIEWPORT)(GLint, GLint, GLsizei, GLsizei);
typedef void(APIENTRYP PFN11_STENCILFUNC)(GLenum, GLint, GLuint);
typedef void(APIENTRYP PFN11_STENCILOP)(GLenum, GLenum, GLenum);
typedef void(APIENTRYP PFN11_COLORMASK)(GLboolean, GLboolean, GLboolean, GLboolean);
typedef void(APIENTRYP PFN11_DRAWARRAYS)(GLenum, GLint, GLsizei);
typedef void(APIENTRYP PFN11_VOID)(void);
typedef const GLubyte*(APIENTRYP PFN11_GETSTRING)(GLenum);
typedef GLenum(APIENTRYP PFN11_GETERROR)(void);
typedef void(APIENTRYP PFN11_LINEWIDTH)(GLfloat);
typedef void(APIENTRYP PFN11_GENTEX)(GLsizei, GLuint*);
typedef void(APIENTRYP PFN11_DELTEX)(GLsizei, const GLuint*);
typedef void(APIENTRYP PFN11_BINDTEX)(GLenum, GLuint);
typedef void(APIENTRYP PFN11_TEXPARAMI)(GLenum, GLenum, GLint);
typedef void(APIENTRYP PFN11_TEXIMAGE2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum,
                                          GLenum, const void*);
typedef void(APIENTRYP PFN11_TEXSUBIMAGE2D)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum,
                                             GLenum, const void*);
typedef void(APIENTRYP PFN11_PIXELSTOREI)(GLenum, GLint);
typedef void(APIENTRYP PFN11_READPIXELS)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
typedef void(APIENTRYP PFN11_COPYTEXSUB)(GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei,
                                          GLsizei);
typedef void(APIENTRYP PFN11_STENCILMASK)(GLuint);
typedef void(APIENTRYP PFN11_GETINTV)(GLenum, GLint*);
typedef GLboolean(APIENTRYP PFN11_ISENABLED)(GLenum);

#define GL_CORE11(X)                                                                           \
  X(PFN11_ENABLE, glEnable)                                                                    \
  X(PFN11_ENABLE, glDisable)                                                                   \
  X(PFN11_CLEARCOLOR, glClearColor)                                                            \
  X(PFN11_CLEAR, glClear)                                                                      \
  X(PFN11_CLEARSTENCIL, glClearStencil)                                                        \
  X(PFN11_STENCILMASK, glStencilMask)                                                          \
  X(PFN11_VIEWPORT, glViewport)                                                                \
  X(PFN11_VIEWPORT, glScissor)                                                                 \
  X(PFN11_STENCILFUNC, glStencilFunc)                                                          \
  X(PFN11_STENCILOP, glStencilOp)                                                              \
  X(PFN11_COLORMASK, glColorMask)                                                              \
  X(PFN11_DRAWARRAYS, glDrawArrays)                                                            \
  X(PFN11_VOID, glFinish)                                                                      \
  X(PFN11_GETSTRING, glGetString)                                                              \
  X(PFN11_GETERROR, glGetError)                                                                \
  X(PFN11_LINEWIDTH, glLineWidth)                                                              \
  X(PFN11_GENTEX, glGenTextures)                                                               \
  X(PFN11_DELTEX, glDeleteTextures)                                                            \
  X(PFN11_BINDTEX, glBindTexture)                                                              \
  X(PFN11_TEXPARAMI, glTexParameteri)                                                          \
  X(PFN11_TEXIMAGE2D, glTexImage2D)                                                            \
  X(PFN11_TEXSUBIMAGE2D, glTexSubImage2D)                                                      \
  X(PFN11_PIXELSTOREI, glPixelStorei)                                                          \
  X(PFN11_READPIXELS, glReadPixels)                                                            \
  X(PFN11_COPYTEXSUB, glCopyTexSubImage2D)                                                     \
  X(PFN11_UINT, glReadBuffer)                                                                  \
  X(PFN11_UINT, glLogicOp)                                                                     \
  X(PFN11_ISENABLED, glIsEnabled)                                                              \
  X(PFN11_GETINTV, glGetIntegerv)

// The entry points, looked up through SDL when the context is made (null
// before; an optional one may stay null).
#define GL_MEMBER(type, name) type p_##name;
struct GlEntryPoints {
  GL_REQUIRED_EXT(GL_MEMBER)
  GL_OPTIONAL_EXT(GL_MEMBER)
  GL_CORE11(GL_MEMBER)
};
#undef GL_MEMBER
extern GlEntryPoints g_gl_api;

#define glCreateShader g_gl_api.p_glCreateShader
#define glShaderSource g_gl_api.p_glShaderSource
#define glCompileShader g_gl_api.p_glCompileShader
#define glGetShaderiv g_gl_api.p_glGetShaderiv
#define glGetShaderInfoLog g_gl_api.p_glGetShaderInfoLog
#define glDeleteShader g_gl_api.p_glDeleteShader
#define glCreateProgram g_gl_api.p_glCreateProgram
#define glAttachShader g_gl_api.p_glAttachShader
#define glLinkProgram g_gl_api.p_glLinkProgram
#define glGetProgramiv g_gl_api.p_glGetProgramiv
#define glGetProgramInfoLog g_gl_api.p_glGetProgramInfoLog
#define glUseProgram g_gl_api.p_glUseProgram
#define glGetUniformLocation g_gl_api.p_glGetUniformLocation
#define glBlendColor g_gl_api.p_glBlendColor
#define glBlendFuncSeparate g_gl_api.p_glBlendFuncSeparate
#define glBlendEquationSeparate g_gl_api.p_glBlendEquationSeparate
#define glGenVertexArrays g_gl_api.p_glGenVertexArrays
#define glBindVertexArray g_gl_api.p_glBindVertexArray
#define glActiveTexture g_gl_api.p_glActiveTexture
#define glGenBuffers g_gl_api.p_glGenBuffers
#define glBindBuffer g_gl_api.p_glBindBuffer
#define glBufferData g_gl_api.p_glBufferData
#define glVertexAttribPointer g_gl_api.p_glVertexAttribPointer
#define glEnableVertexAttribArray g_gl_api.p_glEnableVertexAttribArray
#define glBindFragDataLocationIndexed g_gl_api.p_glBindFragDataLocationIndexed
#define glGenFramebuffers g_gl_api.p_glGenFramebuffers
#define glBindFramebuffer g_gl_api.p_glBindFramebuffer
#define glDeleteFramebuffers g_gl_api.p_glDeleteFramebuffers
#define glFramebufferTexture2D g_gl_api.p_glFramebufferTexture2D
#define glCheckFramebufferStatus g_gl_api.p_glCheckFramebufferStatus
#define glBlitFramebuffer g_gl_api.p_glBlitFramebuffer
#define glGenRenderbuffers g_gl_api.p_glGenRenderbuffers
#define glDeleteRenderbuffers g_gl_api.p_glDeleteRenderbuffers
#define glBindRenderbuffer g_gl_api.p_glBindRenderbuffer
#define glRenderbufferStorage g_gl_api.p_glRenderbufferStorage
#define glFramebufferRenderbuffer g_gl_api.p_glFramebufferRenderbuffer
#define glEnable g_gl_api.p_glEnable
#define glDisable g_gl_api.p_glDisable
#define glClearColor g_gl_api.p_glClearColor
#define glClear g_gl_api.p_glClear
#define glClearStencil g_gl_api.p_glClearStencil
#define glStencilMask g_gl_api.p_glStencilMask
#define glViewport g_gl_api.p_glViewport
#define glScissor g_gl_api.p_glScissor
#define glStencilFunc g_gl_api.p_glStencilFunc
#define glStencilOp g_gl_api.p_glStencilOp
#define glColorMask g_gl_api.p_glColorMask
#define glDrawArrays g_gl_api.p_glDrawArrays
#define glFinish g_gl_api.p_glFinish
#define glGetString g_gl_api.p_glGetString
#define glGetError g_gl_api.p_glGetError
#define glLineWidth g_gl_api.p_glLineWidth
#define glGenTextures g_gl_api.p_glGenTextures
#define glDeleteTextures g_gl_api.p_glDeleteTextures
#define glBindTexture g_gl_api.p_glBindTexture
#define glTexParameteri g_gl_api.p_glTexParameteri
#define glTexImage2D g_gl_api.p_glTexImage2D
#define glTexSubImage2D g_gl_api.p_glTexSubImage2D
#define glPixelStorei g_gl_api.p_glPixelStorei
#define glReadPixels g_gl_api.p_glReadPixels
#define glCopyTexSubImage2D g_gl_api.p_glCopyTexSubImage2D
#define glReadBuffer g_gl_api.p_glReadBuffer
#define glLogicOp g_gl_api.p_glLogicOp
#define glGetIntegerv g_gl_api.p_glGetIntegerv

// Uniform setters skip absent uniforms (location -1).
inline void u1i(GLint loc, int v) { if (loc >= 0) g_gl_api.p_glUniform1i(loc, v); }
inline void u1f(GLint loc, float v) { if (loc >= 0) g_gl_api.p_glUniform1f(loc, v); }
inline void u2f(GLint loc, float a, float b) { if (loc >= 0) g_gl_api.p_glUniform2f(loc, a, b); }
inline void u4f(GLint loc, float a, float b, float c, float d) {
  if (loc >= 0) g_gl_api.p_glUniform4f(loc, a, b, c, d);
}
inline void u2i(GLint loc, int a, int b) { if (loc >= 0) g_gl_api.p_glUniform2i(loc, a, b); }
inline void u4i(GLint loc, int a, int b, int c, int d) { if (loc >= 0) g_gl_api.p_glUniform4i(loc, a, b, c, d); }

namespace glr {

// ---- Shaders ----------------------------------------------------------------

// Fragment stages with and without the edge walk: a SIMD rasterizer runs both
// sides of a branch, so batches without walked triangles use the plain one.
constexpr const char* kExactOn = "#define EXACT_PATH 1\n";
constexpr const char* kExactOff = "#define EXACT_PATH 0\n";
extern const char* const kPresentVS;
extern const char* const kScanlineFn;
extern const char* const kPresentFSBody;
extern const char* const kInterpFSBody;
extern const char* const kStretchFn;
extern const char* const kWalkFn;
extern const char* const kGeoVSBody;
extern const char* const kGeoFSBody;
extern const char* const kTexVSBody;
extern const char* const kTexFSBody;
extern const char* const kQuantFS;
extern const char* const kBlitVS;
extern const char* const kBlitFS;
extern const char* const kFullVS;
extern const char* const kPackFS;
extern const char* const kStencilFS;
std::string with_header(const char* a, const char* b, const char* c = "", const char* d = "");

// ---- State -------------------------------------------------------------------

constexpr int kVW = 1024, kVH = 512;

// Batches.
constexpr int kBatchVerts = 8190;
// Flat-batch vertex: position, colour, then the exact-path fields (expanded
// position, sorted target-grid vertices with a flag, 15-bit vertex colours).
constexpr int kGeoF = 18;
// Bounding boxes of the blended triangles in the flat batch (see quantize_pass).
constexpr int kFbBoxes = 64;
// Texture-batch vertex: the 20 floats of the batch, then the exact-path
// fields (expanded position, sorted vertices with a flag, their u/v,
// perspective weights and 15-bit colours).
constexpr int kTexF = 41;

struct PresentLocs {
  GLint tex, uv_rect, tex_size, sharp_scale, sharp, scanline, strength, lines, scale, widen;
};
struct InterpLocs {
  GLint scanline, strength, lines, scale, prev, curr, alpha, uv_rect, blend_mode, widen;
};
struct TexLocs {
  GLint vram, semipass, semimode, twin, maskset, filter, shift, xoff, xhalf, xscale, xcenter, exact,
      exact_dx;
};
struct BlitLocs {
  GLint src, stp_pass, maskset, src_div, src_off, shift;
};
struct GeoLocs {
  GLint shift, xoff, xhalf, xscale, xcenter, exact, exact_dx;
};
struct QuantLocs {
  GLint shift, xoff, xhalf, xscale, xcenter, exact;
};
struct XVals {
  float xoff = 0, xhalf = 512, xscale = 1, xcenter = 0;
  int exact = 1;
};
struct UpRect {
  int x1, y1, x2, y2, flag;
};
struct PackDirty {
  int x1, y1, x2, y2, valid;
};
struct CoherenceEntry {
  uint32_t frame;
  uint8_t kind;
  int16_t x1, y1, x2, y2;
};

// Everything the OpenGL renderer keeps between calls (one instance, g_gl).
struct GlRenderer {
  SDL_Window* s_win = nullptr;
  SDL_GLContext s_ctx = nullptr;
  int s_raster_ok = 0;
  uint16_t* s_vram = nullptr;
  int s_req_scale = 1;
  int s_scale = 1;
  int s_cpu_auth_dual = 0;
  int s_gpu_dirty = 0;

  // Presenter settings.
  int s_aspect_num = 4, s_aspect_den = 3;
  int s_scanline_on = 0;
  float s_scanline_strength = 0.5f;
  int s_fmv_filter_cfg = 0;
  int s_swap_interval = 1;
  int s_wide_fast = 1;
  int s_ws_ablate = 0;

  // GL objects.
  GLuint s_present_tex = 0, s_present_prog = 0, s_interp_prog = 0, s_present_vao = 0;
  GLuint s_interp_tex[3] = {0, 0, 0};
  GLuint s_geo_prog = 0, s_tex_prog = 0, s_blit_prog = 0, s_pack_prog = 0, s_stencil_prog = 0;
  // The variants: [0] plain, [1] with the edge walk; s_geo_prog and s_tex_prog
  // (with L_geo and L_tex) name the variant bound for the batch being drawn.
  GLuint s_geo_progs[2] = {0, 0}, s_tex_progs[2] = {0, 0};
  uint8_t* s_conv = nullptr;
  GLuint s_hr_tex = 0, s_scratch_tex = 0, s_up_tex = 0, s_raw_tex = 0, s_hr_rb = 0;
  GLuint s_hr_fbo = 0, s_raw_fbo = 0, s_scratch_fbo = 0;
  GLuint s_geo_vao = 0, s_geo_vbo = 0, s_tex_vao = 0, s_tex_vbo = 0, s_blit_vao = 0, s_blit_vbo = 0,
         s_empty_vao = 0;

  PresentLocs L_pres;
  InterpLocs L_int;
  TexLocs L_tex, L_tex_v[2];
  BlitLocs L_blit;
  GeoLocs L_geo, L_geo_v[2];
  // The quantize programs (geometry or textured vertex stage, constant output).
  QuantLocs L_qgeo, L_qtex;
  GLuint s_qgeo_prog = 0, s_qtex_prog = 0;
  // Horizontal uniforms in force for the pass being drawn (the quantize pass
  // repeats them).
  XVals s_xv;
  GLint L_pack_hr = -1, L_pack_scale = -1, L_stencil_src = -1;

  // Drawing state copies.
  int s_tex_filter = 0, s_semi_en = 0, s_semi_mode = 0, s_mask_set = 0, s_mask_check = 0;
  int s_tw_mask_x = 0, s_tw_mask_y = 0, s_tw_off_x = 0, s_tw_off_y = 0;
  int s_mod_r = 128, s_mod_g = 128, s_mod_b = 128, s_mod_raw = 0;
  int s_area_x1 = 0, s_area_y1 = 0, s_area_x2 = 1023, s_area_y2 = 511;
  int s_pc_valid = 0;
  float s_pc_x[3], s_pc_y[3];
  int32_t s_pc_x16[3], s_pc_y16[3];
  int s_pq_valid = 0;
  float s_pq[3];
  int s_stencil_valid = 1;

  // Upload queue.
  UpRect s_up_rects[16];
  int s_up_nrects = 0;
  int s_depth24_skip_up = 0;
  uint64_t s_rt_up_diag[6] = {0, 0, 0, 0, 0, 0};

  // Pack-dirty rectangle.
  PackDirty s_pack_dirty = {0, 0, 0, 0, 0};

  // Present-dirty map and coherence ring (coh = coherence: every event that moves
  // pixels between CPU VRAM and the GL target).
  uint64_t s_present_dirty[32];
  CoherenceEntry* s_coh_ring = nullptr;  // 65536 entries, allocated on first use
  uint64_t s_coh_seq = 0;
  uint64_t s_probe_dirty_marks = 0, s_probe_swap = 0, s_probe_skip = 0;

  // Present log.
  GlPresEntry* s_pres_ring = nullptr;  // 4096 entries, allocated on first use
  uint64_t s_pres_seq = 0;

  // Hold.
  GLuint s_hold_tex = 0, s_hold_fbo = 0;
  int s_hold_tw = 0, s_hold_th = 0, s_hold_kind = 0, s_hold_force_4_3 = 0, s_hold_linear = 0;

  // Presenter memory.
  int s_last_present_path = -1;
  int s_last_dx = 0, s_last_dy = 0, s_last_dw = 0, s_last_dh = 0;
  int s_force_present_remaining = 0;
  int s_present_w = 0, s_present_h = 0;

  // Blending.
  int s_interp_enabled = 0, s_interp_suspended = 0, s_interp_valid = 0, s_interp_cur = 0,
      s_interp_prev = 0, s_interp_w = 0, s_interp_h = 0, s_interp_source_path = -1,
      s_interp_force_4_3 = 0, s_interp_linear = 0, s_interp_blend_mode = 0, s_interp_diag = 0;
  double s_interp_host_hz = 0, s_interp_target_hz = 0, s_interp_source_hz = 0;
  uint64_t s_interp_captures = 0, s_interp_swaps = 0;
  FrameInterpSchedule s_interp_schedule;
  uint64_t s_cad_t0 = 0, s_cad_swaps0 = 0, s_cad_caps0 = 0;
  int s_cad_started = 0;

  // On-screen images and bezel.
  GLuint s_osd_tex = 0, s_bezel_tex = 0;
  int s_osd_tw = 0, s_osd_th = 0;

  // Batches.
  float* s_fb = nullptr;  // kGeoF floats a vertex
  int s_fb_n = 0, s_fb_semi = -2, s_fb_mask = -1;
  int s_fb_exact = 0, s_tb_exact = 0;  // the batch holds walked triangles
  // Bounding boxes of the blended triangles in the flat batch (see quantize_pass).
  int s_fb_box[kFbBoxes][4];
  int s_fb_nbox = 0;
  float* s_tb = nullptr;  // kTexF floats a vertex
  int s_tb_n = 0, s_tb_semi = -2, s_tb_gate = 0, s_tb_mask = 0, s_tb_filter = 0;
  int s_tb_twin[4] = {0, 0, 0, 0};
  int s_wide_suppress = 0;
  uint64_t s_batch_reason[7] = {0, 0, 0, 0, 0, 0, 0};
  uint64_t s_batch_total = 0, s_cw_batches = 0, s_scene_prims = 0, s_scene_prims_tex = 0;
  int s_bdg_prims = 0, s_bdg_applied = 0, s_bdg_clearx = -999999;
  double s_cw_flush_ms = 0;
  int s_cw_flush_depth = 0;
  int s_bd_gate = 0;

  // Native-wide surfaces.
  int g_wide_w = 0, g_wide_off = 0;
  GLuint s_wide_fbo[4] = {0, 0, 0, 0}, s_wide_tex[4] = {0, 0, 0, 0}, s_wide_rb[4] = {0, 0, 0, 0};
  int s_wide_base[4] = {-1, -1, -1, -1};
  GLuint g_wide_cur = 0;
  int g_wide_cur_base = 0;
  uint64_t s_cw_fbo_creates = 0, s_cw_wide_clears = 0, s_cw_wide_cfgs = 0, s_cw_wide_sets = 0;
  double s_cw_wide_ms = 0;
};
extern GlRenderer g_gl;

// Native-wide pass: the uniform locations of the bound program.
struct XLocs {
  GLint xoff, xhalf, xscale, xcenter, exact, exact_dx;
};

// A triangle as the software rasterizer walks it on the target's grid.
struct ExactTri {
  bool ok = false;
  int order[3] = {0, 1, 2};  // top, middle, bottom
  int x[3] = {0, 0, 0}, y[3] = {0, 0, 0};  // target pixels
  float ex[3] = {0, 0, 0}, ey[3] = {0, 0, 0};  // expanded, in VRAM pixels
};

// Modes that can leave fractions: all but B - F (whole steps, floor at 0).
inline bool blend_needs_quantize(int mode) { return mode >= 0 && mode != 2; }

// An 8-bit channel of the target widened the way the read-outs widen 5-bit steps.
inline uint32_t widen8(int v8) {
  const int c = v8 >> 3;
  return uint32_t((c << 3) | (c >> 2));
}

// gpu_gl_presenter.cpp
bool covers(const GlViewport& v, int dw, int dh);

// gpu_gl_state.cpp
bool gl_path();
void coherence_ring_write(int kind, int x1, int y1, int x2, int y2);
void present_dirty_mark(int x1, int y1, int x2, int y2);
void coh_record(int kind, int x1, int y1, int x2, int y2);
void present_dirty_all();
void pack_dirty_add(int x1, int y1, int x2, int y2);
void interp_reset_state();
void reset_present_memory();
GLuint build_program_ex(const std::string& vs_src, const std::string& fs_src, int dual);
int make_fbo(GLuint* fbo, GLuint tex, GLuint rb);
GLuint make_tex(GLint ifmt, int w, int h, GLenum fmt, GLenum type, GLint filter);
void hold_capture_native_fbo(GLuint fbo, int x, int y, int w, int h, int force_4_3, int linear);
void drawable_size(int* w, int* h);
void hold_capture_drawable();
void pres_record(int kind, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh);

// gpu_gl_target.cpp
void hr_begin(int use_area);
void fill_segment(int x, int y, int w, int h, float r, float g, float b);
void pack_flush();
void wide_blit_center(GLuint fbo, int base);
void stencil_rule(int set);
void apply_psx_blend(int mode);
void restore_draw_state();
void quantize_pass(bool tex, GLenum prim, int count);
void flush_batches();
void up_add(int x1, int y1, int x2, int y2);
void up_add_transfer(int x, int y, int w, int h);
void draw_quad_blit(float x1, float y1, float x2, float y2);
uint64_t perf_now();
void flush_cpu_upload();
void ensure_cpu();
void cpu_read_sync();
void depth24_upload_policy();

// gpu_gl_textured.cpp
int line_gate(float mn, float mx);
void flush_tex_batch();
void glb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1,
                                int x2, int y2, int u2, int v2, uint16_t cx, uint16_t cy,
                                uint16_t page);
void glb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t rgb0, int x1,
                                       int y1, int u1, int v1, uint32_t rgb1, int x2, int y2,
                                       int u2, int v2, uint32_t rgb2, uint16_t cx, uint16_t cy,
                                       uint16_t page, int raw);
void glb_draw_textured_rect(int x, int y, int w, int h, int u, int v, uint16_t cx, uint16_t cy,
                            uint16_t page);
void glb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                   uint16_t cx, uint16_t cy, uint16_t page);

// gpu_gl_untextured.cpp
void mark_prim_dirty(const float* xs, const float* ys, int n);
bool wide_pass_begin(int gate, XLocs L);
void wide_pass_end(XLocs L);
bool wide_fast_skip(float min_x, float max_x);
void use_tex_prog(bool exact);
XLocs tex_x();
void flush_flat_batch();
ExactTri exact_tri(const int* x, const int* y);
void put_exact(float* d, const ExactTri& t, int i, int flag);
int cur_mode();
void end_triangle_announcements();
void glb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t c);
void glb_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2,
                               int y2, uint16_t c2);
void glb_draw_line(int x0, int y0, int x1, int y1, uint16_t c);
void glb_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1);
void glb_draw_flat_rect(int x, int y, int w, int h, uint16_t c);
void glb_fill_rect(int x, int y, int w, int h, uint16_t c);
void glb_copy_rect(int sx, int sy, int dx, int dy, int w, int h);
void glb_set_mask_bits(int set, int check);

// gpu_gl_wide.cpp
int wide_slot_of(int base);
void glb_wide_configure(int w, int m);
void glb_wide_set_target(int base);
void glb_wide_disable_target();
void glb_wide_clear(int base, int y, int h, uint16_t c);
void glb_wide_clear_margins(int base, int y, int h, uint16_t c, int sides);
int glb_render_wide_display(uint32_t* out, int pitch, int base, int y, int h);
int glb_wide_dump_full(uint32_t* out, int max, int* ow, int* oh, int base);

}  // namespace glr
