// SPU registers, transfers, the address interrupt, reverb, frame mixer,
// CD-audio ring, snapshot and event log.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "runtime/core/interrupts.h"
#include "runtime/devices/audio_trace.h"
#include "runtime/devices/crc32.h"
#include "runtime/devices/spu.h"
#include "spu_test_support.h"
#include "tests/support/record_builder.h"

using namespace spu_test;

namespace {

class SpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    interrupts_init();
    spu_init();
  }
  static bool line9() { return i_stat.load() & (1u << PSX_IRQ_SPU); }

  static SpuDebugInfo info() {
    SpuDebugInfo d;
    spu_debug_info(&d);
    return d;
  }
  static bool irq_raised() { return spu_read(kStatus) & 0x40; }
  static std::vector<SpuEvent> irq_events() {
    std::vector<SpuEvent> all(64);
    all.resize(spu_event_get(all.data(), 64));
    std::vector<SpuEvent> out;
    for (const SpuEvent& e : all)
      if (e.kind == SPU_EV_IRQ) out.push_back(e);
    return out;
  }
  // Renders one frame at a time; returns the index of the first frame after
  // which the interrupt flag is set, or -1.
  static int first_irq_frame(int max_frames) {
    for (int f = 0; f < max_frames; f++) {
      render(1);
      if (irq_raised()) return f;
    }
    return -1;
  }
};

// ---------------------------------------------------------------------------
// Registers and transfers

TEST_F(SpuTest, StatusMirrorsControlAndTheInterruptFlag) {
  w(kIrqAddr, 0x0100);
  w(kCtrl, 0x8061);  // enable, bit 6 (interrupt), bit 5, bit 0
  w(kXferAddr, 0x0100);  // the transfer address now matches: the check fires
  ASSERT_TRUE(irq_raised());
  EXPECT_EQ(spu_read(kStatus), 0x00E1u);
  // Status bit 11 follows the capture half being written.
  render(256);
  EXPECT_EQ(spu_read(kStatus) & 0x800, 0x800u);
  render(256);
  EXPECT_EQ(spu_read(kStatus) & 0x800, 0u);
}

TEST_F(SpuTest, VolumeRegistersReadTheSweepLevelInSweepMode) {
  w(voice_reg(0, 0x0), 0x1000);
  EXPECT_EQ(spu_read(voice_reg(0, 0x0)), 0x1000u);
  EXPECT_EQ(spu_read(0x1F801E00), 0x2000u);
  w(voice_reg(0, 0x0), 0x8000 | 0x1234);
  EXPECT_EQ(spu_read(voice_reg(0, 0x0)), 0x2000u) << "sweep mode keeps the level";
  EXPECT_EQ(spu_read(0x1F801E00), 0x2000u);
  SpuGlobalState g;
  spu_get_global_state(&g);
  EXPECT_EQ(g.sweep_l_mask, 1u);
}

TEST_F(SpuTest, RegisterWritesKeepTheLowHalfAndIgnoreTheReadOnlyRange) {
  spu_write(voice_reg(2, 0x4), 0x12345678u);
  EXPECT_EQ(spu_read(voice_reg(2, 0x4)), 0x5678u);
  spu_write(0x1F801E04, 0x7777);  // current-volume range: read-only
  EXPECT_EQ(spu_read(0x1F801E04), 0u);
  EXPECT_EQ(spu_read(0x1F801E60), 0u);
  EXPECT_EQ(spu_read(0x1F801BFE), 0u);
  spu_write(0x1F801DAC, 0x0004);  // transfer control: stored only
  EXPECT_EQ(spu_read(0x1F801DAC), 4u);
}

TEST_F(SpuTest, ManualTransferWrapsAtTheEndOfSoundRam) {
  w(kXferAddr, 0xFFFF);  // byte 0x7FFF8
  for (uint16_t v : {0x1111, 0x2222, 0x3333, 0x4444, 0x5555}) w(kXferData, v);
  EXPECT_EQ(ram16(0x7FFFC), 0x3333);
  EXPECT_EQ(ram16(0x7FFFE), 0x4444) << "the last halfword of RAM is stored";
  EXPECT_EQ(ram16(0x0000), 0x5555) << "the address wrapped to 0";
  EXPECT_EQ(Snap().transfer_addr(), 2u);
}

