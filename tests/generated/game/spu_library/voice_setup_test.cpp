// A voice's pending volume, the waveform set-up (start address by waveform
// number, envelope words with the release-rate offset, the silence history)
// and the offset's reset.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/spu_library/voice_tables.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace voice_setup_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace voice_tables;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kPrograms = 0x80120000u, kTones = 0x80121000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/voice_setup"); }

TEST(SpuVoiceSetup, PendingVolume) {
  struct Case {
    uint32_t voice, left, right, result, v, l, r;
  } cases[] = {{5, 127, 0, 0, 5, 0x3FFF, 0}, {0x10005u, 10, 10, 0, 5, 1290, 1290}, {23, 64, 0xFFFF, 0, 23, 8256, 0xFF7F},
               {24, 1, 1, 0xFFFFFFFFu, 99, 0, 0}, {0x10018u, 1, 1, 0xFFFFFFFFu, 99, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.voice);
    HwHarness h(all());
    for (uint32_t a = kVoiceUpdateFlags; a < kVoicePending + 24 * 16; a += 4) h.write32(a, 0x40404040u);
    const HwRun run = h.call(kSpuVoiceVolume, {c.voice, c.left, c.right});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.result);
    for (uint32_t v = 0; v < 24; v++) {
      const bool set = v == c.v;
      EXPECT_EQ(h.read16(pending(v) + kPendLeft), set ? c.l : 0x4040u) << v;
      EXPECT_EQ(h.read16(pending(v) + kPendRight), set ? c.r : 0x4040u) << v;
      EXPECT_EQ(h.read8(kVoiceUpdateFlags + v), set ? 0x43u : 0x40u) << v;
    }
  }
}

TEST(SpuVoiceSetup, WaveformSetUp) {
  struct Case {
    uint32_t waveform, record, offset, release, rate_offset, env2;
  } cases[] = {{1, 0, 12, 20, 0, 0xAB00 | 20}, {2, 0, 14, 20, 15, 0xAB00 | 31}, {5, 2, 12, 31, 1, 0xAB00 | 31},
               {0, 0, 14, 3, 0xFFF0, 0xFFF3}};  // a negative sum is not clamped
  for (const Case& c : cases) {
    SCOPED_TRACE(c.waveform);
    HwHarness h(all());
    h.write16(kCtxVoice, 9);
    h.write16(kCtxWaveform, c.waveform);
    h.write8(kCtxTone, 0xFF);  // -1 in block 1: tone record 15
    h.write8(kCtxToneBlock, 1);
    h.write32(kCtxPrograms, kPrograms);
    h.write32(kCtxTones, kTones);
    h.write16(kReleaseRateOffset, c.rate_offset);
    for (uint32_t i = 0; i < 8; i++) {
      h.write16(kPrograms + 16 * i + 12, 0x100 + 2 * i);
      h.write16(kPrograms + 16 * i + 14, 0x101 + 2 * i);
    }
    h.write16(kTones + 32 * 15 + 16, 0x8123);
    h.write16(kTones + 32 * 15 + 18, 0xAB00 | c.release);
    for (uint32_t i = 0; i < 16; i++) h.write32(kSilenceHistory + 4 * i, 0xFFFFFFFFu);
    h.write8(kVoiceUpdateFlags + 9, 0x01);
    const HwRun run = h.call(kVoiceWaveformSetUp);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(h.read16(state(9) + kEnvelopeCopy), 0x7FFFu);
    for (uint32_t i = 0; i < 16; i++) {
      EXPECT_EQ(h.read32(kSilenceHistory + 4 * i), ~(1u << 9)) << i;
    }
    EXPECT_EQ(h.read16(pending(9) + kPendStart), h.read16(kPrograms + 16 * c.record + c.offset));
    EXPECT_EQ(h.read16(pending(9) + kPendEnv1), 0x8123u);
    EXPECT_EQ(h.read16(pending(9) + kPendEnv2), c.env2);
    EXPECT_EQ(h.read8(kVoiceUpdateFlags + 9), 0x39u);
  }
  HwHarness h(all());
  h.write16(kReleaseRateOffset, 15);
  ASSERT_TRUE(h.call(kVoiceReleaseRateReset).completed);
  EXPECT_EQ(h.read16(kReleaseRateOffset), 0u);
}

}  // namespace voice_setup_test
