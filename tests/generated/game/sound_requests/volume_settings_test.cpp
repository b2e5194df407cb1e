// Volume and output-mode settings: the music volume setter's level table
// (through its split entry), the lowered and normal levels, the master fades
// and the output-mode switch.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/generated/game/sound_requests/sound_fixture.h"
#include "tests/support/hw_harness.h"

namespace volume_settings_test {

using namespace game_symbols;
using namespace hw::regs;
using sound_fixture::kArea;
using test_support::HwHarness;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/sound_requests/volume_settings"); }

TEST(GameVolumeSettings, MusicVolumeSetterKeepsTheSettingAndSetsSlotOnesLevel) {
  struct Case {
    uint32_t setting, stored, level;
  } cases[] = {{0, 0, 0},       {1, 1, 28},         {64, 64, 1806},         {100, 100, 2822},
               {126, 126, 3555}, {127, 127, 3584},   {128, 128, 3612},       {0x7F007Fu, 127, 3584},
               {0xFFFF, 0xFFFF, 0xFFFFFFE4u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    HwHarness h(all());
    h.write32(kSoundAreaPtr, kArea);
    h.stub(kSndFadeBank);
    const HwRun run = h.call(kSetMusicVolumeEntry, {c.setting});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(h.read16(kArea + 17948), c.stored);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].a[0], 1u);
    EXPECT_EQ(run.calls[0].a[1], c.level);
    EXPECT_EQ(run.calls[0].a[2], 1u);
  }
  HwHarness h(all());
  h.write32(kSoundAreaPtr, kArea);
  h.stub(kSndFadeBank);
  const auto report = h.call_restarting(kSetMusicVolumeEntry, {100});
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GameVolumeSettings, LevelsFadesAndOutputMode) {
  struct Case {
    uint32_t entry, a0;
    uint32_t target, w0, w1, w2, args;
  } cases[] = {
      {kLowerMusicVolume, 0, kSndFadeBank, 1, 3584, 15, 3},
      {kLowerMusicVolume, 2, kSndFadeBank, 1, 1792, 15, 3},
      {kLowerMasterVolume, 0, kSndMasterFade, 3584, 15, 0, 2},
      {kLowerMasterVolume, 0x80000000u, kSndMasterFade, 1792, 15, 0, 2},
      {kMasterFadeOut, 30, kSndMasterFade, 0, 30, 0, 2},
      {kMasterFadeOut, 0, kSndMasterFade, 0, 0, 0, 2},
      {kMasterFadeIn, 9, kSndMasterFade, 4096, 2, 0, 2},
      {kSetOutputMode, 0, kSndSetStereo, 0, 0, 0, 0},
      {kSetOutputMode, 5, kSndSetMono, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.entry << " " << c.a0);
    HwHarness h(all());
    for (uint32_t t : {kSndFadeBank, kSndMasterFade, kSndSetStereo, kSndSetMono}) h.stub(t);
    const HwRun run = h.call(c.entry, {c.a0});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, c.target);
    const uint32_t want[3] = {c.w0, c.w1, c.w2};
    for (uint32_t k = 0; k < c.args; k++) EXPECT_EQ(run.calls[0].a[k], want[k]) << "a" << k;
  }
}

}  // namespace volume_settings_test
