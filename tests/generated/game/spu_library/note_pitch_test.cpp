// Note pitch: the split of the fine total and the semitone distance, the
// octave shift with its rounding and its five-bit counts, the top value, and
// what the two wrappers pass on.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/spu_library/voice_tables.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace note_pitch_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace voice_tables;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kSemitoneFactors = 0x800A57B8u, kFineFactors = 0x800A57D0u, kTones = 0x80121000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/note_pitch"); }

// Semitone m: 0x4000 + 0x100 x m; fine step r: 0x8000 + r.
void tables(HwHarness& h) {
  for (uint32_t m = 0; m < 12; m++) h.write16(kSemitoneFactors + 2 * m, 0x4000 + 0x100 * m);
  for (uint32_t r = 0; r < 128; r++) h.write16(kFineFactors + 2 * r, 0x8000 + r);
}

TEST(SpuNotePitch, ComputedPitches) {
  constexpr uint32_t kCentre = 60;
  struct Case {
    const char* name;
    uint32_t note, fine, shift, pitch;
  } cases[] = {
      {"centre note", kCentre, 0, 0, 2048},                 // 0x4000 x 0x8000 >> 16 = 8192, rounded down by 4
      {"23 up, fine 127", kCentre + 23, 127, 0, 4819},      // semitone 11, step 127, divisor 2
      {"24 up", kCentre + 24, 0, 0, 0x3FFF},                // two octaves: the top value
      {"100 up", kCentre + 100, 0, 0, 0x3FFF},
      {"fine -1 borrows", kCentre, 0xFFFFFFFFu, 0, 1205},   // distance -1, step 127, divisor 8
      {"fine -128", kCentre, 0xFFFFFF80u, 0, 1200},         // distance -1, step 0
      {"shift and offset add", kCentre, 100, 100, 2085},    // one semitone up, step 72
      {"34 octaves down", kCentre - 408, 0, 0, 512},        // shifts by 36 mod 32, rounding 1 << 3
      {"shift 200 counts whole", kCentre, 0, 200, 2085},     // 200/128: semitone 1, step 72
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    tables(h);
    const HwRun run = h.call(kNotePitchCompute, {c.note, c.fine, kCentre | 0xFF00u, c.shift});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.pitch);
  }
}

TEST(SpuNotePitch, WrappersPassTheToneOrTheContext) {
  HwHarness h(all());
  tables(h);
  h.write32(kCtxTones, kTones);
  h.write8(kCtxTone, 0xFE);  // -2 in block 1: tone record 14
  h.write8(kCtxToneBlock, 1);
  h.write8(kTones + 32 * 14 + 4, 60);
  h.write8(kTones + 32 * 14 + 5, 200);
  HwRun run = h.call(kNotePitch, {0x1003Cu, 0x10064u});
  ASSERT_TRUE(run.completed) << run.missing;
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], 60u);
  EXPECT_EQ(run.calls[0].a[1], 100u);
  EXPECT_EQ(run.calls[0].a[2], 60u);
  EXPECT_EQ(run.calls[0].a[3], 200u);  // the tone's shift, unchanged
  EXPECT_EQ(run.reg(v0), 2115u);       // 300/128: semitone 2, step 44
  h.write8(kCtxNote, 0xFC);  // -4
  h.write8(kCtxCentre, 200);
  h.write8(kCtxFineShift, 200);
  run = h.call(kNotePitchFromContext);
  ASSERT_TRUE(run.completed) << run.missing;
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], 0xFFFFFFFCu);
  EXPECT_EQ(run.calls[0].a[1], 0u);
  EXPECT_EQ(run.calls[0].a[2], 200u);
  EXPECT_EQ(run.calls[0].a[3], 127u);  // held at 127
}

}  // namespace note_pitch_test
