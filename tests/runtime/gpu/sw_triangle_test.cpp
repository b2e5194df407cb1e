// Triangles: coverage against exact edge positions, the interpolation rules,
// vertex-order invariance and shared edges drawn exactly once.
#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "sw_fixture.h"

namespace {

int64_t ceil_div(int64_t a, int64_t b) {  // b > 0
  int64_t q = a / b;
  if (a % b != 0 && a > 0) ++q;
  return q;
}

struct Pt {
  int x, y;
};

// Pixels of a triangle from exact rational edge positions: an edge covers up
// to its position rounded up; the bottom row and right end are not drawn.
template <typename F>
void model_spans(Pt a, Pt b, Pt c, int cx1, int cy1, int cx2, int cy2, F&& visit) {
  std::array<Pt, 3> v{a, b, c};
  std::sort(v.begin(), v.end(), [](Pt p, Pt q) { return p.y < q.y; });
  Pt T = v[0], M = v[1], B = v[2];
  auto edge = [](Pt p, Pt q, int y) {
    return int(ceil_div(int64_t(p.x) * (q.y - p.y) + int64_t(q.x - p.x) * (y - p.y), q.y - p.y));
  };
  for (int y = T.y; y < B.y; ++y) {
    if (y < cy1 || y > cy2) continue;
    int xl = edge(T, B, y);
    int xs = y < M.y ? edge(T, M, y) : edge(M, B, y);
    for (int x = std::max(std::min(xl, xs), cx1); x < std::max(xl, xs) && x <= cx2; ++x) visit(x, y);
  }
}

class SwTriangle : public SwFixture {};

TEST_F(SwTriangle, SmallRightTriangleRows) {
  sw_draw_flat_triangle(0, 0, 4, 0, 0, 4, 0x7FFF);
  const int widths[5] = {4, 3, 2, 1, 0};
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(px(x, y), x < widths[y] ? 0x7FFF : 0) << x << "," << y;
}

TEST_F(SwTriangle, CoverageMatchesExactEdgePositions) {
  TestRng rng(7);
  for (int n = 0; n < 400; ++n) {
    clear();
    Pt p[3];
    for (Pt& q : p) q = {rng.range(-40, 200), rng.range(-40, 200)};
    int cx1 = rng.range(0, 60), cy1 = rng.range(0, 60);
    int cx2 = rng.range(cx1, 180), cy2 = rng.range(cy1, 180);
    sw_set_draw_area(cx1, cy1, cx2, cy2);
    sw_draw_flat_triangle(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, 0x7FFF);
    std::set<std::pair<int, int>> want;
    model_spans(p[0], p[1], p[2], cx1, cy1, cx2, cy2, [&](int x, int y) { want.insert({x, y}); });
    int drawn = 0;
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) {
        bool on = px(x, y) == 0x7FFF;
        drawn += on;
        ASSERT_EQ(on, want.count({x, y}) == 1)
            << "case " << n << " pixel " << x << "," << y << " tri (" << p[0].x << "," << p[0].y
            << ") (" << p[1].x << "," << p[1].y << ") (" << p[2].x << "," << p[2].y << ")";
      }
    ASSERT_EQ(drawn, int(want.size()));
  }
}

TEST_F(SwTriangle, GouraudEdgeValuesAreTruncatedPerEdge) {
  // Red 31 at the top edge, 0 at the bottom vertex: 31 + (int)(-31 * 0.25) = 24.
  sw_draw_gouraud_triangle(0, 0, rgb5(31, 0, 0), 8, 0, rgb5(31, 0, 0), 0, 4, rgb5(0, 0, 0));
  const int widths[4] = {8, 6, 4, 2};
  const int reds[4] = {31, 24, 16, 8};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 9; ++x) {
      uint16_t want = x < widths[y] ? rgb5(reds[y], 0, 0) : 0;
      EXPECT_EQ(px(x, y), want) << x << "," << y;
    }
  EXPECT_EQ(px(0, 4), 0);
}

