// The image record reader: the descriptor of records with and without a
// palette (the worked sizes), an odd palette length, the wrong identifier
// leaving cursor and descriptor alone, two records back to back, and the
// trace at debug level 2 only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace image_records_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kCursor = 0x800E6CF0u;
constexpr uint32_t kRecord = 0x80120000u, kInfo = 0x80110000u;
constexpr uint32_t kTraceId = 0x800117D4u, kTraceFlags = 0x800117E0u, kTraceData = 0x800117ECu;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/graphics_library/image_records"); }

// A record at `at`: flags, an optional palette block of `palette` bytes, a
// pixel block of `pixels` bytes. Returns its length in bytes.
uint32_t write_record(HwHarness& h, uint32_t at, uint32_t flags, uint32_t palette, uint32_t pixels,
                      uint32_t id = 0x10) {
  h.write32(at, id);
  h.write32(at + 4, flags);
  uint32_t p = at + 8;
  if (flags & 8) {
    h.write32(p, palette);
    p += palette & ~3u;
  }
  h.write32(p, pixels);
  return p + (pixels & ~3u) - at;
}

void fill_info(HwHarness& h, uint32_t info, uint32_t v) {
  for (uint32_t k = 0; k < 5; k++) h.write32(info + 4 * k, v);
}

TEST(GfxImageRecords, TheDescriptorHoldsTheBlocksAddressesAndTheCountTheWords) {
  struct Case {
    const char* what;
    uint32_t flags, palette, pixels;
    uint32_t palette_rect, palette_data, pixel_rect, pixel_data;  // from the record, 0: none
    uint32_t words;
  } const cases[] = {
      {"a palette of 44 bytes", 0x8, 44, 8204, 12, 20, 56, 64, 2064},
      {"no palette", 0x2, 0, 8204, 0, 0, 12, 20, 2053},
      {"a palette of 46 bytes", 0x8, 46, 8204, 12, 20, 56, 64, 2064},
      {"flags beyond bit 3 copied", 0xF9, 12, 16, 12, 20, 24, 32, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    write_record(h, kRecord, c.flags, c.palette, c.pixels);
    fill_info(h, kInfo, 0xAAAAAAAAu);
    h.stub(kGpuDebugLevel, 0);
    const HwRun run = h.call(kParseImageRecord, {kRecord, kInfo});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), c.words);
    EXPECT_EQ(h.read32(kInfo), c.flags);
    EXPECT_EQ(h.read32(kInfo + 4), c.palette_rect ? kRecord + c.palette_rect : 0u);
    EXPECT_EQ(h.read32(kInfo + 8), c.palette_data ? kRecord + c.palette_data : 0u);
    EXPECT_EQ(h.read32(kInfo + 12), kRecord + c.pixel_rect);
    EXPECT_EQ(h.read32(kInfo + 16), kRecord + c.pixel_data);
    // Three queries of the level, no trace below level 2.
    ASSERT_EQ(run.calls.size(), 3u);
    for (const auto& call : run.calls) EXPECT_EQ(call.target, kGpuDebugLevel);
  }
}

TEST(GfxImageRecords, AWrongIdentifierLeavesCursorAndDescriptorAlone) {
  HwHarness h(all());
  write_record(h, kRecord, 0x8, 44, 8204, 0x11);
  fill_info(h, kInfo, 0x5555AAAAu);
  h.write32(kCursor, kRecord);
  h.stub(kGpuDebugLevel, 2);
  const HwRun run = h.call(kReadImageHeader, {kInfo});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty());
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(h.read32(kCursor), kRecord);
  for (uint32_t k = 0; k < 5; k++) EXPECT_EQ(h.read32(kInfo + 4 * k), 0x5555AAAAu) << k;
  // The parser's -1, and nothing printed even at level 2.
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].target, kParseImageRecord);
  EXPECT_EQ(run.calls[0].a[0], kRecord);
  EXPECT_EQ(run.calls[0].a[1], kInfo);
  EXPECT_EQ(h.call(kParseImageRecord, {kRecord, kInfo}).reg(v0), 0xFFFFFFFFu);
}

TEST(GfxImageRecords, RecordsBackToBackAreTakenOneAfterAnother) {
  HwHarness h(all());
  const uint32_t first = write_record(h, kRecord, 0x8, 44, 8204);
  const uint32_t second = write_record(h, kRecord + first, 0x0, 0, 32);
  EXPECT_EQ(first, 8256u);  // the cursor's step for the worked record
  h.stub(kGpuDebugLevel, 0);
  EXPECT_EQ(h.call(kSetImageReadPointer, {kRecord}).reg(v0), 0u);
  EXPECT_EQ(h.read32(kCursor), kRecord);
  HwRun run = h.call(kReadImageHeader, {kInfo});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.reg(v0), kInfo);
  EXPECT_EQ(h.read32(kCursor), kRecord + first);
  run = h.call(kReadImageHeader, {kInfo + 20});
  EXPECT_EQ(run.reg(v0), kInfo + 20);
  EXPECT_EQ(h.read32(kCursor), kRecord + first + second);
  EXPECT_EQ(h.read32(kInfo + 20 + 12), kRecord + first + 12);
  EXPECT_EQ(h.read32(kInfo + 20 + 4), 0u);
  // Setting the cursor returns 0 whatever it is given, 0 included.
  EXPECT_EQ(h.call(kSetImageReadPointer, {0}).reg(v0), 0u);
  EXPECT_EQ(h.read32(kCursor), 0u);
  const auto report = h.call_restarting(kReadImageHeader, {kInfo});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GfxImageRecords, TheTracePrintsOnlyAtLevelTwo) {
  for (uint32_t level : {1u, 2u, 3u}) {
    SCOPED_TRACE(level);
    HwHarness h(all());
    write_record(h, kRecord, 0x8, 44, 8204);
    h.stub(kGpuDebugLevel, level);
    h.stub(kGameFormattedPrint, 0);
    const HwRun run = h.call(kParseImageRecord, {kRecord, kInfo});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), 2064u);
    EXPECT_EQ(h.read32(kInfo + 16), kRecord + 64);
    std::vector<uint32_t> order;
    for (const auto& call : run.calls) order.push_back(call.target);
    if (level != 2) {
      EXPECT_EQ(order, (std::vector<uint32_t>{kGpuDebugLevel, kGpuDebugLevel, kGpuDebugLevel}));
      continue;
    }
    // Each print after its own query: the identifier 16, the flags, the first block.
    EXPECT_EQ(order, (std::vector<uint32_t>{kGpuDebugLevel, kGameFormattedPrint, kGpuDebugLevel, kGameFormattedPrint,
                                            kGpuDebugLevel, kGameFormattedPrint}));
    EXPECT_EQ(run.calls[1].a[0], kTraceId);
    EXPECT_EQ(run.calls[1].a[1], 16u);
    EXPECT_EQ(run.calls[3].a[0], kTraceFlags);
    EXPECT_EQ(run.calls[3].a[1], 0x8u);
    EXPECT_EQ(run.calls[5].a[0], kTraceData);
    EXPECT_EQ(run.calls[5].a[1], kRecord + 8);
    const auto report = h.call_restarting(kParseImageRecord, {kRecord, kInfo});
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

}  // namespace image_records_test
