// Stopping sounds: the slots each way releases (one request and a bank: the
// first slot found, finished or not; the mask, id, group and all stops: only
// running slots they select), and the lock left as found.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/game/sound_driver/sound_fixture.h"

namespace sound_stop_test {

using namespace sound_fixture;
using namespace hw::regs;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return parts({"sound_stop", "slot_and_player_choice"}); }

struct Playing {
  uint32_t s, bank, entry, id, group, flags, p;
  bool running;
};
const std::vector<Playing> kScene{
    {0, 1, 3, 6, 0x20, 2, 4, true},  {2, 1, 3, 0, 0x20, 0, 5, true},  {3, 1, 1, 0, 0x30, 2, 6, false},
    {4, 0, 1, 6, 0x30, 3, 7, true},  {7, 1, 2, 9, 0x20, 0, 8, false}, {9, 2, 0, 0, 0x20, 2, 9, true},
};

TEST(SndStop, EachWayReleasesTheSlotsItSelects) {
  struct Case {
    const char* what;
    uint32_t entry;
    std::vector<uint32_t> args;
    std::vector<uint32_t> released;
  } cases[] = {
      {"one request, id 0", kSndStopRequest, {0, 1, 3}, {0}},
      {"one request, id 0 on a finished sound", kSndStopRequest, {0, 1, 1}, {3}},
      {"one request, no slot", kSndStopRequest, {5, 1, 3}, {}},
      {"a bank: the first slot of each entry", kSndStopBank, {1}, {3, 7, 0}},
      {"a bank never registered", kSndStopBank, {5}, {}},
      {"mask 0: every running slot", kSndStopMask, {0}, {0, 2, 4, 9}},
      {"mask 2", kSndStopMask, {2}, {0, 4, 9}},
      {"mask 1", kSndStopMask, {1}, {4}},
      {"id 6", kSndStopId, {6}, {0, 4}},
      {"id 0: the running anonymous slots", kSndStopId, {0}, {2, 9}},
      {"group 0x20", kSndStopGroup, {0x00010020u}, {0, 2, 9}},
      {"all", kSndStopAll, {}, {0, 2, 4, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    set_work(h);
    free_all_slots(h);
    h.write32(bank_row(1) + kBankCountField, 4);
    for (const Playing& x : kScene) {
      write_slot(h, x.s, {5, x.p, x.entry, x.group, x.bank, x.flags, x.id});
      h.write16(player(x.p) + kRunningTracks, x.running ? 1 : 0);
    }
    h.stub(kSndSlotRelease, 0);
    const HwRun run = c.args.size() == 3   ? h.call(c.entry, {c.args[0], c.args[1], c.args[2]})
                      : c.args.size() == 1 ? h.call(c.entry, {c.args[0]})
                                           : h.call(c.entry);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    std::vector<uint32_t> released;
    for (const auto& call : run.calls)
      if (call.target == kSndSlotRelease) released.push_back((call.a[0] - slot(0)) / kSlotSize);
    EXPECT_EQ(released, c.released);
    EXPECT_EQ(h.read32(kWork + kLockCount), 0u);
  }
}

TEST(SndStop, TheBankStopRereadsTheCountAndRestartsEndTheSame) {
  HwHarness h(all());
  set_work(h);
  free_all_slots(h);
  h.write32(bank_row(1) + kBankCountField, 2);
  for (uint32_t e = 0; e < 4; e++) write_slot(h, e, {5, e + 2, e, 0, 1, 0, 0});
  // Each release grows the bank by one entry until it has four.
  h.stub(kSndSlotRelease, [&](CPUState&) {
    const uint32_t n = h.read32(bank_row(1));
    if (n < 4) h.write32(bank_row(1), n + 1);
  });
  const HwRun run = h.call(kSndStopBank, {1});
  ASSERT_TRUE(run.completed) << run.missing;
  uint32_t releases = 0;
  for (const auto& call : run.calls) releases += call.target == kSndSlotRelease;
  EXPECT_EQ(releases, 4u);
  h.write32(bank_row(1) + kBankCountField, 2);
  const auto report = h.call_restarting(kSndStopBankInner, {1});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  for (uint32_t inner : {kSndStopMaskInner, kSndStopIdInner, kSndStopGroupInner}) {
    for (uint32_t s = 0; s < 4; s++) h.write16(player(s + 2) + kRunningTracks, 1);
    const auto r = h.call_restarting(inner, {0});
    EXPECT_TRUE(r.differences.empty()) << r.differences[0];
  }
}

}  // namespace sound_stop_test
