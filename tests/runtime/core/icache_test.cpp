// Instruction-cache timing: line fills, partial fills, uncached fetches,
// the switch and the shadow runs.
#include <gtest/gtest.h>

#include "clock_fakes.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/psx_helpers.h"
#include "runtime/core/psx_icache.h"
#include "tests/support/core_machine.h"

namespace {

class ICache : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::reset_core(&ctx_);
    clock_fakes::install();
  }
  void TearDown() override {
    clock_fakes::uninstall();
    g_ls_replay_active = 0;
    psx_icache_shadow_abort();
    test_support::reset_core();
  }
  uint64_t fetch(uint32_t pc) {
    const uint64_t before = psx_get_cycle_count();
    psx_icache_fetch(&ctx_, pc);
    return psx_get_cycle_count() - before;
  }
  CPUState ctx_;
};

TEST_F(ICache, FetchCostTable) {
  struct Step {
    uint32_t pc;
    uint64_t cost;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"a line fill makes the rest of the line free",
       {{0x80010000u, 7}, {0x80010004u, 0}, {0x80010008u, 0}, {0x8001000Cu, 0}, {0x80010000u, 0}}},
      {"a fill from the middle validates only the words from there",
       {{0x80010008u, 5}, {0x8001000Cu, 0}, {0x80010000u, 7}, {0x80010004u, 0}}},
      {"the last word of a line", {{0x8001000Cu, 4}, {0x80010008u, 5}, {0x80010000u, 7}}},
      {"KUSEG and KSEG0 use different tags", {{0x80010000u, 7}, {0x00010000u, 7}, {0x80010000u, 7}}},
      {"4 KiB apart share the line", {{0x80010000u, 7}, {0x80011000u, 7}, {0x80010004u, 6}}},
      {"uncached fetches always pay", {{0xBFC00000u, 4}, {0xBFC00000u, 4}, {0xA0010000u, 4}, {0xA0010004u, 4}}},
  };
  for (const auto& c : cases) {
    psx_icache_reset();
    for (const auto& s : c.steps) EXPECT_EQ(fetch(s.pc), s.cost) << c.what << std::hex << " pc 0x" << s.pc;
  }
}

TEST_F(ICache, SwitchedOffFetchesAreFreeAndTagsUntouched) {
  test_support::ScopedEnv env("PSX_ICACHE", "0");
  psx_icache_reset();
  EXPECT_EQ(fetch(0x80010000u), 0u);
  EXPECT_EQ(fetch(0xBFC00000u), 0u);
  for (uint32_t t : g_psx_icache_tv) ASSERT_EQ(t, 1u);
}

TEST_F(ICache, MissClosesTheOpenLoadWindow) {
  psx_write_word(0x80000100u, 1);
  psx_cyc_load_word(&ctx_, 0x80000100u, 8, 1u << 29);
  psx_cyc_step(&ctx_, 0);
  ASSERT_EQ(ctx_.load_absorb[8], 5);
  fetch(0x80020000u);
  EXPECT_EQ(ctx_.load_absorb[8], 0);
  const uint64_t before = psx_get_cycle_count();
  psx_cyc_step(&ctx_, 0);
  EXPECT_EQ(psx_get_cycle_count() - before, 1u) << "the following instructions pay again";
}

TEST_F(ICache, ShadowRunsReplayFromTheSameTags) {
  EXPECT_EQ(psx_icache_shadow_replay_begin(), 0) << "nothing recorded";
  psx_icache_shadow_replay_end();
  ASSERT_EQ(psx_icache_shadow_record_begin(), 1);
  EXPECT_EQ(psx_icache_shadow_record_begin(), 0);
  EXPECT_EQ(fetch(0x80010000u), 7u);  // the reference run fills the line
  ASSERT_EQ(psx_icache_shadow_replay_begin(), 1);
  g_ls_replay_active = 1;
  const uint64_t start = PSX_LOAD(psx_cycle_count);
  ASSERT_EQ(psx_cycle_replay_begin(start), 1u);
  psx_icache_fetch(&ctx_, 0x80010000u);
  EXPECT_EQ(psx_cycle_replay_end(), start + 7) << "the replay starts from the recorded tags";
  g_ls_replay_active = 0;
  psx_icache_shadow_replay_end();
  EXPECT_EQ(fetch(0x80010000u), 0u) << "the live tags are back";

  ASSERT_EQ(psx_icache_shadow_record_begin(), 1);
  psx_icache_shadow_abort();
  EXPECT_EQ(psx_icache_shadow_replay_begin(), 0) << "abort in state 1 only resets the state";
}

TEST_F(ICache, LockstepReplayOutsideAShadowLeavesCacheAndClockAlone) {
  g_ls_replay_active = 1;
  EXPECT_EQ(fetch(0x80010000u), 0u);
  g_ls_replay_active = 0;
  EXPECT_EQ(fetch(0x80010000u), 7u);
}

TEST_F(ICache, TagsRoundTripThroughTheRecord) {
  fetch(0x80010000u);
  uint8_t rec[PSX_ICACHE_RECORD_BYTES];
  psx_icache_snapshot_write(rec);
  psx_icache_reset();
  EXPECT_EQ(psx_icache_snapshot_read(rec, PSX_ICACHE_RECORD_BYTES - 1), 0);
  EXPECT_EQ(fetch(0x80010004u), 6u);
  ASSERT_EQ(psx_icache_snapshot_read(rec, PSX_ICACHE_RECORD_BYTES), 1);
  EXPECT_EQ(fetch(0x80010004u), 0u);
}

}  // namespace
