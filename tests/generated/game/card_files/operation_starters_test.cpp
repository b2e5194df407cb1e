// The card operation starters: idle or busy by the kind word, the record's
// fields stored before the push, the refusals of the transfer starters in
// their order.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "generated/game/card_files/card_operation_record.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace operation_starters_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace card_record;
using test_support::HwHarness;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/card_files/operation_starters"); }

// The push sees the record as the starter left it.
std::shared_ptr<std::vector<uint32_t>> stub_push(HwHarness& h) {
  auto seen = std::make_shared<std::vector<uint32_t>>();
  HwHarness* hp = &h;
  h.stub(kMemCardStackPush, [hp, seen](CPUState&) {
    for (uint32_t off = 0; off < 36; off += 4) seen->push_back(hp->read32(field(off)));
  });
  h.stub(kGameFormattedPrint, 9);
  return seen;
}

TEST(CardOperationStarters, TheChecksStartWhenIdleAndPrintWhenBusy) {
  struct Case {
    uint32_t entry, kind_before, kind, step;
  } cases[] = {{kMemCardCheckStart, 0, kKindCheck, kMemCardCheckStep},
               {kMemCardCheckStart, 0xFFFFFFFFu, kKindCheck, kMemCardCheckStep},
               {kMemCardCheckStart, 2, 0, 0},
               {kMemCardDirectoryCheckStart, 0, kKindDirectoryCheck, kMemCardDirectoryCheckStep},
               {kMemCardDirectoryCheckStart, 5, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    SCOPED_TRACE(c.kind_before);
    HwHarness h(all());
    for (uint32_t off = 0; off < 36; off += 4) h.write32(field(off), 0x77777777u);
    h.write32(field(kKind), c.kind_before);
    auto seen = stub_push(h);
    const HwRun run = h.call(c.entry, {0x10});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    ASSERT_EQ(run.calls.size(), 1u);
    if (c.kind == 0) {
      EXPECT_EQ(run.calls[0].target, kGameFormattedPrint);
      EXPECT_EQ(run.calls[0].a[0], kMsgBusy);
      EXPECT_EQ(run.calls[0].a[1], 0x10u);
      EXPECT_EQ(run.reg(v0), 0u);
      EXPECT_EQ(h.read32(field(kKind)), c.kind_before);
      EXPECT_EQ(h.read32(field(kChannel)), 0x77777777u);
      continue;
    }
    EXPECT_EQ(run.calls[0].target, kMemCardStackPush);
    EXPECT_EQ(run.calls[0].a[0], c.step);
    EXPECT_EQ(run.reg(v0), 1u);
    // Everything in place before the push runs; the rest untouched.
    EXPECT_EQ((*seen)[kKind / 4], c.kind);
    EXPECT_EQ((*seen)[kResult / 4], 0u);
    EXPECT_EQ((*seen)[kDone / 4], 0u);
    EXPECT_EQ((*seen)[kChannel / 4], 0x10u);
    EXPECT_EQ((*seen)[kKnownMask / 4], 0x77777777u);
    EXPECT_EQ((*seen)[kDescriptor / 4], 0x77777777u);
  }
}

TEST(CardOperationStarters, TheTransferStartsRefuseInOrder) {
  struct Case {
    uint32_t entry, descriptor, kind, count, offset, message;
  } cases[] = {{kMemCardReadStart, 3, 0, 0x100, 0x80, 0},
               {kMemCardWriteStart, 0, 0xFFFFFFFFu, 0x80, 0, 0},
               {kMemCardReadStart, 3, 0, 0x90, 0x10, kMsgCountUnaligned},
               {kMemCardReadStart, 3, 0, 0x100, 0x81, kMsgOffsetUnaligned},
               {kMemCardWriteStart, 0xFFFFFFFFu, 1, 0x90, 0x10, kMsgNotOpen},
               {kMemCardWriteStart, 3, 6, 0x90, 0x10, kMsgBusy}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    HwHarness h(all());
    for (uint32_t off = 0; off < 36; off += 4) h.write32(field(off), 0x77777777u);
    h.write32(field(kDescriptor), c.descriptor);
    h.write32(field(kKind), c.kind);
    auto seen = stub_push(h);
    const HwRun run = h.call(c.entry, {0x80150000u, c.offset, c.count});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    ASSERT_EQ(run.calls.size(), 1u);
    if (c.message) {
      EXPECT_EQ(run.calls[0].target, kGameFormattedPrint);
      EXPECT_EQ(run.calls[0].a[0], c.message);
      EXPECT_EQ(run.calls[0].a[1], c.offset);
      EXPECT_EQ(run.reg(v0), 0u);
      EXPECT_EQ(h.read32(field(kKind)), c.kind);
      EXPECT_EQ(h.read32(field(kOffset)), 0x77777777u);
      continue;
    }
    const bool read = c.entry == kMemCardReadStart;
    EXPECT_EQ(run.calls[0].target, kMemCardStackPush);
    EXPECT_EQ(run.calls[0].a[0], read ? kMemCardReadStep : kMemCardWriteStep);
    EXPECT_EQ(run.reg(v0), 1u);
    EXPECT_EQ((*seen)[kKind / 4], read ? kKindRead : kKindWrite);
    EXPECT_EQ((*seen)[kResult / 4], 0u);
    EXPECT_EQ((*seen)[kDone / 4], 0u);
    EXPECT_EQ((*seen)[kOffset / 4], c.offset);
    EXPECT_EQ((*seen)[kCount / 4], c.count);
    EXPECT_EQ((*seen)[kBuffer / 4], 0x80150000u);
    EXPECT_EQ((*seen)[kChannel / 4], 0x77777777u);
  }
  HwHarness h(all());
  h.write32(field(kDescriptor), 0);
  h.write32(field(kKind), 0);
  stub_push(h);
  const auto report = h.call_restarting(kMemCardReadStart, {0x80150000u, 0, 0x80});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CardOperationStarters, TheChecksSurviveRestarts) {
  for (uint32_t kind : {0u, 1u}) {
    HwHarness h(all());
    h.write32(field(kKind), kind);
    stub_push(h);
    const auto report = h.call_restarting(kMemCardDirectoryCheckStart, {0x10});
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

}  // namespace operation_starters_test
