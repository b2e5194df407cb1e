// Vertical-blank query shortcut: inert while unconfigured, the fallbacks, the
// native body's guest-visible effects, and the time skip during a disc load.
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/devices/cdrom.h"
#include "runtime/devices/load_accel.h"
#include "tests/support/core_machine.h"
#include "tests/support/disc_fixtures.h"

namespace {

uint64_t stat(const char* key) {
  char buf[1024];
  psx_vsync_query_hle_stats_json(buf, sizeof buf);
  const std::string s(buf), k = std::string("\"") + key + "\":";
  const size_t at = s.find(k);
  return at == std::string::npos ? ~0ull : std::stoull(s.substr(at + k.size()));
}

constexpr uint32_t kFunc = 0x80040000u, kCounter = 0x80050000u, kGpuPtr = 0x80050004u, kT1Ptr = 0x80050008u,
                   kT1Cache = 0x8005000Cu;

class VsyncQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::reset_core(&ctx_);
    psx_write_word(kCounter, 1234);
    psx_write_word(kGpuPtr, 0x1F801814u);
    psx_write_word(kT1Ptr, 0x1F801110u);
    psx_write_word(kT1Cache, 77);
    ctx_.gpr[4] = 0xFFFFFFFFu;
    ctx_.gpr[16] = 11;
    ctx_.gpr[17] = 22;
    ctx_.gpr[29] = 0x801FFF00u;
    ctx_.gpr[31] = 0x80012340u;
  }
  void TearDown() override {
    psx_vsync_query_hle_configure(0, 0, 0, 0, 0);
    cdrom_init("");
    test_support::reset_core();
  }
  CPUState ctx_{};
};

TEST_F(VsyncQuery, UnconfiguredNeverEngages) {
  const uint64_t calls = stat("calls");
  EXPECT_EQ(psx_vsync_query_hle_try(&ctx_, 0), 0);
  EXPECT_EQ(psx_vsync_query_hle_try(&ctx_, kFunc), 0);
  EXPECT_EQ(stat("calls"), calls);
  psx_vsync_query_hle_horizon_totals(nullptr, nullptr);
}

TEST_F(VsyncQuery, SiteListsIgnoreZeroDuplicatesAndOverflow) {
  const uint64_t base = stat("horizon_sites");
  psx_vsync_query_hle_add_event_horizon_site(0);
  EXPECT_EQ(stat("horizon_sites"), base);
  psx_vsync_query_hle_add_event_horizon_site(0x80012340u);
  psx_vsync_query_hle_add_event_horizon_site(0x80012340u);
  EXPECT_EQ(stat("horizon_sites"), std::min<uint64_t>(base + 1, 48));
  for (uint32_t i = 0; i < 60; i++) psx_vsync_query_hle_add_extra_event_horizon_site(0x80020000u + 4 * i);
  EXPECT_EQ(stat("extra_horizon_sites"), 48u);
}

TEST_F(VsyncQuery, FallbacksLeaveTheCallToTheGame) {
  psx_vsync_query_hle_configure(kFunc, kCounter, kGpuPtr, kT1Ptr, kT1Cache);
  const uint64_t calls = stat("calls"), mode = stat("fallback_mode"), layout = stat("fallback_layout");
  EXPECT_EQ(psx_vsync_query_hle_try(&ctx_, kFunc + 4), 0) << "another address";
  EXPECT_EQ(stat("calls"), calls);
  ctx_.gpr[4] = 5;
  EXPECT_EQ(psx_vsync_query_hle_try(&ctx_, kFunc), 0);
  EXPECT_EQ(stat("calls"), calls + 1);
  EXPECT_EQ(stat("fallback_mode"), mode + 1);
  ctx_.gpr[4] = 0xFFFFFFFFu;
  psx_write_word(kT1Ptr, 0x1F801100u);
  EXPECT_EQ(psx_vsync_query_hle_try(&ctx_, kFunc), 0);
  EXPECT_EQ(stat("fallback_layout"), layout + 1);
  EXPECT_EQ(ctx_.gpr[29], 0x801FFF00u) << "nothing touched";
}

