// Software renderer: state, high-resolution shadow, native-wide surfaces, the
// pixel pipeline and the raster routines. Everything here is integer or plain
// float arithmetic in a fixed order, so a scene always gives the same pixels.
#include "runtime/gpu/gpu_sw_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_internal.h"
#include "runtime/gpu/gpu_vram_dirty.h"
#include "runtime/widescreen/gpu_ws.h"

// Renderer state the raw VRAM operations (gpu_sw_vram.cpp) share.
namespace swr {

uint16_t* g_vram = nullptr;
int g_scale = 1;
uint16_t* g_hr = nullptr;
int g_hr_w = kVramW;
int g_hr_h = kVramH;
int g_mask_set_bit = 0;
int g_mask_check_bit = 0;

}  // namespace swr

using namespace swr;

namespace {

// ---- Renderer state -------------------------------------------------------

int g_texture_filter = 0;
int g_semi_trans_enabled = 0;
int g_semi_trans_mode = 0;
uint8_t g_tw_mask_x = 0, g_tw_mask_y = 0, g_tw_off_x = 0, g_tw_off_y = 0;
uint8_t g_mod_r = 0, g_mod_g = 0, g_mod_b = 0;
int g_raw_texture = 0;
int g_clip_x1 = 0, g_clip_y1 = 0, g_clip_x2 = 0, g_clip_y2 = 0;
int32_t g_precise_x16[3] = {0, 0, 0};
int32_t g_precise_y16[3] = {0, 0, 0};
int g_precise_valid = 0;
float g_perspective_q[3] = {0, 0, 0};
int g_perspective_valid = 0;
int g_perspective_triangles = 0;
int g_uv_lim[4] = {0, 0, 255, 255};

int g_wide_w = 0;
int g_wide_off = 0;
uint16_t* g_wide_surf[4] = {nullptr, nullptr, nullptr, nullptr};
int g_wide_base[4] = {0, 0, 0, 0};
uint16_t* g_wide_cur = nullptr;
int g_wide_cur_base = 0;

int (*s_backdrop_query)() = psx_ws_prim_in_backdrop;

// ---- Pixel pipeline -------------------------------------------------------

inline int ch_r(uint32_t p) { return p & 31; }
inline int ch_g(uint32_t p) { return (p >> 5) & 31; }
inline int ch_b(uint32_t p) { return (p >> 10) & 31; }
inline uint16_t pack(int r, int g, int b) { return static_cast<uint16_t>(r | (g << 5) | (b << 10)); }

inline uint16_t blend(uint16_t B, uint16_t F, int mode) {
  int br = ch_r(B), bg = ch_g(B), bb = ch_b(B);
  int fr = ch_r(F), fg = ch_g(F), fb = ch_b(F);
  switch (mode) {
    case 0:
      return pack((br + fr) >> 1, (bg + fg) >> 1, (bb + fb) >> 1);
    case 1:
      return pack(std::min(br + fr, 31), std::min(bg + fg, 31), std::min(bb + fb, 31));
    case 2:
      return pack(std::max(br - fr, 0), std::max(bg - fg, 0), std::max(bb - fb, 0));
    default:
      return pack(std::min(br + (fr >> 2), 31), std::min(bg + (fg >> 2), 31),
                  std::min(bb + (fb >> 2), 31));
  }
}

// The pixel rule's settings for one drawing call on one target.
struct PixelRule {
  bool check = false;    // leave pixels with bit 15 set
  int blend = -1;        // -1: no semi-transparency, else the mode
  uint16_t set = 0;      // 0x8000 when drawn pixels get the mask bit
  bool mark = false;     // VRAM target with dirty tracking on
};

PixelRule rule_for(const RasterTarget* t) {
  PixelRule r;
  r.check = g_mask_check_bit != 0;
  r.blend = g_semi_trans_enabled ? g_semi_trans_mode : -1;
  r.set = g_mask_set_bit ? 0x8000 : 0;
  r.mark = g_psx_vram_dirty_tracking && t->pixels == g_vram;
  return r;
}

// Untextured pixel: semi-transparency whenever enabled.
inline bool put_flat(uint16_t* d, uint16_t f, const PixelRule& r) {
  uint16_t D = *d;
  if (r.check && (D & 0x8000)) return false;
  if (r.blend >= 0) f = blend(D, f, r.blend);
  *d = static_cast<uint16_t>((f & 0x7FFF) | r.set);
  return true;
}

// Textured pixel: `f` is the modulated colour, `stp` the fetched texel's bit
// 15 (0 or 0x8000). The bit selects semi-transparency and, as on the
// console, is written with the pixel, so with mask checking on a drawn STP
// texel protects its pixel from later primitives.
inline bool put_tex(uint16_t* d, uint16_t f, uint16_t stp, const PixelRule& r) {
  uint16_t D = *d;
  if (r.check && (D & 0x8000)) return false;
  if (stp && r.blend >= 0) f = blend(D, f, r.blend);
  *d = static_cast<uint16_t>((f & 0x7FFF) | stp | r.set);
  return true;
}

// Columns [lo, hi] of row y that a target allows; false when none.
inline bool row_ok(const RasterTarget* t, int y) {
  return y >= 0 && y < t->height && y >= t->clip_y1 && y <= t->clip_y2;
}
inline int col_lo(const RasterTarget* t) { return std::max(0, t->clip_x1); }
inline int col_hi(const RasterTarget* t) { return std::min(t->width - 1, t->clip_x2); }

inline void mark_row(const PixelRule& r, int y) {
  if (r.mark) gpu_vram_dirty_mark_row_impl(y);
}

// One span of a flat colour through the pixel rule.
inline void flat_span(const RasterTarget* t, const PixelRule& r, int row, int a, int b,
                      uint16_t colour) {
  uint16_t* p = t->pixels + static_cast<size_t>(row) * t->width;
  bool wrote = true;
  if (!r.check && r.blend < 0) {
    std::fill(p + a, p + b + 1, static_cast<uint16_t>((colour & 0x7FFF) | r.set));
  } else {
    wrote = false;
    for (int c = a; c <= b; ++c) wrote |= put_flat(p + c, colour, r);
  }
  if (wrote) mark_row(r, row);
}

// The rows and columns of a rectangle that a target allows; false when none.
struct RectSpan {
  int y0, y1, a, b;
};
inline bool rect_span(const RasterTarget* t, int x, int y, int w, int h, RectSpan* s) {
  s->y0 = std::max({y, t->clip_y1, 0});
  s->y1 = static_cast<int>(std::min<int64_t>({int64_t(y) + h - 1, t->clip_y2, t->height - 1}));
  s->a = std::max(x, col_lo(t));
  s->b = static_cast<int>(std::min<int64_t>(int64_t(x) + w - 1, col_hi(t)));
  return s->a <= s->b && s->y0 <= s->y1;
}

// ---- Texture sampling -----------------------------------------------------

inline uint16_t modulate(uint16_t texel, int mr, int mg, int mb) {
  return pack(std::min((ch_r(texel) * mr) >> 4, 31), std::min((ch_g(texel) * mg) >> 4, 31),
              std::min((ch_b(texel) * mb) >> 4, 31));
}

// Texture page, CLUT and window of one primitive, resolved once.
struct Sampler {
  const uint16_t* vram;
  int px;         // page x in pixels
  int page_row;   // page y in rows
  int depth;      // 0 4-bit, 1 8-bit, 2 15-bit
  int u_and, u_or, v_and, v_or;
  const uint16_t* clut_row;
  int clut_x;

  Sampler(uint16_t texpage, uint16_t cx, uint16_t cy) {
    vram = g_vram;
    px = (texpage & 15) * 64;
    page_row = ((texpage >> 4) & 1) * 256;
    int d = (texpage >> 7) & 3;
    depth = d >= 2 ? 2 : d;
    if (g_tw_mask_x || g_tw_mask_y) {
      u_and = ~(g_tw_mask_x << 3);
      u_or = (g_tw_mask_x & g_tw_off_x) << 3;
      v_and = ~(g_tw_mask_y << 3);
      v_or = (g_tw_mask_y & g_tw_off_y) << 3;
    } else {
      u_and = v_and = -1;
      u_or = v_or = 0;
    }
    clut_row = vram + (cy & 511) * kVramW;
    clut_x = cx;
  }

