// The kernel's memory fill: its worked cases natively, the same cases run by
// the interpreter over the kernel's own listing (assembled into a synthetic
// kernel image), and restarts at every safe point.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/generated/bios/kernel/kernel_listing.h"
#include "tests/support/hw_harness.h"

namespace memory_fill_test {

using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;

constexpr uint32_t kFill = 0x540u;
constexpr uint32_t kArea = 0x80100000u;  // the tests' destination page
constexpr uint32_t kGuard = 0x5Au;       // what the page holds before a fill

HwHarnessOptions listing(bool interpreted) {
  HwHarnessOptions o;
  o.rom_words = kernel_listing::rom_words(0x540u, 0x6F8u);
  if (interpreted) o.resolve.refuse = {"VedoDAZU_func_00000540"};
  return o;
}

struct Outcome {
  HwRun run;
  std::vector<uint8_t> bytes;  // kArea - 16 .. kArea + 0x10100
};

Outcome fill(bool interpreted, uint32_t dest, uint32_t value, uint32_t count) {
  const HwFunction* f = kernel_listing::registered("VedoDAZU_func_00000540");
  HwHarness h({f}, listing(interpreted));
  for (uint32_t a = kArea - 16; a < kArea + 0x10100u; a++) h.write8(a, kGuard);
  std::unique_ptr<kernel_listing::InterpretedKernel> code;
  if (interpreted) code = std::make_unique<kernel_listing::InterpretedKernel>();
  Outcome out;
  out.run = h.call(kFill, {dest, value, count});
  for (uint32_t a = kArea - 16; a < kArea + 0x10100u; a++) out.bytes.push_back(static_cast<uint8_t>(h.read8(a)));
  return out;
}

TEST(KernelMemoryFill, TheResolverAcceptsItAgainstTheKernelListing) {
  const HwFunction* f = kernel_listing::registered("VedoDAZU_func_00000540");
  ASSERT_NE(f, nullptr);
  HwHarness h({f}, listing(false));
  EXPECT_EQ(h.verdict(*f).status, HW_ACCEPTED) << h.verdict(*f).reason;
  HwHarness plain({f});
  EXPECT_EQ(plain.verdict(*f).status, HW_ACCEPTED) << plain.verdict(*f).reason;
}

// Which bytes a fill changes and to what: the worked cases, natively and
// under the interpreter over the listing, with the same registers at the end.
TEST(KernelMemoryFill, StoresTheCountedBytesOnEveryPathAsTheListingDoes) {
  struct Case {
    uint32_t offset, value, count;
    uint32_t first, stored;  // the bytes expected changed: [first, first + stored) from kArea
    uint32_t word;           // the byte value expected in the stored range (low byte for short fills)
  } cases[] = {
      {0, 0x11, 0, 0, 0, 0},                // nothing
      {1, 0x22, 1, 1, 1, 0x22},             // one byte
      {3, 0x33, 31, 3, 31, 0x33},           // the longest byte fill
      {0, 0x44, 32, 0, 32, 0x44},           // the word path, no block, 32 remainder bytes
      {0, 0xFF, 34, 0, 34, 0xFF},           // a controller buffer
      {0, 0x66, 300, 0, 300, 0x66},         // one block and 44 bytes
      {0, 0x77, 0x10000u, 0, 0x10000u, 0x77},  // 256 blocks, no remainder
      {0, 0x88, 0x100u, 0, 0x100u, 0x88},   // exactly one block
      {0, 0x99, 0x200u, 0, 0x200u, 0x99},   // two blocks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " count " << c.count);
    const Outcome native = fill(false, kArea + c.offset, c.value, c.count);
    const Outcome interp = fill(true, kArea + c.offset, c.value, c.count);
    ASSERT_TRUE(native.run.completed);
    ASSERT_TRUE(interp.run.completed);
    EXPECT_TRUE(native.run.kept.empty());
    EXPECT_EQ(native.run.cpu.gpr[2], kArea + c.offset);  // the destination as passed
    for (uint32_t i = 0; i < native.bytes.size(); i++) {
      const uint32_t at = i - 16;  // offset from kArea (wraps below it)
      const bool inside = at >= c.first && at < c.first + c.stored && i >= 16;
      ASSERT_EQ(native.bytes[i], inside ? c.word : kGuard) << "byte at kArea + " << static_cast<int32_t>(at);
    }
    EXPECT_EQ(native.bytes, interp.bytes);
    for (int r : {2, 3, 4, 5, 6, 8, 9, 10, 29, 31})
      EXPECT_EQ(native.run.cpu.gpr[r], interp.run.cpu.gpr[r]) << "r" << r;
  }
}

// A misaligned destination of the word path: the leading run is the table's
// choice and the count is reduced by the misalignment, whatever the run; the
// native function follows the table exactly as the listing does.
TEST(KernelMemoryFill, MisalignedWordFillsFollowTheImagesTable) {
  struct Case {
    uint32_t offset, value, count;
  } cases[] = {{1, 0xA1, 40}, {2, 0xA2, 300}, {3, 0xA3, 0x333u}, {1, 0x1234u, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " count " << c.count);
    const Outcome native = fill(false, kArea + c.offset, c.value, c.count);
    const Outcome interp = fill(true, kArea + c.offset, c.value, c.count);
    ASSERT_TRUE(native.run.completed);
    ASSERT_TRUE(interp.run.completed);
    EXPECT_EQ(native.bytes, interp.bytes);
    for (int r : {2, 3, 4, 5, 6, 8, 9, 10, 29, 31})
      EXPECT_EQ(native.run.cpu.gpr[r], interp.run.cpu.gpr[r]) << "r" << r;
  }
}

// A value above 0xFF spreads its upper bits into the words of the blocks,
// while the byte stores take the low byte.
TEST(KernelMemoryFill, AWideValueSpreadsIntoTheWordsOnly) {
  const Outcome o = fill(false, kArea, 0x1234u, 0x104u);
  ASSERT_TRUE(o.run.completed);
  const uint32_t word = 0x1234u | (0x1234u << 8) | (0x1234u << 16) | (0x1234u << 24);
  for (uint32_t i = 0; i < 0x100u; i++) EXPECT_EQ(o.bytes[16 + i], (word >> (8 * (i & 3))) & 0xFFu) << i;
  for (uint32_t i = 0x100u; i < 0x104u; i++) EXPECT_EQ(o.bytes[16 + i], 0x34u) << i;
}

TEST(KernelMemoryFill, RestartsAtEverySafePointEndTheSame) {
  const HwFunction* f = kernel_listing::registered("VedoDAZU_func_00000540");
  ASSERT_NE(f, nullptr);
  for (uint32_t count : {5u, 0x220u}) {
    HwHarness h({f}, listing(false));
    const auto rep = h.call_restarting(kFill, {kArea + 2, 0xC3, count});
    EXPECT_GT(rep.restarts, 2u);
    for (const std::string& d : rep.differences) ADD_FAILURE() << d;
  }
}

}  // namespace memory_fill_test