// Straight from the stated rules: edge values truncated, then across the span.
uint16_t model_gouraud(Pt v[3], const uint16_t c[3], int x, int y) {
  int idx[3] = {0, 1, 2};
  std::sort(idx, idx + 3, [&](int a, int b) { return v[a].y < v[b].y; });
  Pt T = v[idx[0]], M = v[idx[1]], B = v[idx[2]];
  uint16_t cT = c[idx[0]], cM = c[idx[1]], cB = c[idx[2]];
  auto ex = [](Pt p, Pt q, int yy) {
    return int(ceil_div(int64_t(p.x) * (q.y - p.y) + int64_t(q.x - p.x) * (yy - p.y), q.y - p.y));
  };
  auto chan = [](uint16_t col, int k) { return (col >> (5 * k)) & 31; };
  float tl = float(y - T.y) / float(B.y - T.y);
  int xl = ex(T, B, y), xs;
  Pt P, Q;
  uint16_t cP, cQ;
  float s;
  if (y < M.y) {
    xs = ex(T, M, y), P = T, Q = M, cP = cT, cQ = cM, s = float(y - T.y) / float(M.y - T.y);
  } else {
    xs = ex(M, B, y), P = M, Q = B, cP = cM, cQ = cB, s = float(y - M.y) / float(B.y - M.y);
  }
  int out = 0;
  for (int k = 0; k < 3; ++k) {
    int cl = chan(cT, k) + int(float(chan(cB, k) - chan(cT, k)) * tl);
    int cs = chan(cP, k) + int(float(chan(cQ, k) - chan(cP, k)) * s);
    int L = xl < xs ? cl : cs, R = xl < xs ? cs : cl;
    int xL = std::min(xl, xs), xR = std::max(xl, xs);
    float f = float(x - xL) / float(xR - xL);
    int val = std::clamp(L + int(float(R - L) * f), 0, 31);
    out |= val << (5 * k);
  }
  return uint16_t(out);
}

TEST_F(SwTriangle, GouraudPixelsFollowTheInterpolationRules) {
  TestRng rng(11);
  for (int n = 0; n < 150; ++n) {
    clear(0x8000);  // a marker that no drawn pixel has (mask set is off)
    Pt p[3];
    uint16_t c[3];
    for (int i = 0; i < 3; ++i) {
      p[i] = {rng.range(0, 120), rng.range(0, 120)};
      c[i] = uint16_t(rng.next() & 0x7FFF);
    }
    // Some with two or three corners alike: spans of one colour.
    if (n % 3 == 0) c[1] = c[0];
    if (n % 5 == 0) c[2] = c[1] = c[0];
    sw_draw_gouraud_triangle(p[0].x, p[0].y, c[0], p[1].x, p[1].y, c[1], p[2].x, p[2].y, c[2]);
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) {
        if (px(x, y) == 0x8000) continue;
        ASSERT_EQ(px(x, y), model_gouraud(p, c, x, y)) << n << ": " << x << "," << y;
      }
  }
}

