// OpenGL 3.3 renderer and presenter. Every GL entry point is looked up through
// SDL when the context is made (no GL library is linked); the names below are
// macros onto those pointers so the code reads as ordinary GL.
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

#define GL_DECLARE(type, name) static type p_##name = nullptr;
GL_REQUIRED_EXT(GL_DECLARE)
GL_OPTIONAL_EXT(GL_DECLARE)
GL_CORE11(GL_DECLARE)
#undef GL_DECLARE

#define glCreateShader p_glCreateShader
#define glShaderSource p_glShaderSource
#define glCompileShader p_glCompileShader
#define glGetShaderiv p_glGetShaderiv
#define glGetShaderInfoLog p_glGetShaderInfoLog
#define glDeleteShader p_glDeleteShader
#define glCreateProgram p_glCreateProgram
#define glAttachShader p_glAttachShader
#define glLinkProgram p_glLinkProgram
#define glGetProgramiv p_glGetProgramiv
#define glGetProgramInfoLog p_glGetProgramInfoLog
#define glUseProgram p_glUseProgram
#define glGetUniformLocation p_glGetUniformLocation
#define glBlendColor p_glBlendColor
#define glBlendFuncSeparate p_glBlendFuncSeparate
#define glBlendEquationSeparate p_glBlendEquationSeparate
#define glGenVertexArrays p_glGenVertexArrays
#define glBindVertexArray p_glBindVertexArray
#define glActiveTexture p_glActiveTexture
#define glGenBuffers p_glGenBuffers
#define glBindBuffer p_glBindBuffer
#define glBufferData p_glBufferData
#define glVertexAttribPointer p_glVertexAttribPointer
#define glEnableVertexAttribArray p_glEnableVertexAttribArray
#define glBindFragDataLocationIndexed p_glBindFragDataLocationIndexed
#define glGenFramebuffers p_glGenFramebuffers
#define glBindFramebuffer p_glBindFramebuffer
#define glDeleteFramebuffers p_glDeleteFramebuffers
#define glFramebufferTexture2D p_glFramebufferTexture2D
#define glCheckFramebufferStatus p_glCheckFramebufferStatus
#define glBlitFramebuffer p_glBlitFramebuffer
#define glGenRenderbuffers p_glGenRenderbuffers
#define glDeleteRenderbuffers p_glDeleteRenderbuffers
#define glBindRenderbuffer p_glBindRenderbuffer
#define glRenderbufferStorage p_glRenderbufferStorage
#define glFramebufferRenderbuffer p_glFramebufferRenderbuffer
#define glEnable p_glEnable
#define glDisable p_glDisable
#define glClearColor p_glClearColor
#define glClear p_glClear
#define glClearStencil p_glClearStencil
#define glStencilMask p_glStencilMask
#define glViewport p_glViewport
#define glScissor p_glScissor
#define glStencilFunc p_glStencilFunc
#define glStencilOp p_glStencilOp
#define glColorMask p_glColorMask
#define glDrawArrays p_glDrawArrays
#define glFinish p_glFinish
#define glGetString p_glGetString
#define glGetError p_glGetError
#define glLineWidth p_glLineWidth
#define glGenTextures p_glGenTextures
#define glDeleteTextures p_glDeleteTextures
#define glBindTexture p_glBindTexture
#define glTexParameteri p_glTexParameteri
#define glTexImage2D p_glTexImage2D
#define glTexSubImage2D p_glTexSubImage2D
#define glPixelStorei p_glPixelStorei
#define glReadPixels p_glReadPixels
#define glCopyTexSubImage2D p_glCopyTexSubImage2D
#define glReadBuffer p_glReadBuffer
#define glLogicOp p_glLogicOp
#define glGetIntegerv p_glGetIntegerv

// Uniform setters skip absent uniforms (location -1).
static void u1i(GLint loc, int v) { if (loc >= 0) p_glUniform1i(loc, v); }
static void u1f(GLint loc, float v) { if (loc >= 0) p_glUniform1f(loc, v); }
static void u2f(GLint loc, float a, float b) { if (loc >= 0) p_glUniform2f(loc, a, b); }
static void u4f(GLint loc, float a, float b, float c, float d) {
  if (loc >= 0) p_glUniform4f(loc, a, b, c, d);
}
static void u2i(GLint loc, int a, int b) { if (loc >= 0) p_glUniform2i(loc, a, b); }
static void u4i(GLint loc, int a, int b, int c, int d) { if (loc >= 0) p_glUniform4i(loc, a, b, c, d); }

int g_ws_bd_phase_mode = 1;
int g_ws_bd_phase_thresh = 24;
int g_bdg_applied = 0, g_bdg_prims = 0, g_bdg_clearx = -999999, g_bdg_cur = 0, g_bdg_base = 0,
    g_bdg_w = 0, g_bdg_off = 0;

namespace {

// ---- Shaders ----------------------------------------------------------------

const char* kPresentVS = R"(#version 330 core
uniform vec4 u_uv_rect;
out vec2 v_uv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  // p runs 0..2 over the triangle; 0..1 covers the viewport (y up: bottom edge = 0).
  v_uv = vec2(mix(u_uv_rect.x, u_uv_rect.z, p.x), mix(u_uv_rect.w, u_uv_rect.y, p.y));
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The drawing targets hold whole 5-bit steps as c * 8; shown, a step is
// widened to (c << 3) | (c >> 2) as every read-out does, so white is 255.
// Filtered pictures mix steps: they are scaled by 255/248 instead.
const char* kScanlineFn = R"(
uniform int u_widen;
vec3 widen(vec3 c) {
  if (u_widen == 0) return c;
  if (u_widen == 2) return min(c * (255.0 / 248.0), vec3(1.0));
  vec3 c5 = floor(floor(c * 255.0 + 0.5) / 8.0);
  return (c5 * 8.0 + floor(c5 / 4.0)) / 255.0;
}
uniform int u_scanline;
uniform float u_scanline_strength, u_scanline_lines, u_scanline_scale;
vec3 scanline(vec3 c, float v) {
  if (u_scanline == 0) return c;
  float gate = clamp(u_scanline_scale - 1.0, 0.0, 1.0);
  if (gate <= 0.0) return c;
  return c * (1.0 - u_scanline_strength * gate * (1.0 - sin(3.14159265 * fract(v * u_scanline_lines))));
}
)";

const char* kPresentFSBody = R"(
uniform sampler2D u_tex;
uniform vec4 u_uv_rect;
uniform vec2 u_tex_size, u_sharp_scale;
uniform int u_sharp;
in vec2 v_uv;
out vec4 frag;
vec4 sharp_fetch(vec2 uv) {
  vec2 scale = max(u_sharp_scale, vec2(1.0));
  vec2 t = uv * u_tex_size;
  vec2 i = floor(t);
  vec2 d = t - i - 0.5;
  vec2 b = 0.5 - 0.5 / scale;
  vec2 o = (d - clamp(d, -b, b)) * scale + 0.5;
  vec2 lo = min(u_uv_rect.xy, u_uv_rect.zw), hi = max(u_uv_rect.xy, u_uv_rect.zw);
  return texture(u_tex, clamp((i + o) / u_tex_size, lo, hi));
}
vec4 w4(float t) {
  float t2 = t * t, t3 = t2 * t;
  return vec4(-0.5 * t3 + t2 - 0.5 * t, 1.5 * t3 - 2.5 * t2 + 1.0, -1.5 * t3 + 2.0 * t2 + 0.5 * t,
              0.5 * t3 - 0.5 * t2);
}
vec4 bicubic(vec2 uv) {
  vec2 t = uv * u_tex_size - 0.5;
  vec2 i = floor(t);
  vec2 f = t - i;
  vec4 wx = w4(f.x), wy = w4(f.y);
  vec2 w0 = vec2(wx.x, wy.x), w1 = vec2(wx.y, wy.y), w2 = vec2(wx.z, wy.z), w3 = vec2(wx.w, wy.w);
  vec2 w12 = w1 + w2;
  vec2 t0 = (i - 0.5) / u_tex_size, t3 = (i + 2.5) / u_tex_size;
  vec2 t12 = (i + 0.5 + w2 / w12) / u_tex_size;
  vec4 c = vec4(0.0);
  c += texture(u_tex, vec2(t0.x, t0.y)) * w0.x * w0.y;
  c += texture(u_tex, vec2(t12.x, t0.y)) * w12.x * w0.y;
  c += texture(u_tex, vec2(t3.x, t0.y)) * w3.x * w0.y;
  c += texture(u_tex, vec2(t0.x, t12.y)) * w0.x * w12.y;
  c += texture(u_tex, vec2(t12.x, t12.y)) * w12.x * w12.y;
  c += texture(u_tex, vec2(t3.x, t12.y)) * w3.x * w12.y;
  c += texture(u_tex, vec2(t0.x, t3.y)) * w0.x * w3.y;
  c += texture(u_tex, vec2(t12.x, t3.y)) * w12.x * w3.y;
  c += texture(u_tex, vec2(t3.x, t3.y)) * w3.x * w3.y;
  return c;
}
void main() {
  vec4 c;
  if (u_sharp == 1) c = sharp_fetch(v_uv);
  else if (u_sharp == 2) c = bicubic(v_uv);
  else c = texture(u_tex, v_uv);
  frag = vec4(scanline(widen(c.rgb), v_uv.y), c.a);
}
)";

const char* kInterpFSBody = R"(
uniform sampler2D u_prev, u_curr;
uniform float u_alpha;
uniform int u_blend_mode;
uniform vec4 u_uv_rect;
in vec2 v_uv;
out vec4 frag;
void main() {
  vec4 a = texture(u_prev, v_uv), b = texture(u_curr, v_uv);
  a.rgb = widen(a.rgb);
  b.rgb = widen(b.rgb);
  float w = u_alpha;
  if (u_blend_mode == 1) {
    vec3 d = abs(a.rgb - b.rgb);
    float change = max(d.r, max(d.g, d.b));
    w = mix(step(0.5, u_alpha), u_alpha, 1.0 - smoothstep(0.08, 0.20, change));
  }
  vec4 c = mix(a, b, w);
  frag = vec4(scanline(c.rgb, v_uv.y), c.a);
}
)";

const char* kStretchFn = R"(
uniform float u_shift, u_xoff, u_xhalf, u_xscale, u_xcenter;
float stretch_x(float x) {
  if (u_xscale >= 0.0) return (x - u_xcenter) * u_xscale + u_xcenter;
  float s = -u_xscale;
  float h = u_xhalf / s;
  float l = u_xcenter - h, r = u_xcenter + h;
  if (x < l) return l + (x - l) * s;
  if (x > r) return r + (x - r) * s;
  return x;
}
vec2 vram_clip(vec2 p) {
  return vec2((stretch_x(p.x) + u_shift + u_xoff) / u_xhalf - 1.0, (p.y + u_shift) / 256.0 - 1.0);
}
)";

// The software rasterizer's edge walk, so that at the target's own grid a
// triangle covers the same pixels and gets the same interpolated values:
// span ends rounded up from the edges at each row, attributes interpolated
// along the edges and then across the span between the rounded ends.
// Vertices come sorted by y (top, middle, bottom) in target pixels.
const char* kWalkFn = R"(
uniform int u_exact, u_exact_dx;
struct Walk { int xL, xR; float tl, s, f; bool upper, long_left; };
// The product is below 2^24 (triangles on this path are bounded) and the
// quotient's rounding error is below 1 / dy: the float ceiling is exact, and
// much cheaper than an integer division on a SIMD rasterizer.
int edge_x(ivec2 p, ivec2 q, int y) {
  return p.x + int(ceil(float((q.x - p.x) * (y - p.y)) / float(q.y - p.y)));
}
bool walk(ivec2 T, ivec2 M, ivec2 B, ivec2 p, out Walk w) {
  w.xL = 0; w.xR = 0; w.tl = 0.0; w.s = 0.0; w.f = 0.0; w.upper = false; w.long_left = false;
  if (p.y < T.y || p.y >= B.y) return false;
  int xl = edge_x(T, B, p.y), xs;
  w.upper = p.y < M.y;
  if (w.upper) { xs = edge_x(T, M, p.y); w.s = float(p.y - T.y) / float(M.y - T.y); }
  else { xs = edge_x(M, B, p.y); w.s = float(p.y - M.y) / float(B.y - M.y); }
  w.xL = min(xl, xs); w.xR = max(xl, xs);
  if (p.x < w.xL || p.x >= w.xR) return false;
  w.tl = float(p.y - T.y) / float(B.y - T.y);
  w.long_left = xl < xs;
  w.f = float(p.x - w.xL) / float(w.xR - w.xL);
  return true;
}
// Float attributes: exact along the edges, then across the span.
vec3 walk_lerp(Walk w, vec3 aT, vec3 aM, vec3 aB) {
  vec3 la = aT + (aB - aT) * w.tl;
  vec3 sp = w.upper ? aT : aM, sq = w.upper ? aM : aB;
  vec3 sa = sp + (sq - sp) * w.s;
  vec3 L = w.long_left ? la : sa, R = w.long_left ? sa : la;
  return L + (R - L) * w.f;
}
ivec3 chans5(int c) { return ivec3(c & 31, (c >> 5) & 31, (c >> 10) & 31); }
)";

const char* kGeoVSBody = R"(
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec4 a_col;
layout(location = 2) in vec2 a_xpos;
layout(location = 3) in vec4 a_tri0;
layout(location = 4) in vec3 a_tri1;
layout(location = 5) in vec3 a_tc;
uniform int u_exact;
noperspective out vec4 v_col;
flat out ivec4 v_tri0;
flat out ivec3 v_tri1;
flat out ivec3 v_tc;
void main() {
  bool ex = u_exact != 0 && a_tri1.z > 0.5;
  gl_Position = vec4(vram_clip(ex ? a_xpos : a_pos), 0.0, 1.0);
  v_col = a_col;
  v_tri0 = ivec4(round(a_tri0));
  v_tri1 = ivec3(round(a_tri1));
  v_tc = ivec3(round(a_tc));
}
)";

// Gouraud colours as the software rasterizer computes them: edge values
// truncated to whole steps, then truncated again across the span.
const char* kGeoFSBody = R"(
noperspective in vec4 v_col;
flat in ivec4 v_tri0;
flat in ivec3 v_tri1;
flat in ivec3 v_tc;
out vec4 frag;
void main() {
#if EXACT_PATH
  if (u_exact == 0 || v_tri1.z == 0) { frag = v_col; return; }
  Walk w;
  if (!walk(v_tri0.xy, v_tri0.zw, v_tri1.xy, ivec2(gl_FragCoord.xy) - ivec2(u_exact_dx, 0), w)) discard;
  vec3 cT = vec3(chans5(v_tc.x)), cM = vec3(chans5(v_tc.y)), cB = vec3(chans5(v_tc.z));
  vec3 la = cT + trunc((cB - cT) * w.tl);
  vec3 sp = w.upper ? cT : cM, sq = w.upper ? cM : cB;
  vec3 sa = sp + trunc((sq - sp) * w.s);
  ivec3 cl = ivec3(w.long_left ? la : sa), cr = ivec3(w.long_left ? sa : la);
  ivec3 c = clamp(cl + ivec3(vec3(cr - cl) * w.f), ivec3(0), ivec3(31));
  frag = vec4(vec3(c) * 8.0 / 255.0, v_col.a);
#else
  frag = v_col;
#endif
}
)";

