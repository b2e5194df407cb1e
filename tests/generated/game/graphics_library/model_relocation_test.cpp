// The model object table's relocation: the three list fields of every
// record made addresses from the record array, once; other flag bits kept;
// a count of 0 or below sets only the flag.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace model_relocation_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kTable = 0x80110004u, kRecords = kTable + 8;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/graphics_library/model_relocation"); }

// Record k: the words 0x100 k + w at +4 w (w = 0..6).
void records(HwHarness& h, uint32_t count) {
  for (uint32_t k = 0; k < count + 1; k++)
    for (uint32_t w = 0; w < 7; w++) h.write32(kRecords + 28 * k + 4 * w, 0x100 * k + w);
}

TEST(GfxModelRelocation, TheListFieldsBecomeAddressesOnce) {
  HwHarness h(all());
  h.write32(kTable, 0x10);
  h.write32(kTable + 4, 3);
  records(h, 3);
  HwRun run = h.call(kRelocateModelObjects, {kTable});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(h.read32(kTable), 0x11u);
  for (uint32_t k = 0; k < 4; k++)
    for (uint32_t w = 0; w < 7; w++) {
      const bool moved = k < 3 && (w == 0 || w == 2 || w == 4);
      EXPECT_EQ(h.read32(kRecords + 28 * k + 4 * w), 0x100 * k + w + (moved ? kRecords : 0)) << k << " " << w;
    }
  // A second call finds the flag and changes nothing.
  const std::vector<uint8_t> after = h.read_bytes(kTable, 8 + 28 * 4);
  run = h.call(kRelocateModelObjects, {kTable});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(h.read_bytes(kTable, 8 + 28 * 4), after);
}

TEST(GfxModelRelocation, ZeroOffsetsPointAtTheRecordArray) {
  HwHarness h(all());
  h.write32(kTable, 0);
  h.write32(kTable + 4, 1);
  for (uint32_t w = 0; w < 7; w++) h.write32(kRecords + 4 * w, 0);
  ASSERT_TRUE(h.call(kRelocateModelObjects, {kTable}).completed);
  EXPECT_EQ(h.read32(kRecords), kRecords);
  EXPECT_EQ(h.read32(kRecords + 8), kRecords);
  EXPECT_EQ(h.read32(kRecords + 16), kRecords);
  EXPECT_EQ(h.read32(kRecords + 20), 0u);
}

TEST(GfxModelRelocation, ACountOfZeroOrBelowSetsOnlyTheFlag) {
  for (uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u}) {
    SCOPED_TRACE(count);
    HwHarness h(all());
    h.write32(kTable, 0x40);
    h.write32(kTable + 4, count);
    records(h, 1);
    const std::vector<uint8_t> before = h.read_bytes(kRecords, 56);
    ASSERT_TRUE(h.call(kRelocateModelObjects, {kTable}).completed);
    EXPECT_EQ(h.read32(kTable), 0x41u);
    EXPECT_EQ(h.read_bytes(kRecords, 56), before);
  }
}

TEST(GfxModelRelocation, RestartsEndTheSame) {
  HwHarness h(all());
  h.write32(kTable, 0);
  h.write32(kTable + 4, 5);
  records(h, 5);
  const auto report = h.call_restarting(kRelocateModelObjects, {kTable});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace model_relocation_test
