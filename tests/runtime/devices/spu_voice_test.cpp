// Voice engine: ADPCM decoding, Gaussian table, envelope and sweep rates,
// pitch counter, loop flags and the noise generator.
#include <gtest/gtest.h>

#include "runtime/devices/spu.h"
#include "spu_test_support.h"

using namespace spu_test;

namespace {

class SpuVoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    spu_init();
    w(kCtrl, 0x8000);
  }
};

TEST(SpuGaussTable, MeetsTheHardwareTableChecks) {
  for (int i = 0; i < 16; i++) EXPECT_EQ(spu_gauss_table[i], -1) << i;
  EXPECT_EQ(spu_gauss_table[128], 424);
  EXPECT_EQ(spu_gauss_table[255], 4807);
  EXPECT_EQ(spu_gauss_table[256], 4871);
  EXPECT_EQ(spu_gauss_table[384], 15948);
  EXPECT_EQ(spu_gauss_table[511], 22963);
  for (int i = 0; i < 511; i++) EXPECT_LE(spu_gauss_table[i], spu_gauss_table[i + 1]) << i;
  for (int i = 0; i < 256; i++) {
    const int sum = spu_gauss_table[i] + spu_gauss_table[255 - i] + spu_gauss_table[256 + i] +
                    spu_gauss_table[511 - i];
    EXPECT_GE(sum, 32639) << i;
    EXPECT_LE(sum, 32641) << i;
  }
}

struct AdpcmCase {
  const char* name;
  uint8_t header;
  std::vector<int> nibbles;   // first nibbles of the block, the rest 0
  std::vector<int> expected;  // first decoded samples
};

TEST_F(SpuVoiceTest, AdpcmKnownAnswers) {
  const AdpcmCase cases[] = {
      {"shift 12 filter 0", 0x0C, {7, 8, 0xF, 1}, {7, -8, -1, 1}},
      {"shift 13 acts as 12", 0x0D, {7, 8}, {7, -8}},
      {"shift 15 acts as 12", 0x0F, {7, 8}, {7, -8}},
      {"shift 0 full scale", 0x00, {7, 8, 1}, {28672, -32768, 4096}},
      {"filter 1", 0x10, {1, 0, 0}, {4096, 3840, 3600}},
      {"filter 2", 0x20, {1, 0, 0}, {4096, 7360, 9897}},
      {"filter 3 floors negative sums and clamps", 0x30, {8, 0, 0}, {-32768, -32768, -22016}},
      {"filter 4 clamps positive", 0x40, {7, 7}, {28672, 32767}},
      {"filter 5 acts as 0", 0x50, {1, 0}, {4096, 0}},
      {"filter 15 acts as 0", 0xF0, {1, 0}, {4096, 0}},
  };
  for (const AdpcmCase& c : cases) {
    SCOPED_TRACE(c.name);
    spu_init();
    w(kCtrl, 0x8000);
    int nib[28] = {};
    for (size_t i = 0; i < c.nibbles.size(); i++) nib[i] = c.nibbles[i];
    put_block(0x1000, c.header, 0, nib);
    setup_voice(0, 0x1000, 0);
    key_on(1);
    render(1);
    Snap s;
    for (size_t i = 0; i < c.expected.size(); i++) EXPECT_EQ(s.sample(0, int(i)), c.expected[i]) << i;
    EXPECT_EQ(s.sample_idx(0), 0);
    EXPECT_EQ(s.cur_addr(0), 0x1010u);
  }
}

