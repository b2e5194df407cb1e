// MDEC: decoding quality of encoded pictures, vector paths against the scalar
// definitions, run-length corner cases, status word, DMA readiness,
// snapshots (including hostile ones) and movie activity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "runtime/core/psx_cycles.h"
#include "runtime/geometry/mdec.h"
#include "tests/support/mdec_encoder.h"
#include "tests/support/record_builder.h"

namespace {

using namespace mdec_test;

void send(const std::vector<uint32_t>& words) {
  for (uint32_t w : words) mdec_write(kDataPort, w);
}

std::vector<uint8_t> read_output() {
  std::vector<uint8_t> out;
  while (mdec_dma_read_ready()) {
    const uint32_t w = mdec_read(kDataPort);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
  }
  return out;
}

// Sends a decode command with its stream and returns the whole output.
std::vector<uint8_t> decode(const std::vector<uint16_t>& stream, int depth, bool is_signed = false,
                            bool bit15 = false) {
  std::vector<uint32_t> words = pack_halfwords(stream);
  mdec_write(kDataPort, decode_command(stream.size(), depth, is_signed, bit15));
  send(words);
  return read_output();
}

double psnr(const std::vector<double>& a, const std::vector<double>& b, double peak) {
  double se = 0;
  for (size_t i = 0; i < a.size(); ++i) se += (a[i] - b[i]) * (a[i] - b[i]);
  const double mse = se / static_cast<double>(a.size());
  return mse == 0 ? 99.0 : 10.0 * std::log10(peak * peak / mse);
}

class Mdec : public ::testing::Test {
 protected:
  void SetUp() override {
    mdec_init();
    mdec_test_set_vector_paths(1);
    psx_cycle_count = 1000000;
  }
  void TearDown() override { mdec_test_set_vector_paths(1); }
  void load_tables() { send(table_commands()); }
};

// ---- decoding quality --------------------------------------------------------------

TEST_F(Mdec, EncodedPicturesDecodeFaithfully) {
  load_tables();
  const Image im = test_image(64, 48, 3);
  const std::vector<uint16_t> stream = encode_colour(im);
  const int mbs = (im.w / 16) * (im.h / 16);

  for (bool vector : {true, false}) {
    SCOPED_TRACE(vector ? "vector paths" : "scalar paths");
    mdec_test_set_vector_paths(vector);
    // 24-bit: place the macroblocks back (column order) and compare RGB.
    std::vector<uint8_t> out = decode(stream, 2);
    ASSERT_EQ(out.size(), static_cast<size_t>(mbs) * 768);
    EXPECT_EQ(mdec.decode_macroblocks, static_cast<uint32_t>(mbs));
    EXPECT_EQ(mdec.decode_stop_reason, 1u);
    std::vector<double> want, got;
    int mb = 0;
    for (int mx = 0; mx < im.w; mx += 16)
      for (int my = 0; my < im.h; my += 16, ++mb)
        for (int y = 0; y < 16; ++y)
          for (int x = 0; x < 16; ++x)
            for (int c = 0; c < 3; ++c) {
              want.push_back(im.rgb[((my + y) * im.w + mx + x) * 3 + c]);
              got.push_back(out[mb * 768 + (y * 16 + x) * 3 + c]);
            }
    EXPECT_GE(psnr(want, got, 255), 35.0);

    // Signed 24-bit output is the unsigned output with the top bit flipped.
    std::vector<uint8_t> sout = decode(stream, 2, true);
    ASSERT_EQ(sout.size(), out.size());
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(sout[i], out[i] ^ 0x80) << i;

    // 15-bit: each 5-bit field widened back to 8 bits against the source.
    std::vector<uint8_t> out15 = decode(stream, 3, false, true);
    ASSERT_EQ(out15.size(), static_cast<size_t>(mbs) * 512);
    std::vector<double> want5, got5;
    mb = 0;
    bool bit15 = true;
    for (int mx = 0; mx < im.w; mx += 16)
      for (int my = 0; my < im.h; my += 16, ++mb)
        for (int y = 0; y < 16; ++y)
          for (int x = 0; x < 16; ++x) {
            const size_t o = mb * 512 + (y * 16 + x) * 2;
            const uint32_t px = out15[o] | (out15[o + 1] << 8);
            bit15 &= (px & 0x8000) != 0;
            for (int c = 0; c < 3; ++c) {
              const int u = im.rgb[((my + y) * im.w + mx + x) * 3 + c];
              want5.push_back(u);
              got5.push_back(((px >> (5 * c)) & 31) * 8.0);  // field = round(u / 8)
            }
          }
    EXPECT_TRUE(bit15);
    EXPECT_GE(psnr(want5, got5, 255), 35.0);
  }
}

TEST_F(Mdec, MonochromeBlocksDecodeFaithfully) {
  load_tables();
  const Image im = test_image(32, 32, 7);
  std::vector<uint8_t> luma;
  const std::vector<uint16_t> stream = encode_mono(im, &luma);
  for (int depth : {0, 1}) {
    std::vector<uint8_t> out = decode(stream, depth);
    ASSERT_EQ(out.size(), luma.size()) << "64 bytes per block at depth " << depth;
    EXPECT_EQ(mdec.decode_macroblocks, 16u);
    std::vector<double> want(luma.begin(), luma.end()), got(out.begin(), out.end());
    EXPECT_GE(psnr(want, got, 255), 35.0);
    std::vector<uint8_t> sout = decode(stream, depth, true);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(sout[i], static_cast<uint8_t>(out[i] - 128));
  }
}

// ---- vector paths ----------------------------------------------------------------

TEST_F(Mdec, VectorPathsEqualScalarDefinitions) {
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> full(-32768, 32767), coef(-16384, 16383), px(-128, 127);
  int16_t scale[64];
  for (int blockn = 0; blockn < 100000; ++blockn) {
    if (blockn % 1000 == 0) {
      // Alternate a realistic table with arbitrary ones.
      const std::vector<uint16_t> p = scale_table();
      for (int i = 0; i < 64; ++i)
        scale[i] = (blockn / 1000) % 2 ? static_cast<int16_t>(full(rng))
                                       : static_cast<int16_t>(static_cast<int16_t>(p[i]) >> 3);
    }
    int16_t a[64] = {}, b[64];
    const int kind = blockn % 4;
    for (int i = 0; i < 64; ++i) {
      if (kind == 0) a[i] = static_cast<int16_t>(full(rng));
      else if (kind == 1) a[i] = static_cast<int16_t>(coef(rng));
      else if (kind == 2) a[i] = (rng() % 8 == 0) ? static_cast<int16_t>(coef(rng)) : 0;  // sparse
      else a[i] = i == 0 ? static_cast<int16_t>(coef(rng)) : 0;                          // DC only
    }
    std::memcpy(b, a, sizeof a);
    mdec_idct_block_scalar(a, scale);
    if (kind == 3) idct_block_dc_only(b, scale);
    else idct_block_sse2(b, scale);
    ASSERT_EQ(std::memcmp(a, b, sizeof a), 0) << "block " << blockn;
  }
  for (int trial = 0; trial < 100000; ++trial) {
    int16_t y[8], cb[4], cr[4];
    for (auto& v : y) v = static_cast<int16_t>(px(rng));
    for (auto& v : cb) v = static_cast<int16_t>(px(rng));
    for (auto& v : cr) v = static_cast<int16_t>(px(rng));
    const int flag = (trial & 1) ? 128 : 0;
    uint8_t fast[24], ref[24], pixels[24];
    mdec_encode_row24_sse2(y, cb, cr, flag, fast);
    mdec_encode_row24_scalar(y, cb, cr, flag, ref);
    mdec.output_depth = 2;
    mdec.output_signed = flag ? 1 : 0;
    uint8_t* o = pixels;
    for (int i = 0; i < 8; ++i) o = emit_rgb_pixel(o, y[i], cr[i / 2], cb[i / 2]);
    ASSERT_EQ(std::memcmp(fast, ref, 24), 0) << "trial " << trial;
    ASSERT_EQ(std::memcmp(fast, pixels, 24), 0) << "trial " << trial;
    // 15-bit rows against the per-pixel definition, all sign and bit-15 settings.
    mdec.output_depth = 3;
    mdec.output_bit15 = (trial >> 1) & 1;
    uint8_t fast15[16], ref15[16];
    mdec_encode_row15_sse2(y, cb, cr, mdec.output_signed, mdec.output_bit15, fast15);
    o = ref15;
    for (int i = 0; i < 8; ++i) o = emit_rgb_pixel(o, y[i], cr[i / 2], cb[i / 2]);
    ASSERT_EQ(std::memcmp(fast15, ref15, 16), 0) << "trial " << trial;
    mdec_encode_row15_scalar(y, cb, cr, mdec.output_signed, mdec.output_bit15, fast15);
    ASSERT_EQ(std::memcmp(fast15, ref15, 16), 0) << "trial " << trial;
  }
}

TEST_F(Mdec, StartupStateAndSelfTest) {
  // mdec_init (run by SetUp) passed its self-test; it leaves the start-up values.
  EXPECT_EQ(mdec.output_depth, 3);
  EXPECT_EQ(mdec.output_signed, 0);
  EXPECT_EQ(mdec.current_block, 4);
  EXPECT_EQ(mdec.luma_quant[0], 1);
  EXPECT_EQ(mdec.chroma_quant[63], 1);
  for (int16_t s : mdec.scale_table) ASSERT_EQ(s, 0);
  EXPECT_EQ(mdec_last_color_decode_cycle, static_cast<uint64_t>(-1000));
  EXPECT_FALSE(mdec_recently_active(30));
  EXPECT_EQ(mdec_color_age_cycles(), -1);
}

// ---- run-length decoding and arithmetic ------------------------------------------

// Decodes one monochrome block with a flat scale table (every weight 1024)
// so each output sample is the first-pass value of its row, reflecting DC.
TEST_F(Mdec, DcDequantisation) {
  std::vector<uint32_t> st(1, 3u << 29);
  for (int i = 0; i < 32; ++i) st.push_back(0x20002000u);  // stored as 1024
  send(st);
  const struct {
    uint8_t q0;
    uint16_t dc;
    int16_t value;
  } cases[] = {{2, 0x0001, 24}, {2, 0x03FF, -24}, {0, 0x0001, 32}, {2, 0x0000, 0}, {1, 0x0005, 72}};
  for (const auto& c : cases) {
    std::vector<uint32_t> qt(1, 2u << 29);
    for (int i = 0; i < 16; ++i) qt.push_back(i == 0 ? c.q0 | (1u << 8) | (1u << 16) | (1u << 24) : 0x01010101u);
    send(qt);
    // Check through the scalar IDCT of the decoded coefficient.
    int16_t blk[64] = {c.value};
    mdec_idct_block_scalar(blk, mdec.scale_table);
    std::vector<uint8_t> out = decode({c.dc, 0xFE00}, 1, true);
    ASSERT_EQ(out.size(), 64u);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(static_cast<int8_t>(out[i]), blk[i]) << c.dc;
  }
  // The worked example: DC 512 gives a first pass of 16 and samples of 1.
  int16_t blk[64] = {512};
  idct_block_dc_only(blk, mdec.scale_table);
  for (int16_t v : blk) EXPECT_EQ(v, 1);
}

TEST_F(Mdec, RunLengthCornerCases) {
  load_tables();
  // 0xFE00 between blocks is skipped; a run past 63 ends the block and is consumed.
  const std::vector<uint16_t> a = {0xFE00, 0x0410, 0xFE00, 0xFE00, 0x0420, (63u << 10) | 5,
                                   0x0430, 0xFE00};
  decode(a, 1);
  EXPECT_EQ(mdec.decode_blocks, 3u);
  EXPECT_EQ(mdec.decode_macroblocks, 3u);
  EXPECT_EQ(mdec.output_size, 0u) << "drained";
  // A block filling all 63 AC positions does not consume the next 0xFE00.
  std::vector<uint16_t> full = {0x0401};
  for (int k = 1; k < 64; ++k) full.push_back(0x0001);
  full.push_back(0xFE00);
  full.push_back(0x0402);
  decode(full, 1);
  EXPECT_EQ(mdec.decode_blocks, 2u);
  EXPECT_EQ(mdec.decode_input_pos, static_cast<uint32_t>(full.size()));
  // The last halfword is always the DC, even 0xFE00.
  decode({0xFE00, 0xFE00}, 1);
  EXPECT_EQ(mdec.decode_blocks, 1u);
}

TEST_F(Mdec, ColourInputEndingInsideAMacroblock) {
  load_tables();
  // One whole macroblock, then flat blocks (DC and end code) of a second one.
  const std::vector<uint16_t> mb1 = encode_colour(test_image(16, 16, 1));
  psx_cycle_count = 5000000;
  for (uint32_t blocks = 1; blocks <= 5; ++blocks) {
    std::vector<uint16_t> cut = mb1;
    for (uint32_t b = 0; b < blocks; ++b) {
      cut.push_back(static_cast<uint16_t>(0x0400 | (b + 1)));
      cut.push_back(0xFE00);
    }
    mdec_last_color_decode_cycle = static_cast<uint64_t>(-1000);
    std::vector<uint8_t> out = decode(cut, 2);
    EXPECT_EQ(out.size(), 768u) << "only the complete macroblock";
    EXPECT_EQ(mdec.decode_stop_reason, 2 + blocks) << "ran out after block " << blocks;
    EXPECT_EQ(mdec.decode_macroblocks, 1u);
    EXPECT_EQ(mdec_last_color_decode_cycle, 5000000u);
  }
  // Monochrome never stamps a colour decode.
  psx_cycle_count = 6000000;
  decode({0x0401, 0xFE00}, 1);
  EXPECT_EQ(mdec_last_color_decode_cycle, 5000000u);
  // A decode command with a word count of 0 does nothing and leaves the MDEC idle.
  const uint32_t count = mdec_get_decode_count();
  mdec_write(kDataPort, decode_command(0, 2, false, false));
  EXPECT_EQ(mdec.busy, 0);
  EXPECT_EQ(mdec_get_decode_count(), count);
}

TEST_F(Mdec, PixelConversionEdges) {
  mdec.output_depth = 2;
  const struct {
    int y, cr, cb, signed_out;
    uint8_t r, g, b;
  } rgb24[] = {
      {0, 0, 0, 0, 128, 128, 128},
      {0, 0, 0, 1, 0, 0, 0},
      {127, 127, 0, 0, 0, 0, 255},  // R = 305 wraps to -207, clamps to -128
      {-128, 0, 0, 0, 0, 0, 0},
      {127, 0, 0, 1, 127, 127, 127},
  };
  for (const auto& c : rgb24) {
    mdec.output_signed = static_cast<uint8_t>(c.signed_out);
    uint8_t px[3];
    emit_rgb_pixel(px, c.y, c.cr, c.cb);
    EXPECT_EQ(px[0], c.r) << c.y << " " << c.cr;
    EXPECT_EQ(px[2], c.b);
    if (c.cr == 0 && c.cb == 0) {
      EXPECT_EQ(px[1], c.g);
    }
  }
  mdec.output_depth = 3;
  const struct {
    int y, signed_out, bit15;
    uint16_t word;
  } rgb15[] = {{0, 0, 0, 0x4210}, {0, 1, 0, 0x0000}, {0, 0, 1, 0xC210}, {0, 1, 1, 0x8000},
               {124, 0, 0, 0x7FFF},  // u = 252 -> 31
               {123, 0, 0, 0x7FFF},  // u = 251 -> 31
               {115, 0, 0, 0x7BDE}}; // u = 243 -> 30
  for (const auto& c : rgb15) {
    mdec.output_signed = static_cast<uint8_t>(c.signed_out);
    mdec.output_bit15 = static_cast<uint8_t>(c.bit15);
    uint8_t px[2];
    emit_rgb_pixel(px, c.y, 0, 0);
    EXPECT_EQ(px[0] | (px[1] << 8), c.word) << c.y;
  }
}

TEST_F(Mdec, QuantAndScaleTableCommands) {
  // Command 2 with bit 0 clear takes 16 words and copies luma into chroma.
  std::vector<uint32_t> q(1, 2u << 29);
  for (int i = 0; i < 16; ++i) q.push_back(0x04030201u + 0x04040404u * i);
  send(q);
  EXPECT_EQ(mdec.busy, 0);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(mdec.luma_quant[i], i + 1);
    EXPECT_EQ(mdec.chroma_quant[i], i + 1);
  }
  // Command 3 stores P >> 3 transposed.
  std::vector<uint32_t> s(1, 3u << 29);
  for (int i = 0; i < 32; ++i)
    s.push_back(static_cast<uint16_t>(-8 * (2 * i)) | (static_cast<uint32_t>(8 * (2 * i + 1)) << 16));
  send(s);
  for (int i = 0; i < 64; ++i) {
    const int p = (i % 2) ? 8 * i : -8 * i;
    EXPECT_EQ(mdec.scale_table[8 * (i % 8) + i / 8], p >> 3) << i;
  }
}