TEST_F(SpuTest, DmaWordsPastTheEndAreDroppedButTheAddressAdvances) {
  w(kXferAddr, 0xFFFF);
  spu_dma_write(0xAABBCCDD);
  EXPECT_EQ(ram16(0x7FFF8), int16_t(0xCCDD));
  EXPECT_EQ(ram16(0x7FFFA), int16_t(0xAABB));
  w(kXferData, 0x1234);  // 0x7FFFC
  spu_dma_write(0x99887766);  // 0x7FFFE: would cross the end
  EXPECT_EQ(ram16(0x7FFFE), 0);
  EXPECT_EQ(ram16(0x0000), 0);
  EXPECT_EQ(Snap().transfer_addr(), 2u);

  w(kXferAddr, 0xFFFF);
  EXPECT_EQ(spu_dma_read(), 0xAABBCCDDu);
  w(kXferData, 0x1234);  // step to 0x7FFFE
  set_ram16(0x7FFFE, 0x5678);
  EXPECT_EQ(spu_dma_read(), 0u) << "a read crossing the end returns 0";
  EXPECT_EQ(Snap().transfer_addr(), 2u);
}

TEST_F(SpuTest, KeyOnAndKeyOff) {
  w(kKonHi, 0xFFFF);
  SpuDebugInfo d = info();
  EXPECT_EQ(d.active_mask, 0xFF0000u) << "only voices 16-23 exist in the high register";
  EXPECT_EQ(d.key_on_count, 8u);
  SpuGlobalState g;
  spu_get_global_state(&g);
  EXPECT_EQ(g.kon, 0xFF0000u);

  spu_event_reset();
  w(kKoffLo, 0x0001);  // voice 0 is not playing
  EXPECT_EQ(spu_event_total(), 0u);
  EXPECT_EQ(Snap().env_phase(0), 0);
  w(kKoffHi, 0x0001);  // voice 16 is
  EXPECT_EQ(spu_event_total(), 1u);
  EXPECT_EQ(Snap().env_phase(16), 3);
}

TEST_F(SpuTest, EndFlagsIgnoreWritesAndClearOnKeyOn) {
  put_block_fill(0x1000, 0x0C, 0x01, 0);
  setup_voice(3, 0x1000, 0);
  w(kCtrl, 0x8000);
  key_on(1 << 3);
  render(1);
  EXPECT_EQ(spu_read(kEndxLo), 0x8u);
  w(kEndxLo, 0);
  w(kEndxHi, 0xFFFF);
  EXPECT_EQ(spu_read(kEndxLo), 0x8u);
  EXPECT_EQ(spu_read(kEndxHi), 0u);
  key_on(1 << 3);
  EXPECT_EQ(spu_read(kEndxLo), 0u);
}

// ---------------------------------------------------------------------------
// The sound-RAM address interrupt

TEST_F(SpuTest, DmaInterruptFiresOnceUntilAcknowledged) {
  w(kIrqAddr, 0x1000);  // byte 0x8000
  w(kCtrl, 0x8040);
  w(kXferAddr, 0x7FF8 / 8);
  spu_dma_write(1);  // 0x7FF8
  spu_dma_write(2);  // 0x7FFC-0x7FFF
  EXPECT_FALSE(irq_raised());
  EXPECT_FALSE(line9());
  spu_dma_write(3);  // 0x8000
  EXPECT_TRUE(irq_raised());
  EXPECT_TRUE(line9()) << "interrupt line 9 raised at the controller";
  auto ev = irq_events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].value, 0x8000u);
  EXPECT_EQ(ev[0].voice, 0xFF);
  w(kXferAddr, 0x1000);
  spu_dma_write(4);
  EXPECT_EQ(irq_events().size(), 1u) << "no second raise while the flag is set";

  w(kCtrl, 0x8000);  // acknowledge
  EXPECT_FALSE(irq_raised());
  w(kXferAddr, 0x0800);
  w(kCtrl, 0x8040);
  w(kXferAddr, 0x1000);  // the register write itself checks the transfer address
  EXPECT_TRUE(irq_raised());
  EXPECT_EQ(irq_events().size(), 2u);
}

TEST_F(SpuTest, NoInterruptWhileControlBit6IsClear) {
  w(kIrqAddr, 0x1000);
  w(kCtrl, 0x8000);
  w(kXferAddr, 0x1000);
  spu_dma_write(3);
  w(kXferData, 1);
  EXPECT_FALSE(irq_raised());
  EXPECT_FALSE(line9());
  EXPECT_TRUE(irq_events().empty());
}

