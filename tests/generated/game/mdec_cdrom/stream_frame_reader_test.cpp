// The stream ring's reader: taking and looking at the read position (ready,
// still being written, wrap markers with and without an end frame), giving
// frames back (every slot index through the reciprocal division, twice, a
// zero count), the BCD position conversion and the last frame's position.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/mdec_cdrom/stream_ring.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/mdec_cdrom/stream_fixture.h"
#include "tests/support/hw_harness.h"

namespace stream_frame_reader_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace stream_fixture;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kN = 48;
constexpr uint32_t kD = 0x80130000u, kH = 0x80130004u, kRecord = 0x80130010u;

std::vector<const HwFunction*> reader() { return parts({"stream_frame_reader"}); }

void slot_state(HwHarness& h, uint32_t i, uint32_t state, uint32_t count = 1) {
  h.write16(header(kRing, i) + sr::kSlotState, state);
  h.write16(header(kRing, i) + sr::kSectorCount, count);
}

TEST(StreamFrameReader, TakeAndLookAtTheReadPosition) {
  struct Case {
    const char* what;
    uint32_t read_index, state, end_frame;
    uint32_t take_result, taken_slot, read_after, marker_after;
  } cases[] = {
      {"a ready frame", 5, sr::kReady, 0, 0, 5, 5, 0},
      {"a frame still being written", 5, sr::kStored, 0, 1, 99, 5, 0},
      {"a free slot", 5, sr::kFree, 0, 1, 99, 5, 0},
      {"a wrap marker, no end frame: it stays", 40, sr::kWrapMarker, 0, 0, 0, 0, sr::kWrapMarker},
      {"a wrap marker with an end frame: freed", 40, sr::kWrapMarker, 0xFFFFFFFFu, 0, 0, 0, sr::kFree},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool take : {true, false}) {
      HwHarness h(reader());
      empty_ring(h, kN);
      h.write32(sr::kReadIndex, c.read_index);
      h.write32(sr::kEndFrame, c.end_frame);
      slot_state(h, c.read_index, c.state);
      slot_state(h, 0, sr::kReady);
      h.write32(kD, 0xCCCCCCCCu);
      h.write32(kH, 0xCCCCCCCCu);
      const HwRun run = h.call(take ? kStreamTakeFrame : kStreamPeekFrame, {kD, kH});
      ASSERT_TRUE(run.completed) << run.missing;
      EXPECT_EQ(h.read32(sr::kReadIndex), c.read_after);
      if (c.state == sr::kWrapMarker) {
        EXPECT_EQ(h.read16(header(kRing, c.read_index)), c.marker_after);
      }
      const uint32_t looked = c.state == sr::kWrapMarker ? 0 : c.read_index;
      if (!take) {
        // A look stores both addresses and returns the state; nothing is taken.
        EXPECT_EQ(run.reg(v0), h.read16(header(kRing, looked)));
        EXPECT_EQ(h.read32(kD), data(kRing, kN, looked));
        EXPECT_EQ(h.read32(kH), header(kRing, looked));
        EXPECT_NE(h.read16(header(kRing, looked)), sr::kTaken);
        continue;
      }
      EXPECT_EQ(run.reg(v0), c.take_result);
      if (c.take_result == 0) {
        EXPECT_EQ(h.read16(header(kRing, c.taken_slot)), sr::kTaken);
        EXPECT_EQ(h.read32(kD), data(kRing, kN, c.taken_slot));
        EXPECT_EQ(h.read32(kH), header(kRing, c.taken_slot));
      } else {
        EXPECT_EQ(h.read16(header(kRing, c.read_index)), c.state);
        EXPECT_EQ(h.read32(kD), 0xCCCCCCCCu);
      }
    }
  }
}