// ---- registers and DMA -------------------------------------------------------------

TEST_F(Mdec, StatusWord) {
  mdec_write(kControlPort, 0x40000000);  // DMA in enabled
  uint32_t st = mdec_read(kControlPort);
  EXPECT_EQ(st, 0x80000000u | 0x10000000u | (3u << 25) | (4u << 16) | 0xFFFFu);
  EXPECT_EQ(mdec.last_status, st);
  // A decode of 100 words that has received 40.
  mdec_write(kDataPort, (1u << 29) | (2u << 27) | (1u << 26) | (1u << 25) | 100);
  for (int i = 0; i < 40; ++i) mdec_write(kDataPort, 0xFE00FE00u);
  st = mdec_read(kControlPort);
  EXPECT_TRUE(st & (1u << 29));
  EXPECT_TRUE(st & (1u << 28)) << "a receiving command still accepts input";
  EXPECT_EQ(st & 0xFFFF, 59u);
  EXPECT_EQ((st >> 25) & 3, 2u);
  EXPECT_TRUE(st & (1u << 24));
  EXPECT_TRUE(st & (1u << 23));
  // Reset during the parameters drops the command, keeps the tables.
  mdec.luma_quant[5] = 77;
  mdec_write(kControlPort, 0x80000000);
  EXPECT_EQ(mdec.busy, 0);
  EXPECT_EQ(mdec.input_count, 0u);
  EXPECT_EQ(mdec.output_depth, 3);
  EXPECT_EQ(mdec.enable_dma_in, 0);
  EXPECT_EQ(mdec.luma_quant[5], 77);
  mdec_write(kControlPort, 0x60000000);
  EXPECT_EQ(mdec.enable_dma_in, 1);
  EXPECT_EQ(mdec.enable_dma_out, 1);
}

