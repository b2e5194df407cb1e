// The shell's convex hull: the orientation test on whole pixels, the angular
// order around the anchor (nearer first on one ray, equal points -1 both
// ways), the quicksort by it, and the Graham scan with its worked examples
// (degenerate counts, collinear and equal points, a square with inner and
// edge points).
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"

namespace convex_hull_test {

using namespace hw::regs;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kAnchor = 0x80044DA0u;
constexpr uint32_t kRecord = 0x80044E04u;  // the intro's hull record
constexpr uint32_t kPx = 0x20000u;         // one pixel

std::vector<const HwFunction*> part() { return test_support::hw_part("bios/shell/convex_hull"); }
uint32_t px(int32_t v) { return static_cast<uint32_t>(v) * kPx; }

using Point = std::pair<int32_t, int32_t>;  // whole pixels

void put(HwHarness& h, uint32_t at, const std::vector<Point>& pts) {
  for (size_t i = 0; i < pts.size(); i++) {
    h.write32(at + 8 * i, px(pts[i].first));
    h.write32(at + 8 * i + 4, px(pts[i].second));
  }
}
std::vector<Point> get(const HwHarness& h, uint32_t at, uint32_t n) {
  std::vector<Point> out;
  for (uint32_t i = 0; i < n; i++)
    out.push_back({static_cast<int32_t>(h.read32(at + 8 * i)) >> 17, static_cast<int32_t>(h.read32(at + 8 * i + 4)) >> 17});
  return out;
}

TEST(ShellHull, OrientationOfThreePointsOnWholePixels) {
  struct Case {
    uint32_t x0, y0, x1, y1, x2, y2;
    uint32_t result;
  } cases[] = {
      {px(0), px(0), px(1), px(0), px(1), px(1), 0xFFFFFFFFu},  // p = 0, q = 1
      {px(0), px(0), px(1), px(1), px(1), px(0), 1u},
      {px(0), px(0), px(2), px(2), px(5), px(5), 0u},                // collinear
      {px(3), px(4), px(3), px(4), px(9), px(1), 0u},                // two equal points
      {0x20000u, 0, 0x3FFFFu, 0x20000u, 0x20000u, 0x3FFFFu, 0u},     // the same pixels after the shift
      {px(-3), px(-7), px(4), px(-7), px(4), px(2), 0xFFFFFFFFu},
      {px(-3), px(-7), px(4), px(2), px(4), px(-7), 1u},
  };
  HwHarness h(part());
  for (const Case& c : cases) {
    const HwRun run = h.call(kShellOrientation, {c.x0, c.y0, c.x1, c.y1}, {c.x2, c.y2});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.result) << std::hex << c.x0 << " " << c.y0 << " " << c.x1 << " " << c.y1 << " "
                                     << c.x2 << " " << c.y2;
  }
}

TEST(ShellHull, AngularOrderAroundTheAnchor) {
  constexpr uint32_t kPts = 0x80100000u;
  struct Case {
    Point anchor, a, b;
    bool same_address;
    uint32_t result;
  } cases[] = {
      {{0, 0}, {1, 0}, {1, 1}, false, 0xFFFFFFFFu},  // smaller angle first
      {{0, 0}, {1, 1}, {1, 0}, false, 1u},
      {{0, 0}, {4, 4}, {2, 2}, false, 1u},           // one ray: nearer first
      {{0, 0}, {2, 2}, {4, 4}, false, 0xFFFFFFFFu},
      {{1, 1}, {3, 3}, {3, 3}, false, 0xFFFFFFFFu},  // equal records: -1 both ways
      {{1, 1}, {3, 3}, {3, 3}, true, 0u},            // the same record
      {{0, 0}, {0, 0}, {5, 1}, false, 0xFFFFFFFFu},  // the anchor itself is nearest
  };
  for (const Case& c : cases) {
    HwHarness h(part());
    put(h, kPts, {c.anchor, c.a, c.b});
    h.write32(kAnchor, kPts);
    const uint32_t b = c.same_address ? kPts + 8 : kPts + 16;
    const HwRun run = h.call(kShellAngularCompare, {kPts + 8, b});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.result) << c.a.first << "," << c.a.second << " / " << c.b.first << "," << c.b.second;
  }
}