TEST_F(VsyncQuery, NativeBodyHasTheRoutinesEffects) {
  psx_vsync_query_hle_configure(kFunc, kCounter, kGpuPtr, kT1Ptr, kT1Cache);
  const uint64_t handled = stat("handled"), t = psx_get_cycle_count();
  ASSERT_EQ(psx_vsync_query_hle_try(&ctx_, kFunc), 1);
  EXPECT_EQ(stat("handled"), handled + 1);
  EXPECT_EQ(ctx_.gpr[2], 1234u) << "v0: the counter";
  EXPECT_EQ(ctx_.gpr[3], 77u) << "v1: the saved timer value";
  EXPECT_EQ(ctx_.gpr[16], 11u);
  EXPECT_EQ(ctx_.gpr[17], 22u);
  EXPECT_EQ(ctx_.gpr[29], 0x801FFF00u);
  EXPECT_EQ(ctx_.gpr[31], 0x80012340u);
  EXPECT_EQ(ctx_.pc, 0x80012340u);
  EXPECT_EQ(psx_read_word(0x801FFF00u - 32 + 24), 0x80012340u);
  EXPECT_EQ(psx_read_word(0x801FFF00u - 32 + 20), 22u);
  EXPECT_EQ(psx_read_word(0x801FFF00u - 32 + 16), 11u);
  EXPECT_GT(psx_get_cycle_count(), t) << "cycles charged";
  EXPECT_LT(psx_get_cycle_count() - t, 1000u) << "no time skip without a load";
}

TEST_F(VsyncQuery, ListedWaitingLoopSkipsToTheNextEventDuringALoad) {
  cdrom_init(test_support::disc_set().cue.c_str());
  cdrom_write(0x1F801800, 0);
  for (uint8_t p : {0x00, 0x02, 0x16}) cdrom_write(0x1F801802, p);
  cdrom_write(0x1F801801, 0x02);
  cdrom_write(0x1F801800, 1);
  cdrom_write(0x1F801803, 0x1F);
  cdrom_write(0x1F801800, 0);
  cdrom_write(0x1F801801, 0x06);
  cdrom_write(0x1F801800, 1);
  cdrom_write(0x1F801803, 0x1F);
  ASSERT_EQ(cdrom_load_in_progress(), 1);
  i_mask = 1u << PSX_IRQ_CDROM;  // the next event is the drive's first sector
  psx_vsync_query_hle_configure(kFunc, kCounter, kGpuPtr, kT1Ptr, kT1Cache);
  psx_vsync_query_hle_add_event_horizon_site(0x80012340u);
  uint64_t hits = 0, cycles = 0;
  psx_vsync_query_hle_horizon_totals(&hits, &cycles);
  const uint64_t t = psx_get_cycle_count();
  ASSERT_EQ(psx_vsync_query_hle_try(&ctx_, kFunc), 1);
  uint64_t hits2 = 0, cycles2 = 0;
  psx_vsync_query_hle_horizon_totals(&hits2, &cycles2);
  ASSERT_EQ(hits2, hits + 1);
  const uint64_t skipped = cycles2 - cycles;
  EXPECT_GE(skipped, 65u);
  EXPECT_LE(skipped, 1200000u);
  EXPECT_GE(psx_get_cycle_count() - t, skipped);
  // The same call from an unlisted caller skips nothing.
  ctx_.gpr[31] = 0x80099990u;
  ASSERT_EQ(psx_vsync_query_hle_try(&ctx_, kFunc), 1);
  uint64_t hits3 = 0;
  psx_vsync_query_hle_horizon_totals(&hits3, nullptr);
  EXPECT_EQ(hits3, hits2);
}

}  // namespace