TEST_F(SpuTest, InterruptOnAVoiceBlockFetch) {
  put_block_fill(0x2000, 0x0C, 0, 1);
  put_block_fill(0x2010, 0x0C, 0, 1);
  setup_voice(0, 0x2000, 0x1000);
  w(kIrqAddr, 0x2018 / 8);  // inside the second block
  w(kCtrl, 0x8040);
  key_on(1);
  EXPECT_EQ(first_irq_frame(100), 28) << "the second block is fetched in frame 28";
  EXPECT_EQ(irq_events().at(0).value, 0x2018u);
}

TEST_F(SpuTest, InterruptInTheCaptureBuffers) {
  struct Case {
    uint32_t byte;
    int frame;
  } cases[] = {
      {0x800, 0},         // voice 1 capture start: the first frame
      {0x420, 16},        // CD right, offset 0x20
      {0xC00 + 0x3F8, 508},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byte);
    spu_init();
    w(kIrqAddr, uint16_t(c.byte / 8));
    w(kCtrl, 0x8040);
    EXPECT_EQ(first_irq_frame(600), c.frame);
  }
}

TEST_F(SpuTest, InterruptInTheReverbWorkArea) {
  struct Case {
    uint32_t byte;
    int frame;
  } cases[] = {
      {0x8080, 1},  // comb tap at the first tick (the second frame)
      {0x8088, 9},  // reached by the fifth tick
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byte);
    spu_init();
    w(kRevBase, 0x1000);                // work area from byte 0x8000
    w(0x1F801DD8, 0x0080 / 8);          // Comb1L 0x80 bytes ahead
    for (uint32_t r = 0x1F801DC0; r <= 0x1F801DFE; r += 2)
      if (r != 0x1F801DD8) w(r, 0x2000 / 8);  // every other tap far away
    w(kIrqAddr, uint16_t(c.byte / 8));
    w(kCtrl, 0x8040);  // reverb writes off: reads alone raise it
    EXPECT_EQ(first_irq_frame(40), c.frame);
  }
}

// ---------------------------------------------------------------------------
// Reverb

class SpuReverbTest : public SpuTest {
 protected:
  void fill_work_area(uint32_t from, uint32_t to) {
    for (uint32_t a = from; a < to; a += 2) set_ram16(a, int16_t((a >> 1) & 0x3FFF));
  }
};

TEST_F(SpuReverbTest, WritesDisabledLeaveSoundRamUntouched) {
  w(kRevBase, 0x1000);
  fill_work_area(0x8000, 0x80000);
  w(0x1F801DD8, 0x10);     // Comb1L
  w(0x1F801DDA, 0x20);     // Comb1R
  w(0x1F801DC6, 0x4000);   // gComb1
  w(kRevOutL, 0x7FFF);
  w(kRevOutR, 0x7FFF);
  w(0x1F801DC4, 0x5000);   // gRefl
  w(0x1F801DCE, 0x5000);   // gWall
  w(0x1F801DFC, 0x7FFF);   // gIn
  const std::vector<uint8_t> before(spu_get_ram_ptr(), spu_get_ram_ptr() + kSpuRamBytes);
  for (int i = 0; i < 100; i++) reverb_step(12000, -12000, 0);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), spu_get_ram_ptr()));
  Snap s;
  EXPECT_EQ(s.rev_cur(), 0x8000u + 200);
  // The outputs still follow the taps: with all-pass gain 0 and nothing
  // written, the second all-pass re-reads its (zero-delay) word at the last
  // tick's position.
  EXPECT_EQ(s.rev_out_l(), (ram16(0x8000 + 198) * 0x7FFF) >> 15);
  EXPECT_NE(s.rev_out_l(), 0);
}

TEST_F(SpuReverbTest, SmallestWorkAreaStaysInItsFourWords) {
  w(kRevBase, 0xFFFF);  // base 0x7FFF8, 8 bytes
  for (uint32_t r = 0x1F801DC0; r <= 0x1F801DFE; r += 2) w(r, uint16_t(0x1234 + r));
  fill_work_area(0x70000, 0x80000);
  const std::vector<uint8_t> before(spu_get_ram_ptr(), spu_get_ram_ptr() + 0x7FFF8);
  w(kCtrl, 0x8080);
  for (int i = 0; i < 50; i++) {
    reverb_step(20000, -20000, 1);
    ASSERT_GE(Snap().rev_cur(), 0x7FFF8u);
  }
  EXPECT_TRUE(std::equal(before.begin(), before.end(), spu_get_ram_ptr()));
}