TEST_F(Mdec, OutputReadsAndUnderflow) {
  load_tables();
  mdec_write(kControlPort, 0x20000000);
  mdec_write(kDataPort, decode_command(2, 1, false, false));
  mdec_write(kDataPort, 0xFE000401u);
  EXPECT_TRUE(mdec_dma_read_ready());
  uint32_t st = mdec_read(kControlPort);
  EXPECT_TRUE(st & (1u << 27)) << "output pending with DMA out enabled";
  EXPECT_TRUE(st & (1u << 30));
  EXPECT_FALSE(st & (1u << 31));
  EXPECT_EQ(mdec_dma_write_ready(), 0) << "no input while output is pending";
  EXPECT_EQ(mdec_dma_write_words(std::vector<uint32_t>(4, 0).data(), 4), 0u);
  for (int i = 0; i < 16; ++i) mdec_dma_read_word();
  EXPECT_FALSE(mdec_dma_read_ready());
  st = mdec_read(kControlPort);
  EXPECT_TRUE(st & (1u << 31));
  EXPECT_EQ(mdec.output_size, 0u);
  EXPECT_EQ(mdec.output_pos, 0u);
  EXPECT_EQ(mdec_read(kDataPort), 0u);
  EXPECT_EQ(mdec.dma_read_underflows, 1u);
  EXPECT_EQ(mdec.dma_out_words, 17u);
}