const char* kTexVSBody = R"(
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_col;
layout(location = 3) in vec2 a_tpage;
layout(location = 4) in vec2 a_clut;
layout(location = 5) in float a_depth;
layout(location = 6) in float a_raw;
layout(location = 7) in vec4 a_limits;
layout(location = 8) in float a_semi;
layout(location = 9) in float a_q;
layout(location = 10) in vec2 a_xpos;
layout(location = 11) in vec4 a_tri0;
layout(location = 12) in vec3 a_tri1;
layout(location = 13) in vec4 a_uv0;
layout(location = 14) in vec4 a_uv1;
layout(location = 15) in vec4 a_tc;
uniform int u_exact;
flat out ivec4 v_tri0;
flat out ivec3 v_tri1;
flat out vec4 v_uv0;
flat out vec4 v_uv1;
flat out vec4 v_tcq;
noperspective out vec2 v_uv;
out vec2 v_uvp;
noperspective out vec4 v_col;
flat out ivec2 v_tpage;
flat out ivec2 v_clut;
flat out int v_depth;
flat out int v_raw;
flat out ivec4 v_lim;
flat out int v_semi;
flat out int v_persp;
void main() {
  float w = a_q > 0.0 ? 1.0 / a_q : 1.0;
  bool ex = u_exact != 0 && a_tri1.z > 0.5;
  gl_Position = vec4(vram_clip(ex ? a_xpos : a_pos) * w, 0.0, w);
  v_tri0 = ivec4(round(a_tri0));
  v_tri1 = ivec3(round(a_tri1));
  v_uv0 = a_uv0;
  v_uv1 = a_uv1;
  v_tcq = a_tc;
  v_uv = a_uv;
  v_uvp = a_uv;
  v_col = a_col;
  v_tpage = ivec2(round(a_tpage));
  v_clut = ivec2(round(a_clut));
  v_depth = int(round(a_depth));
  v_raw = int(round(a_raw));
  v_lim = ivec4(round(a_limits));
  v_semi = int(round(a_semi));
  v_persp = a_q > 0.0 ? 1 : 0;
}
)";

// Texels are decoded from the packed 16-bit VRAM image; colours are kept in
// 5-bit integer units until the output so modulation matches the software
// renderer exactly.
const char* kTexFSBody = R"(
uniform usampler2D u_vram;
uniform int u_semipass, u_semimode, u_maskset, u_filter;
uniform ivec4 u_twin;
uniform float u_shift;
noperspective in vec2 v_uv;
in vec2 v_uvp;
noperspective in vec4 v_col;
flat in ivec2 v_tpage;
flat in ivec2 v_clut;
flat in int v_depth;
flat in int v_raw;
flat in ivec4 v_lim;
flat in int v_semi;
flat in int v_persp;
flat in ivec4 v_tri0;
flat in ivec3 v_tri1;
flat in vec4 v_uv0;
flat in vec4 v_uv1;
flat in vec4 v_tcq;
out vec4 frag;
out vec4 blend_factor;
bool g_clamp = true;
uint vr(int x, int y) { return texelFetch(u_vram, ivec2(x & 1023, y & 511), 0).r; }
uint texel(int u, int v) {
  u &= 255; v &= 255;
  if (u_twin.x != 0 || u_twin.y != 0) {
    u = (u & ~(u_twin.x * 8)) | ((u_twin.z & u_twin.x) * 8);
    v = (v & ~(u_twin.y * 8)) | ((u_twin.w & u_twin.y) * 8);
  } else if (g_clamp) {
    u = clamp(u, v_lim.x, v_lim.z);
    v = clamp(v, v_lim.y, v_lim.w);
  }
  if (v_depth == 0) {
    uint w = vr(v_tpage.x + u / 4, v_tpage.y + v);
    return vr(v_clut.x + int((w >> uint((u & 3) * 4)) & 15u), v_clut.y);
  }
  if (v_depth == 1) {
    uint w = vr(v_tpage.x + u / 2, v_tpage.y + v);
    return vr(v_clut.x + int((w >> uint((u & 1) * 8)) & 255u), v_clut.y);
  }
  return vr(v_tpage.x + u, v_tpage.y + v);
}
ivec3 chans(uint t) { return ivec3(int(t & 31u), int((t >> 5) & 31u), int((t >> 10) & 31u)); }
void main() {
  vec2 uv = v_persp != 0 ? v_uvp : v_uv;
  // On the exact path the coordinates (and shaded colours) follow the
  // software edge walk; nearest sampling then needs no limits, as there.
  bool shaded = false;
  ivec3 m5 = ivec3(0);
#if EXACT_PATH
  if (u_exact != 0 && v_tri1.z != 0) {
    Walk w;
    if (!walk(v_tri0.xy, v_tri0.zw, v_tri1.xy, ivec2(gl_FragCoord.xy) - ivec2(u_exact_dx, 0), w)) discard;
    vec2 uvT = v_uv0.xy, uvM = v_uv0.zw, uvB = v_uv1.xy;
    uv = walk_lerp(w, vec3(uvT, 0.0), vec3(uvM, 0.0), vec3(uvB, 0.0)).xy;
    if (v_persp != 0) {
      // q, u*q and v*q walked the same way; u*q / q where q is usable.
      float qT = v_uv1.z, qM = v_uv1.w, qB = v_tcq.w;
      vec3 pq = walk_lerp(w, vec3(qT, uvT * qT), vec3(qM, uvM * qM), vec3(qB, uvB * qB));
      if (pq.x > 1e-12) uv = pq.yz / pq.x;
    }
    if (v_tri1.z == 2) {
      shaded = true;
      ivec3 tc = ivec3(round(v_tcq.xyz));
      m5 = clamp(ivec3(walk_lerp(w, vec3(chans5(tc.x)), vec3(chans5(tc.y)), vec3(chans5(tc.z)))),
                 ivec3(0), ivec3(31));
    }
    g_clamp = u_filter != 0;
  }
#endif
  vec3 c5;
  int stp;
  if (u_filter == 0) {
    uint t = texel(int(floor(uv.x)), int(floor(uv.y)));
    if (t == 0u) discard;
    c5 = vec3(chans(t));
    stp = int(t >> 15);
  } else {
    uv += vec2(u_shift);
    int iu = int(floor(uv.x)), iv = int(floor(uv.y));
    float fx = uv.x - float(iu) - 0.5, fy = uv.y - float(iv) - 0.5;
    int sx = fx < 0.0 ? -1 : 1, sy = fy < 0.0 ? -1 : 1;
    fx = abs(fx); fy = abs(fy);
    uint t0 = texel(iu, iv);
    if (t0 == 0u) discard;
    uint t1 = texel(iu + sx, iv), t2 = texel(iu, iv + sy), t3 = texel(iu + sx, iv + sy);
    float w0 = (1.0 - fx) * (1.0 - fy), w1 = t1 == 0u ? 0.0 : fx * (1.0 - fy);
    float w2 = t2 == 0u ? 0.0 : (1.0 - fx) * fy, w3 = t3 == 0u ? 0.0 : fx * fy;
    float ws = w0 + w1 + w2 + w3;
    c5 = (vec3(chans(t0)) * w0 + vec3(chans(t1)) * w1 + vec3(chans(t2)) * w2 + vec3(chans(t3)) * w3) / ws;
    float s = (float(t0 >> 15) * w0 + float(t1 >> 15) * w1 + float(t2 >> 15) * w2 + float(t3 >> 15) * w3) / ws;
    stp = s >= 0.5 ? 1 : 0;
    c5 = floor(c5 + 0.5);
  }
  if (u_semipass == 1 && stp == 1) discard;
  if (u_semipass == 2 && stp == 0) discard;
  ivec3 c = ivec3(c5);
  if (v_raw == 0) {
    ivec3 m = shaded ? m5 : ivec3(floor(v_col.rgb * 255.0 + 0.5)) >> 3;
    c = min((c * m) >> 4, ivec3(31));
  }
  vec3 col = vec3(c) * 8.0 / 255.0;
  float factor = 0.0;
  if (u_semimode == 4 && v_semi != 0 && stp == 1) {
    if (v_semi == 1) { factor = 0.5; col *= 0.5; }
    else if (v_semi == 2) factor = 1.0;
    else if (v_semi == 4) { factor = 1.0; col *= 0.25; }
  }
  frag = vec4(col, (stp == 1 || u_maskset == 1) ? 1.0 : 0.0);
  blend_factor = vec4(0.0, 0.0, 0.0, factor);
}
)";

const char* kQuantFS = R"(#version 330 core
out vec4 frag;
void main() { frag = vec4(vec3(248.0 / 255.0), 1.0); }
)";

const char* kBlitVS = R"(#version 330 core
layout(location = 0) in vec2 a_pos;
uniform float u_shift;
void main() { gl_Position = vec4((a_pos.x + u_shift) / 512.0 - 1.0, (a_pos.y + u_shift) / 256.0 - 1.0, 0.0, 1.0); }
)";

const char* kBlitFS = R"(#version 330 core
uniform sampler2D u_src;
uniform int u_stp_pass, u_maskset, u_src_div;
uniform ivec2 u_src_off;
out vec4 frag;
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy) / max(u_src_div, 1) + u_src_off;
  vec4 t = texelFetch(u_src, p, 0);
  bool m = t.a >= 0.5;
  if (u_stp_pass == 1 && m) discard;
  if (u_stp_pass == 2 && !m) discard;
  frag = vec4(t.rgb, (m || u_maskset != 0) ? 1.0 : 0.0);
}
)";

const char* kFullVS = R"(#version 330 core
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kPackFS = R"(#version 330 core
uniform sampler2D u_hr;
uniform int u_scale;
out uint frag;
uint ch(float c) { return uint(int(c * 255.0 + 0.5)) >> 3; }
void main() {
  vec4 t = texelFetch(u_hr, ivec2(gl_FragCoord.xy) * u_scale, 0);
  frag = ch(t.r) | (ch(t.g) << 5) | (ch(t.b) << 10) | (t.a >= 0.5 ? 0x8000u : 0u);
}
)";

const char* kStencilFS = R"(#version 330 core
uniform sampler2D u_src;
out vec4 frag;
void main() {
  if (texelFetch(u_src, ivec2(gl_FragCoord.xy), 0).a < 0.5) discard;
  frag = vec4(0.0);
}
)";

std::string with_header(const char* a, const char* b, const char* c = "", const char* d = "") {
  return std::string("#version 330 core\n") + a + b + c + d;
}

// Fragment stages with and without the edge walk: a SIMD rasterizer runs both
// sides of a branch, so batches without walked triangles use the plain one.
constexpr const char* kExactOn = "#define EXACT_PATH 1\n";
constexpr const char* kExactOff = "#define EXACT_PATH 0\n";

}  // namespace

// ---- State -------------------------------------------------------------------

namespace {

constexpr int kVW = 1024, kVH = 512;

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

struct PresentLocs {
  GLint tex, uv_rect, tex_size, sharp_scale, sharp, scanline, strength, lines, scale, widen;
} L_pres;
struct InterpLocs {
  GLint scanline, strength, lines, scale, prev, curr, alpha, uv_rect, blend_mode, widen;
} L_int;
struct TexLocs {
  GLint vram, semipass, semimode, twin, maskset, filter, shift, xoff, xhalf, xscale, xcenter, exact,
      exact_dx;
} L_tex, L_tex_v[2];
struct BlitLocs {
  GLint src, stp_pass, maskset, src_div, src_off, shift;
} L_blit;
struct GeoLocs {
  GLint shift, xoff, xhalf, xscale, xcenter, exact, exact_dx;
} L_geo, L_geo_v[2];
// The quantize programs (geometry or textured vertex stage, constant output).
struct QuantLocs {
  GLint shift, xoff, xhalf, xscale, xcenter, exact;
} L_qgeo, L_qtex;
GLuint s_qgeo_prog = 0, s_qtex_prog = 0;
// Horizontal uniforms in force for the pass being drawn (the quantize pass
// repeats them).
struct XVals {
  float xoff = 0, xhalf = 512, xscale = 1, xcenter = 0;
  int exact = 1;
} s_xv;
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
struct UpRect {
  int x1, y1, x2, y2, flag;
};
UpRect s_up_rects[16];
int s_up_nrects = 0;
int s_depth24_skip_up = 0;
uint64_t s_rt_up_diag[6] = {0, 0, 0, 0, 0, 0};

// Pack-dirty rectangle.
struct PackDirty {
  int x1, y1, x2, y2, valid;
} s_pack_dirty = {0, 0, 0, 0, 0};

// Present-dirty map and coherence ring (coh = coherence: every event that moves
// pixels between CPU VRAM and the GL target).
uint64_t s_present_dirty[32];
struct CoherenceEntry {
  uint32_t frame;
  uint8_t kind;
  int16_t x1, y1, x2, y2;
};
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
constexpr int kBatchVerts = 8190;
// Flat-batch vertex: position, colour, then the exact-path fields (expanded
// position, sorted target-grid vertices with a flag, 15-bit vertex colours).
constexpr int kGeoF = 18;
float* s_fb = nullptr;  // kGeoF floats a vertex
int s_fb_n = 0, s_fb_semi = -2, s_fb_mask = -1;
int s_fb_exact = 0, s_tb_exact = 0;  // the batch holds walked triangles
// Bounding boxes of the blended triangles in the flat batch (see quantize_pass).
constexpr int kFbBoxes = 64;
int s_fb_box[kFbBoxes][4];
int s_fb_nbox = 0;
// Texture-batch vertex: the 20 floats of the batch, then the exact-path
// fields (expanded position, sorted vertices with a flag, their u/v,
// perspective weights and 15-bit colours).
constexpr int kTexF = 41;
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

bool gl_path() { return s_raster_ok && s_ctx; }

// ---- Coherence log and present-dirty map -----------------------------------

void coherence_ring_write(int kind, int x1, int y1, int x2, int y2) {
  if (!s_coh_ring) {
    s_coh_ring = static_cast<CoherenceEntry*>(std::calloc(65536, sizeof(CoherenceEntry)));
    if (!s_coh_ring) return;
  }
  CoherenceEntry& e = s_coh_ring[s_coh_seq & 65535];
  e.frame = static_cast<uint32_t>(s_frame_count);
  e.kind = static_cast<uint8_t>(kind);
  e.x1 = static_cast<int16_t>(x1);
  e.y1 = static_cast<int16_t>(y1);
  e.x2 = static_cast<int16_t>(x2);
  e.y2 = static_cast<int16_t>(y2);
  ++s_coh_seq;
}

void present_dirty_mark(int x1, int y1, int x2, int y2) {
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, kVW - 1);
  y2 = std::min(y2, kVH - 1);
  if (x1 > x2 || y1 > y2) return;
  uint64_t bits = 0;
  for (int k = x1 / 16; k <= x2 / 16; ++k) bits |= uint64_t(1) << k;
  for (int j = y1 / 16; j <= y2 / 16; ++j) s_present_dirty[j] |= bits;
  ++s_probe_dirty_marks;
}

// coh = coherence: logs the event and marks what it changed on screen.
void coh_record(int kind, int x1, int y1, int x2, int y2) {
  coherence_ring_write(kind, x1, y1, x2, y2);
  if (kind == 1 || kind == 2 || kind == 4 || kind == 5) present_dirty_mark(x1, y1, x2, y2);
}

void present_dirty_all() {
  for (auto& w : s_present_dirty) w = ~uint64_t(0);
}

void pack_dirty_add(int x1, int y1, int x2, int y2) {
  if (x1 > x2 || y1 > y2) return;
  if (!s_pack_dirty.valid) {
    s_pack_dirty = {x1, y1, x2, y2, 1};
  } else {
    s_pack_dirty.x1 = std::min(s_pack_dirty.x1, x1);
    s_pack_dirty.y1 = std::min(s_pack_dirty.y1, y1);
    s_pack_dirty.x2 = std::max(s_pack_dirty.x2, x2);
    s_pack_dirty.y2 = std::max(s_pack_dirty.y2, y2);
  }
}

void interp_reset_state() {
  s_interp_valid = 0;
  s_interp_w = s_interp_h = 0;
  s_interp_source_path = -1;
  g_psx_hooks.frame_interpolation_schedule_reset(&s_interp_schedule);
}

void reset_present_memory() {
  s_last_present_path = -1;
  s_force_present_remaining = 8;
  s_hold_kind = 0;
  interp_reset_state();
  present_dirty_all();
}

