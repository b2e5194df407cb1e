// Voice key-on and key-off: the note volume's stages (bank, note, program and
// tone volumes, the sequence's factors, the pans, mono, the square law), the
// pending values and flags, and the masks each call leaves.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/spu_library/sequence_record.h"
#include "generated/game/spu_library/voice_tables.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace voice_keys_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace voice_tables;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kHeader = 0x80122000u, kRecords = 0x80120000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/voice_keys"); }

struct Volumes {
  uint32_t bank = 127, note = 127, program = 127, tone = 127, left_factor = 127, right_factor = 127;
  uint32_t tone_pan = 64, program_pan = 64, note_pan = 64, owner = 0x0102, mono = 0;
};

void context(HwHarness& h, const Volumes& v, uint32_t voice) {
  h.write32(kCtxBankHeader, kHeader);
  h.write8(kHeader + 24, v.bank);
  h.write8(kCtxNoteVolume, v.note);
  h.write8(kCtxProgramVolume, v.program);
  h.write8(kCtxToneVolume, v.tone);
  h.write8(kCtxTonePan, v.tone_pan);
  h.write8(kCtxProgramPan, v.program_pan);
  h.write8(kCtxNotePan, v.note_pan);
  h.write16(kCtxOwner, v.owner);
  h.write16(kCtxMono, v.mono);
  h.write16(kCtxVoice, voice);
  h.write32(kSeqSlotTable + 4 * 2, kRecords);  // owner 0x0102: slot 2, index 1
  h.write16(kRecords + 176 + seq_record::kVolumeLeft, v.left_factor);
  h.write16(kRecords + 176 + seq_record::kVolumeRight, v.right_factor);
  h.stub(kNoiseClock, 0);
}

TEST(SpuVoiceKeys, NoteVolumeStages) {
  struct Case {
    const char* name;
    Volumes v;
    uint32_t left, right, noise_left;
  } cases[] = {
      {"full through a sequence", {}, 16383, 16383, 16383},
      {"note 64 through a sequence", {127, 64}, 4160, 4160, 4160},
      {"note 64 direct", {127, 64, 127, 127, 127, 127, 64, 64, 64, 33}, 8256, 8256, 8256},
      {"tone pan 32 direct", {127, 127, 127, 127, 127, 127, 32, 64, 64, 33}, 16383, 8321, 16383},
      {"mono takes the louder", {127, 127, 127, 127, 127, 127, 32, 64, 64, 33, 1}, 16383, 16383, 16383},
      {"pan 0 and pan 127", {127, 127, 127, 127, 127, 127, 0, 127, 64, 33}, 0, 0, 0},
      {"sequence factors", {127, 127, 127, 127, 127, 0}, 16383, 0, 16383},
      {"pan byte 200", {127, 127, 127, 127, 127, 127, 200, 64, 64, 33}, 63196, 16383, 47588},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool noise : {false, true}) {
      HwHarness h(all());
      context(h, c.v, 4);
      const HwRun run = noise ? h.call(kNoisePitchKeyOn, {0x104u}) : h.call(kPitchedKeyOn, {1, 0x1234});
      ASSERT_TRUE(run.completed) << run.missing;
      EXPECT_TRUE(run.kept.empty()) << run.kept[0];
      EXPECT_EQ(h.read16(pending(4) + kPendLeft), noise ? c.noise_left : c.left) << noise;
      EXPECT_EQ(h.read16(pending(4) + kPendRight), c.right) << noise;
    }
  }
}

