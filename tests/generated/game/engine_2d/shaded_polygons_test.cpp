// The Gouraud-shaded polygon builders: both packets, opaque and
// semi-transparent (the draw-mode packet behind the polygon and ahead of it
// in the chain), the mode bits ignored without bit 13, untouched bytes, two
// semi-transparent triangles on one entry, and the turned triangle.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/generated/game/engine_3d/trig_stubs.h"
#include "tests/support/hw_harness.h"

namespace shaded_polygons_test {

using namespace game_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kBuffer = 0x80120000u, kEntry = 0x80110000u, kOldEntry = 0x12345678u;
constexpr uint8_t kFill = 0xAA;

std::vector<const HwFunction*> all() {
  auto fns = test_support::hw_part("game/engine_2d/shaded_polygons");
  for (const HwFunction* f : test_support::hw_part("game/engine_2d/packet_link_and_rotation")) fns.push_back(f);
  return fns;
}

struct Vertex {
  uint32_t x, y, red, green, blue;
};

std::vector<uint8_t> expected_polygon(const std::vector<Vertex>& v, bool semi) {
  const bool quad = v.size() == 4;
  std::vector<uint8_t> p(quad ? 36 : 28, kFill);
  auto put = [&](uint32_t offset, uint32_t width, uint32_t value) {
    for (uint32_t b = 0; b < width; b++) p[offset + b] = static_cast<uint8_t>(value >> (8 * b));
  };
  put(0, 3, kOldEntry);
  put(3, 1, quad ? 8 : 6);
  put(7, 1, (quad ? 0x38 : 0x30) | (semi ? 2 : 0));
  for (uint32_t i = 0; i < v.size(); i++) {
    put(4 + 8 * i, 1, v[i].red);
    put(5 + 8 * i, 1, v[i].green);
    put(6 + 8 * i, 1, v[i].blue);
    put(8 + 8 * i, 2, v[i].x);
    put(10 + 8 * i, 2, v[i].y);
  }
  return p;
}

struct Rig {
  HwHarness h{all()};
  Rig() {
    h.write32(kPacketPointer, kBuffer);
    h.write32(kEntry, kOldEntry);
    h.write_bytes(kBuffer, std::vector<uint8_t>(160, kFill));
    trig_stubs::install(h);
  }
  // The polygon and what follows it, for attribute `attribute`.
  void check(const std::vector<Vertex>& v, uint32_t attribute) {
    const uint32_t size = v.size() == 4 ? 36 : 28;
    const bool semi = attribute & 0x2000;
    EXPECT_EQ(h.read_bytes(kBuffer, size), expected_polygon(v, semi));
    if (semi) {
      EXPECT_EQ(h.read32(kBuffer + size), 0x02000000u | (kBuffer & 0xFFFFFFu));
      EXPECT_EQ(h.read32(kBuffer + size + 4), 0xE1000000u | (attribute & 0x60));
      EXPECT_EQ(h.read32(kBuffer + size + 8), 0u);
      EXPECT_EQ(h.read32(kEntry), 0x12000000u | ((kBuffer + size) & 0xFFFFFFu));
      EXPECT_EQ(h.read32(kPacketPointer), kBuffer + size + 12);
    } else {
      EXPECT_EQ(h.read_bytes(kBuffer + size, 12), std::vector<uint8_t>(12, kFill));
      EXPECT_EQ(h.read32(kEntry), 0x12000000u | (kBuffer & 0xFFFFFFu));
      EXPECT_EQ(h.read32(kPacketPointer), kBuffer + size);
    }
  }
};

const uint32_t kAttributes[] = {0, 0x2000, 0x2040, 0x2060, 0x60, 0xFFFFDFFFu, 0xFFFFFFFFu};

TEST(GameShadedPolygons, TriangleAndQuadrilateralPackets) {
  const std::vector<Vertex> v = {{0x10001u, 0xFFFF0002u, 0x1FF, 0x11, 0x12},
                                 {3, 4, 0x20, 0x21, 0x22},
                                 {5, 0x12346u, 0x30, 0x31, 0x332},
                                 {7, 8, 0x40, 0x41, 0x42}};
  for (uint32_t attribute : kAttributes) {
    SCOPED_TRACE(testing::Message() << std::hex << attribute);
    {
      Rig g;
      std::vector<uint32_t> stack = {v[1].y, v[2].x, v[2].y};
      for (int i = 0; i < 3; i++)
        for (uint32_t c : {v[i].red, v[i].green, v[i].blue}) stack.push_back(c);
      stack.push_back(attribute);
      const HwRun run = g.h.call(kDrawShadedTriangle, {kEntry, v[0].x, v[0].y, v[1].x}, stack);
      ASSERT_TRUE(run.completed) << run.missing;
      EXPECT_TRUE(run.kept.empty()) << run.kept[0];
      g.check({v[0], v[1], v[2]}, attribute);
    }
    {
      Rig g;
      std::vector<uint32_t> stack = {v[1].y, v[2].x, v[2].y, v[3].x, v[3].y};
      for (int i = 0; i < 4; i++)
        for (uint32_t c : {v[i].red, v[i].green, v[i].blue}) stack.push_back(c);
      stack.push_back(attribute);
      const HwRun run = g.h.call(kDrawShadedQuad, {kEntry, v[0].x, v[0].y, v[1].x}, stack);
      ASSERT_TRUE(run.completed) << run.missing;
      g.check(v, attribute);
    }
  }
}

TEST(GameShadedPolygons, TwoSemiTransparentTrianglesChainModeBeforeEachPolygon) {
  Rig g;
  const std::vector<uint32_t> stack = {2, 3, 4, 1, 1, 1, 2, 2, 2, 3, 3, 3, 0x2020};
  ASSERT_TRUE(g.h.call(kDrawShadedTriangle, {kEntry, 1, 1, 1}, stack).completed);
  ASSERT_TRUE(g.h.call(kDrawShadedTriangle, {kEntry, 1, 1, 1}, stack).completed);
  std::vector<uint32_t> chain;
  uint32_t link = g.h.read32(kEntry) & 0xFFFFFFu;
  while (link != (kOldEntry & 0xFFFFFFu) && chain.size() < 6) {
    chain.push_back(link);
    link = g.h.read32(0x80000000u | link) & 0xFFFFFFu;
  }
  const uint32_t b = kBuffer & 0xFFFFFFu;
  EXPECT_EQ(chain, (std::vector<uint32_t>{b + 40 + 28, b + 40, b + 28, b}));
  EXPECT_EQ(g.h.read32(kEntry) >> 24, 0x12u);
  EXPECT_EQ(g.h.read32(kPacketPointer), kBuffer + 80);
  for (uint32_t entry : {kDrawShadedTriangle, kDrawShadedQuad}) {
    for (uint32_t attribute : {0u, 0x2000u}) {
      Rig r;
      std::vector<uint32_t> words(18, 9);
      words[entry == kDrawShadedTriangle ? 12 : 17] = attribute;
      const auto report = r.h.call_restarting(entry, {kEntry, 1, 2, 3}, words);
      EXPECT_GT(report.restarts, 0u);
      EXPECT_TRUE(report.differences.empty()) << report.differences[0];
    }
  }
}

TEST(GameShadedPolygons, TurnedTriangleLandsAboutThePivot) {
  struct Case {
    uint32_t angle;
    int32_t cosine, sine;  // 0, 0: the table stubs
    std::array<int32_t, 6> offsets, turned;
  } cases[] = {
      {0, 0, 0, {-4, -6, 9, 2, 0, 7}, {-4, -6, 9, 2, 0, 7}},
      {1024, 0, 0, {10, 0, 0, 10, 3, -5}, {0, -10, 10, 0, -5, -3}},
      {0x55550000u | 100, 2048, 0, {-1, 1, 1, -1, 3, 3}, {-1, 0, 0, -1, 1, 1}},  // -0.5 rounds down
  };
  for (const Case& c : cases) {
    for (uint32_t attribute : {0u, 0x2040u}) {
      SCOPED_TRACE(testing::Message() << c.angle << " " << attribute);
      Rig g;
      if (c.cosine) {
        g.h.stub(kCosine, static_cast<uint32_t>(c.cosine));
        g.h.stub(kSine, static_cast<uint32_t>(c.sine));
      }
      std::vector<uint32_t> stack;
      for (int i = 3; i < 6; i++) stack.push_back(static_cast<uint32_t>(c.offsets[i]));
      for (uint32_t w : {c.angle, 0x10064u, 0xFFFF0032u}) stack.push_back(w);  // pivot (100, 50), upper halves ignored
      const uint32_t colours[9] = {0x10, 0x11, 0x12, 0x20, 0x21, 0x22, 0x30, 0x31, 0x132};
      for (uint32_t w : colours) stack.push_back(w);
      stack.push_back(attribute);
      const HwRun run = g.h.call(kDrawRotatedShadedTriangle,
                                 {kEntry, static_cast<uint32_t>(c.offsets[0]), static_cast<uint32_t>(c.offsets[1]),
                                  static_cast<uint32_t>(c.offsets[2])},
                                 stack);
      ASSERT_TRUE(run.completed) << run.missing;
      EXPECT_TRUE(run.kept.empty()) << run.kept[0];
      std::vector<Vertex> v;
      for (uint32_t i = 0; i < 3; i++)
        v.push_back({static_cast<uint32_t>(100 + c.turned[2 * i]), static_cast<uint32_t>(50 + c.turned[2 * i + 1]),
                     colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]});
      g.check(v, attribute);
      ASSERT_EQ(run.calls.size(), 5u);
      EXPECT_EQ(run.calls[0].target, kCosine);
      EXPECT_EQ(run.calls[1].target, kSine);
      EXPECT_EQ(run.calls[1].a[0], c.angle & 0xFFFFu);
      for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(run.calls[2 + i].target, kRotatePoint);
        EXPECT_EQ(run.calls[2 + i].a[0], 100u);
        EXPECT_EQ(run.calls[2 + i].a[1], 50u);
      }
    }
  }
  Rig g;
  std::vector<uint32_t> stack(16, 4);
  stack[3] = 1024;
  stack[15] = 0x2000;
  const auto report = g.h.call_restarting(kDrawRotatedShadedTriangle, {kEntry, 1, 2, 3}, stack);
  EXPECT_GT(report.restarts, 5u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace shaded_polygons_test