  const uint16_t* row(int v) const { return vram + (((page_row + ((v & v_and) | v_or)) & 511) * kVramW); }

  template <int Depth>
  uint16_t fetch_in_row(const uint16_t* r, int u) const {
    u = (u & u_and) | u_or;
    if constexpr (Depth == 0) {
      uint16_t word = r[(px + (u >> 2)) & 1023];
      int index = (word >> ((u & 3) * 4)) & 15;
      return clut_row[(clut_x + index) & 1023];
    } else if constexpr (Depth == 1) {
      uint16_t word = r[(px + (u >> 1)) & 1023];
      int index = (word >> ((u & 1) * 8)) & 255;
      return clut_row[(clut_x + index) & 1023];
    } else {
      return r[(px + u) & 1023];
    }
  }

  uint16_t fetch(int u, int v) const {
    const uint16_t* r = row(v);
    switch (depth) {
      case 0: return fetch_in_row<0>(r, u);
      case 1: return fetch_in_row<1>(r, u);
      default: return fetch_in_row<2>(r, u);
    }
  }
};

uint16_t bilinear(const Sampler& s, float u, float v) {
  int ui = static_cast<int>(std::floor(u));
  int vi = static_cast<int>(std::floor(v));
  int fu = static_cast<int>((u - static_cast<float>(ui)) * 256.0f);
  int fv = static_cast<int>((v - static_cast<float>(vi)) * 256.0f);
  int wx = fu - 128, du = 1;
  if (wx < 0) {
    wx = 128 - fu;
    du = -1;
  }
  int wy = fv - 128, dv = 1;
  if (wy < 0) {
    wy = 128 - fv;
    dv = -1;
  }
  wx = std::min(wx, 128);
  wy = std::min(wy, 128);
  int u0 = ui & 255, u1 = (ui + du) & 255, v0 = vi & 255, v1 = (vi + dv) & 255;
  if (!g_tw_mask_x && !g_tw_mask_y) {
    auto clampv = [](int c, int lo, int hi) { return c < lo ? lo : std::min(c, hi); };
    u0 = clampv(u0, g_uv_lim[0], g_uv_lim[2]);
    u1 = clampv(u1, g_uv_lim[0], g_uv_lim[2]);
    v0 = clampv(v0, g_uv_lim[1], g_uv_lim[3]);
    v1 = clampv(v1, g_uv_lim[1], g_uv_lim[3]);
  }
  uint16_t t00 = s.fetch(u0, v0);
  if (t00 == 0) return 0;
  uint16_t t10 = s.fetch(u1, v0), t01 = s.fetch(u0, v1), t11 = s.fetch(u1, v1);
  int w00 = (256 - wx) * (256 - wy);
  int w10 = t10 ? wx * (256 - wy) : 0;
  int w01 = t01 ? (256 - wx) * wy : 0;
  int w11 = t11 ? wx * wy : 0;
  int W = w00 + w10 + w01 + w11;
  auto mix = [&](int (*c)(uint32_t)) {
    return (w00 * c(t00) + w10 * c(t10) + w01 * c(t01) + w11 * c(t11)) / W;
  };
  uint16_t out = pack(mix(ch_r), mix(ch_g), mix(ch_b));
  int semi_w = ((t00 & 0x8000) ? w00 : 0) + ((t10 & 0x8000) ? w10 : 0) +
               ((t01 & 0x8000) ? w01 : 0) + ((t11 & 0x8000) ? w11 : 0);
  if (2 * semi_w >= W) out |= 0x8000;
  return out;
}

inline float sample_offset(const RasterTarget* t) {
  return 0.5f / static_cast<float>(std::max(t->scale, 1)) - 0.015625f;
}

// Modulation of a texel by the renderer's colour (or raw).
struct Modulator {
  bool identity;
  int r, g, b;
  Modulator() {
    r = g_mod_r;
    g = g_mod_g;
    b = g_mod_b;
    identity = g_raw_texture || (r == 16 && g == 16 && b == 16);
  }
  uint16_t operator()(uint16_t t) const {
    return identity ? static_cast<uint16_t>(t & 0x7FFF) : modulate(t, r, g, b);
  }
};

// Texture-coordinate limits for the filter.
void fold_lim(int64_t lo, int64_t hi, int* out_lo, int* out_hi) {
  if ((lo >> 8) == (hi >> 8)) {
    *out_lo = static_cast<int>(lo & 255);
    *out_hi = static_cast<int>(hi & 255);
  } else {
    *out_lo = 0;
    *out_hi = 255;
  }
}

void set_uv_lim_range(int64_t u0, int64_t w, int64_t v0, int64_t h) {
  auto one = [](int64_t c0, int64_t n, int* lo_out, int* hi_out) {
    int64_t lo = std::min(c0, c0 + n), hi = std::max(c0, c0 + n);
    if (n > 0 && lo < hi) --hi;
    else if (n < 0 && lo < hi) ++lo;
    fold_lim(lo, hi, lo_out, hi_out);
  };
  one(u0, w, &g_uv_lim[0], &g_uv_lim[2]);
  one(v0, h, &g_uv_lim[1], &g_uv_lim[3]);
}

void set_uv_lim_triangle(const int* x, const int* y, const int* u, const int* v) {
  // Products of coordinate differences need more than 64 bits for hostile input.
  using W = __int128;
  auto D = [](int a, int b) { return W(int64_t(a) - b); };
  W A = D(x[1], x[0]) * D(y[2], y[0]) - D(x[2], x[0]) * D(y[1], y[0]);
  auto one = [&](const int* c, int* lo_out, int* hi_out) {
    int lo = std::min({c[0], c[1], c[2]}), hi = std::max({c[0], c[1], c[2]});
    W Gx = W(c[2]) * D(y[0], y[1]) + W(c[0]) * D(y[1], y[2]) + W(c[1]) * D(y[2], y[0]);
    W Gy = W(c[1]) * D(x[0], x[2]) + W(c[0]) * D(x[2], x[1]) + W(c[2]) * D(x[1], x[0]);
    W G = 0;
    if (Gx == 0) G = Gy;
    else if (Gy == 0) G = Gx;
    W g = A > 0 ? G : (A < 0 ? -G : 0);
    if (g > 0 && hi > lo) --hi;
    else if (g < 0 && hi > lo) ++lo;
    fold_lim(lo, hi, lo_out, hi_out);
  };
  one(u, &g_uv_lim[0], &g_uv_lim[2]);
  one(v, &g_uv_lim[1], &g_uv_lim[3]);
}

// Coordinate arithmetic that wraps instead of overflowing: vertices come from
// the guest and may be anything; wrapped garbage is still clipped safely.
inline int sc(int s, int v) { return static_cast<int>(static_cast<uint32_t>(s) * static_cast<uint32_t>(v)); }
inline int wa(int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

// Edge positions beyond this are far outside every target; limiting them
// keeps span widths and offsets within int range.
constexpr int kEdgeLimit = 1 << 28;

// a * b / c with c > 0 and |a| < 2^33, truncating toward zero, without overflow.
inline int64_t muldiv(int64_t a, int64_t b, int64_t c) {
  if (b > -(int64_t(1) << 30) && b < (int64_t(1) << 30)) return a * b / c;
  return static_cast<int64_t>(static_cast<__int128>(a) * b / c);
}

// ---- Triangle edge walk ---------------------------------------------------

// x of an edge from P to Q (y(Q) > y(P)) at a row, 32.32 fixed point with the
// positions rounded up to whole pixels. Wrapping arithmetic: no overflow traps.
struct Edge {
  uint64_t base = 0;
  uint64_t step = 0;
  int yp = 0;
  void setup(int xp, int ypp, int xq, int yq) {
    int64_t dx = int64_t(xq) - xp;
    int64_t dy = int64_t(yq) - ypp;
    int64_t bias = dx > 0 ? dy - 1 : (dx < 0 ? -(dy - 1) : 0);
    int64_t num = static_cast<int64_t>((static_cast<uint64_t>(dx) << 32) + static_cast<uint64_t>(bias));
    step = static_cast<uint64_t>(num / dy);
    base = (static_cast<uint64_t>(static_cast<int64_t>(xp)) << 32) + 0xFFFFF800ull;
    yp = ypp;
  }
  int at(int y) const {
    uint64_t v = base + step * static_cast<uint64_t>(static_cast<int64_t>(y) - yp);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(v) >> 32));
  }
};

