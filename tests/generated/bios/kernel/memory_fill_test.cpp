// The kernel's memory fill: its worked cases natively, each compared with the
// interpreter running the kernel's own listing, and restarts at every safe
// point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/generated/bios/kernel/kernel_listing.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_listing.h"

namespace memory_fill_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace test_support;

constexpr uint32_t kArea = 0x80100000u;  // the tests' destination page
constexpr uint32_t kGuard = 0x5Au;       // what the page holds before a fill

std::vector<const HwFunction*> fill() { return hw_part("bios/kernel/memory_fill"); }
// The fill's range in the kernel: its listing's words.
constexpr uint32_t kFillEnd = 0x6F8u;

// The image with the fill's listing (the word path jumps through its table).
HwHarnessOptions listed() {
  HwHarnessOptions o;
  kernel_listing::kKernel.place(o, kKernelMemoryFill, kFillEnd);
  return o;
}

// The comparison of the fill over the listing, the page guarded.
HwListingCompare comparison() {
  HwListingCompare c{kernel_listing::kKernel, kKernelMemoryFill, kFillEnd, fill()};
  c.setup = [](HwHarness& h) {
    for (uint32_t a = kArea - 16; a < kArea + 0x10100u; a++) h.write8(a, kGuard);
  };
  return c;
}

// Which bytes a fill changes and to what: the worked cases; the listing
// agrees in every register, byte and cycle count.
TEST(KernelMemoryFill, StoresTheCountedBytesOnEveryPathAsTheListingDoes) {
  struct Case {
    uint32_t offset, value, count;
    uint32_t first, stored;  // the bytes expected changed: [first, first + stored) from kArea
    uint32_t byte;           // the byte value expected in the stored range
  } const cases[] = {
      {0, 0x11, 0, 0, 0, 0},                   // nothing
      {1, 0x22, 1, 1, 1, 0x22},                // one byte
      {3, 0x33, 31, 3, 31, 0x33},              // the longest byte fill
      {0, 0x44, 32, 0, 32, 0x44},              // the word path, no block, 32 remainder bytes
      {0, 0xFF, 34, 0, 34, 0xFF},              // a controller buffer
      {0, 0x66, 300, 0, 300, 0x66},            // one block and 44 bytes
      {0, 0x77, 0x10000u, 0, 0x10000u, 0x77},  // 256 blocks, no remainder
      {0, 0x88, 0x100u, 0, 0x100u, 0x88},      // exactly one block
      {0, 0x99, 0x200u, 0, 0x200u, 0x99},      // two blocks
  };
  std::vector<HwListingCase> listed;
  for (const Case& c : cases) {
    HwListingCase k{"offset " + std::to_string(c.offset) + " count " + std::to_string(c.count),
                    {kArea + c.offset, c.value, c.count}};
    k.check = [c](HwHarness& h, const HwRun& run) {
      ASSERT_TRUE(run.completed);
      EXPECT_TRUE(run.kept.empty());
      EXPECT_EQ(run.reg(v0), kArea + c.offset);  // the destination as passed
      for (uint32_t a = kArea - 16; a < kArea + 0x10100u; a++) {
        const uint32_t at = a - kArea;
        const bool inside = a >= kArea && at >= c.first && at < c.first + c.stored;
        ASSERT_EQ(h.read8(a), inside ? c.byte : kGuard) << "byte at kArea + " << static_cast<int32_t>(at);
      }
    };
    listed.push_back(k);
  }
  hw_expect_listing(comparison(), listed);
}

// A misaligned destination of the word path: the leading run is the table's
// choice and the count is reduced by the misalignment, whatever the run; the
// native function follows the table exactly as the listing does.
TEST(KernelMemoryFill, MisalignedWordFillsFollowTheImagesTable) {
  hw_expect_listing(comparison(), {{"offset 1 count 40", {kArea + 1, 0xA1, 40}},
                                   {"offset 2 count 300", {kArea + 2, 0xA2, 300}},
                                   {"offset 3 count 0x333", {kArea + 3, 0xA3, 0x333u}},
                                   {"offset 1, a wide value", {kArea + 1, 0x1234u, 64}}});
}

// The byte path's timing is the listing's to the cycle (the word path's table
// load is followed by its use, whose stall the charges do not see).
TEST(KernelMemoryFill, TheBytePathTakesTheListingsCycles) {
  HwListingCompare c = comparison();
  c.exact_cycles = true;
  hw_expect_listing(c, {{"count 0", {kArea, 0x11, 0}},
                        {"count 1", {kArea, 0x22, 1}},
                        {"count 31", {kArea + 3, 0x33, 31}}});
}

// A value above 0xFF spreads its upper bits into the words of the blocks,
// while the byte stores take the low byte.
TEST(KernelMemoryFill, AWideValueSpreadsIntoTheWordsOnly) {
  HwHarness h(fill(), listed());
  const HwRun run = h.call(kKernelMemoryFill, {kArea, 0x1234u, 0x104u});
  ASSERT_TRUE(run.completed);
  const uint32_t word = 0x1234u | (0x1234u << 8) | (0x1234u << 16) | (0x1234u << 24);
  for (uint32_t i = 0; i < 0x100u; i++) EXPECT_EQ(h.read8(kArea + i), (word >> (8 * (i & 3))) & 0xFFu) << i;
  for (uint32_t i = 0x100u; i < 0x104u; i++) EXPECT_EQ(h.read8(kArea + i), 0x34u) << i;
}

TEST(KernelMemoryFill, RestartsAtEverySafePointEndTheSame) {
  for (uint32_t count : {5u, 0x220u}) {
    HwHarness h(fill(), listed());
    const auto rep = h.call_restarting(kKernelMemoryFill, {kArea + 2, 0xC3, count});
    EXPECT_GT(rep.restarts, 2u);
    for (const std::string& d : rep.differences) ADD_FAILURE() << d;
  }
}

}  // namespace memory_fill_test
