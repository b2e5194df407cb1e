// The queue's completion handler (the next command of a request, the end of a
// request with its history record and callback, retries from the request's
// first entry, the event record and hook, and the send of whatever is then
// current) and the abort (one record per request, the first callback of each,
// called once the queue is empty).
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/cd_streaming/command_queue_layout.h"
#include "generated/game/cd_streaming/event_record_layout.h"
#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/cd_streaming/streaming_test_support.h"
#include "tests/support/hw_harness.h"

namespace command_completion_and_abort_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace cd_queue;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kResultBlock = kGameCdResults, kCallbackA = 0x80130000u, kCallbackB = 0x80131000u,
                   kHookRoutine = 0x80134000u;

std::vector<const HwFunction*> all() {
  return streaming_test_support::parts({"command_completion_and_abort", "cd_command_queue", "notification_slots"});
}

struct Entry {
  uint32_t key, command = 0x06, callback = 0, retries = 0;
};

// The queue from `head` with the entries given, current at `current`.
struct Queue {
  HwHarness h{all()};
  std::vector<uint32_t> callbacks;  // a0 of each callback, with the count at the call in the upper half
  Queue(uint32_t head, uint32_t current, const std::vector<Entry>& entries, uint32_t drive_state = cd_state::kReady) {
    for (uint32_t a = kEntries; a < entry(8); a++) h.write8(a, 0);
    for (size_t n = 0; n < entries.size(); n++) {
      const uint32_t e = entry((head + static_cast<uint32_t>(n)) % 8);
      h.write32(e + kKey, entries[n].key);
      h.write8(e + kCommand, entries[n].command);
      h.write32(e + kParamPtr, e + kParams);
      h.write32(e + kCallback, entries[n].callback);
      h.write32(e + kRetries, entries[n].retries);
    }
    h.write32(kHead, head);
    h.write32(kCurrent, current);
    h.write32(kCount, static_cast<uint32_t>(entries.size()));
    h.write32(cd_event::kHistoryIndex, 0);
    for (uint32_t a = cd_event::kHistory; a < cd_event::history(8); a++) h.write8(a, 0);
    h.write32(cd_state::kDriveState, drive_state);
    h.write32(cd_state::kEventHook, 0);
    for (uint32_t b = 0; b < 8; b++) h.write8(kResultBlock + b, 0x90 + b);
    streaming_test_support::stub_copy_result(h);
    h.stub(kStreamQueueGate, 1);
    for (uint32_t cb : {kCallbackA, kCallbackB})
      h.stub(cb, [this](CPUState& cpu) {
        EXPECT_EQ(cpu.gpr[a1], kResultBlock);
        callbacks.push_back(cpu.gpr[a0] | h.read32(kCount) << 16);
      });
  }
  std::vector<uint32_t> targets(const HwRun& run, uint32_t only) const {
    std::vector<uint32_t> out;
    for (const auto& c : run.calls)
      if (c.target == only) out.push_back(c.a[0]);
    return out;
  }
};

