// The card frame routines on the harness: the checksum of the frames the
// format writes, the checksum test, the chain repair on a directory cache
// (what it frees, what it leaves, the bounds of its scan and its free) and
// the two write-back predicates.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/bios/pads_and_cards/card_directory_cache_layout.h"
#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"

namespace card_frames_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace test_support;
namespace cd = card_directory;

constexpr uint32_t kFrame = 0x80100000u;

std::vector<const HwFunction*> all() { return hw_part("bios/pads_and_cards/card_frames"); }

std::vector<uint8_t> frame_of(std::vector<uint8_t> head) {
  head.resize(128, 0);
  return head;
}

TEST(CardFrameChecksum, SetsTheXorOfTheFormatsFrames) {
  struct Case {
    const char* name;
    std::vector<uint8_t> head;
    uint32_t checksum;
  } cases[] = {
      {"zeros", {}, 0x00},
      {"header", {0x4D, 0x43}, 0x0E},
      {"free directory entry", {0xA0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, 0xA0},
      {"unused remap slot", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF}, 0x00},
      {"one byte", {0, 0, 0, 0, 0, 0x5A}, 0x5A},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    std::vector<uint8_t> f = frame_of(c.head);
    f[127] = 0x77;
    h.write_bytes(kFrame, f);
    h.write8(kFrame + 128, 0x99);
    const HwRun run = h.call(kCardFrameChecksumSet, {kFrame});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(h.read8(kFrame + 127), c.checksum);
    EXPECT_EQ(h.read8(kFrame + 128), 0x99u);
    EXPECT_EQ(run.reg(v0), 127u);
    EXPECT_EQ(run.reg(a1), 127u);
    EXPECT_EQ(run.reg(v1), c.checksum);
    EXPECT_EQ(run.reg(a2), static_cast<uint32_t>(f[126]));
  }
  HwHarness h(all());
  h.write_bytes(kFrame, frame_of({0x4D, 0x43}));
  const HwRestartReport report = h.call_restarting(kCardFrameChecksumSet, {kFrame});
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CardFrameChecksum, TestFindsAnySingleBitChange) {
  HwHarness h(all());
  std::vector<uint8_t> f(128);
  uint8_t x = 0;
  for (uint32_t i = 0; i < 127; i++) {
    f[i] = static_cast<uint8_t>(i * 37 + 11);
    x ^= f[i];
  }
  f[127] = x;
  h.write_bytes(kFrame, f);
  HwRun run = h.call(kCardFrameChecksumTest, {kFrame});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 1u);
  EXPECT_EQ(run.reg(v1), 127u);
  EXPECT_EQ(run.reg(a1), x);
  for (uint32_t at : {0u, 63u, 126u, 127u}) {
    SCOPED_TRACE(at);
    h.write8(kFrame + at, f[at] ^ 0x10);
    run = h.call(kCardFrameChecksumTest, {kFrame});
    EXPECT_EQ(run.reg(v0), 0u);
    h.write8(kFrame + at, f[at]);
  }
  const HwRestartReport report = h.call_restarting(kCardFrameChecksumTest, {kFrame});
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

struct Entry {
  uint32_t state;
  int32_t size;
  int16_t next;
};

void put(HwHarness& h, uint32_t port, uint32_t i, const Entry& e) {
  const uint32_t a = cd::dir_entry(port, i);
  h.write32(a + cd::kState, e.state);
  h.write32(a + cd::kSize, static_cast<uint32_t>(e.size));
  h.write16(a + cd::kNext, static_cast<uint16_t>(e.next));
  for (uint32_t b = cd::kName; b < 32; b++) h.write8(a + b, 0x40 + i);
}

Entry get(const HwHarness& h, uint32_t port, uint32_t i) {
  const uint32_t a = cd::dir_entry(port, i);
  return {h.read32(a + cd::kState), static_cast<int32_t>(h.read32(a + cd::kSize)),
          static_cast<int16_t>(h.read16(a + cd::kNext))};
}

constexpr Entry kFreed{0xA0, 0, -1};