TEST(ShellHull, SortOrdersByAngleThenDistanceInPlace) {
  constexpr uint32_t kPts = 0x80100000u;
  struct Case {
    std::vector<Point> input, sorted;  // the anchor is at kPts, the points after it
  } cases[] = {
      {{}, {}},
      {{{3, 3}}, {{3, 3}}},
      {{{1, 1}, {1, 0}}, {{1, 0}, {1, 1}}},
      {{{-5, 5}, {5, 0}, {0, 5}, {2, 2}, {-5, 1}, {5, 5}, {1, 0}},
       {{1, 0}, {5, 0}, {2, 2}, {5, 5}, {0, 5}, {-5, 5}, {-5, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.size());
    HwHarness h(part());
    put(h, kPts, {{0, 0}});
    put(h, kPts + 8, c.input);
    put(h, kPts + 8 + 8 * static_cast<uint32_t>(c.input.size()), {{77, 77}});  // past the end
    h.write32(kAnchor, kPts);
    const HwRun run = h.call(kShellHullSort, {kPts + 8, static_cast<uint32_t>(c.input.size())});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(get(h, kPts + 8, static_cast<uint32_t>(c.input.size())), c.sorted);
    EXPECT_EQ(get(h, kPts + 8 + 8 * static_cast<uint32_t>(c.input.size()), 1), (std::vector<Point>{{77, 77}}));
    EXPECT_EQ(get(h, kPts, 1), (std::vector<Point>{{0, 0}}));
    if (c.input.size() < 2) {
      EXPECT_TRUE(run.calls.empty());
    }
  }
}

TEST(ShellHull, GrahamScanOfTheWorkedExamples) {
  struct Case {
    const char* name;
    std::vector<Point> input;
    uint32_t count;
    std::vector<Point> hull;  // empty: nothing written at +64
  } cases[] = {
      {"none", {}, 1, {}},
      {"one", {{4, 4}}, 1, {}},
      {"two", {{4, 4}, {1, 9}}, 2, {}},
      {"two equal", {{4, 4}, {4, 4}}, 2, {}},
      {"eight equal", std::vector<Point>(8, {2, -3}), 2, {}},
      {"eight on a line", {{3, 3}, {1, 1}, {7, 7}, {0, 0}, {5, 5}, {2, 2}, {6, 6}, {4, 4}}, 2, {}},
      {"square with inner points",
       {{1, 1}, {5, 5}, {2, 2}, {0, 5}, {3, 1}, {5, 0}, {1, 3}, {0, 0}},
       4,
       {{0, 0}, {5, 0}, {5, 5}, {0, 5}}},
      {"square with edge points", {{5, 2}, {0, 5}, {2, 0}, {5, 5}, {1, 1}, {2, 5}, {0, 0}, {5, 0}}, 4,
       {{0, 0}, {5, 0}, {5, 5}, {0, 5}}},
      {"triangle below zero", {{-4, 3}, {-9, -8}, {6, -2}}, 3, {{-9, -8}, {6, -2}, {-4, 3}}},
      {"lowest y, then lowest x", {{9, 1}, {4, -6}, {8, 4}, {-2, -6}, {3, -2}}, 4, {{-2, -6}, {4, -6}, {9, 1}, {8, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(part());
    for (uint32_t i = 0; i < 32; i++) h.write32(kRecord + 4 * i, 0xEEEE0000u + i);
    put(h, kRecord, c.input);
    const HwRun run = h.call(kShellConvexHull, {kRecord, static_cast<uint32_t>(c.input.size())});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.count);
    EXPECT_EQ(h.read32(kAnchor), kRecord);
    if (c.hull.empty()) {
      for (uint32_t i = 16; i < 32; i++) EXPECT_EQ(h.read32(kRecord + 4 * i), 0xEEEE0000u + i) << i;
    } else {
      EXPECT_EQ(get(h, kRecord + 64, c.count), c.hull);
    }
  }
}

TEST(ShellHull, AnchorSearchTellsApartWhatTheShiftMerges) {
  // Three points on the same pixel row: the anchor search compares whole
  // words, so the lowest word wins over the lowest x; it moves to the front.
  HwHarness h(part());
  const uint32_t pts[4][2] = {{px(3), px(2) + 5}, {px(0), px(2) + 9}, {px(1), px(2) + 1}, {px(4), px(6)}};
  for (uint32_t i = 0; i < 4; i++) {
    h.write32(kRecord + 8 * i, pts[i][0]);
    h.write32(kRecord + 8 * i + 4, pts[i][1]);
  }
  const HwRun run = h.call(kShellConvexHull, {kRecord, 4});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(h.read32(kRecord), px(1));
  EXPECT_EQ(h.read32(kRecord + 4), px(2) + 1);
}

TEST(ShellHull, RestartsEndTheSame) {
  HwHarness h(part());
  put(h, kRecord, {{1, 1}, {5, 5}, {2, 2}, {0, 5}, {3, 1}, {5, 0}, {1, 3}, {0, 0}});
  const auto report = h.call_restarting(kShellConvexHull, {kRecord, 8});
  EXPECT_GT(report.restarts, 20u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace convex_hull_test
