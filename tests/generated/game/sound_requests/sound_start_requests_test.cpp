// Sound start and volume requests: the first listed slot wins, empty and
// negative counts, the exclusive groups and sound 115, the music request's
// kept volume and level, its restart and keep forms, the effect requests and
// the two-entry list table with its refusal.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/generated/game/sound_requests/sound_fixture.h"
#include "tests/support/hw_harness.h"

namespace sound_start_requests_test {

using namespace game_symbols;
using namespace hw::regs;
using sound_fixture::calls_to;
using sound_fixture::kArea;
using test_support::HwHarness;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/sound_requests/sound_start_requests"); }

// Sound 7 lives in slots 21 (index 2) and 22 (index 5); sound 9 in slot 10
// (index 1) and slot 41 (index 0); sound 115 in slot 20 (index 4). Groups
// by slot: 21 -> 32, 10 -> 48, 41 -> 16, 20 -> as the case says.
struct Rig {
  HwHarness h{all()};
  explicit Rig(uint32_t group_of_115 = 16) {
    sound_fixture::lay_slot_lists(h);
    sound_fixture::stub_find(h, {{{21, 7}, 2}, {{22, 7}, 5}, {{10, 9}, 1}, {{41, 9}, 0}, {{20, 115}, 4}});
    h.stub(kSndEntryGroup, [group_of_115](CPUState& c) {
      const uint32_t slot = c.gpr[a0];
      c.gpr[v0] = slot == 21 ? 32 : slot == 10 ? 48 : slot == 20 ? group_of_115 : 16;
    });
    h.stub(kSndStopGroup);
    h.stub(kSndPlayRequest, 0x55);
    h.stub(kSndFadeRequest, 0x66);
    h.stub(kDiagnosticPrint, 0);
  }
};

TEST(GameSoundLookup, FirstListedSlotWinsAndEmptyCountsFindNothing) {
  constexpr uint32_t kRef = 0x80140000u;
  struct Case {
    uint32_t id, count, found, slot, index;
  } cases[] = {{7, 4, 1, 21, 2}, {7, 1, 0, 0, 0}, {7, 0, 0, 0, 0}, {7, 0xFFFFFFFFu, 0, 0, 0}, {0x10007u, 4, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " " << c.count);
    Rig g;
    g.h.write32(kRef, 0xEE);
    g.h.write32(kRef + 4, 0xEE);
    const HwRun run = g.h.call(kFindSound, {kRef, c.id, kEffectSlotList, c.count});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.found);
    EXPECT_EQ(g.h.read32(kRef), c.found ? c.slot : 0xEEu);
    EXPECT_EQ(g.h.read32(kRef + 4), c.found ? c.index : 0xEEu);
    if (static_cast<int32_t>(c.count) <= 0) {
      EXPECT_TRUE(run.calls.empty());
    }
  }
}

TEST(GameSoundStart, StopsExclusiveGroupsAndSound115ThenStarts) {
  struct Case {
    const char* what;
    uint32_t id, group_of_115;
    std::vector<uint32_t> stopped;
    uint32_t slot, index;
  } cases[] = {
      {"group 32", 7, 16, {32}, 21, 2},
      {"group 16", 9, 16, {}, 41, 0},
      {"sound 115 of group 16", 115, 16, {16}, 20, 4},
      {"sound 115 of group 32", 115, 32, {32, 32}, 20, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig g(c.group_of_115);
    // Effect list, then the odd list for sound 9 (slot 41).
    const uint32_t list = c.id == 9 ? kOddSlotList : kEffectSlotList;
    const HwRun run = g.h.call(kStartSound, {0x77, c.id, 3, list}, {c.id == 9 ? 3u : 4u});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0x55u);
    std::vector<uint32_t> stopped;
    for (const auto& s : calls_to(run, kSndStopGroup)) stopped.push_back(s.a[0]);
    EXPECT_EQ(stopped, c.stopped);
    const auto play = calls_to(run, kSndPlayRequest);
    ASSERT_EQ(play.size(), 1u);
    EXPECT_EQ(play[0].a[0], 0x77u);
    EXPECT_EQ(play[0].a[1], c.slot);
    EXPECT_EQ(play[0].a[2], c.index);
    EXPECT_EQ(play[0].a[3], 3u);
    EXPECT_EQ(run.calls.back().target, kSndPlayRequest) << "the stops come first";
  }
  Rig g;
  const HwRun run = g.h.call(kStartSound, {0, 8, 0, kEffectSlotList}, {4});
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_TRUE(calls_to(run, kSndPlayRequest).empty());
  const auto report = g.h.call_restarting(kStartSound, {0, 115, 0, kEffectSlotList}, {4});
  EXPECT_GT(report.restarts, 3u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GameSoundStart, VolumeRequestFadesTheFoundSound) {
  Rig g;
  HwRun run = g.h.call(kSetSoundVolume, {5, 7, 1000, 30}, {kEffectSlotList, 4});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0x66u);
  const auto fade = calls_to(run, kSndFadeRequest);
  ASSERT_EQ(fade.size(), 1u);
  EXPECT_EQ(fade[0].a[0], 5u);
  EXPECT_EQ(fade[0].a[1], 21u);
  EXPECT_EQ(fade[0].a[2], 2u);
  EXPECT_EQ(fade[0].a[3], 1000u);
  EXPECT_EQ(fade[0].stack[0], 30u);
  run = g.h.call(kSetSoundVolume, {5, 8, 1000, 30}, {kEffectSlotList, 4});
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_TRUE(calls_to(run, kSndFadeRequest).empty());
}