// ---- Object helpers ----------------------------------------------------------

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

void hold_ensure_tex(int w, int h) {
  if (!s_hold_tex) {
    s_hold_tex = make_tex(GL_RGBA8, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST);
    glGenFramebuffers(1, &s_hold_fbo);
    s_hold_tw = s_hold_th = 0;
  }
  if (w != s_hold_tw || h != s_hold_th) {
    glBindTexture(GL_TEXTURE_2D, s_hold_tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, s_hold_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s_hold_tex, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    s_hold_tw = w;
    s_hold_th = h;
  }
}

void hold_capture_native_fbo(GLuint fbo, int x, int y, int w, int h, int force_4_3, int linear) {
  if (!s_ctx || !fbo || w <= 0 || h <= 0) return;
  const int S = s_scale > 0 ? s_scale : 1;
  hold_ensure_tex(S * w, S * h);
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_hold_fbo);
  glBlitFramebuffer(x * S, y * S, (x + w) * S, (y + h) * S, 0, 0, S * w, S * h,
                    GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  s_hold_kind = 2;
  s_hold_force_4_3 = force_4_3;
  s_hold_linear = linear;
}

void drawable_size(int* w, int* h) {
  *w = *h = 0;
  if (s_win) SDL_GL_GetDrawableSize(s_win, w, h);
}

void hold_capture_drawable() {
  if (!s_ctx || !s_win) return;
  int dw, dh;
  drawable_size(&dw, &dh);
  if (dw <= 0 || dh <= 0) return;
  hold_ensure_tex(dw, dh);
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_hold_fbo);
  glBlitFramebuffer(0, 0, dw, dh, 0, 0, dw, dh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  s_hold_kind = 1;
  s_hold_force_4_3 = 0;
  s_hold_linear = 0;
}

void pres_record(int kind, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) {
  if (!s_pres_ring) {
    s_pres_ring = static_cast<GlPresEntry*>(std::calloc(4096, sizeof(GlPresEntry)));
    if (!s_pres_ring) return;
  }
  GlPresEntry e{};
  e.frame = static_cast<uint32_t>(s_frame_count);
  e.ticks = SDL_GetTicks();
  e.kind = static_cast<uint8_t>(kind);
  e.sx = uint16_t(sx); e.sy = uint16_t(sy); e.sw = uint16_t(sw); e.sh = uint16_t(sh);
  e.dx = uint16_t(dx); e.dy = uint16_t(dy); e.dw = uint16_t(dw); e.dh = uint16_t(dh);
  if (psx_switches().gl_present_probe && s_ctx) {
    e.gl_error = static_cast<uint16_t>(glGetError());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (dw > 0 && dh > 0) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
      glReadPixels(dx + dw / 2, dy + dh / 2, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, e.win_rgb);
    }
    if (kind == 0 && sw > 0 && sh > 0 && s_hr_fbo) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
      glReadPixels(s_scale * (sx + sw / 2), s_scale * (sy + sh / 2), 1, 1, GL_RGB,
                   GL_UNSIGNED_BYTE, e.src_rgb);
      e.src_sampled = 1;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
  }
  s_pres_ring[s_pres_seq & 4095] = e;
  ++s_pres_seq;
}

// ---- Target operations -------------------------------------------------------

void hr_begin(int use_area) {
  const int S = s_scale;
  glBindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
  glViewport(0, 0, kVW * S, kVH * S);
  glEnable(GL_SCISSOR_TEST);
  if (use_area) {
    const int x1 = std::clamp(s_area_x1, 0, kVW), y1 = std::clamp(s_area_y1, 0, kVH);
    glScissor(x1 * S, y1 * S, std::max(0, s_area_x2 - x1 + 1) * S,
              std::max(0, s_area_y2 - y1 + 1) * S);
  }
}

void fill_segment(int x, int y, int w, int h, float r, float g, float b) {
  const int S = s_scale;
  glScissor(x * S, y * S, w * S, h * S);
  glClearColor(r, g, b, 0.0f);
  glClearStencil(0);
  glStencilMask(0xFF);
  glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  pack_dirty_add(x, y, std::min(x + w - 1, kVW - 1), std::min(y + h - 1, kVH - 1));
}

void pack_flush() {
  if (!s_pack_dirty.valid) return;
  const PackDirty r = s_pack_dirty;
  s_pack_dirty.valid = 0;
  coh_record(6, r.x1, r.y1, r.x2, r.y2);
  glBindFramebuffer(GL_FRAMEBUFFER, s_raw_fbo);
  glViewport(0, 0, kVW, kVH);
  glEnable(GL_SCISSOR_TEST);
  glScissor(r.x1, r.y1, r.x2 - r.x1 + 1, r.y2 - r.y1 + 1);
  glDisable(GL_BLEND);
  glDisable(GL_STENCIL_TEST);
  glUseProgram(s_pack_prog);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, s_hr_tex);
  u1i(L_pack_hr, 0);
  u1i(L_pack_scale, s_scale);
  glBindVertexArray(s_empty_vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glUseProgram(0);
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void wide_blit_center(GLuint fbo, int base) {
  const int c = g_wide_w - 2 * g_wide_off;
  if (!s_wide_fast || g_wide_w <= 0 || c <= 0 || !fbo) return;
  const int S = s_scale;
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
  glBlitFramebuffer(base * S, 0, (base + c) * S, kVH * S, g_wide_off * S, 0, (g_wide_off + c) * S,
                    kVH * S, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Mask-bit stencil rule for one pass.
void stencil_rule(int set) {
  glEnable(GL_STENCIL_TEST);
  glStencilMask(1);
  if (s_mask_check) {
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
      p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
      p_glBlendColor(0.5f, 0.5f, 0.5f, 0.5f);
      p_glBlendFuncSeparate(GL_CONSTANT_ALPHA, GL_CONSTANT_ALPHA, GL_ONE, GL_ZERO);
      break;
    case 1:
      p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
      p_glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ZERO);
      break;
    case 2:
      p_glBlendEquationSeparate(GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_ADD);
      p_glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ZERO);
      break;
    default:
      p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
      p_glBlendColor(0.25f, 0.25f, 0.25f, 0.25f);
      p_glBlendFuncSeparate(GL_CONSTANT_ALPHA, GL_ONE, GL_ONE, GL_ZERO);
      break;
  }
}

void restore_draw_state() {
  glDisable(GL_BLEND);
  p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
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
  const GLboolean blend = p_glIsEnabled(GL_BLEND), stencil = p_glIsEnabled(GL_STENCIL_TEST);
  GLint prev = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &prev);
  const QuantLocs& L = tex ? L_qtex : L_qgeo;
  glUseProgram(tex ? s_qtex_prog : s_qgeo_prog);
  u1f(L.xoff, s_xv.xoff);
  u1f(L.xhalf, s_xv.xhalf);
  u1f(L.xscale, s_xv.xscale);
  u1f(L.xcenter, s_xv.xcenter);
  u1i(L.exact, s_xv.exact);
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

// Modes that can leave fractions: all but B - F (whole steps, floor at 0).
inline bool blend_needs_quantize(int mode) { return mode >= 0 && mode != 2; }

}  // namespace

// ---- Uploads, read-back, 24-bit policy ---------------------------------------

namespace {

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
  for (int i = 0; i < s_up_nrects; ++i) {
    UpRect& R = s_up_rects[i];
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
  if (s_up_nrects == 16) {
    if (!gl_path()) {
      UpRect b = {x1, y1, x2, y2, 1};
      for (int i = 0; i < 16; ++i) {
        b.x1 = std::min(b.x1, s_up_rects[i].x1);
        b.y1 = std::min(b.y1, s_up_rects[i].y1);
        b.x2 = std::max(b.x2, s_up_rects[i].x2);
        b.y2 = std::max(b.y2, s_up_rects[i].y2);
      }
      s_up_rects[0] = b;
      s_up_nrects = 1;
      return;
    }
    flush_cpu_upload();
  }
  s_up_rects[s_up_nrects++] = {x1, y1, x2, y2, 1};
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
  glBindBuffer(GL_ARRAY_BUFFER, s_blit_vbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof(v), v, GL_STREAM_DRAW);
  glDrawArrays(GL_TRIANGLES, 0, 6);
}

uint64_t perf_now() { return SDL_GetPerformanceCounter(); }

void flush_cpu_upload() {
  if (!gl_path() || s_up_nrects == 0) return;
  flush_batches();
  const bool perf_diag = psx_switches().runtime_perf_diag;
  const uint64_t t0 = perf_diag ? perf_now() : 0;
  UpRect rects[16];
  const int n = s_up_nrects;
  std::memcpy(rects, s_up_rects, sizeof(UpRect) * n);
  s_up_nrects = 0;
  uint64_t conv_ticks = 0, up_ticks = 0, pixels = 0;
  for (int i = 0; i < n; ++i) {
    const UpRect& r = rects[i];
    const int w = r.x2 - r.x1 + 1, h = r.y2 - r.y1 + 1;
    coh_record(1, r.x1, r.y1, r.x2, r.y2);
    const uint64_t c0 = perf_diag ? perf_now() : 0;
    for (int yy = 0; yy < h; ++yy) {
      const uint16_t* src = s_vram + size_t(r.y1 + yy) * kVW + r.x1;
      uint8_t* d = s_conv + size_t(yy) * w * 4;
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
    glBindTexture(GL_TEXTURE_2D, s_up_tex);
    glTexSubImage2D(GL_TEXTURE_2D, 0, r.x1, r.y1, w, h, GL_RGBA, GL_UNSIGNED_BYTE, s_conv);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, kVW);
    glBindTexture(GL_TEXTURE_2D, s_raw_tex);
    glTexSubImage2D(GL_TEXTURE_2D, 0, r.x1, r.y1, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT,
                    s_vram + size_t(r.y1) * kVW + r.x1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (perf_diag) {
      conv_ticks += c1 - c0;
      up_ticks += perf_now() - c1;
    }
    pixels += uint64_t(w) * h;
  }
  const int S = s_scale;
  glBindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
  glViewport(0, 0, kVW * S, kVH * S);
  glEnable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glUseProgram(s_blit_prog);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, s_up_tex);
  u1i(L_blit.src, 0);
  u1i(L_blit.maskset, 0);
  u1i(L_blit.src_div, S);
  u2i(L_blit.src_off, 0, 0);
  glBindVertexArray(s_blit_vao);
  glEnable(GL_STENCIL_TEST);
  glStencilMask(1);
  glStencilFunc(GL_ALWAYS, 0, 1);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  for (int i = 0; i < n; ++i) {
    const UpRect& r = rects[i];
    glScissor(r.x1 * S, r.y1 * S, (r.x2 - r.x1 + 1) * S, (r.y2 - r.y1 + 1) * S);
    glStencilFunc(GL_ALWAYS, 0, 1);
    u1i(L_blit.stp_pass, 1);
    draw_quad_blit(float(r.x1), float(r.y1), float(r.x2 + 1), float(r.y2 + 1));
    glStencilFunc(GL_ALWAYS, 1, 1);
    u1i(L_blit.stp_pass, 2);
    draw_quad_blit(float(r.x1), float(r.y1), float(r.x2 + 1), float(r.y2 + 1));
  }
  restore_draw_state();
  if (perf_diag) {
    s_rt_up_diag[0] += 1;
    s_rt_up_diag[1] += uint64_t(n);
    s_rt_up_diag[2] += pixels;
    s_rt_up_diag[3] += conv_ticks;
    s_rt_up_diag[4] += up_ticks;
    s_rt_up_diag[5] += perf_now() - t0;
  }
}

void ensure_cpu() {
  flush_batches();
  if (gl_path()) {
    if (s_up_nrects) flush_cpu_upload();
    if (s_pack_dirty.valid) pack_flush();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s_raw_fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 2);
    glReadPixels(0, 0, kVW, kVH, GL_RED_INTEGER, GL_UNSIGNED_SHORT, s_vram);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  }
  s_gpu_dirty = 0;
  coherence_ring_write(7, 0, 0, 1023, 511);
}

// Before a CPU read: bring the CPU array up to date unless it is the authority.
void cpu_read_sync() {
  if (s_raster_ok && s_gpu_dirty) {
    if (s_cpu_auth_dual || g_psx_hooks.netplay_active())
      s_gpu_dirty = 0;
    else
      ensure_cpu();
  }
}

void depth24_upload_policy() {
  const int depth24 = gpu_display_is_depth24() ? 1 : 0;
  if (depth24 && !s_depth24_skip_up) {
    if (gl_path() && s_gpu_dirty) {
      if (s_cpu_auth_dual || g_psx_hooks.netplay_active())
        s_gpu_dirty = 0;
      else
        ensure_cpu();
    }
    s_up_nrects = 0;
    s_d24_skip_fb.valid = 0;
  } else if (!depth24 && s_depth24_skip_up) {
    if (gl_path() && s_d24_skip_fb.valid) {
      flush_batches();
      const int S = s_scale;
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
    if (gl_path() && s_up_nrects) flush_cpu_upload();
    gpu_depth24_upload_span_reset();
    reset_present_memory();
  }
  s_depth24_skip_up = depth24;
}

}  // namespace


// ---- State operations ----------------------------------------------------------

