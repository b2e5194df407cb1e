// The stream start with and without its routines, a refused request putting
// them back; the track table's commands, BCD track numbers and failures; the
// CD audio mixing entry.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/generated/game/cd_streaming/streaming_test_support.h"
#include "tests/support/hw_harness.h"

namespace stream_start_and_track_table_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kPosition = 0x80100001u, kTable = 0x80100100u;
constexpr uint32_t kOldDma = 0x80131000u, kOldHook = 0x80132000u;

std::vector<const HwFunction*> all() {
  return test_support::hw_part("game/cd_streaming/stream_start_and_track_table");
}

std::vector<uint32_t> targets(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const auto& c : run.calls) out.push_back(c.target);
  return out;
}

TEST(CdStreamStart, FlagsPickTheModeAndTheRoutines) {
  struct Case {
    uint32_t flags, key;
    uint32_t data_only;  // 0xEE: not written
    std::vector<uint32_t> calls;
  } cases[] = {
      {0x180, 0x31, 1, {kCdStreamSetDmaCallback, kCdStreamSetDataHook, kStreamQueueAtPosition}},
      {0x1C0, 0x31, 1, {kCdStreamSetDmaCallback, kCdStreamSetDataHook, kStreamQueueAtPosition}},
      {0x1A0, 0x31, 0, {kCdStreamSetDmaCallback, kCdStreamSetDataHook, kStreamQueueAtPosition}},
      {0x1A0, 0,
       0,
       {kCdStreamSetDmaCallback, kCdStreamSetDataHook, kStreamQueueAtPosition, kCdStreamSetDmaCallback,
        kCdStreamSetDataHook}},
      {0x0C0, 0x31, 0xEE, {kStreamQueueAtPosition}},
      {0x0C0, 0, 0xEE, {kStreamQueueAtPosition}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.flags << " key " << c.key);
    HwHarness h(all());
    h.write32(kStreamDataOnly, 0xEE);
    h.stub(kCdStreamSetDmaCallback, kOldDma);
    h.stub(kCdStreamSetDataHook, kOldHook);
    h.stub(kStreamQueueAtPosition, c.key);
    const HwRun run = h.call(kStreamStartStream, {kPosition, c.flags});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.key);
    EXPECT_EQ(h.read32(kStreamDataOnly), c.data_only);
    ASSERT_EQ(targets(run), c.calls);
    for (size_t i = 0; i < run.calls.size(); i++) {
      const auto& call = run.calls[i];
      if (call.target == kStreamQueueAtPosition) {
        EXPECT_EQ(call.a[0], c.flags & 0xFFu);
        EXPECT_EQ(call.a[1], kPosition);
        EXPECT_EQ(call.a[2], 0x1Bu);
        EXPECT_EQ(call.a[3], 0u);
        EXPECT_EQ(call.stack[0], 0xFFFFFFFFu);
      }
      if (call.target == kCdStreamSetDmaCallback) {
        EXPECT_EQ(call.a[0], i == 0 ? kStreamFrameComplete : kOldDma);
      }
      if (call.target == kCdStreamSetDataHook) {
        EXPECT_EQ(call.a[0], i == 1 ? kStreamForwardToRing : kOldHook);
      }
    }
  }
  HwHarness h(all());
  h.stub(kCdStreamSetDmaCallback, kOldDma);
  h.stub(kCdStreamSetDataHook, kOldHook);
  h.stub(kStreamQueueAtPosition, 0);
  const auto report = h.call_restarting(kStreamStartStream, {kPosition, 0x180});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

// A drive with tracks first..last; track t starts at minute t, second 2t.
struct Drive {
  HwHarness h{all()};
  uint32_t first, last, fail_at = 0;  // fail_at: the 0x14 query for this track fails (0 = none)
  uint32_t queued = 0;
  std::vector<uint32_t> queries;
  Drive(uint32_t f, uint32_t l) : first(f), last(l) {
    auto bcd = [](uint32_t x) { return (x / 10) * 16 + x % 10; };
    h.stub(kStreamQueueLength, [this](CPUState& c) { c.gpr[v0] = queued; });
    h.stub(kStreamCleanRestart, 1);
    h.stub(kStreamCommandSyncCopy, [this, bcd](CPUState& c) {
      const uint32_t command = c.gpr[a0], param = h.read8(c.gpr[a1]), result = c.gpr[a2];
      queries.push_back(command << 8 | param);
      h.write_bytes(result, std::vector<uint8_t>(8, 0x77));
      if (command == 0x13) {
        h.write8(result + 1, bcd(first));
        h.write8(result + 2, bcd(last));
      } else {
        const uint32_t t = (param >> 4) * 10 + (param & 15);
        h.write8(result + 1, bcd(t));
        h.write8(result + 2, bcd(2 * t % 60));
      }
      c.gpr[v0] = (command == 0x14 && fail_at != 0 && param == bcd(fail_at)) ? 0 : 1;
    });
    h.write_bytes(kTable, std::vector<uint8_t>(4 * 40, 0xEE));
  }
};