// Up to 8 float attributes, interpolated edge by edge and then across a span.
constexpr int kMaxAttr = 8;

struct Vtx {
  int x, y;
  float a[kMaxAttr];
};

// Walks a triangle and calls span(y, xL, xR, xs, xe, left, right): the span
// covers xL..xR-1 before clipping, xs..xe after; left/right attribute values.
// With IntEdge the edge values are whole: a(P) + (int)((a(Q) - a(P)) * t).
template <int NA, bool IntEdge = false, typename Span>
void walk_triangle(const RasterTarget* t, const Vtx& v0, const Vtx& v1, const Vtx& v2, Span&& span) {
  const Vtx* p[3] = {&v0, &v1, &v2};
  if (p[1]->y < p[0]->y) std::swap(p[0], p[1]);
  if (p[2]->y < p[1]->y) std::swap(p[1], p[2]);
  if (p[1]->y < p[0]->y) std::swap(p[0], p[1]);
  const Vtx &T = *p[0], &M = *p[1], &B = *p[2];
  if (T.y == B.y) return;
  int y_first = std::max({T.y, t->clip_y1, 0});
  int y_last = std::min({B.y - 1, t->clip_y2, t->height - 1});
  if (y_first > y_last) return;
  int cx1 = col_lo(t), cx2 = col_hi(t);
  Edge el, eu, ed;
  el.setup(T.x, T.y, B.x, B.y);
  if (M.y > T.y) eu.setup(T.x, T.y, M.x, M.y);
  if (B.y > M.y) ed.setup(M.x, M.y, B.x, B.y);
  const float long_den = static_cast<float>(int64_t(B.y) - T.y);
  const float up_den = static_cast<float>(int64_t(M.y) - T.y);
  const float down_den = static_cast<float>(int64_t(B.y) - M.y);
  float la[kMaxAttr], sa[kMaxAttr];
  for (int y = y_first; y <= y_last; ++y) {
    int xl = std::clamp(el.at(y), -kEdgeLimit, kEdgeLimit);
    int xs;
    const Vtx *sp, *sq;
    float s;
    if (y < M.y) {
      xs = eu.at(y);
      sp = &T;
      sq = &M;
      s = static_cast<float>(int64_t(y) - T.y) / up_den;
    } else {
      xs = ed.at(y);
      sp = &M;
      sq = &B;
      s = static_cast<float>(int64_t(y) - M.y) / down_den;
    }
    xs = std::clamp(xs, -kEdgeLimit, kEdgeLimit);
    if (xl == xs) continue;
    int xL = std::min(xl, xs), xR = std::max(xl, xs);
    int a = std::max(xL, cx1), b = std::min(xR - 1, cx2);
    if (a > b) continue;
    if constexpr (NA > 0) {
      float tl = static_cast<float>(int64_t(y) - T.y) / long_den;
      for (int i = 0; i < NA; ++i) {
        if constexpr (IntEdge) {
          la[i] = T.a[i] + static_cast<float>(static_cast<int>((B.a[i] - T.a[i]) * tl));
          sa[i] = sp->a[i] + static_cast<float>(static_cast<int>((sq->a[i] - sp->a[i]) * s));
        } else {
          la[i] = T.a[i] + (B.a[i] - T.a[i]) * tl;
          sa[i] = sp->a[i] + (sq->a[i] - sp->a[i]) * s;
        }
      }
    }
    if (xl < xs) span(y, xL, xR, a, b, la, sa);
    else span(y, xL, xR, a, b, sa, la);
  }
}

inline int clamp31(int c) { return c < 0 ? 0 : (c > 31 ? 31 : c); }



// Pixels per batch of the vectorised span loops.
constexpr int kChunk = 64;

// ---- Targets --------------------------------------------------------------

RasterTarget vram_target() {
  return RasterTarget{g_vram, kVramW, kVramH, 1, g_clip_x1, g_clip_y1, g_clip_x2, g_clip_y2};
}

RasterTarget hr_target() {
  int s = g_scale;
  return RasterTarget{g_hr, g_hr_w, g_hr_h, s, s * g_clip_x1, s * g_clip_y1,
                      s * (g_clip_x2 + 1) - 1, s * (g_clip_y2 + 1) - 1};
}

RasterTarget wide_target() {
  int s = g_scale;
  return RasterTarget{g_wide_cur, s * g_wide_w, kVramH * s, s, 0, s * g_clip_y1,
                      s * g_wide_w - 1, s * (g_clip_y2 + 1) - 1};
}

inline int round_precise(int s, int32_t v16) {
  int64_t p = int64_t(s) * v16;  // |p| < 2^34: the rounded value fits an int
  return p >= 0 ? static_cast<int>((p + 0x8000) >> 16) : -static_cast<int>((0x8000 - p) >> 16);
}

// Backdrop stretch about the frame buffer's centre; false when it does not apply.
struct Stretch {
  bool on = false;
  double c = 0, H = 1;
  int apply(int64_t x) const {
    double v = (static_cast<double>(x) - c) * H + c;
    v = v < 0 ? v - 0.5 : v + 0.5;
    return static_cast<int>(std::clamp(v, -1073741824.0, 1073741824.0));
  }
};

Stretch backdrop_stretch(bool precise) {
  Stretch st;
  if (!g_ws_bd_stretch_on || g_wide_w <= 0 || precise) return st;
  int n = g_wide_w - 2 * g_wide_off;
  if (n <= 0) return st;
  if (!s_backdrop_query || !s_backdrop_query()) return st;
  st.on = true;
  st.c = g_wide_cur_base + n * 0.5;
  st.H = g_ws_bd_stretch_pct <= 0 ? static_cast<double>(g_wide_w) / n : g_ws_bd_stretch_pct / 100.0;
  return st;
}

// Vertex positions of one triangle on the shadow and the wide surface.
struct TriTargets {
  bool hr = false, wide = false;
  int hx[3], hy[3], wx[3], wy[3];
};

TriTargets map_triangle(const int* x, const int* y) {
  TriTargets m;
  int s = g_scale;
  bool precise = g_precise_valid != 0;
  if (g_hr) {
    m.hr = true;
    for (int i = 0; i < 3; ++i) {
      m.hx[i] = precise ? round_precise(s, g_precise_x16[i]) : sc(s, x[i]);
      m.hy[i] = precise ? round_precise(s, g_precise_y16[i]) : sc(s, y[i]);
    }
  }
  if (g_wide_cur) {
    m.wide = true;
    int d = g_wide_off - g_wide_cur_base;
    Stretch st = backdrop_stretch(precise);
    for (int i = 0; i < 3; ++i) {
      if (precise) {
        m.wx[i] = wa(sc(s, d), round_precise(s, g_precise_x16[i]));
        m.wy[i] = round_precise(s, g_precise_y16[i]);
      } else {
        m.wx[i] = sc(s, wa(d, st.on ? st.apply(x[i]) : x[i]));
        m.wy[i] = sc(s, y[i]);
      }
    }
  }
  return m;
}

void end_triangle() {
  g_precise_valid = 0;
  g_perspective_valid = 0;
}

void free_wide_all() {
  for (int i = 0; i < 4; ++i) {
    std::free(g_wide_surf[i]);
    g_wide_surf[i] = nullptr;
    g_wide_base[i] = -1;
  }
  g_wide_cur = nullptr;
}

uint16_t* find_wide(int base) {
  if (g_wide_w <= 0) return nullptr;
  for (int i = 0; i < 4; ++i)
    if (g_wide_surf[i] && g_wide_base[i] == base) return g_wide_surf[i];
  return nullptr;
}

}  // namespace

