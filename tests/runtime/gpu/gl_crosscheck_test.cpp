// Seeded GP0 streams drawn by the software renderer and by the OpenGL
// renderer at scale 1, read back and compared. Fills, copies, uploads, flat
// rectangles and quads and 1:1 sprites must match bit for bit; shaded and
// textured polygons and lines within one step, larger differences only next
// to an edge, under a stated share. Every blend mode and mask combination.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "gl_fixture.h"
#include "runtime/gpu/gpu.h"

namespace {

uint32_t xy(int x, int y) { return (uint32_t(x) & 0x7FF) | (uint32_t(y) & 0x7FF) << 16; }
uint32_t rgb(std::mt19937& r) { return r() & 0xFFFFFF; }

void reset_gpu() {
  gpu_init();
  gpu_write_gp1(0x08000001u);
  gpu_write_gp1(0x06C60260u);
  gpu_write_gp1(0x07040010u);
  for (uint32_t w : {0xE3000000u, 0xE4000000u | (511u << 10) | 1023u, 0xE5000000u}) gpu_write_gp0(w);
}

void upload(std::vector<uint32_t>& s, int x, int y, int w, int h, const std::vector<uint16_t>& px) {
  s.push_back(0xA0000000u);
  s.push_back(xy(x, y));
  s.push_back(uint32_t(w) | uint32_t(h) << 16);
  for (size_t i = 0; i < px.size(); i += 2)
    s.push_back(px[i] | uint32_t(i + 1 < px.size() ? px[i + 1] : 0) << 16);
}

// Textures whose neighbouring texels differ by at most one step per channel,
// so a sampling position off by less than a texel stays within one step.
void smooth_textures(std::vector<uint32_t>& s) {
  std::vector<uint16_t> page(256 * 256);
  for (int v = 0; v < 256; ++v)
    for (int u = 0; u < 256; ++u)
      page[v * 256 + u] = uint16_t((u / 8) | ((v / 8) << 5) | (((u + v) / 16) << 10) | 0x0421);
  upload(s, 512, 0, 256, 256, page);  // 15-bit page at x 512
  std::vector<uint16_t> idx(64 * 256);
  for (int v = 0; v < 256; ++v)
    for (int x = 0; x < 64; ++x) {
      // 8-bit indices u, 4-bit indices u/16 (both rise by at most one a texel).
      idx[v * 64 + x] = uint16_t((2 * x) | ((2 * x + 1) << 8));
    }
  upload(s, 768, 0, 64, 256, idx);  // 8-bit page at x 768
  std::vector<uint16_t> clut(256);
  for (int i = 0; i < 256; ++i) clut[i] = uint16_t((1 + i / 8) | ((i / 16) << 5) | ((31 - i / 8) << 10));
  upload(s, 0, 500, 256, 1, clut);
}

// Each run starts from a power-on GPU with no GL context left from the last
// one (its picture would otherwise be read back into the cleared VRAM).
std::vector<uint16_t> run(const std::vector<uint32_t>& stream, bool gl) {
  gl_renderer_shutdown();
  if (gl) {
    gl_test::window();
    gr_set_backend_table_for_test(&GL_BACKEND, 1);
    reset_gpu();
    gr_set_scale(1);
    gl_renderer_shutdown();
    EXPECT_EQ(gl_renderer_init_context(gl_test::window()), 1);
  } else {
    gr_set_backend_table_for_test(&SW_BACKEND, 0);
    reset_gpu();
  }
  for (uint32_t w : stream) gpu_write_gp0(w);
  std::vector<uint16_t> out(1024 * 512);
  gr_vram_transfer_out(0, 0, 1024, 512, out.data());
  return out;
}

int rnd(std::mt19937& r, int lo, int hi) { return lo + int(r() % uint32_t(hi - lo + 1)); }

bool overlaps(int ax, int ay, int bx, int by, int w, int h) {
  return ax < bx + w && bx < ax + w && ay < by + h && by < ay + h;
}

// Exact corpus: uploads, fills, copies, flat polygons and rectangles, 1:1
// sprites, every blend mode and mask combination.
std::vector<uint32_t> exact_stream(uint32_t seed) {
  std::mt19937 r(seed);
  std::vector<uint32_t> s;
  std::vector<uint16_t> bg(128 * 64);
  for (auto& p : bg) p = uint16_t(r());
  upload(s, rnd(r, 0, 300), rnd(r, 0, 300), 128, 64, bg);
  smooth_textures(s);
  for (int i = 0; i < 60; ++i) {
    const int semi = rnd(r, 0, 3), depth = rnd(r, 0, 2);
    const int pagex = depth == 2 ? 8 : 12;  // 512 or 768
    s.push_back(0xE1000000u | pagex | (semi << 5) | (depth << 7));
    s.push_back(0xE6000000u | rnd(r, 0, 3));
    const int x = rnd(r, 0, 400), y = rnd(r, 0, 400), w = rnd(r, 1, 90), h = rnd(r, 1, 90);
    const uint32_t st = (r() & 1) ? 0x02000000u : 0;
    switch (rnd(r, 0, 7)) {
      case 0:
        s.push_back(0x02000000u | rgb(r));
        s.push_back(xy(x & ~15, y));
        s.push_back(uint32_t((w + 15) & ~15) | uint32_t(h) << 16);
        break;
      case 1: {
        const int dx = rnd(r, 0, 400), dy = rnd(r, 0, 400);
        if (overlaps(x, y, dx, dy, w, h)) break;
        s.push_back(0x80000000u);
        s.push_back(xy(x, y));
        s.push_back(xy(dx, dy));
        s.push_back(uint32_t(w) | uint32_t(h) << 16);
        break;
      }
      case 2:  // flat rectangle, any size
        s.push_back(0x60000000u | st | rgb(r));
        s.push_back(xy(x, y));
        s.push_back(uint32_t(w) | uint32_t(h) << 16);
        break;
      case 3: {  // fixed-size flat rectangles
        const uint32_t op[3] = {0x68000000u, 0x70000000u, 0x78000000u};
        s.push_back(op[rnd(r, 0, 2)] | st | rgb(r));
        s.push_back(xy(x, y));
        break;
      }
      case 4:  // axis-aligned flat quad, blended too: its diagonal is drawn once
        s.push_back(0x28000000u | st | rgb(r));
        s.push_back(xy(x, y));
        s.push_back(xy(x + w, y));
        s.push_back(xy(x, y + h));
        s.push_back(xy(x + w, y + h));
        break;
      case 5:
      case 6: {  // 1:1 sprite, modulated or raw, CLUT at row 500
        const uint32_t raw = (r() & 1) ? 0x01000000u : 0;
        const uint32_t col = (r() & 3) == 0 ? 0x808080u : rgb(r);
        s.push_back(0x64000000u | st | raw | col);
        s.push_back(xy(x, y));
        s.push_back(uint32_t(rnd(r, 0, 255 - w)) | uint32_t(rnd(r, 0, 255 - h)) << 8 | (500u << 6) << 16);
        s.push_back(uint32_t(w) | uint32_t(h) << 16);
        break;
      }
      default: {  // 8x8 / 16x16 sprites
        const uint32_t op = (r() & 1) ? 0x74000000u : 0x7C000000u;
        s.push_back(op | st | rgb(r));
        s.push_back(xy(x, y));
        s.push_back(uint32_t(rnd(r, 0, 239)) | uint32_t(rnd(r, 0, 239)) << 8 | (500u << 6) << 16);
        break;
      }
    }
  }
  return s;
}

void expect_identical(const std::vector<uint16_t>& sw, const std::vector<uint16_t>& gl, uint32_t seed) {
  int bad = 0;
  for (size_t i = 0; i < sw.size(); ++i)
    if (sw[i] != gl[i] && ++bad <= 5)
      ADD_FAILURE() << "seed " << seed << " pixel " << (i % 1024) << "," << (i / 1024) << " sw " << std::hex
                    << sw[i] << " gl " << gl[i];
  EXPECT_EQ(bad, 0) << "seed " << seed;
}

TEST(OpenglCrossCheck, ExactCorpusMatchesTheSoftwareRenderer) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    const std::vector<uint32_t> s = exact_stream(seed);
    const std::vector<uint16_t> sw = run(s, false);
    const std::vector<uint16_t> gl = run(s, true);
    expect_identical(sw, gl, seed);
  }
}

}  // namespace

