// A sequence record's start, end of pass (restarts, the last pass, the
// following sequence, the repeat start), stop and resume.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/spu_library/sequence_record.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace sequence_control_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace seq_record;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kRecords = 0x80120000u, kRec = kRecords + 176 * 3;  // slot 2, index 3
constexpr uint32_t kStart = 0x80121000u, kRepeat = 0x80121100u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/sequence_control"); }

void prepare(HwHarness& h) {
  h.write32(kSeqSlotTable + 4 * 2, kRecords);
  h.write32(kRec + kDataStart, kStart);
  h.write32(kRec + kRepeatStart, kRepeat);
  h.write32(kRec + kReadPos, 0x80121234u);
  h.stub(kReleaseOwnerVoices, 0);
  h.stub(kVoiceReleaseRateReset, 0);
}

TEST(SpuSequenceControl, StartForOnePass) {
  HwHarness h(all());
  prepare(h);
  h.write32(kRec + kFlags, 0xFFFFFFFEu);
  h.write32(kRec + kDue, 0x55u);
  h.write8(kRec + kPasses, 9);
  h.write8(kRec + kPassesDone, 9);
  const HwRun run = h.call(kSeqStart, {0x10002u, 3});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(h.read32(kRec + kFlags), 0xFFFFFFFFu & ~0x30Eu);
  EXPECT_EQ(h.read8(kRec + kPasses), 1u);
  EXPECT_EQ(h.read8(kRec + kPassesDone), 0u);
  EXPECT_EQ(h.read8(kRec + kPlayState), 1u);
  EXPECT_EQ(h.read32(kRec + kReadPos), kStart);
  EXPECT_EQ(h.read32(kRec + kDue), 0x55u);
}

