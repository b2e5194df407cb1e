// The SPU RAM overlap test: the walk's verdicts on tables with and without
// blocks in use, released blocks, the tail, no table at all, and the unit
// entry's shift.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace spu_ram_overlap_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kTable = 0x800A59C0u, kAddressShift = 0x800A5980u;
constexpr uint32_t kEntries = 0x80160000u;
constexpr uint32_t kReleased = 0x80000000u, kTail = 0x40000000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/spu_ram_overlap"); }

// Entries {word, size} from kEntries on; the words past the last are set
// so that a walk running past the tail would report an overlap.
void table(HwHarness& h, const std::vector<std::pair<uint32_t, uint32_t>>& entries) {
  h.write32(kTable, kEntries);
  h.write32(kAddressShift, 3);
  uint32_t at = kEntries;
  for (const auto& [word, size] : entries) {
    h.write32(at, word);
    h.write32(at + 4, size);
    at += 8;
  }
  h.write32(at, 0x0FFFFFFFu);
  h.write32(at + 4, 0x10000000u);
}

TEST(SpuRamOverlap, VerdictsByByteAddress) {
  using Table = std::vector<std::pair<uint32_t, uint32_t>>;
  const Table fresh = {{kTail | 0x1010, 0x7EFF0}};
  const Table one = {{0x1010, 0x2000}, {kTail | 0x3010, 0x7CFF0}};
  const Table released = {{kReleased | 0x1010, 0x2000}, {kTail | 0x3010, 0x7CFF0}};
  const Table empty_block = {{0x2000, 0}, {kTail | 0x2000, 0x7E000}};
  const Table released_then_used = {{kReleased | 0x1010, 0x2000}, {0x3010, 0x100}, {kTail | 0x3110, 0x7CEF0}};
  struct Case {
    const char* name;
    const Table* entries;
    uint32_t address, overlap;
  } cases[] = {
      {"fresh table, 0x1010", &fresh, 0x1010, 0},
      {"fresh table, 0", &fresh, 0, 0},
      {"fresh table, 0x7FF80", &fresh, 0x7FF80, 0},
      {"inside the block's last byte", &one, 0x2FFF, 1},
      {"at the block's end", &one, 0x3010, 0},
      {"at the block's start", &one, 0x1010, 1},
      {"below the block", &one, 0x100, 1},
      {"above every block", &one, 0x70000, 0},
      {"a block of no bytes at the address", &empty_block, 0x2000, 1},
      {"released, 0x2FFF", &released, 0x2FFF, 0},
      {"released, 0x3010", &released, 0x3010, 0},
      {"released, 0x1010", &released, 0x1010, 0},
      {"released, then a block above", &released_then_used, 0x1010, 1},
      {"released, then a block holding it", &released_then_used, 0x3080, 1},
      {"released, then above the block", &released_then_used, 0x3110, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    table(h, *c.entries);
    const HwRun run = h.call(kSpuRamInUseFrom, {c.address});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.overlap);
  }
  HwHarness h(all());
  table(h, released_then_used);
  const auto report = h.call_restarting(kSpuRamInUseFrom, {0x3110});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SpuRamOverlap, NoTableIsFree) {
  for (uint32_t entry : {kSpuRamInUseFrom, kReverbAreaInUse}) {
    HwHarness h(all());
    h.write32(kTable, 0);
    h.write32(kAddressShift, 3);
    // Memory at address 0 would report an overlap if it were walked.
    h.write32(0x80000000u, 0);
    h.write32(0x80000004u, 0xFFFFFFFFu);
    const HwRun run = h.call(entry, {0x100});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0u);
  }
}

TEST(SpuRamOverlap, UnitAddressIsShiftedFirst) {
  // A block ending exactly at byte 0x70000 leaves unit 0xE000 free; one byte
  // more and it overlaps. The shift word is the one read.
  struct Case {
    uint32_t shift, units, size, overlap;
  } cases[] = {
      {3, 0xE000, 0x10000, 0}, {3, 0xE000, 0x10001, 1}, {4, 0x7000, 0x10000, 0}, {4, 0x7000, 0x10001, 1},
      {3, 0x0C00, 0x10000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    HwHarness h(all());
    table(h, {{0x60000, c.size}, {kTail | (0x60000 + c.size), 0x1000}});
    h.write32(kAddressShift, c.shift);
    const HwRun run = h.call(kReverbAreaInUse, {c.units});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.overlap);
  }
  HwHarness h(all());
  table(h, {{kReleased | 0x1010, 0x100}, {kReleased | 0x1110, 0x100}, {kTail | 0x1210, 0x1000}});
  const auto report = h.call_restarting(kReverbAreaInUse, {0xE000});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace spu_ram_overlap_test
