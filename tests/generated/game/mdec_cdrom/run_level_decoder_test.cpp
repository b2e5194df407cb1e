// The run-level decoder: frames written bit by bit against a small decode
// table of the documented layout (single, double and triple first-level
// entries, the second level, the escape, both DC codings), the padding, the
// output limit and its resumption, the bound at the announced end, the limit
// setter, the table builder's two phases and the announced size.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace run_level_decoder_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kLimit = 0x8009D468u, kSaved = 0x8009D46Cu, kFrameEnd = 0x8009D490u, kImage = 0x8009D498u;
constexpr uint32_t kTable = 0x80160000u, kFrame = 0x80140000u, kOut = 0x80180000u, kOut2 = 0x80190000u;
constexpr uint32_t kNoLimit = 0x00FFFFFFu;

std::vector<const HwFunction*> decoder() { return test_support::hw_part("game/mdec_cdrom/run_level_decoder"); }

// Codes of the test table's first level, by prefix.
constexpr uint16_t kSingle = 0x0401;                       // "11"
constexpr uint16_t kTriple[3] = {0x0C02, 0x0803, 0x1004};  // "011"
constexpr uint16_t kPairFirst = 0x0001;                    // "0101", then end of block
constexpr uint16_t kSecond = 0x2345;                       // "00", 8 bits, then 3 more
// "10" ends the block; "0100" is the escape.

void write_table(HwHarness& h) {
  // DC: chroma "1" + 3 bits, luma "1" + 2 bits, "0" a difference of 0.
  for (uint32_t i = 0; i < 256; i++) {
    h.write16(kTable + 4 * i, 1);
    h.write16(kTable + 4 * i + 2, i >= 0x80 ? 2 : 0);
    h.write16(kTable + 0x400 + 4 * i, 1);
    h.write16(kTable + 0x400 + 4 * i + 2, i >= 0x80 ? 3 : 0);
  }
  for (uint32_t i = 0; i < 8192; i++) {
    uint32_t w0 = 0, w1 = 0;
    if ((i >> 11) == 3) w0 = (uint32_t{kSingle} << 16) | 2;
    else if ((i >> 11) == 2) w0 = (0xFE00u << 16) | 2;
    else if ((i >> 10) == 3) w0 = (uint32_t{kTriple[0]} << 16) | 3, w1 = (uint32_t{kTriple[2]} << 16) | kTriple[1];
    else if ((i >> 9) == 5) w0 = (uint32_t{kPairFirst} << 16) | 4, w1 = 0xFE00u;
    else if ((i >> 9) == 4) w0 = (0x7C1Fu << 16) | 4;
    h.write32(kTable + 0x800 + 8 * i, w0);
    h.write32(kTable + 0x800 + 8 * i + 4, w1);
  }
  for (uint32_t i = 0; i < 512; i++) h.write32(kTable + 0x10800 + 4 * i, (uint32_t{kSecond} << 16) | 3);
}

// A frame: header, then the bits in 16-bit units, most significant bit first.
struct Frame {
  uint32_t word0;
  uint16_t q, version;
  std::vector<bool> bits;
  void put(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; i--) bits.push_back((value >> i) & 1u);
  }
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out = {uint8_t(word0), uint8_t(word0 >> 8), uint8_t(word0 >> 16), uint8_t(word0 >> 24),
                                uint8_t(q),     uint8_t(q >> 8),     uint8_t(version),    uint8_t(version >> 8)};
    std::vector<bool> b = bits;
    while (b.size() % 16 || b.size() < 16 * 64) b.push_back(false);  // units of zeros after the stream
    for (size_t u = 0; u < b.size(); u += 16) {
      uint32_t unit = 0;
      for (int i = 0; i < 16; i++) unit = unit << 1 | b[u + i];
      out.push_back(uint8_t(unit));
      out.push_back(uint8_t(unit >> 8));
    }
    return out;
  }
};

void setup(HwHarness& h) {
  write_table(h);
  h.write32(kLimit, kNoLimit);
}

std::vector<uint16_t> halfwords(HwHarness& h, uint32_t at, uint32_t n) {
  std::vector<uint16_t> out;
  for (uint32_t i = 0; i < n; i++) out.push_back(static_cast<uint16_t>(h.read16(at + 2 * i)));
  return out;
}

HwRun decode(HwHarness& h, const Frame& f, uint32_t out = kOut) {
  h.write_bytes(kFrame, f.bytes());
  return h.call(kRunLevelDecode, {kFrame, out, kTable});
}

TEST(RunLevelDecoder, AFrameThatStartsWithItsEndMarkerIsAllPadding) {
  for (const uint16_t version : {2, 3}) {
    SCOPED_TRACE(version);
    HwHarness h(decoder());
    setup(h);
    Frame f{0x38000005u, 3, version, {}};
    f.put(version == 2 ? 0x1FF : 0x3FF, 10);
    for (uint32_t i = 0; i < 16; i++) h.write16(kOut + 2 * i, 0xCCCC);
    const HwRun run = decode(h, f);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(h.read32(kOut), 0x38000005u);
    EXPECT_EQ(halfwords(h, kOut + 4, 10), std::vector<uint16_t>(10, 0xFE00));  // 2N halfwords
    EXPECT_EQ(h.read16(kOut + 24), 0xCCCCu);
    EXPECT_EQ(h.read32(kFrameEnd), kOut + 4 + 4 * 5);
  }
}

