// Dirty-row tracking: the answers with tracking off and on, wrapping runs and
// the cached verify switch.
#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/gpu/gpu_vram_dirty.h"

namespace {

bool row_set(int y) { return (gpu_vram_dirty_mask()[y / 64] >> (y % 64)) & 1; }

class VramDirty : public ::testing::Test {
 protected:
  void TearDown() override { gpu_vram_dirty_set_tracking(0); }
};

TEST_F(VramDirty, TrackingOffAnswersEverythingDirtyAndIgnoresMarks) {
  gpu_vram_dirty_set_tracking(0);
  EXPECT_EQ(gpu_vram_dirty_tracking(), 0);
  gpu_vram_dirty_mark_rows(3, 4);
  gpu_vram_dirty_mark_rect(0, 10, 5, 5);
  gpu_vram_dirty_mark_all();
  gpu_vram_dirty_clear();
  EXPECT_EQ(gpu_vram_dirty_row_count(), 512);
  EXPECT_EQ(gpu_vram_dirty_any(), 1);
  for (int y = 0; y < 512; ++y) ASSERT_FALSE(row_set(y)) << y;
}

TEST_F(VramDirty, SwitchingOnMarksAllUntilTheFirstClear) {
  gpu_vram_dirty_set_tracking(1);
  EXPECT_EQ(gpu_vram_dirty_tracking(), 1);
  EXPECT_EQ(gpu_vram_dirty_row_count(), 512);
  gpu_vram_dirty_clear();
  EXPECT_EQ(gpu_vram_dirty_row_count(), 0);
  EXPECT_EQ(gpu_vram_dirty_any(), 0);
}

TEST_F(VramDirty, MarkingTable) {
  struct Case {
    const char* what;
    void (*mark)();
    int count;
    int must_have[3];
  };
  const Case cases[] = {
      {"3 rows from 510 wrap", [] { gpu_vram_dirty_mark_rows(510, 3); }, 3, {510, 511, 0}},
      {"count 0", [] { gpu_vram_dirty_mark_rows(5, 0); }, 0, {-1, -1, -1}},
      {"count 512 marks all", [] { gpu_vram_dirty_mark_rows(7, 512); }, 512, {0, 6, 511}},
      {"rect h 512 marks all", [] { gpu_vram_dirty_mark_rect(0, 3, 1, 512); }, 512, {0, 2, 511}},
      {"rect h 511", [] { gpu_vram_dirty_mark_rect(0, 1, 1, 511); }, 511, {1, 511, -1}},
      {"rect w 0", [] { gpu_vram_dirty_mark_rect(0, 1, 0, 5); }, 0, {-1, -1, -1}},
      {"rect wraps", [] { gpu_vram_dirty_mark_rect(900, 509, 4, 5); }, 5, {509, 511, 1}},
      {"row mod 512", [] { gpu_vram_dirty_mark_row_impl(512 + 77); }, 1, {77, -1, -1}},
      {"mark all", [] { gpu_vram_dirty_mark_all(); }, 512, {0, 255, 511}},
  };
  for (const Case& c : cases) {
    gpu_vram_dirty_set_tracking(1);
    gpu_vram_dirty_clear();
    c.mark();
    EXPECT_EQ(gpu_vram_dirty_row_count(), c.count) << c.what;
    EXPECT_EQ(gpu_vram_dirty_any(), c.count > 0 ? 1 : 0) << c.what;
    for (int y : c.must_have) {
      if (y >= 0) {
        EXPECT_TRUE(row_set(y)) << c.what << " row " << y;
      }
    }
  }
}

TEST_F(VramDirty, VerifySwitchIsReadOnceAndNeedsANonZeroValue) {
  struct Case {
    const char* value;  // null: unset
    int expect;
  };
  const Case cases[] = {{nullptr, 0}, {"", 0}, {"0", 0}, {"0x", 0}, {"1", 1}, {"yes", 1}};
  for (const Case& c : cases) {
    if (c.value) setenv("PSX_NET_VRAM_DIRTY_VERIFY", c.value, 1);
    else unsetenv("PSX_NET_VRAM_DIRTY_VERIFY");
    gpu_vram_dirty_verify_reset_cache();
    EXPECT_EQ(gpu_vram_dirty_verify_enabled(), c.expect) << (c.value ? c.value : "(unset)");
    // A later change is not seen.
    setenv("PSX_NET_VRAM_DIRTY_VERIFY", c.expect ? "0" : "1", 1);
    EXPECT_EQ(gpu_vram_dirty_verify_enabled(), c.expect);
  }
  unsetenv("PSX_NET_VRAM_DIRTY_VERIFY");
  gpu_vram_dirty_verify_reset_cache();
}

}  // namespace