TEST(CdTrackTable, EveryTrackQueriedInBcd) {
  Drive d(1, 25);
  const HwRun run = d.h.call(kStreamReadTrackTable, {kTable});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 25u);
  ASSERT_EQ(d.queries.size(), 27u);
  EXPECT_EQ(d.queries[0], 0x1301u);
  EXPECT_EQ(d.queries[1], 0x1400u);
  EXPECT_EQ(d.queries[2], 0x1401u);
  EXPECT_EQ(d.queries[11], 0x1410u);  // track 10
  EXPECT_EQ(d.queries[26], 0x1425u);  // track 25
  for (uint32_t t = 0; t <= 25; t++) {
    SCOPED_TRACE(t);
    const uint32_t e = kTable + 4 * t;
    EXPECT_EQ(d.h.read8(e + 0), (t / 10) * 16 + t % 10);
    EXPECT_EQ(d.h.read8(e + 1), (2 * t % 60 / 10) * 16 + 2 * t % 60 % 10);
    EXPECT_EQ(d.h.read8(e + 2), 0u);
    EXPECT_EQ(d.h.read8(e + 3), 0xEEu);
  }
  EXPECT_EQ(d.h.read8(kTable + 4 * 26), 0xEEu);
  for (const auto& c : run.calls) EXPECT_NE(c.target, kStreamCleanRestart);
}

TEST(CdTrackTable, OneTrackFailuresAndAQueueInTheWay) {
  {
    Drive d(1, 1);
    d.queued = 2;
    const HwRun run = d.h.call(kStreamReadTrackTable, {kTable});
    EXPECT_EQ(run.reg(v0), 1u);
    EXPECT_EQ(run.calls[1].target, kStreamCleanRestart);
    EXPECT_EQ(d.h.read8(kTable + 4), 0x01u);  // entries 0 and 1 filled
    EXPECT_EQ(d.h.read8(kTable + 8), 0xEEu);
  }
  {
    Drive d(5, 3);  // the last below the first
    EXPECT_EQ(d.h.call(kStreamReadTrackTable, {kTable}).reg(v0), 0u);
    EXPECT_EQ(d.h.read8(kTable + 2), 0u);  // entry 0 was written
    EXPECT_EQ(d.h.read8(kTable + 4), 0xEEu);
  }
  {
    Drive d(1, 5);
    d.fail_at = 3;
    EXPECT_EQ(d.h.call(kStreamReadTrackTable, {kTable}).reg(v0), 0u);
    EXPECT_EQ(d.h.read8(kTable + 8), 0x02u);  // entries 0 to 2 kept
    EXPECT_EQ(d.h.read8(kTable + 12), 0xEEu);
  }
  {
    Drive d(1, 5);
    d.h.stub(kStreamCommandSyncCopy, 0);
    EXPECT_EQ(d.h.call(kStreamReadTrackTable, {kTable}).reg(v0), 0u);
    EXPECT_EQ(d.h.read8(kTable), 0xEEu);
  }
  Drive d(1, 3);
  const auto report = d.h.call_restarting(kStreamReadTrackTable, {kTable});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CdTrackTable, TheMixingEntryAlwaysReportsOne) {
  for (uint32_t core : {0u, 5u}) {
    HwHarness h(all());
    h.stub(kCdSetAudioMix, core);
    const HwRun run = h.call(kStreamSetAudioMix, {0x800A6990u});
    EXPECT_EQ(run.reg(v0), 1u);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].a[0], 0x800A6990u);
  }
}

}  // namespace stream_start_and_track_table_test