TEST(CardChainRepair, FreesABrokenChainAndLeavesTheRest) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, Entry>> cache;  // entry index, entry
    uint32_t first;
    uint32_t result;
    std::vector<uint32_t> freed;  // entries freed (the first one's name byte cleared too)
  } cases[] = {
      {"in use, 3 blocks, second link free", {{0, {0x51, 24576, 3}}, {3, {0x52, 0, 5}}, {5, {0xA0, 0, -1}}}, 0, 1,
       {0, 3, 5}},
      {"in use, consistent", {{0, {0x51, 24576, 3}}, {3, {0x52, 0, 5}}, {5, {0x53, 0, -1}}}, 0, 0, {}},
      {"deleted, chain in use", {{2, {0xA1, 16384, 4}}, {4, {0x53, 0, -1}}}, 2, 1, {2, 4}},
      {"deleted, chain deleted", {{2, {0xA1, 16384, 4}}, {4, {0xA3, 0, -1}}}, 2, 0, {}},
      {"chain ends before a bad entry", {{0, {0x51, 40960, 1}}, {1, {0x53, 0, -1}}, {2, {0xA0, 0, -1}}}, 0, 0, {}},
      {"one-block file", {{0, {0x51, 8192, 1}}, {1, {0xA0, 0, -1}}}, 0, 0, {}},
      {"negative size", {{0, {0x51, -16384, 1}}, {1, {0xA0, 0, -1}}}, 0, 0, {}},
      {"middle entry", {{0, {0x52, 24576, 1}}, {1, {0xA0, 0, -1}}}, 0, 0, {}},
      {"last entry", {{0, {0x53, 24576, 1}}, {1, {0xA0, 0, -1}}}, 0, 0, {}},
      {"free entry", {{0, {0xA0, 24576, 1}}, {1, {0x52, 0, -1}}}, 0, 0, {}},
      {"no chain", {{0, {0x51, 24576, -1}}}, 0, 0, {}},
      // The scan looks one entry past the file's links; the free stops at them.
      {"two blocks, bad entry one past the link", {{0, {0x51, 16384, 1}}, {1, {0x53, 0, 2}}, {2, {0xA3, 77, -1}}},
       0, 1, {0, 1}},
      {"two blocks, bad entry two past the link",
       {{0, {0x51, 16384, 1}}, {1, {0x53, 0, 2}}, {2, {0x52, 0, 3}}, {3, {0xA0, 0, -1}}}, 0, 0, {}},
  };
  for (uint32_t port : {0u, 1u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(port);
      SCOPED_TRACE(c.name);
      HwHarness h(all());
      for (uint32_t p = 0; p < 2; p++)
        for (uint32_t i = 0; i < 15; i++) put(h, p, i, {0x99, 0x1234, 7});
      for (const auto& [i, e] : c.cache) put(h, port, i, e);
      const std::vector<uint8_t> before0 = h.read_bytes(cd::dir_cache(0), 2 * cd::kCacheBytes);
      const HwRun run = h.call(kCardChainRepair, {port, c.first});
      ASSERT_TRUE(run.completed) << run.missing;
      EXPECT_EQ(run.reg(v0), c.result);
      for (uint32_t i = 0; i < 15; i++) {
        bool freed = false;
        for (uint32_t f : c.freed) freed |= f == i;
        const Entry e = get(h, port, i);
        Entry want{0x99, 0x1234, 7};
        for (const auto& [j, w] : c.cache)
          if (j == i) want = w;
        if (freed) want = kFreed;
        EXPECT_EQ(e.state, want.state) << i;
        EXPECT_EQ(e.size, want.size) << i;
        EXPECT_EQ(e.next, want.next) << i;
        EXPECT_EQ(h.read8(cd::dir_entry(port, i) + cd::kName), freed && i == c.first ? 0u : 0x40u + i) << i;
        EXPECT_EQ(h.read8(cd::dir_entry(port, i) + cd::kName + 1), 0x40u + i) << i;
      }
      // The other port's cache is not touched.
      const uint32_t other = (1 - port) * cd::kCacheBytes;
      EXPECT_EQ(h.read_bytes(cd::dir_cache(0) + other, cd::kCacheBytes),
                std::vector<uint8_t>(before0.begin() + other, before0.begin() + other + cd::kCacheBytes));
    }
  }
  HwHarness h(all());
  put(h, 0, 0, {0x51, 24576, 3});
  put(h, 0, 3, {0x52, 0, 5});
  put(h, 0, 5, {0xA0, 0, -1});
  const HwRestartReport report = h.call_restarting(kCardChainRepair, {0, 0});
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CardMarkPredicates, ZeroOnlyForTheirMark) {
  struct Case {
    uint32_t mark, linked, first;
  } cases[] = {{0x52, 0, 1}, {0x51, 1, 0}, {0, 1, 1}, {0x152, 1, 1}, {0x53, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mark);
    HwHarness h(all());
    EXPECT_EQ(h.call(kCardMarkIsLinked, {c.mark}).reg(v0), c.linked);
    EXPECT_EQ(h.call(kCardMarkIsFirst, {c.mark}).reg(v0), c.first);
  }
}

}  // namespace card_frames_test