TEST_F(SwTriangle, TexturedPixelsSampleTheInterpolatedCoordinates) {
  // 15-bit page 0 at (0, 256): the texel is the VRAM pixel itself.
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) px(x, 256 + y) = uint16_t(((x * 7 + y * 13) & 0x7FFF) | 1);
  const uint16_t page = (2 << 7) | (1 << 4);
  TestRng rng(5);
  for (int n = 0; n < 100; ++n) {
    for (int y = 0; y < 200; ++y) std::fill(&px(512, y), &px(512, y) + 200, uint16_t(0x8000));
    Pt p[3];
    int u[3], v[3];
    for (int i = 0; i < 3; ++i) {
      p[i] = {512 + rng.range(0, 150), rng.range(0, 150)};
      u[i] = rng.range(0, 255);
      v[i] = rng.range(0, 255);
    }
    sw_draw_textured_triangle(p[0].x, p[0].y, u[0], v[0], p[1].x, p[1].y, u[1], v[1], p[2].x,
                              p[2].y, u[2], v[2], 0, 0, page);
    // Re-derive u and v at each pixel from the edges, as floats.
    int idx[3] = {0, 1, 2};
    std::sort(idx, idx + 3, [&](int a, int b) { return p[a].y < p[b].y; });
    Pt T = p[idx[0]], M = p[idx[1]], B = p[idx[2]];
    auto ex = [](Pt a, Pt b, int yy) {
      return int(ceil_div(int64_t(a.x) * (b.y - a.y) + int64_t(b.x - a.x) * (yy - a.y), b.y - a.y));
    };
    for (int y = T.y; y < B.y; ++y) {
      float tl = float(y - T.y) / float(B.y - T.y);
      int iP = y < M.y ? idx[0] : idx[1], iQ = y < M.y ? idx[1] : idx[2];
      float s = y < M.y ? float(y - T.y) / float(M.y - T.y) : float(y - M.y) / float(B.y - M.y);
      int xl = ex(T, B, y), xs = ex(p[iP], p[iQ], y);
      float ul = float(u[idx[0]]) + float(u[idx[2]] - u[idx[0]]) * tl;
      float vl = float(v[idx[0]]) + float(v[idx[2]] - v[idx[0]]) * tl;
      float us = float(u[iP]) + float(u[iQ] - u[iP]) * s;
      float vs = float(v[iP]) + float(v[iQ] - v[iP]) * s;
      if (xl == xs) continue;
      int xL = std::min(xl, xs), xR = std::max(xl, xs);
      float uL = xl < xs ? ul : us, uR = xl < xs ? us : ul;
      float vL = xl < xs ? vl : vs, vR = xl < xs ? vs : vl;
      for (int x = xL; x < xR; ++x) {
        float f = float(x - xL) / float(xR - xL);
        int uu = int(uL + (uR - uL) * f) & 255, vv = int(vL + (vR - vL) * f) & 255;
        ASSERT_EQ(px(x, y), px(uu, 256 + vv) & 0x7FFF) << n << ": " << x << "," << y;
      }
    }
  }
}

enum Kind { kFlat, kGouraud, kTextured, kShadedTextured };

void draw_kind(Kind k, const Pt* p, const int* u, const int* v, const uint32_t* c) {
  switch (k) {
    case kFlat:
      sw_draw_flat_triangle(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, uint16_t(c[0] & 0x7FFF));
      break;
    case kGouraud:
      sw_draw_gouraud_triangle(p[0].x, p[0].y, uint16_t(c[0] & 0x7FFF), p[1].x, p[1].y,
                               uint16_t(c[1] & 0x7FFF), p[2].x, p[2].y, uint16_t(c[2] & 0x7FFF));
      break;
    case kTextured:
      sw_draw_textured_triangle(p[0].x, p[0].y, u[0], v[0], p[1].x, p[1].y, u[1], v[1], p[2].x,
                                p[2].y, u[2], v[2], 0, 500, (640 / 64) | (0 << 7));
      break;
    case kShadedTextured:
      sw_draw_shaded_textured_triangle(p[0].x, p[0].y, u[0], v[0], c[0] & 0xFFFFFF, p[1].x, p[1].y,
                                       u[1], v[1], c[1] & 0xFFFFFF, p[2].x, p[2].y, u[2], v[2],
                                       c[2] & 0xFFFFFF, 0, 500, (640 / 64) | (1 << 7), 0);
      break;
  }
}