TEST_F(SpuReverbTest, ZeroGainsCopyTheWordBeforeEachReflection) {
  w(kRevBase, 0x1000);
  fill_work_area(0x8000, 0xA000);
  const uint16_t refl[4] = {0x10, 0x20, 0x30, 0x40};  // ReflL, ReflR, CrossL, CrossR
  const uint32_t refl_regs[4] = {0x1F801DD4, 0x1F801DD6, 0x1F801DE4, 0x1F801DE6};
  for (int i = 0; i < 4; i++) w(refl_regs[i], refl[i]);
  w(0x1F801DF4, 0x50);  // Ap1L
  w(0x1F801DF6, 0x60);  // Ap1R
  w(0x1F801DF8, 0x70);  // Ap2L
  w(0x1F801DFA, 0x80);  // Ap2R
  std::vector<int16_t> expect_refl;
  for (uint16_t r : refl) expect_refl.push_back(ram16(0x8000 + r * 8 - 2));
  reverb_step(1000, -1000, 1);
  for (int i = 0; i < 4; i++) EXPECT_EQ(ram16(0x8000 + refl[i] * 8), expect_refl[i]) << i;
  for (uint16_t ap : {0x50, 0x60, 0x70, 0x80}) EXPECT_EQ(ram16(0x8000 + ap * 8), 0) << ap;
  Snap s;
  EXPECT_EQ(s.rev_out_l(), 0);
  EXPECT_EQ(s.rev_out_r(), 0);
}

TEST_F(SpuReverbTest, ZeroAllPassDelayRereadsTheWordJustWritten) {
  w(kRevBase, 0x1000);
  w(0x1F801DD8, 0x10);          // Comb1L at +0x80
  w(0x1F801DC6, 0x4000);        // gComb1 = 0.5
  w(0x1F801DF4, 0x20);          // Ap1L at +0x100
  w(0x1F801DF8, 0x30);          // Ap2L at +0x180
  w(0x1F801DD0, 0x2000);        // gAp1 = 0.25
  w(kRevOutL, 0x7FFF);
  set_ram16(0x8080, 20000);
  set_ram16(0x8100, 4000);
  reverb_step(0, 0, 1);
  const int32_t lc = (0x4000 * 20000) >> 15;            // 10000
  const int32_t l1 = lc - ((4000 * 0x2000) >> 15);      // 9000
  EXPECT_EQ(ram16(0x8100), l1);
  const int32_t l1b = l1 + ((l1 * 0x2000) >> 15);       // 11250
  EXPECT_EQ(ram16(0x8180), l1b) << "second all-pass, gain 0, passes it through";
  EXPECT_EQ(Snap().rev_out_l(), (l1b * 0x7FFF) >> 15);
}

TEST_F(SpuReverbTest, MixerRunsTheNetworkAtHalfRate) {
  w(kRevBase, 0x1000);
  w(0x1F801DD8, 0x10);
  w(0x1F801DC6, 0x7FFF);
  w(kRevOutL, 0x7FFF);
  w(kMainL, 0x3FFF);
  w(kCtrl, 0x8000);
  for (uint32_t a = 0x8000; a < 0x9000; a += 2) set_ram16(a, 8000);
  auto f0 = render(1);
  EXPECT_EQ(f0[0], 0) << "phase 0 outputs the previous result: none yet";
  EXPECT_EQ(Snap().rev_cur(), 0x8000u);
  auto f1 = render(1);
  const int32_t fresh = Snap().rev_out_l();
  ASSERT_NE(fresh, 0);
  EXPECT_EQ(f1[0], ((fresh >> 1) * 0x7FFE) >> 15) << "mean of the previous (0) and the new";
  auto f2 = render(1);
  EXPECT_EQ(f2[0], (fresh * 0x7FFE) >> 15) << "phase 0 repeats the last result";
  EXPECT_EQ(Snap().rev_cur(), 0x8002u);
}

// ---------------------------------------------------------------------------
// Frame mixer

TEST_F(SpuTest, DisabledSpuOutputsSilenceAndAdvancesNothing) {
  const int16_t cd[4] = {1000, 1000, 2000, 2000};
  spu_cd_audio_push(cd, 2);
  w(kCtrl, 0x0001);
  w(kMainL, 0x3FFF);
  const uint64_t tap3 = audio_trace_tap_total(3);
  auto out = render(10);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
  EXPECT_EQ(info().cd_frames, 2u);
  Snap s;
  EXPECT_EQ(s.capture_pos(), 0u);
  EXPECT_EQ(s.noise_lfsr(), 0u);
  EXPECT_EQ(s.rev_phase(), 0u);
  EXPECT_EQ(audio_trace_tap_total(3), tap3);
  EXPECT_EQ(info().render_frames, 10u);
}