TEST_F(SpuVoiceTest, HistoryCarriesAcrossBlocksUnlessTheFilterIgnoresIt) {
  // Block 0 leaves history 4096, 4096; block 1 decodes nibbles of 0.
  struct Case {
    uint8_t header;
    int first;
  } cases[] = {{0x5C, 0}, {0x1C, 3840}, {0x0C, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    spu_init();
    w(kCtrl, 0x8000);
    put_block_fill(0x1000, 0x00, 0, 1);
    put_block_fill(0x1010, c.header, 0, 0);
    setup_voice(0, 0x1000, 0x1000);
    key_on(1);
    render(29);  // 28 frames play block 0, the 29th fetches block 1
    Snap s;
    EXPECT_EQ(s.sample(0, 0), c.first);
    // The window keeps the last three samples of the previous block.
    EXPECT_EQ(s.prev(0, 0), 4096);
    EXPECT_EQ(s.prev(0, 2), 4096);
  }
}

struct EnvCase {
  const char* name;
  uint16_t adsr_lo, adsr_hi;
  int frames;
  uint16_t env;
  uint8_t phase;
};

TEST_F(SpuVoiceTest, EnvelopeRateTable) {
  const EnvCase cases[] = {
      {"attack rate 0: 7 << 11 per frame", 0x0000, 0, 1, 14336, 0},
      {"attack rate 0, two frames", 0x0000, 0, 2, 28672, 0},
      {"attack saturates", 0x0000, 0, 3, 32767, 0},
      {"full attack turns into exponential decay", 0x0000, 0, 4, 16383, 1},
      {"decay reaches the sustain level", 0x0000, 0, 7, 2047, 2},
      {"attack rate 0x7F never rises", 0x7F00, 0, 1000, 0, 0},
      {"attack rate 44: 7 per frame", 0x2C00, 0, 10, 70, 0},
      {"attack rate 47: 4 per frame", 0x2F00, 0, 10, 40, 0},
      {"attack rate 48: 7 every 2 frames", 0x3000, 0, 10, 35, 0},
      {"attack rate 0x7E: once per 32768 frames (before)", 0x7E00, 0, 32767, 0, 0},
      {"attack rate 0x7E: once per 32768 frames (at)", 0x7E00, 0, 32768, 5, 0},
      {"exponential attack slows above 0x5FFF", 0x8000, 0, 3, 32256, 0},
      {"exponential attack rate 40 below 0x6000", 0xA800, 0, 1757, 24584, 0},
      {"exponential attack rate 40 above: 7 every 2 frames", 0xA800, 0, 1759, 24591, 0},
      {"sustain linear increase from the sustain level", 0x0000, 0x0000, 8, 2047 + 14336, 2},
      {"sustain rate 0x7F holds", 0x0000, 0x1FC0, 50, 2047, 2},
      {"sustain linear decrease rate 0", 0x0000, 0x4000, 8, 0, 2},
  };
  for (const EnvCase& c : cases) {
    SCOPED_TRACE(c.name);
    spu_init();
    w(kCtrl, 0x8000);
    setup_voice(0, 0x1000, 0, c.adsr_lo, c.adsr_hi);
    key_on(1);
    render(c.frames);
    EXPECT_EQ(spu_read(voice_reg(0, 0xC)), c.env);
    EXPECT_EQ(Snap().env_phase(0), c.phase);
  }
}

TEST_F(SpuVoiceTest, ReleaseEndsTheVoiceUnlessItsRateStalls) {
  struct Case {
    uint16_t adsr_hi;
    int frames_after_off;
    uint16_t env;
    int active;
  } cases[] = {
      {0x0000, 1, 16383, 1},   // linear release rate 0: -16384 per frame
      {0x0000, 2, 0, 0},       // reaches 0: the voice stops
      {0x001F, 5000, 32767, 1},  // rate field 31 never lowers
      {0x0020, 1, 16383, 1},   // exponential, rate 0: scaled by the level
      {0x0020, 2, 8191, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.adsr_hi);
    spu_init();
    w(kCtrl, 0x8000);
    setup_voice(0, 0x1000, 0, 0x000F, c.adsr_hi);  // attack rate 0, sustain level max
    key_on(1);
    render(3);
    ASSERT_EQ(spu_read(voice_reg(0, 0xC)), 32767u);
    w(kKoffLo, 1);
    render(c.frames_after_off);
    EXPECT_EQ(spu_read(voice_reg(0, 0xC)), c.env);
    EXPECT_EQ(Snap().active(0), c.active);
  }
}

struct SweepCase {
  const char* name;
  uint16_t fixed_first;  // fixed volume written before the sweep
  uint16_t sweep;
  int frames;
  int16_t level;
};

TEST_F(SpuVoiceTest, MainVolumeSweepRateTable) {
  const SweepCase cases[] = {
      {"linear increase rate 0x7F never moves", 0, 0x807F, 100, 0},
      {"exponential increase rate 0x7F never moves", 0, 0xC07F, 100, 0},
      {"linear increase rate 0", 0, 0x8000, 1, 14336},
      {"linear increase saturates", 0, 0x8000, 3, 32767},
      {"linear increase rate 44", 0, 0x802C, 10, 70},
      {"linear increase rate 48 fires every 2nd frame", 0, 0x8030, 10, 35},
      {"linear decrease rate 0", 0x3FFF, 0xA000, 1, 16382},
      {"linear decrease stops at 0", 0x3FFF, 0xA000, 2, 0},
      {"negative phase increase", 0, 0x9000, 1, -14336},
      {"exponential decrease scales by the level", 0x3FFF, 0xE000, 1, 16383},
      {"exponential increase above 0x5FFF steps a quarter", 0x3000, 0xC000, 1, 24576 + 3584},
  };
  for (const SweepCase& c : cases) {
    SCOPED_TRACE(c.name);
    spu_init();
    w(kCtrl, 0x8000);
    w(kMainL, c.fixed_first);
    w(kMainL, c.sweep);
    render(c.frames);
    EXPECT_EQ(int16_t(spu_read(kCurMainL)), c.level);
    // In sweep mode the register reads back the level, not what was written.
    EXPECT_EQ(int16_t(spu_read(kMainL)), c.level);
  }
}

TEST_F(SpuVoiceTest, VoiceVolumeSweepsOnlyWhileAVoicePlays) {
  setup_voice(0, 0x1000, 0);
  w(voice_reg(5, 0x0), 0x8000);  // voice 5 (silent) sweeps up at rate 0
  render(1);
  EXPECT_EQ(spu_read(0x1F801E00 + 4 * 5), 0u) << "no voice active: sweeps do not advance";
  key_on(1);
  render(1);
  EXPECT_EQ(spu_read(0x1F801E00 + 4 * 5), 14336u);
  EXPECT_EQ(spu_read(voice_reg(5, 0x0)), 14336u);
}

TEST_F(SpuVoiceTest, PitchCounter) {
  put_block_fill(0x1000, 0x0C, 0, 1);
  put_block_fill(0x1010, 0x0C, 0, 2);
  // Only the low 14 bits count: 0x4000 plays at pitch 0.
  setup_voice(0, 0x1000, 0x4000);
  key_on(1);
  render(10);
  EXPECT_EQ(Snap().sample_idx(0), 0);
  EXPECT_EQ(Snap().phase(0), 0u);

  // 0x3FFF steps 3 whole samples a frame plus a fraction; whole steps that do
  // not fit in the block wait for the next one.
  spu_init();
  w(kCtrl, 0x8000);
  put_block_fill(0x1000, 0x0C, 0, 1);
  put_block_fill(0x1010, 0x0C, 0, 2);
  setup_voice(0, 0x1000, 0x3FFF);
  key_on(1);
  render(8);  // 8 * 0x3FFF = 31 whole steps: 28 taken, 3 left in the counter
  Snap a;
  EXPECT_EQ(a.sample_idx(0), 28);
  EXPECT_EQ(a.phase(0), 8u * 0x3FFF - 28 * 0x1000);
  render(1);  // fetch block 1, then the 3 left plus 4 more steps
  Snap b;
  EXPECT_EQ(b.cur_addr(0), 0x1020u);
  EXPECT_EQ(b.sample(0, 0), 2);
  EXPECT_EQ(b.sample_idx(0), 7);
  EXPECT_EQ(b.phase(0), (9u * 0x3FFF) & 0xFFF);
}

TEST_F(SpuVoiceTest, LoopEndWithoutRepeatStopsTheVoice) {
  put_block_fill(0x1000, 0x0C, 0x01, 1);  // loop end, no repeat
  setup_voice(0, 0x1000, 0x1000);
  w(voice_reg(0, 0xE), 0x2000 / 8);
  key_on(1);
  spu_event_reset();
  render(1);
  EXPECT_EQ(spu_read(kEndxLo), 1u) << "end flag set when the block is fetched";
  render(27);
  EXPECT_EQ(Snap().active(0), 1);
  render(1);  // next fetch is due: END_STOP, silenced, off by the end of the frame
  EXPECT_EQ(Snap().active(0), 0);
  std::vector<SpuEvent> ev(4);
  const uint32_t n = spu_event_get(ev.data(), 4);
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(ev[0].kind, SPU_EV_END_STOP);
  EXPECT_EQ(ev[0].voice, 0);
  EXPECT_EQ(ev[0].value, 0x2000u);
}

TEST_F(SpuVoiceTest, LoopStartAndRepeatLoop) {
  put_block_fill(0x1000, 0x0C, 0x04, 1);  // loop start
  put_block_fill(0x1010, 0x0C, 0x03, 2);  // loop end + repeat
  setup_voice(0, 0x1000, 0x1000);
  w(voice_reg(0, 0xE), 0x3000 / 8);
  key_on(1);
  render(1);
  EXPECT_EQ(spu_read(voice_reg(0, 0xE)), 0x1000u / 8) << "loop start rewrites the repeat register";
  render(28 + 28);  // block 1, then back to block 0
  Snap s;
  EXPECT_EQ(s.active(0), 1);
  EXPECT_EQ(s.cur_addr(0), 0x1010u);
  EXPECT_EQ(s.sample(0, 0), 1);
  EXPECT_EQ(spu_read(kEndxLo), 1u);
  std::vector<SpuEvent> ev(8);
  const uint32_t n = spu_event_get(ev.data(), 8);
  ASSERT_GE(n, 2u);
  EXPECT_EQ(ev[n - 1].kind, SPU_EV_END_LOOP);
  EXPECT_EQ(ev[n - 1].value, 0x1000u);
}

TEST_F(SpuVoiceTest, InterpolatedOutputFollowsTheTable) {
  // Constant samples of 1024 (nibble 1 at shift 2).
  put_block_fill(0x1000, 0x02, 0, 1);
  put_block_fill(0x1010, 0x02, 0, 1);
  setup_voice(0, 0x1000, 0x0800, 0x000F, 0x1FC0, 0x3FFF);  // half-speed pitch
  w(kMainL, 0x3FFF);
  w(kMainR, 0x3FFF);
  key_on(1);
  render(40);
  auto out = render(1);
  // Steady state inside block 0: window = 1024 x4, phase fraction 0x800 at
  // some frames, 0 at others; the value is 1024 * weight sum >> 15.
  Snap s;
  const uint32_t i = ((s.phase(0) - 0x800) >> 4) & 0xFF;  // phase used for this frame
  const int32_t wsum = spu_gauss_table[255 - i] + spu_gauss_table[511 - i] +
                       spu_gauss_table[256 + i] + spu_gauss_table[i];
  const int32_t v = (1024 * wsum) >> 15;
  const int32_t env = s.env(0);  // sustain holds the level, so it equals the one used
  const int32_t voice = (v * env) >> 15;
  const int32_t l = (0x7FFE * voice) >> 15;
  EXPECT_EQ(out[0], (l * 0x7FFE) >> 15);
}

TEST_F(SpuVoiceTest, NoiseGeneratorClock) {
  struct Case {
    uint16_t ctrl;
    int frames;
    uint16_t lfsr;
  } cases[] = {
      {0x8000 | 0x3C00 | 0x0300, 1, 0x0001},   // period 4, step 7: every frame
      {0x8000 | 0x3C00 | 0x0300, 4, 0x000F},
      {0x8000 | 0x3C00 | 0x0300, 10, 0x03FF},
      {0x8000, 1, 0x0001},                     // period 0x20000, step 4
      {0x8000, 32768, 0x0001},
      {0x8000, 32769, 0x0003},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    spu_init();
    w(kCtrl, c.ctrl);
    render(c.frames);
    EXPECT_EQ(Snap().noise_lfsr(), c.lfsr);
  }
}

TEST_F(SpuVoiceTest, NoiseVoicePlaysTheGenerator) {
  w(kCtrl, 0x8000 | 0x3C00 | 0x0300);
  put_block_fill(0x1000, 0x0C, 0, 0);
  setup_voice(0, 0x1000, 0x1000, 0x000F, 0x1FC0, 0x3FFF);
  w(kMainL, 0x3FFF);
  w(kNonLo, 1);
  key_on(1);
  render(10);  // the generator holds 0x3FF after 10 shifts; the envelope
               // rose to 32767 and decayed once to 16383, where sustain holds it
  auto out = render(1);
  const int32_t voice = (0x3FF * 16383) >> 15;
  EXPECT_EQ(out[0], (((0x7FFE * voice) >> 15) * 0x7FFE) >> 15);
}

}  // namespace
