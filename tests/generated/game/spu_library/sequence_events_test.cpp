// The sequence event reader: each kind with a new status byte and by running
// status, the handlers' arguments and the read position they see, the end of
// track and the repeat end; and the delta-time reader.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/spu_library/sequence_record.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace sequence_events_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kRecords = 0x80120000u, kRec = kRecords + 176;  // slot 1, index 1
constexpr uint32_t kData = 0x80121000u;
constexpr uint32_t kHandlerWords = 0x800E7130u;  // note-on, program, bend, meta, control
constexpr uint32_t kHandlers[5] = {0x80130000u, 0x80130100u, 0x80130200u, 0x80130300u, 0x80130400u};

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/sequence_events"); }

struct Seen {
  uint32_t target = 0, a2 = 0, a3 = 0, pos = 0;
};

struct Fixture {
  HwHarness h{all()};
  std::vector<Seen> seen;
  Fixture(const std::vector<uint8_t>& data, uint32_t running) {
    h.write32(kSeqSlotTable + 4, kRecords);
    h.write_bytes(kData, data);
    h.write32(kRec + seq_record::kReadPos, kData);
    h.write8(kRec + seq_record::kRunningStatus, running);
    h.write32(kRec + seq_record::kDue, 0x777u);
    h.write32(kRec + seq_record::kElapsed, 1000);
    for (int i = 0; i < 5; i++) {
      h.write32(kHandlerWords + 4 * i, kHandlers[i]);
      const uint32_t t = kHandlers[i];
      h.stub(t, [this, t](CPUState& c) {
        EXPECT_EQ(c.gpr[a0], 1u);
        EXPECT_EQ(c.gpr[a1], 1u);
        seen.push_back({t, c.gpr[a2], c.gpr[a3], h.read32(kRec + seq_record::kReadPos)});
      });
    }
    h.stub(kSeqEndOfPass, [this](CPUState& c) {
      EXPECT_EQ(c.gpr[a0], 1u);
      EXPECT_EQ(c.gpr[a1], 1u);
      seen.push_back({kSeqEndOfPass, 0, 0, h.read32(kRec + seq_record::kReadPos)});
    });
  }
};