TEST_F(SpuTest, CdAudioIsCapturedAndMixedOnlyWhenEnabled) {
  const int16_t cd[4] = {1000, -2000, 3000, -4000};
  spu_cd_audio_push(cd, 2);
  w(kMainL, 0x3FFF);
  w(kMainR, 0x3FFF);
  w(kCdL, 0x4000);
  w(kCdR, 0x4000);
  w(kCtrl, 0x8000);  // CD audio off: drained and captured, not heard
  auto a = render(1);
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(ram16(0x000), 1000);
  EXPECT_EQ(ram16(0x400), -2000);
  w(kCtrl, 0x8001);
  auto b = render(1);
  EXPECT_EQ(b[0], ((3000 * 0x4000 >> 15) * 0x7FFE) >> 15);
  EXPECT_EQ(b[1], ((-4000 * 0x4000 >> 15) * 0x7FFE) >> 15);
  EXPECT_EQ(ram16(0x002), 3000);
  EXPECT_EQ(info().cd_frames, 0u);
}

TEST_F(SpuTest, VoicesAreCapturedAndOutputIsLimited) {
  // Voices 1 and 3 play full-scale negative samples at volume 0x3FFF; their
  // sum overflows 16 bits and the inverted main volume flips it positive. By
  // the fourth frame the window holds only block samples (Gaussian weights
  // 32640 at phase 0) and the envelope is full.
  put_block_fill(0x1000, 0x00, 0, 8);
  for (int v : {1, 3}) setup_voice(v, 0x1000, 0x1000);
  w(kMainL, 0x4000);  // -32768
  w(kCtrl, 0x8000);
  key_on((1 << 1) | (1 << 3));
  render(3);
  auto out = render(1);
  EXPECT_EQ(out[0], 32767);
  const int32_t voice_out = ((-32768 * 32640) >> 15) * 32767 >> 15;
  EXPECT_EQ(ram16(0x800 + 6), voice_out) << "voice 1 capture, fourth frame";
  EXPECT_EQ(ram16(0xC00 + 6), voice_out) << "voice 3 capture";
  EXPECT_EQ(info().last_peak, 32767);
}

TEST_F(SpuTest, StatisticsCountAMinusOneFrame) {
  const int16_t cd[2] = {0, -1};
  spu_cd_audio_push(cd, 1);
  w(kCdR, 0x7FFF);
  w(kMainR, 0x3FFF);
  w(kCtrl, 0x8001);
  auto out = render(1);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], -1);
  SpuDebugInfo d = info();
  EXPECT_EQ(d.nonzero_frames, 1u);
  EXPECT_EQ(d.last_peak, 1);
  EXPECT_EQ(d.peak, 1);
  spu_render(nullptr, 5);
  std::vector<int16_t> buf(2);
  spu_render(buf.data(), 0);
  EXPECT_EQ(info().render_frames, 1u);
}

TEST_F(SpuTest, LongCallsFeedTheVoiceSumTraceWithSilenceBeyond2048Frames) {
  put_block_fill(0x1000, 0x00, 0, 1);
  setup_voice(0, 0x1000, 0);
  w(kCtrl, 0x8000);
  key_on(1);
  render(10);
  AudioTraceStats before, after;
  audio_trace_get_stats(&before);
  render(3000);
  audio_trace_get_stats(&after);
  EXPECT_EQ(after.frames[3] - before.frames[3], 3000u);
  EXPECT_EQ(after.nonzero[3] - before.nonzero[3], 2048u);
  EXPECT_EQ(after.frames[0] - before.frames[0], 3000u);
  EXPECT_EQ(info().render_frames, 3010u);
}

// ---------------------------------------------------------------------------
// CD-audio ring

std::vector<int16_t> numbered_frames(uint32_t n, uint32_t first = 0) {
  std::vector<int16_t> v(size_t(n) * 2);
  for (uint32_t i = 0; i < n; i++) {
    v[2 * i] = int16_t((first + i) & 0x7FFF);
    v[2 * i + 1] = int16_t(-int32_t((first + i) & 0x7FFF));
  }
  return v;
}

