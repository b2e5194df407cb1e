// Perspective plane grids: the depth guard, the order of the projection
// queries, the projected corners of both planes, depth order, colours and
// texture coordinates across the steps, the packet's command and page, the
// links, and a zero projection distance.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace plane_grids_test {

using namespace game_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kEntry = 0x80120000u, kPackets = 0x80130000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/presentation/plane_grids"); }

struct Rig {
  HwHarness h{all()};
  Rig(uint32_t w, uint32_t h_distance) {
    h.stub(kViewCentreDepth, w);
    h.stub(kProjectionDistance, h_distance);
    h.write32(kEntry, 0x07ABCDEFu);
    h.write32(kPacketPointer, kPackets);
    for (uint32_t i = 0; i < 900; i += 4) h.write32(kPackets + i, 0xEEEEEEEEu);
  }
  // Arguments 5 to 18: floor (x1, y, z7, z8) or wall (y0, y1, z7, z8), then u, u/v, v, colours, mode.
  HwRun draw(uint32_t entry_fn, uint32_t a3, std::vector<uint32_t> stack) {
    const HwRun run = h.call(entry_fn, {kEntry, 0x7C30, 0x0105, a3}, stack);
    EXPECT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    return run;
  }
  // Packet n's vertex k: x, y, u, v, red.
  std::vector<uint32_t> vertex(uint32_t n, uint32_t k) {
    const uint32_t p = kPackets + 52 * n, base = p + 8 + 12 * k;
    return {h.read16(base), h.read16(base + 2), h.read8(base + 4), h.read8(base + 5), h.read8(base - 4)};
  }
};

// W = -100, H = 256: arguments -100, 100 across and 50 in the plane give the
// corners XA = -79 / -133, Y = 39 / 66, XB = 79 / 133 (far / near), that is
// screen x 140 ... 179 far and 126 ... 193 near, screen y 129 far, 136 near.
std::vector<uint32_t> floor_args(uint32_t z7, uint32_t z8, uint32_t mode) {
  return {100, 50, z7, z8, 0, 64, 9, 200, 100, 0, 40, 100, 255, mode};
}

TEST(GamePlaneGrids, ADepthAtTheProjectionCentreDrawsNothing) {
  struct Case {
    uint32_t z7, z8;
    size_t calls;
  } cases[] = {{0xFF9C, 400, 7}, {400, 0x1FF9C, 8}};  // -100 as 16 bits
  for (uint32_t fn : {kDrawFloorGrid, kDrawWallGrid}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << std::hex << fn << " " << c.z7 << " " << c.z8);
      Rig g(static_cast<uint32_t>(-100), 256);
      const HwRun run = g.draw(fn, static_cast<uint32_t>(-100), floor_args(c.z7, c.z8, 0));
      EXPECT_EQ(run.calls.size(), c.calls);
      EXPECT_EQ(g.h.read32(kPacketPointer), kPackets);
      EXPECT_EQ(g.h.read32(kEntry), 0x07ABCDEFu);
      EXPECT_EQ(g.h.read32(kPackets), 0xEEEEEEEEu);
    }
  }
}