// ---- State ----------------------------------------------------------------

void sw_renderer_init(uint16_t* vram) {
  g_vram = vram;
  g_tw_mask_x = g_tw_mask_y = g_tw_off_x = g_tw_off_y = 0;
  g_clip_x1 = 0;
  g_clip_y1 = 0;
  g_clip_x2 = kVramW - 1;
  g_clip_y2 = kVramH - 1;
  g_semi_trans_enabled = 0;
  g_semi_trans_mode = 0;
  g_mask_set_bit = 0;
  g_mask_check_bit = 0;
  g_mod_r = g_mod_g = g_mod_b = 16;
  g_raw_texture = 0;
  g_texture_filter = 0;
}

void sw_renderer_set_scale(int scale) {
  std::free(g_hr);
  g_hr = nullptr;
  free_wide_all();
  g_scale = std::clamp(scale, 1, 4);
  if (g_scale > 1) {
    g_hr_w = kVramW * g_scale;
    g_hr_h = kVramH * g_scale;
    g_hr = static_cast<uint16_t*>(std::calloc(static_cast<size_t>(g_hr_w) * g_hr_h, sizeof(uint16_t)));
    if (!g_hr) g_scale = 1;
  }
  if (g_scale == 1) {
    g_hr_w = kVramW;
    g_hr_h = kVramH;
  }
}

int sw_renderer_scale() { return g_scale; }
void sw_set_texture_filter(int filter) { g_texture_filter = filter ? 1 : 0; }
int sw_texture_filter() { return g_texture_filter; }
void sw_set_semi_transparency(int enabled, int mode) {
  g_semi_trans_enabled = enabled ? 1 : 0;
  g_semi_trans_mode = mode & 3;
}
void sw_set_mask_bits(int set_mask, int check_mask) {
  g_mask_set_bit = set_mask;
  g_mask_check_bit = check_mask;
}
void sw_set_texture_window(uint32_t value) {
  g_tw_mask_x = value & 31;
  g_tw_mask_y = (value >> 5) & 31;
  g_tw_off_x = (value >> 10) & 31;
  g_tw_off_y = (value >> 15) & 31;
}
void sw_set_color_modulation(int r, int g, int b, int raw) {
  g_mod_r = static_cast<uint8_t>((r & 255) >> 3);
  g_mod_g = static_cast<uint8_t>((g & 255) >> 3);
  g_mod_b = static_cast<uint8_t>((b & 255) >> 3);
  g_raw_texture = raw;
}
void sw_set_draw_area(int x1, int y1, int x2, int y2) {
  g_clip_x1 = std::clamp(x1, 0, kVramW - 1);
  g_clip_y1 = std::clamp(y1, 0, kVramH - 1);
  g_clip_x2 = std::clamp(x2, 0, kVramW - 1);
  g_clip_y2 = std::clamp(y2, 0, kVramH - 1);
}
void sw_get_draw_area(int* x1, int* y1, int* x2, int* y2) {
  if (x1) *x1 = g_clip_x1;
  if (y1) *y1 = g_clip_y1;
  if (x2) *x2 = g_clip_x2;
  if (y2) *y2 = g_clip_y2;
}
void sw_set_draw_offset(int, int) {}
void sw_set_precise_triangle(int valid, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                             int32_t y2) {
  g_precise_x16[0] = x0;
  g_precise_x16[1] = x1;
  g_precise_x16[2] = x2;
  g_precise_y16[0] = y0;
  g_precise_y16[1] = y1;
  g_precise_y16[2] = y2;
  g_precise_valid = valid != 0;
}
void sw_set_perspective_triangle(int valid, float q0, float q1, float q2) {
  g_perspective_q[0] = q0;
  g_perspective_q[1] = q1;
  g_perspective_q[2] = q2;
  if (valid && q0 > 0.0f && q1 > 0.0f && q2 > 0.0f) {
    g_perspective_valid = 1;
    ++g_perspective_triangles;
  } else {
    g_perspective_valid = 0;
  }
}
int sw_perspective_triangle_count() { return g_perspective_triangles; }

// ---- Texture sampling -----------------------------------------------------

uint16_t texel_fetch(int u, int v, uint16_t texpage, uint16_t clut_x, uint16_t clut_y) {
  return Sampler(texpage, clut_x, clut_y).fetch(u, v);
}

uint16_t texel_fetch_bilinear(float u, float v, uint16_t texpage, uint16_t clut_x,
                              uint16_t clut_y) {
  return bilinear(Sampler(texpage, clut_x, clut_y), u, v);
}

// ---- Raster routines ------------------------------------------------------

void raster_flat_rect(const RasterTarget* t, int x, int y, int w, int h, uint16_t colour) {
  if (w <= 0 || h <= 0 || !t->pixels) return;
  PixelRule r = rule_for(t);
  RectSpan sp;
  if (!rect_span(t, x, y, w, h, &sp)) return;
  for (int row = sp.y0; row <= sp.y1; ++row) flat_span(t, r, row, sp.a, sp.b, colour);
}

namespace {

// Textured rectangle rows: texel column for output column k is (k / S + u0).
template <int Depth>
void textured_rect_rows(const RasterTarget* t, const Sampler& smp, const PixelRule& r,
                        const Modulator& mod, int x, int y, int w, int h, int u0, int v0) {
  const int S = t->scale;
  RectSpan sp;
  if (!rect_span(t, x, y, w, h, &sp)) return;
  const int y0 = sp.y0, y1 = sp.y1, a = sp.a, b = sp.b;
  // Opaque writes of unmodulated texels need no per-pixel rule.
  const bool plain = !r.check && r.blend < 0 && mod.identity;
  for (int row = y0; row <= y1; ++row) {
    int64_t i = int64_t(row) - y;
    const uint16_t* texrow = smp.row(static_cast<int>((v0 + i / S) & 255));
    uint16_t* out = t->pixels + static_cast<size_t>(row) * t->width;
    int64_t k = int64_t(a) - x;
    int64_t ku = k / S;
    int kr = static_cast<int>(k % S);
    bool wrote = false;
    // One fetch per texel: at scale S each texel covers a run of S columns
    // (only the shadow and wide targets have S > 1, and they never hold the
    // texture, so a fetch per run reads what a fetch per pixel would).
    if (S == 1 && plain) {
      const uint16_t set = r.set;
      uint32_t u = static_cast<uint32_t>(ku + u0);
      for (int c = a; c <= b; ++c, ++u) {
        uint16_t texel = smp.fetch_in_row<Depth>(texrow, static_cast<int>(u & 255));
        if (texel != 0) out[c] = static_cast<uint16_t>(texel | set);
        wrote |= texel != 0;
      }
      if (wrote) mark_row(r, row);
      continue;
    }
    for (int c = a; c <= b;) {
      const int run = std::min(S - kr, b - c + 1);
      uint16_t texel = smp.fetch_in_row<Depth>(texrow, static_cast<int>((ku + u0) & 255));
      kr = 0;
      ++ku;
      if (texel != 0) {
        if (plain) {
          const uint16_t value = static_cast<uint16_t>(texel | r.set);
          for (int j = 0; j < run; ++j) out[c + j] = value;
          wrote = true;
        } else {
          const uint16_t f = mod(texel);
          const uint16_t stp = texel & 0x8000;
          for (int j = 0; j < run; ++j) wrote |= put_tex(out + c + j, f, stp, r);
        }
      }
      c += run;
    }
    if (wrote) mark_row(r, row);
  }
}

}  // namespace

