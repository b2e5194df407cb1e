// The eight-byte result copy: a whole copy at odd addresses, the missing
// source and destination, and the overlapping copy repeating its first byte.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace result_copy_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;

constexpr uint32_t kFrom = 0x80100001u, kTo = 0x80100103u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/cd_streaming/result_copy"); }

TEST(CdResultCopy, TheCases) {
  const std::vector<uint8_t> source{1, 2, 3, 4, 5, 6, 7, 8, 9};
  struct Case {
    const char* what;
    uint32_t to, from;
    std::vector<uint8_t> at_to;
  } cases[] = {
      {"eight bytes", kTo, kFrom, {1, 2, 3, 4, 5, 6, 7, 8, 0xEE}},
      {"no source: one 0 byte", kTo, 0, {0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
      {"no destination", 0, kFrom, std::vector<uint8_t>(9, 0xEE)},
      {"neither", 0, 0, std::vector<uint8_t>(9, 0xEE)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    h.write_bytes(kFrom, source);
    h.write_bytes(kTo, std::vector<uint8_t>(9, 0xEE));
    h.write8(0, 0x99);
    const auto run = h.call(kStreamCopyResult, {c.to, c.from});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(h.read_bytes(kTo, 9), c.at_to);
    EXPECT_EQ(h.read_bytes(kFrom, 9), source);
    EXPECT_EQ(h.read8(0), 0x99u);
  }
  // Overlapping upwards by one: the first byte runs through all eight.
  HwHarness h(all());
  h.write_bytes(kFrom, source);
  h.call(kStreamCopyResult, {kFrom + 1, kFrom});
  EXPECT_EQ(h.read_bytes(kFrom, 10), (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 1, 1, 1, 0}));
  const auto report = h.call_restarting(kStreamCopyResult, {kTo, kFrom});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace result_copy_test
