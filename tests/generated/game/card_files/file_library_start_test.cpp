// The card file library's start and stop, the callback bracket and the
// record's address.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "generated/game/card_files/card_operation_record.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace file_library_start_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace card_record;
using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/card_files/file_library_start"); }

std::vector<uint32_t> targets(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const auto& c : run.calls) out.push_back(c.target);
  return out;
}

// The callback setter as the library has it: a0 in, the previous one out.
void stub_set_callback(HwHarness& h) {
  HwHarness* hp = &h;
  h.stub(kMemCardSetCallback, [hp](CPUState& c) {
    const uint32_t before = hp->read32(field(kCallback));
    hp->write32(field(kCallback), c.gpr[a0]);
    c.gpr[v0] = before;
  });
}

TEST(CardLibraryStart, TheStartResetsTheRecordAndInstallsTheTick) {
  HwHarness h(all());
  for (uint32_t off = 0; off < 92; off += 4) h.write32(kMemCardRecord + off, 0xABABABABu);
  auto seen = std::make_shared<std::vector<uint32_t>>();
  HwHarness* hp = &h;
  h.stub(kMemCardStackReset, [hp, seen](CPUState&) { seen->push_back(hp->read32(field(kCallback))); });
  h.stub(kMemCardEventsOpen, [hp, seen](CPUState&) { seen->push_back(hp->read32(field(kPortTicks))); });
  h.stub(kIrqCallSetVblankCallback, 0x80131000u);
  const HwRun run = h.call(kMemCardLibraryStart, {0x55});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(targets(run), (std::vector<uint32_t>{kMemCardStackReset, kMemCardEventsOpen, kIrqCallSetVblankCallback}));
  EXPECT_EQ(run.calls[0].a[0], 0x55u);                  // handed on as the caller left it
  EXPECT_EQ(*seen, (std::vector<uint32_t>{0u, 0u}));  // the callback and the first counter before the calls
  EXPECT_EQ(run.calls[2].a[0], 7u);
  EXPECT_EQ(run.calls[2].a[1], kMemCardTick);
  EXPECT_EQ(run.reg(v0), 0x80131000u);
  struct Field {
    uint32_t offset, value;
  } fields[] = {{kKind, 0},  {kResult, 0},       {kDone, 0},           {kKnownMask, 0},     {kDescriptor, 0xFFFFFFFFu},
                {kCallback, 0}, {kNewCardFlag, 1}, {kNewCardFlag + 4, 1}, {kPortTicks, 0}, {kPortTicks + 4, 0},
                {kChannel, 0xABABABABu}, {kSavedCallback, 0xABABABABu}};
  for (const Field& f : fields) EXPECT_EQ(h.read32(field(f.offset)), f.value) << f.offset;
  const auto report = h.call_restarting(kMemCardLibraryStart);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CardLibraryStart, TheStopWaitsForTheRunningOperation) {
  for (uint32_t finish_at : {0u, 3u}) {
    SCOPED_TRACE(finish_at);
    auto hp = std::make_shared<HwHarness*>(nullptr);
    HwHarnessOptions o;
    // The tick, from an interrupt between the passes, ends the operation.
    o.on_loop_point = [hp, finish_at](uint32_t pass) {
      if (pass == finish_at) (*hp)->write32(field(kKind), 0);
    };
    HwHarness h(all(), o);
    *hp = &h;
    h.write32(field(kKind), finish_at ? 1 : 0);
    h.stub(kIrqCallSetVblankCallback, 0);
    h.stub(kMemCardEventsClose, 0x44);
    const HwRun run = h.call(kMemCardLibraryStop);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.loop_points, finish_at);
    EXPECT_EQ(targets(run), (std::vector<uint32_t>{kIrqCallSetVblankCallback, kMemCardEventsClose}));
    EXPECT_EQ(run.calls[0].a[0], 7u);
    EXPECT_EQ(run.calls[0].a[1], 0u);
    EXPECT_EQ(run.reg(v0), 0x44u);
  }
}

TEST(CardLibraryStart, TheCallbackBracketAndTheRecordsAddress) {
  HwHarness h(all());
  stub_set_callback(h);
  h.write32(field(kCallback), 0x80140000u);
  HwRun run = h.call(kMemCardSuspendCallback);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.calls[0].a[0], 0u);
  EXPECT_EQ(run.reg(v0), 0x80140000u);
  EXPECT_EQ(h.read32(field(kSavedCallback)), 0x80140000u);
  EXPECT_EQ(h.read32(field(kCallback)), 0u);
  run = h.call(kMemCardRestoreCallback);
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(h.read32(field(kCallback)), 0x80140000u);
  // Without a suspend first it installs whatever the saved word holds.
  h.write32(field(kSavedCallback), 0);
  run = h.call(kMemCardRestoreCallback);
  EXPECT_EQ(run.reg(v0), 0x80140000u);
  EXPECT_EQ(h.read32(field(kCallback)), 0u);
  EXPECT_EQ(h.call(kMemCardRecordAddress).reg(v0), kMemCardRecord);
  for (uint32_t entry : {kMemCardSuspendCallback, kMemCardRestoreCallback}) {
    const auto report = h.call_restarting(entry);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

TEST(CardLibraryStart, TheStopSurvivesRestarts) {
  HwHarness h(all());
  h.write32(field(kKind), 0);
  h.stub(kIrqCallSetVblankCallback, 0);
  h.stub(kMemCardEventsClose, 0);
  const auto report = h.call_restarting(kMemCardLibraryStop);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace file_library_start_test