TEST_F(Mdec, DmaRunsOfWords) {
  load_tables();
  const std::vector<uint16_t> stream = encode_colour(test_image(16, 16, 2));
  std::vector<uint32_t> words(1, decode_command(stream.size(), 3, false, false));
  for (uint32_t w : pack_halfwords(stream)) words.push_back(w);
  EXPECT_EQ(mdec_dma_write_ready(), 1);
  // A short run is taken whole; the rest completes the command and stops.
  uint32_t taken = mdec_dma_write_words(words.data(), 5);
  EXPECT_EQ(taken, 5u);
  words.push_back(0x12345678);  // left for later: output is pending then
  taken += mdec_dma_write_words(words.data() + taken, static_cast<uint32_t>(words.size() - taken));
  EXPECT_EQ(taken, words.size() - 1);
  EXPECT_EQ(mdec.output_size, 512u);
  uint32_t n = 0;
  std::vector<uint32_t> out(200);
  n = mdec_dma_read_words(out.data(), 200);
  EXPECT_EQ(n, 128u);
  EXPECT_EQ(mdec.dma_read_underflows, 0u);
  mdec_debug_dma_in_end(0, 33);
  EXPECT_EQ(mdec.dma_in_words, 33u);
  MdecDebugState d;
  mdec_debug_get_state(&d);
  EXPECT_EQ(d.dma_in_words, 33u);
  EXPECT_EQ(d.decode_macroblocks, 1u);
  mdec_debug_get_state(nullptr);
}