// Version 2: the raw top ten bits under the scale; every kind of AC entry.
TEST(RunLevelDecoder, VersionTwoBlocksWithEveryKindOfCode) {
  HwHarness h(decoder());
  setup(h);
  Frame f{0x3800000Cu, 5, 2, {}};
  f.put(0x155, 10);   // DC
  f.put(0b11, 2);     // one code
  f.put(0b011, 3);    // three codes
  f.put(0b0100, 4);   // escape:
  f.put(0xABCD, 16);  //   the code itself
  f.put(0, 8);        // the second level: 8 bits,
  f.put(0b101, 3);    //   then its 3
  f.put(0b0101, 4);   // a code and the end of block
  f.put(0x2AA, 10);   // the next block's DC
  f.put(0b10, 2);     // end of block
  f.put(0x1FF, 10);   // the frame's end
  const HwRun run = decode(h, f);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0u);
  const std::vector<uint16_t> expect = {
      0x155 | 5 << 10, kSingle, kTriple[0], kTriple[1], kTriple[2], 0xABCD, kSecond, kPairFirst, 0xFE00,
      0x2AA | 5 << 10, 0xFE00,  // then padding to 24 halfwords
      0xFE00, 0xFE00, 0xFE00, 0xFE00, 0xFE00, 0xFE00, 0xFE00, 0xFE00, 0xFE00, 0xFE00, 0xFE00, 0xFE00, 0xFE00};
  EXPECT_EQ(halfwords(h, kOut + 4, 24), expect);
}

// Version 3: the DC table by block position (1 and 2 colour difference, 3-6
// luminance), the sign rule, the shared predictor of 3-6, the ten-bit code.
TEST(RunLevelDecoder, VersionThreeDcDifferencesAndPredictors) {
  HwHarness h(decoder());
  setup(h);
  Frame f{0x38000008u, 7, 3, {}};
  struct Block {
    uint32_t bits;
    int n;
  } blocks[] = {
      {0b1010, 4},  // position 1, S = 3, 010: 2 - 7 = -5
      {0b1110, 4},  // position 2, 110: 6
      {0b101, 3},   // position 3, S = 2, 01: 1 - 3 = -2
      {0b0, 1},     // position 4, S = 0: the predictor repeats
      {0b111, 3},   // position 5, 11: 3 -> 1
      {0b110, 3},   // position 6, 10: 2 -> 3
      {0b0, 1},     // position 1 again: -5 repeats
  };
  for (const Block& b : blocks) {
    f.put(b.bits, b.n);
    f.put(0b10, 2);
  }
  f.put(0x3FF, 10);
  const HwRun run = decode(h, f);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0u);
  auto dc = [](int value) { return static_cast<uint16_t>(((value * 4) & 0x3FF) | 7 << 10); };
  const std::vector<uint16_t> expect = {dc(-5), 0xFE00, dc(6), 0xFE00, dc(-2), 0xFE00, dc(-2), 0xFE00,
                                        dc(1),  0xFE00, dc(3), 0xFE00, dc(-5), 0xFE00, 0xFE00, 0xFE00};
  EXPECT_EQ(halfwords(h, kOut + 4, 16), expect);
  EXPECT_EQ(dc(-1) & 0x3FF, 0x3FCu);
}

// A frame of many blocks: under a limit of n words each call stops after the
// first DC code at or past its start + 4n bytes, and the calls with a0 = 0
// put together what one unlimited call writes.
TEST(RunLevelDecoder, TheOutputLimitStopsAfterADcCodeAndTheRestResumes) {
  Frame f{0x38000030u, 2, 3, {}};
  for (int block = 0; block < 14; block++) {
    f.put(0b0, 1);  // a DC of difference 0
    for (int k = 0; k < block % 4; k++) f.put(0b011, 3);
    f.put(0b10, 2);
  }
  f.put(0x3FF, 10);
  std::vector<uint16_t> whole;
  {
    HwHarness h(decoder());
    setup(h);
    const HwRun run = decode(h, f);
    ASSERT_EQ(run.reg(v0), 0u);
    whole = halfwords(h, kOut, 2 + 2 * 0x30);
  }
  for (const uint32_t n : {3u, 5u, 8u}) {
    SCOPED_TRACE(n);
    HwHarness h(decoder());
    setup(h);
    h.write32(kLimit, 2 * n);
    h.write_bytes(kFrame, f.bytes());
    HwRun run = h.call(kRunLevelDecode, {kFrame, kOut, kTable});
    uint32_t calls = 1, start = kOut;
    while (run.reg(v0) == 1 && calls < 100) {
      // Stopped right after a DC code at or past the end of this call's output.
      const uint32_t next = h.read32(kSaved + 4);
      EXPECT_GE(next - 2, start + 4 * n);
      const uint16_t dc = static_cast<uint16_t>(h.read16(next - 2));
      EXPECT_EQ(dc >> 10, 2u);
      start = next;
      run = h.call(kRunLevelDecode, {0, 0xDEADBEEFu, kTable});
      calls++;
    }
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_GT(calls, 2u);
    EXPECT_EQ(halfwords(h, kOut, 2 + 2 * 0x30), whole);
  }
}

