// The direct note-on: volume and pan from the two sides, the refusals and
// what each leaves, the context and voice record it fills, the tone record it
// picks, and the noise and pitched key-on paths.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/spu_library/voice_tables.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace direct_note_on_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace voice_tables;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kPrograms = 0x80120000u, kTones = 0x80121000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/direct_note_on"); }

struct Note {
  uint32_t voice = 5, bank = 2, program = 3, tone = 4, note = 60, fine = 7, left = 100, right = 100;
};

// Program 3's record and the tone records of block 1; the selection succeeds
// unless told otherwise.
void prepare(HwHarness& h, uint32_t waveform = 0x0102, uint32_t select_result = 0) {
  h.write32(kCtxPrograms, kPrograms);
  h.write32(kCtxTones, kTones);
  h.write8(kCtxToneBlock, 1);
  h.write_bytes(kPrograms + 16 * 3, {0x11, 0x12, 0, 0, 0x14});
  for (uint32_t i = 0; i < 32; i++) {
    const uint32_t rec = kTones + 32 * i;
    h.write_bytes(rec, {static_cast<uint8_t>(i), 0x04, 0x60, 0x30, 0x3C, 0x05});
    h.write16(rec + 22, waveform);
  }
  h.stub(kSelectBankProgram, select_result);
  for (uint32_t t : {kVoiceWaveformSetUp, kNoisePitchKeyOn, kPitchedKeyOn}) h.stub(t, 0);
  h.stub(kNotePitch, 0x12345u);
}

HwRun note_on(HwHarness& h, const Note& n) {
  return h.call(kSpuKeyOnVoice, {n.voice, n.bank, n.program, n.tone}, {n.note, n.fine, n.left, n.right});
}

TEST(SpuDirectNoteOn, VolumeIsTheLouderSideAndPanTheBalance) {
  struct Case {
    uint32_t left, right, volume, pan;
  } cases[] = {{100, 100, 100, 64}, {100, 50, 100, 32}, {50, 100, 100, 95}, {0, 127, 127, 127}, {127, 0, 127, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << "/" << c.right);
    HwHarness h(all());
    prepare(h);
    Note n;
    n.left = c.left;
    n.right = c.right;
    const HwRun run = note_on(h, n);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 5u);
    EXPECT_EQ(h.read8(kCtxNoteVolume), c.volume);
    EXPECT_EQ(h.read8(kCtxNotePan), c.pan);
    EXPECT_EQ(h.read16(state(5) + kVolume), c.volume);
    EXPECT_EQ(h.read8(state(5) + kPan), c.pan);
  }
}