namespace {

struct Seg {
  int x0, y0, x1, y1;
};

// Tolerance corpus: flat, Gouraud, textured and shaded textured triangles and
// quads and flat and shaded lines, every blend mode and mask combination.
// `edges` collects every triangle edge and line drawn.
std::vector<uint32_t> tolerance_stream(uint32_t seed, std::vector<Seg>& edges, bool setup_only = false) {
  std::mt19937 r(seed);
  std::vector<uint32_t> s;
  std::vector<uint16_t> bg(256 * 128);
  for (auto& p : bg) p = uint16_t(r());
  upload(s, 0, 0, 256, 128, bg);
  smooth_textures(s);
  if (setup_only) return s;
  auto vtx = [&](int cx, int cy, int rad) {
    return std::pair<int, int>{cx + rnd(r, -rad, rad), cy + rnd(r, -rad, rad)};
  };
  for (int i = 0; i < 80; ++i) {
    s.push_back(0xE6000000u | rnd(r, 0, 3));
    const int semi = rnd(r, 0, 3), depth = rnd(r, 0, 2);
    const uint32_t page = uint32_t(depth == 2 ? 8 : 12) | uint32_t(semi) << 5 | uint32_t(depth) << 7;
    s.push_back(0xE1000000u | page);
    const uint32_t st = (r() & 1) ? 0x02000000u : 0;
    // Kept off the textures (x 512..831) and the CLUT (row 500).
    const int cx = rnd(r, 20, 430), cy = rnd(r, 20, 420), rad = rnd(r, 4, 70);
    const bool quad = r() & 1;
    const int nv = quad ? 4 : 3;
    std::pair<int, int> v[4];
    for (int k = 0; k < nv; ++k) v[k] = vtx(cx, cy, rad);
    auto add_tri_edges = [&]() {
      for (int t = 0; t < nv - 2; ++t)
        for (int k = 0; k < 3; ++k) {
          const auto& a = v[t + k];
          const auto& b = v[t + (k + 1) % 3];
          edges.push_back({a.first, a.second, b.first, b.second});
        }
    };
    auto uv = [&](uint32_t hi) {
      return uint32_t(rnd(r, 0, 255)) | uint32_t(rnd(r, 0, 255)) << 8 | hi << 16;
    };
    const uint32_t clut = 500u << 6;
    const uint32_t quadbit = quad ? 0x08000000u : 0;
    switch (rnd(r, 0, 5)) {
      case 0:  // flat polygon
        s.push_back(0x20000000u | quadbit | st | rgb(r));
        for (int k = 0; k < nv; ++k) s.push_back(xy(v[k].first, v[k].second));
        add_tri_edges();
        break;
      case 1:  // Gouraud polygon
        for (int k = 0; k < nv; ++k) {
          s.push_back((k == 0 ? (0x30000000u | quadbit | st) : 0u) | rgb(r));
          s.push_back(xy(v[k].first, v[k].second));
        }
        add_tri_edges();
        break;
      case 2: {  // textured polygon, modulated or raw
        const uint32_t raw = (r() & 1) ? 0x01000000u : 0;
        s.push_back(0x24000000u | quadbit | st | raw | rgb(r));
        for (int k = 0; k < nv; ++k) {
          s.push_back(xy(v[k].first, v[k].second));
          s.push_back(uv(k == 0 ? clut : (k == 1 ? page : 0)));
        }
        add_tri_edges();
        break;
      }
      case 3: {  // shaded textured polygon
        for (int k = 0; k < nv; ++k) {
          s.push_back((k == 0 ? (0x34000000u | quadbit | st) : 0u) | rgb(r));
          s.push_back(xy(v[k].first, v[k].second));
          s.push_back(uv(k == 0 ? clut : (k == 1 ? page : 0)));
        }
        add_tri_edges();
        break;
      }
      case 4:  // flat line
        s.push_back(0x40000000u | st | rgb(r));
        s.push_back(xy(v[0].first, v[0].second));
        s.push_back(xy(v[1].first, v[1].second));
        edges.push_back({v[0].first, v[0].second, v[1].first, v[1].second});
        break;
      default:  // shaded line
        s.push_back(0x50000000u | st | rgb(r));
        s.push_back(xy(v[0].first, v[0].second));
        s.push_back(rgb(r));
        s.push_back(xy(v[1].first, v[1].second));
        edges.push_back({v[0].first, v[0].second, v[1].first, v[1].second});
        break;
    }
  }
  return s;
}

// Pixels whose corner lies within 1.5 pixels of a drawn edge or line.
std::vector<uint8_t> near_edges(const std::vector<Seg>& edges) {
  std::vector<uint8_t> m(1024 * 512, 0);
  for (const Seg& e : edges) {
    const double ex = e.x1 - e.x0, ey = e.y1 - e.y0, len2 = ex * ex + ey * ey;
    for (int y = std::min(e.y0, e.y1) - 2; y <= std::max(e.y0, e.y1) + 2; ++y)
      for (int x = std::min(e.x0, e.x1) - 2; x <= std::max(e.x0, e.x1) + 2; ++x) {
        if (x < 0 || x >= 1024 || y < 0 || y >= 512) continue;
        double t = len2 > 0 ? ((x - e.x0) * ex + (y - e.y0) * ey) / len2 : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        const double dx = e.x0 + t * ex - x, dy = e.y0 + t * ey - y;
        if (dx * dx + dy * dy <= 2.25) m[size_t(y) * 1024 + x] = 1;
      }
  }
  return m;
}

int step_diff(uint16_t a, uint16_t b) {
  int d = (a ^ b) & 0x8000 ? 99 : 0;
  for (int sh = 0; sh < 15; sh += 5) d = std::max(d, std::abs(int((a >> sh) & 31) - int((b >> sh) & 31)));
  return d;
}

// The share of drawn pixels that may differ at all; interior pixels may
// differ by one step per channel at most, larger differences (coverage) only
// next to an edge.
// GL follows the software edge walk, colour stepping and Bresenham steps, so
// only float rounding of the interpolation may differ, and rarely.
constexpr double kToleranceShare = 0.005;

TEST(OpenglCrossCheck, ShadedAndTexturedCorpusWithinOneStep) {
  for (uint32_t seed = 101; seed <= 112; ++seed) {
    std::vector<Seg> edges, unused;
    const std::vector<uint32_t> s = tolerance_stream(seed, edges);
    const std::vector<uint16_t> base = run(tolerance_stream(seed, unused, true), false);
    const std::vector<uint16_t> sw = run(s, false);
    const std::vector<uint16_t> gl = run(s, true);
    const std::vector<uint8_t> edge = near_edges(edges);
    int drawn = 0, differ = 0, reported = 0;
    for (size_t i = 0; i < sw.size(); ++i) {
      if (sw[i] == base[i] && gl[i] == base[i]) continue;
      ++drawn;
      if (sw[i] == gl[i]) continue;
      ++differ;
      const int d = step_diff(sw[i], gl[i]);
      if (d > 1 && !edge[i] && ++reported <= 5)
        ADD_FAILURE() << "seed " << seed << " pixel " << (i % 1024) << "," << (i / 1024) << " sw " << std::hex
                      << sw[i] << " gl " << gl[i] << " differs by more than a step away from every edge";
    }
    ASSERT_GT(drawn, 1000) << "seed " << seed;
    EXPECT_LE(double(differ) / drawn, kToleranceShare) << "seed " << seed << ": " << differ << " of " << drawn;
  }
}

}  // namespace

