// Shader sources of the OpenGL renderer.
#include "runtime/gpu/gpu_gl_internal.h"

namespace glr {

const char* const kPresentVS = R"(#version 330 core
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
const char* const kScanlineFn = R"(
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

const char* const kPresentFSBody = R"(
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

const char* const kInterpFSBody = R"(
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

const char* const kStretchFn = R"(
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
const char* const kWalkFn = R"(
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

const char* const kGeoVSBody = R"(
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
const char* const kGeoFSBody = R"(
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

const char* const kTexVSBody = R"(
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
const char* const kTexFSBody = R"(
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

const char* const kQuantFS = R"(#version 330 core
out vec4 frag;
void main() { frag = vec4(vec3(248.0 / 255.0), 1.0); }
)";

const char* const kBlitVS = R"(#version 330 core
layout(location = 0) in vec2 a_pos;
uniform float u_shift;
void main() { gl_Position = vec4((a_pos.x + u_shift) / 512.0 - 1.0, (a_pos.y + u_shift) / 256.0 - 1.0, 0.0, 1.0); }
)";

const char* const kBlitFS = R"(#version 330 core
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

const char* const kFullVS = R"(#version 330 core
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* const kPackFS = R"(#version 330 core
uniform sampler2D u_hr;
uniform int u_scale;
out uint frag;
uint ch(float c) { return uint(int(c * 255.0 + 0.5)) >> 3; }
void main() {
  vec4 t = texelFetch(u_hr, ivec2(gl_FragCoord.xy) * u_scale, 0);
  frag = ch(t.r) | (ch(t.g) << 5) | (ch(t.b) << 10) | (t.a >= 0.5 ? 0x8000u : 0u);
}
)";

const char* const kStencilFS = R"(#version 330 core
uniform sampler2D u_src;
out vec4 frag;
void main() {
  if (texelFetch(u_src, ivec2(gl_FragCoord.xy), 0).a < 0.5) discard;
  frag = vec4(0.0);
}
)";

std::string with_header(const char* a, const char* b, const char* c, const char* d) {
  return std::string("#version 330 core\n") + a + b + c + d;
}

}  // namespace glr