TEST_F(SpuTest, CdRingOverflowKeepsTheNewestFrames) {
  auto big = numbered_frames(400000);
  spu_cd_audio_push(big.data(), 400000);
  SpuDebugInfo d = info();
  EXPECT_EQ(d.cd_frames, kSpuCdRingFrames);
  EXPECT_EQ(d.cd_overflow_frames, 47200u);
  EXPECT_EQ(d.cd_push_frames, kSpuCdRingFrames);
  w(kCtrl, 0x8000);
  render(1);
  EXPECT_EQ(ram16(0x000), int16_t(47200 & 0x7FFF));

  spu_cd_audio_reset();
  auto fill = numbered_frames(352795);
  spu_cd_audio_push(fill.data(), 352795);
  auto ten = numbered_frames(10, 500000);
  spu_cd_audio_push(ten.data(), 10);
  d = info();
  EXPECT_EQ(d.cd_overflow_frames, 5u);
  EXPECT_EQ(d.cd_frames, kSpuCdRingFrames);
  render(1);
  EXPECT_EQ(ram16(0x002), 5) << "the sixth-oldest frame comes next";
}

TEST_F(SpuTest, CdRingUnderflowCountsOnlyWhenEnabledAfterAPush) {
  w(kCtrl, 0x8001);
  render(5);
  EXPECT_EQ(info().cd_underflow_frames, 0u) << "nothing ever pushed";
  const int16_t one[2] = {1, 1};
  spu_cd_audio_push(one, 1);
  render(3);
  EXPECT_EQ(info().cd_underflow_frames, 2u);
  w(kCtrl, 0x8000);
  render(3);
  EXPECT_EQ(info().cd_underflow_frames, 2u) << "CD audio disabled";
  spu_cd_audio_reset();
  SpuDebugInfo d = info();
  EXPECT_EQ(d.cd_underflow_frames + d.cd_push_frames + d.cd_frames, 0u);
}

// ---------------------------------------------------------------------------
// Snapshot

void busy_spu() {
  put_block_fill(0x1000, 0x1C, 0x04, 3);
  put_block_fill(0x1010, 0x28, 0x03, -5);
  for (int v = 0; v < 8; v++) setup_voice(v, 0x1000, uint16_t(0x0800 + 0x300 * v));
  w(voice_reg(2, 0x0), 0x8005);  // a sweeping voice volume
  w(kMainL, 0x3FFF);
  w(kMainR, 0x8010);
  w(kRevBase, 0x4000);
  for (uint32_t r = 0x1F801DC0; r <= 0x1F801DFE; r += 2) w(r, uint16_t(0x0100 + (r & 0xFF) * 3));
  w(kEonLo, 0x00FF);
  w(kNonLo, 0x0010);
  w(kCtrl, 0x80C1);
  key_on(0xFF);
  const int16_t cd[4] = {100, 200, 300, 400};
  spu_cd_audio_push(cd, 2);
  render(777);
}

TEST_F(SpuTest, SnapshotRoundTripReproducesTheSound) {
  busy_spu();
  std::vector<uint8_t> snap(spu_snapshot_bytes());
  ASSERT_EQ(spu_snapshot_write(snap.data()), snap.data() + snap.size());
  const std::vector<uint8_t> ram(spu_get_ram_ptr(), spu_get_ram_ptr() + spu_get_ram_bytes());
  auto a = render(1500);

  spu_init();
  std::copy(ram.begin(), ram.end(), spu_get_ram_ptr());
  ASSERT_EQ(spu_snapshot_read(snap.data(), uint32_t(snap.size())), 1);
  EXPECT_EQ(Snap().b, snap) << "every field restored";
  auto b = render(1500);
  EXPECT_EQ(a, b);
  EXPECT_NE(std::count(a.begin(), a.end(), 0), long(a.size())) << "the busy SPU makes sound";
}

