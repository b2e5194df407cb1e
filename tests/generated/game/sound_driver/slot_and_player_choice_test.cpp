// The searches: the slot lookup of a request (id 0 for any, sign-extended
// compares, a free slot found by (-1, -1)), the slot choice (the first free
// or finished slot, else the lowest priority of the entry's class strictly
// below the entry's) and the player choice (players 2 to 11: an idle one,
// else the first of the class whose priority is not above the entry's).
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/game/sound_driver/sound_fixture.h"

namespace slot_and_player_choice_test {

using namespace sound_fixture;
using namespace hw::regs;
using test_support::HwRun;

constexpr uint32_t kEntry = 0x80110010u;

std::vector<const HwFunction*> all() { return parts({"slot_and_player_choice"}); }

TEST(SndSlotLookup, FindsTheFirstSlotOfARequest) {
  struct Case {
    uint32_t id, bank, entry, slot;
  } cases[] = {{0, 2, 3, 1},           {5, 2, 3, 2},          {6, 2, 3, 1},          {7, 2, 3, 0xFFFFFFFFu},
               {0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0}, {0, 0x10002u, 3, 0xFFFFFFFFu}, {0, 2, 0xFFFF, 0xFFFFFFFFu},
               {0, 1, 0xFFFFFFFEu, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " " << c.bank << " " << c.entry);
    HwHarness h(all());
    set_work(h);
    free_all_slots(h);
    write_slot(h, 1, {3, 2, 3, 0, 2, 0, 6});
    write_slot(h, 2, {3, 3, 3, 0, 2, 0, 5});
    write_slot(h, 9, {3, 4, 0xFFFE, 0, 1, 0, 8});
    const HwRun run = h.call(kSndSlotLookup, {c.id, c.bank, c.entry});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.slot);
    EXPECT_EQ(run.reg(a0), c.id) << "the arguments stay in their registers";
  }
}

struct Busy {
  uint32_t priority, flags;
};

// Every slot bound to a running player, with the given priorities and flags.
void all_slots_busy(HwHarness& h, const std::vector<Busy>& busy) {
  for (uint32_t s = 0; s < kSlotCount; s++) {
    write_slot(h, s, {busy[s].priority, s, 0, 0, 0, busy[s].flags, 0});
    h.write16(player(s) + kRunningTracks, 1);
  }
}

TEST(SndSlotChoice, TakesTheFirstFreeOrFinishedSlot) {
  HwHarness h(all());
  set_work(h);
  all_slots_busy(h, std::vector<Busy>(10, {0, 0}));
  h.write16(player(1) + kRunningTracks, 0);               // slot 1: its sound has finished
  write_slot(h, 3, {0, 0xFF, 0, 0, 0, 0, 0});              // slot 3: no player
  h.write8(kEntry + kEnPriority, 0);
  const HwRun run = h.call(kSndSlotChoice, {kEntry});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 1u);
  h.write16(player(1) + kRunningTracks, 1);
  EXPECT_EQ(h.call(kSndSlotChoice, {kEntry}).reg(v0), 3u);
  write_slot(h, 2, {0, 2, 0xFFFF, 0, 0, 0, 0});            // slot 2: no entry
  EXPECT_EQ(h.call(kSndSlotChoice, {kEntry}).reg(v0), 2u);
}

TEST(SndSlotChoice, TakesTheLowestPriorityOfTheClassBelowTheEntrys) {
  struct Case {
    const char* what;
    uint32_t entry_priority, entry_flags;
    std::vector<Busy> busy;
    uint32_t slot;
  } cases[] = {
      {"the lowest of the class, the lower index of equals", 10, 2,
       {{12, 2}, {0, 0}, {0, 0}, {0, 0}, {7, 2}, {0, 0}, {3, 2}, {0, 0}, {3, 2}, {0, 0}}, 6},
      {"none strictly below", 10, 2,
       {{10, 2}, {0, 0}, {0, 0}, {0, 0}, {10, 2}, {0, 0}, {10, 2}, {0, 0}, {10, 2}, {0, 0}}, 0xFFFFFFFFu},
      {"class 0 ignores bit 0", 5, 1,
       {{9, 2}, {4, 3}, {2, 1}, {3, 0}, {9, 0}, {9, 0}, {9, 0}, {9, 0}, {9, 0}, {9, 0}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    set_work(h);
    all_slots_busy(h, c.busy);
    h.write8(kEntry + kEnPriority, c.entry_priority);
    h.write32(kEntry + kEnFlags, c.entry_flags);
    const HwRun run = h.call(kSndSlotChoice, {kEntry});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.slot);
  }
}

TEST(SndPlayerChoice, TakesAnIdlePlayerFromTwoElseTheFirstOfTheClassNotAbove) {
  struct Case {
    const char* what;
    uint32_t entry_priority, entry_flags;
    int idle;  // a player of 2..11 left idle, or -1
    std::vector<uint32_t> kinds, priorities;  // players 2..11
    uint32_t chosen;
  } cases[] = {
      {"an idle one", 9, 0, 5, std::vector<uint32_t>(10, 1), std::vector<uint32_t>(10, 99), 5},
      {"priority not above the entry's", 9, 0, -1, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
       {20, 5, 9, 0, 0, 0, 0, 0, 0, 0}, 3},
      {"equal priority is taken", 9, 0, -1, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {20, 9, 5, 0, 0, 0, 0, 0, 0, 0}, 3},
      {"class 1 takes kind 0", 9, 2, -1, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 20, 8, 0, 0, 0, 0, 0}, 6},
      {"every player of the other class", 200, 0, -1, std::vector<uint32_t>(10, 0), std::vector<uint32_t>(10, 0),
       0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    set_work(h);
    for (uint32_t p = 2; p < kPlayerCount; p++) {
      h.write16(player(p) + kRunningTracks, static_cast<int>(p) == c.idle ? 0 : 3);
      h.write8(player(p) + kKind, c.kinds[p - 2]);
      h.write8(player(p) + kPlayerPriority, c.priorities[p - 2]);
    }
    h.write8(kEntry + kEnPriority, c.entry_priority);
    h.write32(kEntry + kEnFlags, c.entry_flags);
    const HwRun run = h.call(kSndPlayerChoice, {kEntry});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.chosen);
  }
}

}  // namespace slot_and_player_choice_test