TEST_F(SwTriangle, VertexOrderDoesNotChangeThePixels) {
  // Textures: 4-bit and 8-bit pages at x 640, CLUT at row 500.
  TestRng tex(3);
  for (int y = 0; y < 256; ++y)
    for (int x = 640; x < 1024; ++x) px(x, y) = uint16_t(tex.next());
  for (int x = 0; x < 256; ++x) px(x, 500) = uint16_t(tex.next() | 1);
  const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  TestRng rng(99);
  std::vector<uint16_t> first(256 * 256);
  for (int n = 0; n < 120; ++n) {
    Kind k = Kind(n % 4);
    Pt p[3];
    int u[3], v[3];
    uint32_t c[3];
    for (int i = 0; i < 3; ++i) {
      p[i] = {rng.range(0, 250), rng.range(0, 250)};
      u[i] = rng.range(0, 255), v[i] = rng.range(0, 255);
      c[i] = rng.next();
    }
    if (k == kFlat) c[1] = c[2] = c[0];  // one colour whatever the order
    if (n % 3 == 0) p[1].y = p[0].y;  // a flat top or bottom edge
    if (n % 5 == 0) p[2].y = p[1].y;
    for (int q = 0; q < 6; ++q) {
      for (int y = 0; y < 256; ++y) std::fill(&px(0, y), &px(0, y) + 256, 0);
      Pt pp[3];
      int uu[3], vv[3];
      uint32_t cc[3];
      for (int i = 0; i < 3; ++i) {
        int j = perms[q][i];
        pp[i] = p[j], uu[i] = u[j], vv[i] = v[j], cc[i] = c[j];
      }
      draw_kind(k, pp, uu, vv, cc);
      for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
          if (q == 0) first[y * 256 + x] = px(x, y);
          else ASSERT_EQ(px(x, y), first[y * 256 + x]) << "kind " << k << " case " << n << " perm " << q;
        }
    }
  }
}

TEST_F(SwTriangle, SharedEdgesAreCoveredExactlyOnce) {
  // Fans of triangles around a centre, drawn with additive blending of red 1
  // onto black: a pixel drawn twice would read 2.
  sw_set_semi_transparency(1, 1);
  TestRng rng(21);
  for (int n = 0; n < 60; ++n) {
    clear();
    Pt centre{rng.range(100, 150), rng.range(100, 150)};
    const int k = rng.range(3, 10);
    std::vector<Pt> ring;
    for (int i = 0; i < k; ++i) {
      double a = (i + 0.3 * (rng.range(0, 100) / 100.0)) * 2 * M_PI / k;
      double r = rng.range(20, 95);
      ring.push_back({centre.x + int(std::lround(r * std::cos(a))), centre.y + int(std::lround(r * std::sin(a)))});
    }
    size_t expected = 0;
    for (int i = 0; i < k; ++i) {
      Pt a = ring[i], b = ring[(i + 1) % k];
      sw_draw_flat_triangle(centre.x, centre.y, a.x, a.y, b.x, b.y, rgb5(1, 0, 0));
      model_spans(centre, a, b, 0, 0, 1023, 511, [&](int, int) { ++expected; });
    }
    size_t once = 0;
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) {
        ASSERT_LE(px(x, y), rgb5(1, 0, 0)) << "case " << n << " pixel " << x << "," << y;
        once += px(x, y) == rgb5(1, 0, 0);
      }
    EXPECT_EQ(once, expected) << "case " << n;
    EXPECT_GT(once, 0u);
  }
  // Two triangles of a quad split along either diagonal cover the same pixels.
  for (int diag = 0; diag < 2; ++diag) {
    clear();
    Pt q[4] = {{10, 10}, {90, 14}, {85, 70}, {5, 60}};
    if (diag == 0) {
      sw_draw_flat_triangle(q[0].x, q[0].y, q[1].x, q[1].y, q[2].x, q[2].y, rgb5(1, 0, 0));
      sw_draw_flat_triangle(q[0].x, q[0].y, q[2].x, q[2].y, q[3].x, q[3].y, rgb5(1, 0, 0));
    } else {
      sw_draw_flat_triangle(q[1].x, q[1].y, q[2].x, q[2].y, q[3].x, q[3].y, rgb5(1, 0, 0));
      sw_draw_flat_triangle(q[1].x, q[1].y, q[3].x, q[3].y, q[0].x, q[0].y, rgb5(1, 0, 0));
    }
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) ASSERT_LE(px(x, y), rgb5(1, 0, 0)) << diag << ": " << x << "," << y;
  }
}

