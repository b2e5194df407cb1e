// Ordering tables: the forward clear, the reverse clear through the driver's
// DMA channel 6 routine (on the console's DMA controller), its time-out, the
// shared end packet, a table of no entries, list submission and the one
// packet sent through the CPU.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/gpu_library/gpu_state.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/gpu_library/gpu_fixture.h"
#include "tests/support/hw_harness.h"

namespace ordering_tables_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace gpu_fixture;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kTable = 0x80100000u;
constexpr uint32_t kEndPacket = 0x8009EF48u;

std::vector<const HwFunction*> all() { return parts({"ordering_tables"}); }

void setup(HwHarness& h) {
  wire_driver(h);
  h.stub(kHook, 0);
  h.stub(kGpuTimeoutStart, 0);
  h.stub(kGpuTimeoutCheck, 0);
  h.write32(kEndPacket, 0);
  for (uint32_t i = 0; i < 8; i++) h.write32(kTable - 8 + 4 * i, 0xFF000000u | i);
}

TEST(GpuLibraryOrderingTables, TheForwardClearLinksEachEntryToTheNext) {
  struct Case {
    uint32_t n;
    std::vector<uint32_t> entries;  // from kTable - 4
    uint32_t result;
  } cases[] = {
      {3, {0xFF000001u, 0x00100004u, 0x00100008u, 0x0009EF48u, 0xFF000005u}, kTable + 8},
      {1, {0xFF000001u, 0x0009EF48u, 0xFF000003u}, kTable},
      {0, {0xFF000001u, 0xFF000002u}, kTable - 4},  // no entries: the table is left alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    HwHarness h(all());
    setup(h);
    const HwRun run = h.call(kClearOrderingTable, {kTable, c.n});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.result);
    for (uint32_t i = 0; i < c.entries.size(); i++) EXPECT_EQ(h.read32(kTable - 4 + 4 * i), c.entries[i]) << i;
    EXPECT_EQ(h.read32(kEndPacket), 0x0409EF34u);
    EXPECT_TRUE(run.calls.empty());
  }
}

TEST(GpuLibraryOrderingTables, TheTracePrecedesEveryWrite) {
  for (uint32_t entry : {kClearOrderingTable, kClearOrderingTableReverse}) {
    for (uint32_t level : {1u, 2u}) {
      SCOPED_TRACE(::testing::Message() << std::hex << entry << " level " << level);
      HwHarness h(all());
      setup(h);
      h.stub(slot_stub(gpu_driver::kClearTable), 0);
      h.write8(gpu_state::kDebugLevel, level);
      uint32_t seen_entry = 0, seen_end = 0;
      h.stub(kHook, [&](CPUState&) {
        seen_entry = h.read32(kTable);
        seen_end = h.read32(kEndPacket);
      });
      const HwRun run = h.call(entry, {kTable, 2});
      ASSERT_TRUE(run.completed) << run.missing;
      const auto prints = calls_to(run, kHook);
      if (level < 2) {
        EXPECT_TRUE(prints.empty());
        continue;
      }
      ASSERT_EQ(prints.size(), 1u);
      EXPECT_EQ(prints[0].a[0], entry == kClearOrderingTable ? 0x80011704u : 0x8001171Cu);
      EXPECT_EQ(prints[0].a[1], kTable);
      EXPECT_EQ(prints[0].a[2], 2u);
      EXPECT_EQ(seen_entry, 0xFF000002u);
      EXPECT_EQ(seen_end, 0u);
    }
  }
}

TEST(GpuLibraryOrderingTables, TheReverseClearRunsChannelSixThroughTheDriver) {
  HwHarness h(all());
  setup(h);
  wire_real_ports(h);
  install(h, gpu_driver::kClearTable, kClearOrderingTableDma);
  const HwRun run = h.call(kClearOrderingTableReverse, {kTable, 3});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), kTable);
  EXPECT_EQ(h.read32(kTable + 8), 0x00100004u);
  EXPECT_EQ(h.read32(kTable + 4), 0x00100000u);
  EXPECT_EQ(h.read32(kTable + 0), 0x0009EF48u);  // the DMA's end mark replaced
  EXPECT_EQ(h.read32(kTable - 4), 0xFF000001u);
  EXPECT_EQ(h.read32(kTable + 12), 0xFF000005u);
  EXPECT_EQ(h.read32(kEndPacket), 0x0409EF34u);
  // The channel programmed in order, enabled first.
  std::vector<uint32_t> order;
  for (const auto& w : run.io_writes) order.push_back(w.addr & 0x1FFFFFFFu);
  EXPECT_EQ(order, (std::vector<uint32_t>{kDmaEnable, kDma6Control, kDma6Address, kDma6Block, kDma6Control}));
  EXPECT_NE(writes_to(run, kDmaEnable)[0] & 0x08000000u, 0u);
  EXPECT_EQ(writes_to(run, kDma6Control), (std::vector<uint32_t>{0, 0x11000002u}));
  EXPECT_EQ(writes_to(run, kDma6Address), (std::vector<uint32_t>{kTable + 8}));
  EXPECT_EQ(writes_to(run, kDma6Block), (std::vector<uint32_t>{3}));
  // The clear slot's call, then the time-out started after the start word.
  ASSERT_GE(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].target, kClearOrderingTableDma);
  EXPECT_EQ(run.calls[0].a[0], kTable);
  EXPECT_EQ(run.calls[0].a[1], 3u);
  EXPECT_EQ(run.calls[1].target, kGpuTimeoutStart);
}

