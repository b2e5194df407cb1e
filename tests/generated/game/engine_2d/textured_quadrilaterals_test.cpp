// The textured quadrilateral builders: the 40-byte packet of each member, the
// attribute's two effects, truncation of wide arguments, untouched bytes,
// chains, and the turned member (with the real point turn) against the free
// one.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/generated/game/engine_3d/trig_stubs.h"
#include "tests/support/hw_harness.h"

namespace textured_quadrilaterals_test {

using namespace game_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kBuffer = 0x80120000u, kEntry = 0x80110000u, kOldEntry = 0x12345678u;
constexpr uint8_t kFill = 0xAA;

std::vector<const HwFunction*> helpers() { return test_support::hw_part("game/engine_2d/packet_link_and_rotation"); }
std::vector<const HwFunction*> all() {
  auto fns = test_support::hw_part("game/engine_2d/textured_quadrilaterals");
  for (const HwFunction* f : helpers()) fns.push_back(f);
  return fns;
}

struct Quad {
  std::array<uint32_t, 4> x, y, u, v;
  uint32_t clut, page, red, green, blue, attribute;
};

std::vector<uint8_t> expected_packet(const Quad& q) {
  std::vector<uint8_t> p(40, kFill);
  auto put = [&](uint32_t offset, uint32_t width, uint32_t v) {
    for (uint32_t b = 0; b < width; b++) p[offset + b] = static_cast<uint8_t>(v >> (8 * b));
  };
  put(0, 4, 0x09345678u);
  put(4, 1, q.red);
  put(5, 1, q.green);
  put(6, 1, q.blue);
  put(7, 1, (q.attribute & 0x2000) ? 0x2E : 0x2C);
  for (uint32_t i = 0; i < 4; i++) {
    put(8 + 8 * i, 2, q.x[i]);
    put(10 + 8 * i, 2, q.y[i]);
    put(12 + 8 * i, 1, q.u[i]);
    put(13 + 8 * i, 1, q.v[i]);
  }
  put(14, 2, q.clut);
  put(22, 2, q.page | (q.attribute & 0x60));
  return p;
}

std::vector<uint32_t> free_stack(const Quad& q) {
  return {q.y[1], q.x[2], q.y[2], q.x[3], q.y[3], q.u[0], q.v[0], q.u[1], q.v[1], q.u[2], q.v[2],
          q.u[3], q.v[3], q.clut, q.page, q.red, q.green, q.blue, q.attribute};
}

struct Rig {
  HwHarness h{all()};
  Rig() {
    h.write32(kPacketPointer, kBuffer);
    h.write32(kEntry, kOldEntry);
    h.write_bytes(kBuffer, std::vector<uint8_t>(96, kFill));
    trig_stubs::install(h);
  }
  void check(const Quad& q) {
    EXPECT_EQ(h.read_bytes(kBuffer, 40), expected_packet(q));
    EXPECT_EQ(h.read32(kEntry), 0x12000000u | (kBuffer & 0xFFFFFFu));
    EXPECT_EQ(h.read32(kPacketPointer), kBuffer + 40);
    EXPECT_EQ(h.read_bytes(kBuffer + 40, 8), std::vector<uint8_t>(8, kFill));
  }
};

const uint32_t kAttributes[] = {0, 0x2000, 0x2020, 0x2040, 0x2060, 0x60, 0xFFFFDFFFu, 0x12342000u};

TEST(GameTexturedQuads, AxisAlignedRectangleAndFreeCorners) {
  for (uint32_t attribute : kAttributes) {
    SCOPED_TRACE(testing::Message() << std::hex << attribute);
    {
      Rig g;
      // left 0x12345 (kept 0x2345), top 20, right 60, bottom 90; u 300 kept 44; colour 0x1FF kept 0xFF.
      const std::vector<uint32_t> stack = {90, 300, 8, 0x40, 0x7F, 0x7FC0, 0x1F, 0x1FF, 0x80, 0x10, attribute};
      const HwRun run = g.h.call(kDrawTexturedQuad, {kEntry, 0x12345u, 20, 60}, stack);
      ASSERT_TRUE(run.completed) << run.missing;
      EXPECT_TRUE(run.kept.empty()) << run.kept[0];
      g.check({{0x2345, 60, 0x2345, 60}, {20, 20, 90, 90}, {44, 0x40, 44, 0x40}, {8, 8, 0x7F, 0x7F},
               0x7FC0, 0x1F, 0xFF, 0x80, 0x10, attribute});
    }
    {
      Rig g;
      const Quad q{{1, 0x10002u, 3, 0xFFFFFFFCu}, {5, 6, 7, 8}, {9, 10, 11, 0x10C}, {13, 14, 15, 16},
                   0x4321, 0x12, 0x101, 0x202, 0x303, attribute};
      const HwRun run = g.h.call(kDrawTexturedQuadCorners, {kEntry, q.x[0], q.y[0], q.x[1]}, free_stack(q));
      ASSERT_TRUE(run.completed) << run.missing;
      g.check(q);
    }
  }
}

// The turned member: the corners as offsets about a pivot, compared with the
// free member given the turned corners.
TEST(GameTexturedQuads, TurnedCornersMatchTheFreeMember) {
  struct Case {
    uint32_t angle;
    std::array<int32_t, 8> offsets;  // x0, y0 .. x3, y3
    std::array<int32_t, 8> turned;   // what the pivot (100, 50) gets added
  } cases[] = {
      {0, {-8, -8, 8, -8, -8, 8, 8, 8}, {-8, -8, 8, -8, -8, 8, 8, 8}},
      {0x12340000u | 4096, {-8, -8, 8, -8, -8, 8, 8, 8}, {-8, -8, 8, -8, -8, 8, 8, 8}},  // a whole turn more
      {1024, {10, 0, 0, 10, -10, 0, 3, -5}, {0, -10, 10, 0, 0, 10, -5, -3}},
      {2048, {3, -5, 10, 0, 0, 10, -7, 7}, {-3, 5, -10, 0, 0, -10, 7, -7}},
  };
  for (const Case& c : cases) {
    for (uint32_t attribute : {0u, 0x2060u}) {
      SCOPED_TRACE(testing::Message() << c.angle << " " << attribute);
      Rig g;
      std::vector<uint32_t> stack = {static_cast<uint32_t>(c.offsets[3])};
      for (int i = 4; i < 8; i++) stack.push_back(static_cast<uint32_t>(c.offsets[i]));
      const uint32_t uv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
      for (uint32_t t : uv) stack.push_back(t);
      for (uint32_t w : {c.angle, 100u, 50u, 0x7FC0u, 0x1Fu, 0x80u, 0x81u, 0x82u, attribute}) stack.push_back(w);
      const HwRun run = g.h.call(kDrawRotatedTexturedQuad,
                                 {kEntry, static_cast<uint32_t>(c.offsets[0]), static_cast<uint32_t>(c.offsets[1]),
                                  static_cast<uint32_t>(c.offsets[2])},
                                 stack);
      ASSERT_TRUE(run.completed) << run.missing;
      EXPECT_TRUE(run.kept.empty()) << run.kept[0];
      Quad q{};
      for (uint32_t i = 0; i < 4; i++) {
        q.x[i] = static_cast<uint32_t>(100 + c.turned[2 * i]);
        q.y[i] = static_cast<uint32_t>(50 + c.turned[2 * i + 1]);
        q.u[i] = uv[2 * i];
        q.v[i] = uv[2 * i + 1];
      }
      q.clut = 0x7FC0;
      q.page = 0x1F;
      q.red = 0x80;
      q.green = 0x81;
      q.blue = 0x82;
      q.attribute = attribute;
      g.check(q);
      // Cosine, sine, then one turn per corner with the pivot, sine, cosine and the corner's offsets.
      ASSERT_EQ(run.calls.size(), 6u);
      EXPECT_EQ(run.calls[0].target, kCosine);
      EXPECT_EQ(run.calls[1].target, kSine);
      EXPECT_EQ(run.calls[0].a[0], c.angle & 0xFFFFu);
      for (uint32_t i = 0; i < 4; i++) {
        const auto& turn = run.calls[2 + i];
        EXPECT_EQ(turn.target, kRotatePoint);
        EXPECT_EQ(turn.a[0], 100u);
        EXPECT_EQ(turn.a[1], 50u);
        EXPECT_EQ(turn.stack[0], static_cast<uint32_t>(c.offsets[2 * i]));
        EXPECT_EQ(turn.stack[1], static_cast<uint32_t>(c.offsets[2 * i + 1]));
        EXPECT_EQ(turn.stack[3], turn.stack[2] + 2);
      }
    }
  }
  Rig g;
  std::vector<uint32_t> stack(22, 3);
  stack[13] = 1024;
  stack[21] = 0x2000;
  const auto report = g.h.call_restarting(kDrawRotatedTexturedQuad, {kEntry, 1, 2, 3}, stack);
  EXPECT_GT(report.restarts, 6u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GameTexturedQuads, TwoOnOneEntryChainNewestFirstAndSurviveRestarts) {
  Rig g;
  const std::vector<uint32_t> stack = {90, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0x2000};
  ASSERT_TRUE(g.h.call(kDrawTexturedQuad, {kEntry, 1, 2, 3}, stack).completed);
  ASSERT_TRUE(g.h.call(kDrawTexturedQuad, {kEntry, 1, 2, 3}, stack).completed);
  EXPECT_EQ(g.h.read32(kEntry), 0x12000000u | ((kBuffer + 40) & 0xFFFFFFu));
  EXPECT_EQ(g.h.read32(kBuffer + 40), 0x09000000u | (kBuffer & 0xFFFFFFu));
  EXPECT_EQ(g.h.read32(kBuffer), 0x09345678u);
  for (uint32_t entry : {kDrawTexturedQuad, kDrawTexturedQuadCorners}) {
    for (uint32_t attribute : {0u, 0x2000u}) {
      Rig r;
      std::vector<uint32_t> words(19, 5);
      words[entry == kDrawTexturedQuad ? 10 : 18] = attribute;
      const auto report = r.h.call_restarting(entry, {kEntry, 1, 2, 3}, words);
      EXPECT_GT(report.restarts, 0u);
      EXPECT_TRUE(report.differences.empty()) << report.differences[0];
    }
  }
}

}  // namespace textured_quadrilaterals_test
