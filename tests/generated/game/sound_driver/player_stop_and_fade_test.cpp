// One player: the fade set-up on its record (the step from the level now,
// the zero tick count) and by index, and the stop (silence, then release),
// with its locked entry point.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/game/sound_driver/sound_fixture.h"

namespace player_stop_and_fade_test {

using namespace sound_fixture;
using namespace hw::regs;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return parts({"player_stop_and_fade"}); }

TEST(SndPlayerFade, TheSetUpStoresTargetTicksAndStepOnTheIndexedPlayer) {
  struct Case {
    int16_t current;
    uint32_t target, ticks;
    int32_t step;
  } cases[] = {{4096, 0, 60, -68}, {2000, 2000, 9, 0}, {100, 4096, 0, -1}, {4096, 0, 0, 1}, {0, 4096, 3, 1365}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    HwHarness h(all());
    set_work(h);
    const uint32_t p = player(7);
    h.write16(p + kPlayerFade + kFadeCurrent, static_cast<uint16_t>(c.current));
    const HwRun run = h.call(kSndPlayerFadeByIndex, {7, c.target, c.ticks});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), static_cast<uint32_t>(c.step));
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].a[0], p);
    EXPECT_EQ(h.read16(p + kPlayerFade + kFadeCurrent), static_cast<uint16_t>(c.current));
    EXPECT_EQ(h.read16(p + kPlayerFade + kFadeTarget), c.target);
    EXPECT_EQ(h.read16(p + kPlayerFade + kFadeStep), static_cast<uint32_t>(c.step) & 0xFFFFu);
    EXPECT_EQ(h.read16(p + kPlayerFade + kFadeTicksLeft), c.ticks);
  }
}

TEST(SndPlayerStop, SilencesThenReleasesThePlayer) {
  HwHarness h(all());
  set_work(h);
  h.write32(kWork + kLockCount, 2);
  h.stub(kSndPlayerSilence, 0);
  h.stub(kSndPlayerRelease, 0);
  const HwRun run = h.call(kSndPlayerStop, {5});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(h.read32(kWork + kLockCount), 2u);
  std::vector<uint32_t> targets, args;
  for (const auto& c : run.calls) {
    targets.push_back(c.target);
    args.push_back(c.a[0]);
  }
  EXPECT_EQ(targets, (std::vector<uint32_t>{kSndPlayerStopInner, kSndPlayerSilence, kSndPlayerRelease}));
  EXPECT_EQ(args, (std::vector<uint32_t>{5, 5, player(5)}));
  const auto report = h.call_restarting(kSndPlayerStop, {5});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace player_stop_and_fade_test