// Every slot of the ring as a frame's first: the slot index comes back from
// the data address through the reciprocal division.
TEST(StreamFrameReader, GivingBackFreesEverySlotOfTheFrameAndMovesThePositionPastIt) {
  for (uint32_t i = 0; i < kN; i++) {
    SCOPED_TRACE(i);
    const uint32_t n = 1 + i % 4;
    HwHarness h(reader());
    empty_ring(h, kN);
    slot_state(h, i, sr::kTaken, n);
    for (uint32_t k = 1; k < n; k++) slot_state(h, i + k, sr::kStored, 0x55);
    slot_state(h, i + n, sr::kReady);
    HwRun run = h.call(kStreamReleaseFrame, {data(kRing, kN, i)});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0u);
    for (uint32_t k = 0; k < n; k++) EXPECT_EQ(h.read16(header(kRing, i + k)), 0u) << k;
    EXPECT_EQ(h.read16(header(kRing, i + n)), sr::kReady);
    EXPECT_EQ(h.read32(sr::kReadIndex), i + n);
    // Twice: the slot is no longer taken.
    run = h.call(kStreamReleaseFrame, {data(kRing, kN, i)});
    EXPECT_EQ(run.reg(v0), 1u);
    EXPECT_EQ(h.read32(sr::kReadIndex), i + n);
  }
}

TEST(StreamFrameReader, AFrameWithACountOfZeroFreesNothing) {
  HwHarness h(reader());
  empty_ring(h, kN);
  h.write32(sr::kReadIndex, 3);
  slot_state(h, 7, sr::kTaken, 0);
  const HwRun run = h.call(kStreamReleaseFrame, {data(kRing, kN, 7)});
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(h.read16(header(kRing, 7)), sr::kTaken);
  EXPECT_EQ(h.read32(sr::kReadIndex), 7u);
}

TEST(StreamFrameReader, BcdPositionsBecomeSectorNumbers) {
  struct Case {
    uint8_t m, s, f;
    uint32_t sector;
  } cases[] = {{0x00, 0x02, 0x00, 0},           {0x01, 0x00, 0x00, 4350},        {0x00, 0x02, 0x16, 16},
               {0x74, 0x59, 0x74, 337349},      {0x00, 0x00, 0x00, 0xFFFFFF6Au}, {0x00, 0x01, 0x74, 0xFFFFFFFFu},
               {0xFF, 0xFF, 0xFF, (165u * 60 + 165) * 75 + 165 - 150}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sector);
    HwHarness h(reader());
    h.write_bytes(kRecord, {c.m, c.s, c.f});
    const HwRun run = h.call(kBcdPositionToSector, {kRecord});
    EXPECT_EQ(run.reg(v0), c.sector);
  }
}

TEST(StreamFrameReader, TheLastFramesPositionAndNumber) {
  for (const uint32_t data_only : {0u, 1u}) {
    SCOPED_TRACE(data_only);
    HwHarness h(reader());
    h.write32(kStreamDataOnly, data_only);
    h.write_bytes(sr::kLastPosition, {0x01, 0x00, 0x00, 0x02});
    h.write32(sr::kLastFrame, 0x00012345u);
    h.write32(kRecord, 0xCCCCCCCCu);
    h.stub(kCdSectorPosition, 0);
    const HwRun run = h.call(kStreamLastPosition, {kRecord});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    if (data_only) {
      EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
      EXPECT_TRUE(run.calls.empty());
      continue;
    }
    EXPECT_EQ(run.reg(v0), 0x00012345u);
    ASSERT_EQ(run.calls.size(), 2u);
    EXPECT_EQ(run.calls[0].target, kBcdPositionToSector);
    EXPECT_EQ(run.calls[0].a[0], sr::kLastPosition);
    EXPECT_EQ(run.calls[1].target, kCdSectorPosition);
    EXPECT_EQ(run.calls[1].a[0], 4350u);
    EXPECT_EQ(run.calls[1].a[1], kRecord);
  }
}

TEST(StreamFrameReader, RestartsEndAsTheFirstRun) {
  HwHarness h(reader());
  h.stub(kCdSectorPosition, 0);
  h.write_bytes(sr::kLastPosition, {0x00, 0x02, 0x10, 0x02});
  const auto report = h.call_restarting(kStreamLastPosition, {kRecord});
  EXPECT_GE(report.restarts, 1u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace stream_frame_reader_test