// A stream without its end marker would write on past the announced output
// without a limit; the decoder stops there.
TEST(RunLevelDecoder, AMalformedFrameStopsAtItsAnnouncedEnd) {
  HwHarness h(decoder());
  setup(h);
  Frame f{0x38000004u, 1, 2, {}};
  f.put(0x3FF, 10);
  for (int i = 0; i < 400; i++) f.put(0b11, 2);  // codes, and no end marker
  for (uint32_t i = 0; i < 64; i++) h.write16(kOut + 2 * i, 0xCCCC);
  const HwRun run = decode(h, f);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0u);
  std::vector<uint16_t> expect = {0x3FF | 1 << 10};
  expect.resize(8, kSingle);
  EXPECT_EQ(halfwords(h, kOut + 4, 8), expect);
  EXPECT_EQ(halfwords(h, kOut + 20, 40), std::vector<uint16_t>(40, 0xCCCC));
}

// Abandoned at any safe point and run again, the decoder (stopping under a
// limit and going on with the stopped frame) and the table builder end alike.
TEST(RunLevelDecoder, RestartsEndAlike) {
  Frame f{0x38000010u, 4, 3, {}};
  for (int block = 0; block < 6; block++) {
    f.put(0b1010, 4);
    f.put(0b011, 3);
    f.put(0b0100, 4);
    f.put(0x1234, 16);
    f.put(0b10, 2);
  }
  f.put(0x3FF, 10);
  HwHarness h(decoder());
  setup(h);
  h.write32(kLimit, 2 * 6);
  h.write_bytes(kFrame, f.bytes());
  auto report = h.call_restarting(kRunLevelDecode, {kFrame, kOut, kTable});
  EXPECT_GE(report.restarts, 2u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  report = h.call_restarting(kRunLevelDecode, {0, 0, kTable});
  EXPECT_GE(report.restarts, 2u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  h.write_bytes(kImage, {0x02, 0x61, 0x62, 0x63, 0xF1, 0x02, 0x04, 0xFF, 0xFF});
  report = h.call_restarting(kRunLevelBuildTable, {kTable});
  EXPECT_GE(report.restarts, 2u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(RunLevelDecoder, TheLimitSetterStoresTwiceNOrNoLimit) {
  struct Case {
    uint32_t n, stored;
  } cases[] = {{0, kNoLimit},          {1, kNoLimit},           {0xFFFFFFFFu, kNoLimit}, {0x80000001u, kNoLimit},
               {2, 4},                 {0x3400, 0x6800},        {0x80000000u, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    HwHarness h(decoder());
    h.write32(kLimit, 0x12345678u);
    const HwRun run = h.call(kRunLevelSetLimit, {c.n});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0x12345678u);  // the previous raw word
    EXPECT_EQ(h.read32(kLimit), c.stored);
  }
}

TEST(RunLevelDecoder, TheTableBuilderExpandsThenUndoesTheDelta) {
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    std::vector<uint8_t> first;
  } cases[] = {
      {"literal bytes, then an overlapping copy", {0x02, 0x61, 0x62, 0x63, 0xF1, 0x02, 0x04, 0xFF, 0xFF},
       {0x61, 0x62, 0x63, 0x61, 0x62, 0x63, 0x61, 0x62}},
      {"the delta: 1, 2, 3, 4, 1, 2, 3, 4",
       {0x07, 1, 0, 2, 0, 3, 0, 4, 0, 0xF1, 0x07, 0x07, 0xF0, 0x00, 0x09, 0xFF, 0xFF},
       {1, 0, 2, 0, 3, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x09, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(decoder());
    h.write_bytes(kImage, c.image);
    for (uint32_t i = 0; i < 0x11000 + 8; i += 4) h.write32(kTable + i, 0);
    h.write32(kTable + 0x11000, 0xCCCCCCCCu);
    const HwRun run = h.call(kRunLevelBuildTable, {kTable});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(h.read_bytes(kTable, static_cast<uint32_t>(c.first.size())), c.first);
    EXPECT_EQ(h.read32(kTable + 0x11000), 0xCCCCCCCCu);  // exactly 0x11000 bytes
  }
}

TEST(RunLevelDecoder, TheAnnouncedSizeIsTheFirstHalfword) {
  HwHarness h(decoder());
  h.write32(kFrame, 0xABCDF123u);
  const HwRun run = h.call(kRunLevelFrameSize, {kFrame});
  EXPECT_EQ(run.reg(v0), 0xF123u);
}

}  // namespace run_level_decoder_test