// A record stated from the layout, every field its own value: it loads, the
// fields show where the layout puts them, and writing gives the same bytes.
TEST_F(SpuTest, SnapshotBytesFollowTheRecordLayout) {
  test_support::RecordBuilder r;
  uint16_t regs[256];
  for (int i = 0; i < 256; i++) regs[i] = uint16_t(0x5A00 ^ (0x0101 * i));
  regs[(voice_reg(3, 0) - kBase) / 2] = 0x8123;  // voice 3 left volume in sweep mode
  regs[(kMainL - kBase) / 2] = 0x8456;           // main left volume in sweep mode
  for (uint16_t v : regs) r.u16(v);
  auto sweep = [&](int16_t level, int32_t counter) { r.u16(uint16_t(level)).u32(uint32_t(counter)); };
  for (int n = 0; n < int(kSpuVoices); n++) {
    r.at(512 + 106 * size_t(n));
    r.u32(uint32_t(n & 1)).u32(0x100u * n + 8).u32(0x7FFF0u - 16u * n);
    for (int i = 0; i < 28; i++) r.u16(uint16_t(int16_t(1000 * n - 37 * i)));
    for (int i = 0; i < 3; i++) r.u16(uint16_t(int16_t(-500 - n - i)));
    r.u32(uint32_t(n % 29)).u32(0x1000u + n).u16(uint16_t(-n)).u16(uint16_t(n * 3));
    r.u8(uint8_t(n)).u16(uint16_t(0x7000 + n)).u32(uint32_t(-3 * n)).u8(uint8_t(n % 5));
    sweep(int16_t(-100 * n), 0x10000 + n);
    sweep(int16_t(2000 + n), -n);
  }
  r.at(3056).u32(0x7FFF8).u32(4242).u32(0x00ABCDEF).u32(0x00123456).u32(0x00654321);
  r.at(3076).u8(1).u16(0xBEEF).u32(uint32_t(-77)).u32(0x7FFFE).u8(1);
  r.at(3088).u32(uint32_t(-1234)).u32(5678).u32(uint32_t(-9)).u32(10).u32(0x3FF);
  r.at(3108);
  sweep(0x2468, 99);
  sweep(-2, 0);
  const std::vector<uint8_t>& want = r.data();
  ASSERT_EQ(want.size(), kSpuSnapshotBytes);

  ASSERT_EQ(spu_snapshot_read(want.data(), kSpuSnapshotBytes), 1);
  EXPECT_EQ(spu_read(0x1F801DB4), regs[(0x1F801DB4 - kBase) / 2]);
  for (int n = 0; n < int(kSpuVoices); n++) EXPECT_EQ(spu_read(voice_reg(n, 0xC)), 0x7000u + n) << "voice " << n;
  EXPECT_EQ(spu_read(voice_reg(3, 0)), uint16_t(-300)) << "voice 3 left sweep level";
  EXPECT_EQ(info().main_l, 0x2468 >> 1) << "main left sweep level";
  EXPECT_EQ(info().key_on_count, 4242u);

  const Snap back;
  EXPECT_EQ(test_support::first_difference(back.b, want), -1);
  uint32_t regs_crc = 0, voice_crc = 0, tail_crc = 0;
  spu_snapshot_part_digests(&regs_crc, &voice_crc, &tail_crc);
  EXPECT_EQ(regs_crc, crc32_compute(want.data(), 512));
  EXPECT_EQ(voice_crc, crc32_compute(want.data() + 512, 24 * 106));
  EXPECT_EQ(tail_crc, crc32_compute(want.data() + 3056, 64));
}

TEST_F(SpuTest, SnapshotOfTheWrongSizeIsRefused) {
  busy_spu();
  std::vector<uint8_t> snap(kSpuSnapshotBytes);
  spu_snapshot_write(snap.data());
  const std::vector<uint8_t> before = Snap().b;
  std::vector<uint8_t> other(kSpuSnapshotBytes, 0x5A);
  EXPECT_EQ(spu_snapshot_read(other.data(), kSpuSnapshotBytes - 1), 0);
  EXPECT_EQ(spu_snapshot_read(nullptr, kSpuSnapshotBytes), 0);
  EXPECT_EQ(Snap().b, before);
  EXPECT_EQ(spu_snapshot_write(nullptr), nullptr);
}

TEST_F(SpuTest, HostileSnapshotValuesAreRefusedWhole) {
  struct Patch {
    const char* name;
    size_t offset;
    uint32_t value;
  } patches[] = {
      {"voice 0 block address beyond sound RAM", 512 + 4, 0x80000},
      {"voice 23 block address wraps 32 bits", 512 + 23 * 106 + 4, 0xFFFFFFF8},
      {"voice 5 repeat address", 512 + 5 * 106 + 8, 0x00100000},
      {"negative sample index", 512 + 74, 0xFFFFFFFF},
      {"sample index past the window", 512 + 7 * 106 + 74, 29},
      {"transfer address", 3056, 0xFFFFFFFE},
      {"reverb position", 3083, 0x80000},
      {"capture position", 3104, 0x400},
  };
  busy_spu();
  std::vector<uint8_t> good(kSpuSnapshotBytes);
  spu_snapshot_write(good.data());
  render(10);
  const std::vector<uint8_t> before = Snap().b;
  for (const Patch& p : patches) {
    SCOPED_TRACE(p.name);
    std::vector<uint8_t> bad = good;
    for (int i = 0; i < 4; i++) bad[p.offset + i] = uint8_t(p.value >> (8 * i));
    EXPECT_EQ(spu_snapshot_read(bad.data(), kSpuSnapshotBytes), 0);
    EXPECT_EQ(Snap().b, before) << "nothing applied";
  }
  // The untouched record is still accepted, including the largest legal values.
  std::vector<uint8_t> edge = good;
  edge[512 + 74] = 28;
  edge[3104] = 0xFE;
  edge[3105] = 0x03;
  EXPECT_EQ(spu_snapshot_read(edge.data(), kSpuSnapshotBytes), 1);
  render(100);
}

