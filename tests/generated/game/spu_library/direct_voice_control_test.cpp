// The direct voice entries: the key-off's refusals, the bend's result, the
// release of unreserved voices, and the voice tick under the busy flag.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/spu_library/voice_tables.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace direct_voice_control_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace voice_tables;
using test_support::HwHarness;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/direct_voice_control"); }

TEST(SpuDirectVoiceControl, KeyOffOfOneVoice) {
  struct Case {
    uint32_t busy, voice, result, busy_after;
    bool keyed_off;
  } cases[] = {{0, 23, 0, 0, true}, {0, 24, 0xFFFFFFFFu, 0, false}, {1, 3, 0xFFFFFFFFu, 1, false},
               {0, 0x10002u, 0, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.voice);
    HwHarness h(all());
    h.write32(kSoundBusy, c.busy);
    uint32_t voice_seen = 0xFFFF, busy_seen = 0;
    h.stub(kVoiceKeyOff, [&](CPUState&) {
      voice_seen = h.read16(kCtxVoice);
      busy_seen = h.read32(kSoundBusy);
    });
    const HwRun run = h.call(kSpuKeyOffVoice, {c.voice});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(h.read32(kSoundBusy), c.busy_after);
    EXPECT_EQ(run.calls.size(), c.keyed_off ? 1u : 0u);
    if (c.keyed_off) {
      EXPECT_EQ(voice_seen, c.voice & 0xFFFFu);
      EXPECT_EQ(busy_seen, 1u);
    }
  }
}

TEST(SpuDirectVoiceControl, BendPassesTheDirectOwnerAndMapsTheResult) {
  for (uint32_t matched : {1u, 0u, 0x10000u}) {
    SCOPED_TRACE(matched);
    HwHarness h(all());
    h.stub(kSelectBankProgram, 1);  // a failed selection is not looked at
    h.stub(kVoicePitchBend, matched);
    const HwRun run = h.call(kSpuPitchBendVoice, {0xFFFF0007u, 0x10002u, 0xFFFFu, 0x99}, {0xABCD0060u});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), (matched & 0xFFFFu) ? 0u : 0xFFFFFFFFu);
    ASSERT_EQ(run.calls.size(), 2u);
    EXPECT_EQ(run.calls[0].a[0], 2u);
    EXPECT_EQ(run.calls[0].a[1], 0xFFFFFFFFu);
    EXPECT_EQ(run.calls[1].a[0], 7u);
    EXPECT_EQ(run.calls[1].a[1], 33u);
    EXPECT_EQ(run.calls[1].a[2], 2u);
    EXPECT_EQ(run.calls[1].a[3], 0xFFFFFFFFu);
    EXPECT_EQ(run.calls[1].stack[0], 0x60u);
    EXPECT_EQ(h.read16(kCtxOwner), 33u);
  }
}

TEST(SpuDirectVoiceControl, ReleaseSilencesUnreservedVoices) {
  struct Case {
    uint32_t count, reserved;
  } cases[] = {{24, 0x00C00000u}, {0, 0}, {0xFF, 0}, {3, 0x2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    HwHarness h(all());
    h.write8(kCtxVoiceCount, c.count);
    h.write32(kReservedVoices, c.reserved);
    for (uint32_t v = 0; v < 24; v++) h.write16(state(v) + kOwner, 0x1234);
    std::vector<uint32_t> silenced, keyed_off;
    h.stub(kSetVoiceAttributes, [&](CPUState& cpu) {
      const uint32_t req = cpu.gpr[a0];
      silenced.push_back(h.read32(req + kReqVoices));
      EXPECT_EQ(h.read32(req + kReqMask), 0x60093u);
      EXPECT_EQ(h.read16(req + kReqLeft), 0u);
      EXPECT_EQ(h.read16(req + kReqRight), 0u);
      EXPECT_EQ(h.read16(req + kReqPitch), 0x1000u);
      EXPECT_EQ(h.read32(req + kReqStart), 0x1000u);
      EXPECT_EQ(h.read16(req + kReqEnv1), 0x80FFu);
      EXPECT_EQ(h.read16(req + kReqEnv2), 0x4000u);
    });
    h.stub(kVoiceKeyOff, [&](CPUState&) { keyed_off.push_back(h.read16(kCtxVoice)); });
    const HwRun run = h.call(kSpuReleaseVoices, {0});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    const uint32_t n = static_cast<int8_t>(c.count) > 0 ? c.count : 0;
    std::vector<uint32_t> want_masks, want_voices;
    for (uint32_t v = 0; v < n; v++)
      if (!((c.reserved >> v) & 1)) {
        want_masks.push_back(1u << v);
        want_voices.push_back(v);
      }
    EXPECT_EQ(silenced, want_masks);
    EXPECT_EQ(keyed_off, want_voices);
    for (uint32_t v = 0; v < 24; v++) {
      const bool released = v < n && !((c.reserved >> v) & 1);
      EXPECT_EQ(h.read16(state(v) + kOwner), released ? 0xFFu : 0x1234u) << v;
      if (released) {
        EXPECT_EQ(h.read16(state(v) + kField2), 24u);
        EXPECT_EQ(h.read16(state(v) + kTone), 0xFFu);
      }
    }
  }
  HwHarness h(all());
  h.write8(kCtxVoiceCount, 4);
  h.write32(kReservedVoices, 0);
  h.stub(kSetVoiceAttributes, 0);
  h.stub(kVoiceKeyOff, 0);
  const auto report = h.call_restarting(kSpuReleaseVoices);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SpuDirectVoiceControl, UpdateRunsTheVoiceTickUnlessBusy) {
  HwHarness h(all());
  uint32_t busy_seen = 0;
  h.stub(kVoiceTick, [&](CPUState&) { busy_seen = h.read32(kSoundBusy); });
  h.write32(kSoundBusy, 1);
  EXPECT_TRUE(h.call(kSpuVoiceUpdate).calls.empty());
  EXPECT_EQ(h.read32(kSoundBusy), 1u);
  h.write32(kSoundBusy, 0);
  const HwRun run = h.call(kSpuVoiceUpdate);
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(busy_seen, 1u);
  EXPECT_EQ(h.read32(kSoundBusy), 0u);
}

}  // namespace direct_voice_control_test