TEST(GpuLibraryOrderingTables, ATimedOutDmaClearStillGetsItsEndLink) {
  HwHarness h(all());
  setup(h);
  wire_fake_ports(h);
  h.write32(kFakeDma6Control, 0);  // written by the routine; the stub keeps it busy
  install(h, gpu_driver::kClearTable, kClearOrderingTableDma);
  int checks = 0;
  h.stub(kGpuTimeoutCheck, [&](CPUState& c) {
    h.write32(kFakeDma6Control, 0x11000002u);
    c.gpr[v0] = ++checks < 3 ? 0u : 0xFFFFFFFFu;
  });
  HwRun run = h.call(kClearOrderingTableDma, {kTable, 3});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
  EXPECT_EQ(checks, 3);
  EXPECT_EQ(h.read32(kFakeDma6Address), kTable + 8);
  // Through the reverse clear, the result is ignored.
  checks = 0;
  run = h.call(kClearOrderingTableReverse, {kTable, 3});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), kTable);
  EXPECT_EQ(h.read32(kTable), 0x0009EF48u);
  EXPECT_EQ(h.read32(kEndPacket), 0x0409EF34u);
}

TEST(GpuLibraryOrderingTables, ADmaClearOfNoEntriesStartsNothing) {
  HwHarness h(all());
  setup(h);
  wire_real_ports(h);
  const HwRun run = h.call(kClearOrderingTableDma, {kTable, 0});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_TRUE(run.io_writes.empty());
  EXPECT_TRUE(run.calls.empty());
  EXPECT_EQ(h.read32(kTable - 4), 0xFF000001u);
}

TEST(GpuLibraryOrderingTables, ListsGoToTheQueueByAddressAndOnePacketThroughTheCpu) {
  HwHarness h(all());
  setup(h);
  h.stub(slot_stub(gpu_driver::kQueueCommand), 5);
  h.write8(gpu_state::kDebugLevel, 2);
  HwRun run = h.call(kDrawList, {kTable});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 5u);
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].a[0], 0x80011734u);
  EXPECT_EQ(run.calls[0].a[1], kTable);
  EXPECT_EQ(run.calls[1].a[0], slot_stub(gpu_driver::kSendList));
  EXPECT_EQ(run.calls[1].a[1], kTable);
  EXPECT_EQ(run.calls[1].a[2], 0u);
  EXPECT_EQ(run.calls[1].a[3], 0u);
  // One packet: a sync first (its time-out ignored), then its counted words.
  for (uint32_t count : {0u, 4u}) {
    h.stub(slot_stub(gpu_driver::kSync), 0xFFFFFFFFu);
    h.stub(slot_stub(gpu_driver::kWriteWords), 0x44u);
    h.write32(kTable, count << 24 | 0x123456u);
    run = h.call(kDrawPacketNow, {kTable});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0x44u);
    ASSERT_EQ(run.calls.size(), 2u);
    EXPECT_EQ(run.calls[0].target, slot_stub(gpu_driver::kSync));
    EXPECT_EQ(run.calls[0].a[0], 0u);
    EXPECT_EQ(run.calls[1].target, slot_stub(gpu_driver::kWriteWords));
    EXPECT_EQ(run.calls[1].a[0], kTable + 4);
    EXPECT_EQ(run.calls[1].a[1], count);
  }
}

TEST(GpuLibraryOrderingTables, EveryRoutineThatCallsEndsAlikeWhenRestarted) {
  for (uint32_t entry : {kClearOrderingTable, kClearOrderingTableReverse, kDrawPacketNow, kDrawList,
                         kClearOrderingTableDma}) {
    SCOPED_TRACE(::testing::Message() << std::hex << entry);
    HwHarness h(all());
    setup(h);
    wire_fake_ports(h);
    h.write8(gpu_state::kDebugLevel, 2);
    for (uint32_t slot : {gpu_driver::kClearTable, gpu_driver::kQueueCommand, gpu_driver::kSync,
                          gpu_driver::kWriteWords})
      h.stub(slot_stub(slot), 0);
    h.stub(kGpuTimeoutCheck, [&h](CPUState&) { h.write32(kFakeDma6Control, 0); });  // the channel finishes
    const auto rep = h.call_restarting(entry, {kTable, 4});
    EXPECT_GT(rep.restarts, 0u);
    for (const auto& d : rep.differences) ADD_FAILURE() << d;
  }
}

}  // namespace ordering_tables_test
