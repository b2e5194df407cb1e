// Sector numbers and BCD positions both ways: the worked values, the wrap of
// the minute byte, negative sectors, and the round trip over the whole range
// a minute byte can hold.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace disc_position_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;

constexpr uint32_t kRecord = 0x80100001u;  // odd: any alignment

std::vector<const HwFunction*> all() { return test_support::hw_part("game/cd_streaming/disc_position"); }

TEST(CdDiscPosition, WorkedValues) {
  struct Case {
    int32_t sector;
    std::vector<uint8_t> bytes;
    int32_t back;
  } cases[] = {
      {0, {0x00, 0x02, 0x00}, 0},          {74, {0x00, 0x02, 0x74}, 74},
      {75, {0x00, 0x03, 0x00}, 75},        {4500, {0x01, 0x02, 0x00}, 4500},
      {-150, {0x00, 0x00, 0x00}, -150},    {449850, {0xA0, 0x00, 0x00}, 449850},
      {719849, {0xF9, 0x59, 0x74}, 719849}, {719850, {0x00, 0x00, 0x00}, -150},
      // Below -150 the remainder is negative: its byte reads back as 165 sectors.
      {-151, {0x00, 0x00, 0xFF}, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sector);
    HwHarness h(all());
    h.write8(kRecord + 3, 0x5A);
    const auto run = h.call(kStreamSectorToPosition, {static_cast<uint32_t>(c.sector), kRecord});
    EXPECT_EQ(run.reg(v0), kRecord);
    EXPECT_EQ(h.read_bytes(kRecord, 3), c.bytes);
    EXPECT_EQ(h.read8(kRecord + 3), 0x5Au);
    EXPECT_EQ(static_cast<int32_t>(h.call(kStreamPositionToSector, {kRecord}).reg(v0)), c.back);
  }
  // No digit is checked: nibbles above 9 count with their value.
  HwHarness h(all());
  h.write_bytes(kRecord, {0x0F, 0x0A, 0xFF});
  EXPECT_EQ(static_cast<int32_t>(h.call(kStreamPositionToSector, {kRecord}).reg(v0)),
            (15 * 60 + 10) * 75 + 165 - 150);
}

TEST(CdDiscPosition, EverySecondRoundTrips) {
  HwHarness h(all());
  for (int32_t s = -150; s <= 719849; s += 75 * 7 + 13) {
    h.call(kStreamSectorToPosition, {static_cast<uint32_t>(s), kRecord});
    const int32_t back = static_cast<int32_t>(h.call(kStreamPositionToSector, {kRecord}).reg(v0));
    ASSERT_EQ(back, s);
  }
}

}  // namespace disc_position_test