TEST_F(SpuTest, PartDigestsFollowTheirSections) {
  busy_spu();
  uint32_t r1, v1, t1, r2, v2, t2;
  spu_snapshot_part_digests(&r1, &v1, &t1);
  w(0x1F801DB4, 0x1234);  // a register with no other effect
  spu_snapshot_part_digests(&r2, &v2, &t2);
  EXPECT_NE(r1, r2);
  EXPECT_EQ(v1, v2);
  EXPECT_EQ(t1, t2);
}

// ---------------------------------------------------------------------------
// Event log and diagnostics

TEST_F(SpuTest, EventLogKeepsTheNewestRecords) {
  spu_event_reset();
  std::vector<SpuEvent> none(4);
  EXPECT_EQ(spu_event_get(none.data(), 4), 0u);
  for (uint32_t i = 0; i < kSpuEventCapacity + 4; i++) spu_event_record(SPU_EV_KEYON, 0xFF, i);
  EXPECT_EQ(spu_event_total(), uint64_t(kSpuEventCapacity) + 4);
  std::vector<SpuEvent> ev(8);
  ASSERT_EQ(spu_event_get(ev.data(), 8), 8u);
  for (uint32_t i = 0; i < 8; i++) {
    EXPECT_EQ(ev[i].value, kSpuEventCapacity + 4 - 8 + i);
    EXPECT_EQ(ev[i].seq, uint64_t(kSpuEventCapacity) + 4 - 8 + i);
  }
  std::vector<SpuEvent> all(2000000);
  EXPECT_EQ(spu_event_get(all.data(), 2000000), kSpuEventCapacity);
  EXPECT_EQ(all[0].value, 4u);
  EXPECT_EQ(spu_event_get(nullptr, 8), 0u);
  EXPECT_EQ(spu_event_get(ev.data(), 0), 0u);
}

TEST_F(SpuTest, KeyOnEventsCarryTheVoiceRegisters) {
  setup_voice(7, 0x4000, 0x1234, 0x00AB, 0x00CD, 0x2222);
  spu_event_reset();
  key_on(1 << 7);
  std::vector<SpuEvent> ev(2);
  ASSERT_EQ(spu_event_get(ev.data(), 2), 1u);
  EXPECT_EQ(ev[0].kind, SPU_EV_KEYON);
  EXPECT_STREQ(spu_event_kind_name(ev[0].kind), "KEYON");
  EXPECT_EQ(ev[0].voice, 7);
  EXPECT_EQ(ev[0].value, 0x4000u);
  EXPECT_EQ(ev[0].pitch, 0x1234);
  EXPECT_EQ(ev[0].adsr_lo, 0x00AB);
  EXPECT_EQ(ev[0].adsr_hi, 0x00CD);
  EXPECT_EQ(ev[0].vol_l, 0x2222);
}

TEST_F(SpuTest, RamPeekStopsAtTheEnd) {
  std::vector<uint8_t> buf(64, 0xEE);
  EXPECT_EQ(spu_ram_peek(0x7FFF0, buf.data(), 64), 16u);
  EXPECT_EQ(spu_ram_peek(0x80000, buf.data(), 64), 0u);
  EXPECT_EQ(spu_ram_peek(0, nullptr, 64), 0u);
}

TEST_F(SpuTest, VoiceStateGetter) {
  busy_spu();
  SpuVoiceState vs;
  spu_get_voice_state(2, &vs);
  EXPECT_EQ(vs.active, 1);
  EXPECT_EQ(vs.vol_l, 0x8005);
  EXPECT_EQ(vs.cur_addr & 0xF, 0u);
  spu_get_voice_state(24, &vs);
  EXPECT_EQ(vs.active, 0);
  EXPECT_EQ(vs.vol_l, 0);
}

}  // namespace
