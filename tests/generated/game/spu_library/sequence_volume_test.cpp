// A sequence's volumes: the query, the update's clamp, which voices it
// recomputes and the arithmetic of their volumes, and the mono switch.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/spu_library/sequence_record.h"
#include "generated/game/spu_library/voice_tables.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace spu_sequence_volume_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace voice_tables;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kRecords = 0x80120000u, kRec = kRecords + 176 * 2;  // owner 0x0203: slot 3, index 2
constexpr uint32_t kHeader = 0x80122000u, kPrograms = 0x80123000u, kTones = 0x80124000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/sequence_volume"); }

struct Voice {
  uint32_t volume = 127, channel = 3, pan = 64, tone_pan = 64, program_pan = 64;
};

// Voice 4 plays program 1, tone block 0, tone 2 of bank 5 for owner 0x0203.
void prepare(HwHarness& h, const Voice& v) {
  h.write32(kSeqSlotTable + 4 * 3, kRecords);
  h.write8(kRec + 38, 5);
  for (uint32_t c = 0; c < 16; c++) h.write16(kRec + seq_record::kChannelLevels + 2 * c, 127);
  h.write8(kCtxVoiceCount, 24);
  h.write32(kReservedVoices, 0);
  for (uint32_t i = 0; i < 24; i++) h.write16(state(i) + kOwner, 0x0999);
  const uint32_t rec = state(4);
  h.write16(rec + kOwner, 0x0203);
  h.write16(rec + kBank, 5);
  h.write16(rec + kProgram, 1);
  h.write16(rec + kToneBlock, 0);
  h.write16(rec + kTone, 2);
  h.write16(rec + kField8, v.volume);
  h.write16(rec + kField12, v.channel);
  h.write8(rec + kPan, v.pan);
  h.write32(kCtxBankHeader, kHeader);
  h.write32(kCtxPrograms, kPrograms);
  h.write32(kCtxTones, kTones);
  h.write8(kHeader + 24, 127);
  h.write8(kPrograms + 16 + 1, 127);
  h.write8(kPrograms + 16 + 4, v.program_pan);
  h.write8(kTones + 32 * 2 + 2, 127);
  h.write8(kTones + 32 * 2 + 3, v.tone_pan);
  h.stub(kSelectBankProgram, 0xFFFFFFFFu);  // refused: the context's tables stay
}

TEST(SpuSequenceVolume, QueryCopiesTheVolumes) {
  HwHarness h(all());
  h.write32(kSeqSlotTable + 4 * 3, kRecords);
  h.write16(kRec + seq_record::kVolumeLeft, 100);
  h.write16(kRec + seq_record::kVolumeRight, 27);
  const HwRun run = h.call(kSeqGetVolume, {0xFFFF0203u, 0x80125000u, 0x80125002u});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.reg(v0), 0x203u);
  EXPECT_EQ(h.read16(kCtxOwner), 0x203u);
  EXPECT_EQ(h.read16(0x80125000u), 100u);
  EXPECT_EQ(h.read16(0x80125002u), 27u);
}

TEST(SpuSequenceVolume, UpdateRecomputesTheOwnersVoices) {
  struct Case {
    const char* name;
    Voice v;
    uint32_t left, right, mono, l, r;
  } cases[] = {
      {"full", {}, 127, 127, 0, 16383, 16383},
      {"sequence volume 64", {}, 64, 64, 0, 4160, 4160},
      {"clamped to 127", {}, 200, 0xFFFF, 0, 16383, 16383},
      {"tone pan 32", {127, 3, 64, 32}, 127, 127, 0, 16383, 4226},
      {"tone pan 0", {127, 3, 64, 0}, 127, 127, 0, 16383, 0},
      {"note pan 127", {127, 3, 127}, 127, 127, 0, 0, 16383},
      {"pans 63", {127, 3, 63, 63, 63}, 127, 127, 0, 16383, 16383},
      {"mono", {127, 3, 64, 32}, 127, 127, 1, 16383, 16383},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    prepare(h, c.v);
    h.write16(kCtxMono, c.mono);
    h.write8(kVoiceUpdateFlags + 4, 0x10);
    const HwRun run = h.call(kSeqSetVolume, {0x0203, c.left, c.right, 1});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0x203u);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].a[0], 5u);
    EXPECT_EQ(run.calls[0].a[1], 0u);  // the tone block, where the selection takes a program
    EXPECT_EQ(h.read16(kRec + seq_record::kVolumeLeft), c.left >= 127 ? 127u : c.left);
    EXPECT_EQ(h.read16(pending(4) + kPendLeft), c.l);
    EXPECT_EQ(h.read16(pending(4) + kPendRight), c.r);
    EXPECT_EQ(h.read8(kVoiceUpdateFlags + 4), 0x13u);
  }
}

TEST(SpuSequenceVolume, OtherVoicesAreLeft) {
  for (int which = 0; which < 4; which++) {
    SCOPED_TRACE(which);
    HwHarness h(all());
    prepare(h, Voice{});
    if (which == 0) h.write32(kReservedVoices, 1u << 4);
    if (which == 1) h.write16(state(4) + kOwner, 0x0204);
    if (which == 2) h.write16(state(4) + kBank, 6);
    if (which == 3) h.write8(kCtxVoiceCount, 0);
    h.write16(pending(4) + kPendLeft, 0x1234);
    const HwRun run = h.call(kSeqSetVolume, {0x0203, 50, 60, 1});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.calls.empty());
    EXPECT_EQ(h.read16(pending(4) + kPendLeft), 0x1234u);
    EXPECT_EQ(h.read8(kVoiceUpdateFlags + 4), 0u);
    EXPECT_EQ(h.read16(kRec + seq_record::kVolumeLeft), 50u);
  }
  HwHarness h(all());
  prepare(h, Voice{});
  const auto report = h.call_restarting(kSeqSetVolume, {0x0203, 100, 100, 1});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SpuSequenceVolume, MonoSwitch) {
  HwHarness h(all());
  EXPECT_EQ(h.call(kSpuSetMonoOutput).reg(v0), 1u);
  EXPECT_EQ(h.read16(kCtxMono), 1u);
  ASSERT_TRUE(h.call(kSpuSetStereoOutput).completed);
  EXPECT_EQ(h.read16(kCtxMono), 0u);
}

}  // namespace spu_sequence_volume_test