namespace {

void glb_init(uint16_t* vram) {
  s_vram = vram;
  sw_renderer_init(vram);
}
void glb_set_scale(int scale) {
  s_req_scale = scale <= 0 ? 1 : std::min(scale, 4);
  sw_renderer_set_scale(1);
}
int glb_scale() { return s_scale; }
void glb_set_texture_filter(int f) {
  s_tex_filter = f != 0;
  sw_set_texture_filter(f);
}
int glb_texture_filter() { return s_tex_filter; }
void glb_set_semi_transparency(int en, int mode) {
  s_semi_en = en;
  s_semi_mode = mode & 3;
  sw_set_semi_transparency(en, mode);
}
void glb_set_texture_window(uint32_t v) {
  s_tw_mask_x = v & 31;
  s_tw_mask_y = (v >> 5) & 31;
  s_tw_off_x = (v >> 10) & 31;
  s_tw_off_y = (v >> 15) & 31;
  sw_set_texture_window(v);
}
void glb_set_color_modulation(int r, int g, int b, int raw) {
  s_mod_r = r & 255;
  s_mod_g = g & 255;
  s_mod_b = b & 255;
  s_mod_raw = raw;
  sw_set_color_modulation(r, g, b, raw);
}
void glb_set_precise_triangle(int valid, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                              int32_t y2) {
  s_pc_valid = valid != 0;
  if (s_pc_valid) {
    const float k = 1.0f / 65536.0f;
    s_pc_x[0] = float(x0) * k; s_pc_y[0] = float(y0) * k;
    s_pc_x[1] = float(x1) * k; s_pc_y[1] = float(y1) * k;
    s_pc_x[2] = float(x2) * k; s_pc_y[2] = float(y2) * k;
    const int32_t xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    std::memcpy(s_pc_x16, xs, sizeof(xs));
    std::memcpy(s_pc_y16, ys, sizeof(ys));
  }
  sw_set_precise_triangle(valid, x0, y0, x1, y1, x2, y2);
}
void glb_set_perspective_triangle(int valid, float q0, float q1, float q2) {
  s_pq[0] = q0; s_pq[1] = q1; s_pq[2] = q2;
  s_pq_valid = valid && q0 > 0 && q1 > 0 && q2 > 0;
  sw_set_perspective_triangle(valid, q0, q1, q2);
}
void glb_set_draw_area(int x1, int y1, int x2, int y2) {
  flush_batches();
  s_area_x1 = x1; s_area_y1 = y1; s_area_x2 = x2; s_area_y2 = y2;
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
  if (s_depth24_skip_up && gpu_display_is_depth24() && w > 0 && h > 0) {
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

inline uint32_t widen8(int v8) {
  const int c = v8 >> 3;
  return uint32_t((c << 3) | (c >> 2));
}

// The displayed rectangle at the internal scale, read straight from the
// high-resolution target (wrapping at the VRAM edges like the CPU read-out).
int glb_render_display_hires(uint32_t* out, int pitch, int x, int y, int w, int h) {
  if (!gl_path() || s_scale <= 1) {
    cpu_read_sync();
    return sw_render_display(out, pitch, x, y, w, h);
  }
  const int S = s_scale;
  if (!out || w <= 0 || h <= 0 || int64_t(S) * w * S * h > INT32_MAX) return 0;
  flush_batches();
  if (s_up_nrects) flush_cpu_upload();
  const int W = S * w, H = S * h;
  const int TW = kVW * S, TH = kVH * S;
  std::vector<uint8_t> buf;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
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

// ---- Untextured drawing ----------------------------------------------------------

namespace {

inline float c5f(int c) { return float(c * 8) / 255.0f; }

void mark_prim_dirty(const float* xs, const float* ys, int n) {
  ++s_scene_prims;
  float mnx = xs[0], mxx = xs[0], mny = ys[0], mxy = ys[0];
  for (int i = 1; i < n; ++i) {
    mnx = std::min(mnx, xs[i]); mxx = std::max(mxx, xs[i]);
    mny = std::min(mny, ys[i]); mxy = std::max(mxy, ys[i]);
  }
  int x1 = int(std::floor(mnx)), y1 = int(std::floor(mny));
  int x2 = int(std::ceil(mxx)), y2 = int(std::ceil(mxy));
  if (s_pc_valid) { ++x2; ++y2; }
  const int ax1 = std::max(x1, s_area_x1), ay1 = std::max(y1, s_area_y1);
  const int ax2 = std::min(x2, s_area_x2), ay2 = std::min(y2, s_area_y2);
  const int vx1 = std::max(ax1, 0), vy1 = std::max(ay1, 0);
  const int vx2 = std::min(ax2, kVW - 1), vy2 = std::min(ay2, kVH - 1);
  if (vx1 <= vx2 && vy1 <= vy2) pack_dirty_add(vx1, vy1, vx2, vy2);
  if (!s_cpu_auth_dual) s_gpu_dirty = 1;
  coh_record(5, ax1, ay1, ax2, ay2);
}

// Native-wide pass: the set-up before drawing the same primitives into the
// current surface, and the return to the normal target afterwards.
struct XLocs {
  GLint xoff, xhalf, xscale, xcenter, exact, exact_dx;
};

bool wide_pass_begin(int gate, XLocs L) {
  if (!g_wide_cur || s_ws_ablate == 1) return false;
  s_bd_gate = gate;
  const int S = s_scale;
  if (s_ws_ablate != 3) glBindFramebuffer(GL_FRAMEBUFFER, g_wide_cur);
  glViewport(0, 0, S * g_wide_w, kVH * S);
  glEnable(GL_SCISSOR_TEST);
  const int y1 = std::max(s_area_y1, 0);
  const int y2 = s_area_y2 >= 512 ? 511 : s_area_y2;
  glScissor(0, y1 * S, S * g_wide_w, std::max(0, y2 - y1 + 1) * S);
  u1f(L.xoff, float(g_wide_off - g_wide_cur_base));
  u1f(L.xhalf, float(g_wide_w) / 2.0f);
  float scale = 1.0f, center = 0.0f;
  const int I = g_wide_w - 2 * g_wide_off;
  if (gate != 0 && g_ws_bd_stretch_on && g_wide_w > 0 && I > 0) {
    const float sc = g_ws_bd_stretch_pct > 0 ? g_ws_bd_stretch_pct / 100.0f : float(g_wide_w) / float(I);
    center = float(g_wide_cur_base) + float(I) / 2.0f;
    if (gate == 2) {
      scale = -(g_ws_tex_edge_pct > 0 ? g_ws_tex_edge_pct / 100.0f : sc);
      ++s_bdg_applied;
    } else {
      scale = sc;
      if (sc != 1.0f) ++s_bdg_applied;
    }
  }
  u1f(L.xscale, scale);
  u1f(L.xcenter, center);
  // Shifted by whole pixels the surface keeps the edge walk (the grid moves
  // by S times the shift); a stretched pass has no such grid and is drawn
  // with GL's own coverage and interpolation.
  const bool shifted = scale == 1.0f && center == 0.0f;
  u1i(L.exact, shifted ? 1 : 0);
  s_xv = {float(g_wide_off - g_wide_cur_base), float(g_wide_w) / 2.0f, scale, center, shifted ? 1 : 0};
  u1i(L.exact_dx, shifted ? S * (g_wide_off - g_wide_cur_base) : 0);
  return s_ws_ablate != 2;
}

void wide_pass_end(XLocs L) {
  u1f(L.xscale, 1.0f);
  u1f(L.xcenter, 0.0f);
  u1f(L.xoff, 0.0f);
  u1f(L.xhalf, 512.0f);
  u1i(L.exact, 1);
  u1i(L.exact_dx, 0);
  s_xv = XVals{};
  if (s_ws_ablate != 3) hr_begin(1);
}

bool wide_fast_skip(float min_x, float max_x) {
  const int inner = g_wide_w - 2 * g_wide_off;
  return s_wide_fast && inner > 0 && std::floor(min_x) >= g_wide_cur_base &&
         std::ceil(max_x) < g_wide_cur_base + inner;
}

// Binds the geometry or textured variant (with the walk when `exact`).
void use_geo_prog(bool exact) {
  s_geo_prog = s_geo_progs[exact ? 1 : 0];
  L_geo = L_geo_v[exact ? 1 : 0];
  glUseProgram(s_geo_prog);
}
void use_tex_prog(bool exact) {
  s_tex_prog = s_tex_progs[exact ? 1 : 0];
  L_tex = L_tex_v[exact ? 1 : 0];
  glUseProgram(s_tex_prog);
}

XLocs geo_x() { return {L_geo.xoff, L_geo.xhalf, L_geo.xscale, L_geo.xcenter, L_geo.exact, L_geo.exact_dx}; }
XLocs tex_x() { return {L_tex.xoff, L_tex.xhalf, L_tex.xscale, L_tex.xcenter, L_tex.exact, L_tex.exact_dx}; }

void flush_flat_batch() {
  s_fb_nbox = 0;
  if (s_fb_n == 0) return;
  const int n = s_fb_n;
  const bool exact = s_fb_exact != 0;
  s_fb_n = 0;
  s_fb_exact = 0;
  if (!gl_path()) return;
  hr_begin(1);
  if (s_fb_semi < 0) glDisable(GL_BLEND);
  else apply_psx_blend(s_fb_semi);
  stencil_rule(s_fb_mask);
  use_geo_prog(exact);
  glBindVertexArray(s_geo_vao);
  glBindBuffer(GL_ARRAY_BUFFER, s_geo_vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(n) * kGeoF * 4, s_fb, GL_STREAM_DRAW);
  u1i(L_geo.exact, 1);
  glDrawArrays(GL_TRIANGLES, 0, n);
  if (blend_needs_quantize(s_fb_semi)) quantize_pass(false, GL_TRIANGLES, n);
  if (g_wide_cur && !s_wide_suppress && s_ws_ablate != 1) {
    float mn = s_fb[0], mx = s_fb[0];
    for (int i = 1; i < n; ++i) { mn = std::min(mn, s_fb[i * kGeoF]); mx = std::max(mx, s_fb[i * kGeoF]); }
    if (!(s_wide_fast && !g_ws_bd_stretch_on && wide_fast_skip(mn, mx))) {
      if (wide_pass_begin(0, geo_x())) {
        glDrawArrays(GL_TRIANGLES, 0, n);
        if (blend_needs_quantize(s_fb_semi)) quantize_pass(false, GL_TRIANGLES, n);
      }
      wide_pass_end(geo_x());
    }
  }
  restore_draw_state();
}

void put_geo_vertex(float* d, float x, float y, int c) {
  d[0] = x;
  d[1] = y;
  d[2] = c5f(c & 31);
  d[3] = c5f((c >> 5) & 31);
  d[4] = c5f((c >> 10) & 31);
  d[5] = s_mask_set ? 1.0f : 0.0f;
  std::fill(d + 6, d + kGeoF, 0.0f);
  d[6] = x;
  d[7] = y;
}

// A triangle as the software rasterizer walks it on the target's grid.
struct ExactTri {
  bool ok = false;
  int order[3] = {0, 1, 2};  // top, middle, bottom
  int x[3] = {0, 0, 0}, y[3] = {0, 0, 0};  // target pixels
  float ex[3] = {0, 0, 0}, ey[3] = {0, 0, 0};  // expanded, in VRAM pixels
};

inline int round_precise16(int s, int32_t v16) {
  const int64_t p = int64_t(s) * v16;
  return p >= 0 ? int((p + 0x8000) >> 16) : -int((0x8000 - p) >> 16);
}

// Target-grid vertices (scaled, or the rounded precise ones), sorted by y the
// way the edge walk sorts them, and the triangle pushed out a little so that
// GL covers every pixel the walk covers; the fragment stage discards the rest.
ExactTri exact_tri(const int* x, const int* y) {
  ExactTri t;
  const int S = s_scale;
  for (int i = 0; i < 3; ++i) {
    const bool pc = s_pc_valid && S > 1;
    t.x[i] = pc ? round_precise16(S, s_pc_x16[i]) : x[i] * S;
    t.y[i] = pc ? round_precise16(S, s_pc_y16[i]) : y[i] * S;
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

// exact: drawn the way the software rasterizer walks triangles (polygons);
// rectangles built from two triangles keep GL's own coverage.
void gpu_geometry_tri(const int* x, const int* y, const int* c, int mode, bool exact) {
  flush_tex_batch();
  if (s_up_nrects) flush_cpu_upload();
  float fx[3], fy[3];
  for (int i = 0; i < 3; ++i) {
    fx[i] = s_pc_valid ? s_pc_x[i] : float(x[i]);
    fy[i] = s_pc_valid ? s_pc_y[i] : float(y[i]);
  }
  mark_prim_dirty(fx, fy, 3);
  if (s_fb_n > 0 && (s_fb_semi != mode || s_fb_mask != s_mask_set)) flush_flat_batch();
  if (s_fb_n > kBatchVerts - 3) flush_flat_batch();
  if (blend_needs_quantize(mode)) {
    // A blended triangle over one of the same batch must see it cut back to
    // whole steps first (the console blends twice, one result at a time).
    const int box[4] = {int(std::floor(std::min({fx[0], fx[1], fx[2]}))) - 1,
                        int(std::floor(std::min({fy[0], fy[1], fy[2]}))) - 1,
                        int(std::ceil(std::max({fx[0], fx[1], fx[2]}))) + 1,
                        int(std::ceil(std::max({fy[0], fy[1], fy[2]}))) + 1};
    bool hit = s_fb_nbox == kFbBoxes;
    for (int i = 0; i < s_fb_nbox && !hit; ++i) {
      const int* b = s_fb_box[i];
      hit = box[0] <= b[2] && b[0] <= box[2] && box[1] <= b[3] && b[1] <= box[3];
    }
    if (hit && s_fb_n > 0) flush_flat_batch();
    if (s_fb_nbox == kFbBoxes) s_fb_nbox = 0;
    std::memcpy(s_fb_box[s_fb_nbox++], box, sizeof(box));
  }
  s_fb_semi = mode;
  s_fb_mask = s_mask_set;
  const ExactTri et = exact ? exact_tri(x, y) : ExactTri{};
  for (int i = 0; i < 3; ++i) {
    float* d = s_fb + size_t(s_fb_n + i) * kGeoF;
    put_geo_vertex(d, fx[i], fy[i], c[i]);
    if (et.ok) {
      s_fb_exact = 1;
      put_exact(d + 6, et, i, 1);
      for (int k = 0; k < 3; ++k) d[15 + k] = float(c[et.order[k]] & 0x7FFF);
    }
  }
  s_fb_n += 3;
}

int line_gate(float mn, float mx);

void gpu_geometry_line(const int* x, const int* y, const int* c, int mode) {
  flush_tex_batch();
  if (s_up_nrects) flush_cpu_upload();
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
  stencil_rule(s_mask_set);
  use_geo_prog(false);
  glBindVertexArray(s_geo_vao);
  glBindBuffer(GL_ARRAY_BUFFER, s_geo_vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(count) * kGeoF * 4, v.data(), GL_STREAM_DRAW);
  glDrawArrays(prim, 0, count);
  if (blend_needs_quantize(mode)) quantize_pass(false, prim, count);
  if (g_wide_cur && !s_wide_suppress && s_ws_ablate != 1) {
    const float mn = std::min(fx[0], fx[1]), mx = std::max(fx[0], fx[1]);
    const int gate = line_gate(mn, mx);
    if (!(s_wide_fast && !g_ws_bd_stretch_on && wide_fast_skip(mn, mx))) {
      if (wide_pass_begin(gate, geo_x())) {
        glDrawArrays(prim, 0, count);
        if (blend_needs_quantize(mode)) quantize_pass(false, prim, count);
      }
      wide_pass_end(geo_x());
    }
  }
  restore_draw_state();
}

int cur_mode() { return s_semi_en ? s_semi_mode : -1; }

// Precise vertices and perspective weights serve one triangle. The software
// renderer holds its own copy of them (it is told of every announcement) and
// drops it only when it draws: drop it here too, or a triangle it draws later
// (dual raster, a back-end switch) would take the stale one.
void end_triangle_announcements() {
  s_pc_valid = 0;
  s_pq_valid = 0;
  sw_set_precise_triangle(0, 0, 0, 0, 0, 0, 0);
  sw_set_perspective_triangle(0, 0.0f, 0.0f, 0.0f);
}

void glb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t c) {
  if (s_cpu_auth_dual || !gl_path()) sw_draw_flat_triangle(x0, y0, x1, y1, x2, y2, c);
  if (gl_path()) {
    const int x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2}, cc[3] = {c, c, c};
    gpu_geometry_tri(x, y, cc, cur_mode(), true);
  }
  end_triangle_announcements();
}

void glb_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2,
                               int y2, uint16_t c2) {
  if (s_cpu_auth_dual || !gl_path()) sw_draw_gouraud_triangle(x0, y0, c0, x1, y1, c1, x2, y2, c2);
  if (gl_path()) {
    const int x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2}, cc[3] = {c0, c1, c2};
    gpu_geometry_tri(x, y, cc, cur_mode(), true);
  }
  end_triangle_announcements();
}

void glb_draw_line(int x0, int y0, int x1, int y1, uint16_t c) {
  if (s_cpu_auth_dual || !gl_path()) sw_draw_line(x0, y0, x1, y1, c);
  if (!gl_path()) return;
  const int x[2] = {x0, x1}, y[2] = {y0, y1}, cc[2] = {c, c};
  gpu_geometry_line(x, y, cc, cur_mode());
}

void glb_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
  if (s_cpu_auth_dual || !gl_path()) sw_draw_shaded_line(x0, y0, c0, x1, y1, c1);
  if (!gl_path()) return;
  const int x[2] = {x0, x1}, y[2] = {y0, y1}, cc[2] = {c0, c1};
  gpu_geometry_line(x, y, cc, cur_mode());
}

void glb_draw_flat_rect(int x, int y, int w, int h, uint16_t c) {
  if (s_cpu_auth_dual || !gl_path()) sw_draw_flat_rect(x, y, w, h, c);
  if (!gl_path() || w < 1 || h < 1) return;
  const int inner = g_wide_w - 2 * g_wide_off;
  const bool full = g_wide_cur && inner > 0 && x <= g_wide_cur_base &&
                    int64_t(x) + w >= int64_t(g_wide_cur_base) + inner;
  if (full) s_wide_suppress = 1;
  const int ax[3] = {x, x + w, x}, ay[3] = {y, y, y + h};
  const int bx[3] = {x + w, x, x + w}, by[3] = {y, y + h, y + h};
  const int cc[3] = {c, c, c};
  const int mode = cur_mode();
  gpu_geometry_tri(ax, ay, cc, mode, false);
  gpu_geometry_tri(bx, by, cc, mode, false);
  if (full) {
    flush_flat_batch();
    s_wide_suppress = 0;
    if (s_ws_ablate != 1) {
      const int S = s_scale;
      glBindFramebuffer(GL_FRAMEBUFFER, g_wide_cur);
      glViewport(0, 0, S * g_wide_w, kVH * S);
      glEnable(GL_SCISSOR_TEST);
      glScissor(0, 0, S * g_wide_w, kVH * S);
      if (mode < 0) glDisable(GL_BLEND);
      else apply_psx_blend(mode);
      stencil_rule(s_mask_set);
      use_geo_prog(false);
      u1f(L_geo.xoff, 0.0f);
      u1f(L_geo.xhalf, float(g_wide_w) / 2.0f);
      s_xv.xhalf = float(g_wide_w) / 2.0f;
      float v[6 * kGeoF];
      const float W = float(g_wide_w), Y0 = float(y), Y1 = float(y + h);
      const float pts[12] = {0, Y0, W, Y0, 0, Y1, W, Y0, 0, Y1, W, Y1};
      for (int i = 0; i < 6; ++i) put_geo_vertex(v + i * kGeoF, pts[i * 2], pts[i * 2 + 1], c);
      glBindVertexArray(s_geo_vao);
      glBindBuffer(GL_ARRAY_BUFFER, s_geo_vbo);
      glBufferData(GL_ARRAY_BUFFER, sizeof(v), v, GL_STREAM_DRAW);
      glDrawArrays(GL_TRIANGLES, 0, 6);
      if (blend_needs_quantize(mode)) quantize_pass(false, GL_TRIANGLES, 6);
      s_xv = XVals{};
      u1f(L_geo.xoff, 0.0f);
      u1f(L_geo.xhalf, 512.0f);
      restore_draw_state();
    }
  }
}

void glb_fill_rect(int x, int y, int w, int h, uint16_t c) {
  if (s_cpu_auth_dual || !gl_path()) sw_fill_rect(x, y, w, h, c);
  if (!gl_path() || w <= 0 || h <= 0) return;
  flush_batches();
  if (s_up_nrects) flush_cpu_upload();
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
  if (!s_cpu_auth_dual) s_gpu_dirty = 1;
  coh_record(2, x, y, x + w - 1, y + h - 1);
}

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

void glb_copy_rect(int sx, int sy, int dx, int dy, int w, int h) {
  if (s_cpu_auth_dual || !gl_path()) sw_copy_rect(sx, sy, dx, dy, w, h);
  if (!gl_path() || w < 1 || h < 1) return;
  flush_batches();
  if (s_up_nrects) flush_cpu_upload();
  // Copies wrap at the VRAM edges like the software copy: the rectangle is
  // split where the source or the destination crosses an edge.
  sx &= 1023; sy &= 511; dx &= 1023; dy &= 511;
  w = std::min(w, kVW);
  h = std::min(h, kVH);
  int xo[3], xl[3], yo[3], yl[3];
  const int nx = split_run(sx, dx, w, kVW, xo, xl);
  const int ny = split_run(sy, dy, h, kVH, yo, yl);
  const int S = s_scale;
  // Overlapping copies read the old pixels: stage every source piece first.
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_scratch_fbo);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const int px = (sx + xo[i]) & 1023, py = (sy + yo[j]) & 511;
      glBlitFramebuffer(px * S, py * S, (px + xl[i]) * S, (py + yl[j]) * S, px * S, py * S,
                        (px + xl[i]) * S, (py + yl[j]) * S, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
  hr_begin(0);
  glDisable(GL_BLEND);
  glUseProgram(s_blit_prog);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, s_scratch_tex);
  u1i(L_blit.src, 0);
  u1i(L_blit.maskset, s_mask_set);
  u1i(L_blit.src_div, 1);
  glBindVertexArray(s_blit_vao);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const int psx = (sx + xo[i]) & 1023, psy = (sy + yo[j]) & 511;
      const int pdx = (dx + xo[i]) & 1023, pdy = (dy + yo[j]) & 511;
      glScissor(pdx * S, pdy * S, xl[i] * S, yl[j] * S);
      u2i(L_blit.src_off, S * (psx - pdx), S * (psy - pdy));
      stencil_rule(s_mask_set);
      u1i(L_blit.stp_pass, 1);
      draw_quad_blit(float(pdx), float(pdy), float(pdx + xl[i]), float(pdy + yl[j]));
      stencil_rule(1);
      u1i(L_blit.stp_pass, 2);
      draw_quad_blit(float(pdx), float(pdy), float(pdx + xl[i]), float(pdy + yl[j]));
      pack_dirty_add(pdx, pdy, pdx + xl[i] - 1, pdy + yl[j] - 1);
    }
  restore_draw_state();
  if (!s_cpu_auth_dual) s_gpu_dirty = 1;
  coh_record(3, sx, sy, sx + w - 1, sy + h - 1);
  coh_record(4, dx, dy, dx + w - 1, dy + h - 1);
}