namespace {

// The same corpus at scale 2: the software renderer's high-resolution shadow
// and the GL target, both read out at the internal scale.
std::vector<uint32_t> run_hires(const std::vector<uint32_t>& stream, bool gl, int scale) {
  gl_renderer_shutdown();
  if (gl) {
    gl_test::window();
    gr_set_backend_table_for_test(&GL_BACKEND, 1);
    reset_gpu();
    gr_set_scale(scale);
    gl_renderer_shutdown();
    EXPECT_EQ(gl_renderer_init_context(gl_test::window()), 1);
  } else {
    gr_set_backend_table_for_test(&SW_BACKEND, 0);
    reset_gpu();
    gr_set_scale(scale);
  }
  for (uint32_t w : stream) gpu_write_gp0(w);
  std::vector<uint32_t> out(size_t(1024 * scale) * 512 * scale);
  EXPECT_EQ(gr_render_display_hires(out.data(), 1024 * scale * 4, 0, 0, 1024, 512), int(out.size()));
  return out;
}

// Runs a stream through both renderers at scale 2; every read-out pixel equal.
void expect_identical_at_scale_two(const std::vector<uint32_t>& s, uint32_t seed) {
  const std::vector<uint32_t> sw = run_hires(s, false, 2);
  const std::vector<uint32_t> gl = run_hires(s, true, 2);
  int bad = 0;
  for (size_t i = 0; i < sw.size(); ++i)
    if (sw[i] != gl[i] && ++bad <= 5)
      ADD_FAILURE() << "seed " << seed << " pixel " << (i % 2048) << "," << (i / 2048) << std::hex << " sw "
                    << sw[i] << " gl " << gl[i];
  EXPECT_EQ(bad, 0) << "seed " << seed;
}

TEST(OpenglCrossCheck, CorpusAtScaleTwoMatchesTheSoftwareShadow) {
  for (uint32_t seed = 201; seed <= 210; ++seed) {
    std::vector<Seg> edges;
    // Polygons and lines, then fills, copies, uploads, rectangles and sprites.
    expect_identical_at_scale_two(seed <= 206 ? tolerance_stream(seed, edges) : exact_stream(seed), seed);
  }
  gr_set_backend_table_for_test(&SW_BACKEND, 0);
  gr_set_scale(1);
}

}  // namespace