TEST_F(Mdec, RecentActivityWindow) {
  load_tables();
  psx_cycle_count = 10000000;
  decode(encode_colour(test_image(16, 16, 0)), 2);
  EXPECT_EQ(mdec_last_color_decode_cycle, 10000000u);
  const struct {
    uint64_t later;
    uint32_t n;
    int active;
  } cases[] = {{0, 0, 1},          {169344, 0, 1},          {169345, 0, 0},
               {30 * 338688 + 169344, 30, 1}, {30 * 338688 + 169345, 30, 0}};
  for (const auto& c : cases) {
    psx_cycle_count = 10000000 + c.later;
    EXPECT_EQ(mdec_recently_active(c.n), c.active) << c.later;
    EXPECT_EQ(mdec_color_age_cycles(), static_cast<int64_t>(c.later));
  }
  psx_cycle_count = 9999999;
  EXPECT_EQ(mdec_recently_active(30), 0) << "clock before the decode";
  EXPECT_EQ(mdec_color_age_cycles(), -1);
}

// ---- snapshots ---------------------------------------------------------------------

std::vector<uint8_t> snapshot() {
  std::vector<uint8_t> s(mdec_snapshot_bytes());
  mdec_snapshot_write(s.data());
  return s;
}

// A record stated from the layout, with each field its own value: reading it
// puts every field where it belongs, and writing gives the same bytes back
// (the reserved words as zeros).
TEST_F(Mdec, SnapshotBytesFollowTheRecordLayout) {
  // command .. dma_read_underflows, offsets 4 to 44
  const uint32_t words[11] = {0x30000123u, 0x40u,   0x80000007u, 11u,    44u, 1u,
                              0x15u,       0x39u,   0x2222u,     0x1111u, 3u};
  uint8_t luma[64], chroma[64];
  int16_t scale[64];
  for (int i = 0; i < 64; ++i) {
    luma[i] = static_cast<uint8_t>(i + 1);
    chroma[i] = static_cast<uint8_t>(200 - i);
    scale[i] = static_cast<int16_t>(-32000 + 1001 * i);
  }
  const uint16_t halfwords[3] = {0xFE00, 0x1234, 0x8001};
  const uint8_t output[6] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};
  auto build = [&](uint8_t reserved) {
    test_support::RecordBuilder r;
    r.u32(1);
    for (uint32_t w : words) r.u32(w);
    r.at(48).u32(2);  // output_pos
    r.at(52).fill(8, reserved);
    r.at(60).u8(1).u8(1).u8(2).u8(5).u8(1).u8(1).u8(0).u8(1);
    r.at(68).bytes(luma, 64).at(132).bytes(chroma, 64).at(196);
    for (int16_t v : scale) r.u16(static_cast<uint16_t>(v));
    r.at(324).u32(3).u32(6).at(332).u64(1234);
    r.at(340);
    for (uint16_t h : halfwords) r.u16(h);
    r.bytes(output, 6);
    return r.data();
  };
  const std::vector<uint8_t> want = build(0), sent = build(0xEE);
  ASSERT_EQ(want.size(), 340u + 6 + 6);

  psx_cycle_count = 5000000;
  ASSERT_EQ(mdec_snapshot_read(sent.data(), sent.size()), 1);
  const uint32_t got[11] = {mdec.command,          mdec.expected_halfwords, mdec.last_status,
                            mdec.decode_macroblocks, mdec.decode_blocks,   mdec.decode_stop_reason,
                            mdec.decode_input_pos, mdec.decode_input_end,  mdec.dma_in_words,
                            mdec.dma_out_words,    mdec.dma_read_underflows};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(got[i], words[i]) << "word at " << 4 + 4 * i;
  EXPECT_EQ(mdec.output_pos, 2u);
  const uint8_t flags[8] = {mdec.output_bit15, mdec.output_signed, mdec.output_depth, mdec.current_block,
                            mdec.busy,         mdec.input_full,    mdec.enable_dma_in, mdec.enable_dma_out};
  EXPECT_EQ(std::vector<uint8_t>(flags, flags + 8), (std::vector<uint8_t>{1, 1, 2, 5, 1, 1, 0, 1}));
  EXPECT_EQ(std::memcmp(mdec.luma_quant, luma, 64), 0);
  EXPECT_EQ(std::memcmp(mdec.chroma_quant, chroma, 64), 0);
  EXPECT_EQ(std::memcmp(mdec.scale_table, scale, sizeof scale), 0);
  ASSERT_EQ(mdec.input_count, 3u);
  EXPECT_EQ(std::vector<uint16_t>(mdec.input, mdec.input + 3), std::vector<uint16_t>(halfwords, halfwords + 3));
  ASSERT_EQ(mdec.output_size, 6u);
  EXPECT_EQ(std::vector<uint8_t>(mdec.output, mdec.output + 6), std::vector<uint8_t>(output, output + 6));
  EXPECT_EQ(mdec_last_color_decode_cycle, 5000000u - 1234u);

  const std::vector<uint8_t> back = snapshot();
  EXPECT_EQ(test_support::first_difference(back, want), -1);
}

