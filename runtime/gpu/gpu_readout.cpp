// CPU-side display read-out (single pixels, 24-bit rows), the 24-bit upload
// span and present hold, and the screen colour model.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/switches.h"
#include "runtime/gpu/gpu_internal.h"

Depth24ScanoutBand s_d24_skip_fb;

namespace {

int s_screen_kind_cfg = 0;
uint8_t* s_screen_lut = nullptr;
int s_screen_lut_init = 0;

constexpr size_t kLutBytes = 32768 * 3 + 1;

const double kSrgb[8] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.329};
const double kDisplayP3[8] = {0.68, 0.32, 0.265, 0.69, 0.15, 0.06, 0.3127, 0.329};

inline uint8_t widen5(int c) { return uint8_t((c << 3) | (c >> 2)); }

void mat_mul(double out[9], const double a[9], const double b[9]) {
  double r[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
  std::memcpy(out, r, sizeof r);
}

double srgb_encode(double x) { return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055; }

void rebuild_lut() {
  s_screen_lut_init = 1;
  if (s_screen_lut) {
    color_lut_destroy(s_screen_lut);
    s_screen_lut = nullptr;
  }
  int kind = s_screen_kind_cfg;
  screen_kind_from_name(psx_switches().screen.c_str(), &kind);
  if (kind == 0) return;
  const ColorLutParams p{kind, -1.0, 0};
  uint8_t* t = color_lut_create(&p);
  if (t && color_lut_is_passthrough(t)) {
    color_lut_destroy(t);
    t = nullptr;
  }
  s_screen_lut = t;
}

}  // namespace

using namespace psxgpu;

void mat_inverse(double out[9], const double m[9]) {
  const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7],
               i = m[8];
  const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  const double det = a * A + b * B + c * C;
  const double r[9] = {A / det, -(b * i - c * h) / det, (b * f - c * e) / det,
                       B / det, (a * i - c * g) / det,  -(a * f - c * d) / det,
                       C / det, -(a * h - b * g) / det, (a * e - b * d) / det};
  std::memcpy(out, r, sizeof r);
}

void rgb_to_xyz(double out[9], const double ch[8]) {
  double P[9];
  for (int k = 0; k < 3; ++k) {
    const double x = ch[2 * k], y = ch[2 * k + 1];
    P[0 * 3 + k] = x / y;
    P[1 * 3 + k] = 1.0;
    P[2 * 3 + k] = (1 - x - y) / y;
  }
  const double wx = ch[6], wy = ch[7];
  const double W[3] = {wx / wy, 1.0, (1 - wx - wy) / wy};
  double Pi[9];
  mat_inverse(Pi, P);
  double S[3];
  for (int r = 0; r < 3; ++r) S[r] = Pi[r * 3] * W[0] + Pi[r * 3 + 1] * W[1] + Pi[r * 3 + 2] * W[2];
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) out[r * 3 + k] = P[r * 3 + k] * S[k];
}

uint8_t* color_lut_create(const ColorLutParams* params) {
  uint8_t* t = static_cast<uint8_t*>(std::malloc(kLutBytes));
  if (!t) return nullptr;
  if (!params || params->kind <= 0 || params->kind > 3) {
    for (int i = 0; i < 32768; ++i) {
      t[i * 3] = widen5(i & 31);
      t[i * 3 + 1] = widen5((i >> 5) & 31);
      t[i * 3 + 2] = widen5(i >> 10);
    }
    t[32768 * 3] = 1;
    return t;
  }
  const double s = params->strength;
  double prim[8], p, e, L;
  switch (params->kind) {
    case 1: {
      const double c[8] = {0.63, 0.34, 0.31, 0.595, 0.155, 0.07, 0.3127, 0.329};
      std::memcpy(prim, c, sizeof c);
      p = 2.4 + 0.4 * (s < 0 ? 0.0 : (s < 1 ? s : 1.0));
      e = 0.004;
      L = 0.92;
      break;
    }
    case 2: {
      const double c[8] = {0.63, 0.34, 0.31, 0.595, 0.155, 0.07, 0.3127, 0.329};
      std::memcpy(prim, c, sizeof c);
      const double tt = s < 0 ? 0.25 : (s > 1 ? 1.0 : s);
      p = 2.4 + 0.4 * tt;
      e = 0.012;
      L = 0.9;
      break;
    }
    default: {
      const double c[8] = {0.625, 0.34, 0.28, 0.595, 0.155, 0.07, 0.3127, 0.329};
      std::memcpy(prim, c, sizeof c);
      p = 2.35;
      e = 0.002;
      L = 0.95;
      break;
    }
  }
  double S[9], D[9], Di[9], M[9];
  rgb_to_xyz(S, prim);
  rgb_to_xyz(D, params->target == 1 ? kDisplayP3 : kSrgb);
  mat_inverse(Di, D);
  mat_mul(M, Di, S);
  double lin[32];
  for (int c = 0; c < 32; ++c) lin[c] = std::fmin(1.0, std::pow(c / 31.0, p) * L);
  for (int i = 0; i < 32768; ++i) {
    const double v[3] = {lin[i & 31], lin[(i >> 5) & 31], lin[i >> 10]};
    for (int ch = 0; ch < 3; ++ch) {
      double x = M[ch * 3] * v[0] + M[ch * 3 + 1] * v[1] + M[ch * 3 + 2] * v[2];
      x = x < 0 ? 0 : (x > 1 ? 1 : x);
      x = x * (1 - e) + e;
      x = srgb_encode(x);
      const double b = std::fmin(x, 1.0) * 255 + 0.5;
      t[i * 3 + ch] = b < 0 ? 0 : uint8_t(b);
    }
  }
  t[32768 * 3] = 0;
  return t;
}

