// The voice pool: the lists (head, tail, unlink, membership), the pool's
// order after building, a channel taking and giving back voices (the three
// masks, the refusals), the choice of a voice (free head, released head, the
// search along voice 0's list) and the reclaim of silent released voices.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/game/sound_driver/sound_fixture.h"

namespace voice_pool_test {

using namespace sound_fixture;
using namespace hw::regs;
using test_support::HwRun;

constexpr uint32_t kHead = 0x80110000u;

std::vector<const HwFunction*> all() { return parts({"voice_pool"}); }

std::vector<uint32_t> voices(std::initializer_list<uint32_t> v) {
  std::vector<uint32_t> out;
  for (uint32_t i : v) out.push_back(voice(i));
  return out;
}

struct Rig {
  HwHarness h{all()};
  Rig() {
    set_work(h);
    for (uint32_t v = 0; v < kVoiceCount; v++) h.write8(voice(v) + kVoNumber, v);
  }
};

TEST(SndVoicePool, ListOperations) {
  Rig g;
  ASSERT_TRUE(g.h.call(kSndVoiceAppend, {kHead, voice(3)}).completed);
  ASSERT_TRUE(g.h.call(kSndVoiceAppend, {kHead, voice(5)}).completed);
  ASSERT_TRUE(g.h.call(kSndVoicePush, {kHead, voice(1)}).completed);
  EXPECT_EQ(chain(g.h, g.h.read32(kHead)), voices({1, 3, 5}));
  EXPECT_EQ(g.h.read32(voice(5) + kPrev), voice(3));
  EXPECT_EQ(g.h.call(kSndVoiceOnChain, {voice(1), voice(5)}).reg(v0), 1u);
  EXPECT_EQ(g.h.call(kSndVoiceOnList, {voice(1), voice(6)}).reg(v0), 0u);
  EXPECT_EQ(g.h.call(kSndVoiceOnChain, {0, 0}).reg(v0), 0u);
  ASSERT_TRUE(g.h.call(kSndVoiceUnlink, {kHead, voice(3)}).completed);
  EXPECT_EQ(chain(g.h, g.h.read32(kHead)), voices({1, 5}));
  EXPECT_EQ(g.h.read32(voice(3) + kNext), 0u);
}

TEST(SndVoicePool, TheBuiltPoolHandsOutVoicesInOrder) {
  Rig g;
  ASSERT_TRUE(g.h.call(kSndBuildFreeVoices, {kWork + kFreeVoices}).completed);
  std::vector<uint32_t> all_voices;
  for (uint32_t v = 0; v < kVoiceCount; v++) all_voices.push_back(voice(v));
  EXPECT_EQ(list(g.h, kFreeVoices), all_voices);
  EXPECT_EQ(g.h.call(kSndVoiceIsFree, {voice(23)}).reg(v0), 1u);
  EXPECT_EQ(g.h.call(kSndTakeVoice, {5}).reg(v0), voice(0));
  const auto report = g.h.call_restarting(kSndBuildFreeVoices, {kWork + kFreeVoices});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SndVoicePool, AChannelTakesAndGivesBackAVoice) {
  Rig g;
  const uint32_t ch = channel(3, 4);
  g.h.write32(ch + kChPlayer, player(3));
  link(g.h, kWork + kFreeVoices, voices({0, 1}));
  link(g.h, kWork + kReleasedVoices, voices({7, 8}));
  for (uint32_t v : {1u, 8u}) {
    const HwRun run = g.h.call(kSndGiveVoice, {ch, voice(v)});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(g.h.read32(voice(v) + kVoChannel), ch);
  }
  EXPECT_EQ(list(g.h, kFreeVoices), voices({0}));
  EXPECT_EQ(list(g.h, kReleasedVoices), voices({7}));
  EXPECT_EQ(chain(g.h, g.h.read32(ch + kChVoiceList)), voices({8, 1}));
  for (uint32_t mask : {g.h.read32(kWork + kVoiceMask), g.h.read32(player(3) + kPlayerVoiceMask),
                        g.h.read32(ch + kChVoiceMask)})
    EXPECT_EQ(mask, 0x102u);
  EXPECT_EQ(g.h.call(kSndGiveVoice, {channel(0, 0), voice(8)}).reg(v0), 0xFFFFFFFFu) << "already held";
  // Given back: to the released list's tail, its bits cleared.
  EXPECT_EQ(g.h.call(kSndVoiceDetach, {channel(0, 0), voice(8)}).reg(v0), 0xFFFFFFFFu) << "another channel's";
  EXPECT_EQ(g.h.call(kSndVoiceDetach, {ch, voice(0)}).reg(v0), 0xFFFFFFFFu) << "a free voice";
  const HwRun run = g.h.call(kSndVoiceDetach, {ch, voice(8)});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(list(g.h, kReleasedVoices), voices({7, 8}));
  EXPECT_EQ(chain(g.h, g.h.read32(ch + kChVoiceList)), voices({1}));
  EXPECT_EQ(g.h.read32(voice(8) + kVoChannel), 0u);
  EXPECT_EQ(g.h.read32(ch + kChVoiceMask), 0x2u);
  EXPECT_EQ(g.h.read32(kWork + kVoiceMask), 0x2u);
}

TEST(SndVoicePool, TheChoiceTakesTheFreeHeadTheReleasedHeadOrSearches) {
  struct Case {
    const char* what;
    std::vector<uint32_t> free, released;
    uint32_t priority, chosen;
  } cases[] = {
      {"the free head", {4, 2}, {9}, 5, voice(4)},
      {"the released head, released longest ago", {}, {9, 3}, 5, voice(9)},
      {"the lowest priority below the note's, the first of equals", {}, {}, 5, voice(6)},
      {"the smallest gate of the note's own priority", {}, {}, 3, voice(11)},
      {"none of lower or equal priority", {}, {}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig g;
    std::vector<uint32_t> f, r;
    for (uint32_t v : c.free) f.push_back(voice(v));
    for (uint32_t v : c.released) r.push_back(voice(v));
    link(g.h, kWork + kFreeVoices, f);
    link(g.h, kWork + kReleasedVoices, r);
    // Voice 0's channel list: 0, 6, 11, 12 (priorities 4, 3, 3, 3; gates 9, 9, 4, 4); voice 13 elsewhere.
    link(g.h, channel(0, 0) + kChVoiceList, voices({0, 6, 11, 12}));
    const uint32_t prio[][3] = {{0, 4, 9}, {6, 3, 9}, {11, 3, 4}, {12, 3, 4}, {13, 0, 0}};
    for (const auto& p : prio) {
      g.h.write8(voice(p[0]) + kVoPriority, p[1]);
      g.h.write32(voice(p[0]) + kVoDuration, p[2]);
    }
    const HwRun run = g.h.call(kSndTakeVoice, {c.priority});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.chosen);
    if (c.free.empty() && c.released.empty()) {
      const auto report = g.h.call_restarting(kSndTakeVoice, {c.priority});
      EXPECT_TRUE(report.differences.empty()) << report.differences[0];
    }
  }
}

TEST(SndVoicePool, TheReclaimFreesSilentReleasedVoicesInReleaseOrder) {
  Rig g;
  link(g.h, kWork + kFreeVoices, voices({1}));
  link(g.h, kWork + kReleasedVoices, voices({5, 3, 9, 4}));
  g.h.stub(kSpuVoiceStatus, [&](CPUState& c) {
    for (uint32_t v = 0; v < kVoiceCount; v++) g.h.write8(c.gpr[a0] + v, (v == 3 || v == 4) ? 2 : 0);
  });
  HwRun run = g.h.call(kSndReclaimVoices);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(list(g.h, kFreeVoices), voices({1, 5, 9}));
  EXPECT_EQ(list(g.h, kReleasedVoices), voices({3, 4}));
  g.h.write32(kWork + kReleasedVoices, 0);
  run = g.h.call(kSndReclaimVoices);
  EXPECT_TRUE(run.calls.empty()) << "no released voice, no status asked";
  Rig r;
  link(r.h, kWork + kReleasedVoices, voices({5, 3}));
  r.h.stub(kSpuVoiceStatus, 0);
  const auto report = r.h.call_restarting(kSndReclaimVoices);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace voice_pool_test
