// The voice tick: the silence history and the release of silent voices, key
// masks (a key-off beats a key-on), the flush of flagged pending values, the
// hooks, the reverb and noise bits of the library's voices, the masks left.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/spu_library/voice_tables.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace voice_tick_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace voice_tables;
using test_support::HwHarness;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/voice_tick"); }

struct Tick {
  HwHarness h{all()};
  std::vector<uint32_t> silent_voices;  // voices whose envelope level reads 0
  struct Sent {
    uint32_t voices, mask, left, right, pitch, start, env1, env2;
  };
  std::vector<Sent> sent;
  uint32_t reverb_now = 0, noise_now = 0;
  explicit Tick(uint32_t count = 24) {
    h.write8(kCtxVoiceCount, count);
    h.stub(kVoiceEnvelopeLevel, [this](CPUState& c) {
      bool silent = false;
      for (uint32_t v : silent_voices) silent |= v == c.gpr[a0];
      h.write16(c.gpr[a1], silent ? 0 : 0x100);
    });
    h.stub(kSetVoiceAttributes, [this](CPUState& c) {
      const uint32_t q = c.gpr[a0];
      sent.push_back({h.read32(q + kReqVoices), h.read32(q + kReqMask), h.read16(q + kReqLeft),
                      h.read16(q + kReqRight), h.read16(q + kReqPitch), h.read32(q + kReqStart),
                      h.read16(q + kReqEnv1), h.read16(q + kReqEnv2)});
    });
    for (uint32_t t : {kSpuKeyVoices, kReverbVoicesSet, kNoiseVoicesSet}) h.stub(t, 0);
    h.stub(kReverbVoicesGet, [this](CPUState& c) { c.gpr[v0] = reverb_now; });
    h.stub(kNoiseVoicesGet, [this](CPUState& c) { c.gpr[v0] = noise_now; });
  }
  HwRun run() {
    sent.clear();
    HwRun r = h.call(kVoiceTick);
    EXPECT_TRUE(r.completed) << r.missing;
    EXPECT_TRUE(r.kept.empty()) << r.kept[0];
    return r;
  }
  static std::vector<test_support::HwStubCall> calls_to(const HwRun& r, uint32_t target) {
    std::vector<test_support::HwStubCall> out;
    for (const auto& c : r.calls)
      if (c.target == target) out.push_back(c);
    return out;
  }
};

TEST(SpuVoiceTick, KeyOffBeatsKeyOnAndMasksAreConsumed) {
  Tick t;
  t.h.write16(kKeyOnLo, 0x0009);   // voices 0 and 3
  t.h.write16(kKeyOnHi, 0x0102);   // voice 17, and a bit above the low byte
  t.h.write16(kKeyOffLo, 0x0008);  // voice 3
  t.h.write16(kKeyOffHi, 0);
  t.h.write16(kReverbLo, 0x0001);
  t.h.write16(kNoiseLo, 0x0004);
  const HwRun r = t.run();
  const auto keys = Tick::calls_to(r, kSpuKeyVoices);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].a[0], 0u);
  EXPECT_EQ(keys[0].a[1], 0x8u);
  EXPECT_EQ(keys[1].a[0], 1u);
  EXPECT_EQ(keys[1].a[1], 0x00020001u);
  for (uint32_t half : {kKeyOnLo, kKeyOnHi, kKeyOffLo, kKeyOffHi, kNoiseLo, kNoiseHi}) EXPECT_EQ(t.h.read16(half), 0u);
  EXPECT_EQ(t.h.read16(kReverbLo), 1u);  // the reverb pair persists
  // Empty masks are sent all the same.
  const HwRun again = t.run();
  const auto keys2 = Tick::calls_to(again, kSpuKeyVoices);
  ASSERT_EQ(keys2.size(), 2u);
  EXPECT_EQ(keys2[0].a[1], 0u);
  EXPECT_EQ(keys2[1].a[1], 0u);
}

TEST(SpuVoiceTick, FlushSendsFlaggedValuesOnly) {
  Tick t;
  const uint32_t p2 = pending(2);
  t.h.write_bytes(p2, {0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0x00, 0x02, 0x44, 0x44, 0x55, 0x55});
  t.h.write8(kVoiceUpdateFlags + 2, 0x3F);
  t.h.write8(kVoiceUpdateFlags + 4, 0x22);  // bits 1 and 5 alone send nothing
  t.h.write8(kVoiceUpdateFlags + 6, 0x04);
  t.h.write16(pending(6) + kPendPitch, 0x0999);
  const HwRun r = t.run();
  ASSERT_EQ(t.sent.size(), 2u);
  EXPECT_EQ(t.sent[0].voices, 1u << 2);
  EXPECT_EQ(t.sent[0].mask, 0x60093u);
  EXPECT_EQ(t.sent[0].left, 0x1111u);
  EXPECT_EQ(t.sent[0].right, 0x2222u);
  EXPECT_EQ(t.sent[0].pitch, 0x3333u);
  EXPECT_EQ(t.sent[0].start, 0x1000u);
  EXPECT_EQ(t.sent[0].env1, 0x4444u);
  EXPECT_EQ(t.sent[0].env2, 0x5555u);
  EXPECT_EQ(t.sent[1].voices, 1u << 6);
  EXPECT_EQ(t.sent[1].mask, 0x10u);
  EXPECT_EQ(t.sent[1].pitch, 0x0999u);
  for (uint32_t v = 0; v < 24; v++) {
    EXPECT_EQ(t.h.read8(kVoiceUpdateFlags + v), 0u);
  }
  EXPECT_EQ(t.h.read16(p2 + kPendLeft), 0x1111u);  // pending values stay
  (void)r;
}

