// The block routines: overlap as the copy leaves it and as the move avoids
// it, the comparison's unsigned order and its bounds, the fill's low byte,
// count 0 everywhere, and the registers each leaves as its loops do.
#include <gtest/gtest.h>

#include <vector>

#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"

namespace block_memory_test {

using namespace hw::regs;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kA = 0x80100000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("bios/library/block_memory"); }

using Bytes = std::vector<uint8_t>;

TEST(LibBlockMemory, CopyAndMoveOverOverlappingBlocks) {
  struct Case {
    const char* what;
    uint32_t entry, dest, src, count;  // offsets from kA
    Bytes after;
  } const cases[] = {
      {"copy up into itself repeats the first byte", kBlockCopy, 1, 0, 4, {1, 1, 1, 1, 1}},
      {"copy down", kBlockCopy, 0, 1, 4, {2, 3, 4, 5, 5}},
      {"copy of nothing", kBlockCopy, 1, 0, 0, {1, 2, 3, 4, 5}},
      {"move up keeps the bytes", kBlockMove, 1, 0, 4, {1, 1, 2, 3, 4}},
      {"move down", kBlockMove, 0, 1, 4, {2, 3, 4, 5, 5}},
      {"move onto itself", kBlockMove, 2, 2, 3, {1, 2, 3, 4, 5}},
      {"move of nothing up", kBlockMove, 1, 0, 0, {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    h.write_bytes(kA, {1, 2, 3, 4, 5, 0xEE});
    const HwRun run = h.call(c.entry, {kA + c.dest, kA + c.src, c.count});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), kA + c.dest);
    Bytes want = c.after;
    want.push_back(0xEE);
    EXPECT_EQ(h.read_bytes(kA, 6), want);
  }
}

TEST(LibBlockMemory, TheRegistersTheLoopsLeave) {
  HwHarness h(all());
  h.write_bytes(kA, {1, 2, 3, 4, 5, 6});
  // Upward (the copy, and the move to a lower destination): v1 the count, a0
  // the source's end, a3 the last byte.
  for (uint32_t entry : {kBlockCopy, kBlockMove}) {
    h.cpu().gpr[a3] = 0x77;
    const HwRun run = h.call(entry, {kA - 0x100, kA + 2, 3});
    EXPECT_EQ(run.reg(v1), 3u);
    EXPECT_EQ(run.reg(a0), kA + 5);
    EXPECT_EQ(run.reg(a3), 5u);
    EXPECT_EQ(run.reg(a1), kA + 2);
  }
  h.cpu().gpr[a3] = 0x77;
  EXPECT_EQ(h.call(kBlockCopy, {kA - 0x100, kA, 0}).reg(a3), 0x77u) << "untouched by a copy of nothing";
  // Downward: a1 the source's end, v1 the source, a0 0, a3 one below the destination.
  HwRun run = h.call(kBlockMove, {kA + 2, kA, 3});
  EXPECT_EQ(run.reg(a1), kA + 3);
  EXPECT_EQ(run.reg(v1), kA);
  EXPECT_EQ(run.reg(a0), 0u);
  EXPECT_EQ(run.reg(a3), kA + 1);
  // Equal blocks: a1 past the count, v1 0.
  run = h.call(kBlockMove, {kA, kA, 4});
  EXPECT_EQ(run.reg(a1), kA + 4);
  EXPECT_EQ(run.reg(v1), 0u);
  // The fill: a2 the end, v1 one past it.
  run = h.call(kBlockFill, {kA, 0x1234, 4});
  EXPECT_EQ(run.reg(a2), kA + 4);
  EXPECT_EQ(run.reg(v1), kA + 5);
  EXPECT_EQ(h.read_bytes(kA, 6), (Bytes{0x34, 0x34, 0x34, 0x34, 3, 6})) << "the low byte only";
  EXPECT_EQ(run.reg(v0), kA);
  run = h.call(kBlockFill, {kA + 5, 0x99, 0});
  EXPECT_EQ(h.read8(kA + 5), 6u) << "count 0 stores nothing";
}

TEST(LibBlockMemory, ComparisonIsMinusOneZeroOrOneByTheFirstUnsignedDifference) {
  struct Case {
    Bytes first, second;
    uint32_t count, result, v1, t0;
  } const cases[] = {
      {{0x80}, {0x7F}, 1, 1, 1, 0},
      {{0x7F}, {0x80}, 1, 0xFFFFFFFFu, 0, 1},
      {{1, 2, 3}, {1, 2, 4}, 2, 0, kA + 2, 0},  // equal within the count
      {{1, 2, 3}, {1, 2, 3}, 3, 0, kA + 3, 0},
      {{1, 9, 3}, {1, 2, 3}, 3, 1, 1, 0},
  };
  for (const Case& c : cases) {
    HwHarness h(all());
    h.write_bytes(kA, c.first);
    h.write_bytes(kA + 0x40, c.second);
    const HwRun run = h.call(kBlockCompare, {kA, kA + 0x40, c.count});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(run.reg(v1), c.v1);
    EXPECT_EQ(run.reg(t0), c.t0);
  }
  HwHarness h(all());
  h.cpu().gpr[t0] = 0x55;
  h.cpu().gpr[a3] = 0x66;
  const HwRun none = h.call(kBlockCompare, {kA, kA + 0x40, 0});
  EXPECT_EQ(none.reg(v0), 0u);
  EXPECT_EQ(none.reg(v1), kA);
  EXPECT_EQ(none.reg(t0), 0x55u);
  EXPECT_EQ(none.reg(a3), 0x66u);
}

TEST(LibBlockMemory, RestartsEndTheSame) {
  struct Case {
    uint32_t entry, a0, a1, a2;
  } const cases[] = {{kBlockCopy, kA + 0x80, kA, 5},
                     {kBlockMove, kA + 1, kA, 5},
                     {kBlockMove, kA, kA + 1, 5},
                     {kBlockCompare, kA, kA + 0x40, 4},
                     {kBlockFill, kA + 0x80, 0xAB, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.entry);
    HwHarness h(all());
    h.write_bytes(kA, {1, 2, 3, 4, 5, 6});
    h.write_bytes(kA + 0x40, {1, 2, 3, 9});
    const auto rep = h.call_restarting(c.entry, {c.a0, c.a1, c.a2});
    EXPECT_GT(rep.restarts, 2u);
    for (const std::string& d : rep.differences) ADD_FAILURE() << d;
  }
}

}  // namespace block_memory_test
