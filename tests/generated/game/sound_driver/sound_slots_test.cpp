// Sound slots: the free state the reset writes, the release (a free slot
// left exactly as it was; a bound one has its player stopped, then is
// reset), the player of a request and the playing-state query (bit 1 of the
// player's flags, as 1).
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/game/sound_driver/sound_fixture.h"

namespace sound_slots_test {

using namespace sound_fixture;
using namespace hw::regs;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return parts({"sound_slots", "slot_and_player_choice"}); }

TEST(SndSlots, TheResetWritesTheFreeState) {
  HwHarness h(all());
  write_slot(h, 4, {1, 2, 3, 4, 5, 6, 7});
  const HwRun run = h.call(kSndSlotReset, {slot(4)});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
  EXPECT_TRUE(read_slot(h, 4) == kFreeSlot);
}

TEST(SndSlots, TheReleaseStopsABoundSlotsPlayerAndLeavesAFreeSlotAlone) {
  HwHarness h(all());
  set_work(h);
  h.stub(kSndPlayerStop, 0);
  const SlotFields unbound{7, 0xFF, 3, 9, 2, 0x55, 12};
  write_slot(h, 1, unbound);
  HwRun run = h.call(kSndSlotRelease, {slot(1)});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.calls.empty());
  EXPECT_TRUE(read_slot(h, 1) == unbound) << "nothing is reset";
  write_slot(h, 2, {7, 6, 3, 9, 2, 0x55, 12});  // bound, whether its player runs or not
  run = h.call(kSndSlotRelease, {slot(2)});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].target, kSndPlayerStop);
  EXPECT_EQ(run.calls[0].a[0], 6u);
  EXPECT_EQ(run.calls[1].target, kSndSlotReset);
  EXPECT_EQ(run.calls[1].a[0], slot(2));
  EXPECT_TRUE(read_slot(h, 2) == kFreeSlot);
  write_slot(h, 2, {7, 6, 3, 9, 2, 0x55, 12});
  const auto report = h.call_restarting(kSndSlotRelease, {slot(2)});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SndSlots, ThePlayingQueryReadsTheRunningBitOfTheRequestsPlayer) {
  struct Case {
    const char* what;
    uint32_t id, bank, entry, player, playing;
  } cases[] = {
      {"id 0: the first slot of the pair", 0, 1, 2, player(3), 1},
      {"exact id", 6, 1, 2, player(8), 0},
      {"no slot", 7, 1, 2, 0, 0},
      {"no player", 0, 1, 5, 0, 0},
      {"bit 1 only, as 1", 0, 2, 0, player(4), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    set_work(h);
    free_all_slots(h);
    write_slot(h, 0, {5, 3, 2, 0, 1, 0, 5});
    write_slot(h, 1, {5, 8, 2, 0, 1, 0, 6});
    write_slot(h, 2, {5, 0xFF, 5, 0, 1, 0, 0});
    write_slot(h, 3, {5, 4, 0, 0, 2, 0, 0});
    h.write32(player(3) + kPlayerFlags, 0x3);
    h.write32(player(8) + kPlayerFlags, 0x5);
    h.write32(player(4) + kPlayerFlags, 0xE);
    HwRun run = h.call(kSndRequestPlayer, {c.id, c.bank, c.entry});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.player);
    run = h.call(kSndRequestPlaying, {c.id, c.bank, c.entry});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.playing);
    EXPECT_EQ(h.read32(kWork + kLockCount), 0u);
  }
}

}  // namespace sound_slots_test