void raster_textured_rect(const RasterTarget* t, int x, int y, int w, int h, int u0, int v0,
                          uint16_t clut_x, uint16_t clut_y, uint16_t texpage) {
  if (w <= 0 || h <= 0 || !t->pixels) return;
  Sampler smp(texpage, clut_x, clut_y);
  PixelRule r = rule_for(t);
  Modulator mod;
  if (!g_texture_filter) {
    switch (smp.depth) {
      case 0: textured_rect_rows<0>(t, smp, r, mod, x, y, w, h, u0, v0); break;
      case 1: textured_rect_rows<1>(t, smp, r, mod, x, y, w, h, u0, v0); break;
      default: textured_rect_rows<2>(t, smp, r, mod, x, y, w, h, u0, v0); break;
    }
    return;
  }
  const float S = static_cast<float>(t->scale);
  const float o = sample_offset(t);
  RectSpan sp;
  if (!rect_span(t, x, y, w, h, &sp)) return;
  const int y0 = sp.y0, y1 = sp.y1, a = sp.a, b = sp.b;
  for (int row = y0; row <= y1; ++row) {
    float v = static_cast<float>(int64_t(row) - y) / S + static_cast<float>(v0) + o;
    uint16_t* out = t->pixels + static_cast<size_t>(row) * t->width;
    bool wrote = false;
    for (int c = a; c <= b; ++c) {
      float u = static_cast<float>(int64_t(c) - x) / S + static_cast<float>(u0) + o;
      uint16_t texel = bilinear(smp, u, v);
      if (texel == 0) continue;
      wrote |= put_tex(out + c, mod(texel), texel & 0x8000, r);
    }
    if (wrote) mark_row(r, row);
  }
}

void raster_textured_rect_scaled(const RasterTarget* t, int x, int y, int w, int h, int u0, int v0,
                                 int u1, int v1, uint16_t clut_x, uint16_t clut_y,
                                 uint16_t texpage) {
  if (w <= 0 || h <= 0 || !t->pixels) return;
  Sampler smp(texpage, clut_x, clut_y);
  PixelRule r = rule_for(t);
  Modulator mod;
  const bool filter = g_texture_filter != 0;
  const float o = sample_offset(t);
  RectSpan sp;
  if (!rect_span(t, x, y, w, h, &sp)) return;
  const int y0 = sp.y0, y1 = sp.y1, a = sp.a, b = sp.b;
  for (int row = y0; row <= y1; ++row) {
    int64_t i = int64_t(row) - y;
    uint16_t* out = t->pixels + static_cast<size_t>(row) * t->width;
    int vn = static_cast<int>((v0 + muldiv(i, int64_t(v1) - v0, h)) & 255);
    float vf = static_cast<float>(int64_t(v1) - v0) * static_cast<float>(i) / static_cast<float>(h) +
               static_cast<float>(v0) + o;
    bool wrote = false;
    for (int c = a; c <= b; ++c) {
      int64_t j = int64_t(c) - x;
      uint16_t texel;
      if (filter) {
        float uf = static_cast<float>(int64_t(u1) - u0) * static_cast<float>(j) / static_cast<float>(w) +
                   static_cast<float>(u0) + o;
        texel = bilinear(smp, uf, vf);
      } else {
        int un = static_cast<int>((u0 + muldiv(j, int64_t(u1) - u0, w)) & 255);
        texel = smp.fetch(un, vn);
      }
      if (texel == 0) continue;
      wrote |= put_tex(out + c, mod(texel), texel & 0x8000, r);
    }
    if (wrote) mark_row(r, row);
  }
}

void raster_flat_triangle(const RasterTarget* t, int x0, int y0, int x1, int y1, int x2, int y2,
                          uint16_t colour) {
  if (!t->pixels) return;
  PixelRule r = rule_for(t);
  Vtx v[3] = {{x0, y0, {}}, {x1, y1, {}}, {x2, y2, {}}};
  walk_triangle<0>(t, v[0], v[1], v[2], [&](int y, int, int, int a, int b, const float*, const float*) {
    flat_span(t, r, y, a, b, colour);
  });
}

void raster_gouraud_triangle(const RasterTarget* t, int x0, int y0, uint16_t c0, int x1, int y1,
                             uint16_t c1, int x2, int y2, uint16_t c2) {
  if (!t->pixels) return;
  PixelRule r = rule_for(t);
  const bool plain = !r.check && r.blend < 0;
  auto mk = [](int x, int y, uint16_t c) {
    Vtx v{x, y, {}};
    v.a[0] = static_cast<float>(ch_r(c));
    v.a[1] = static_cast<float>(ch_g(c));
    v.a[2] = static_cast<float>(ch_b(c));
    return v;
  };
  Vtx v[3] = {mk(x0, y0, c0), mk(x1, y1, c1), mk(x2, y2, c2)};
  walk_triangle<3, true>(t, v[0], v[1], v[2],
                   [&](int y, int xL, int xR, int a, int b, const float* L, const float* R) {
    uint16_t* p = t->pixels + static_cast<size_t>(y) * t->width;
    int cl[3], cr[3];
    for (int i = 0; i < 3; ++i) {
      cl[i] = static_cast<int>(L[i]);
      cr[i] = static_cast<int>(R[i]);
    }
    // The edge values are whole colours of 0-31, so each channel's value
    // across the span, cl + (int)(d * f) with 0 <= f <= 1, stays between cl
    // and cr: no clamp is needed. A span whose ends are the same colour is
    // that colour throughout.
    if (cl[0] == cr[0] && cl[1] == cr[1] && cl[2] == cr[2]) {
      flat_span(t, r, y, a, b, static_cast<uint16_t>(cl[0] | (cl[1] << 5) | (cl[2] << 10)));
      return;
    }
    const float den = static_cast<float>(xR - xL);
    const float dr = static_cast<float>(cr[0] - cl[0]);
    const float dg = static_cast<float>(cr[1] - cl[1]);
    const float db = static_cast<float>(cr[2] - cl[2]);
    bool wrote = plain;
    // Colours are computed a chunk at a time in a branch-free loop (which the
    // compiler vectorises), then written through the pixel rule.
    uint16_t cols[kChunk];
    for (int c0 = a; c0 <= b; c0 += kChunk) {
      const int n = std::min(kChunk, b - c0 + 1);
      for (int i = 0; i < n; ++i) {
        float f = static_cast<float>(c0 + i - xL) / den;
        int rr = cl[0] + static_cast<int>(dr * f);
        int gg = cl[1] + static_cast<int>(dg * f);
        int bb = cl[2] + static_cast<int>(db * f);
        cols[i] = static_cast<uint16_t>(rr | (gg << 5) | (bb << 10));
      }
      if (plain) {
        for (int i = 0; i < n; ++i) p[c0 + i] = static_cast<uint16_t>(cols[i] | r.set);
      } else {
        for (int i = 0; i < n; ++i) wrote |= put_flat(p + c0 + i, cols[i], r);
      }
    }
    if (wrote) mark_row(r, y);
  });
}