TEST(GameMusicRequest, KeepsTheVolumeAndSetsTheStartedMusicsLevel) {
  struct Case {
    uint32_t volume, level;
  } cases[] = {{127, 3584}, {64, 1806}, {1, 28}, {0, 0}, {0xFFFFFFFFu, 0xFFFFFFE4u}};
  for (const Case& c : cases) {
    for (uint32_t flag : {0u, 1u}) {
      SCOPED_TRACE(testing::Message() << c.volume << " flag " << flag);
      Rig g;
      const HwRun run = g.h.call(flag ? kMusicKeep : kMusicRestart, {9, c.volume});
      ASSERT_TRUE(run.completed) << run.missing;
      EXPECT_TRUE(run.kept.empty()) << run.kept[0];
      EXPECT_EQ(g.h.read16(kArea + 17948), c.volume & 0xFFFFu);
      const auto play = calls_to(run, kSndPlayRequest);
      ASSERT_EQ(play.size(), 1u);
      EXPECT_EQ(play[0].a[0], 0u);
      EXPECT_EQ(play[0].a[1], 10u) << "the music slot list";
      EXPECT_EQ(play[0].a[3], flag);
      const auto fade = calls_to(run, kSndFadeRequest);
      ASSERT_EQ(fade.size(), 1u);
      EXPECT_EQ(fade[0].a[1], 10u);
      EXPECT_EQ(fade[0].a[3], c.level);
      EXPECT_EQ(fade[0].stack[0], 1u);
      EXPECT_EQ(run.reg(v0), 0x66u);
    }
  }
  // Not found: the volume is still kept, nothing is started.
  Rig g;
  const HwRun run = g.h.call(kMusicRequest, {7, 50, 0});
  EXPECT_EQ(g.h.read16(kArea + 17948), 50u);
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_TRUE(calls_to(run, kSndPlayRequest).empty());
}

TEST(GameMusicRequest, KeptVolumeFormsUseTheSoundArea) {
  for (bool keep : {false, true}) {
    Rig g;
    g.h.write16(kArea + 17948, 127);
    HwRun run;
    if (keep) {
      g.h.cpu().gpr[v0] = kArea;
      run = g.h.call(kMusicKeepDefaultVolume, {9});
    } else {
      run = g.h.call(kMusicDefaultVolumeEntry, {9});
    }
    ASSERT_TRUE(run.completed) << run.missing;
    const auto play = calls_to(run, kSndPlayRequest);
    ASSERT_EQ(play.size(), 1u);
    EXPECT_EQ(play[0].a[3], keep ? 1u : 0u);
    EXPECT_EQ(calls_to(run, kSndFadeRequest)[0].a[3], 3584u);
    const auto report = g.h.call_restarting(kMusicDefaultVolumeEntry, {9});
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

TEST(GameEffectRequests, EffectListKeysAndTheListTable) {
  struct Case {
    uint32_t entry, a0, a1, key, slot;
    bool started;
  } cases[] = {
      {kEffectRequest, 7, 0, 0, 21, true},
      {kEffectRequestKeyed, 0x42, 7, 0x42, 21, true},
      {kStartListedSound, 1, 9, 0, 41, true},
      {kStartListedSound, 0, 9, 0, 0, false},  // the even list does not hold it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.entry << " " << c.a0);
    Rig g;
    const HwRun run = g.h.call(c.entry, {c.a0, c.a1, 0x99});
    ASSERT_TRUE(run.completed) << run.missing;
    const auto play = calls_to(run, kSndPlayRequest);
    ASSERT_EQ(play.size(), c.started ? 1u : 0u);
    if (c.started) {
      EXPECT_EQ(play[0].a[0], c.key);
      EXPECT_EQ(play[0].a[1], c.slot);
      EXPECT_EQ(play[0].a[3], 0u) << "start flag 0 whatever a2 held";
    }
  }
  Rig g;
  const HwRun run = g.h.call(kStartListedSound, {2, 9});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0u);
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].target, kDiagnosticPrint);
  EXPECT_EQ(run.calls[0].a[0], 0x8001041Cu);
  EXPECT_EQ(run.calls[0].a[1], 2u);
  EXPECT_EQ(run.calls[0].a[2], 1u);
}

}  // namespace sound_start_requests_test