TEST(SpuVoiceKeys, PitchedKeyOnAndKeyOffMasks) {
  HwHarness h(all());
  context(h, Volumes{}, 17);
  h.write8(kCtxToneFlags, 0x4);
  h.write16(kNoiseLo, 0xFFFF);
  h.write16(kNoiseHi, 0x00FF);
  h.write16(kKeyOffHi, 0x0003);
  h.write8(kVoiceUpdateFlags + 17, 0x10);
  ASSERT_TRUE(h.call(kPitchedKeyOn, {0, 0x12345u}).completed);
  EXPECT_EQ(h.read16(pending(17) + kPendPitch), 0x2345u);
  EXPECT_EQ(h.read16(state(17) + kKeyedPitch), 0x2345u);
  EXPECT_EQ(h.read8(kVoiceUpdateFlags + 17), 0x17u);
  EXPECT_EQ(h.read16(kReverbHi), 0x2u);
  EXPECT_EQ(h.read16(kNoiseLo), 0xFFFFu);
  EXPECT_EQ(h.read16(kNoiseHi), 0xFDu);
  EXPECT_EQ(h.read16(kKeyOnHi), 0x2u);
  EXPECT_EQ(h.read16(kKeyOffHi), 0x1u);
  // A key-off after it withdraws the key-on; a key-on after that the key-off.
  h.write8(state(17) + kState, 1);
  h.write16(state(17) + kWaveform, 9);
  ASSERT_TRUE(h.call(kVoiceKeyOff).completed);
  EXPECT_EQ(h.read8(state(17) + kState), 0u);
  EXPECT_EQ(h.read16(state(17) + kKeyedPitch), 0u);
  EXPECT_EQ(h.read16(state(17) + kWaveform), 0u);
  EXPECT_EQ(h.read16(kKeyOffHi), 0x3u);
  EXPECT_EQ(h.read16(kKeyOnHi), 0u);
  h.write8(kCtxToneFlags, 0);
  ASSERT_TRUE(h.call(kPitchedKeyOn, {0, 0x100}).completed);
  EXPECT_EQ(h.read16(kKeyOnHi), 0x2u);
  EXPECT_EQ(h.read16(kKeyOffHi), 0x1u);
  EXPECT_EQ(h.read16(kReverbHi), 0u);
  EXPECT_EQ(h.read16(kKeyOnLo), 0u);
}

TEST(SpuVoiceKeys, NoiseKeyOnOwnsTheNoiseMask) {
  struct Case {
    uint32_t note, centre, clock;
  } cases[] = {{59, 60, 63}, {124, 60, 0}, {61, 60, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    HwHarness h(all());
    context(h, Volumes{}, 0);
    h.write8(kCtxNote, c.note);
    h.write8(kCtxCentre, c.centre);
    h.write8(kCtxVoiceCount, 24);
    h.write32(kReservedVoices, 1u << 2);
    for (uint32_t v = 0; v < 24; v++) h.write8(state(v) + kState, 3);
    h.write16(pending(6) + kPendPitch, 0x777);
    h.write16(kNoiseLo, 0x0001);
    h.write16(kKeyOffLo, 0x0041);
    const HwRun run = h.call(kNoisePitchKeyOn, {0x106u});
    ASSERT_TRUE(run.completed) << run.missing;
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, kNoiseClock);
    EXPECT_EQ(run.calls[0].a[0], c.clock);
    for (uint32_t v = 0; v < 24; v++) {
      EXPECT_EQ(h.read8(state(v) + kState), v == 6 ? 2u : v == 2 ? 3u : 1u) << v;
    }
    EXPECT_EQ(h.read16(state(6) + kKeyedPitch), 10u);
    EXPECT_EQ(h.read16(pending(6) + kPendPitch), 0x777u);
    EXPECT_EQ(h.read8(kVoiceUpdateFlags + 6), 3u);
    EXPECT_EQ(h.read16(kNoiseLo), 0x40u);
    EXPECT_EQ(h.read16(kKeyOnLo), 0x40u);
    EXPECT_EQ(h.read16(kKeyOffLo), 0x01u);
  }
  HwHarness h(all());
  context(h, Volumes{}, 0);
  h.write8(kCtxVoiceCount, 4);
  const auto report = h.call_restarting(kNoisePitchKeyOn, {3});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace voice_keys_test
