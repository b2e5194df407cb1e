// A bank body's upload: the slot checks, the transfer layer's calls in order,
// the slot marked loaded, every refusal marking no transfer pending; the wait's
// 16-bit flag and result.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/spu_library/voice_tables.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace spu_bank_upload_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace voice_tables;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kBody = 0x80140000u;
constexpr uint32_t kTransferFlag = 0x800A598Cu;  // 1 = no transfer pending
constexpr uint32_t kWriteCap = 0x7EFF0;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/bank_upload"); }

// The transfer layer: the address setter refuses outside 0x1010-0x7FFF8; the
// write caps its size and records what it would send.
struct Layer {
  uint32_t method = 0xFFFF, address = 0, written = 0, source = 0;
};

void stub_layer(HwHarness& h, Layer& l) {
  h.stub(kSpuTransferMethodSet, [&l](CPUState& c) { l.method = c.gpr[a0]; });
  h.stub(kSpuTransferAddressSet, [&l](CPUState& c) {
    const uint32_t at = c.gpr[a0];
    c.gpr[v0] = at >= 0x1010 && at <= 0x7FFF8 ? at : 0;
    if (c.gpr[v0] != 0) l.address = at;
  });
  h.stub(kSpuTransferWrite, [&h, &l](CPUState& c) {
    l.source = c.gpr[a0];
    l.written = c.gpr[a1] > kWriteCap ? kWriteCap : c.gpr[a1];
    h.write32(kTransferFlag, 0);
    c.gpr[v0] = l.written;
  });
  h.stub(kTransferPendingSet, [&h](CPUState& c) { h.write32(kTransferFlag, c.gpr[a0] == 1 ? 0 : 1); });
  h.write32(kTransferFlag, 1);
}

void registered(HwHarness& h, uint32_t slot, uint32_t spu, uint32_t size, uint32_t state = 2) {
  h.write8(kBankSlotStates + slot, state);
  h.write32(kBankSpuAddresses + 4 * slot, spu);
  h.write32(kBankBodySizes + 4 * slot, size);
}

TEST(SpuBankUpload, StartsTheWriteAndMarksTheSlotLoaded) {
  HwHarness h(all());
  Layer l;
  stub_layer(h, l);
  registered(h, 5, 0x2000, 0x1800);
  const HwRun run = h.call(kSpuSendBankBody, {kBody, 0x10005});  // only the low 16 bits count
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 5u);
  EXPECT_EQ(h.read8(kBankSlotStates + 5), 1u);
  EXPECT_EQ(l.method, 0u);  // DMA
  EXPECT_EQ(l.address, 0x2000u);
  EXPECT_EQ(l.source, kBody);
  EXPECT_EQ(l.written, 0x1800u);
  EXPECT_EQ(h.read32(kTransferFlag), 0u);
  std::vector<uint32_t> order;
  for (const auto& c : run.calls) order.push_back(c.target);
  EXPECT_EQ(order, (std::vector<uint32_t>{kSpuTransferMethodSet, kSpuTransferAddressSet, kSpuTransferWrite}));
  // The same slot a second time is refused: it is loaded now.
  EXPECT_EQ(h.call(kSpuSendBankBody, {kBody, 5}).reg(v0), 0xFFFFFFFFu);
  EXPECT_EQ(h.read32(kTransferFlag), 1u);
  // A body above the cap sends only the capped size; the slot is loaded all the same.
  registered(h, 6, 0x1010, 0x80000);
  EXPECT_EQ(h.call(kSpuSendBankBody, {kBody, 6}).reg(v0), 6u);
  EXPECT_EQ(l.written, kWriteCap);
  registered(h, 7, 0x3000, 0x100);
  const auto report = h.call_restarting(kSpuSendBankBody, {kBody, 7});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SpuBankUpload, RefusalsMarkNoTransferPendingAndChangeNothing) {
  struct Case {
    const char* name;
    uint32_t slot, state, spu;
  } cases[] = {
      {"slot 16", 16, 2, 0x2000},       {"slot 0xFFFF", 0xFFFF, 2, 0x2000}, {"slot -1", 0xFFFFFFFFu, 2, 0x2000},
      {"loaded", 3, 1, 0x2000},         {"free", 3, 0, 0x2000},             {"address too low", 3, 2, 0x1000},
      {"address too high", 3, 2, 0x7FFFC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    Layer l;
    stub_layer(h, l);
    h.write32(kTransferFlag, 0);  // a transfer still marked pending
    registered(h, 3, c.spu, 0x400, c.state);
    registered(h, 15, 0x2000, 0x400);
    const HwRun run = h.call(kSpuSendBankBody, {kBody, c.slot});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
    EXPECT_EQ(h.read32(kTransferFlag), 1u);
    EXPECT_EQ(h.read8(kBankSlotStates + 3), c.state);
    EXPECT_EQ(h.read8(kBankSlotStates + 15), 2u);
    EXPECT_EQ(l.written, 0u);
    ASSERT_FALSE(run.calls.empty());
    EXPECT_EQ(run.calls.back().target, kTransferPendingSet);
    EXPECT_EQ(run.calls.back().a[0], 0u);
  }
}

TEST(SpuBankUpload, WaitPassesTheFlagAndCutsTheResultTo16Bits) {
  struct Case {
    uint32_t flag, callee_result, flag_seen, result;
  } cases[] = {
      {1, 1, 1, 1},
      {0, 0, 0, 0},
      {0x10001, 1, 1, 1},
      {0xFFFF, 0x1FFFF, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {0x8000, 0x18000, 0xFFFF8000u, 0xFFFF8000u},
  };
  for (const Case& c : cases) {
    HwHarness h(all());
    h.stub(kSpuTransferWait, [&c](CPUState& cpu) { cpu.gpr[v0] = c.callee_result; });
    const HwRun run = h.call(kSpuTransferState, {c.flag});
    ASSERT_TRUE(run.completed) << run.missing;
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].a[0], c.flag_seen);
    EXPECT_EQ(run.reg(v0), c.result);
  }
  HwHarness h(all());
  h.stub(kSpuTransferWait, [](CPUState& cpu) { cpu.gpr[v0] = 1; });
  const auto report = h.call_restarting(kSpuTransferState, {1});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace spu_bank_upload_test
