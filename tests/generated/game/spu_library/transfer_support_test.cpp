// The SPU transfer helpers: the fields they change and the bits they keep,
// the delay's passes and cost, the callback's channel.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace spu_transfer_support_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kDmaControlPtr = 0x800A5968u, kBusConfigPtr = 0x800A596Cu;
constexpr uint32_t kDmaControl = 0x80150000u, kBusConfig = 0x80150010u;  // RAM stands in for the registers

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/transfer_support"); }

TEST(SpuTransferSupport, BusSettingsKeepTheOtherBits) {
  struct Case {
    uint32_t fn, before, after;
  } cases[] = {
      {kSpuBusWrite, 0x1F123456u, 0x30123456u},
      {kSpuBusRead, 0x1F123456u, 0x32123456u},
      {kSpuBusWrite, 0xC0000001u, 0xE0000001u},
      {kSpuBusRead, 0x00000000u, 0x22000000u},
  };
  for (const Case& c : cases) {
    HwHarness h(all());
    h.write32(kBusConfigPtr, kBusConfig);
    h.write32(kBusConfig, c.before);
    const HwRun run = h.call(c.fn, {});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(h.read32(kBusConfig), c.after);
    EXPECT_EQ(run.reg(v0), c.after);
  }
}

TEST(SpuTransferSupport, DmaPriorityTouchesOnlyChannel4sField) {
  struct Case {
    uint32_t flag, before, after;
  } cases[] = {
      {1, 0x000B0000u, 0x000B0000u},  // field 3 and a set flag: as it began
      {0, 0x000B0000u, 0x000D0000u},
      {7, 0xFFFFFFFFu, 0xFFFBFFFFu},
      {0, 0x12345678u, 0x12355678u},
  };
  for (const Case& c : cases) {
    HwHarness h(all());
    h.write32(kDmaControlPtr, kDmaControl);
    h.write32(kDmaControl, c.before);
    ASSERT_TRUE(h.call(kSpuDmaPrioritySet, {c.flag}).completed);
    EXPECT_EQ(h.read32(kDmaControl), c.after);
  }
}

TEST(SpuTransferSupport, DelayRunsSixtyPassesThroughItsFrame) {
  HwHarness h(all());
  const HwRun run = h.call(kSpuShortDelay, {});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0u);
  const uint32_t frame = run.reg(sp) - 8;
  EXPECT_EQ(h.read32(frame), 60u);
  uint32_t product = 13;
  for (int i = 0; i < 60; i++) product *= 13;
  EXPECT_EQ(h.read32(frame + 4), product);
  EXPECT_GE(run.cycles, 60u * 16u);  // at least a pass's words per pass
  const auto report = h.call_restarting(kSpuShortDelay, {});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SpuTransferSupport, CallbackRegistrationNamesChannel4) {
  HwHarness h(all());
  h.stub(kIrqCallSetDmaCallback, [](CPUState& c) { c.gpr[v0] = 0x1234; });
  const HwRun run = h.call(kSetSpuDmaCallback, {0x8008A570u});
  ASSERT_TRUE(run.completed) << run.missing;
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], 4u);
  EXPECT_EQ(run.calls[0].a[1], 0x8008A570u);
  EXPECT_EQ(run.reg(v0), 0x1234u);
}

}  // namespace spu_transfer_support_test