TEST_F(Mdec, SnapshotRestoresAPartlyReceivedCommand) {
  load_tables();
  const std::vector<uint16_t> stream = encode_colour(test_image(16, 16, 4));
  const std::vector<uint32_t> words = pack_halfwords(stream);
  const std::vector<uint8_t> want = decode(stream, 2);

  mdec_write(kDataPort, decode_command(stream.size(), 2, false, false));
  const size_t half = words.size() / 2;
  for (size_t i = 0; i < half; ++i) mdec_write(kDataPort, words[i]);
  std::vector<uint8_t> snap = snapshot();
  EXPECT_EQ(snap.size(), 340 + 2 * mdec.input_count + mdec.output_size);

  mdec_init();
  ASSERT_EQ(mdec_snapshot_read(snap.data(), snap.size()), 1);
  EXPECT_EQ(mdec.busy, 1);
  EXPECT_EQ(mdec.input_count, 2 * half);
  for (size_t i = half; i < words.size(); ++i) mdec_write(kDataPort, words[i]);
  EXPECT_EQ(read_output(), want);
  EXPECT_EQ(snapshot().size(), snap.size() - 2 * 2 * half) << "drained, idle";
}

TEST_F(Mdec, SnapshotKeepsPendingOutputAndColourAge) {
  load_tables();
  psx_cycle_count = 2000000;
  decode(encode_colour(test_image(16, 16, 5)), 2);  // stamp
  mdec_write(kDataPort, decode_command(2, 1, false, false));
  mdec_write(kDataPort, 0xFE000401u);  // 64 bytes pending
  mdec_dma_read_word();
  psx_cycle_count = 2000500;
  std::vector<uint8_t> snap = snapshot();
  mdec_init();
  psx_cycle_count = 9000000;
  ASSERT_EQ(mdec_snapshot_read(snap.data(), snap.size()), 1);
  EXPECT_EQ(mdec.output_size, 64u);
  EXPECT_EQ(mdec.output_pos, 4u);
  EXPECT_EQ(mdec_last_color_decode_cycle, 9000000u - 500u);
  // Six restored bytes read as one full word and a half word.
  snap[328] = 6;
  snap.resize(340 + 6);
  snap[48] = 0;
  for (int i = 0; i < 6; ++i) snap[340 + i] = static_cast<uint8_t>(0x11 * (i + 1));
  ASSERT_EQ(mdec_snapshot_read(snap.data(), snap.size()), 1);
  EXPECT_EQ(mdec_dma_read_word(), 0x44332211u);
  EXPECT_EQ(mdec_dma_read_word(), 0x00006655u);
  EXPECT_FALSE(mdec_dma_read_ready());
}

