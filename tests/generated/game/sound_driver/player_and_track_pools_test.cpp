// The player and track pools: push, unlink and the membership walk (both
// sets), the free lists built in index order, the player moves and the
// track attach and detach, each idempotent.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/game/sound_driver/sound_fixture.h"

namespace player_and_track_pools_test {

using namespace sound_fixture;
using namespace hw::regs;
using test_support::HwRun;

constexpr uint32_t kHead = 0x80110000u;

std::vector<const HwFunction*> all() { return parts({"player_and_track_pools"}); }

struct Set {
  const char* what;
  uint32_t push, unlink, walk;
  uint32_t (*record)(uint32_t);
} const kSets[] = {{"players", kSndPlayerPush, kSndPlayerUnlink, kSndPlayerOnChain, player},
                   {"tracks", kSndTrackPush, kSndTrackUnlink, kSndTrackOnChain, track}};

TEST(SndPools, PushLinksTheNewRecordFirst) {
  for (const Set& set : kSets) {
    SCOPED_TRACE(set.what);
    HwHarness h(all());
    h.write32(kHead, 0);
    h.write32(set.record(1) + kPrev, 0x1111);
    h.write32(set.record(1) + kNext, 0x2222);
    ASSERT_TRUE(h.call(set.push, {kHead, set.record(1)}).completed);
    EXPECT_EQ(chain(h, h.read32(kHead)), (std::vector<uint32_t>{set.record(1)}));
    EXPECT_EQ(h.read32(set.record(1) + kPrev), 0u);
    ASSERT_TRUE(h.call(set.push, {kHead, set.record(2)}).completed);
    EXPECT_EQ(chain(h, h.read32(kHead)), (std::vector<uint32_t>{set.record(2), set.record(1)}));
    EXPECT_EQ(h.read32(set.record(1) + kPrev), set.record(2));
  }
}

TEST(SndPools, UnlinkJoinsTheNeighboursAndClearsBothLinks) {
  struct Case {
    std::vector<uint32_t> before;
    uint32_t gone;
    std::vector<uint32_t> after;
  } cases[] = {{{1}, 1, {}}, {{1, 2, 3}, 1, {2, 3}}, {{1, 2, 3}, 2, {1, 3}}, {{1, 2, 3}, 3, {1, 2}}};
  for (const Set& set : kSets) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << set.what << " " << c.gone);
      HwHarness h(all());
      std::vector<uint32_t> before, after;
      for (uint32_t i : c.before) before.push_back(set.record(i));
      for (uint32_t i : c.after) after.push_back(set.record(i));
      link(h, kHead, before);
      ASSERT_TRUE(h.call(set.unlink, {kHead, set.record(c.gone)}).completed);
      EXPECT_EQ(chain(h, h.read32(kHead)), after);
      if (!after.empty()) {
        EXPECT_EQ(h.read32(after.front() + kPrev), 0u);
        EXPECT_EQ(h.read32(after.back() + kNext), 0u);
        for (size_t i = 1; i < after.size(); i++) EXPECT_EQ(h.read32(after[i] + kPrev), after[i - 1]);
      }
      EXPECT_EQ(h.read32(set.record(c.gone) + kPrev), 0u);
      EXPECT_EQ(h.read32(set.record(c.gone) + kNext), 0u);
    }
  }
}

