// The sequencer tick: the busy flag, the slots and records it visits, the
// order in which it serves a record's flag bits, the ramp step's arithmetic
// and its end, and the pause.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "generated/game/spu_library/sequence_record.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace sequencer_tick_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kRecords = 0x80120000u;
constexpr uint32_t kFlags = seq_record::kFlags;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/sequencer_tick"); }

void one_slot(HwHarness& h, uint32_t records, uint32_t flags) {
  h.write16(kSeqSlotCount, 1);
  h.write16(kSeqRecordCount, records);
  h.write32(kSeqOpenSlots, 1);
  h.write32(kSeqSlotTable, kRecords);
  for (uint32_t i = 0; i < records; i++) h.write32(kRecords + 176 * i + kFlags, flags);
}

void stub_callees(HwHarness& h) {
  for (uint32_t t : {kVoiceTick, kSeqTimingStep, kTempoRampStep, kSeqResume, kSeqStop, kSeqSetVolume,
                     kReleaseOwnerVoices, kSeqGetVolume})
    h.stub(t, 0);
}

std::vector<uint32_t> served(const HwRun& run) {
  static const std::set<uint32_t> kServers = {kSeqTimingCall, kSeqVolumeRampStep, kTempoRampStep, kSeqPause,
                                              kSeqResume, kSeqStop};
  std::vector<uint32_t> out;
  for (const auto& c : run.calls)
    if (kServers.count(c.target)) out.push_back(c.target);
  return out;
}

TEST(SpuSequencerTick, BusyFlagAndAnEmptySlotCount) {
  HwHarness h(all());
  stub_callees(h);
  h.write32(kSoundBusy, 1);
  HwRun run = h.call(kSeqTick);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.calls.empty());
  EXPECT_EQ(h.read32(kSoundBusy), 1u);
  h.write32(kSoundBusy, 0);
  h.write16(kSeqSlotCount, 0);
  uint32_t busy_in_tick = 0;
  h.stub(kVoiceTick, [&](CPUState&) { busy_in_tick = h.read32(kSoundBusy); });
  run = h.call(kSeqTick);
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(busy_in_tick, 1u);
  EXPECT_EQ(h.read32(kSoundBusy), 0u);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
}

