// Notes and pitches: the worked note-to-pitch cases (octave shifts, the fine
// carry, notes below the base, the limit, the signed product), the
// pitch-to-note cases (the limit, the normalisation, the even fine tune, the
// searches that find nothing, a zero factor), and a round trip through both
// with equal-tempered tables.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace spu_note_conversion_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kSemitoneFactors = 0x800A5DC8u, kFineFactors = 0x800A5DE0u;
constexpr uint32_t kBase = 60;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/note_conversion"); }

void tables(HwHarness& h, uint32_t semitone0, uint32_t semitone_step, uint32_t fine0, uint32_t fine_step) {
  for (uint32_t m = 0; m < 12; m++) h.write16(kSemitoneFactors + 2 * m, semitone0 + semitone_step * m);
  for (uint32_t k = 0; k < 128; k++) h.write16(kFineFactors + 2 * k, fine0 + fine_step * k);
}

// 0x8000 times 2 to the k twelfths and to the k 1536ths.
void equal_tempered(HwHarness& h) {
  for (uint32_t m = 0; m < 12; m++)
    h.write16(kSemitoneFactors + 2 * m, static_cast<uint32_t>(std::lround(32768.0 * std::exp2(m / 12.0))));
  for (uint32_t k = 0; k < 128; k++)
    h.write16(kFineFactors + 2 * k, static_cast<uint32_t>(std::lround(32768.0 * std::exp2(k / 1536.0))));
}

TEST(SpuNoteConversion, NoteToPitch) {
  struct Case {
    const char* name;
    uint32_t base_fine, note, fine, pitch;
  } cases[] = {
      {"base note", 0, kBase, 0, 2048},                   // 0x4000 x 0x8000 >> 16 = 8192, rounded down by 4
      {"an octave up", 0, kBase + 12, 0, 4096},           // the shift one shorter
      {"23 up, fine 127", 0, kBase + 23, 127, 4819},      // semitone 11, step 127, divisor 2
      {"24 up", 0, kBase + 24, 0, 0x3FFF},                // two octaves: the limit
      {"100 up", 0, kBase + 100, 0, 0x3FFF},
      {"23 up, fine carries to 24", 64, kBase + 23, 64, 0x3FFF},
      {"fine 0x80 carries", 0, kBase, 0x80, 2080},        // the same as one semitone up
      {"one semitone up", 0, kBase + 1, 0, 2080},
      {"fines 0x40 and 0x40", 0x40, kBase, 0x40, 2080},
      {"one below", 0, kBase - 1, 0, 1200},               // semitone 11, the shift one larger
      {"an octave below", 0, kBase - 12, 0, 1024},
      {"13 below", 0, kBase - 13, 0, 600},
      {"fine sum cut to 16 bits", 0xFFFF, kBase, 1, 2048},
      {"distance cut to 16 bits", 0, 0x10000 + kBase, 0, 2048},
      {"34 octaves below", 0, kBase - 408, 0, 512},       // shifts by 36 mod 32, rounding 1 << 3
      {"base fine and fine add", 200, kBase, 100, 2115},  // 300: two semitones, step 44
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    tables(h, 0x4000, 0x100, 0x8000, 1);
    const HwRun run = h.call(kNoteToPitch, {kBase, c.base_fine, c.note, c.fine});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.pitch);
  }
  // Two octaves up is the limit whatever the tables hold.
  HwHarness h(all());
  tables(h, 0, 0, 0, 0);
  EXPECT_EQ(h.call(kNoteToPitch, {kBase, 0, kBase + 24, 0}).reg(v0), 0x3FFFu);
  // The factors' product is signed: past 31 bits it turns negative, and the
  // rounding shift then works on the sign-filled word.
  tables(h, 0xF000, 0, 0xF000, 0);
  EXPECT_EQ(h.call(kNoteToPitch, {kBase, 0, kBase + 12, 0}).reg(v0), 0xF080u);
}

TEST(SpuNoteConversion, PitchToNote) {
  struct Case {
    const char* name;
    uint32_t base_fine, pitch, result;
  } cases[] = {
      {"bit 12: the base note", 0, 0x1000, (kBase << 8)},
      {"bit 13: an octave up", 0, 0x2000, (kBase + 12) << 8},
      {"0x3FFF: top semitone, fine 128 carries", 0, 0x3FFF, (kBase + 24) << 8},
      {"0x4000 taken as 0x3FFF", 0, 0x4000, (kBase + 24) << 8},
      {"0xFFFF taken as 0x3FFF", 0, 0xFFFF, (kBase + 24) << 8},
      {"only the low 16 bits", 0, 0x14000, (kBase + 24) << 8},
      {"fine step 64, odd fine made even", 0, 0x840, ((kBase - 12) << 8) | 0x40},
      {"base fine carries", 100, 0x840, ((kBase - 11) << 8) | (165 & 0x7E)},
      {"pitch 1: the note's 16 bits", 0, 1, ((kBase - 144) & 0xFFFF) << 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    tables(h, 0x8000, 0x800, 0x8000, 0x10);
    const HwRun run = h.call(kPitchToNote, {kBase, c.base_fine, c.pitch});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(run.reg(v0) & 1, 0u);
  }
  // Pitch 0 reaches no semitone and no fine step: both come from the
  // registers the searches use, as they were on entry.
  HwHarness h(all());
  tables(h, 0x8000, 0x800, 0x8000, 0x10);
  h.cpu().gpr[t2] = 3;
  h.cpu().gpr[t1] = 10;
  EXPECT_EQ(h.call(kPitchToNote, {kBase, 0, 0}).reg(v0), (((kBase - 144 + 3) & 0xFFFF) << 8) | 10);
  // A zero semitone factor: the all-ones quotient reaches the top fine step.
  h.write16(kSemitoneFactors, 0);
  EXPECT_EQ(h.call(kPitchToNote, {kBase, 0, 0x1000}).reg(v0), (kBase + 1) << 8);
}

// Every note two octaves either side of the base and a spread of fine tunes
// comes back as the same note with its fine tune within one even step.
TEST(SpuNoteConversion, RoundTripWithEqualTemperedTables) {
  HwHarness h(all());
  equal_tempered(h);
  EXPECT_EQ(h.call(kNoteToPitch, {kBase, 0, kBase, 0}).reg(v0), 0x1000u);  // the base note plays at the base rate
  for (int32_t n = -24; n < 24; n++) {
    for (uint32_t fine : {0u, 2u, 40u, 64u, 100u, 126u}) {
      const uint32_t note = kBase + static_cast<uint32_t>(n);
      const uint32_t pitch = h.call(kNoteToPitch, {kBase, 0, note, fine}).reg(v0);
      ASSERT_LT(pitch, 0x4000u);
      const uint32_t back = h.call(kPitchToNote, {kBase, 0, pitch}).reg(v0);
      EXPECT_EQ(back >> 8, note) << n << " " << fine;
      const int32_t diff = static_cast<int32_t>(back & 0xFF) - static_cast<int32_t>(fine);
      EXPECT_LE(std::abs(diff), 2) << n << " " << fine;
    }
  }
}

}  // namespace spu_note_conversion_test
