// Sequence data's header: the big-endian readers and their pointer word,
// the magic (little-endian order refused), the header fields, the tracks
// taken from the free list with their starts and numbers, no tracks for a
// count of 0, and the player released with every track when they run out.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/game/sound_driver/sound_fixture.h"

namespace sequence_header_test {

using namespace sound_fixture;
using namespace hw::regs;
using test_support::HwRun;

constexpr uint32_t kCursor = 0x80110000u, kData = 0x80112001u;  // no alignment needed

std::vector<const HwFunction*> all() {
  return parts({"sequence_header", "player_and_track_pools", "player_setup"});
}

TEST(SndSequenceReaders, ReadBigEndianAndAdvanceThePointer) {
  struct Case {
    uint32_t reader;
    std::vector<uint8_t> bytes;
    uint32_t value, advance;
  } cases[] = {{kSndReadHalfBe, {0x12, 0x34}, 0x1234, 2},       {kSndReadWordBe, {1, 0, 0, 0}, 1u << 24, 4},
               {kSndReadWordBe, {0, 0, 0, 0xFF}, 255, 4},       {kSndReadWordBe, {0x44, 0x4D, 0x46, 0}, 0x444D4600u, 4},
               {kSndReadByte, {0xF0}, 0xF0, 1}};
  for (const Case& c : cases) {
    HwHarness h(all());
    h.write32(kCursor, kData);
    h.write_bytes(kData, c.bytes);
    const HwRun run = h.call(c.reader, {kCursor});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.value);
    EXPECT_EQ(h.read32(kCursor), kData + c.advance);
  }
}

struct Rig {
  HwHarness h{all()};
  Rig(uint32_t tracks, uint32_t free_tracks, std::vector<uint8_t> magic = {0x44, 0x4D, 0x46, 0}) {
    set_work(h);
    stub_byte_fill(h);
    std::vector<uint32_t> free;
    for (uint32_t k = 0; k < free_tracks; k++) free.push_back(track(k));
    link(h, kWork + kFreeTracks, free);
    link(h, kWork + kActivePlayers, {player(2)});
    h.write8(player(2) + kIndex, 2);
    h.write32(player(2) + kDataStart, kData);
    std::vector<uint8_t> data = magic;
    for (uint8_t b : {0x00, 0x07, 0xA1, 0x20, 0x05, static_cast<int>(tracks), 0x01, 0xE0}) data.push_back(b);
    for (uint32_t t = 0; t < tracks; t++)
      for (uint32_t shift : {24u, 16u, 8u, 0u}) data.push_back(static_cast<uint8_t>(((0x40u + 8 * t) >> shift)));
    h.write_bytes(kData, data);
    h.write32(kCursor, kData);
  }
  HwRun read(bool tracks_too) {
    HwRun run = h.call(kSndReadHeader, {player(2), kCursor});
    if (tracks_too && run.reg(v0) == 0) run = h.call(kSndSetUpTracks, {player(2), kCursor});
    return run;
  }
};

TEST(SndSequenceHeader, TheMagicIsCheckedBigEndian) {
  Rig g(2, 32, {0x00, 0x46, 0x4D, 0x44});
  const HwRun run = g.read(false);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 1u);
  EXPECT_EQ(g.h.read32(kCursor), kData + 4) << "the cursor has still moved";
  EXPECT_EQ(g.h.read32(player(2) + kFormat), 0u);
  EXPECT_EQ(g.h.read16(player(2) + kTrackCountField), 0u);
}

TEST(SndSequenceHeader, ReadsTheFieldsAndSetsUpOneFreeTrackPerTableEntry) {
  Rig g(3, 32);
  const HwRun run = g.read(true);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 0u);
  HwHarness& h = g.h;
  const uint32_t p = player(2);
  EXPECT_EQ(h.read32(p + kFormat), 2u);
  EXPECT_EQ(h.read32(p + kHeaderWord), 0x0007A120u);
  EXPECT_EQ(h.read16(p + kHeaderByte), 5u);
  EXPECT_EQ(h.read16(p + kTrackCountField), 3u);
  EXPECT_EQ(h.read16(p + kDivision), 480u);
  EXPECT_EQ(h.read32(kCursor), kData + 12 + 4 * 3);
  // Track t of the table is the t-th taken; the player's list runs backwards.
  EXPECT_EQ(chain(h, h.read32(p + kTrackList)), (std::vector<uint32_t>{track(2), track(1), track(0)}));
  for (uint32_t t = 0; t < 3; t++) {
    EXPECT_EQ(h.read8(track(t) + kTrIndex), t);
    EXPECT_EQ(h.read32(track(t) + kTrStart), kData + 0x40 + 8 * t);
    EXPECT_EQ(h.read32(track(t) + kTrCurrentChannel), p + kChannels);
    EXPECT_EQ(h.read32(track(t) + kTrPlayer), p);
    EXPECT_EQ(h.read32(track(t) + kTrReadPtr), 0u);
  }
  EXPECT_EQ(list(h, kFreeTracks).size(), 29u);
  Rig r(3, 32);
  const auto report = r.h.call_restarting(kSndReadHeader, {player(2), kCursor});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SndSequenceHeader, NoTracksForACountOfZero) {
  Rig g(0, 32);
  const HwRun run = g.read(true);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(g.h.read32(player(2) + kTrackList), 0u);
  EXPECT_EQ(list(g.h, kFreeTracks).size(), 32u);
}

TEST(SndSequenceHeader, RunningOutOfTracksReleasesThePlayerAndItsTracks) {
  Rig g(33, 32);
  ASSERT_EQ(g.read(false).reg(v0), 0u);
  const HwRun run = g.h.call(kSndSetUpTracks, {player(2), kCursor});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 3u);
  EXPECT_EQ(list(g.h, kFreeTracks).size(), 32u);
  EXPECT_EQ(g.h.read32(kWork + kActivePlayers), 0u);
  EXPECT_EQ(list(g.h, kFreePlayers), (std::vector<uint32_t>{player(2)}));
  EXPECT_EQ(g.h.read32(player(2) + kTrackList), 0u);
  EXPECT_EQ(g.h.read16(player(2) + kTrackCountField), 0u) << "the record cleared";
  EXPECT_EQ(g.h.read8(player(2) + kIndex), 2u);
  Rig r(33, 32);
  ASSERT_EQ(r.read(false).reg(v0), 0u);
  const auto report = r.h.call_restarting(kSndSetUpTracks, {player(2), kCursor});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace sequence_header_test