void rebuild_target_stencil(GLuint fbo, int w, int h) {
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_scratch_fbo);
  const int sw = std::min(w, kVW * s_scale);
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
  glUseProgram(s_stencil_prog);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, s_scratch_tex);
  u1i(L_stencil_src, 0);
  glBindVertexArray(s_empty_vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  restore_draw_state();
}

void glb_set_mask_bits(int set, int check) {
  // Open batches read the check bit when they are drawn: draw them before it
  // changes either way, or primitives sent before the change would obey it.
  if ((check != 0) != (s_mask_check != 0)) flush_batches();
  if (check && !s_mask_check) {
    if (gl_path()) {
      if (s_up_nrects) flush_cpu_upload();
      if (!s_stencil_valid) {
        rebuild_target_stencil(s_hr_fbo, kVW * s_scale, kVH * s_scale);
        // Wide surfaces wider than the scratch copy keep their stencil.
        for (int i = 0; i < 4; ++i)
          if (s_wide_fbo[i] && g_wide_w <= kVW) rebuild_target_stencil(s_wide_fbo[i], s_scale * g_wide_w, kVH * s_scale);
        s_stencil_valid = 1;
      }
    }
  }
  s_mask_check = check != 0;
  s_mask_set = set != 0;
  sw_set_mask_bits(set, check);
}

}  // namespace

// ---- Textured primitives ------------------------------------------------------------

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
  if (g_wide_w <= 0 || !g_ws_bd_stretch_on) return 0;
  if (g_ws_bd_phase_mode) return psx_ws_prim_in_backdrop();
  const int I = g_wide_w - 2 * g_wide_off;
  if (I <= 0 || psx_ws_prim_is_tagged()) return 0;
  const float t = float(g_ws_bd_phase_thresh);
  return (mn >= g_wide_cur_base - t && mx <= g_wide_cur_base + I + t) ? 1 : 0;
}

int line_gate(float mn, float mx) {
  if (g_wide_w <= 0 || !g_ws_bd_stretch_on) return 0;
  if (gpu_ws_nw_flat_backdrop_enabled()) return 1;
  return tex_gate(mn, mx);
}

void tex_batch_draw_passes(int count, int mode) {
  u1i(L_tex.semimode, mode < 0 ? 0 : mode);
  if (mode == -1) {
    glDisable(GL_BLEND);
    if (s_mask_check && !s_tb_mask) {
      // Only STP texels set bit 15 here, and a set bit must stop the later
      // primitives of the batch too. Drawn first, in submission order, each
      // STP texel lands where none did before it; the other texels follow
      // wherever no bit 15 is set, the last one winning. That is the
      // console's result for any order of the batch's primitives.
      stencil_rule(1);
      u1i(L_tex.semipass, 2);
      glDrawArrays(GL_TRIANGLES, 0, count);
      stencil_rule(0);
      u1i(L_tex.semipass, 1);
      glDrawArrays(GL_TRIANGLES, 0, count);
    } else {
      // With set-mask on every write sets the stencil as it lands, which
      // protects the pixel from the rest of the batch in one pass.
      stencil_rule(s_tb_mask);
      u1i(L_tex.semipass, 0);
      glDrawArrays(GL_TRIANGLES, 0, count);
      if (!s_mask_check && !s_tb_mask) s_stencil_valid = 0;
    }
  } else if (mode >= 0 && mode <= 3) {
    glDisable(GL_BLEND);
    stencil_rule(s_tb_mask);
    u1i(L_tex.semipass, 1);
    glDrawArrays(GL_TRIANGLES, 0, count);
    apply_psx_blend(mode);
    stencil_rule(1);
    u1i(L_tex.semipass, 2);
    glDrawArrays(GL_TRIANGLES, 0, count);
    if (blend_needs_quantize(mode)) quantize_pass(true, GL_TRIANGLES, count);
  } else {
    glEnable(GL_BLEND);
    p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    p_glBlendFuncSeparate(GL_ONE, GL_SRC1_ALPHA, GL_ONE, GL_ZERO);
    if (s_tb_mask) stencil_rule(1);
    else glDisable(GL_STENCIL_TEST);
    u1i(L_tex.semipass, 0);
    glDrawArrays(GL_TRIANGLES, 0, count);
    quantize_pass(true, GL_TRIANGLES, count);
    if (!s_tb_mask) s_stencil_valid = 0;
  }
}

void flush_tex_batch() {
  if (s_tb_n == 0) return;
  const int n = s_tb_n;
  const bool exact = s_tb_exact != 0;
  s_tb_n = 0;
  s_tb_exact = 0;
  if (!gl_path()) return;
  ++s_batch_total;
  ++s_cw_batches;
  const uint64_t t0 = s_cw_flush_depth++ == 0 ? perf_now() : 0;
  hr_begin(1);
  use_tex_prog(exact);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, s_raw_tex);
  u1i(L_tex.vram, 0);
  u4i(L_tex.twin, s_tb_twin[0], s_tb_twin[1], s_tb_twin[2], s_tb_twin[3]);
  u1i(L_tex.maskset, s_tb_mask);
  u1i(L_tex.filter, s_tb_filter);
  glBindVertexArray(s_tex_vao);
  glBindBuffer(GL_ARRAY_BUFFER, s_tex_vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(n) * kTexF * 4, s_tb, GL_STREAM_DRAW);
  u1i(L_tex.exact, 1);
  tex_batch_draw_passes(n, s_tb_semi);
  if (g_wide_cur && s_ws_ablate != 1) {
    float mn = s_tb[0], mx = s_tb[0];
    for (int i = 1; i < n; ++i) { mn = std::min(mn, s_tb[i * kTexF]); mx = std::max(mx, s_tb[i * kTexF]); }
    if (!(s_wide_fast && s_tb_gate == 0 && wide_fast_skip(mn, mx))) {
      if (wide_pass_begin(s_tb_gate, tex_x())) tex_batch_draw_passes(n, s_tb_semi);
      wide_pass_end(tex_x());
    }
  }
  restore_draw_state();
  if (--s_cw_flush_depth == 0)
    s_cw_flush_ms += double(perf_now() - t0) * 1000.0 / double(SDL_GetPerformanceFrequency());
}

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
  ++s_scene_prims_tex;
  const int px = (page & 15) * 64, py = ((page >> 4) & 1) * 256;
  int depth = (page >> 7) & 3;
  if (depth == 3) depth = 2;
  if (s_up_nrects) flush_cpu_upload();
  if (s_pack_dirty.valid) {
    const int pw = depth == 0 ? 64 : (depth == 1 ? 128 : 256);
    const PackDirty& d = s_pack_dirty;
    bool hit = d.x1 <= px + pw - 1 && d.x2 >= px && d.y1 <= py + 255 && d.y2 >= py;
    if (!hit && depth < 2) {
      const int cw = depth == 0 ? 16 : 256;
      hit = d.x1 <= clut_x + cw - 1 && d.x2 >= clut_x && d.y1 <= clut_y && d.y2 >= clut_y;
    }
    if (hit) {
      flush_batches();
      if (s_pack_dirty.valid) pack_flush();
    }
  }
  float fx[3], fy[3];
  for (int i = 0; i < 3; ++i) {
    fx[i] = s_pc_valid ? s_pc_x[i] : float(x[i]);
    fy[i] = s_pc_valid ? s_pc_y[i] : float(y[i]);
  }
  mark_prim_dirty(fx, fy, 3);
  flush_flat_batch();
  const float mnx = std::min({fx[0], fx[1], fx[2]}), mxx = std::max({fx[0], fx[1], fx[2]});
  const int gate = tex_gate(mnx, mxx);
  if (gate) ++s_bdg_prims;
  const int twin[4] = {s_tw_mask_x, s_tw_mask_y, s_tw_off_x, s_tw_off_y};
  if (mode >= 0) {
    if (s_tb_n > 0) {
      ++s_batch_reason[0];
      flush_tex_batch();
    }
  } else if (s_tb_n > 0) {
    int reason = -1;
    if (s_tb_semi != -1) reason = 1;
    else if (s_tb_mask != s_mask_set) reason = 2;
    else if (s_tb_filter != s_tex_filter) reason = 3;
    else if (s_tb_gate != gate) reason = 4;
    else if (std::memcmp(s_tb_twin, twin, sizeof(twin)) != 0) reason = 5;
    else if (s_tb_n > kBatchVerts - 3) reason = 6;
    if (reason >= 0) {
      ++s_batch_reason[reason];
      flush_tex_batch();
    }
  }
  if (s_tb_n == 0) {
    s_tb_semi = mode < 0 ? -1 : ((!s_mask_check && mode != 2) ? 4 : mode);
    s_tb_gate = gate;
    s_tb_mask = s_mask_set;
    std::memcpy(s_tb_twin, twin, sizeof(twin));
    s_tb_filter = s_tex_filter;
  }
  // Triangles (no explicit limits) take the exact path; sprites keep theirs.
  const ExactTri et = limits ? ExactTri{} : exact_tri(x, y);
  for (int i = 0; i < 3; ++i) {
    float* d = s_tb + size_t(s_tb_n + i) * kTexF;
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
    d[19] = s_pq_valid ? s_pq[i] : 0.0f;
    std::fill(d + 20, d + kTexF, 0.0f);
    d[20] = fx[i];
    d[21] = fy[i];
    if (et.ok) {
      s_tb_exact = 1;
      put_exact(d + 20, et, i, shaded5 ? 2 : 1);
      for (int k = 0; k < 3; ++k) {
        const int o = et.order[k];
        d[29 + k * 2] = float(u_in[o]);
        d[30 + k * 2] = float(v_in[o]);
        d[37 + k] = shaded5 ? float(shaded5[o]) : 0.0f;
      }
      // Perspective weights of top, middle, bottom (0 when not announced).
      d[35] = s_pq_valid ? s_pq[et.order[0]] : 0.0f;
      d[36] = s_pq_valid ? s_pq[et.order[1]] : 0.0f;
      d[40] = s_pq_valid ? s_pq[et.order[2]] : 0.0f;
    }
  }
  s_tb_n += 3;
  if (mode >= 0) flush_tex_batch();
}

void mod_colour(float* col) {
  for (int i = 0; i < 3; ++i) {
    col[i * 3] = float(s_mod_r) / 255.0f;
    col[i * 3 + 1] = float(s_mod_g) / 255.0f;
    col[i * 3 + 2] = float(s_mod_b) / 255.0f;
  }
}

void glb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1,
                                int x2, int y2, int u2, int v2, uint16_t cx, uint16_t cy,
                                uint16_t page) {
  if (s_cpu_auth_dual || !gl_path())
    sw_draw_textured_triangle(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, cx, cy, page);
  if (gl_path()) {
    const int x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2}, u[3] = {u0, u1, u2}, v[3] = {v0, v1, v2};
    float col[9];
    mod_colour(col);
    gpu_textured_triangle(x, y, u, v, col, page, cx, cy, s_mod_raw, cur_mode(), nullptr, nullptr);
  }
  end_triangle_announcements();
}

