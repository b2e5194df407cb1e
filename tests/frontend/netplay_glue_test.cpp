// The netplay glue's offline answers: held-present spacing, the present-gap
// percentile, no gap recorded without netplay, and Start on a slot's device.
#include <gtest/gtest.h>

#include "frontend/netplay_glue.h"
#include "frontend/player_devices.h"

namespace {

TEST(NetplayGlue, HeldPresentSpacing) {
  struct Case {
    double period;
    uint32_t want;
  } cases[] = {{16.68, 17}, {5, 8}, {50, 33}, {8.4, 8}, {20, 20}, {0, 8}};
  for (const Case& c : cases) EXPECT_EQ(netplay_hold_spacing_ms(c.period), c.want) << c.period;
}

TEST(NetplayGlue, PresentGapPercentile) {
  uint32_t gaps[100];
  for (uint32_t i = 0; i < 100; ++i) gaps[i] = i + 1;
  EXPECT_EQ(netplay_present_gap_p95(gaps, 100), 95u);
  EXPECT_EQ(netplay_present_gap_p95(gaps, 1), 1u);
  EXPECT_EQ(netplay_present_gap_p95(gaps, 0), 0u);
}

TEST(NetplayGlue, OfflineRecordsNoGapsAndNoStart) {
  netplay_glue_reset_for_test();
  for (int i = 0; i < 5; ++i) netplay_note_present();
  EXPECT_EQ(netplay_present_gap_count(), 0u);
  const PlayerInput saved = g_players[0];
  g_players[0].device = 0;
  EXPECT_EQ(netplay_sdl_start_held(0), 0);
  EXPECT_EQ(netplay_sdl_start_held(2), 0);
  EXPECT_EQ(netplay_sdl_start_held(-1), 0);
  g_players[0] = saved;
}

}  // namespace