TEST(GamePlaneGrids, FloorCornersColoursAndLinks) {
  for (bool swapped : {false, true}) {
    SCOPED_TRACE(swapped);
    Rig g(static_cast<uint32_t>(-100), 256);
    const HwRun run =
        g.draw(kDrawFloorGrid, static_cast<uint32_t>(-100), floor_args(swapped ? 200 : 400, swapped ? 400 : 200, 6));
    std::vector<uint32_t> order;
    for (const auto& call : run.calls) order.push_back(call.target);
    std::vector<uint32_t> want;
    for (int i = 0; i < 3; i++) want.insert(want.end(), {kViewCentreDepth, kProjectionDistance});
    want.insert(want.end(), {kViewCentreDepth, kViewCentreDepth});
    for (int i = 0; i < 6; i++) want.insert(want.end(), {kProjectionDistance, kViewCentreDepth});
    EXPECT_EQ(order, want);
    // Cell (0, 0) at the far edge, cell (3, 3) at the near one; the far colour first.
    EXPECT_EQ(g.vertex(0, 0), (std::vector<uint32_t>{140, 129, 0, 9, 200}));
    EXPECT_EQ(g.vertex(0, 1), (std::vector<uint32_t>{150, 129, 16, 9, 200}));
    EXPECT_EQ(g.vertex(0, 2), (std::vector<uint32_t>{136, 131, 0, 9, 160}));
    EXPECT_EQ(g.vertex(15, 3), (std::vector<uint32_t>{193, 136, 64, 9, 40}));
    EXPECT_EQ(g.vertex(3, 1)[0], 179u) << "the far edge's last column";
    // Command with semi-transparency, mode 2 in the page, palette, word count.
    for (uint32_t n = 0; n < 16; n++) {
      const uint32_t p = kPackets + 52 * n;
      EXPECT_EQ(g.h.read8(p + 7), 0x3Eu);
      EXPECT_EQ(g.h.read16(p + 26), 0x0105u | (2u << 5));
      EXPECT_EQ(g.h.read16(p + 14), 0x7C30u);
      EXPECT_EQ(g.h.read8(p + 3), 12u);
      EXPECT_EQ(g.h.read16(p + 38), 0xEEEEu) << "not written";
      EXPECT_EQ(g.h.read32(p) & 0xFFFFFFu, n == 0 ? 0xABCDEFu : (p - 52) & 0xFFFFFFu);
    }
    EXPECT_EQ(g.h.read32(kPacketPointer), kPackets + 832);
    EXPECT_EQ(g.h.read32(kEntry), 0x07000000u | ((kPackets + 15 * 52) & 0xFFFFFFu));
  }
}

TEST(GamePlaneGrids, WallCornersAndTextureAlongY) {
  // Wall at x -100, first y bound 100, second 50.
  Rig g(static_cast<uint32_t>(-100), 256);
  g.draw(kDrawWallGrid, static_cast<uint32_t>(-100), {100, 50, 400, 200, 7, 0, 64, 200, 100, 0, 40, 100, 255, 3});
  // x = S(-100): far -79 -> 140, near -133 -> 126; y0 = S(100): 79 -> 139 far, 133 -> 153 near;
  // y1 = S(50): 39 -> 129 far, 66 -> 136 near.
  EXPECT_EQ(g.vertex(0, 0), (std::vector<uint32_t>{140, 139, 7, 0, 200}));
  EXPECT_EQ(g.vertex(15, 3), (std::vector<uint32_t>{126, 136, 7, 64, 40}));
  EXPECT_EQ(g.vertex(0, 1)[4], 160u) << "vertex 1 lies one depth step on";
  EXPECT_EQ(g.vertex(0, 2)[3], 16u) << "vertex 2 lies one level on";
  for (uint32_t n = 0; n < 16; n++) EXPECT_EQ(g.h.read8(kPackets + 52 * n + 7), 0x3Cu);
  EXPECT_EQ(g.h.read16(kPackets + 26), 0x0105u | (3u << 5));
  EXPECT_EQ(g.h.read32(kPacketPointer), kPackets + 832);
}

TEST(GamePlaneGrids, ZeroDistanceCollapsesOnTheCentre) {
  for (uint32_t fn : {kDrawFloorGrid, kDrawWallGrid}) {
    Rig g(static_cast<uint32_t>(-100), 0);
    g.draw(fn, 77, floor_args(400, 200, 0));
    for (uint32_t n = 0; n < 16; n++)
      for (uint32_t k = 0; k < 4; k++) {
        const auto v = g.vertex(n, k);
        EXPECT_EQ(v[0], 160u);
        EXPECT_EQ(v[1], 120u);
      }
  }
  Rig g(static_cast<uint32_t>(-100), 256);
  const auto report = g.h.call_restarting(kDrawFloorGrid, {kEntry, 0x7C30, 0x0105, static_cast<uint32_t>(-100)},
                                          floor_args(400, 200, 0));
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace plane_grids_test
