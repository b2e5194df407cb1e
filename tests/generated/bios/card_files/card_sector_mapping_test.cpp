// The card device's sector translations on the harness: file sectors
// through a chain, its end and a negative sector, with the registers the
// routine leaves; remap lookups of listed, unlisted and unused sectors.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/bios/pads_and_cards/card_directory_cache_layout.h"
#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"

namespace card_sector_mapping_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace test_support;
namespace cd = card_directory;

std::vector<const HwFunction*> all() { return hw_part("bios/card_files/card_sector_mapping"); }

TEST(CardFileSector, FollowsTheChainOneLinkPerBlock) {
  struct Case {
    const char* name;
    uint32_t port, first, sector;
    int16_t link3;
    uint32_t result, a1_after, a2_after;
  } cases[] = {
      {"sector 0", 0, 3, 0, 7, 256, 1, 0},
      {"sector 63", 0, 3, 63, 7, 319, 1, 63},
      {"sector 64 through the link", 0, 3, 64, 7, 512, 1, 0},
      {"sector 130: two links", 1, 3, 130, 7, 10 * 64 + 2, 1, 2},
      {"sector 64, chain ended", 0, 3, 64, -1, 0xFFFFFFFFu, 0, 0},
      {"sector 200, the chain ends after entry 9", 1, 3, 200, 7, 0xFFFFFFFFu, 0, 8},
      {"sector -1: no link", 0, 0, 0xFFFFFFFFu, 7, 63, 1, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    for (uint32_t i = 0; i < 15; i++) h.write16(cd::dir_entry(c.port, i) + cd::kNext, 0xFFFF);
    h.write16(cd::dir_entry(c.port, 3) + cd::kNext, static_cast<uint16_t>(c.link3));
    h.write16(cd::dir_entry(c.port, 7) + cd::kNext, 9);
    const HwRun run = h.call(kCardFileSector, {c.port, c.first, c.sector});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(run.reg(v1), c.port * 15);
    EXPECT_EQ(run.reg(a0), kCardDirCaches);
    EXPECT_EQ(run.reg(a3), 0xFFFFFFFFu);
    EXPECT_EQ(run.reg(a1), c.a1_after);
    EXPECT_EQ(run.reg(a2), c.a2_after);
  }
  HwHarness h(all());
  h.write16(cd::dir_entry(0, 3) + cd::kNext, 7);
  h.write16(cd::dir_entry(0, 7) + cd::kNext, 9);
  const auto report = h.call_restarting(kCardFileSector, {0, 3, 150});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CardRemapLookup, LowestSlotHoldingTheSector) {
  struct Case {
    const char* name;
    uint32_t port;
    std::vector<uint32_t> table;
    uint32_t sector, result, last_read;
  } cases[] = {
      {"slots 2 and 5 hold 300", 0, {9, 9, 300, 9, 9, 300}, 300, 38, 300},
      {"unlisted", 1, {}, 300, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {"-1: the first unused slot", 0, {1, 2, 3, 4, 0xFFFFFFFFu}, 0xFFFFFFFFu, 40, 0xFFFFFFFFu},
      {"-1 without an unused slot", 1, std::vector<uint32_t>(20, 5), 0xFFFFFFFFu, 0xFFFFFFFFu, 5},
      {"the last slot", 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 77}, 77, 55, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    for (uint32_t p = 0; p < 2; p++)
      for (uint32_t i = 0; i < 20; i++)
        h.write32(cd::remap_table(p) + 4 * i, p == c.port && i < c.table.size() ? c.table[i] : 0xFFFFFFFFu);
    if (c.port == 1 && c.table.empty()) h.write32(cd::remap_table(0) + 8, 300);  // the other port's
    const HwRun run = h.call(kCardRemapLookup, {c.port, c.sector});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(run.reg(a0), c.port * 80);
    EXPECT_EQ(run.reg(a2), kCardRemapTables);
    EXPECT_EQ(run.reg(a3), 20u);
    EXPECT_EQ(run.reg(v1), c.last_read);
  }
}

}  // namespace card_sector_mapping_test
