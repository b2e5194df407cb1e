// The voice tables' reset: the calls in order, the count's bounds, the voices
// it touches and leaves, the records' reset values, the rest-state request,
// the reverb request and the cleared masks.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/spu_library/voice_tables.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace voice_reset_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace voice_tables;
using test_support::HwHarness;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/voice_reset"); }

TEST(SpuVoiceReset, CountsVoicesAndRecords) {
  struct Case {
    uint32_t arg, count;
  } cases[] = {{24, 24}, {8, 8}, {0x120, 24}, {0xFFFFFFFFu, 24}, {0, 0}, {23, 23}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    HwHarness h(all());
    for (uint32_t a = kVoiceKeyMasks; a < kNoteContext + 60; a += 4) h.write32(a, 0xA5A5A5A5u);
    std::vector<uint32_t> masks, keyed_off;
    h.stub(kTransferPendingSet, 1);
    h.stub(kSpuRamBlockTableInit, 0);
    h.stub(kSetVoiceAttributes, [&](CPUState& cpu) {
      const uint32_t req = cpu.gpr[a0];
      masks.push_back(h.read32(req + kReqVoices));
      EXPECT_EQ(h.read32(req + kReqMask), 0x60093u);
      EXPECT_EQ(h.read16(req + kReqPitch), 0x1000u);
      EXPECT_EQ(h.read32(req + kReqStart), 0x1000u);
      EXPECT_EQ(h.read16(req + kReqEnv1), 0x80FFu);
      EXPECT_EQ(h.read16(req + kReqEnv2), 0x4000u);
      EXPECT_EQ(h.read16(req + kReqLeft), 0u);
      EXPECT_EQ(h.read16(req + kReqRight), 0u);
    });
    h.stub(kVoiceKeyOff, [&](CPUState&) {
      const uint32_t v = h.read16(kCtxVoice);
      keyed_off.push_back(v);
      h.write16(kKeyOffLo, h.read16(kKeyOffLo) | (1u << v));  // what the real key-off leaves
    });
    uint32_t key_off_at_tick = 0xFFFF;
    h.stub(kVoiceTick, [&](CPUState&) { key_off_at_tick = h.read16(kKeyOffLo); });
    const HwRun run = h.call(kVoiceReset, {c.arg});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    ASSERT_GE(run.calls.size(), 3u);
    EXPECT_EQ(run.calls[0].target, kTransferPendingSet);
    EXPECT_EQ(run.calls[0].a[0], 0u);
    EXPECT_EQ(run.calls[1].target, kSpuRamBlockTableInit);
    EXPECT_EQ(run.calls[1].a[0], 32u);
    EXPECT_EQ(run.calls[1].a[1], kSpuRamBlocks);
    EXPECT_EQ(run.calls.back().target, kVoiceTick);
    EXPECT_EQ(key_off_at_tick, 0u);  // the key-offs it filed are discarded
    EXPECT_EQ(h.read8(kCtxVoiceCount), c.count);
    ASSERT_EQ(masks.size(), c.count);
    for (uint32_t v = 0; v < c.count; v++) {
      EXPECT_EQ(masks[v], 1u << v);
      EXPECT_EQ(keyed_off[v], v);
    }
    for (uint32_t v = 0; v < 24; v++) {
      const uint32_t rec = state(v);
      if (v >= c.count) {
        EXPECT_EQ(h.read16(rec + kOwner), 0xA5A5u) << v;
        continue;
      }
      EXPECT_EQ(h.read16(rec + kField2), 24u);
      EXPECT_EQ(h.read16(rec + kWaveform), 0xFFu);
      EXPECT_EQ(h.read8(rec + kState), 0u);
      EXPECT_EQ(h.read16(rec + kOwner), 0xFFFFu);
      EXPECT_EQ(h.read16(rec + kTone), 0xFFu);
      EXPECT_EQ(h.read8(rec + kPan), 0x40u);
      EXPECT_EQ(h.read8(rec + kPan + 1), 0xA5u);  // the byte beside the pan is left
      for (uint32_t f : {kKeyedPitch, kEnvelopeCopy, kToneBlock, kProgram, kField8, kField12, kVolume, kNotify1,
                         kField32, kField34, kField36, kField38, kNotify2, kField44, kField46, kField48, kField50})
        EXPECT_EQ(h.read16(rec + f), 0u) << v << " +" << f;
      EXPECT_EQ(h.read16(rec + kNote), 0xA5A5u);
    }
    for (uint32_t i = 0; i < 24 * 16; i += 4) {
      ASSERT_EQ(h.read32(kVoicePending + i), 0u);
    }
    for (uint32_t v = 0; v < 24; v++) {
      EXPECT_EQ(h.read8(kVoiceUpdateFlags + v), 0u);
    }
    for (uint32_t s = 0; s < 16; s++) {
      EXPECT_EQ(h.read8(kBankSlotStates + s), 0u);
    }
    EXPECT_EQ(h.read16(kBankSlotsInUse), 0u);
    EXPECT_EQ(h.read16(kReleaseRateOffset), 0u);
    for (uint32_t half : {kKeyOnLo, kKeyOnHi, kKeyOffLo, kKeyOffHi, kReverbLo, kReverbHi, kNoiseLo, kNoiseHi})
      EXPECT_EQ(h.read16(half), 0u);
    EXPECT_EQ(h.read32(kReverbRequest + kRevMask), 0u);
    EXPECT_EQ(h.read32(kReverbRequest + kRevMode), 0u);
    EXPECT_EQ(h.read16(kReverbRequest + kRevLeft), 0x3FFFu);
    EXPECT_EQ(h.read16(kReverbRequest + kRevRight), 0x3FFFu);
    EXPECT_EQ(h.read32(kReverbRequest + 12), 0xA5A5A5A5u);  // delay and feedback are left
    EXPECT_EQ(h.read8(kReleaseSuspend), 0u);
    EXPECT_EQ(h.read16(kCtxMono), 0u);
    EXPECT_EQ(h.read32(kCtxWord24), 0u);
    EXPECT_EQ(h.read16(kCtxProgramSlots), 128u);
  }
  HwHarness h(all());
  for (uint32_t t : {kTransferPendingSet, kSpuRamBlockTableInit, kSetVoiceAttributes, kVoiceKeyOff, kVoiceTick})
    h.stub(t, 0);
  const auto report = h.call_restarting(kVoiceReset, {3});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace voice_reset_test
