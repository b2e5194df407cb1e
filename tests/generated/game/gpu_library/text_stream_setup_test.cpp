// Text streams, set-up: the font upload and the closed table, the opens in
// slot order with their pools and prepared packets, the capacity cut, the
// background modes, the default stream and the print hook, and the two
// arguments refused so that no stream's storage lands elsewhere.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/gpu_library/gpu_state.h"
#include "generated/game/gpu_library/text_stream.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/gpu_library/text_fixture.h"
#include "tests/support/hw_harness.h"

namespace text_stream_setup_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace text_fixture;
using test_support::HwHarness;
using test_support::HwRun;
namespace ts = text_stream;

TEST(GpuLibraryTextSetup, TheFontUploadClosesEveryStream) {
  HwHarness h(functions());
  setup(h);
  for (uint32_t i = 0; i < 384; i++) h.write8(ts::kTable + i, 0x5A);
  h.write32(kTextStreamCount, 5);
  h.write32(kTextStreamDefault, 3);
  h.write32(kAllocated, 99);
  h.stub(kLoadColourTable, 0xFFFF7801u);
  h.stub(kLoadTexture, 0x0001000Bu);
  const HwRun run = h.call(kLoadTextFont, {640, 256});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  ASSERT_EQ(run.calls.size(), 3u);
  EXPECT_EQ(run.calls[0].target, kLoadColourTable);
  EXPECT_EQ(run.calls[0].a[0], 0x8009E430u);
  EXPECT_EQ(run.calls[0].a[1], 640u);
  EXPECT_EQ(run.calls[0].a[2], 384u);
  EXPECT_EQ(run.calls[1].target, kLoadTexture);
  EXPECT_EQ(run.calls[1].a[0], 0x8009E630u);
  EXPECT_EQ(run.calls[1].a[1], 0u);
  EXPECT_EQ(run.calls[1].a[2], 0u);
  EXPECT_EQ(run.calls[1].a[3], 640u);
  EXPECT_EQ(run.calls[1].stack[0], 256u);
  EXPECT_EQ(run.calls[1].stack[1], 128u);
  EXPECT_EQ(run.calls[1].stack[2], 32u);
  EXPECT_EQ(run.calls[2].target, kByteFill);
  EXPECT_EQ(h.read16(kFontClut), 0x7801u);
  EXPECT_EQ(h.read16(kFontPage), 0x000Bu);
  EXPECT_EQ(h.read32(kTextStreamCount), 0u);
  EXPECT_EQ(h.read_bytes(ts::kTable, 384), std::vector<uint8_t>(384, 0));
  EXPECT_EQ(h.read32(kTextStreamDefault), 3u);
  EXPECT_EQ(h.read32(kAllocated), 99u);
}

TEST(GpuLibraryTextSetup, StreamsOpenInSlotOrderWithTheirPoolsAndPackets) {
  HwHarness h(functions());
  setup(h);
  const int capacities[9] = {600, 600, 0, 5, 5, 5, 5, 5, 5};
  const uint32_t want_capacity[8] = {600, 424, 0, 0, 0, 0, 0, 0};
  for (uint32_t n = 0; n < 9; n++) {
    SCOPED_TRACE(n);
    const std::vector<uint8_t> before = h.read_bytes(ts::kTable, 400);
    const uint32_t index = open(h, 16 + 8 * static_cast<int>(n), 20, 200, 64, n == 0 ? 0 : 1, capacities[n]);
    if (n == 8) {
      EXPECT_EQ(index, 0xFFFFFFFFu);
      EXPECT_EQ(h.read_bytes(ts::kTable, 400), before);
      EXPECT_EQ(h.read32(kTextStreamCount), 8u);
      continue;
    }
    EXPECT_EQ(index, n);
    const uint32_t rec = ts::record(n);
    const uint32_t allocated = n == 0 ? 0 : n == 1 ? 600 : 1024;
    EXPECT_EQ(h.read32(rec + ts::kCapacity), want_capacity[n]);
    EXPECT_EQ(h.read32(rec + ts::kText), kTextPool + allocated + n);
    EXPECT_EQ(h.read32(rec + ts::kSprites), kSpritePool + 16 * allocated);
    EXPECT_EQ(h.read32(rec + ts::kLength), 0u);
    EXPECT_EQ(h.read8(kTextPool + allocated + n), 0u);
    EXPECT_EQ(h.read16(rec + ts::kX), 16 + 8 * n);
    EXPECT_EQ(h.read16(rec + ts::kWidth), 200u);
    EXPECT_EQ(h.read32(rec + ts::kNoWrap), 0u);
    // The drawing-mode packet: the font's page, the 256 x 256 window.
    EXPECT_EQ(h.read8(rec + ts::kModePacket + 3), 2u);
    EXPECT_EQ(h.read32(rec + ts::kModePacket + 4), 0xE100000Au);
    EXPECT_EQ(h.read32(rec + ts::kModePacket + 8), 0xE2000000u);
    EXPECT_EQ(h.read32(kTextStreamCount), n + 1);
  }
  EXPECT_EQ(h.read32(kAllocated), 1024u);
  // Every sprite packet prepared: length, code and the font's colour table.
  for (uint32_t k : {0u, 599u, 600u, 1023u}) {
    const uint32_t sprite = kSpritePool + 16 * k;
    EXPECT_EQ(h.read8(sprite + 3), 3u) << k;
    EXPECT_EQ(h.read8(sprite + 7), 0x74u) << k;
    EXPECT_EQ(h.read16(sprite + 14), 0x7800u) << k;
  }
  // The font's upload closes them all; the next open starts the pools again.
  ASSERT_TRUE(h.call(kLoadTextFont, {640, 0}).completed);
  EXPECT_EQ(open(h, 0, 0, 100, 100, 0, 10), 0u);
  EXPECT_EQ(h.read32(ts::record(0) + ts::kText), kTextPool);
  EXPECT_EQ(h.read32(ts::record(0) + ts::kSprites), kSpritePool);
  EXPECT_EQ(h.read32(kAllocated), 10u);
}