TEST(SpuSequencerTick, FlagBitsAreServedInOrder) {
  const uint32_t t = kSeqTimingCall, ramp = kSeqVolumeRampStep, tempo = kTempoRampStep;
  struct Case {
    uint32_t flags;
    std::vector<uint32_t> servers;
    uint32_t after;
  } cases[] = {
      {0x15, {t, ramp, kSeqStop}, 0},
      {0x14, {kSeqStop}, 0},
      {0x31, {t, ramp, ramp}, 0x21},  // a finished ramp clears 0x10, never 0x20
      {0x30, {}, 0x30},
      {0x12, {kSeqPause}, 0x10},
      {0xC1, {t, tempo, tempo}, 0xC1},
      {0x0A, {kSeqPause, kSeqResume}, 0x08},  // the resume stub leaves its bit
      {0x00, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    HwHarness h(all());
    stub_callees(h);
    one_slot(h, 1, c.flags);
    h.write32(kRecords + seq_record::kVolumeRampLength, 0);  // every ramp step ends the ramp
    h.write32(kRecords + seq_record::kVolumeRampElapsed, 0);
    const HwRun run = h.call(kSeqTick);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(served(run), c.servers);
    EXPECT_EQ(h.read32(kRecords + kFlags), c.after);
    for (const auto& call : run.calls)
      if (call.target != kVoiceTick && call.target != kSeqGetVolume && call.target != kReleaseOwnerVoices &&
          call.target != kSeqTimingStep) {
        EXPECT_EQ(call.a[0], 0u);
        EXPECT_EQ(call.a[1], 0u);
      }
  }
}

TEST(SpuSequencerTick, VisitsOnlyOpenSlotsAndPassesSlotAndIndex) {
  HwHarness h(all());
  stub_callees(h);
  h.write16(kSeqSlotCount, 3);
  h.write16(kSeqRecordCount, 2);
  h.write32(kSeqOpenSlots, 0x5);  // slots 0 and 2
  for (uint32_t s = 0; s < 3; s++) {
    h.write32(kSeqSlotTable + 4 * s, kRecords + 0x1000 * s);
    for (uint32_t i = 0; i < 2; i++) h.write32(kRecords + 0x1000 * s + 176 * i + kFlags, 0x8);
  }
  const HwRun run = h.call(kSeqTick);
  ASSERT_TRUE(run.completed) << run.missing;
  std::vector<std::pair<uint32_t, uint32_t>> got;
  for (const auto& c : run.calls)
    if (c.target == kSeqResume) got.emplace_back(c.a[0], c.a[1]);
  EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {0, 1}, {2, 0}, {2, 1}}));
  h.write32(kRecords + kFlags, 0x1F);
  const auto report = h.call_restarting(kSeqTick);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SpuSequencerTick, RampStepsToZeroOverFourTicks) {
  HwHarness h(all());
  uint32_t left = 100, right = 100;
  h.stub(kSeqGetVolume, [&](CPUState& c) {
    h.write16(c.gpr[a1], left);
    h.write16(c.gpr[a2], right);
  });
  std::vector<uint32_t> owners;
  h.stub(kSeqSetVolume, [&](CPUState& c) {
    left = c.gpr[a1];
    right = c.gpr[a2];
    owners.push_back(c.gpr[a0]);
    EXPECT_EQ(c.gpr[a3], 1u);
  });
  constexpr uint32_t kRec = kRecords + 176 * 2;  // slot 3, index 2
  h.write32(kSeqSlotTable + 4 * 3, kRecords);
  h.write16(kRec + seq_record::kVolumeRampTotal, static_cast<uint16_t>(-100));
  h.write16(kRec + seq_record::kVolumeRampDone, 0);
  h.write32(kRec + seq_record::kVolumeRampLength, 4);
  h.write32(kRec + seq_record::kVolumeRampElapsed, 0);
  h.write32(kRec + kFlags, 0x11);
  std::vector<uint32_t> seen;
  for (int step = 0; step < 4; step++) {
    const HwRun run = h.call(kSeqVolumeRampStep, {0x10003u, 0xFFFF0002u});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    seen.push_back(left);
    EXPECT_EQ(right, left);
    EXPECT_EQ(h.read16(kRec + seq_record::kVolumeCopyLeft), left);
    EXPECT_EQ(h.read16(kRec + seq_record::kVolumeCopyRight), right);
    EXPECT_EQ(h.read32(kRec + kFlags), step < 3 ? 0x11u : 0x01u) << step;
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{75, 50, 25, 0}));
  EXPECT_EQ(owners, (std::vector<uint32_t>(4, 0x203u)));
  // A step whose change is already applied only copies the factors.
  h.write16(kRec + seq_record::kVolumeRampTotal, 0);
  h.write16(kRec + seq_record::kVolumeRampDone, 0);
  h.write32(kRec + seq_record::kVolumeRampElapsed, 0);
  left = right = 40;
  const HwRun run = h.call(kSeqVolumeRampStep, {3, 2});
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].target, kSeqGetVolume);
  EXPECT_EQ(run.calls[0].a[1], kRec + seq_record::kVolumeCopyLeft);
  EXPECT_EQ(run.calls[0].a[2], kRec + seq_record::kVolumeCopyRight);
  EXPECT_EQ(h.read16(kRec + seq_record::kVolumeCopyLeft), 40u);
  EXPECT_EQ(h.read32(kRec + seq_record::kVolumeRampElapsed), 1u);
  // Factors clamp at 127 on the way up, which ends the ramp.
  h.write16(kRec + seq_record::kVolumeRampTotal, 100);
  h.write32(kRec + seq_record::kVolumeRampLength, 2);
  h.write32(kRec + seq_record::kVolumeRampElapsed, 0);
  h.write32(kRec + kFlags, 0x10);
  left = 120;
  right = 126;
  h.call(kSeqVolumeRampStep, {3, 2});
  EXPECT_EQ(left, 127u);
  EXPECT_EQ(right, 127u);
  EXPECT_EQ(h.read32(kRec + kFlags), 0u);
}

TEST(SpuSequencerTick, PauseReleasesTheOwnersVoices) {
  HwHarness h(all());
  stub_callees(h);
  h.write32(kSeqSlotTable + 4 * 5, kRecords);
  constexpr uint32_t kRec = kRecords + 176;
  h.write32(kRec + kFlags, 0x13);
  h.write8(kRec + seq_record::kPlayState, 1);
  const HwRun run = h.call(kSeqPause, {5, 1});
  ASSERT_TRUE(run.completed) << run.missing;
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].target, kReleaseOwnerVoices);
  EXPECT_EQ(run.calls[0].a[0], 0x105u);
  EXPECT_EQ(h.read8(kRec + seq_record::kPlayState), 0u);
  EXPECT_EQ(h.read32(kRec + kFlags), 0x11u);
  // The timing step's call cuts both numbers to 16 bits.
  const HwRun t = h.call(kSeqTimingCall, {0x10005u, 0xFFFFu});
  ASSERT_EQ(t.calls.size(), 1u);
  EXPECT_EQ(t.calls[0].a[0], 5u);
  EXPECT_EQ(t.calls[0].a[1], 0xFFFFFFFFu);
}

}  // namespace sequencer_tick_test
