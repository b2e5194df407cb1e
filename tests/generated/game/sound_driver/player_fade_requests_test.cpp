// Fades of single sounds: which slots' players each reach fades (the first
// slot of a request or of each bank entry, running or not; every running
// slot of an id, of a group or at all), with target and ticks passed on.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/game/sound_driver/sound_fixture.h"

namespace player_fade_requests_test {

using namespace sound_fixture;
using namespace hw::regs;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return parts({"player_fade_requests", "slot_and_player_choice"}); }

// Slot s plays (bank, entry) under id on player p; running or finished.
struct Playing {
  uint32_t s, bank, entry, id, group, p;
  bool running;
};

struct Rig {
  HwHarness h{all()};
  explicit Rig(const std::vector<Playing>& playing) {
    set_work(h);
    free_all_slots(h);
    for (const Playing& x : playing) {
      write_slot(h, x.s, {5, x.p, x.entry, x.group, x.bank, 0, x.id});
      h.write16(player(x.p) + kRunningTracks, x.running ? 2 : 0);
    }
    h.stub(kSndPlayerFadeByIndex, 0);
  }
  // The players faded, in order, each checked for target and ticks.
  std::vector<uint32_t> faded(const HwRun& run, uint32_t target, uint32_t ticks) {
    std::vector<uint32_t> out;
    for (const auto& c : run.calls)
      if (c.target == kSndPlayerFadeByIndex) {
        EXPECT_EQ(c.a[1], target);
        EXPECT_EQ(c.a[2], ticks);
        out.push_back(c.a[0]);
      }
    return out;
  }
};

const std::vector<Playing> kScene{
    {1, 1, 3, 6, 0x20, 4, true},   {2, 1, 3, 0, 0x20, 5, true},  {3, 1, 1, 0, 0x30, 6, false},
    {4, 0, 1, 6, 0x30, 7, true},   {6, 1, 2, 9, 0x20, 8, false}, {9, 2, 0, 0, 0x20, 9, true},
};

TEST(SndPlayerFades, TheSlotFadePassesThePlayerIndexUntested) {
  Rig g({});
  write_slot(g.h, 0, {1, 0xFF, 0, 0, 0, 0, 0});
  const HwRun run = g.h.call(kSndFadeSlotPlayer, {slot(0), 100, 7});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(g.faded(run, 100, 7), (std::vector<uint32_t>{0xFFFFFFFFu}));
}

TEST(SndPlayerFades, OneRequestFadesTheFirstSlotFoundRunningOrNot) {
  struct Case {
    uint32_t id, bank, entry;
    std::vector<uint32_t> faded;
  } cases[] = {{0, 1, 3, {4}}, {6, 1, 3, {4}}, {5, 1, 3, {}}, {0, 1, 1, {6}}, {0, 1, 4, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " " << c.bank << " " << c.entry);
    Rig g(kScene);
    const HwRun run = g.h.call(kSndFadeRequest, {c.id, c.bank, c.entry, 0}, {60});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(g.faded(run, 0, 60), c.faded);
    EXPECT_EQ(g.h.read32(kWork + kLockCount), 0u);
  }
}

TEST(SndPlayerFades, ABankFadesTheFirstSlotOfEachEntry) {
  struct Case {
    uint32_t bank, count;
    std::vector<uint32_t> faded;
  } cases[] = {{1, 4, {6, 8, 4}}, {1, 0, {}}, {1, 0xFFFFFFFFu, {}}, {2, 1, {9}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    Rig g(kScene);
    g.h.write32(bank_row(c.bank), c.count);
    const HwRun run = g.h.call(kSndFadeBank, {c.bank, 3584, 15});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(g.faded(run, 3584, 15), c.faded);
    EXPECT_EQ(g.h.read32(kWork + kLockCount), 0u);
  }
  Rig g(kScene);
  g.h.write32(bank_row(1), 4);
  const auto report = g.h.call_restarting(kSndFadeBankInner, {1, 3584, 15});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SndPlayerFades, TheScansFadeEveryRunningSlotTheySelect) {
  struct Case {
    const char* what;
    uint32_t entry;
    std::vector<uint32_t> args;
    std::vector<uint32_t> faded;
  } cases[] = {
      {"id 6", kSndFadeId, {6, 0, 60}, {4, 7}},
      {"id 0: the anonymous slots", kSndFadeId, {0, 0, 60}, {5, 9}},
      {"id 9: finished", kSndFadeId, {9, 0, 60}, {}},
      {"every running slot", kSndFadeAll, {0, 60}, {4, 5, 7, 9}},
      {"group 0x20", kSndFadeGroup, {0x20, 0, 60}, {4, 5, 9}},
      {"group compared in 16 bits", kSndFadeGroup, {0x10030, 0, 60}, {7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig g(kScene);
    const HwRun run = c.args.size() == 3 ? g.h.call(c.entry, {c.args[0], c.args[1], c.args[2]})
                                         : g.h.call(c.entry, {c.args[0], c.args[1]});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(g.faded(run, 0, 60), c.faded);
  }
  for (uint32_t inner : {kSndFadeIdInner, kSndFadeAllInner, kSndFadeGroupInner}) {
    Rig g(kScene);
    const auto report = g.h.call_restarting(inner, {0x20, 0, 60});
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

}  // namespace player_fade_requests_test