TEST(SndPools, TheWalkFindsARecordThroughItsFoundReturn) {
  for (const Set& set : kSets) {
    SCOPED_TRACE(set.what);
    HwHarness h(all());
    link(h, kHead, {set.record(4), set.record(5), set.record(6)});
    const uint32_t found = set.walk == kSndPlayerOnChain ? kSndPlayerOnChainFound : kSndTrackOnChainFound;
    HwRun run = h.call(set.walk, {set.record(4), set.record(6)});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 1u);
    EXPECT_EQ(h.call(set.walk, {set.record(4), set.record(7)}).reg(v0), 0u);
    EXPECT_EQ(h.call(set.walk, {0, 0}).reg(v0), 0u) << "an empty chain holds nothing, not even 0";
    run = h.call(found, {0x1234, 5});
    EXPECT_EQ(run.reg(a0), 0x1234u);
    const auto report = h.call_restarting(set.walk, {set.record(4), set.record(6)});
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

TEST(SndPools, TheFreeListsAreBuiltInIndexOrder) {
  HwHarness h(all());
  set_work(h);
  h.write32(kWork + kFreePlayers, 0x1234);
  ASSERT_TRUE(h.call(kSndBuildFreePlayers, {kWork + kFreePlayers}).completed);
  ASSERT_TRUE(h.call(kSndBuildFreeTracks, {kWork + kFreeTracks}).completed);
  std::vector<uint32_t> players, tracks;
  for (uint32_t p = 0; p < kPlayerCount; p++) players.push_back(player(p));
  for (uint32_t k = 0; k < kTrackCount; k++) tracks.push_back(track(k));
  EXPECT_EQ(list(h, kFreePlayers), players);
  EXPECT_EQ(list(h, kFreeTracks), tracks);
  const auto report = h.call_restarting(kSndBuildFreePlayers, {kWork + kFreePlayers});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SndPools, PlayerMovesAreIdempotent) {
  HwHarness h(all());
  set_work(h);
  link(h, kWork + kFreePlayers, {player(0), player(1), player(2)});
  link(h, kWork + kActivePlayers, {player(5)});
  ASSERT_TRUE(h.call(kSndPlayerIntoUse, {player(1)}).completed);
  EXPECT_EQ(list(h, kFreePlayers), (std::vector<uint32_t>{player(0), player(2)}));
  EXPECT_EQ(list(h, kActivePlayers), (std::vector<uint32_t>{player(1), player(5)}));
  ASSERT_TRUE(h.call(kSndPlayerIntoUse, {player(5)}).completed);
  EXPECT_EQ(list(h, kActivePlayers), (std::vector<uint32_t>{player(1), player(5)})) << "no second entry";
  ASSERT_TRUE(h.call(kSndPlayerIntoUse, {player(9)}).completed);  // on neither list
  EXPECT_EQ(list(h, kActivePlayers), (std::vector<uint32_t>{player(9), player(1), player(5)}));
  ASSERT_TRUE(h.call(kSndPlayerOutOfUse, {player(1)}).completed);
  EXPECT_EQ(list(h, kActivePlayers), (std::vector<uint32_t>{player(9), player(5)}));
  EXPECT_EQ(list(h, kFreePlayers), (std::vector<uint32_t>{player(1), player(0), player(2)}));
  EXPECT_EQ(h.call(kSndPlayerIsActive, {player(5)}).reg(v0), 1u);
  EXPECT_EQ(h.call(kSndPlayerIsFree, {player(5)}).reg(v0), 0u);
  const auto report = h.call_restarting(kSndPlayerOutOfUse, {player(9)});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SndPools, AttachAndDetachMoveATrackOnceAndClearItsWords) {
  HwHarness h(all());
  set_work(h);
  link(h, kWork + kFreeTracks, {track(0), track(1), track(2)});
  const uint32_t p = player(3);
  for (uint32_t w : {kTrPlayer, kTrStart, kTrWord20, kTrReadPtr}) h.write32(track(1) + w, 0x5555);
  for (int twice = 0; twice < 2; twice++) ASSERT_TRUE(h.call(kSndTrackAttach, {p, track(1)}).completed);
  EXPECT_EQ(list(h, kFreeTracks), (std::vector<uint32_t>{track(0), track(2)}));
  EXPECT_EQ(chain(h, h.read32(p + kTrackList)), (std::vector<uint32_t>{track(1)}));
  EXPECT_EQ(h.read32(track(1) + kTrPlayer), p);
  for (uint32_t w : {kTrStart, kTrWord20, kTrReadPtr}) EXPECT_EQ(h.read32(track(1) + w), 0u);
  ASSERT_TRUE(h.call(kSndTrackDetach, {p, track(1)}).completed);
  EXPECT_EQ(list(h, kFreeTracks), (std::vector<uint32_t>{track(1), track(0), track(2)}));
  EXPECT_EQ(h.read32(p + kTrackList), 0u);
  // A track already free and not on the player's list: only its words change.
  h.write32(track(0) + kTrPlayer, p);
  h.write32(track(0) + kTrStart, 0x77);
  ASSERT_TRUE(h.call(kSndTrackDetach, {p, track(0)}).completed);
  EXPECT_EQ(list(h, kFreeTracks), (std::vector<uint32_t>{track(1), track(0), track(2)}));
  EXPECT_EQ(h.read32(track(0) + kTrPlayer), 0u);
  EXPECT_EQ(h.read32(track(0) + kTrStart), 0u);
  const auto report = h.call_restarting(kSndTrackAttach, {p, track(2)});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace player_and_track_pools_test
