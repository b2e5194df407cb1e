// The game library's file-call stubs, byte copy and fill, and random numbers:
// registration, the worked examples and the edge cases of null pointers and
// counts of 0 or below, the random sequence after the documented seeds.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace memory_and_random_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kSeed = 0x800E1060u;
constexpr uint32_t kBuf = 0x80100000u;
constexpr uint32_t kSrc = 0x80110000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/library/memory_and_random"); }

TEST(GameLibMemoryRandom, FileStubsHandTheCallToTheB0TableWithTheCallersArguments) {
  struct Case {
    uint32_t entry, number;
  } cases[] = {{kFileOpen, 0x32}, {kFileRead, 0x34}, {kFileWrite, 0x35}, {kFileClose, 0x36}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    HwHarness h(all());
    h.stub(0xB0u, 0xFFFFFFFFu);  // the kernel's -1 passes through
    const HwRun run = h.call(c.entry, {kSrc, 1, 2, 3});
    ASSERT_TRUE(run.completed);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, 0xB0u);
    EXPECT_EQ(run.calls[0].gpr[t1], c.number);  // the call number
    EXPECT_EQ(run.calls[0].gpr[t2], 0xB0u);     // the vector
    EXPECT_EQ(run.calls[0].a[0], kSrc);
    EXPECT_EQ(run.calls[0].a[1], 1u);
    EXPECT_EQ(run.calls[0].a[2], 2u);
    EXPECT_EQ(run.calls[0].a[3], 3u);
    EXPECT_EQ(run.calls[0].ra, HwHarness::kSentinel);  // the kernel returns straight to the caller
    EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
  }
}

TEST(GameLibMemoryRandom, AStubsFourthWordRunsOnIntoTheNextRoutine) {
  struct Case {
    uint32_t resume, number;
  } cases[] = {{0x8007861Cu, 0x34}, {0x8007862Cu, 0x35}, {0x8007863Cu, 0x36}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resume);
    HwHarness h(all());
    h.stub(0xB0u, 0);
    h.cpu().gpr[ra] = HwHarness::kSentinel;
    const HwRun run = h.run_from(c.resume);
    ASSERT_TRUE(run.completed);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].gpr[t1], c.number);
  }
  // The last stub's runs into the byte copy with the registers as they stand.
  HwHarness h(all());
  h.stub(0xB0u, 0);
  for (uint32_t i = 0; i < 3; i++) h.write8(kSrc + i, 0x41 + i);
  h.cpu().gpr[a0] = kBuf;
  h.cpu().gpr[a1] = kSrc;
  h.cpu().gpr[a2] = 3;
  h.cpu().gpr[ra] = HwHarness::kSentinel;
  const HwRun run = h.run_from(0x8007864Cu);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.calls.empty());
  EXPECT_EQ(run.reg(v0), kBuf);
  EXPECT_EQ(h.read8(kBuf + 2), 0x43u);
}

TEST(GameLibMemoryRandom, ByteCopyAndFillAnswerNullAndEmptyCountsWithoutTouchingMemory) {
  struct Case {
    uint32_t entry, dst, count, result;
  } cases[] = {
      {kByteCopy, kBuf, 0, kBuf},          {kByteCopy, kBuf, 0xFFFFFFFFu, kBuf},
      {kByteCopy, 0, 5, 0},                {kByteCopy, kBuf, 0x80000000u, kBuf},
      {kByteFill, kBuf, 0, 0},             {kByteFill, kBuf, 0xFFFFFFFFu, 0},
      {kByteFill, 0, 5, 0},                {kByteFill, kBuf, 0x80000000u, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.entry << " count " << c.count);
    HwHarness h(all());
    for (uint32_t i = 0; i < 8; i++) h.write8(kBuf + i, 0xEE);
    const HwRun run = h.call(c.entry, {c.dst, kSrc, c.count});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), c.result);
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(h.read8(kBuf + i), 0xEEu);
  }
}

TEST(GameLibMemoryRandom, ByteCopyRunsUpwardsSoAnOverlapAboveTheSourceRepeatsItsFirstByte) {
  HwHarness h(all());
  const uint8_t bytes[] = {1, 2, 3, 4, 9};
  for (uint32_t i = 0; i < 5; i++) h.write8(kBuf + i, bytes[i]);
  const HwRun run = h.call(kByteCopy, {kBuf + 1, kBuf, 4});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.reg(v0), kBuf + 1);
  for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(h.read8(kBuf + i), 1u) << i;
  // Left as the guest leaves them: one past both areas, count 0, v1 the destination.
  EXPECT_EQ(run.reg(a0), kBuf + 5);
  EXPECT_EQ(run.reg(a1), kBuf + 4);
  EXPECT_EQ(run.reg(a2), 0u);
  EXPECT_EQ(run.reg(v1), kBuf + 1);
}

TEST(GameLibMemoryRandom, ByteFillWritesTheLowByteCountTimesAndNoMore) {
  HwHarness h(all());
  for (uint32_t i = 0; i < 8; i++) h.write8(kBuf + i, 0xEE);
  const HwRun run = h.call(kByteFill, {kBuf + 1, 0x12345678u, 5});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.reg(v0), kBuf + 1);
  EXPECT_EQ(run.reg(a0), kBuf + 6);
  EXPECT_EQ(run.reg(a2), 0u);
  const uint32_t expect[8] = {0xEE, 0x78, 0x78, 0x78, 0x78, 0x78, 0xEE, 0xEE};
  for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(h.read8(kBuf + i), expect[i]) << i;
}

TEST(GameLibMemoryRandom, CopyAndFillLoopsSurviveARestartAtEverySafePoint) {
  for (uint32_t entry : {kByteCopy, kByteFill}) {
    SCOPED_TRACE(entry);
    HwHarness h(all());
    for (uint32_t i = 0; i < 6; i++) h.write8(kSrc + i, 0x30 + i);
    const auto report = h.call_restarting(entry, {kBuf, kSrc, 6});
    EXPECT_GE(report.restarts, 6u);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

TEST(GameLibMemoryRandom, RandomSequenceAfterTheDocumentedSeeds) {
  struct Case {
    bool seeded;
    uint32_t seed;
    std::vector<uint32_t> results;
  } cases[] = {
      {true, 1, {16838, 5758, 10113, 17515}},
      {true, 0x10001u, {4147}},
      {true, 0x80000001u, {16838, 5758, 10113, 17515}},  // bit 31 never reaches the result
      {false, 0, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    HwHarness h(all());
    h.write32(kSeed, 0);
    if (c.seeded) {
      h.cpu().gpr[v0] = 0x5A5A5A5Au;
      const HwRun set = h.call(kSetRandomSeed, {c.seed});
      ASSERT_TRUE(set.completed);
      EXPECT_EQ(set.reg(v0), 0x5A5A5A5Au);  // v0 left alone
      EXPECT_EQ(h.read32(kSeed), c.seed);
    }
    for (uint32_t expected : c.results) {
      const HwRun run = h.call(kRandom);
      ASSERT_TRUE(run.completed);
      EXPECT_EQ(run.reg(v0), expected);
      EXPECT_EQ(run.reg(v1), 0x41C64E6Du);
      EXPECT_EQ(run.reg(at), 0x800E0000u);
      EXPECT_EQ(run.cpu.lo, run.reg(a0));
      EXPECT_EQ(h.read32(kSeed), run.reg(a0) + 12345u);
    }
    if (!c.seeded) {
      EXPECT_EQ(h.read32(kSeed), 12345u);
    }
  }
}

}  // namespace memory_and_random_test
