// The pitch bend: the match on owner, bank and program, the note and fine
// offset from the bend and the tone's ranges, and what it writes.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/spu_library/voice_tables.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace pitch_bend_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace voice_tables;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kTones = 0x80121000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/pitch_bend"); }

void prepare(HwHarness& h, uint32_t down, uint32_t up) {
  h.write32(kCtxTones, kTones);
  h.write8(kCtxToneBlock, 1);
  const uint32_t rec = state(7);
  h.write16(rec + kOwner, 33);
  h.write16(rec + kBank, 2);
  h.write16(rec + kProgram, 0xFFFF);
  h.write16(rec + kTone, 0x0103);  // tone 0x103 + 16: record 0x113
  h.write16(rec + kNote, 60);
  h.write8(kTones + 32 * 0x113 + 12, down);
  h.write8(kTones + 32 * 0x113 + 13, up);
  h.write8(kVoiceUpdateFlags + 7, 0x3);
  h.write16(kCtxVoice, 0xEEEE);
  h.stub(kNotePitch, 0x4321);
}

TEST(SpuPitchBend, NoteAndFineFromTheBend) {
  struct Case {
    uint32_t bend, down, up, note, fine;
  } cases[] = {{64, 2, 2, 60, 0},   {127, 2, 2, 62, 0},  {96, 2, 2, 61, 2},  {0, 2, 2, 57, 127},
               {63, 0, 2, 59, 127}, {100, 0, 12, 66, 108}, {1, 12, 0, 48, 23}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bend);
    HwHarness h(all());
    prepare(h, c.down, c.up);
    const HwRun run = h.call(kVoicePitchBend, {0x10007u, 33, 0x20002u, 0xFFFF}, {c.bend});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 1u);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].a[0], c.note);
    EXPECT_EQ(run.calls[0].a[1], c.fine);
    EXPECT_EQ(h.read16(kCtxVoice), 7u);
    EXPECT_EQ(h.read8(kCtxTone), 3u);
    EXPECT_EQ(h.read16(pending(7) + kPendPitch), 0x4321u);
    EXPECT_EQ(h.read8(kVoiceUpdateFlags + 7), 0x7u);
  }
}

TEST(SpuPitchBend, AnyMismatchWritesNothing) {
  struct Case {
    uint32_t owner, bank, program;
  } cases[] = {{0x0102, 2, 0xFFFF}, {33, 3, 0xFFFF}, {33, 2, 1}};
  for (const Case& c : cases) {
    HwHarness h(all());
    prepare(h, 2, 2);
    const HwRun run = h.call(kVoicePitchBend, {7, c.owner, c.bank, c.program}, {96});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_TRUE(run.calls.empty());
    EXPECT_EQ(h.read16(kCtxVoice), 0xEEEEu);
    EXPECT_EQ(h.read8(kVoiceUpdateFlags + 7), 0x3u);
  }
  HwHarness h(all());
  prepare(h, 2, 2);
  const auto report = h.call_restarting(kVoicePitchBend, {7, 33, 2, 0xFFFF}, {20});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace pitch_bend_test
