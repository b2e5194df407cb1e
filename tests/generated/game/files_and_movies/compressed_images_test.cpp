// The compressed image decoder: the worked example, run repetition, a
// distance of 0, the three flag widths, portions that stop at group
// boundaries, the header checks and the state left, the progress query.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace compressed_images_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kImage = 0x80120000u, kDest = 0x80130000u;

std::vector<const HwFunction*> part() { return test_support::hw_part("game/files_and_movies/compressed_images"); }

struct Header {
  uint32_t magic = 0x00737A6Cu, version = 1, kind = 3, size = 0, width = 8, bits = 4;
};

void write_image(HwHarness& h, const Header& hd, const std::vector<uint8_t>& stream) {
  for (uint32_t i = 0; i < 44; i++) h.write8(kImage + i, 0xEE);
  h.write32(kImage, hd.magic);
  h.write32(kImage + 8, hd.version);
  h.write16(kImage + 32, hd.kind);
  h.write16(kImage + 34, 12);
  h.write32(kImage + 36, hd.size);
  h.write16(kImage + 40, hd.width);
  h.write16(kImage + 42, hd.bits);
  h.write_bytes(kImage + 44, stream);
}

std::vector<uint8_t> decoded(HwHarness& h, uint32_t n) { return h.read_bytes(kDest, n); }

TEST(CompressedImages, DecodesLiteralsAndBackReferences) {
  struct Case {
    const char* what;
    Header hd;
    std::vector<uint8_t> stream, want;
  } cases[] = {
      {"the worked example", {.size = 7}, {0x07, 0x61, 0x62, 0x63, 0x00, 0x31},
       {0x61, 0x62, 0x63, 0x61, 0x62, 0x63, 0x61}},
      {"distance 1, length 5", {.size = 6}, {0x01, 0x5A, 0x00, 0x12}, {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}},
      {"a 16-bit flag word", {.size = 11, .width = 16}, {0xFF, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 0x00, 0x00},
       {1, 2, 3, 4, 5, 6, 7, 8, 0xDD, 0xDD, 0xDD}},
      {"a 32-bit flag word", {.size = 3, .width = 32}, {0x07, 0x00, 0x00, 0x00, 9, 8, 7}, {9, 8, 7}},
      {"length bits 7", {.size = 5, .bits = 7}, {0x01, 0x44, 0x00, 0x81}, {0x44, 0x44, 0x44, 0x44, 0x44}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(part());
    for (uint32_t i = 0; i < 16; i++) h.write8(kDest + i, 0xDD);
    write_image(h, c.hd, c.stream);
    const HwRun run = h.call(kUnpackImage, {kImage, kDest});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), c.hd.size);
    EXPECT_EQ(decoded(h, static_cast<uint32_t>(c.want.size())), c.want);
    EXPECT_EQ(h.read8(kDest + c.hd.size), 0xDDu);  // nothing past the decoded size
    for (uint32_t a : {kImageDecodeImage, kImageDecodeParams, kImageDecodeIn, kImageDecodeOut, kImageDecodeRemaining})
      EXPECT_EQ(h.read32(a), 0u);
  }
  // A distance of 0 copies each destination byte onto itself.
  HwHarness h(part());
  for (uint32_t i = 0; i < 8; i++) h.write8(kDest + i, 0x30 + i);
  write_image(h, {.size = 4}, {0x00, 0x00, 0x01});
  ASSERT_EQ(h.call(kUnpackImage, {kImage, kDest}).reg(v0), 4u);
  EXPECT_EQ(decoded(h, 5), (std::vector<uint8_t>{0x30, 0x31, 0x32, 0x33, 0x34}));
}

TEST(CompressedImages, PortionsStopAtGroupBoundaries) {
  HwHarness h(part());
  // Three groups of eight literals.
  std::vector<uint8_t> stream;
  for (uint32_t g = 0; g < 3; g++) {
    stream.push_back(0xFF);
    for (uint32_t i = 0; i < 8; i++) stream.push_back(static_cast<uint8_t>(8 * g + i));
  }
  write_image(h, {.size = 24}, stream);
  ASSERT_EQ(h.call(kImageDecodeSetup, {kImage, kDest}).reg(v0), 24u);
  EXPECT_EQ(h.read32(kImageDecodeIn), kImage + 44);
  EXPECT_EQ(h.call(kImageDecodeProgress).reg(v0), 24u);
  EXPECT_EQ(h.call(kImageDecode, {3}).reg(v0), 16u);  // the whole first group
  EXPECT_EQ(h.read32(kImageDecodeOut), kDest + 8);
  EXPECT_EQ(h.call(kImageDecode, {9}).reg(v0), 0u);  // two groups
  EXPECT_EQ(h.call(kImageDecodeProgress).reg(v0), 0u);
  std::vector<uint8_t> want(24);
  for (uint32_t i = 0; i < 24; i++) want[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(decoded(h, 24), want);
  write_image(h, {.size = 24}, stream);
  ASSERT_EQ(h.call(kImageDecodeSetup, {kImage, kDest}).reg(v0), 24u);
  EXPECT_EQ(h.call(kImageDecode, {100}).reg(v0), 0u);  // more than remains: all
  const auto report = h.call_restarting(kUnpackImage, {kImage, kDest});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CompressedImages, RejectedHeadersLeaveTheImageNoted) {
  struct Case {
    const char* what;
    Header hd;
    bool params_noted;
  } cases[] = {
      {"magic", {.magic = 0x00737A6D, .size = 4}, false}, {"version", {.version = 2, .size = 4}, false},
      {"kind", {.kind = 2, .size = 4}, true},             {"width 24", {.size = 4, .width = 24}, true},
      {"size 0", {.size = 0}, true},                      {"bits 1", {.size = 4, .bits = 1}, true},
      {"bits 8", {.size = 4, .bits = 8}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(part());
    h.write32(kDest, 0x12345678u);
    write_image(h, c.hd, {0xFF, 1, 2, 3, 4});
    const HwRun run = h.call(kUnpackImage, {kImage, kDest});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(run.calls.size(), 1u);  // the set-up only
    EXPECT_EQ(h.read32(kDest), 0x12345678u);
    EXPECT_EQ(h.read32(kImageDecodeImage), kImage);
    EXPECT_EQ(h.read32(kImageDecodeParams), c.params_noted ? kImage + 32 : 0u);
    EXPECT_EQ(h.read32(kImageDecodeIn), 0u);
    EXPECT_EQ(h.read32(kImageDecodeRemaining), 0u);
    EXPECT_EQ(h.call(kImageDecodeProgress).reg(v0), 0u);
  }
  HwHarness h(part());
  h.write32(kImageDecodeImage, 5);
  EXPECT_EQ(h.call(kImageDecodeSetup, {0, kDest}).reg(v0), 0u);
  EXPECT_EQ(h.read32(kImageDecodeImage), 0u);
}

}  // namespace compressed_images_test