TEST_F(SwTriangle, DegenerateTriangles) {
  struct Case {
    const char* what;
    Kind kind;
    Pt p[3];
    bool draws;
  };
  // A flat triangle is not rejected for zero area: a steep collinear one
  // still fills pixels between its (coinciding) edges only where they differ.
  const Case cases[] = {
      {"flat, one y", kFlat, {{0, 5}, {9, 5}, {20, 5}}, false},
      {"textured, one y", kTextured, {{0, 5}, {9, 5}, {20, 5}}, false},
      {"textured, collinear", kTextured, {{0, 0}, {10, 20}, {20, 40}}, false},
      {"shaded textured, collinear", kShadedTextured, {{0, 0}, {10, 20}, {20, 40}}, false},
      {"gouraud, collinear", kGouraud, {{0, 0}, {10, 20}, {20, 40}}, false},
      {"textured, real", kTextured, {{0, 0}, {30, 2}, {3, 40}}, true},
  };
  for (int i = 0; i < 256; ++i) px(640 + i, 0) = 0x1111;
  for (int x = 0; x < 256; ++x) px(x, 500) = 0x2222;
  for (const Case& c : cases) {
    for (int y = 0; y < 64; ++y) std::fill(&px(0, y), &px(0, y) + 64, 0);
    int u[3] = {0, 0, 0}, v[3] = {0, 0, 0};
    uint32_t col[3] = {0x7FFF, 0x7FFF, 0x7FFF};
    sw_set_precise_triangle(1, 0, 0, 0, 0, 0, 0);
    draw_kind(c.kind, c.p, u, v, col);
    int count = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) count += px(x, y) != 0;
    EXPECT_EQ(count > 0, c.draws) << c.what;
  }
}

TEST_F(SwTriangle, MaskCheckKeepsProtectedPixels) {
  for (int x = 0; x < 20; ++x) px(x, 2) = 0x8000 | 0x0123;
  sw_set_mask_bits(0, 1);
  sw_draw_flat_triangle(0, 0, 20, 0, 0, 20, 0x7C00);
  for (int x = 0; x < 18; ++x) EXPECT_EQ(px(x, 2), 0x8123) << x;
  EXPECT_EQ(px(1, 1), 0x7C00);
  sw_set_mask_bits(1, 0);
  sw_draw_flat_triangle(0, 0, 20, 0, 0, 20, 0x001F);
  EXPECT_EQ(px(1, 1), 0x801F);
  EXPECT_EQ(px(1, 2), 0x801F);
}

TEST_F(SwTriangle, PerspectiveWeights) {
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) px(512 + x, 256 + y) = uint16_t(((x << 5) ^ y) | 1);
  const uint16_t page = (512 / 64) | (1 << 4) | (2 << 7);
  auto draw = [&] {
    for (int y = 0; y < 100; ++y) std::fill(&px(0, y), &px(0, y) + 100, 0);
    sw_draw_textured_triangle(0, 0, 0, 0, 90, 5, 200, 10, 10, 95, 30, 220, 0, 0, page);
    return std::vector<uint16_t>(vram.begin(), vram.begin() + 100 * 1024);
  };
  auto affine = draw();
  EXPECT_EQ(sw_perspective_triangle_count(), 0);
  // Equal weights give the affine picture; a zero weight is refused.
  sw_set_perspective_triangle(1, 2.0f, 2.0f, 2.0f);
  EXPECT_EQ(sw_perspective_triangle_count(), 1);
  EXPECT_EQ(draw(), affine);
  sw_set_perspective_triangle(1, 1.0f, 0.0f, 2.0f);
  EXPECT_EQ(sw_perspective_triangle_count(), 1);
  EXPECT_EQ(draw(), affine);
  sw_set_perspective_triangle(1, 1.0f, std::nanf(""), 2.0f);
  EXPECT_EQ(sw_perspective_triangle_count(), 1);
  // Unequal weights change the mapping, for one triangle only.
  sw_set_perspective_triangle(1, 1.0f, 4.0f, 0.5f);
  auto persp = draw();
  EXPECT_NE(persp, affine);
  EXPECT_EQ(draw(), affine);
}

}  // namespace