TEST(SpuDirectNoteOn, FillsContextAndRecordThenKeysOn) {
  HwHarness h(all());
  prepare(h);
  for (uint32_t o = 0; o < 56; o += 2) h.write16(state(5) + o, 0xAAAA);
  Note n;
  n.voice = 0x10005u;
  n.tone = 0xFFu;  // -1 in block 1: record 15
  n.bank = 0xFFFF0002u;
  const HwRun run = note_on(h, n);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 5u);
  std::vector<uint32_t> targets;
  for (const auto& c : run.calls) targets.push_back(c.target);
  EXPECT_EQ(targets, (std::vector<uint32_t>{kSelectBankProgram, kVoiceWaveformSetUp, kNotePitch, kPitchedKeyOn}));
  EXPECT_EQ(run.calls[0].a[0], 2u);
  EXPECT_EQ(run.calls[0].a[1], 3u);
  EXPECT_EQ(run.calls[2].a[0], 60u);
  EXPECT_EQ(run.calls[2].a[1], 7u);
  EXPECT_EQ(run.calls[3].a[0], 1u);
  EXPECT_EQ(run.calls[3].a[1], 0x2345u);
  EXPECT_EQ(h.read16(kCtxOwner), 33u);
  EXPECT_EQ(h.read8(kCtxNote), 60u);
  EXPECT_EQ(h.read8(kCtxFine), 7u);
  EXPECT_EQ(h.read8(kCtxTone), 0xFFu);
  EXPECT_EQ(h.read8(kCtxProgramVolume), 0x12u);
  EXPECT_EQ(h.read8(kCtxProgramPan), 0x14u);
  EXPECT_EQ(h.read8(kCtxProgramByte0), 0x11u);
  EXPECT_EQ(h.read8(kCtxToneByte0), 15u);  // the tone record picked
  EXPECT_EQ(h.read16(kCtxWaveform), 0x0102u);
  EXPECT_EQ(h.read8(kCtxToneVolume), 0x60u);
  EXPECT_EQ(h.read8(kCtxTonePan), 0x30u);
  EXPECT_EQ(h.read8(kCtxCentre), 0x3Cu);
  EXPECT_EQ(h.read8(kCtxFineShift), 0x05u);
  EXPECT_EQ(h.read8(kCtxToneFlags), 0x04u);
  EXPECT_EQ(h.read16(kCtxVoice), 5u);
  const uint32_t rec = state(5);
  EXPECT_EQ(h.read16(rec + kOwner), 33u);
  EXPECT_EQ(h.read16(rec + kBank), 2u);
  EXPECT_EQ(h.read16(rec + kProgram), 3u);
  EXPECT_EQ(h.read16(rec + kToneBlock), 1u);
  EXPECT_EQ(h.read16(rec + kWaveform), 0x0102u);
  EXPECT_EQ(h.read16(rec + kNote), 60u);
  EXPECT_EQ(h.read8(rec + kState), 1u);
  EXPECT_EQ(h.read16(rec + kField2), 0u);
  EXPECT_EQ(h.read16(rec + kTone), 0xFFFFu);
  EXPECT_EQ(h.read16(rec + kKeyedPitch), 0xAAAAu);
  EXPECT_EQ(h.read32(kSoundBusy), 0u);
  const auto report = h.call_restarting(kSpuKeyOnVoice, {5, 2, 3, 4}, {60, 7, 100, 50});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SpuDirectNoteOn, NoiseToneKeysOnTheNoiseVoice) {
  HwHarness h(all());
  prepare(h, 255);
  const HwRun run = note_on(h, Note{});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 5u);
  ASSERT_EQ(run.calls.size(), 3u);
  EXPECT_EQ(run.calls[2].target, kNoisePitchKeyOn);
  EXPECT_EQ(run.calls[2].a[0], 5u);
}

TEST(SpuDirectNoteOn, RefusalsAndWhatTheyLeave) {
  struct Case {
    const char* name;
    uint32_t busy, voice, select, waveform;
    size_t calls;
    uint32_t busy_after;
    bool context_filled;
  } cases[] = {
      {"busy", 1, 5, 0, 0x102, 0, 1, false},   {"voice 24", 0, 24, 0, 0x102, 0, 0, false},
      {"voice 0xFFFF", 0, 0xFFFF, 0, 0x102, 0, 0, false}, {"bad selection", 0, 5, 1, 0x102, 1, 0, false},
      {"no waveform", 0, 5, 0, 0, 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    prepare(h, c.waveform, c.select);
    h.write32(kSoundBusy, c.busy);
    h.write8(kCtxNote, 0xEE);
    h.write16(state(5) + kOwner, 0xBBBB);
    Note n;
    n.voice = c.voice;
    const HwRun run = note_on(h, n);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
    EXPECT_EQ(run.calls.size(), c.calls);
    EXPECT_EQ(h.read32(kSoundBusy), c.busy_after);
    EXPECT_EQ(h.read8(kCtxNote), c.context_filled ? 60u : 0xEEu);
    EXPECT_EQ(h.read16(state(5) + kOwner), 0xBBBBu);
  }
}

}  // namespace direct_note_on_test