TEST(CdQueueCompletion, ARequestOfTwoCommandsCompletes) {
  Queue q(0, 0, {{0x50, 0x0E}, {0x50, 0x06, kCallbackA}, {0x51, 0x09}});
  // The first command: on to the second, nothing recorded.
  HwRun run = q.h.call(kStreamQueueCompletion, {0x302, kResultBlock});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(q.h.read32(kCurrent), 1u);
  EXPECT_EQ(q.h.read32(kCount), 3u);
  EXPECT_EQ(q.h.read32(cd_event::kHistoryIndex), 0u);
  EXPECT_TRUE(q.callbacks.empty());
  EXPECT_EQ(q.targets(run, kStreamQueueGate), std::vector<uint32_t>{0x06});
  EXPECT_EQ(q.h.read32(cd_event::kLastEvent), 0x50u);
  EXPECT_EQ(q.h.read8(cd_event::kLastEvent + cd_event::kCode), 2u);
  EXPECT_EQ(q.h.read8(cd_event::kLastEvent + cd_event::kResult + 7), 0x97u);
  // The second: recorded, the callback with the request still queued, removed, the next request offered.
  run = q.h.call(kStreamQueueCompletion, {2, kResultBlock});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(q.h.read32(cd_event::history(0) + cd_event::kKey), 0x50u);
  EXPECT_EQ(q.h.read8(cd_event::history(0) + cd_event::kCode), 2u);
  EXPECT_EQ(q.h.read8(cd_event::history(0) + cd_event::kResult), 0x90u);
  EXPECT_EQ(q.callbacks, std::vector<uint32_t>{2u | 3u << 16});
  EXPECT_EQ(q.h.read32(kHead), 2u);
  EXPECT_EQ(q.h.read32(kCurrent), 2u);
  EXPECT_EQ(q.h.read32(kCount), 1u);
  EXPECT_EQ(q.targets(run, kStreamQueueGate), std::vector<uint32_t>{0x09});
}