TEST(SpuVoiceTick, SilentVoicesAreReleased) {
  struct Case {
    uint32_t state, suspend;
    bool released, noise_cleared;
  } cases[] = {{1, 0, true, false}, {2, 0, true, true}, {2, 1, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.state << "/" << c.suspend);
    Tick t;
    t.silent_voices = {5};
    t.h.write32(kSilenceHistoryIndex, 14);  // this tick owns slot 15, which never counts
    for (uint32_t i = 0; i < 16; i++) t.h.write32(kSilenceHistory + 4 * i, i == 15 ? 0 : (1u << 5) | (1u << 8));
    t.h.write32(kSilenceHistory + 4 * 3, 1u << 5);  // voice 8 was heard in one slot
    t.h.write8(state(5) + kState, c.state);
    t.h.write8(state(8) + kState, 1);
    t.h.write8(kReleaseSuspend, c.suspend);
    const HwRun r = t.run();
    EXPECT_EQ(t.h.read32(kSilenceHistoryIndex), 15u);
    EXPECT_EQ(t.h.read32(kSilenceHistory + 4 * 15), 1u << 5);  // sampled into the new slot
    EXPECT_EQ(t.h.read8(state(5) + kState), c.released ? 0u : c.state);
    EXPECT_EQ(t.h.read8(state(8) + kState), 1u);
    const auto noise = Tick::calls_to(r, kNoiseVoicesSet);
    ASSERT_EQ(noise.size(), c.noise_cleared ? 2u : 1u);
    if (c.noise_cleared) {
      EXPECT_EQ(noise[0].a[0], 0u);
      EXPECT_EQ(noise[0].a[1], 1u << 5);
    }
  }
}

TEST(SpuVoiceTick, LibraryVoicesGetExactlyTheRequestedReverbAndNoiseBits) {
  for (uint32_t count : {24u, 16u, 0u}) {
    SCOPED_TRACE(count);
    Tick t(count);
    t.h.write16(kReverbLo, 0x00F0);
    t.h.write16(kReverbHi, 0x00FF);
    t.h.write16(kNoiseLo, 0x8000);
    t.h.write16(kNoiseHi, 0x0001);
    t.reverb_now = 0x00AA000Fu;
    t.noise_now = 0x00550000u;
    const HwRun r = t.run();
    const uint32_t range = 0x00FFFFFFu >> ((24 - count) & 31);
    const auto rv = Tick::calls_to(r, kReverbVoicesSet);
    const auto nz = Tick::calls_to(r, kNoiseVoicesSet);
    ASSERT_EQ(rv.size(), 1u);
    ASSERT_EQ(nz.size(), 1u);
    EXPECT_EQ(rv[0].a[0], 8u);
    EXPECT_EQ(rv[0].a[1], (0x00FF00F0u & range) | (0x00AA000Fu & ~range));
    EXPECT_EQ(nz[0].a[0], 8u);
    EXPECT_EQ(nz[0].a[1], (0x00018000u & range) | (0x00550000u & ~range));
    EXPECT_EQ(Tick::calls_to(r, kVoiceEnvelopeLevel).size(), count);
  }
}

TEST(SpuVoiceTick, HooksAndRestarts) {
  Tick t;
  t.h.write32(kVoiceNotifyHook1, 0x80130000u);
  t.h.write32(kVoiceNotifyHook2, 0x80130100u);
  t.h.stub(0x80130000u, 0);
  t.h.stub(0x80130100u, 0);
  t.h.write16(state(7) + kNotify1, 1);
  t.h.write16(state(7) + kNotify2, 0xFFFF);
  t.h.write16(state(23) + kNotify2, 2);
  const HwRun r = t.run();
  std::vector<std::pair<uint32_t, uint32_t>> hooks;
  for (const auto& c : r.calls)
    if (c.target == 0x80130000u || c.target == 0x80130100u) hooks.emplace_back(c.target, c.a[0]);
  EXPECT_EQ(hooks, (std::vector<std::pair<uint32_t, uint32_t>>{{0x80130000u, 7}, {0x80130100u, 7}, {0x80130100u, 23}}));
  t.silent_voices = {1};
  t.h.write8(kVoiceUpdateFlags + 1, 0x1);
  const auto report = t.h.call_restarting(kVoiceTick);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace voice_tick_test