namespace {

// Shared body of both textured triangle kinds. Attributes: 0 u, 1 v, then
// (shaded) 2..4 r, g, b in 5-bit units, then (perspective) q, u*q, v*q.
template <bool Shaded, bool Persp>
void textured_triangle(const RasterTarget* t, const Vtx* v, const Sampler& smp, int raw) {
  constexpr int kC = Shaded ? 2 : -1;
  constexpr int kQ = Shaded ? 5 : 2;
  constexpr int NA = (Shaded ? 5 : 2) + (Persp ? 3 : 0);
  PixelRule r = rule_for(t);
  Modulator mod;
  const bool filter = g_texture_filter != 0;
  const float o = sample_offset(t);
  const bool simple = !r.check && r.blend < 0;
  walk_triangle<NA>(t, v[0], v[1], v[2],
                    [&](int y, int xL, int xR, int a, int b, const float* L, const float* R) {
    uint16_t* p = t->pixels + static_cast<size_t>(y) * t->width;
    // Row-local copies: the pixel stores could alias the captured 16-bit
    // set bit, which would be reloaded for every pixel.
    const uint16_t set = r.set;
    const bool plain = simple, raw_texels = raw != 0;
    const float den = static_cast<float>(xR - xL);
    float d[NA];
    for (int i = 0; i < NA; ++i) d[i] = R[i] - L[i];
    bool wrote = false;
    // Texture coordinates (and colours) a chunk at a time in branch-free
    // loops, then the texel fetches and the pixel rule.
    float us[kChunk], vs[kChunk];
    int iu[kChunk], iv[kChunk];
    int cr[kChunk], cg[kChunk], cb[kChunk];
    for (int c0 = a; c0 <= b; c0 += kChunk) {
      const int n = std::min(kChunk, b - c0 + 1);
      for (int i = 0; i < n; ++i) {
        float f = static_cast<float>(c0 + i - xL) / den;
        float u = L[0] + d[0] * f;
        float vv = L[1] + d[1] * f;
        if constexpr (Persp) {
          float q = L[kQ] + d[kQ] * f;
          float uq = (L[kQ + 1] + d[kQ + 1] * f) / q;
          float vq = (L[kQ + 2] + d[kQ + 2] * f) / q;
          bool ok = q > 1e-12f;
          u = ok ? uq : u;
          vv = ok ? vq : vv;
        }
        us[i] = u;
        vs[i] = vv;
        iu[i] = static_cast<int>(u) & 255;
        iv[i] = static_cast<int>(vv) & 255;
        if constexpr (Shaded) {
          cr[i] = std::clamp(static_cast<int>(L[kC] + d[kC] * f), 0, 31);
          cg[i] = std::clamp(static_cast<int>(L[kC + 1] + d[kC + 1] * f), 0, 31);
          cb[i] = std::clamp(static_cast<int>(L[kC + 2] + d[kC + 2] * f), 0, 31);
        }
      }
      for (int i = 0; i < n; ++i) {
        uint16_t texel = filter ? bilinear(smp, us[i] + o, vs[i] + o) : smp.fetch(iu[i], iv[i]);
        if (texel == 0) continue;
        // The colour keeps the texel's bit 15.
        const uint16_t stp = texel & 0x8000;
        uint16_t col;
        if constexpr (Shaded) {
          col = raw_texels ? texel : static_cast<uint16_t>(modulate(texel, cr[i], cg[i], cb[i]) | stp);
        } else {
          col = static_cast<uint16_t>(mod(texel) | stp);
        }
        if (plain) {
          p[c0 + i] = static_cast<uint16_t>(col | set);
          wrote = true;
        } else {
          wrote |= put_tex(p + c0 + i, col, stp, r);
        }
      }
    }
    if (wrote) mark_row(r, y);
  });
}

}  // namespace

void raster_textured_triangle(const RasterTarget* t, int x0, int y0, int u0, int v0, int x1, int y1,
                              int u1, int v1, int x2, int y2, int u2, int v2, uint16_t clut_x,
                              uint16_t clut_y, uint16_t texpage, int perspective, float q0,
                              float q1, float q2) {
  if (!t->pixels) return;
  Sampler smp(texpage, clut_x, clut_y);
  int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2}, us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
  float qs[3] = {q0, q1, q2};
  Vtx v[3];
  for (int i = 0; i < 3; ++i) {
    v[i].x = xs[i];
    v[i].y = ys[i];
    v[i].a[0] = static_cast<float>(us[i]);
    v[i].a[1] = static_cast<float>(vs[i]);
    v[i].a[2] = qs[i];
    v[i].a[3] = v[i].a[0] * qs[i];
    v[i].a[4] = v[i].a[1] * qs[i];
  }
  if (perspective) textured_triangle<false, true>(t, v, smp, 0);
  else textured_triangle<false, false>(t, v, smp, 0);
}

void raster_shaded_textured_triangle(const RasterTarget* t, int x0, int y0, int u0, int v0, int r0,
                                     int g0, int b0, int x1, int y1, int u1, int v1, int r1,
                                     int g1, int b1, int x2, int y2, int u2, int v2, int r2,
                                     int g2, int b2, uint16_t clut_x, uint16_t clut_y,
                                     uint16_t texpage, int raw, int perspective, float q0,
                                     float q1, float q2) {
  if (!t->pixels) return;
  Sampler smp(texpage, clut_x, clut_y);
  int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2}, us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
  int rs[3] = {r0, r1, r2}, gs[3] = {g0, g1, g2}, bs[3] = {b0, b1, b2};
  float qs[3] = {q0, q1, q2};
  Vtx v[3];
  for (int i = 0; i < 3; ++i) {
    v[i].x = xs[i];
    v[i].y = ys[i];
    v[i].a[0] = static_cast<float>(us[i]);
    v[i].a[1] = static_cast<float>(vs[i]);
    v[i].a[2] = static_cast<float>(rs[i]);
    v[i].a[3] = static_cast<float>(gs[i]);
    v[i].a[4] = static_cast<float>(bs[i]);
    v[i].a[5] = qs[i];
    v[i].a[6] = v[i].a[0] * qs[i];
    v[i].a[7] = v[i].a[1] * qs[i];
  }
  if (perspective) textured_triangle<true, true>(t, v, smp, raw);
  else textured_triangle<true, false>(t, v, smp, raw);
}

// ---- Triangle operations --------------------------------------------------

void sw_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour) {
  if (g_vram) {
    int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    RasterTarget vt = vram_target();
    raster_flat_triangle(&vt, x0, y0, x1, y1, x2, y2, colour);
    TriTargets m = map_triangle(xs, ys);
    if (m.hr) {
      RasterTarget ht = hr_target();
      raster_flat_triangle(&ht, m.hx[0], m.hy[0], m.hx[1], m.hy[1], m.hx[2], m.hy[2], colour);
    }
    if (m.wide) {
      RasterTarget wt = wide_target();
      raster_flat_triangle(&wt, m.wx[0], m.wy[0], m.wx[1], m.wy[1], m.wx[2], m.wy[2], colour);
    }
  }
  end_triangle();
}

void sw_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2,
                              int y2, uint16_t c2) {
  if (g_vram) {
    int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    RasterTarget vt = vram_target();
    raster_gouraud_triangle(&vt, x0, y0, c0, x1, y1, c1, x2, y2, c2);
    TriTargets m = map_triangle(xs, ys);
    if (m.hr) {
      RasterTarget ht = hr_target();
      raster_gouraud_triangle(&ht, m.hx[0], m.hy[0], c0, m.hx[1], m.hy[1], c1, m.hx[2], m.hy[2], c2);
    }
    if (m.wide) {
      RasterTarget wt = wide_target();
      raster_gouraud_triangle(&wt, m.wx[0], m.wy[0], c0, m.wx[1], m.wy[1], c1, m.wx[2], m.wy[2], c2);
    }
  }
  end_triangle();
}

namespace {
bool zero_area(int x0, int y0, int x1, int y1, int x2, int y2) {
  using W = __int128;
  return W(int64_t(x1) - x0) * W(int64_t(y2) - y0) == W(int64_t(x2) - x0) * W(int64_t(y1) - y0);
}
}  // namespace

void sw_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1,
                               int x2, int y2, int u2, int v2, uint16_t clut_x, uint16_t clut_y,
                               uint16_t texpage) {
  if (g_vram && !zero_area(x0, y0, x1, y1, x2, y2)) {
    int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    if (g_texture_filter) {
      int us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
      set_uv_lim_triangle(xs, ys, us, vs);
    }
    int pv = g_perspective_valid;
    float q0 = g_perspective_q[0], q1 = g_perspective_q[1], q2 = g_perspective_q[2];
    RasterTarget vt = vram_target();
    raster_textured_triangle(&vt, x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, clut_x, clut_y,
                             texpage, pv, q0, q1, q2);
    TriTargets m = map_triangle(xs, ys);
    if (m.hr) {
      RasterTarget ht = hr_target();
      raster_textured_triangle(&ht, m.hx[0], m.hy[0], u0, v0, m.hx[1], m.hy[1], u1, v1, m.hx[2],
                               m.hy[2], u2, v2, clut_x, clut_y, texpage, pv, q0, q1, q2);
    }
    if (m.wide) {
      RasterTarget wt = wide_target();
      raster_textured_triangle(&wt, m.wx[0], m.wy[0], u0, v0, m.wx[1], m.wy[1], u1, v1, m.wx[2],
                               m.wy[2], u2, v2, clut_x, clut_y, texpage, pv, q0, q1, q2);
    }
  }
  end_triangle();
}

