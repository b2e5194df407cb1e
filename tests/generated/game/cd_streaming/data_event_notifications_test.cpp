// Data-side events: which record each kind goes to, the abort on an error
// with the lid open before anything else, the data hook with the masked kind;
// the command hook; and the main line's fetch, data end first.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/cd_streaming/event_record_layout.h"
#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/cd_streaming/streaming_test_support.h"
#include "tests/support/hw_harness.h"

namespace data_event_notifications_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace cd_event;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kResponse = 0x80100000u, kBuffer = 0x80100100u, kHookRoutine = 0x80130000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/cd_streaming/data_event_notifications"); }

struct Events {
  HwHarness h{all()};
  explicit Events(uint8_t status, uint32_t hook = kHookRoutine) {
    h.write8(kResponse, status);
    for (uint32_t b = 1; b < 8; b++) h.write8(kResponse + b, 0x60 + b);
    for (uint32_t a = kDataEvent; a < kDataEndEvent + kRecordSize; a++) h.write8(a, 0xCC);
    h.write32(cd_state::kDataHook, hook);
    streaming_test_support::stub_copy_result(h);
    h.stub(kStreamQueueAbort, 0);
    h.stub(kHookRoutine, 0);
  }
};

TEST(CdDataEvents, EachKindGoesToItsRecordAndThenToTheDataHook) {
  struct Case {
    uint32_t kind;
    uint8_t status;
    uint32_t record;  // 0: none
    bool abort;
  } cases[] = {{1, 0x02, kDataEvent, false},      {4, 0x02, kDataEndEvent, false}, {5, 0x02, kDataEvent, false},
               {5, 0x12, kDataEvent, true},       {0x105, 0x10, kDataEvent, true}, {2, 0x10, 0, false},
               {3, 0x02, 0, false},               {1, 0x10, kDataEvent, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " status " << int(c.status));
    Events e(c.status);
    const HwRun run = e.h.call(kStreamNotifyData, {c.kind, kResponse});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    std::vector<uint32_t> targets;
    for (const auto& call : run.calls) targets.push_back(call.target);
    std::vector<uint32_t> want;
    if (c.abort) want.push_back(kStreamQueueAbort);
    if (c.record) want.push_back(kStreamCopyResult);
    want.push_back(kHookRoutine);
    ASSERT_EQ(targets, want);
    if (c.abort) {
      EXPECT_EQ(run.calls[0].a[0], 5u);
      EXPECT_EQ(run.calls[0].a[1], kResponse);
    }
    EXPECT_EQ(run.calls.back().a[0], c.kind & 0xFFu);
    EXPECT_EQ(run.calls.back().a[1], kResponse);
    for (uint32_t rec : {kDataEvent, kDataEndEvent}) {
      SCOPED_TRACE(rec);
      if (rec == c.record) {
        EXPECT_EQ(e.h.read32(rec + kKey), 1u);
        EXPECT_EQ(e.h.read8(rec + kCode), c.kind & 0xFFu);
        for (uint32_t b = 0; b < 8; b++) EXPECT_EQ(e.h.read8(rec + kResult + b), e.h.read8(kResponse + b));
        EXPECT_EQ(e.h.read8(rec + 13), 0xCCu);
      } else {
        EXPECT_EQ(e.h.read32(rec + kKey), 0xCCCCCCCCu);
      }
    }
  }
  Events e(0x10, 0);
  const HwRun run = e.h.call(kStreamNotifyData, {4, kResponse});
  ASSERT_EQ(run.calls.size(), 1u);  // no hook: only the record
  EXPECT_EQ(e.h.read32(kDataEndEvent + kKey), 1u);
  const auto report = e.h.call_restarting(kStreamNotifyData, {5, kResponse});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CdDataEvents, TheCommandNotificationOnlyCallsTheCommandHook) {
  HwHarness h(all());
  h.write32(cd_state::kCommandHook, kHookRoutine);
  h.stub(kHookRoutine, 0);
  HwRun run = h.call(kStreamNotifyCommand, {0x305, kResponse});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], 5u);
  EXPECT_EQ(run.calls[0].a[1], kResponse);
  h.write32(cd_state::kCommandHook, 0);
  run = h.call(kStreamNotifyCommand, {2, kResponse});
  EXPECT_TRUE(run.completed);
  EXPECT_TRUE(run.calls.empty());
  h.write32(cd_state::kCommandHook, kHookRoutine);
  const auto report = h.call_restarting(kStreamNotifyCommand, {0x102, kResponse});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CdDataEvents, TheFetchTakesTheDataEndRecordFirst) {
  HwHarness h(all());
  streaming_test_support::stub_copy_result(h);
  uint32_t polls = 0;
  h.stub(kStreamPollData, [&](CPUState& cpu) {
    EXPECT_EQ(cpu.gpr[a0], 0u);
    polls++;
  });
  h.write32(kDataEvent + kKey, 1);
  h.write8(kDataEvent + kCode, 5);
  h.write32(kDataEndEvent + kKey, 1);
  h.write8(kDataEndEvent + kCode, 4);
  for (uint32_t b = 0; b < 8; b++) {
    h.write8(kDataEvent + kResult + b, 0x10 + b);
    h.write8(kDataEndEvent + kResult + b, 0x40 + b);
  }
  const uint32_t expected[] = {4, 5, 0};
  for (uint32_t n = 0; n < 3; n++) {
    SCOPED_TRACE(n);
    for (uint32_t b = 0; b < 8; b++) h.write8(kBuffer + b, 0xEE);
    const HwRun run = h.call(kStreamFetchDataEvent, {kBuffer});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), expected[n]);
    const uint32_t first = n == 0 ? 0x40 : n == 1 ? 0x10 : 0xEE;
    EXPECT_EQ(h.read8(kBuffer), first);
    EXPECT_EQ(h.read8(kBuffer + 7), n == 2 ? 0xEEu : first + 7);
  }
  EXPECT_EQ(polls, 3u);
  EXPECT_EQ(h.read32(kDataEvent + kKey), 0u);
  EXPECT_EQ(h.read32(kDataEndEvent + kKey), 0u);
  // Without a buffer the record is consumed all the same; the kind stays.
  h.write32(kDataEvent + kKey, 1);
  const HwRun run = h.call(kStreamFetchDataEvent, {0});
  EXPECT_EQ(run.reg(v0), 5u);
  EXPECT_EQ(h.read32(kDataEvent + kKey), 0u);
  EXPECT_EQ(h.read8(kDataEvent + kCode), 5u);
  h.write32(kDataEndEvent + kKey, 1);
  const auto report = h.call_restarting(kStreamFetchDataEvent, {kBuffer});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace data_event_notifications_test
