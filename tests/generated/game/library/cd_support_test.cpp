// The CD-ROM core's support routines: BCD positions across the lead-in, the
// 100-minute and negative edges, and the callback setters and forwarder.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace cd_support_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kRecord = 0x80100000u, kCdCallback = 0x800A42A4u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/library/cd_support"); }

TEST(GameLibCdSupport, SectorNumbersBecomeBcdPositions) {
  struct Case {
    int32_t sector;
    uint8_t m, s, f;
  } cases[] = {{0, 0x00, 0x02, 0x00},         {16, 0x00, 0x02, 0x16},      {4350, 0x01, 0x00, 0x00},
               {449849, 0x99, 0x59, 0x74},    {449850, 0xA0, 0x00, 0x00},  {-150, 0x00, 0x00, 0x00},
               {-151, 0x00, 0x00, 0xFF},      {74, 0x00, 0x02, 0x74},      {75, 0x00, 0x03, 0x00}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sector);
    HwHarness h(all());
    h.write8(kRecord + 3, 0xEE);
    const HwRun run = h.call(kCdSectorPosition, {static_cast<uint32_t>(c.sector), kRecord});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), kRecord);
    EXPECT_EQ(h.read8(kRecord + 0), c.m);
    EXPECT_EQ(h.read8(kRecord + 1), c.s);
    EXPECT_EQ(h.read8(kRecord + 2), c.f);
    EXPECT_EQ(h.read8(kRecord + 3), 0xEEu);
  }
}

TEST(GameLibCdSupport, TheReciprocalDivisionsMatchTruncatingDivisionOverTheWholeRange) {
  HwHarness h(all());
  const int32_t samples[] = {INT32_MIN, INT32_MIN + 150, -1000000, -225, -76, -1, 1, 149, 5000, 1234567, INT32_MAX - 150};
  for (int32_t n : samples) {
    SCOPED_TRACE(n);
    const HwRun run = h.call(kCdSectorPosition, {static_cast<uint32_t>(n), kRecord});
    ASSERT_TRUE(run.completed);
    const int64_t total = static_cast<int64_t>(n) + 150;
    const int32_t N = static_cast<int32_t>(static_cast<uint32_t>(total));  // the guest's wrapping addition
    const int32_t T = N / 75, F = N % 75, M = T / 60, S = T % 60;
    auto bcd = [](int32_t x) { return static_cast<uint32_t>((x / 10) * 16 + x % 10) & 0xFFu; };
    EXPECT_EQ(h.read8(kRecord + 0), bcd(M));
    EXPECT_EQ(h.read8(kRecord + 1), bcd(S));
    EXPECT_EQ(h.read8(kRecord + 2), bcd(F));
  }
}

TEST(GameLibCdSupport, CallbackSettersAndTheWaitForwarder) {
  HwHarness h(all());
  h.write32(kCdCallback, 0x80120000u);
  HwRun run = h.call(kSetCdCallback, {0});
  EXPECT_EQ(run.reg(v0), 0x80120000u);
  EXPECT_EQ(h.read32(kCdCallback), 0u);

  h.stub(kIrqCallSetDmaCallback, 0x80121000u);
  run = h.call(kSetCdDmaCallback, {0});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], 3u);
  EXPECT_EQ(run.calls[0].a[1], 0u);
  EXPECT_EQ(run.reg(v0), 0x80121000u);

  h.stub(kCdWaitCommand, 0x55);
  run = h.call(kCdWaitForward, {0x11, 0x22, 0x33, 0x44});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].target, kCdWaitCommand);
  EXPECT_EQ(run.calls[0].a[0], 0x11u);
  EXPECT_EQ(run.calls[0].a[1], 0x22u);
  EXPECT_EQ(run.reg(v0), 0x55u);
}

}  // namespace cd_support_test
