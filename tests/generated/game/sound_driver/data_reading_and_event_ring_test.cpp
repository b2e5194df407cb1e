// Reading sequence data and the event ring: variable-length quantities
// (lengths, the bits above 31 lost), the vibrato step (a zero divisor's
// -1 or 1), pushes and drains (entry order, at most eight, the count reset;
// nothing for a count of 0 or below).
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/game/sound_driver/sound_fixture.h"

namespace data_reading_and_event_ring_test {

using namespace sound_fixture;
using namespace hw::regs;
using test_support::HwRun;

constexpr uint32_t kPointer = 0x80110000u, kData = 0x80110101u;

std::vector<const HwFunction*> all() { return parts({"data_reading_and_event_ring"}); }

TEST(SndVarLen, ReadsSevenBitsAByteUntilAByteBelow0x80) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint32_t value, length;
  } cases[] = {{{0x40}, 0x40, 1},       {{0x81, 0x00}, 0x80, 2},   {{0xFF, 0x7F}, 0x3FFF, 2},
               {{0x81, 0x80, 0x00}, 0x4000, 3}, {{0x00}, 0, 1}, {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 0xFFFFFFFFu, 6}};
  for (const Case& c : cases) {
    HwHarness h(all());
    h.write32(kPointer, kData);
    h.write_bytes(kData, c.bytes);
    const HwRun run = h.call(kSndReadVarLen, {kPointer});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.value);
    EXPECT_EQ(h.read32(kPointer), kData + c.length);
  }
}

TEST(SndVibratoStep, DividesTheAmplitudeByTheRatesEighth) {
  struct Case {
    uint32_t amplitude, rate, step;
  } cases[] = {{0x480, 0x60, 384}, {0x480, 120, 0xFFFF}, {0, 127, 0xFFFF}, {0xFF00, 125, 1}, {0x1234, 119, 0x1234},
               {0x480, 0xFFFF, 0x480 / 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    HwHarness h(all());
    const uint32_t ch = channel(0, 0);
    h.write16(ch + kChModLimit, c.amplitude);
    h.write16(ch + kChModRate, c.rate);
    ASSERT_TRUE(h.call(kSndChannelVibratoStep, {ch}).completed);
    EXPECT_EQ(h.read16(ch + kChModStep), c.step);
  }
}

TEST(SndEventRing, DrainsUpToEightEntriesInEntryOrder) {
  struct Case {
    uint32_t pushes;
    std::vector<uint32_t> notes;  // in the order the note-on gets them
  } cases[] = {{3, {0, 1, 2}}, {10, {8, 9, 2, 3, 4, 5, 6, 7}}, {0, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pushes);
    HwHarness h(all());
    const uint32_t t = track(2);
    for (uint32_t i = 0; i < c.pushes; i++) {
      const HwRun run = h.call(kSndEventPush, {t, channel(1, i & 15), 0x100u + i, 0x200u + 100 + i}, {96 + i});
      ASSERT_TRUE(run.completed);
    }
    EXPECT_EQ(h.read32(t + kTrPendingCount), c.pushes);
    h.stub(kSndNoteOn, 0);
    const HwRun run = h.call(kSndEventDrain, {t});
    ASSERT_TRUE(run.completed) << run.missing;
    ASSERT_EQ(run.calls.size(), c.notes.size());
    for (size_t k = 0; k < c.notes.size(); k++) {
      const uint32_t i = c.notes[k];
      EXPECT_EQ(run.calls[k].a[0], channel(1, i & 15));
      EXPECT_EQ(run.calls[k].a[1], i) << "the note's low byte";
      EXPECT_EQ(run.calls[k].a[2], 100 + i);
      EXPECT_EQ(run.calls[k].a[3], 96 + i);
    }
    EXPECT_EQ(h.read32(t + kTrPendingCount), 0u);
  }
  HwHarness h(all());
  h.write32(track(2) + kTrPendingCount, 0xFFFFFFFFu);
  h.stub(kSndNoteOn, 0);
  EXPECT_TRUE(h.call(kSndEventDrain, {track(2)}).calls.empty());
  EXPECT_EQ(h.read32(track(2) + kTrPendingCount), 0xFFFFFFFFu) << "a negative count is left";
  h.write32(track(2) + kTrPendingCount, 5);
  const auto report = h.call_restarting(kSndEventDrain, {track(2)});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace data_reading_and_event_ring_test