TEST(SpuSequenceEvents, EachKindReachesItsHandler) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    uint32_t running;
    uint32_t result;
    std::vector<uint32_t> targets;
    uint32_t a2, a3, pos_at_call;  // of the last call
    uint32_t consumed, running_after, channel_after, due_after, elapsed_after;
  } cases[] = {
      {"note-on", {0x90, 0x3C, 0x64, 0x00}, 0, 0, {kHandlers[0]}, 0x3C, 0x64, 4, 4, 0x90, 0, 0, 1000},
      {"running note-on", {0x3E, 0x50, 0x81, 0x00}, 0x90, 0, {kHandlers[0]}, 0x3E, 0x50, 4, 4, 0x90, 0xEE, 1280, 2280},
      {"end of track", {0xFF, 0x2F}, 0, 1, {kSeqEndOfPass}, 0, 0, 2, 2, 0xFF, 0x0F, 0x777, 1000},
      {"meta", {0xFF, 0x51, 0x03}, 0, 0, {kHandlers[3]}, 0x51, 0, 2, 2, 0xFF, 0x0F, 0x777, 1000},
      {"running end of track", {0x2F}, 0xFF, 1, {kSeqEndOfPass}, 0, 0, 1, 1, 0xFF, 0xEE, 0x777, 1000},
      {"running meta", {0x7F, 0x00}, 0xFF, 0, {kHandlers[3]}, 0x7F, 0, 1, 1, 0xFF, 0xEE, 0x777, 1000},
      {"bend", {0xE3, 0x10, 0x40}, 0, 0, {kHandlers[2]}, 0, 0, 2, 2, 0xE0, 3, 0x777, 1000},
      {"running bend", {0x10, 0x40}, 0xE0, 0, {kHandlers[2]}, 0, 0, 1, 1, 0xE0, 0xEE, 0x777, 1000},
      {"program", {0xC2, 0x05}, 0, 0, {kHandlers[1]}, 5, 0, 2, 2, 0xC0, 2, 0x777, 1000},
      {"running program", {0x06}, 0xC0, 0, {kHandlers[1]}, 6, 0, 1, 1, 0xC0, 0xEE, 0x777, 1000},
      {"control", {0xB1, 0x07, 0x7F}, 0, 0, {kHandlers[4]}, 7, 0, 2, 2, 0xB0, 1, 0x777, 1000},
      {"running control", {0x0A, 0x40}, 0xB0, 0, {kHandlers[4]}, 0x0A, 0, 1, 1, 0xB0, 0xEE, 0x777, 1000},
      {"note-off passed over", {0x83, 0x3C, 0x00}, 0x90, 0, {}, 0, 0, 0, 1, 0x90, 3, 0x777, 1000},
      {"unknown running status", {0x3C}, 0xA0, 0, {}, 0, 0, 0, 1, 0xA0, 0xEE, 0x777, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.data, c.running);
    f.h.write8(kRec + seq_record::kChannel, 0xEE);
    const HwRun run = f.h.call(kSeqReadEvent, {0x10001u, 1});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.result);
    ASSERT_EQ(f.seen.size(), c.targets.size());
    for (size_t i = 0; i < c.targets.size(); i++) {
      EXPECT_EQ(f.seen[i].target, c.targets[i]);
    }
    if (!f.seen.empty()) {
      if (c.targets.back() != kHandlers[2] && c.targets.back() != kSeqEndOfPass) {
        EXPECT_EQ(f.seen.back().a2, c.a2);
      }
      if (c.targets.back() == kHandlers[0]) {
        EXPECT_EQ(f.seen.back().a3, c.a3);
      }
      EXPECT_EQ(f.seen.back().pos, kData + c.pos_at_call);
    }
    EXPECT_EQ(f.h.read32(kRec + seq_record::kReadPos), kData + c.consumed);
    EXPECT_EQ(f.h.read8(kRec + seq_record::kRunningStatus), c.running_after);
    EXPECT_EQ(f.h.read8(kRec + seq_record::kChannel), c.channel_after);
    EXPECT_EQ(f.h.read32(kRec + seq_record::kDue), c.due_after);
    EXPECT_EQ(f.h.read32(kRec + seq_record::kElapsed), c.elapsed_after);
  }
}

TEST(SpuSequenceEvents, RepeatEndIsConsumedNotDecoded) {
  for (uint32_t flags : {0x401u, 0x400u}) {
    SCOPED_TRACE(flags);
    Fixture f({0xC2, 0x05}, 0);
    f.h.write32(kRec + seq_record::kFlags, flags);
    f.h.write32(kRec + seq_record::kRepeatEnd, kData);
    const HwRun run = f.h.call(kSeqReadEvent, {1, 1});
    ASSERT_TRUE(run.completed) << run.missing;
    ASSERT_EQ(f.seen.size(), 1u);
    if (flags == 0x401u) {
      EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
      EXPECT_EQ(f.seen[0].target, kSeqEndOfPass);
      EXPECT_EQ(f.h.read32(kRec + seq_record::kReadPos), kData + 1);
    } else {
      EXPECT_EQ(f.seen[0].target, kHandlers[1]);  // not playing: the repeat end is not watched
    }
  }
  Fixture f({0x90, 0x3C, 0x64, 0x81, 0x00}, 0);
  const auto report = f.h.call_restarting(kSeqReadEvent, {1, 1});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SpuSequenceEvents, DeltaTimes) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint32_t result, consumed;
  } cases[] = {{{0x00, 0x55}, 0, 1},
               {{0x40}, 640, 1},
               {{0x81, 0x00}, 1280, 2},
               {{0x81, 0x80, 0x00}, 163840, 3},
               {{0xFF, 0xFF, 0xFF, 0x7F}, 0x0FFFFFFFu * 10u, 4},
               {{0x8F, 0xFF, 0xFF, 0xFF, 0x7F}, 0xFFFFFFFFu * 10u, 5}};  // wraps at 32 bits
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    Fixture f(c.bytes, 0);
    const HwRun run = f.h.call(kSeqReadDelta, {1, 0x10001u});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(f.h.read32(kRec + seq_record::kReadPos), kData + c.consumed);
    EXPECT_EQ(f.h.read32(kRec + seq_record::kElapsed), 1000u + c.result);
  }
}

}  // namespace sequence_events_test