TEST(CdQueueCompletion, CompletionsErrorsAndRetries) {
  struct Case {
    const char* what;
    uint32_t head, current;
    std::vector<Entry> entries;
    uint32_t code;
    uint32_t current_after, count_after;
    uint32_t retries_after;  // of the current entry before the event
    std::vector<uint32_t> callbacks, recorded, sent;
  } cases[] = {
      {"entry 7 completes, entry 0 continues", 7, 7, {{0x60}, {0x60, 0x1B}}, 2, 0, 2, 0, {}, {}, {0x1B}},
      {"error, 3 retries on the second entry", 4, 5, {{0x61, 0x09}, {0x61, 0x0E, 0, 3}}, 5, 4, 2, 2, {}, {}, {0x09}},
      {"error, unlimited retries", 0, 0, {{0x62, 0x03, kCallbackA, 0xFFFFFFFFu}}, 5, 0, 1, 0xFFFFFFFFu, {}, {}, {0x03}},
      {"error, no retries left", 0, 0, {{0x63, 0x03, kCallbackA, 0}, {0x64, 0x08}}, 5, 1, 1, 0, {5u | 2u << 16}, {0x63}, {0x08}},
      {"error, retries below -1 end it", 0, 0, {{0x65, 0x03, kCallbackB, 0xFFFFFFFEu}}, 5, 1, 0, 0xFFFFFFFEu, {5u | 1u << 16}, {0x65}, {}},
      {"another code changes nothing but offers again", 0, 0, {{0x66, 0x06, kCallbackA}}, 3, 0, 1, 0, {}, {}, {0x06}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Queue q(c.head, c.current, c.entries);
    const uint32_t failed = entry(c.current);
    const HwRun run = q.h.call(kStreamQueueCompletion, {c.code, kResultBlock});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(q.h.read32(kCurrent), c.current_after);
    EXPECT_EQ(q.h.read32(kCount), c.count_after);
    if (c.count_after == c.entries.size()) {
      EXPECT_EQ(q.h.read32(failed + kRetries), c.retries_after);
    }
    EXPECT_EQ(q.callbacks, c.callbacks);
    EXPECT_EQ(q.targets(run, kStreamHistoryRecord), c.recorded);
    for (size_t n = 0; n < c.recorded.size(); n++) {
      EXPECT_EQ(q.h.read8(cd_event::history(static_cast<uint32_t>(n)) + cd_event::kCode), c.code & 0xFFu);
    }
    EXPECT_EQ(q.targets(run, kStreamQueueGate), c.sent);
  }
}

TEST(CdQueueCompletion, NoCurrentRequestTheHookAndTheDrive) {
  {
    // An empty current entry: no record, no change; the hook still hears of it.
    Queue q(0, 0, {});
    q.h.write32(cd_state::kEventHook, kHookRoutine);
    q.h.stub(kHookRoutine, 0);
    q.h.write32(cd_event::kLastEvent, 0x1234);
    const HwRun run = q.h.call(kStreamQueueCompletion, {0x102, kResultBlock});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(q.h.read32(cd_event::kLastEvent), 0x1234u);
    EXPECT_EQ(q.targets(run, kHookRoutine), std::vector<uint32_t>{2});
    EXPECT_TRUE(q.targets(run, kStreamQueueGate).empty());
  }
  {
    // The drive busy: nothing is offered.
    Queue q(0, 0, {{0x70}, {0x71}}, cd_state::kBusy);
    const HwRun run = q.h.call(kStreamQueueCompletion, {2, kResultBlock});
    EXPECT_EQ(q.h.read32(kCount), 1u);
    EXPECT_TRUE(q.targets(run, kStreamQueueGate).empty());
  }
  Queue q(6, 7, {{0x72, 0x09}, {0x72, 0x06, kCallbackA}, {0x73}});
  const auto report = q.h.call_restarting(kStreamQueueCompletion, {2, kResultBlock});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CdQueueAbort, EveryRequestIsRecordedAndItsFirstCallbackCalledOnAnEmptyQueue) {
  Queue q(6, 7,
          {{0x80, 0x09}, {0x80, 0x06, kCallbackA}, {0x81, 0x0E}, {0x82, 0x03, kCallbackB}, {0x82, 0x03, kCallbackA}});
  for (uint32_t a = kEntries; a < entry(8); a += 24) q.h.write8(a + 9, 0xAB);
  const HwRun run = q.h.call(kStreamQueueAbort, {0x305, kResultBlock});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(q.targets(run, kStreamHistoryRecord), (std::vector<uint32_t>{0x80, 0x81, 0x82}));
  for (uint32_t n = 0; n < 3; n++) EXPECT_EQ(q.h.read8(cd_event::history(n) + cd_event::kCode), 5u);
  // Request 0x80's callback comes from its second entry; 0x82's from its first.
  std::vector<uint32_t> order;
  for (const auto& c : run.calls)
    if (c.target == kCallbackA || c.target == kCallbackB) order.push_back(c.target);
  EXPECT_EQ(order, (std::vector<uint32_t>{kCallbackA, kCallbackB}));
  EXPECT_EQ(q.callbacks, (std::vector<uint32_t>{5, 5}));  // the queue empty at each
  EXPECT_EQ(q.h.read32(kHead), 0u);
  EXPECT_EQ(q.h.read32(kCurrent), 0u);
  for (uint32_t i = 0; i < 8; i++) {
    EXPECT_EQ(q.h.read32(entry(i) + kKey), 0u);
    EXPECT_EQ(q.h.read8(entry(i) + 9), 0xABu);
  }
}

TEST(CdQueueAbort, AnEmptyQueueAndACallbackThatQueuesAgain) {
  {
    Queue q(3, 4, {});
    const HwRun run = q.h.call(kStreamQueueAbort, {5, kResultBlock});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.calls.empty());
    EXPECT_EQ(q.h.read32(kHead), 0u);
    EXPECT_EQ(q.h.read32(kCurrent), 0u);
  }
  // A callback may queue at once: the queue it sees is empty.
  Queue q(0, 0, {{0x90, 0x06, kCallbackA}});
  q.h.stub(kCallbackA, [&q](CPUState&) {
    EXPECT_EQ(q.h.read32(kCount), 0u);
    q.h.write32(entry(0) + kKey, 0x91);
    q.h.write32(kCount, 1);
  });
  q.h.call(kStreamQueueAbort, {5, kResultBlock});
  EXPECT_EQ(q.h.read32(kCount), 1u);
  EXPECT_EQ(q.h.read32(entry(0) + kKey), 0x91u);
  Queue r(1, 1, {{0xA0, 0x06, kCallbackA}, {0xA1, 0x06, kCallbackB}});
  const auto report = r.h.call_restarting(kStreamQueueAbort, {5, kResultBlock});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace command_completion_and_abort_test