void sw_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t rgb0, int x1, int y1,
                                      int u1, int v1, uint32_t rgb1, int x2, int y2, int u2, int v2,
                                      uint32_t rgb2, uint16_t clut_x, uint16_t clut_y,
                                      uint16_t texpage, int raw) {
  if (g_vram && !zero_area(x0, y0, x1, y1, x2, y2)) {
    int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    if (g_texture_filter) {
      int us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
      set_uv_lim_triangle(xs, ys, us, vs);
    }
    auto R = [](uint32_t c) { return static_cast<int>((c >> 3) & 31); };
    auto G = [](uint32_t c) { return static_cast<int>((c >> 11) & 31); };
    auto B = [](uint32_t c) { return static_cast<int>((c >> 19) & 31); };
    int pv = g_perspective_valid;
    float q0 = g_perspective_q[0], q1 = g_perspective_q[1], q2 = g_perspective_q[2];
    auto draw = [&](const RasterTarget* t, const int* X, const int* Y) {
      raster_shaded_textured_triangle(t, X[0], Y[0], u0, v0, R(rgb0), G(rgb0), B(rgb0), X[1], Y[1],
                                      u1, v1, R(rgb1), G(rgb1), B(rgb1), X[2], Y[2], u2, v2,
                                      R(rgb2), G(rgb2), B(rgb2), clut_x, clut_y, texpage, raw, pv,
                                      q0, q1, q2);
    };
    RasterTarget vt = vram_target();
    draw(&vt, xs, ys);
    TriTargets m = map_triangle(xs, ys);
    if (m.hr) {
      RasterTarget ht = hr_target();
      draw(&ht, m.hx, m.hy);
    }
    if (m.wide) {
      RasterTarget wt = wide_target();
      draw(&wt, m.wx, m.wy);
    }
  }
  end_triangle();
}

// ---- Rectangles -----------------------------------------------------------

void sw_draw_flat_rect(int x, int y, int w, int h, uint16_t colour) {
  if (!g_vram || w <= 0 || h <= 0) return;
  const int s = g_scale;
  RasterTarget vt = vram_target();
  raster_flat_rect(&vt, x, y, w, h, colour);
  if (g_hr) {
    RasterTarget ht = hr_target();
    raster_flat_rect(&ht, sc(s, x), sc(s, y), sc(s, w), sc(s, h), colour);
  }
  if (g_wide_cur) {
    RasterTarget wt = wide_target();
    int d = g_wide_off - g_wide_cur_base;
    int n = g_wide_w - 2 * g_wide_off;
    if (x <= g_wide_cur_base && n > 0 && int64_t(x) + w - g_wide_cur_base >= n) {
      raster_flat_rect(&wt, 0, sc(s, y), sc(s, g_wide_w), sc(s, h), colour);
    } else {
      Stretch st = backdrop_stretch(false);
      if (st.on) {
        int left = st.apply(x), right = st.apply(int64_t(x) + w);
        raster_flat_rect(&wt, sc(s, wa(d, left)), sc(s, y), sc(s, wa(right, -left)), sc(s, h), colour);
      } else {
        raster_flat_rect(&wt, sc(s, wa(x, d)), sc(s, y), sc(s, w), sc(s, h), colour);
      }
    }
  }
}

void sw_draw_textured_rect(int x, int y, int w, int h, int u0, int v0, uint16_t clut_x,
                           uint16_t clut_y, uint16_t texpage) {
  if (!g_vram) return;
  if (g_texture_filter) set_uv_lim_range(u0, w, v0, h);
  const int s = g_scale;
  RasterTarget vt = vram_target();
  raster_textured_rect(&vt, x, y, w, h, u0, v0, clut_x, clut_y, texpage);
  if (g_hr) {
    RasterTarget ht = hr_target();
    raster_textured_rect(&ht, sc(s, x), sc(s, y), sc(s, w), sc(s, h), u0, v0, clut_x, clut_y, texpage);
  }
  if (g_wide_cur) {
    RasterTarget wt = wide_target();
    int d = g_wide_off - g_wide_cur_base;
    Stretch st = backdrop_stretch(false);
    if (st.on) {
      int left = st.apply(x), right = st.apply(int64_t(x) + w);
      int ww = sc(s, wa(right, -left)), hh = sc(s, h);
      if (ww > 0 && hh > 0)
        raster_textured_rect_scaled(&wt, sc(s, wa(d, left)), sc(s, y), ww, hh, u0, v0, wa(u0, w), wa(v0, h),
                                    clut_x, clut_y, texpage);
    } else {
      raster_textured_rect(&wt, sc(s, wa(x, d)), sc(s, y), sc(s, w), sc(s, h), u0, v0, clut_x, clut_y, texpage);
    }
  }
}

void sw_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                  uint16_t clut_x, uint16_t clut_y, uint16_t texpage) {
  if (!g_vram || w < 1 || h < 1) return;
  if (g_texture_filter) set_uv_lim_range(u0, int64_t(u1) - u0, v0, int64_t(v1) - v0);
  const int s = g_scale;
  RasterTarget vt = vram_target();
  raster_textured_rect_scaled(&vt, x, y, w, h, u0, v0, u1, v1, clut_x, clut_y, texpage);
  if (g_hr && sc(s, w) >= 1 && sc(s, h) >= 1) {
    RasterTarget ht = hr_target();
    raster_textured_rect_scaled(&ht, sc(s, x), sc(s, y), sc(s, w), sc(s, h), u0, v0, u1, v1, clut_x, clut_y,
                                texpage);
  }
  if (g_wide_cur) {
    RasterTarget wt = wide_target();
    int d = g_wide_off - g_wide_cur_base;
    Stretch st = backdrop_stretch(false);
    int wx = x, ww = w;
    if (st.on) {
      wx = st.apply(x);
      ww = st.apply(int64_t(x) + w) - wx;
    }
    if (sc(s, ww) >= 1 && sc(s, h) >= 1)
      raster_textured_rect_scaled(&wt, sc(s, wa(wx, d)), sc(s, y), sc(s, ww), sc(s, h), u0, v0, u1, v1, clut_x,
                                  clut_y, texpage);
  }
}

// ---- Lines ----------------------------------------------------------------

namespace {

// One plotted line point on every target.
struct LinePlotter {
  RasterTarget vt{}, ht{}, wt{};
  PixelRule vr, hr, wr;
  bool has_hr, has_wide;
  int s, d;

  LinePlotter() {
    vt = vram_target();
    vr = rule_for(&vt);
    has_hr = g_hr != nullptr;
    has_wide = g_wide_cur != nullptr;
    s = g_scale;
    d = g_wide_off - g_wide_cur_base;
    if (has_hr) {
      ht = hr_target();
      hr = rule_for(&ht);
    }
    if (has_wide) {
      wt = wide_target();
      wr = rule_for(&wt);
    }
  }

  static void block(const RasterTarget& t, const PixelRule& r, int x, int y, int n, uint16_t c) {
    for (int64_t yy = y; yy < int64_t(y) + n; ++yy) {
      if (yy < 0 || yy >= t.height || yy < t.clip_y1 || yy > t.clip_y2) continue;
      uint16_t* row = t.pixels + static_cast<size_t>(yy) * t.width;
      for (int64_t xx = x; xx < int64_t(x) + n; ++xx) {
        if (xx < 0 || xx >= t.width || xx < t.clip_x1 || xx > t.clip_x2) continue;
        put_flat(row + xx, c, r);
      }
    }
  }