void glb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t rgb0, int x1,
                                       int y1, int u1, int v1, uint32_t rgb1, int x2, int y2,
                                       int u2, int v2, uint32_t rgb2, uint16_t cx, uint16_t cy,
                                       uint16_t page, int raw) {
  if (s_cpu_auth_dual || !gl_path())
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
  gpu_textured_triangle(ax, ay, au, av, col, page, cx, cy, s_mod_raw, mode, lim, nullptr);
  const int bx[3] = {x + w, x, x + w}, by[3] = {y, y + h, y + h};
  const int bu[3] = {U1, U0, U1}, bv[3] = {V0, V1, V1};
  gpu_textured_triangle(bx, by, bu, bv, col, page, cx, cy, s_mod_raw, mode, lim, nullptr);
}

void glb_draw_textured_rect(int x, int y, int w, int h, int u, int v, uint16_t cx, uint16_t cy,
                            uint16_t page) {
  if (s_cpu_auth_dual || !gl_path()) sw_draw_textured_rect(x, y, w, h, u, v, cx, cy, page);
  if (!gl_path() || w < 1 || h < 1) return;
  gpu_textured_rect(x, y, w, h, u, v, u + w, v + h, cx, cy, page, cur_mode());
}

void glb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                   uint16_t cx, uint16_t cy, uint16_t page) {
  if (s_cpu_auth_dual || !gl_path())
    sw_draw_textured_rect_scaled(x, y, w, h, u0, v0, u1, v1, cx, cy, page);
  if (!gl_path() || w < 1 || h < 1) return;
  gpu_textured_rect(x, y, w, h, u0, v0, u1, v1, cx, cy, page, cur_mode());
}

}  // namespace

// ---- Native-wide surfaces ------------------------------------------------------------

namespace {

void wide_free_all() {
  for (int i = 0; i < 4; ++i) {
    if (s_ctx) {
      if (s_wide_fbo[i]) glDeleteFramebuffers(1, &s_wide_fbo[i]);
      if (s_wide_tex[i]) glDeleteTextures(1, &s_wide_tex[i]);
      if (s_wide_rb[i]) glDeleteRenderbuffers(1, &s_wide_rb[i]);
    }
    s_wide_fbo[i] = s_wide_tex[i] = s_wide_rb[i] = 0;
    s_wide_base[i] = -1;
  }
  g_wide_cur = 0;
}

GLuint wide_fbo_for(int base) {
  if (g_wide_w <= 0) return 0;
  for (int i = 0; i < 4; ++i)
    if (s_wide_fbo[i] && s_wide_base[i] == base) return s_wide_fbo[i];
  for (int i = 0; i < 4; ++i) {
    if (s_wide_fbo[i]) continue;
    const int S = s_scale;
    const uint64_t t0 = perf_now();
    GLuint tex = make_tex(GL_RGBA8, S * g_wide_w, kVH * S, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST);
    GLuint rb = 0;
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, S * g_wide_w, kVH * S);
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
    s_wide_fbo[i] = fbo;
    s_wide_tex[i] = tex;
    s_wide_rb[i] = rb;
    s_wide_base[i] = base;
    ++s_cw_fbo_creates;
    s_cw_wide_ms += double(perf_now() - t0) * 1000.0 / double(SDL_GetPerformanceFrequency());
    return fbo;
  }
  return 0;
}

int wide_slot_of(int base) {
  for (int i = 0; i < 4; ++i)
    if (s_wide_fbo[i] && s_wide_base[i] == base) return i;
  return -1;
}

void glb_wide_configure(int w, int m) {
  if (!gl_path()) return;
  flush_tex_batch();
  ++s_cw_wide_cfgs;
  if (w <= 0) {
    wide_free_all();
    g_wide_w = g_wide_off = 0;
    return;
  }
  if (w != g_wide_w) wide_free_all();
  g_wide_w = w;
  g_wide_off = m;
}

void glb_wide_set_target(int base) {
  if (!gl_path()) {
    g_wide_cur = 0;
    return;
  }
  flush_tex_batch();
  ++s_cw_wide_sets;
  g_wide_cur = wide_fbo_for(base);
  g_wide_cur_base = base;
}

void glb_wide_disable_target() {
  flush_tex_batch();
  g_wide_cur = 0;
}

void wide_clear_cols(int base, int y, int h, uint16_t c, int x0, int x1) {
  const GLuint fbo = wide_fbo_for(base);
  if (!fbo) return;
  const int S = s_scale;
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
  ++s_cw_wide_clears;
}

void glb_wide_clear(int base, int y, int h, uint16_t c) {
  if (!gl_path() || s_ws_ablate == 1) return;
  flush_tex_batch();
  wide_clear_cols(base, y, h, c, 0, s_scale * g_wide_w);
}

void glb_wide_clear_margins(int base, int y, int h, uint16_t c, int sides) {
  if (!gl_path() || s_ws_ablate == 1 || g_wide_off <= 0 || 2 * g_wide_off * s_scale >= g_wide_w * s_scale)
    return;
  flush_tex_batch();
  const int S = s_scale;
  if (sides & 1) wide_clear_cols(base, y, h, c, 0, g_wide_off * S);
  if (sides & 2) wide_clear_cols(base, y, h, c, (g_wide_w - g_wide_off) * S, g_wide_w * S);
}

int wide_read_rows(GLuint fbo, uint32_t* out, int pitch, int r0, int r1) {
  const int W = s_scale * g_wide_w;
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

int glb_render_wide_display(uint32_t* out, int pitch, int base, int y, int h) {
  if (!gl_path() || g_wide_w <= 0 || !out) return 0;
  const int slot = wide_slot_of(base);
  if (slot < 0) return 0;
  flush_tex_batch();
  flush_flat_batch();
  if (s_up_nrects) flush_cpu_upload();
  wide_blit_center(s_wide_fbo[slot], base);
  glFinish();
  const int S = s_scale;
  const int r0 = std::clamp(y * S, 0, kVH * S), r1 = std::clamp((y + h) * S, 0, kVH * S);
  if (r1 <= r0) return 0;
  return wide_read_rows(s_wide_fbo[slot], out, pitch, r0, r1);
}

int glb_wide_dump_full(uint32_t* out, int max, int* ow, int* oh, int base) {
  if (!gl_path() || g_wide_w <= 0 || !out) return 0;
  const int slot = wide_slot_of(base);
  if (slot < 0) return 0;
  flush_tex_batch();
  flush_flat_batch();
  if (s_up_nrects) flush_cpu_upload();
  wide_blit_center(s_wide_fbo[slot], base);
  glFinish();
  const int W = s_scale * g_wide_w, H = kVH * s_scale;
  int rows = H;
  if (max > 0 && int64_t(max) < int64_t(W) * H) rows = max / W;
  if (rows < 1) return 0;
  if (ow) *ow = W;
  if (oh) *oh = H;
  return wide_read_rows(s_wide_fbo[slot], out, W * 4, 0, rows);
}

}  // namespace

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

// ---- Context -------------------------------------------------------------------------

namespace {

bool load_entry_points() {
  bool ok = true;
#define GL_LOAD_REQ(type, name)                                                  \
  p_##name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name));               \
  if (!p_##name) ok = false;
#define GL_LOAD_OPT(type, name) p_##name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name));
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
  if (s_ctx) SDL_GL_DeleteContext(s_ctx);
  s_ctx = nullptr;
  s_raster_ok = 0;
}

void apply_swap_interval() {
  if (SDL_GL_SetSwapInterval(s_swap_interval) != 0 && s_swap_interval < 0) {
    s_swap_interval = 1;
    SDL_GL_SetSwapInterval(1);
  }
}

bool build_objects() {
  s_present_tex = make_tex(GL_RGBA8, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST);
  const std::string pvs = kPresentVS;
  s_present_prog = build_program_ex(pvs, with_header(kScanlineFn, kPresentFSBody), 0);
  s_interp_prog = build_program_ex(pvs, with_header(kScanlineFn, kInterpFSBody), 0);
  if (!s_present_prog || !s_interp_prog) return false;
  glGenVertexArrays(1, &s_present_vao);
  auto loc = [](GLuint p, const char* n) { return glGetUniformLocation(p, n); };
  L_pres = {loc(s_present_prog, "u_tex"),        loc(s_present_prog, "u_uv_rect"),
            loc(s_present_prog, "u_tex_size"),   loc(s_present_prog, "u_sharp_scale"),
            loc(s_present_prog, "u_sharp"),      loc(s_present_prog, "u_scanline"),
            loc(s_present_prog, "u_scanline_strength"), loc(s_present_prog, "u_scanline_lines"),
            loc(s_present_prog, "u_scanline_scale"), loc(s_present_prog, "u_widen")};
  L_int = {loc(s_interp_prog, "u_scanline"), loc(s_interp_prog, "u_scanline_strength"),
           loc(s_interp_prog, "u_scanline_lines"), loc(s_interp_prog, "u_scanline_scale"),
           loc(s_interp_prog, "u_prev"), loc(s_interp_prog, "u_curr"),
           loc(s_interp_prog, "u_alpha"), loc(s_interp_prog, "u_uv_rect"),
           loc(s_interp_prog, "u_blend_mode"), loc(s_interp_prog, "u_widen")};
  for (auto& t : s_interp_tex) t = make_tex(GL_RGBA8, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST);
  s_scale = s_req_scale;
  const int S = s_scale;
  for (int v = 0; v < 2; ++v) {
    const char* def = v ? kExactOn : kExactOff;
    s_geo_progs[v] = build_program_ex(with_header(kStretchFn, kGeoVSBody), with_header(def, kWalkFn, kGeoFSBody), 0);
    s_tex_progs[v] = build_program_ex(with_header(kStretchFn, kTexVSBody), with_header(def, kWalkFn, kTexFSBody), 1);
    if (!s_geo_progs[v] || !s_tex_progs[v]) return false;
  }
  s_geo_prog = s_geo_progs[1];
  s_tex_prog = s_tex_progs[1];
  s_qgeo_prog = build_program_ex(with_header(kStretchFn, kGeoVSBody), kQuantFS, 0);
  s_qtex_prog = build_program_ex(with_header(kStretchFn, kTexVSBody), kQuantFS, 0);
  if (!s_qgeo_prog || !s_qtex_prog) return false;
  s_blit_prog = build_program_ex(kBlitVS, kBlitFS, 0);
  s_pack_prog = build_program_ex(kFullVS, kPackFS, 0);
  s_stencil_prog = build_program_ex(kFullVS, kStencilFS, 0);
  if (!s_geo_prog || !s_tex_prog || !s_blit_prog || !s_pack_prog || !s_stencil_prog) return false;
  if (!s_conv) s_conv = static_cast<uint8_t*>(std::malloc(2u << 20));
  if (!s_fb) s_fb = static_cast<float*>(std::malloc(sizeof(float) * kGeoF * kBatchVerts));
  if (!s_tb) s_tb = static_cast<float*>(std::malloc(sizeof(float) * kTexF * kBatchVerts));
  if (!s_conv || !s_fb || !s_tb) return false;
  s_hr_tex = make_tex(GL_RGBA8, kVW * S, kVH * S, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST);
  s_scratch_tex = make_tex(GL_RGBA8, kVW * S, kVH * S, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST);
  s_up_tex = make_tex(GL_RGBA8, kVW, kVH, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST);
  s_raw_tex = make_tex(GL_R16UI, kVW, kVH, GL_RED_INTEGER, GL_UNSIGNED_SHORT, GL_NEAREST);
  const uint32_t zero = 0;
  glBindTexture(GL_TEXTURE_2D, s_up_tex);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &zero);
  glBindTexture(GL_TEXTURE_2D, s_raw_tex);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RED_INTEGER, GL_UNSIGNED_SHORT, &zero);
  glFinish();
  glGenRenderbuffers(1, &s_hr_rb);
  glBindRenderbuffer(GL_RENDERBUFFER, s_hr_rb);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kVW * S, kVH * S);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  if (!make_fbo(&s_hr_fbo, s_hr_tex, s_hr_rb)) return false;
  if (!make_fbo(&s_raw_fbo, s_raw_tex, 0)) return false;
  if (!make_fbo(&s_scratch_fbo, s_scratch_tex, 0)) return false;
  for (int v = 0; v < 2; ++v) {
    const GLuint tp = s_tex_progs[v], gp = s_geo_progs[v];
    L_tex_v[v] = {loc(tp, "u_vram"),   loc(tp, "u_semipass"), loc(tp, "u_semimode"), loc(tp, "u_twin"),
                  loc(tp, "u_maskset"), loc(tp, "u_filter"),  loc(tp, "u_shift"),    loc(tp, "u_xoff"),
                  loc(tp, "u_xhalf"),  loc(tp, "u_xscale"),   loc(tp, "u_xcenter"),  loc(tp, "u_exact"),
                  loc(tp, "u_exact_dx")};
    L_geo_v[v] = {loc(gp, "u_shift"),  loc(gp, "u_xoff"),  loc(gp, "u_xhalf"),   loc(gp, "u_xscale"),
                  loc(gp, "u_xcenter"), loc(gp, "u_exact"), loc(gp, "u_exact_dx")};
  }
  L_tex = L_tex_v[1];
  L_blit = {loc(s_blit_prog, "u_src"), loc(s_blit_prog, "u_stp_pass"), loc(s_blit_prog, "u_maskset"),
            loc(s_blit_prog, "u_src_div"), loc(s_blit_prog, "u_src_off"), loc(s_blit_prog, "u_shift")};
  L_geo = L_geo_v[1];
  for (auto [prog, L] : {std::pair<GLuint, QuantLocs*>{s_qgeo_prog, &L_qgeo}, {s_qtex_prog, &L_qtex}})
    *L = {loc(prog, "u_shift"), loc(prog, "u_xoff"), loc(prog, "u_xhalf"), loc(prog, "u_xscale"),
          loc(prog, "u_xcenter"), loc(prog, "u_exact")};
  L_pack_hr = loc(s_pack_prog, "u_hr");
  L_pack_scale = loc(s_pack_prog, "u_scale");
  L_stencil_src = loc(s_stencil_prog, "u_src");
  // Initial uniforms.
  const float shift = 0.5f / float(S) - 0.015625f;
  for (int v = 0; v < 2; ++v) {
    const GeoLocs& G = L_geo_v[v];
    glUseProgram(s_geo_progs[v]);
    u1f(G.xscale, 1.0f); u1f(G.xcenter, 0.0f); u1f(G.shift, shift);
    u1f(G.xoff, 0.0f); u1f(G.xhalf, 512.0f); u1i(G.exact, 1);
    const TexLocs& T = L_tex_v[v];
    glUseProgram(s_tex_progs[v]);
    u1f(T.xscale, 1.0f); u1f(T.xcenter, 0.0f); u1f(T.shift, shift);
    u1f(T.xoff, 0.0f); u1f(T.xhalf, 512.0f); u1i(T.exact, 1);
  }
  for (auto [prog, L] : {std::pair<GLuint, QuantLocs*>{s_qgeo_prog, &L_qgeo}, {s_qtex_prog, &L_qtex}}) {
    glUseProgram(prog);
    u1f(L->shift, shift);
  }
  glUseProgram(s_blit_prog);
  u1f(L_blit.shift, shift);
  glUseProgram(0);
  // Vertex arrays.
  static const int kGeoSizes[] = {2, 4, 2, 4, 3, 3};
  static const int kTexSizes[] = {2, 2, 4, 2, 2, 1, 1, 4, 1, 1, 2, 4, 3, 4, 4, 4};
  static const int kBlitSizes[] = {2};
  make_vertex_array(&s_geo_vao, &s_geo_vbo, kGeoSizes, kGeoF);
  make_vertex_array(&s_tex_vao, &s_tex_vbo, kTexSizes, kTexF);
  make_vertex_array(&s_blit_vao, &s_blit_vbo, kBlitSizes, 2);
  glGenVertexArrays(1, &s_empty_vao);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return true;
}

}  // namespace

