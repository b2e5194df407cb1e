// Geometry-correction cache, precision timeline, speculative sections and the
// replay sandbox: what each records, voids and postpones.
#include <gtest/gtest.h>

#include "runtime/core/hooks.h"
#include "runtime/geometry/gte.h"
#include "runtime/geometry/gte_precision.h"
#include "runtime/geometry/pgxp.h"

namespace {

constexpr uint32_t packed(int sx, int sy) {
  return (static_cast<uint32_t>(static_cast<uint16_t>(sy)) << 16) | static_cast<uint16_t>(sx);
}
constexpr int32_t fixed(int whole, int frac) { return whole * 0x10000 + frac; }

struct Stats {
  uint32_t lookups, hits, unrecorded, ambiguous;
};
Stats stats() {
  Stats s{};
  gte_geometry_correction_stats(&s.lookups, &s.hits, &s.unrecorded, &s.ambiguous);
  return s;
}

class GeometryCache : public ::testing::Test {
 protected:
  void SetUp() override {
    psx_hooks_reset();
    while (gte_precision_speculative_depth() != 0) gte_precision_speculative_end();
    gte_replay_side_effects_end();
    gte_geometry_correction_set(1);
    ASSERT_EQ(gte_geometry_correction_enabled(), 1);
  }
  void TearDown() override {
    while (gte_precision_speculative_depth() != 0) gte_precision_speculative_end();
    gte_replay_side_effects_end();
    gte_geometry_correction_set(0);
    pgxp_set_enabled(0);
    psx_hooks_reset();
  }
};

TEST_F(GeometryCache, RecordsOnePrecisePositionPerScreenPixel) {
  gte_geometry_correction_record(fixed(100, 0x4000), fixed(-20, 0x8000), packed(100, -20));
  int32_t x = 0, y = 0;
  ASSERT_EQ(gte_geometry_correction_lookup(packed(100, -20), &x, &y), 1);
  EXPECT_EQ(x, fixed(100, 0x4000));
  EXPECT_EQ(y, fixed(-20, 0x8000));
  EXPECT_EQ(gte_geometry_correction_lookup(packed(100, -20), nullptr, nullptr), 1) << "outputs optional";
  // The same precise position again keeps the entry usable.
  gte_geometry_correction_record(fixed(100, 0x4000), fixed(-20, 0x8000), packed(100, -20));
  EXPECT_EQ(gte_geometry_correction_lookup(packed(100, -20), &x, &y), 1);
  // A second, different one at the same pixel makes it ambiguous; the first values stay.
  gte_geometry_correction_record(fixed(100, 0x4001), fixed(-20, 0x8000), packed(100, -20));
  x = y = 7;
  EXPECT_EQ(gte_geometry_correction_lookup(packed(100, -20), &x, &y), 0);
  EXPECT_EQ(x, 7) << "nothing stored on a miss";
  const Stats s = stats();
  EXPECT_EQ(s.lookups, 4u);
  EXPECT_EQ(s.hits, 3u);
  EXPECT_EQ(s.ambiguous, 1u);
  EXPECT_EQ(s.unrecorded, 0u);
  EXPECT_EQ(gte_geometry_correction_hits(), 3u);
}

TEST_F(GeometryCache, ScreenRangeEdges) {
  struct Case {
    int sx, sy;
    bool recorded;  // inside -1023..1022 on both axes
    bool counted;   // inside -1024..1023 on both axes
  } cases[] = {
      {0, 0, true, true},          {-1023, 1022, true, true},   {1022, -1023, true, true},
      {1023, 0, false, true},      {-1024, 5, false, true},     {5, 1023, false, true},
      {0, -1024, false, true},     {1024, 0, false, false},     {0, -1025, false, false},
  };
  for (const Case& c : cases) {
    gte_geometry_correction_set(1);  // new generation, counters 0
    gte_geometry_correction_record(fixed(c.sx, 1), fixed(c.sy, 1), packed(c.sx, c.sy));
    EXPECT_EQ(gte_geometry_correction_lookup(packed(c.sx, c.sy), nullptr, nullptr), c.recorded ? 1 : 0)
        << c.sx << "," << c.sy;
    const Stats s = stats();
    EXPECT_EQ(s.lookups, c.counted ? 1u : 0u) << c.sx << "," << c.sy;
    EXPECT_EQ(s.unrecorded, c.counted && !c.recorded ? 1u : 0u) << c.sx << "," << c.sy;
  }
}

TEST_F(GeometryCache, SwitchingOffAndOnVoidsEveryEntryAndReusesTheTable) {
  gte_geometry_correction_record(fixed(3, 0), fixed(4, 0), packed(3, 4));
  const uint32_t gen = gte_geometry_correction_test_generation();
  gte_geometry_correction_set(0);
  EXPECT_EQ(gte_geometry_correction_enabled(), 0);
  EXPECT_EQ(gte_geometry_correction_lookup(packed(3, 4), nullptr, nullptr), 0) << "off: no lookups";
  EXPECT_EQ(stats().lookups, 0u);
  gte_geometry_correction_set(1);
  EXPECT_EQ(gte_geometry_correction_test_generation(), gen + 2) << "both switches bump";
  EXPECT_EQ(gte_geometry_correction_lookup(packed(3, 4), nullptr, nullptr), 0);
  EXPECT_EQ(stats().unrecorded, 1u);
}

TEST_F(GeometryCache, GenerationWrapClearsTheTable) {
  gte_geometry_correction_test_set_generation(0xFFFFFFFEu);
  gte_geometry_correction_record(fixed(9, 0), fixed(9, 0), packed(9, 9));
  // Forge an entry that would look current after the wrap if memory were not cleared.
  gte_geometry_correction_test_set_generation(1);
  gte_geometry_correction_record(fixed(8, 0), fixed(8, 0), packed(8, 8));
  gte_geometry_correction_test_set_generation(0xFFFFFFFFu);
  gte_precision_timeline_invalidate();
  EXPECT_EQ(gte_geometry_correction_test_generation(), 1u);
  EXPECT_EQ(gte_geometry_correction_lookup(packed(8, 8), nullptr, nullptr), 0) << "cleared, not current";
  EXPECT_EQ(gte_geometry_correction_lookup(packed(9, 9), nullptr, nullptr), 0);
}

TEST_F(GeometryCache, SpeculationPostponesTheInvalidationAndHidesTheCache) {
  gte_geometry_correction_record(fixed(1, 0), fixed(2, 0), packed(1, 2));
  const uint32_t gen = gte_geometry_correction_test_generation();
  gte_precision_speculative_begin();
  gte_precision_speculative_begin();
  EXPECT_EQ(gte_precision_speculative_depth(), 2u);
  EXPECT_EQ(gte_geometry_correction_lookup(packed(1, 2), nullptr, nullptr), 0) << "nothing while speculating";
  gte_geometry_correction_record(fixed(5, 0), fixed(5, 0), packed(5, 5));
  gte_precision_timeline_invalidate();
  EXPECT_EQ(gte_geometry_correction_test_generation(), gen) << "postponed";
  gte_precision_speculative_end();
  EXPECT_EQ(gte_geometry_correction_test_generation(), gen) << "not the outermost end";
  gte_precision_speculative_end();
  EXPECT_EQ(gte_geometry_correction_test_generation(), gen + 1);
  EXPECT_EQ(gte_geometry_correction_lookup(packed(5, 5), nullptr, nullptr), 0) << "nothing recorded inside";
  gte_precision_speculative_end();  // not open: nothing
  EXPECT_EQ(gte_precision_speculative_depth(), 0u);
  // Without an invalidation inside, the section leaves the generation alone.
  gte_geometry_correction_record(fixed(6, 0), fixed(6, 0), packed(6, 6));
  gte_precision_speculative_begin();
  gte_precision_speculative_end();
  EXPECT_EQ(gte_geometry_correction_lookup(packed(6, 6), nullptr, nullptr), 1);
}

TEST_F(GeometryCache, ReplaySandboxOpensOnceAndRestoresTheCallerAddress) {
  gte_set_caller_ra(0x80012340u);
  EXPECT_EQ(gte_replay_side_effects_begin(), 1);
  EXPECT_EQ(gte_replay_side_effects_begin(), 0) << "already open";
  EXPECT_EQ(gte_replay_sandbox_active(), 1);
  EXPECT_EQ(pgxp_test_suppress_depth(), 1u) << "the second begin changed nothing";
  gte_geometry_correction_record(fixed(7, 0), fixed(7, 0), packed(7, 7));
  gte_set_caller_ra(0x80099990u);
  gte_replay_side_effects_end();
  EXPECT_EQ(gte_replay_sandbox_active(), 0);
  EXPECT_EQ(pgxp_test_suppress_depth(), 0u);
  EXPECT_EQ(gte_get_caller_ra(), 0x80012340u);
  EXPECT_EQ(gte_geometry_correction_lookup(packed(7, 7), nullptr, nullptr), 0) << "the sandbox records nothing";
  gte_replay_side_effects_end();  // not open: nothing
  EXPECT_EQ(gte_get_caller_ra(), 0x80012340u);
}

TEST_F(GeometryCache, SwitchRederivesTrackingAndDiagnosticsAreEmpty) {
  static int calls = 0;
  calls = 0;
  g_psx_hooks.gpu_pgxp_rederive_enable = [] { ++calls; };
  gte_geometry_correction_set(1);
  gte_geometry_correction_set(0);
  EXPECT_EQ(calls, 2);
  char buf[8] = "xxxxxxx";
  EXPECT_EQ(gte_rtp_ring_dump_json(buf, sizeof buf, 0, 0), 0);
  EXPECT_EQ(buf[0], '\0');
  buf[0] = 'x';
  EXPECT_EQ(gte_fstat_dump_json(buf, 0, 0), 0);
  EXPECT_EQ(buf[0], 'x') << "size 0 writes nothing";
  EXPECT_EQ(gte_latch_dump_json(nullptr, 8, 0), 0);
  EXPECT_EQ(gte_rtp_ring_total() + gte_latch_total() + gte_intpl_ring_total(), 0u);
}

}  // namespace
