// Pause and resume: a sequence sound through the sequencer's player pause
// and resume; a direct sound's voices keyed off (once, records kept) and
// keyed on again from their records with the pitch bend after each; the
// reaches of one request, a bank (the first slot of each entry) and every
// playing sound (finished and free slots passed over).
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/game/sound_driver/sound_fixture.h"

namespace sound_pause_test {

using namespace sound_fixture;
using namespace hw::regs;
using test_support::HwRun;

constexpr uint32_t kDirect = 1;

std::vector<const HwFunction*> all() { return parts({"sound_pause", "slot_and_player_choice"}); }

struct Rig {
  HwHarness h;
  explicit Rig(std::vector<const HwFunction*> fns = all()) : h(std::move(fns)) {
    set_work(h);
    free_all_slots(h);
    for (uint32_t v = 0; v < kVoiceCount; v++) {
      const uint32_t vo = voice(v);
      h.write8(vo + kVoNumber, v);
      h.write8(vo + kVoNote, 40 + v);
      h.write8(vo + kVoVolLeft, 100 + v);
      h.write8(vo + kVoVolRight, 50 + v);
      h.write8(vo + kVoSrcBank, 1);
      h.write8(vo + kVoSrcProgram, 10 + v);
      h.write8(vo + kVoSrcTone, 200 + v);
      h.write16(vo + kVoBend, v == 6 ? 0xFFF0u : 64 + v);
    }
    for (uint32_t target : {kSndPlayerPause, kSndPlayerResume, kSpuKeyOffVoice, kSpuKeyOnVoice, kSpuPitchBendVoice})
      h.stub(target, 0);
  }
  // Slot s plays on player p with the given flags and voice mask.
  void play(uint32_t s, uint32_t p, uint32_t flags, uint32_t mask, uint32_t entry = 0, uint32_t id = 0) {
    write_slot(h, s, {5, p, entry, 0, 1, flags, id});
    h.write16(player(p) + kRunningTracks, 1);
    h.write32(player(p) + kPlayerVoiceMask, mask);
  }
  static std::vector<uint32_t> targets(const HwRun& run) {
    std::vector<uint32_t> out;
    for (const auto& c : run.calls) out.push_back(c.target);
    return out;
  }
};

TEST(SndPause, ASequenceSoundGoesThroughTheSequencersPause) {
  Rig g;
  g.play(2, 4, 0, 0x11);
  const HwRun run = g.h.call(kSndPauseSlot, {slot(2)});
  ASSERT_TRUE(run.completed) << run.missing;
  ASSERT_EQ(Rig::targets(run), (std::vector<uint32_t>{kSndPlayerPause}));
  EXPECT_EQ(run.calls[0].a[0], 4u);
  EXPECT_EQ(g.h.read32(player(4) + kPlayerFlags), 0u);
  write_slot(g.h, 3, {5, 0xFF, 0, 0, 1, kDirect, 0});
  EXPECT_TRUE(g.h.call(kSndPauseSlot, {slot(3)}).calls.empty()) << "no player, no call";
}

TEST(SndPause, ADirectSoundKeysItsVoicesOffOnce) {
  Rig g;
  g.play(2, 4, kDirect | 2, 0x00000019u);
  g.h.write32(player(4) + kPlayerFlags, 0x3);
  HwRun run = g.h.call(kSndPauseSlot, {slot(2)});
  ASSERT_TRUE(run.completed) << run.missing;
  std::vector<uint32_t> keyed_off;
  for (const auto& c : run.calls) {
    EXPECT_EQ(c.target, kSpuKeyOffVoice);
    keyed_off.push_back(c.a[0]);
  }
  EXPECT_EQ(keyed_off, (std::vector<uint32_t>{0, 3, 4}));
  EXPECT_EQ(g.h.read32(player(4) + kPlayerFlags), 0x7u);
  EXPECT_EQ(g.h.read32(player(4) + kPlayerVoiceMask), 0x19u);
  EXPECT_EQ(g.h.read8(voice(3) + kVoNote), 43u) << "the records stay";
  run = g.h.call(kSndPauseSlot, {slot(2)});
  EXPECT_TRUE(run.calls.empty()) << "already paused";
  // An empty mask: the bit is set, no SPU call.
  g.play(5, 7, kDirect, 0);
  run = g.h.call(kSndPauseSlot, {slot(5)});
  EXPECT_TRUE(run.calls.empty());
  EXPECT_EQ(g.h.read32(player(7) + kPlayerFlags), 4u);
  g.play(6, 8, kDirect, 0x800001u);
  const auto report = g.h.call_restarting(kSndPauseSlot, {slot(6)});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SndResume, ADirectSoundKeysEachVoiceOnFromItsRecordThenBendsIt) {
  Rig g;
  g.play(1, 3, kDirect, 0x42);
  g.h.write32(player(3) + kPlayerFlags, 4);
  const HwRun run = g.h.call(kSndResumeSlot, {slot(1)});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  ASSERT_EQ(Rig::targets(run), (std::vector<uint32_t>{kSndPlayerResume, kSpuKeyOnVoice, kSpuPitchBendVoice,
                                                      kSpuKeyOnVoice, kSpuPitchBendVoice}));
  EXPECT_EQ(run.calls[0].a[0], 3u);
  for (uint32_t k = 0; k < 2; k++) {
    const uint32_t v = k == 0 ? 1 : 6;
    const auto& on = run.calls[1 + 2 * k];
    EXPECT_EQ(on.a[0], v);
    EXPECT_EQ(on.a[1], 1u);
    EXPECT_EQ(on.a[2], 10 + v);
    EXPECT_EQ(on.a[3], 200 + v);
    EXPECT_EQ(on.stack[0], 40 + v);
    EXPECT_EQ(on.stack[1], 0u);
    EXPECT_EQ(on.stack[2], 100 + v);
    EXPECT_EQ(on.stack[3], 50 + v);
    const auto& bend = run.calls[2 + 2 * k];
    EXPECT_EQ(bend.a[0], v);
    EXPECT_EQ(bend.a[1], 1u);
    EXPECT_EQ(bend.a[2], 10 + v);
    EXPECT_EQ(bend.a[3], 40 + v);
    EXPECT_EQ(bend.stack[0], v == 6 ? 0xFFFFFFF0u : 64 + v) << "the bend sign-extended";
  }
  const auto report = g.h.call_restarting(kSndResumeSlot, {slot(1)});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SndResume, ASequenceSoundOnlyGoesThroughTheSequencersResume) {
  Rig g;
  g.play(1, 3, 2, 0x42);
  const HwRun run = g.h.call(kSndResumeSlot, {slot(1)});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(Rig::targets(run), (std::vector<uint32_t>{kSndPlayerResume}));
  write_slot(g.h, 4, {5, 0xFF, 0, 0, 1, kDirect, 0});
  EXPECT_TRUE(g.h.call(kSndResumeSlot, {slot(4)}).calls.empty());
}

// The slots each reach pauses or resumes, by the per-slot operation's calls.
TEST(SndPause, TheReachesSelectTheirSlots) {
  struct Case {
    const char* what;
    uint32_t entry;
    std::vector<uint32_t> args;
    uint32_t slot_op;
    std::vector<uint32_t> slots;
  } cases[] = {
      {"one request, id 0", kSndPauseRequest, {0, 1, 2}, kSndPauseSlot, {2}},
      {"one request, id 8", kSndResumeRequest, {8, 1, 2}, kSndResumeSlot, {6}},
      {"one request, none", kSndPauseRequest, {9, 1, 2}, kSndPauseSlot, {}},
      // Entry 1's first slot is slot 3, which names no player: it is still the one handed on.
      {"a bank: the first slot of each entry", kSndPauseBank, {1}, kSndPauseSlot, {3, 2}},
      {"a bank, resumed", kSndResumeBank, {1}, kSndResumeSlot, {3, 2}},
      {"every playing sound", kSndPauseAll, {}, kSndPauseSlot, {2, 5, 6}},
      {"every playing sound, resumed", kSndResumeAll, {}, kSndResumeSlot, {2, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig g(without(all(), {"func_800721D0", "func_8007253C"}));
    g.h.write32(bank_row(1) + kBankCountField, 3);
    g.play(2, 4, 0, 0, 2, 0);
    g.play(5, 7, 0, 0, 1, 0);
    g.play(6, 8, 0, 0, 2, 8);
    g.play(8, 9, 0, 0, 1, 0);
    g.h.write16(player(9) + kRunningTracks, 0);  // slot 8's sound has finished
    write_slot(g.h, 3, {5, 0xFF, 1, 0, 1, 0, 0});  // slot 3: no player
    g.h.stub(kSndPauseSlot, 0);
    g.h.stub(kSndResumeSlot, 0);
    const HwRun run = c.args.size() == 3   ? g.h.call(c.entry, {c.args[0], c.args[1], c.args[2]})
                      : c.args.size() == 1 ? g.h.call(c.entry, {c.args[0]})
                                           : g.h.call(c.entry);
    ASSERT_TRUE(run.completed) << run.missing;
    std::vector<uint32_t> slots;
    for (const auto& call : run.calls)
      if (call.target == c.slot_op) slots.push_back((call.a[0] - slot(0)) / kSlotSize);
    EXPECT_EQ(slots, c.slots);
    EXPECT_EQ(g.h.read32(kWork + kLockCount), 0u);
  }
}

}  // namespace sound_pause_test
