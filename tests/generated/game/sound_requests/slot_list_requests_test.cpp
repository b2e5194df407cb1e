// Requests by sound id over slot lists: every wrapper's key, list and driver
// call (the list shown by the slot the driver receives), the first hit only,
// empty counts, the selectors' bit 0 against any non-zero value, the pause
// flag, the presence test's exact results and the playing test over the
// song handles.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/generated/game/sound_requests/sound_fixture.h"
#include "tests/support/hw_harness.h"

namespace slot_list_requests_test {

using namespace game_symbols;
using namespace hw::regs;
using sound_fixture::calls_to;
using sound_fixture::kArea;
using test_support::HwHarness;
using test_support::HwRun;

std::vector<const HwFunction*> all() {
  auto fns = test_support::hw_part("game/sound_requests/slot_list_requests");
  for (const HwFunction* f : test_support::hw_part("game/sound_requests/sound_start_requests")) fns.push_back(f);
  return fns;
}

// Sound 7 is held by the last slot of every list (10, 23, 32, 42) at index
// slot - 5, and by slot 22 too (index 1).
struct Rig {
  HwHarness h{all()};
  Rig() {
    sound_fixture::lay_slot_lists(h);
    sound_fixture::stub_find(h, {{{10, 7}, 5}, {{22, 7}, 1}, {{23, 7}, 18}, {{32, 7}, 27}, {{42, 7}, 37}});
    for (uint32_t t : {kSndStopRequest, kSndFadeRequest, kSndPauseRequest, kSndResumeRequest, kSndPlayRequest,
                       kSndEntryGroup, kSndStopGroup, kDiagnosticPrint})
      h.stub(t);
    h.stub(kSndWorkAddress, kArea);
  }
};

TEST(GameSlotListRequests, WrappersFixKeyListAndDriverCall) {
  struct Case {
    const char* what;
    uint32_t entry, a0, a1;
    uint32_t target, key, slot;
  } cases[] = {
      {"stop music", kStopMusic, 7, 0, kSndStopRequest, 0, 10},
      {"stop effect", kStopEffect, 7, 0, kSndStopRequest, 0, 22},
      {"stop keyed effect", kStopEffectKeyed, 0x33, 7, kSndStopRequest, 0x33, 22},
      {"stop by selector 2: even", kStopBySelector, 2, 7, kSndStopRequest, 0, 32},
      {"stop by selector 3: odd", kStopBySelector, 3, 7, kSndStopRequest, 0, 42},
      {"fade music", kFadeMusic, 7, 0, kSndFadeRequest, 0, 10},
      {"fade effect", kFadeEffect, 7, 0, kSndFadeRequest, 0, 22},
      {"fade keyed effect", kFadeEffectKeyed, 0x34, 7, kSndFadeRequest, 0x34, 22},
      {"fade by selector 0: even", kFadeBySelector, 0, 7, kSndFadeRequest, 0, 32},
      {"fade by selector 2: odd", kFadeBySelector, 2, 7, kSndFadeRequest, 0, 42},
      {"pause effect", kPauseEffect, 7, 5, kSndPauseRequest, 0, 22},
      {"resume effect", kPauseEffect, 7, 0, kSndResumeRequest, 0, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig g;
    const HwRun run = g.h.call(c.entry, {c.a0, c.a1});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    const auto driver = calls_to(run, c.target);
    ASSERT_EQ(driver.size(), 1u);
    EXPECT_EQ(driver[0].a[0], c.key);
    EXPECT_EQ(driver[0].a[1], c.slot);
    const uint32_t index = c.slot == 22 ? 1 : c.slot - 5;
    EXPECT_EQ(driver[0].a[2], index);
    if (c.target == kSndFadeRequest) {
      EXPECT_EQ(driver[0].a[3], 0u);
      EXPECT_EQ(driver[0].stack[0], 60u);
    }
    // The scan stopped at its first hit.
    EXPECT_EQ(calls_to(run, kSndFindSoundId).back().a[0], c.slot);
  }
  // The two start wrappers reach the start through the list table.
  for (uint32_t entry : {kListedSoundEntryA, kListedSoundEntryB}) {
    Rig g;
    const HwRun run = g.h.call(entry, {1, 7});
    ASSERT_TRUE(run.completed) << run.missing;
    const auto play = calls_to(run, kSndPlayRequest);
    ASSERT_EQ(play.size(), 1u);
    EXPECT_EQ(play[0].a[1], 42u);
  }
}

TEST(GameSlotListRequests, UnfoundIdsAndEmptyListsCallNoDriver) {
  struct Case {
    uint32_t entry, key, id, list, count;
  } cases[] = {{kStopListedSound, 0, 8, kEffectSlotList, 4},
               {kStopListedSound, 0, 7, kEffectSlotList, 0},
               {kFadeListedSound, 0, 0x10007u, kEffectSlotList, 4},
               {kFadeListedSound, 0, 7, kEffectSlotList, 0xFFFFFFFFu},
               {kPauseListedSound, 0, 7, kEffectSlotList, 0}};
  for (const Case& c : cases) {
    Rig g;
    const HwRun run = g.h.call(c.entry, {c.key, c.id, c.list, c.count}, {1});
    ASSERT_TRUE(run.completed) << run.missing;
    for (const auto& call : run.calls) EXPECT_EQ(call.target, kSndFindSoundId);
  }
  Rig g;
  const auto report = g.h.call_restarting(kPauseListedSound, {0, 7, kEffectSlotList, 4}, {1});
  EXPECT_GT(report.restarts, 2u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GameSlotListRequests, PresenceIsExactlyZeroOrMinusOne) {
  struct Case {
    uint32_t entry, a0, a1, want;
  } cases[] = {{kSoundPresentMusic, 7, 0, 0},          {kSoundPresentMusic, 8, 0, 0xFFFFFFFFu},
               {kSoundPresentEffect, 7, 0, 0},         {kSoundPresentBySelector, 2, 7, 0},
               {kSoundPresentBySelector, 3, 8, 0xFFFFFFFFu}};
  for (const Case& c : cases) {
    Rig g;
    const HwRun run = g.h.call(c.entry, {c.a0, c.a1});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.want);
  }
  Rig g;
  EXPECT_EQ(g.h.call(kSoundPresent, {7, kEffectSlotList, 0}).reg(v0), 0xFFFFFFFFu) << "count 0";
  EXPECT_EQ(g.h.call(kSoundPresent, {7, kEffectSlotList, 0xFFFFFFFEu}).reg(v0), 0xFFFFFFFFu) << "a negative count";
  const HwRun odd = g.h.call(kSoundPresentBySelector, {3, 7});
  EXPECT_EQ(calls_to(odd, kSndFindSoundId)[0].a[0], 40u) << "bit 0 picks the odd list";
}

TEST(GameSlotListRequests, PlayingTestLooksAtTheTenSongHandles) {
  constexpr uint32_t kHandles = kArea + 17672;
  struct Case {
    const char* what;
    int handle;  // which handle holds the sound, -1 none
    uint16_t slot, index;
    uint32_t want;
  } cases[] = {{"first handle", 0, 22, 1, 1},
               {"last handle", 9, 22, 1, 1},
               {"same slot, other index", 4, 22, 2, 0},
               {"same index, other slot", 4, 23, 1, 0},
               {"no handle", -1, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig g;
    for (uint32_t n = 0; n < 10; n++) {
      g.h.write16(kHandles + 16 * n + 2, 0xFFFF);
      g.h.write16(kHandles + 16 * n + 6, 0xFFFF);
      g.h.write32(kHandles + 16 * n + 12, 0x99);  // a key: not looked at
    }
    if (c.handle >= 0) {
      g.h.write16(kHandles + 16 * c.handle + 2, c.index);
      g.h.write16(kHandles + 16 * c.handle + 6, c.slot);
    }
    const HwRun run = g.h.call(kSoundPlayingEffect, {7});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.want);
  }
  Rig g;
  EXPECT_EQ(g.h.call(kSoundPlayingMusic, {8}).reg(v0), 0u) << "an id no list holds";
  EXPECT_TRUE(calls_to(g.h.call(kSoundPlaying, {7, kEffectSlotList, 0}), kSndWorkAddress).empty());
  const auto report = g.h.call_restarting(kSoundPlayingMusic, {7});
  EXPECT_GT(report.restarts, 2u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace slot_list_requests_test