namespace {

// Textures whose texels carry bit 15. The console writes a texel's bit 15 to
// VRAM (or'ed with the set-mask bit), so with mask checking on a drawn STP
// texel protects its pixel from every later primitive, including the later
// primitives of the same OpenGL batch.

// Four texels at (512, 0) of a 15-bit page, drawn as 2 x 1 sprites at (0, 0)
// over black: u 0 gives 801F 03E0, u 2 gives FC00 7C00.
std::vector<uint32_t> masked_case(uint32_t e6, const std::vector<std::pair<uint32_t, int>>& sprites) {
  std::vector<uint32_t> s;
  s.push_back(0xE1000000u | 8u | (2u << 7));  // page x 512, 15-bit, mode 0 (average)
  s.insert(s.end(), {0x02000000u, xy(0, 0), 16u | 1u << 16});
  upload(s, 512, 0, 4, 1, {0x801F, 0x03E0, 0xFC00, 0x7C00});
  s.push_back(0xE6000000u | e6);
  for (const auto& [op, u] : sprites) s.insert(s.end(), {op << 24 | 0x808080u, xy(0, 0), uint32_t(u), 2u | 1u << 16});
  return s;
}

TEST(OpenglCrossCheck, MaskedTexelsGiveTheConsolesPixelsOnBothRenderers) {
  struct Case {
    const char* what;
    uint32_t e6;
    std::vector<std::pair<uint32_t, int>> sprites;  // opcode, u
    uint16_t want0, want1;
  };
  const Case cases[] = {
      // Measured on the console.
      {"check on, raw sprite then raw sprite", 2, {{0x65, 0}, {0x65, 2}}, 0x801F, 0x7C00},
      {"check on, opaque sprite then semi-transparent sprite", 2, {{0x64, 0}, {0x66, 2}}, 0x801F, 0x7C00},
      {"check off, one raw sprite", 0, {{0x65, 0}}, 0x801F, 0x03E0},
      // The same with mask checking the other way, by the console's pixel rule.
      {"check off, raw sprite then raw sprite", 0, {{0x65, 0}, {0x65, 2}}, 0xFC00, 0x7C00},
      {"check off, opaque sprite then semi-transparent sprite", 0, {{0x64, 0}, {0x66, 2}}, 0xBC0F, 0x7C00},
      {"check on, one raw sprite", 2, {{0x65, 0}}, 0x801F, 0x03E0},
      // Set-mask on: every written pixel protects itself, STP or not.
      {"set and check, raw sprite then raw sprite", 3, {{0x65, 0}, {0x65, 2}}, 0x801F, 0x83E0},
  };
  auto hex = [](uint16_t a, uint16_t b, uint16_t c) {
    char t[20];
    std::snprintf(t, sizeof(t), "%04X %04X %04X", a, b, c);
    return std::string(t);
  };
  for (const Case& c : cases)
    for (bool gl : {false, true}) {
      const std::vector<uint16_t> v = run(masked_case(c.e6, c.sprites), gl);
      EXPECT_EQ(hex(v[0], v[1], v[2]), hex(c.want0, c.want1, 0)) << c.what << (gl ? " (OpenGL)" : " (software)");
    }
}

// Masked corpus: a 15-bit page, an index page and a CLUT whose texels carry
// bit 15 at random (some are 0, transparent), over a background with random
// bit 15, then runs of overlapping sprites and axis-aligned textured quads
// under one E6 value, so that several share an OpenGL batch with mask
// checking on and off and set-mask on and off.
std::vector<uint32_t> masked_stream(uint32_t seed) {
  std::mt19937 r(seed);
  std::vector<uint32_t> s;
  auto texel = [&] { return r() % 8 == 0 ? uint16_t(0) : uint16_t(r()); };
  std::vector<uint16_t> bg(160 * 160);
  for (auto& p : bg) p = uint16_t(r());
  upload(s, 0, 0, 160, 160, bg);
  std::vector<uint16_t> page(256 * 256);
  for (auto& p : page) p = texel();
  upload(s, 512, 0, 256, 256, page);
  std::vector<uint16_t> idx(64 * 256);
  for (auto& p : idx) p = uint16_t(r());
  upload(s, 768, 0, 64, 256, idx);
  std::vector<uint16_t> clut(256);
  for (auto& p : clut) p = texel();
  upload(s, 0, 500, 256, 1, clut);
  for (int i = 0; i < 90; ++i) {
    if (i % 6 == 0) s.push_back(0xE6000000u | rnd(r, 0, 3));
    const int semi = rnd(r, 0, 3), depth = rnd(r, 0, 2);
    if (i % 6 == 0 || r() % 4 == 0)
      s.push_back(0xE1000000u | uint32_t(depth == 2 ? 8 : 12) | uint32_t(semi) << 5 | uint32_t(depth) << 7);
    const int x = rnd(r, 0, 130), y = rnd(r, 0, 130), w = rnd(r, 1, 40), h = rnd(r, 1, 40);
    const uint32_t st = r() % 4 == 0 ? 0x02000000u : 0;
    const uint32_t raw = (r() & 1) ? 0x01000000u : 0;
    const uint32_t col = (r() & 1) ? 0x808080u : rgb(r);
    const uint32_t clut_word = (500u << 6) << 16;
    const int u = rnd(r, 0, 255 - w), v = rnd(r, 0, 255 - h);
    switch (rnd(r, 0, 6)) {
      case 0:
      case 1:
      case 2:  // sprite of any size
        s.insert(s.end(), {0x64000000u | st | raw | col, xy(x, y), uint32_t(u) | uint32_t(v) << 8 | clut_word,
                           uint32_t(w) | uint32_t(h) << 16});
        break;
      case 3: {  // 1x1, 8x8 and 16x16 sprites
        const uint32_t op[3] = {0x6C000000u, 0x74000000u, 0x7C000000u};
        s.insert(s.end(), {op[rnd(r, 0, 2)] | st | raw | col, xy(x, y),
                           uint32_t(rnd(r, 0, 239)) | uint32_t(rnd(r, 0, 239)) << 8 | clut_word});
        break;
      }
      case 4: {  // axis-aligned textured quad, 1:1
        const uint32_t pg = uint32_t(depth == 2 ? 8 : 12) | uint32_t(semi) << 5 | uint32_t(depth) << 7;
        s.insert(s.end(), {0x2C000000u | st | raw | col, xy(x, y), uint32_t(u) | uint32_t(v) << 8 | clut_word,
                           xy(x + w, y), uint32_t(u + w) | uint32_t(v) << 8 | pg << 16, xy(x, y + h),
                           uint32_t(u) | uint32_t(v + h) << 8, xy(x + w, y + h), uint32_t(u + w) | uint32_t(v + h) << 8});
        break;
      }
      case 5:  // flat rectangle
        s.insert(s.end(), {0x60000000u | st | rgb(r), xy(x, y), uint32_t(w) | uint32_t(h) << 16});
        break;
      default:  // fill: clears bit 15
        s.insert(s.end(), {0x02000000u | rgb(r), xy(x & ~15, y), uint32_t((w + 15) & ~15) | uint32_t(h) << 16});
        break;
    }
  }
  return s;
}

TEST(OpenglCrossCheck, MaskedCorpusMatchesTheSoftwareRenderer) {
  for (uint32_t seed = 301; seed <= 308; ++seed) {
    const std::vector<uint32_t> s = masked_stream(seed);
    const std::vector<uint16_t> sw = run(s, false);
    const std::vector<uint16_t> gl = run(s, true);
    expect_identical(sw, gl, seed);
    int stp = 0;
    for (int y = 0; y < 180; ++y)
      for (int x = 0; x < 180; ++x) stp += sw[size_t(y) * 1024 + x] >> 15;
    EXPECT_GT(stp, 1000) << "seed " << seed << ": too few pixels with bit 15 to test the masking";
  }
  // At scale 2 the GL target's stencil and the software shadow's bit 15 mask
  // alike (the read-out drops the bit but shows what it protected).
  for (uint32_t seed = 301; seed <= 304; ++seed) expect_identical_at_scale_two(masked_stream(seed), seed);
  gr_set_backend_table_for_test(&SW_BACKEND, 0);
  gr_set_scale(1);
}

}  // namespace