  void plot(int x, int y, uint16_t c) {
    if (row_ok(&vt, y) && x >= col_lo(&vt) && x <= col_hi(&vt)) {
      if (put_flat(vt.pixels + static_cast<size_t>(y) * vt.width + x, c, vr)) mark_row(vr, y);
    }
    if (has_hr) block(ht, hr, sc(s, x), sc(s, y), s, c);
    if (has_wide) block(wt, wr, sc(s, wa(x, d)), sc(s, y), s, c);
  }
};

template <typename ColourAt>
void bresenham(int x0, int y0, int x1, int y1, ColourAt colour_at) {
  LinePlotter pl;
  int64_t dx = std::llabs(int64_t(x1) - x0), dy = std::llabs(int64_t(y1) - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int64_t err = dx - dy;
  int x = x0, y = y0;
  for (int64_t k = 0;; ++k) {
    pl.plot(x, y, colour_at(k));
    if (x == x1 && y == y1) break;
    int64_t e2 = 2 * err;
    if (e2 >= -dy) {
      err -= dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

}  // namespace

void sw_draw_line(int x0, int y0, int x1, int y1, uint16_t colour) {
  if (!g_vram) return;
  bresenham(x0, y0, x1, y1, [colour](int64_t) { return colour; });
}

void sw_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
  if (!g_vram) return;
  int64_t dx = std::llabs(int64_t(x1) - x0), dy = std::llabs(int64_t(y1) - y0);
  int64_t n = std::max<int64_t>({1, dx, dy});
  int r0 = ch_r(c0), g0 = ch_g(c0), b0 = ch_b(c0);
  int dr = ch_r(c1) - r0, dg = ch_g(c1) - g0, db = ch_b(c1) - b0;
  bresenham(x0, y0, x1, y1, [&](int64_t k) {
    return pack(static_cast<int>(r0 + (k * dr) / n), static_cast<int>(g0 + (k * dg) / n),
                static_cast<int>(b0 + (k * db) / n));
  });
}

// ---- Native-wide surfaces -------------------------------------------------

uint16_t* wide_surf_for(int base) {
  if (g_wide_w <= 0) return nullptr;
  if (uint16_t* hit = find_wide(base)) return hit;
  for (int i = 0; i < 4; ++i) {
    if (g_wide_surf[i]) continue;
    const int s = g_scale;
    auto* p = static_cast<uint16_t*>(
        std::calloc(static_cast<size_t>(s) * g_wide_w * kVramH * s, sizeof(uint16_t)));
    if (!p) return nullptr;
    g_wide_surf[i] = p;
    g_wide_base[i] = base;
    return p;
  }
  return nullptr;
}

void sw_wide_configure(int width, int margin) {
  if (width <= 0) {
    free_wide_all();
    g_wide_w = 0;
    g_wide_off = 0;
    return;
  }
  if (width != g_wide_w) free_wide_all();
  g_wide_w = width;
  g_wide_off = margin;
}

void sw_wide_set_target(int base) {
  g_wide_cur = g_wide_w > 0 ? wide_surf_for(base) : nullptr;
  g_wide_cur_base = base;
}

void sw_wide_disable_target() { g_wide_cur = nullptr; }

namespace {
void wide_fill_rows(uint16_t* surf, int y, int h, int c0, int c1, uint16_t colour) {
  const int s = g_scale, W = s * g_wide_w;
  int64_t r0 = std::max<int64_t>(0, int64_t(s) * y);
  int64_t r1 = std::min<int64_t>(int64_t(kVramH) * s, int64_t(s) * (int64_t(y) + h));
  for (int64_t r = r0; r < r1; ++r)
    std::fill(surf + r * W + c0, surf + r * W + c1, colour);
}
}  // namespace

void sw_wide_clear(int base, int y, int h, uint16_t colour) {
  uint16_t* surf = wide_surf_for(base);
  if (!surf) return;
  wide_fill_rows(surf, y, h, 0, g_scale * g_wide_w, colour);
}

void sw_wide_clear_margins(int base, int y, int h, uint16_t colour, int sides) {
  uint16_t* surf = wide_surf_for(base);
  if (!surf) return;
  const int s = g_scale, W = s * g_wide_w, e = s * g_wide_off;
  if (e <= 0 || 2 * e >= W) return;
  if (sides & 1) wide_fill_rows(surf, y, h, 0, e, colour);
  if (sides & 2) wide_fill_rows(surf, y, h, W - e, W, colour);
}

int sw_render_wide_display(uint32_t* out, int pitch_bytes, int base, int y, int h) {
  uint16_t* surf = find_wide(base);
  const int s = g_scale;
  if (!surf || !out || g_wide_w <= 0 || h <= 0 ||
      int64_t(s) * g_wide_w * s * h > INT32_MAX)
    return 0;
  const int W = s * g_wide_w, H = s * h, last = kVramH * s - 1;
  for (int r = 0; r < H; ++r) {
    int64_t src_row = std::clamp<int64_t>(int64_t(s) * y + r, 0, last);
    const uint16_t* src = surf + src_row * W;
    uint32_t* o = out_row(out, pitch_bytes, r);
    for (int c = 0; c < W; ++c) o[c] = to_argb(src[c]);
  }
  return W * H;
}

int sw_wide_dump_full(uint32_t* out, int capacity, int* width, int* height, int base) {
  uint16_t* surf = find_wide(base);
  if (!surf || g_wide_w <= 0) return 0;
  const int W = g_scale * g_wide_w, H = kVramH * g_scale;
  if (!out || int64_t(capacity) < int64_t(W) * H) return 0;
  for (int64_t i = 0; i < int64_t(W) * H; ++i) out[i] = to_argb(surf[i]);
  if (width) *width = W;
  if (height) *height = H;
  return W * H;
}

int sw_wide_width() { return g_wide_w; }

void sw_wide_emit_tile(int first_row, int x, int y, int u0, int v0, uint16_t clut_x,
                       uint16_t clut_y, uint16_t texpage, uint32_t colour, int semi_transparent,
                       int mode, int raw) {
  sw_set_color_modulation(colour & 255, (colour >> 8) & 255, (colour >> 16) & 255, raw);
  sw_set_semi_transparency(semi_transparent, mode);
  if (!g_wide_cur || !g_vram) return;
  const int s = g_scale;
  RasterTarget t{g_wide_cur, s * g_wide_w, kVramH * s, s, 0, s * first_row, s * g_wide_w - 1,
                 s * (first_row + 240) - 1};
  raster_textured_rect(&t, s * (x + g_wide_off - g_wide_cur_base), s * y, 16 * s, 16 * s, u0, v0,
                       clut_x, clut_y, texpage);
}

// ---- Diagnostics ----------------------------------------------------------

const uint16_t* sw_debug_shadow(int* width, int* height) {
  if (width) *width = g_hr ? g_hr_w : 0;
  if (height) *height = g_hr ? g_hr_h : 0;
  return g_hr;
}

const uint16_t* sw_debug_wide_surface(int base, int* width, int* height) {
  uint16_t* surf = find_wide(base);
  if (width) *width = surf ? g_scale * g_wide_w : 0;
  if (height) *height = surf ? kVramH * g_scale : 0;
  return surf;
}

void sw_debug_set_backdrop_query(int (*query)()) {
  s_backdrop_query = query ? query : psx_ws_prim_in_backdrop;
}

// ---- The table ------------------------------------------------------------

const GpuBackend SW_BACKEND = {
    "software",
    sw_renderer_init,
    sw_renderer_set_scale,
    sw_renderer_scale,
    sw_set_texture_filter,
    sw_texture_filter,
    sw_set_semi_transparency,
    sw_set_mask_bits,
    sw_set_texture_window,
    sw_set_color_modulation,
    sw_set_precise_triangle,
    sw_set_perspective_triangle,
    sw_fill_rect,
    sw_copy_rect,
    sw_draw_flat_triangle,
    sw_draw_gouraud_triangle,
    sw_draw_textured_triangle,
    sw_draw_shaded_textured_triangle,
    sw_draw_flat_rect,
    sw_draw_textured_rect,
    sw_draw_textured_rect_scaled,
    sw_draw_line,
    sw_draw_shaded_line,
    sw_render_display,
    sw_render_display_hires,
    sw_vram_write,
    sw_vram_read,
    sw_vram_transfer_in,
    sw_vram_transfer_out,
    sw_set_draw_area,
    sw_get_draw_area,
    sw_set_draw_offset,
    sw_wide_configure,
    sw_wide_set_target,
    sw_wide_disable_target,
    sw_wide_clear,
    sw_wide_clear_margins,
    sw_render_wide_display,
    sw_wide_dump_full,
};