TEST(SpuSequenceControl, EndOfPassRestartsOrFinishes) {
  struct Case {
    const char* name;
    uint32_t passes, done, flags, next_slot;
    bool finishes;
    uint32_t restart, copy;
  } cases[] = {
      {"endless", 0, 255, 0x1, 0xFF, false, kStart, 0x99},
      {"first of three", 3, 0, 0x1, 0xFF, false, kStart, kStart},
      {"second of three", 3, 1, 0x401, 0xFF, false, kRepeat, kRepeat},
      {"third of three", 3, 2, 0x1, 0xFF, true, kStart, kStart},
      {"one pass", 1, 0, 0x40B, 0xFF, true, kRepeat, kRepeat},
      {"one pass, then another", 1, 0, 0x1, 5, true, kStart, kStart},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    prepare(h);
    h.stub(kSeqStart, 0);
    h.write8(kRec + kPasses, c.passes);
    h.write8(kRec + kPassesDone, c.done);
    h.write32(kRec + kFlags, c.flags);
    h.write8(kRec + kNextSlot, c.next_slot);
    h.write8(kRec + kNextIndex, 0xFE);
    h.write8(kRec + kPlayState, 1);
    h.write32(kRec + kRestartCopy, 0x99);
    h.write32(kRec + kElapsed, 500);
    h.write8(kRec + kPassByte, 7);
    h.write32(kRec + kDue, 3);
    h.write16(kRec + kStep, 0xFFF0);
    const HwRun run = h.call(kSeqEndOfPass, {0x10002u, 3});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(h.read8(kRec + kPassesDone), (c.done + 1) & 0xFFu);
    EXPECT_EQ(h.read32(kRec + kRestartCopy), c.copy);
    if (!c.finishes) {
      EXPECT_TRUE(run.calls.empty());
      EXPECT_EQ(h.read32(kRec + kReadPos), c.restart);
      EXPECT_EQ(h.read32(kRec + kElapsed), 0u);
      EXPECT_EQ(h.read8(kRec + kPassByte), 0u);
      EXPECT_EQ(h.read32(kRec + kDue), 0u);
      EXPECT_EQ(h.read32(kRec + kFlags), c.flags);
      continue;
    }
    EXPECT_EQ(h.read32(kRec + kReadPos), 0x80121234u);  // left where the reader left it
    EXPECT_EQ(h.read32(kRec + kFlags), (c.flags & ~0xBu) | 0x204u);
    EXPECT_EQ(h.read8(kRec + kPlayState), 0u);
    EXPECT_EQ(h.read32(kRec + kDue), 0xFFFFFFF0u);  // the step, sign-extended
    std::vector<uint32_t> targets;
    for (const auto& call : run.calls) targets.push_back(call.target);
    if (c.next_slot == 0xFF) {
      EXPECT_EQ(targets, (std::vector<uint32_t>{kReleaseOwnerVoices}));
    } else {
      EXPECT_EQ(targets, (std::vector<uint32_t>{kSeqStart, kReleaseOwnerVoices, kReleaseOwnerVoices}));
      EXPECT_EQ(run.calls[0].a[0], 5u);
      EXPECT_EQ(run.calls[0].a[1], 0xFFFFFFFEu);
    }
    for (const auto& call : run.calls)
      if (call.target == kReleaseOwnerVoices) {
        EXPECT_EQ(call.a[0], 0x302u);
      }
  }
  HwHarness h(all());
  prepare(h);
  h.stub(kSeqStart, 0);
  h.write8(kRec + kPasses, 1);
  h.write8(kRec + kNextSlot, 1);
  const auto report = h.call_restarting(kSeqEndOfPass, {2, 3});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SpuSequenceControl, StopRewindsAndResumeClearsItsRequest) {
  HwHarness h(all());
  prepare(h);
  for (uint32_t o = 0; o < 176; o += 4) h.write32(kRec + o, 0xA5A5A5A5u);
  h.write32(kRec + kDataStart, kStart);
  h.write32(kRec + kDueReset, 0x1234u);
  h.write32(kRec + kTempoReset, 0x4321u);
  h.write16(kRec + kStepReset, 0x0BCDu);
  h.write32(kRec + kFlags, 0x40Bu | 0x30u);
  const HwRun run = h.call(kSeqStop, {2, 3});
  ASSERT_TRUE(run.completed) << run.missing;
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].target, kReleaseOwnerVoices);
  EXPECT_EQ(run.calls[0].a[0], 0x302u);
  EXPECT_EQ(run.calls[1].target, kVoiceReleaseRateReset);
  EXPECT_EQ(h.read32(kRec + kFlags), 0x34u);
  EXPECT_EQ(h.read32(kRec + kDue), 0x1234u);
  EXPECT_EQ(h.read32(kRec + kTempo), 0x4321u);
  EXPECT_EQ(h.read16(kRec + kStep), 0x0BCDu);
  EXPECT_EQ(h.read16(kRec + kDivider), 0xA5A5u);
  EXPECT_EQ(h.read32(kRec + kReadPos), kStart);
  EXPECT_EQ(h.read32(kRec + kRestartCopy), kStart);
  EXPECT_EQ(h.read32(kRec + kRepeatStart), 0xA5A5A5A5u);
  EXPECT_EQ(h.read32(kRec + kElapsed), 0u);
  for (uint32_t o = 20; o <= 33; o++)
    if (o != kPasses) {
      EXPECT_EQ(h.read8(kRec + o), 0u) << o;
    }
  EXPECT_EQ(h.read8(kRec + kPasses), 0xA5u);
  EXPECT_EQ(h.read8(kRec + kNextSlot), 0xA5u);
  for (uint32_t ch = 0; ch < 16; ch++) {
    EXPECT_EQ(h.read8(kRec + kChannelMap + ch), ch);
    EXPECT_EQ(h.read8(kRec + kChannelPan + ch), 64u);
    EXPECT_EQ(h.read16(kRec + kChannelLevels + 2 * ch), 127u);
  }
  EXPECT_EQ(h.read16(kRec + kVolumeCopyLeft), 127u);
  EXPECT_EQ(h.read16(kRec + kVolumeCopyRight), 127u);
  const auto report = h.call_restarting(kSeqStop, {2, 3});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  h.write32(kRec + kFlags, 0x2Fu);
  h.write8(kRec + kPlayState, 0);
  ASSERT_TRUE(h.call(kSeqResume, {2, 3}).completed);
  EXPECT_EQ(h.read8(kRec + kPlayState), 1u);
  EXPECT_EQ(h.read32(kRec + kFlags), 0x27u);
}

}  // namespace sequence_control_test
