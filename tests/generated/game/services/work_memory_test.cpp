// The work memory's pointer set, block take and read, and the clearing's
// head, words and tail at every alignment, with the range's ends untouched.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace work_memory_test {

using namespace game_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kB = 0x80140000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/services/work_memory"); }

TEST(GameWorkMemory, PointerSetTakeAndRead) {
  HwHarness h(all());
  EXPECT_EQ(h.call(kWorkMemoryPointer).reg(v0), 0u) << "0 until the game sets it";
  for (uint32_t entry : {kSetWorkMemory, kSetWorkMemoryEnd}) {
    HwRun run = h.call(entry, {kB + 1});
    EXPECT_EQ(run.reg(v0), 0xFFFFFFFCu);
    EXPECT_EQ(h.read32(kWorkMemoryPtr), kB + 4);
    h.call(entry, {kB});
    EXPECT_EQ(h.read32(kWorkMemoryPtr), kB);
  }
  HwRun run = h.call(kTakeWorkMemory, {1});
  EXPECT_EQ(run.reg(v0), kB);
  EXPECT_EQ(run.reg(a0), kB + 4);
  EXPECT_EQ(run.reg(v1), 0xFFFFFFFCu);
  EXPECT_EQ(h.read32(kWorkMemoryPtr), kB + 4);
  run = h.call(kTakeWorkMemory, {0});
  EXPECT_EQ(run.reg(v0), kB + 4);
  EXPECT_EQ(h.read32(kWorkMemoryPtr), kB + 4);
  run = h.call(kTakeWorkMemory, {0x1FFF});
  EXPECT_EQ(h.read32(kWorkMemoryPtr), kB + 4 + 0x2000);
  EXPECT_EQ(h.call(kWorkMemoryPointer).reg(v0), kB + 4 + 0x2000);
}

TEST(GameWorkMemory, ClearingWritesExactlyTheRange) {
  struct Case {
    uint32_t offset, count;
  } cases[] = {{1, 2}, {3, 2}, {0, 10}, {0, 0}, {2, 0}, {1, 13}, {0, 4}, {3, 1}, {2, 70}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << " " << c.count);
    HwHarness h(all());
    h.write_bytes(kB, std::vector<uint8_t>(96, 0xAA));
    const HwRun run = h.call(kClearMemory, {kB + 8 + c.offset, c.count});
    ASSERT_TRUE(run.completed);
    std::vector<uint8_t> want(96, 0xAA);
    for (uint32_t i = 0; i < c.count; i++) want[8 + c.offset + i] = 0;
    EXPECT_EQ(h.read_bytes(kB, 96), want);
    EXPECT_EQ(run.reg(v1), kB + 8 + c.offset + c.count);
    EXPECT_EQ(run.reg(a1), (kB + 8 + c.offset + c.count) & 0xFFFFFFFCu);
  }
  HwHarness h(all());
  const auto report = h.call_restarting(kClearMemory, {kB + 1, 40});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace work_memory_test