void color_lut_destroy(uint8_t* table) { std::free(table); }
int color_lut_is_passthrough(const uint8_t* table) { return table ? table[32768 * 3] : 0; }
void color_lut_map555(const uint8_t* table, uint16_t pixel, uint8_t* r, uint8_t* g, uint8_t* b) {
  const uint8_t* e = table + size_t(pixel & 0x7FFF) * 3;
  *r = e[0];
  *g = e[1];
  *b = e[2];
}

void gpu_set_screen_kind(int kind) {
  if (kind >= 4 || kind < 0) kind = 0;
  if (kind != s_screen_kind_cfg) {
    s_screen_kind_cfg = kind;
    s_screen_lut_init = 0;
  }
}

int screen_kind_from_name(const char* name, int* kind) {
  if (!name) return 0;
  static const char* const kNames[4] = {"raw", "crt", "composite", "trinitron"};
  for (int i = 0; i < 4; ++i)
    if (std::strcmp(name, kNames[i]) == 0) {
      if (kind) *kind = i;
      return 1;
    }
  return 0;
}

void gpu_display_pixel_rgb(const GpuDisplayInfo* info, int col, int row, uint8_t* r, uint8_t* g,
                           uint8_t* b) {
  if (info->depth24) {
    const int x0 = info->x & 1023;
    const int bo = 2 * x0 + 3 * col;
    if (col < 0 || bo + 2 > 2047) {
      *r = *g = *b = 0;
      return;
    }
    const uint8_t* line = reinterpret_cast<const uint8_t*>(&vram[((info->y + row) & 511) * kVramW]);
    *r = line[bo];
    *g = line[bo + 1];
    *b = line[bo + 2];
    return;
  }
  const uint16_t px = vram[((info->y + row) & 511) * kVramW + ((info->x + col) & 1023)];
  if (!s_screen_lut_init) rebuild_lut();
  if (s_screen_lut) {
    color_lut_map555(s_screen_lut, px, r, g, b);
    return;
  }
  *r = uint8_t((px & 31) << 3);
  *g = uint8_t(((px >> 5) & 31) << 3);
  *b = uint8_t(((px >> 10) & 31) << 3);
}

uint32_t gpu_display_pixel_argb(const GpuDisplayInfo* info, int col, int row) {
  uint8_t r, g, b;
  gpu_display_pixel_rgb(info, col, row, &r, &g, &b);
  return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

void gpu_depth24_present_row(const GpuDisplayInfo* info, int row, uint32_t* out, int n) {
  const int x0 = info->x & 1023;
  int k = 0;
  if (x0 != 1023) {
    const int fit = (2045 - 2 * x0) / 3 + 1;
    k = n < fit ? n : fit;
    const uint8_t* line = reinterpret_cast<const uint8_t*>(&vram[((info->y + row) & 511) * kVramW]);
    for (int i = 0; i < k; ++i) {
      const uint8_t* p = line + 2 * x0 + 3 * i;
      out[i] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
  }
  for (int i = k < 0 ? 0 : k; i < n; ++i) out[i] = 0xFF000000u;
}

int gpu_depth24_rgb_limit(int x, int n) {
  if (!(g_gpu.display_depth & 1) || n == 0) return n;
  const int x0 = x & 1023;
  if (x0 >= g_gpu.s_d24_upload_x1) return 0;
  const int d = 2 * (g_gpu.s_d24_upload_x1 - x0);
  if (d <= 2) return 0;
  return d / 3 < n ? d / 3 : n;
}

void gpu_depth24_upload_span_reset(void) { g_gpu.s_d24_upload_x1 = 0; }

int gpu_depth24_present_hold_tick(void) {
  if (g_gpu.s_d24_present_hold > 0) {
    g_gpu.s_d24_present_hold -= 1;
    return 1;
  }
  return 0;
}

void gpu_depth24_on_savestate_loaded(void) { g_gpu.s_d24_present_hold = 0; }

void depth24_mark_scanout_band(const GpuDisplayInfo* info) {
  const int x0 = info->x & 1023;
  int columns = (3 * info->width + 1) / 2;
  if (columns < 8) columns = 8;
  const int x2 = x0 + columns - 1 < 1023 ? x0 + columns - 1 : 1023;
  const int y0 = info->y & 511;
  const int rows = info->height < 1 ? 1 : info->height;
  const int y2 = y0 + rows - 1 < 511 ? y0 + rows - 1 : 511;
  Depth24ScanoutBand& b = s_d24_skip_fb;
  if (!b.valid) {
    b = Depth24ScanoutBand{x0, y0, x2, y2, 1};
    return;
  }
  b.x1 = x0 < b.x1 ? x0 : b.x1;
  b.y1 = y0 < b.y1 ? y0 : b.y1;
  b.x2 = x2 > b.x2 ? x2 : b.x2;
  b.y2 = y2 > b.y2 ? y2 : b.y2;
}