int gl_renderer_init_context(SDL_Window* window) {
  s_present_w = s_present_h = 0;
  s_win = window;
  if (!window) {
    std::printf("tessarin: GL context creation failed (%s)\n", "no window");
    std::fflush(stdout);
    return 0;
  }
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  s_ctx = SDL_GL_CreateContext(window);
  if (!s_ctx) {
    std::printf("tessarin: GL context creation failed (%s)\n", SDL_GetError());
    std::fflush(stdout);
    return 0;
  }
  if (SDL_GL_MakeCurrent(window, s_ctx) != 0) {
    std::printf("tessarin: MakeCurrent failed (%s)\n", SDL_GetError());
    std::fflush(stdout);
    SDL_GL_DeleteContext(s_ctx);
    s_ctx = nullptr;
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
  s_pack_dirty.valid = 0;
  s_up_nrects = 0;
  s_raster_ok = 1;  // the upload queue flushes only with the GL path
  if (s_vram) up_add(0, 0, kVW - 1, kVH - 1);
  s_gpu_dirty = 0;
  s_stencil_valid = 1;
  s_last_present_path = -1;
  g_wide_w = g_wide_off = 0;
  g_wide_cur = 0;
  g_wide_cur_base = 0;
  for (int i = 0; i < 4; ++i) {
    s_wide_fbo[i] = s_wide_tex[i] = s_wide_rb[i] = 0;
    s_wide_base[i] = -1;
  }
  s_fb_n = s_tb_n = 0;
  s_fb_exact = s_tb_exact = 0;
  present_dirty_all();
  if (s_cpu_auth_dual)
    std::printf("tessarin: GL GPU pipeline ready (dual-raster, internal scale %dx, SW@1x authority, no FBO readback)\n", s_scale);
  else
    std::printf("tessarin: GL GPU pipeline ready (internal scale %dx, mask-bit stencil, texture window, GPU copy/upload)\n", s_scale);
  std::fflush(stdout);
  return 1;
}

void gl_renderer_shutdown() {
  if (s_ctx) {
    if (s_raster_ok && s_gpu_dirty) {
      if (s_cpu_auth_dual || g_psx_hooks.netplay_active()) s_gpu_dirty = 0;
      else if (s_vram) ensure_cpu();
    }
    SDL_GL_DeleteContext(s_ctx);
    s_ctx = nullptr;
  }
  std::free(s_conv);
  s_conv = nullptr;
  s_raster_ok = 0;
  s_present_w = s_present_h = 0;
  s_osd_tex = 0;
  s_osd_tw = s_osd_th = 0;
  s_bezel_tex = 0;
  s_depth24_skip_up = 0;
  s_hold_kind = 0;
  s_hold_tex = s_hold_fbo = 0;
  s_hold_tw = s_hold_th = 0;
  s_fb_n = s_tb_n = 0;
  s_fb_exact = s_tb_exact = 0;
  s_up_nrects = 0;
  g_wide_cur = 0;
  for (int i = 0; i < 4; ++i) {
    s_wide_fbo[i] = s_wide_tex[i] = s_wide_rb[i] = 0;
    s_wide_base[i] = -1;
  }
  g_wide_w = g_wide_off = 0;
}

int gl_renderer_raster_ok() { return gl_path() ? 1 : 0; }

void gl_renderer_set_swap_interval(int interval) {
  s_swap_interval = interval;
  if (s_ctx) apply_swap_interval();
}
int gl_renderer_swap_interval() { return s_swap_interval; }

void gl_renderer_set_display_aspect(int num, int den) {
  if (num <= 0 || den <= 0) {
    num = 4;
    den = 3;
  }
  s_aspect_num = num;
  s_aspect_den = den;
}

void gl_renderer_set_scanlines(int on, float strength) {
  s_scanline_on = on ? 1 : 0;
  s_scanline_strength = std::clamp(strength, 0.0f, 1.0f);
}
int gl_renderer_get_scanlines(float* strength) {
  if (strength) *strength = s_scanline_strength;
  return s_scanline_on;
}
void gl_renderer_set_fmv_filter(int f) {
  if (f >= 0 && f <= 3) s_fmv_filter_cfg = f;
}
int gl_renderer_fmv_filter() { return s_fmv_filter_cfg; }
void gl_renderer_set_wide_fast(int on) { s_wide_fast = on ? 1 : 0; }
int gl_renderer_get_wide_fast() { return s_wide_fast; }
int gl_renderer_set_ws_ablate(int mode) {
  s_ws_ablate = (mode >= 0 && mode < 4) ? mode : 0;
  return 0;
}
int gl_renderer_get_ws_ablate() { return s_ws_ablate; }
void gl_renderer_set_cpu_auth_dual(int on) {
  s_cpu_auth_dual = on ? 1 : 0;
  if (s_cpu_auth_dual) s_gpu_dirty = 0;
}
int gl_renderer_cpu_auth_dual() { return s_cpu_auth_dual; }

void gl_renderer_sync_cpu() {
  if (s_raster_ok && s_gpu_dirty) {
    if (s_cpu_auth_dual || g_psx_hooks.netplay_active()) s_gpu_dirty = 0;
    else ensure_cpu();
  }
}

void gl_renderer_flush_cpu_uploads() {
  if (!s_raster_ok) return;
  flush_flat_batch();
  flush_tex_batch();
  if (s_up_nrects) flush_cpu_upload();
}

void gl_renderer_invalidate_present() { reset_present_memory(); }

void gl_renderer_restage_vram_after_savestate() {
  if (!gl_path() || !s_vram) return;
  s_up_nrects = 0;
  s_d24_skip_fb.valid = 0;
  s_depth24_skip_up = 0;
  up_add(0, 0, kVW - 1, kVH - 1);
  flush_cpu_upload();
  if (gpu_display_is_depth24()) {
    s_depth24_skip_up = 1;
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    depth24_mark_scanout_band(&d);
  }
  if (s_cpu_auth_dual) s_gpu_dirty = 0;
}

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

namespace {

GlViewport fit_window(int force_4_3, int* dw, int* dh) {
  drawable_size(dw, dh);
  return gl_present_fit(*dw, *dh, s_aspect_num, s_aspect_den, force_4_3);
}

bool covers(const GlViewport& v, int dw, int dh) {
  return v.x == 0 && v.y == 0 && v.w == dw && v.h == dh;
}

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
  if (s_scanline_on && lines > 0 && src_h > 0 && dst_h > 0) {
    u1i(on, 1);
    u1f(strength, s_scanline_strength);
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
  glUseProgram(s_present_prog);
  u1i(L_pres.tex, 0);
  u1i(L_pres.sharp, 0);
  u1i(L_pres.widen, vram_order ? (linear ? 2 : 1) : 0);
  const float W = float(tw), H = float(th);
  const float u0 = (x + 0.5f) / W, u1 = (x + w - 0.5f) / W;
  const float vt = (y + 0.5f) / H, vb = (y + h - 0.5f) / H;
  if (vram_order)
    u4f(L_pres.uv_rect, u0, vt, u1, vb);
  else
    u4f(L_pres.uv_rect, u0, vb, u1, vt);
  if (vram_order)
    present_set_scanline(L_pres.scanline, L_pres.strength, L_pres.lines, L_pres.scale, th, h, vp.h);
  else
    present_set_scanline(L_pres.scanline, L_pres.strength, L_pres.lines, L_pres.scale, 0, 0, 0);
  glBindVertexArray(s_present_vao);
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
  glUseProgram(s_present_prog);
  u1i(L_pres.tex, 0);
  u1i(L_pres.sharp, 0);
  u1i(L_pres.widen, 0);
  u1i(L_pres.scanline, 0);
  u4f(L_pres.uv_rect, 0, 0, 1, 1);
  glBindVertexArray(s_present_vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glUseProgram(0);
}

void present_bezel(int dw, int dh) {
  if (!s_bezel_tex) return;
  draw_full_texture(s_bezel_tex, dw, dh, GlViewport{0, 0, dw, dh});
}

void gl_draw_osd_image(const uint32_t* px, int iw, int ih, int w, int h, int x, int y, int dw, int dh) {
  if (!px || iw <= 0 || ih <= 0 || w <= 0 || h <= 0 || !s_present_prog || dw <= 0 || dh <= 0) return;
  if (!s_osd_tex) s_osd_tex = make_tex(GL_RGBA8, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, s_osd_tex);
  if (iw != s_osd_tw || ih != s_osd_th) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, iw, ih, 0, GL_BGRA, GL_UNSIGNED_BYTE, px);
    s_osd_tw = iw;
    s_osd_th = ih;
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, iw, ih, GL_BGRA, GL_UNSIGNED_BYTE, px);
  }
  if (x + w > dw) w = dw - x;
  if (y + h > dh) h = dh - y;
  if (w <= 0 || h <= 0) return;
  p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
  glDisable(GL_DEPTH_TEST);
  // uv (0,0)-(1,1) with the image's first row at the top of the viewport.
  draw_full_texture(s_osd_tex, dw, dh, GlViewport{x, dh - y - h, w, h});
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
  if (s_present_prog && s_ctx && dw > 0 && dh > 0) {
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
  if (s_win) SDL_GL_SwapWindow(s_win);
}

bool blending_active() { return s_interp_enabled && !s_interp_suspended; }

int interp_capture(GLuint fbo, int x, int y, int w, int h, int linear, int force_4_3, int source) {
  const int S = s_scale;
  const int cw = w * S, ch = h * S;
  if (cw != s_interp_w || ch != s_interp_h || source != s_interp_source_path ||
      force_4_3 != s_interp_force_4_3) {
    for (auto t : s_interp_tex) {
      glBindTexture(GL_TEXTURE_2D, t);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, cw, ch, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    s_interp_w = cw;
    s_interp_h = ch;
    s_interp_valid = 0;
    s_interp_cur = 0;
    s_interp_prev = 0;
  }
  int idx = 0;
  if (s_interp_valid == 1) idx = s_interp_cur == 0 ? 1 : 0;
  else if (s_interp_valid == 2) idx = s_interp_prev;
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, s_interp_tex[idx]);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x * S, y * S, cw, ch);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  if (s_interp_valid > 0) {
    s_interp_prev = s_interp_cur;
    s_interp_valid = 2;
  } else {
    s_interp_valid = 1;
  }
  s_interp_cur = idx;
  if (s_interp_valid == 1) s_interp_prev = idx;
  ++s_interp_captures;
  s_interp_linear = linear;
  s_interp_force_4_3 = force_4_3;
  s_interp_source_path = source;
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
  if (!g_psx_hooks.frame_interpolation_schedule_begin(&s_interp_schedule, SDL_GetPerformanceCounter(), f,
                                          s_interp_source_hz, s_interp_target_hz))
    return;
  uint64_t deadline = 0;
  double alpha = 0;
  while (g_psx_hooks.frame_interpolation_schedule_next(&s_interp_schedule, SDL_GetPerformanceCounter(), &deadline, &alpha)) {
    wait_until(deadline);
    g_psx_hooks.latency_ring_mark(2);
    if (s_ctx && blending_active() && s_interp_valid > 0) {
      int dw, dh;
      const GlViewport vp = fit_window(s_interp_force_4_3, &dw, &dh);
      if (!covers(vp, dw, dh)) {
        clear_window_black(dw, dh);
        present_bezel(dw, dh);
      }
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glDisable(GL_SCISSOR_TEST);
      glDisable(GL_BLEND);
      glViewport(vp.x, vp.y, vp.w, vp.h);
      const GLint filt = s_interp_linear ? GL_LINEAR : GL_NEAREST;
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, s_interp_tex[s_interp_prev]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filt);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filt);
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, s_interp_tex[s_interp_cur]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filt);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filt);
      glUseProgram(s_interp_prog);
      u1i(L_int.prev, 0);
      u1i(L_int.curr, 1);
      u1f(L_int.alpha, float(alpha));
      u1i(L_int.blend_mode, s_interp_blend_mode);
      u1i(L_int.widen, s_interp_linear ? 2 : 1);
      // The capture's first row is VRAM's top row: v 0 at the top.
      u4f(L_int.uv_rect, 0, 0, 1, 1);
      present_set_scanline(L_int.scanline, L_int.strength, L_int.lines, L_int.scale, s_interp_h,
                           s_interp_h, vp.h);
      glBindVertexArray(s_present_vao);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      glBindVertexArray(0);
      glUseProgram(0);
      glActiveTexture(GL_TEXTURE0);
      pres_record(4, 0, 0, s_interp_w, s_interp_h, vp.x, vp.y, vp.w, vp.h);
      gl_swap_with_osd();
      ++s_interp_swaps;
    }
    g_psx_hooks.latency_ring_mark(3);
  }
  wait_until(g_psx_hooks.frame_interpolation_schedule_end(&s_interp_schedule));
  const uint64_t now = SDL_GetPerformanceCounter();
  if (!s_cad_started) {
    s_cad_started = 1;
    s_cad_t0 = now;
    s_cad_swaps0 = s_interp_swaps;
    s_cad_caps0 = s_interp_captures;
  } else if (s_interp_diag && now - s_cad_t0 >= 5 * f) {
    const double secs = double(now - s_cad_t0) / double(f);
    std::printf("tessarin: GL temporal-blend cadence: %.2f captures/s, %.2f presents/s (single context)\n",
                double(s_interp_captures - s_cad_caps0) / secs, double(s_interp_swaps - s_cad_swaps0) / secs);
    std::fflush(stdout);
    s_cad_t0 = now;
    s_cad_swaps0 = s_interp_swaps;
    s_cad_caps0 = s_interp_captures;
  }
}

void gl_perf_present_enter() {
  g_bdg_applied = s_bdg_applied;
  g_bdg_prims = s_bdg_prims;
  g_bdg_clearx = s_bdg_clearx;
  s_bdg_applied = 0;
  s_bdg_prims = 0;
  s_bdg_clearx = -999999;
  g_bdg_cur = g_wide_cur ? 1 : 0;
  g_bdg_base = g_wide_cur_base;
  g_bdg_w = g_wide_w;
  g_bdg_off = g_wide_off;
}

bool skip_exception() {
  return g_psx_hooks.host_osd_needs_present() || g_psx_hooks.present_vsync_owns_cadence() || blending_active();
}

void swap_marked() {
  g_psx_hooks.latency_ring_mark(2);
  gl_swap_with_osd();
  g_psx_hooks.latency_ring_mark(3);
  ++s_probe_swap;
}

}  // namespace

void gl_renderer_present_vram(int x, int y, int w, int h, int linear, int force_4_3) {
  if (!s_ctx || !s_raster_ok) return;
  flush_flat_batch();
  flush_tex_batch();
  if (s_up_nrects) flush_cpu_upload();
  const int x1 = std::max(x, 0), y1 = std::max(y, 0);
  const int x2 = std::min(x + w - 1, kVW - 1), y2 = std::min(y + h - 1, kVH - 1);
  const bool empty = x1 > x2 || y1 > y2;
  gl_perf_present_enter();
  if (s_force_present_remaining <= 0 && s_last_present_path == 0 && x == s_last_dx &&
      y == s_last_dy && w == s_last_dw && h == s_last_dh) {
    const bool unchanged = empty || !gl_renderer_present_rect_dirty(x, y, w, h);
    if (unchanged && !skip_exception()) {
      ++s_probe_skip;
      return;
    }
  }
  int dw, dh;
  const GlViewport vp = fit_window(force_4_3, &dw, &dh);
  const bool cover = covers(vp, dw, dh);
  if (!cover) clear_window_black(dw, dh);
  bool direct = false;
  if (blending_active() && w > 0 && h > 0) {
    interp_capture(s_hr_fbo, x, y, w, h, linear, force_4_3, 0);
    hold_capture_native_fbo(s_hr_fbo, x, y, w, h, force_4_3, linear);
    interp_present_source_interval();
  } else {
    if (s_bezel_tex && !cover) present_bezel(dw, dh);
    present_target_quad(s_hr_tex, kVW, kVH, x, y, w, h, linear, vp, 1);
    pres_record(0, x, y, w, h, vp.x, vp.y, vp.w, vp.h);
    hold_capture_drawable();
    swap_marked();
    direct = true;
  }
  if (!empty) {
    uint64_t bits = 0;
    for (int k = x1 / 16; k <= x2 / 16; ++k) bits |= uint64_t(1) << k;
    for (int j = y1 / 16; j <= y2 / 16; ++j) s_present_dirty[j] &= ~bits;
  }
  if (s_force_present_remaining > 0) --s_force_present_remaining;
  s_last_dx = x; s_last_dy = y; s_last_dw = w; s_last_dh = h;
  s_last_present_path = 0;
  if (direct) coh_record(8, x, y, x + w - 1, y + h - 1);
}

