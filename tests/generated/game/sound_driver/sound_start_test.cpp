// The play request: a new sound bound to the first free slot and an idle
// player, both filled from the bank entry; a kept running sound untouched;
// a bound slot restarted; the choices' refusals changing nothing; a refused
// set-up leaving the slot and the player's old slot free.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/game/sound_driver/sound_fixture.h"

namespace sound_start_test {

using namespace sound_fixture;
using namespace hw::regs;
using test_support::HwRun;

constexpr uint32_t kEntries = 0x80110004u, kSequence = 0x80115000u;
constexpr uint32_t kBank = 1, kEntry = 2;

std::vector<const HwFunction*> all() { return parts({"sound_start", "slot_and_player_choice", "sound_slots"}); }

struct Rig {
  HwHarness h{all()};
  uint32_t setup_result = 0;
  explicit Rig(uint32_t flags = 2) {
    set_work(h);
    free_all_slots(h);
    h.write32(bank_row(kBank) + kBankEntries, kEntries);
    const uint32_t e = kEntries + kEntrySize * kEntry;
    h.write32(e + kEnData, kSequence);
    h.write8(e + kEnPriority, 9);
    h.write8(e + kEnToneBank, 3);
    h.write8(e + kEnDrumToneBank, 4);
    h.write8(e + kEnByte7, 5);
    h.write16(e + kEnGroup, 0x30);
    h.write32(e + kEnFlags, flags);
    // The player stop clears the record; the set-up's start makes it run.
    h.stub(kSndPlayerStop, [this](CPUState& c) {
      const uint32_t p = player(c.gpr[a0]);
      h.write32(p + kOwnerSlot, 0);
      h.write16(p + kRunningTracks, 0);
      h.write32(p + kPlayerFlags, 0);
    });
    h.stub(kSndPlayerSetUpLocked, [this](CPUState& c) { c.gpr[v0] = setup_result; });
    h.stub(kSndPlayerStart, [this](CPUState& c) { h.write16(player(c.gpr[a0]) + kRunningTracks, 1); });
  }
  std::vector<uint32_t> calls_to(const HwRun& run, uint32_t target) {
    std::vector<uint32_t> out;
    for (const auto& c : run.calls)
      if (c.target == target) out.push_back(c.a[0]);
    return out;
  }
};

TEST(SndPlayRequest, BindsAFreeSlotAndAnIdlePlayerAndStartsTheSequence) {
  for (uint32_t flags : {2u, 0u}) {
    SCOPED_TRACE(flags);
    Rig g(flags);
    HwRun run = g.h.call(kSndPlayRequestInner, {77, kBank, kEntry, 0});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0x30u) << "the entry's group";
    EXPECT_TRUE(read_slot(g.h, 0) == (SlotFields{9, 2, kEntry, 0x30, kBank, flags, 77}));
    EXPECT_EQ(g.h.read32(player(2) + kOwnerSlot), slot(0));
    EXPECT_EQ(g.h.read8(player(2) + kPlayerPriority), 9u);
    EXPECT_EQ(g.h.read8(player(2) + kKind), flags & 2 ? 0u : 1u);
    for (const auto& c : run.calls)
      if (c.target == kSndPlayerSetUpLocked) {
        EXPECT_EQ(c.a[0], 2u);
        EXPECT_EQ(c.a[1], kSequence);
        EXPECT_EQ(c.a[2], 3u);
        EXPECT_EQ(c.a[3], 4u);
        EXPECT_EQ(c.stack[0], 5u);
      }
    EXPECT_EQ(g.calls_to(run, kSndPlayerStart), (std::vector<uint32_t>{2}));
    // Through the locked entry point: a second request restarts the bound slot.
    run = g.h.call(kSndPlayRequest, {77, kBank, kEntry, 0});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0u) << "the count it read, minus 1";
    EXPECT_EQ(g.h.read32(kWork + kLockCount), 0u);
    EXPECT_EQ(g.calls_to(run, kSndPlayerStop), (std::vector<uint32_t>{2})) << "its old player stopped once";
    // Player 2 still counted as running when the choice ran: the next idle one plays it.
    EXPECT_TRUE(read_slot(g.h, 0) == (SlotFields{9, 3, kEntry, 0x30, kBank, flags, 77}));
    EXPECT_EQ(g.h.read32(player(3) + kOwnerSlot), slot(0));
  }
  Rig g;
  const auto report = g.h.call_restarting(kSndPlayRequestInner, {77, kBank, kEntry, 0});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SndPlayRequest, KeepLeavesARunningSoundAndRestartsOneNotYetRunning) {
  for (uint32_t running_bit : {2u, 0u}) {
    SCOPED_TRACE(running_bit);
    Rig g;
    write_slot(g.h, 3, {9, 5, kEntry, 0x30, kBank, 2, 0});
    g.h.write32(player(5) + kOwnerSlot, slot(3));
    g.h.write16(player(5) + kRunningTracks, 1);
    g.h.write32(player(5) + kPlayerFlags, 1 | running_bit);
    const HwRun run = g.h.call(kSndPlayRequestInner, {0, kBank, kEntry, 1});
    ASSERT_TRUE(run.completed) << run.missing;
    if (running_bit) {
      EXPECT_EQ(run.reg(v0), 1u);
      EXPECT_TRUE(g.calls_to(run, kSndPlayerSetUpLocked).empty());
      EXPECT_EQ(g.h.read32(player(5) + kOwnerSlot), slot(3));
    } else {
      // Id 0 reuses the slot; the player choice takes the first idle player.
      EXPECT_EQ(g.calls_to(run, kSndPlayerSetUpLocked), (std::vector<uint32_t>{2}));
      EXPECT_TRUE(read_slot(g.h, 3) == (SlotFields{9, 2, kEntry, 0x30, kBank, 2, 0}));
      EXPECT_EQ(g.h.read32(player(5) + kOwnerSlot), 0u) << "the slot's old player stopped";
    }
  }
}

