// The grouped projection: an empty list, one vertex, the two runs (the
// second run's own indices not read), a negative index, a list whose indices
// never change (it stops at its end), more vertices than the scratchpad
// holds, and consecutive calls overwriting the points.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace grouped_projection_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kSource = 0x80110000u, kHeader = 0x80110010u, kArray = 0x80111000u;
constexpr uint32_t kTable = 0x80112000u;  // entry i at kTable + 64 i (entries from -4)
constexpr uint32_t kPoints = 0x1F800000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/engine_3d/grouped_projection"); }

// Entry i: the identity moved to depth 1000 + 256 i; H = 256, the screen centre at (160, 120).
void scene(HwHarness& h) {
  for (int32_t i = -4; i < 12; i++) {
    const uint32_t at = kTable + static_cast<uint32_t>(64 * i);
    const uint32_t words[8] = {0x1000, 0, 0x1000, 0, 0x1000, 0, 0, static_cast<uint32_t>(1000 + 256 * i)};
    for (uint32_t k = 0; k < 8; k++) h.write32(at + 4 * k, words[k]);
  }
  CPUState& c = h.cpu();
  for (uint32_t k = 0; k < 32; k++) c.cop2_ctrl[k] = 0x77770000u + k;
  c.cop2_ctrl[24] = 160u << 16;
  c.cop2_ctrl[25] = 120u << 16;
  c.cop2_ctrl[26] = 256;
  for (uint32_t a = 0; a < 1024; a += 4) h.write32(kPoints + a, 0xC0C0C0C0u);
  h.write32(kSource, 0xDEADBEEFu);
  h.write32(kSource + 4, kHeader);
  h.write32(kHeader, kArray);
}

// Vertex k at (k, 0, 10 k) with its index.
void vertices(HwHarness& h, const std::vector<int16_t>& indices, uint32_t count) {
  for (uint32_t k = 0; k < indices.size(); k++) {
    h.write16(kArray + 8 * k, k);
    h.write16(kArray + 8 * k + 2, 0);
    h.write16(kArray + 8 * k + 4, 10 * k);
    h.write16(kArray + 8 * k + 6, static_cast<uint16_t>(indices[k]));
  }
  h.write32(kHeader + 4, count);
}

uint32_t depth_of(uint32_t k, int32_t entry) { return 10 * k + 1000 + 256 * entry; }

TEST(Engine3dGroupedProjection, RunsAndTheirMatrices) {
  struct Case {
    const char* what;
    std::vector<int16_t> indices;
    uint32_t count;
    std::vector<int32_t> entries;  // the entry each projected vertex uses
  } const cases[] = {
      {"one vertex", {3}, 1, {3}},
      {"two runs", {2, 2, 5, 2, 7}, 5, {2, 2, 5, 5, 5}},
      {"a negative index", {-3, 1}, 2, {-3, 1}},
      {"one run to the end", {4, 4, 4, 9}, 3, {4, 4, 4}},
      {"a change at the last vertex", {1, 1, 6}, 3, {1, 1, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    scene(h);
    vertices(h, c.indices, c.count);
    const HwRun run = h.call(kProjectVertexGroups, {kSource, kTable});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty());
    for (uint32_t k = 0; k < c.entries.size(); k++) {
      EXPECT_EQ(h.read32(kPoints + 8 * k + 4), depth_of(k, c.entries[k])) << k;
      EXPECT_EQ(h.read32(kPoints + 8 * k) >> 16, 120u) << k;
    }
    EXPECT_EQ(h.read32(kPoints + 8 * c.entries.size()), 0xC0C0C0C0u);
    EXPECT_EQ(h.read32(kPoints + 8 * c.entries.size() + 4), 0xC0C0C0C0u);
    // The last matrix loaded stays in the GTE.
    EXPECT_EQ(run.cpu.cop2_ctrl[7], static_cast<uint32_t>(1000 + 256 * c.entries.back()));
  }
}

TEST(Engine3dGroupedProjection, AnEmptyListLoadsAndWritesNothing) {
  HwHarness h(all());
  scene(h);
  vertices(h, {1, 2}, 0);
  const HwRun run = h.call(kProjectVertexGroups, {kSource, kTable});
  ASSERT_TRUE(run.completed);
  for (uint32_t k = 0; k < 8; k++) EXPECT_EQ(run.cpu.cop2_ctrl[k], 0x77770000u + k) << k;
  EXPECT_EQ(h.read32(kPoints), 0xC0C0C0C0u);
}

TEST(Engine3dGroupedProjection, AtMostTheScratchpadsWorth) {
  HwHarness h(all());
  scene(h);
  std::vector<int16_t> indices(140, 0);
  indices[60] = 2;
  vertices(h, indices, 140);
  const HwRun run = h.call(kProjectVertexGroups, {kSource, kTable});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(h.read32(kPoints + 8 * 127 + 4), depth_of(127, 2));
  EXPECT_EQ(run.cpu.cop2_data[19], depth_of(127, 2));  // the last projection was vertex 127's
  EXPECT_EQ(h.read32(kPoints + 8 * 59 + 4), depth_of(59, 0));
}

TEST(Engine3dGroupedProjection, ConsecutiveCallsOverwrite) {
  HwHarness h(all());
  scene(h);
  vertices(h, {1, 1, 1, 2}, 4);
  ASSERT_TRUE(h.call(kProjectVertexGroups, {kSource, kTable}).completed);
  vertices(h, {5, 5}, 2);
  ASSERT_TRUE(h.call(kProjectVertexGroups, {kSource, kTable}).completed);
  EXPECT_EQ(h.read32(kPoints + 4), depth_of(0, 5));
  EXPECT_EQ(h.read32(kPoints + 12), depth_of(1, 5));
  EXPECT_EQ(h.read32(kPoints + 20), depth_of(2, 1));  // the first call's
  const auto report = h.call_restarting(kProjectVertexGroups, {kSource, kTable});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace grouped_projection_test