int gl_renderer_present_wide_fbo(int base, int y, int h, int linear) {
  if (!s_ctx || !s_raster_ok || g_wide_w <= 0) return 0;
  const int slot = wide_slot_of(base);
  if (slot < 0) return 0;
  flush_flat_batch();
  flush_tex_batch();
  if (s_up_nrects) flush_cpu_upload();
  const int y1 = std::max(y, 0), y2 = std::min(y + h - 1, kVH - 1);
  gl_perf_present_enter();
  if (s_force_present_remaining <= 0 && s_last_present_path == 1 && base == s_last_dx &&
      y == s_last_dy && g_wide_w == s_last_dw && h == s_last_dh) {
    bool unchanged = true;
    for (int j = y1 / 16; y1 <= y2 && j <= y2 / 16; ++j)
      if (s_present_dirty[j]) unchanged = false;
    if (unchanged && !skip_exception()) {
      ++s_probe_skip;
      return 1;
    }
  }
  int dw, dh;
  const GlViewport vp = fit_window(0, &dw, &dh);
  wide_blit_center(s_wide_fbo[slot], base);
  if (!covers(vp, dw, dh)) clear_window_black(dw, dh);
  if (!blending_active() || h <= 0) {
    present_target_quad(s_wide_tex[slot], g_wide_w, kVH, 0, y, g_wide_w, h, linear, vp, 1);
    pres_record(1, base, y, g_wide_w, h, vp.x, vp.y, vp.w, vp.h);
    hold_capture_drawable();
    swap_marked();
    coh_record(8, 0, y, g_wide_w - 1, y + h - 1);
  } else {
    interp_capture(s_wide_fbo[slot], 0, y, g_wide_w, h, linear, 0, 1);
    hold_capture_native_fbo(s_wide_fbo[slot], 0, y, g_wide_w, h, 0, linear);
    interp_present_source_interval();
  }
  for (int j = y1 / 16; y1 <= y2 && j <= y2 / 16; ++j) s_present_dirty[j] = 0;
  if (s_force_present_remaining > 0) --s_force_present_remaining;
  s_last_dx = base; s_last_dy = y; s_last_dw = g_wide_w; s_last_dh = h;
  s_last_present_path = 1;
  return 1;
}

void gl_renderer_present(const uint32_t* pixels, int width, int height, int smoothing,
                         int force_4_3, int crop) {
  if (!s_ctx) return;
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
    if (s_fmv_filter_cfg == 1) filt = GL_LINEAR;
    else if (s_fmv_filter_cfg == 2) { filt = GL_LINEAR; sharp = 1; }
    else if (s_fmv_filter_cfg == 3) { filt = GL_LINEAR; sharp = 2; }
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, s_present_tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filt);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filt);
  if (pixels && width > 0 && height > 0) {
    if (width == s_present_w && height == s_present_h) {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    } else {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
      s_present_w = width;
      s_present_h = height;
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(vp.x, vp.y, vp.w, vp.h);
  glUseProgram(s_present_prog);
  u1i(L_pres.tex, 0);
  u1i(L_pres.sharp, sharp);
  u1i(L_pres.widen, 0);
  if (sharp) {
    u2f(L_pres.tex_size, float(width), float(height));
    u2f(L_pres.sharp_scale, float(vp.w) / float(std::max(width, 1)), float(vp.h) / float(std::max(height, 1)));
  }
  present_set_scanline(L_pres.scanline, L_pres.strength, L_pres.lines, L_pres.scale, height, height, vp.h);
  if (width > 0 && height > 0) {
    const float r = cropping ? float(crop) / float(width) : 1.0f;
    u4f(L_pres.uv_rect, 0.5f / width, 0.5f / height, r - 0.5f / width, 1.0f - 0.5f / height);
  } else {
    u4f(L_pres.uv_rect, 0, 0, 1, 1);
  }
  glBindVertexArray(s_present_vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glUseProgram(0);
  pres_record(2, 0, 0, width, height, vp.x, vp.y, vp.w, vp.h);
  hold_capture_drawable();
  swap_marked();
  if (s_force_present_remaining > 0) --s_force_present_remaining;
  s_last_present_path = 2;
}

void gl_renderer_present_blank() {
  if (!s_ctx) return;
  interp_reset_state();
  int dw, dh;
  drawable_size(&dw, &dh);
  clear_window_black(dw, dh);
  pres_record(3, 0, 0, 0, 0, 0, 0, dw, dh);
  hold_capture_drawable();
  swap_marked();
  if (s_force_present_remaining > 0) --s_force_present_remaining;
  s_last_present_path = 3;
}

// ---- Blending configuration and hold ---------------------------------------------------

void gl_renderer_set_interpolation(int enabled, double host_hz, double target_hz, double source_hz,
                                   int blend_mode) {
  double target = target_hz > 0 ? target_hz : host_hz;
  target = std::max(source_hz, target);
  int en = enabled && source_hz >= 1.0 && source_hz <= 1000.0 && target <= 1000.0 ? 1 : 0;
  s_interp_diag = psx_switches().gl_interp_diag ? 1 : 0;
  const double new_target = en ? target : 0.0, new_source = en ? source_hz : 0.0;
  if (en != s_interp_enabled || new_source != s_interp_source_hz || new_target != s_interp_target_hz)
    interp_reset_state();
  s_interp_enabled = en;
  s_interp_host_hz = host_hz;
  s_interp_blend_mode = blend_mode == 1 ? 1 : 0;
  s_interp_target_hz = new_target;
  s_interp_source_hz = new_source;
  if (en)
    std::printf("tessarin: GL temporal frame blending enabled: %.1f presents/s from %.3f guest frames/s on the render thread (%s blend; no motion vectors)\n",
                target, source_hz, s_interp_blend_mode ? "change-adaptive" : "linear");
  else
    std::printf("tessarin: GL temporal frame blending disabled (host %.1f Hz)\n", host_hz);
  std::fflush(stdout);
}

void gl_renderer_set_interpolation_suspended(int on) {
  on = on ? 1 : 0;
  if (on != s_interp_suspended) interp_reset_state();
  s_interp_suspended = on;
}

int gl_renderer_interpolation_owns_cadence() {
  return s_ctx && s_interp_enabled && !s_interp_suspended ? 1 : 0;
}

void gl_renderer_interpolation_diag(int* enabled, int* suspended, int* valid, uint64_t* host_bits,
                                    uint64_t* target_bits, uint64_t* swaps) {
  if (enabled) *enabled = s_interp_enabled;
  if (suspended) *suspended = s_interp_suspended;
  if (valid) *valid = s_interp_valid;
  if (host_bits) std::memcpy(host_bits, &s_interp_host_hz, 8);
  if (target_bits) std::memcpy(target_bits, &s_interp_target_hz, 8);
  if (swaps) *swaps = s_interp_swaps;
}

int gl_renderer_present_hold_last() {
  if (!s_ctx || !s_win || s_hold_kind == 0 || !s_hold_tex) return 0;
  int dw, dh;
  drawable_size(&dw, &dh);
  if (dw <= 0 || dh <= 0) return 0;
  clear_window_black(dw, dh);
  if (s_hold_kind == 1) {
    GlViewport vp{0, 0, dw, dh};
    const int64_t tw = s_hold_tw, th = s_hold_th;
    if (tw > 0 && th > 0 && tw * dh != th * dw) {
      if (tw * dh < th * dw) {
        const int w = int(std::max<int64_t>(1, tw * dh / th));
        vp = {(dw - w) / 2, 0, w, dh};
      } else {
        const int h = int(std::max<int64_t>(1, th * dw / tw));
        vp = {0, (dh - h) / 2, dw, h};
      }
    }
    present_target_quad(s_hold_tex, s_hold_tw, s_hold_th, 0, 0, s_hold_tw, s_hold_th, 0, vp, 0);
    swap_marked();
    return 1;
  }
  const GlViewport vp = gl_present_fit(dw, dh, s_aspect_num, s_aspect_den, s_hold_force_4_3);
  present_target_quad(s_hold_tex, s_hold_tw, s_hold_th, 0, 0, s_hold_tw, s_hold_th, s_hold_linear, vp, 1);
  hold_capture_drawable();
  swap_marked();
  return 1;
}

int gl_renderer_set_bezel(const uint8_t* rgba, int width, int height) {
  if (s_bezel_tex && s_ctx) glDeleteTextures(1, &s_bezel_tex);
  s_bezel_tex = 0;
  if (!rgba || width <= 0 || height <= 0) return 1;
  if (!s_ctx || !s_raster_ok) return 0;
  glActiveTexture(GL_TEXTURE0);
  s_bezel_tex = make_tex(GL_RGBA8, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR);
  if (!s_bezel_tex) return 0;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  return 1;
}

int gl_renderer_has_bezel() { return s_bezel_tex ? 1 : 0; }

// ---- Diagnostics -----------------------------------------------------------------------

int gl_renderer_present_rect_dirty(int x, int y, int w, int h) {
  if (!s_raster_ok) return 0;
  const int x2 = std::min(x + w - 1, kVW - 1), y2 = std::min(y + h - 1, kVH - 1);
  const int x1 = std::max(x, 0), y1 = std::max(y, 0);
  if (x1 > x2 || y1 > y2) return 0;
  uint64_t bits = 0;
  for (int k = x1 / 16; k <= x2 / 16; ++k) bits |= uint64_t(1) << k;
  for (int j = y1 / 16; j <= y2 / 16; ++j)
    if (s_present_dirty[j] & bits) return 1;
  return 0;
}

void gl_renderer_present_probe_reset() { s_probe_skip = s_probe_swap = s_probe_dirty_marks = 0; }

int gl_renderer_present_probe_take(uint64_t* skip, uint64_t* swap, uint64_t* marks, int* force) {
  if (skip) *skip = s_probe_skip;
  if (swap) *swap = s_probe_swap;
  if (marks) *marks = s_probe_dirty_marks;
  if (force) *force = s_force_present_remaining;
  s_probe_skip = s_probe_swap = s_probe_dirty_marks = 0;
  return s_force_present_remaining;
}

int gl_renderer_fbo_peek(int x, int y, int w, int h, uint16_t* out) {
  if (!s_raster_ok || !s_ctx || !out || x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > kVW || y + h > kVH)
    return 0;
  flush_flat_batch();
  flush_tex_batch();
  if (s_up_nrects) flush_cpu_upload();
  pack_dirty_add(x, y, x + w - 1, y + h - 1);
  pack_flush();
  coh_record(10, x, y, x + w - 1, y + h - 1);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, s_raw_fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 2);
  glReadPixels(x, y, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, out);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return 1;
}

int gl_renderer_vram_diff(uint32_t* count, int32_t* bounds, uint32_t* sample_pos, uint32_t* sample_val) {
  if (!s_raster_ok || !s_ctx || !s_vram) return 0;
  std::vector<uint16_t> gl;
  try {
    gl.resize(size_t(kVW) * kVH);
  } catch (...) {
    return 0;
  }
  flush_flat_batch();
  flush_tex_batch();
  if (s_up_nrects) flush_cpu_upload();
  pack_dirty_add(0, 0, kVW - 1, kVH - 1);
  pack_flush();
  coherence_ring_write(11, 0, 0, kVW - 1, kVH - 1);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, s_raw_fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 2);
  glReadPixels(0, 0, kVW, kVH, GL_RED_INTEGER, GL_UNSIGNED_SHORT, gl.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  uint32_t n = 0;
  int32_t b[4] = {kVW, kVH, -1, -1};
  int samples = 0;
  for (int y = 0; y < kVH; ++y)
    for (int x = 0; x < kVW; ++x) {
      const uint16_t c = s_vram[size_t(y) * kVW + x], g = gl[size_t(y) * kVW + x];
      if (c == g) continue;
      if (n % 977 == 0 && samples < 8) {
        if (sample_pos) sample_pos[samples] = (uint32_t(y) << 16) | uint32_t(x);
        if (sample_val) sample_val[samples] = (uint32_t(c) << 16) | g;
        ++samples;
      }
      ++n;
      b[0] = std::min(b[0], x); b[1] = std::min(b[1], y);
      b[2] = std::max(b[2], x); b[3] = std::max(b[3], y);
    }
  if (count) *count = n;
  if (bounds) std::memcpy(bounds, b, sizeof(b));
  return 1 + samples;
}

uint64_t gl_renderer_coh_total() { return s_coh_seq; }

int gl_renderer_coh_get(uint64_t index, GlCoherenceEntry* out) {
  if (!s_coh_ring || index >= s_coh_seq || s_coh_seq - index > 65536 || !out) return 0;
  const CoherenceEntry& e = s_coh_ring[index & 65535];
  *out = GlCoherenceEntry{e.frame, e.kind, e.x1, e.y1, e.x2, e.y2};
  return 1;
}

uint64_t gl_renderer_pres_total() { return s_pres_seq; }

int gl_renderer_pres_get(uint64_t index, GlPresEntry* out) {
  if (!s_pres_ring || index >= s_pres_seq || s_pres_seq - index > 4096 || !out) return 0;
  *out = s_pres_ring[index & 4095];
  return 1;
}

void gl_renderer_runtime_diag(uint64_t out[6]) { std::memcpy(out, s_rt_up_diag, sizeof(s_rt_up_diag)); }

void gl_renderer_batch_diag(uint64_t* total, uint64_t reasons[7]) {
  if (total) *total = s_batch_total;
  if (reasons) std::memcpy(reasons, s_batch_reason, sizeof(s_batch_reason));
}

void gl_renderer_diag(int* gpu_dirty, int32_t* uploads, int32_t* pack) {
  if (gpu_dirty) *gpu_dirty = s_gpu_dirty;
  if (uploads) {
    int32_t u[5] = {s_up_nrects, 0, 0, 0, 0};
    if (s_up_nrects) {
      u[1] = s_up_rects[0].x1; u[2] = s_up_rects[0].y1; u[3] = s_up_rects[0].x2; u[4] = s_up_rects[0].y2;
      for (int i = 1; i < s_up_nrects; ++i) {
        u[1] = std::min(u[1], s_up_rects[i].x1); u[2] = std::min(u[2], s_up_rects[i].y1);
        u[3] = std::max(u[3], s_up_rects[i].x2); u[4] = std::max(u[4], s_up_rects[i].y2);
      }
    }
    std::memcpy(uploads, u, sizeof(u));
  }
  if (pack) {
    const int32_t p[5] = {s_pack_dirty.x1, s_pack_dirty.y1, s_pack_dirty.x2, s_pack_dirty.y2, s_pack_dirty.valid};
    std::memcpy(pack, p, sizeof(p));
  }
}

uint64_t gl_renderer_perf_prim_split(double* share) {
  if (share) *share = s_scene_prims ? double(s_scene_prims_tex) / double(s_scene_prims) : 0.0;
  return s_scene_prims;
}

int gl_renderer_perf_aggregate(uint8_t out[144]) {
  if (out) std::memset(out, 0, 144);
  return 0;
}