TEST(SndPlayRequest, RefusedChoicesChangeNothing) {
  for (bool slots_busy : {true, false}) {
    SCOPED_TRACE(slots_busy);
    Rig g;
    for (uint32_t p = 0; p < kPlayerCount; p++) {
      g.h.write16(player(p) + kRunningTracks, 1);
      g.h.write8(player(p) + kKind, 1);  // the other class: no player may be taken
      g.h.write8(player(p) + kPlayerPriority, 0);
    }
    if (slots_busy)
      for (uint32_t s = 0; s < kSlotCount; s++) write_slot(g.h, s, {200, s, 0, 0, 0, 2, 0});
    const std::vector<uint8_t> before = g.h.read_bytes(kWork, kSize);
    const HwRun run = g.h.call(kSndPlayRequestInner, {77, kBank, kEntry, 0});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
    EXPECT_TRUE(g.calls_to(run, kSndPlayerStop).empty());
    EXPECT_TRUE(g.h.read_bytes(kWork, kSize) == before);
  }
}

TEST(SndPlayRequest, ARefusedSetUpLeavesTheSlotAndThePlayersOldSlotFree) {
  Rig g;
  g.setup_result = 1;
  // Players 2..11 all busy; player 4 (same class, priority 9) is taken from slot 6.
  for (uint32_t p = 2; p < kPlayerCount; p++) {
    g.h.write16(player(p) + kRunningTracks, 1);
    g.h.write8(player(p) + kKind, p == 4 ? 0 : 1);
    g.h.write8(player(p) + kPlayerPriority, 9);
  }
  write_slot(g.h, 6, {9, 4, 7, 0, 0, 2, 3});
  g.h.write32(player(4) + kOwnerSlot, slot(6));
  const HwRun run = g.h.call(kSndPlayRequestInner, {77, kBank, kEntry, 0});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 1u);
  EXPECT_EQ(g.calls_to(run, kSndPlayerSetUpLocked), (std::vector<uint32_t>{4}));
  EXPECT_TRUE(g.calls_to(run, kSndPlayerStart).empty());
  EXPECT_TRUE(read_slot(g.h, 0) == kFreeSlot);
  EXPECT_TRUE(read_slot(g.h, 6) == kFreeSlot);
  EXPECT_EQ(g.h.read32(player(4) + kOwnerSlot), 0u);
}

}  // namespace sound_start_test