TEST_F(Mdec, HostileSnapshotsAreRefusedWhole) {
  load_tables();
  mdec_write(kDataPort, decode_command(200, 2, false, false));
  for (int i = 0; i < 10; ++i) mdec_write(kDataPort, 0xFE00FE00u);
  const std::vector<uint8_t> good = snapshot();
  auto put32 = [](std::vector<uint8_t>& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  auto with = [&](const char* what, size_t at, uint32_t v) {
    std::vector<uint8_t> s = good;
    put32(s, at, v);
    cases.push_back({what, s});
  };
  with("version 2", 0, 2);
  with("expected count beyond any buffer", 8, 0xFFFFFFFF);
  with("input count beyond the limit", 324, 0x400001);
  with("input count larger than the data", 324, 11);
  with("output size beyond the limit", 328, 0x800001);
  with("output position beyond the output", 48, 1);
  {
    std::vector<uint8_t> s = good;
    s[62] = 7;  // no such output depth
    cases.push_back({"output depth", s});
  }
  cases.push_back({"cut inside the halfwords", std::vector<uint8_t>(good.begin(), good.end() - 3)});
  cases.push_back({"header only", std::vector<uint8_t>(good.begin(), good.begin() + 339)});
  {
    std::vector<uint8_t> s = good;
    s.push_back(0);
    cases.push_back({"trailing byte", s});
  }

  // Another state to restore over: nothing of it may change on a refusal.
  mdec_init();
  mdec.luma_quant[9] = 99;
  mdec.decode_blocks = 1234;
  const uint32_t before_blocks = mdec.decode_blocks;
  for (const Case& c : cases) {
    EXPECT_EQ(mdec_snapshot_read(c.bytes.data(), c.bytes.size()), 0) << c.what;
    EXPECT_EQ(mdec.luma_quant[9], 99) << c.what;
    EXPECT_EQ(mdec.decode_blocks, before_blocks) << c.what;
    EXPECT_EQ(mdec.busy, 0) << c.what;
    EXPECT_EQ(mdec.input_count, 0u) << c.what;
  }
  EXPECT_EQ(mdec_snapshot_read(nullptr, 400), 0);
  EXPECT_EQ(mdec_snapshot_read(good.data(), good.size()), 1);
  EXPECT_EQ(mdec.busy, 1);
  // The restored command can take the rest of its halfwords safely.
  for (int i = 0; i < 190; ++i) mdec_write(kDataPort, 0xFE00FE00u);
  EXPECT_EQ(mdec.busy, 0);
}

}  // namespace
