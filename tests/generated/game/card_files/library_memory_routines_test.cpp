// The card-file library's zero fill, bounded string copy, slot-record clear
// and its two stubs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/bios/symbols.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace library_memory_routines_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kArea = 0x80150000u, kSource = 0x80160000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/card_files/library_memory_routines"); }

TEST(CardLibraryMemory, TheZeroFillClearsExactlyItsCount) {
  struct Case {
    uint32_t dst, count, result, cleared;
  } cases[] = {{0, 5, 0, 0}, {kArea + 1, 0, 0, 0}, {kArea + 1, 0xFFFFFFFFu, 0, 0}, {kArea + 1, 1, kArea + 1, 1},
               {kArea + 1, 6, kArea + 1, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    HwHarness h(all());
    h.write_bytes(kArea, std::vector<uint8_t>(10, 0xAA));
    const HwRun run = h.call(kCardLibZeroFill, {c.dst, c.count});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.result);
    std::vector<uint8_t> want(10, 0xAA);
    for (uint32_t i = 0; i < c.cleared; i++) want[1 + i] = 0;
    EXPECT_EQ(h.read_bytes(kArea, 10), want);
  }
}

TEST(CardLibraryMemory, TheBoundedCopyWritesExactlyN) {
  struct Case {
    uint32_t dst, src;
    std::string text;
    uint32_t n, result;
    std::vector<uint8_t> written;
  } cases[] = {{0, kSource, "AB", 5, 0, {}},
               {kArea, 0, "AB", 5, 0, {}},
               {kArea, kSource, "AB", 0, kArea, {}},
               {kArea, kSource, "AB", 5, kArea, {'A', 'B', 0, 0, 0}},
               {kArea, kSource, "ABCDE", 3, kArea, {'A', 'B', 'C'}},
               {kArea, kSource, "ABC", 4, kArea, {'A', 'B', 'C', 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + std::to_string(c.n));
    HwHarness h(all());
    h.write_bytes(kArea, std::vector<uint8_t>(8, 0xAA));
    h.write_string(kSource, c.text);
    const HwRun run = h.call(kMemCardBoundedCopy, {c.dst, c.src, c.n});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.result);
    std::vector<uint8_t> want(8, 0xAA);
    for (size_t i = 0; i < c.written.size(); i++) want[i] = c.written[i];
    EXPECT_EQ(h.read_bytes(kArea, 8), want);
  }
}

TEST(CardLibraryMemory, TheSlotClearKeepsBytesNineToElevenAndTheStubs) {
  HwHarness h(all());
  h.write_bytes(kArea, std::vector<uint8_t>(28, 0xAA));
  h.call(kClearQueueEntry, {kArea});
  std::vector<uint8_t> want(28, 0);
  want[9] = want[10] = want[11] = 0xAA;
  want[24] = want[25] = want[26] = want[27] = 0xAA;
  EXPECT_EQ(h.read_bytes(kArea, 28), want);
  for (uint32_t stub : {kB0Call4F, kB0Call45}) {
    h.stub(kB0CallVector, 0x61);
    const HwRun run = h.call(stub, {0x10, 5, kArea});
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].gpr[t1], stub == kB0Call4F ? 0x4Fu : 0x45u);
    EXPECT_EQ(run.calls[0].a[0], 0x10u);
    EXPECT_EQ(run.calls[0].a[1], 5u);
    EXPECT_EQ(run.calls[0].a[2], kArea);
    EXPECT_EQ(run.reg(v0), 0x61u);
  }
}

TEST(CardLibraryMemory, TheLoopsSurviveRestarts) {
  HwHarness h(all());
  h.write_string(kSource, "ABC");
  auto report = h.call_restarting(kCardLibZeroFill, {kArea, 9});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  report = h.call_restarting(kMemCardBoundedCopy, {kArea, kSource, 7});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  report = h.call_restarting(kClearQueueEntry, {kArea});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace library_memory_routines_test