TEST(GpuLibraryTextSetup, TheBackgroundModeAndAZeroWidth) {
  struct Case {
    uint32_t mode;
    int width;
    uint32_t tag, code, no_wrap;
  } cases[] = {{0, 100, 0, 0, 0}, {1, 100, 3, 0x60, 0}, {2, 100, 3, 0x62, 0}, {7, 0, 3, 0x60, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    HwHarness h(functions());
    setup(h);
    ASSERT_EQ(open(h, 8, 8, c.width, 32, c.mode, 16), 0u);
    const uint32_t rec = ts::record(0);
    EXPECT_EQ(h.read8(rec + 3), c.tag);
    EXPECT_EQ(h.read8(rec + ts::kBackgroundCode), c.code);
    EXPECT_EQ(h.read8(rec + 4) | h.read8(rec + 5) | h.read8(rec + 6), 0u);
    EXPECT_EQ(h.read16(rec + ts::kWidth), static_cast<uint32_t>(c.width));
    EXPECT_EQ(h.read32(rec + ts::kNoWrap), c.no_wrap);
  }
}

TEST(GpuLibraryTextSetup, ANegativeCapacityCountsAsNone) {
  HwHarness h(functions());
  setup(h);
  ASSERT_EQ(open(h, 0, 0, 100, 100, 0, 100), 0u);
  ASSERT_EQ(open(h, 0, 0, 100, 100, 0, -50), 1u);
  EXPECT_EQ(h.read32(ts::record(1) + ts::kCapacity), 0u);
  EXPECT_EQ(h.read32(kAllocated), 100u);
  // The next stream's storage follows the first one's, not inside it.
  ASSERT_EQ(open(h, 0, 0, 100, 100, 0, 10), 2u);
  EXPECT_EQ(h.read32(ts::record(2) + ts::kSprites), kSpritePool + 16 * 100);
  EXPECT_EQ(h.read32(ts::record(2) + ts::kText), kTextPool + 100 + 2);
}

TEST(GpuLibraryTextSetup, TheDefaultStreamAndThePrintHook) {
  struct Case {
    uint32_t count, index;
    bool taken;
  } cases[] = {{3, 0, true}, {3, 3, true}, {3, 4, false}, {3, 0xFFFFFFFFu, false}, {8, 7, true}, {8, 8, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.count << " " << static_cast<int32_t>(c.index));
    HwHarness h(functions());
    setup(h);
    h.write32(kTextStreamCount, c.count);
    h.write32(kTextStreamDefault, 1);
    h.write32(gpu_state::kPrintHook, 0x80078930u);
    const HwRun run = h.call(kSetDefaultTextStream, {c.index});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(h.read32(kTextStreamDefault), c.taken ? c.index : 1u);
    EXPECT_EQ(h.read32(gpu_state::kPrintHook), c.taken ? 0x8007ADC8u : 0x80078930u);
  }
}

TEST(GpuLibraryTextSetup, TheUploadAndTheOpenEndAlikeWhenRestarted) {
  HwHarness h(functions());
  setup(h);
  auto rep = h.call_restarting(kLoadTextFont, {640, 0});
  EXPECT_GT(rep.restarts, 0u);
  for (const auto& d : rep.differences) ADD_FAILURE() << d;
  rep = h.call_restarting(kOpenTextStream, {0, 0, 100, 32}, {2, 12});
  EXPECT_GT(rep.restarts, 0u);
  for (const auto& d : rep.differences) ADD_FAILURE() << d;
}

}  // namespace text_stream_setup_test
