// Queuing one command: the entry's fields, the key counter and its skip of 0,
// the seek-target request ahead of a positional command, the full queue, the
// send when the queue was idle, the count counted inside the masked section;
// and the thin entry into the positioned request.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/cd_streaming/command_queue_layout.h"
#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/cd_streaming/streaming_test_support.h"
#include "tests/support/hw_harness.h"

namespace command_submission_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace cd_queue;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kParamBytes = 0x80100001u, kCallbackRoutine = 0x80130000u;
constexpr uint32_t kPositional = 0x15, kPlain = 0x09;

std::vector<const HwFunction*> all() {
  return streaming_test_support::parts({"command_submission", "cd_command_queue", "notification_slots", "library_stop_and_enable"});
}

// A queue with `queued` entries from head 2, the drive in `state`, keys from 0x500.
struct Queue {
  HwHarness h{all()};
  std::vector<uint32_t> masks;   // every mask the routine set
  std::vector<uint32_t> counts;  // the count at each mask call
  Queue(uint32_t queued, uint32_t state, uint32_t counter = 0x500) {
    for (uint32_t a = kEntries; a < entry(8); a++) h.write8(a, 0xAA);
    for (uint32_t i = 0; i < 8; i++) h.write32(entry(i) + kKey, 0);
    for (uint32_t n = 0; n < queued; n++) h.write32(entry((2 + n) % 8) + kKey, 0x400 + n);
    h.write32(kHead, 2);
    h.write32(kCurrent, 2);
    h.write32(kCount, queued);
    h.write32(kKeyCounter, counter);
    h.write32(cd_state::kDriveState, state);
    for (uint32_t c = 0; c < 32; c++) h.write32(kPositionalCommands + 4 * c, c == kPositional ? 1 : 0);
    h.write_bytes(kParamBytes, {0x00, 0x02, 0x16, 0x01});
    h.stub(kIrqSetMask, [this](CPUState& cpu) {
      masks.push_back(cpu.gpr[a0]);
      counts.push_back(h.read32(kCount));
      cpu.gpr[v0] = cpu.gpr[a0] == 0 ? 0x0D5u : 0;
    });
    h.stub(kStreamQueueGate, 1);
  }
  std::vector<uint32_t> sent(const HwRun& run) const {
    std::vector<uint32_t> out;
    for (const auto& c : run.calls)
      if (c.target == kStreamQueueGate) out.push_back(c.a[0]);
    return out;
  }
};

void expect_entry(HwHarness& h, uint32_t i, uint32_t key, uint32_t command, bool params, uint32_t callback,
                  uint32_t retries) {
  SCOPED_TRACE(testing::Message() << "entry " << i);
  const uint32_t e = entry(i);
  EXPECT_EQ(h.read32(e + kKey), key);
  EXPECT_EQ(h.read8(e + kCommand), command);
  EXPECT_EQ(h.read32(e + kParamPtr), params ? e + kParams : 0u);
  const uint8_t expected[4] = {0x00, 0x02, 0x16, 0x01};
  for (uint32_t b = 0; b < 4; b++) EXPECT_EQ(h.read8(e + kParams + b), params ? expected[b] : 0xAAu) << b;
  EXPECT_EQ(h.read32(e + kCallback), callback);
  EXPECT_EQ(h.read32(e + kRetries), retries);
  EXPECT_EQ(h.read8(e + 9), 0xAAu);
}

TEST(CdQueueSubmission, APlainCommandTakesOneEntryAndGoesOutAtOnceWhenIdle) {
  Queue q(0, cd_state::kReady);
  const HwRun run = q.h.call(kStreamQueueCommand, {0x300u | kPlain, kParamBytes, kCallbackRoutine, 0xFFFFFFFFu});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 0x501u);
  EXPECT_EQ(q.h.read32(kKeyCounter), 0x501u);
  EXPECT_EQ(q.h.read32(kCount), 1u);
  expect_entry(q.h, 2, 0x501, kPlain, true, kCallbackRoutine, 0xFFFFFFFFu);
  EXPECT_EQ(q.sent(run), std::vector<uint32_t>{kPlain});
  // Counted between the two mask calls, the mask restored as it was.
  EXPECT_EQ(q.masks, (std::vector<uint32_t>{0, 0xD5, 0, 0xD5}));
  EXPECT_EQ(q.counts, (std::vector<uint32_t>{0, 0, 0, 1}));
}

TEST(CdQueueSubmission, APositionalCommandWithParametersHasTheSeekTargetQueuedAhead) {
  Queue q(0, cd_state::kReady);
  const HwRun run = q.h.call(kStreamQueueCommand, {kPositional, kParamBytes, kCallbackRoutine, 3});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.reg(v0), 0x502u);
  EXPECT_EQ(q.h.read32(kCount), 2u);
  expect_entry(q.h, 2, 0x501, cd_state::kSetTarget, true, 0, 0);
  expect_entry(q.h, 3, 0x502, kPositional, true, kCallbackRoutine, 3);
  // Only the seek target goes out now: the command is not current.
  EXPECT_EQ(q.sent(run), std::vector<uint32_t>{cd_state::kSetTarget});
  EXPECT_EQ(q.counts, (std::vector<uint32_t>{0, 0, 0, 1, 1, 1, 1, 2}));

  // Without parameters the same command is one plain entry.
  Queue p(0, cd_state::kReady);
  const HwRun plain = p.h.call(kStreamQueueCommand, {kPositional, 0, 0, 0});
  EXPECT_EQ(plain.reg(v0), 0x501u);
  EXPECT_EQ(p.h.read32(kCount), 1u);
  expect_entry(p.h, 2, 0x501, kPositional, false, 0, 0);
}

TEST(CdQueueSubmission, TheQueueFullAndTheKeyCounterEdges) {
  struct Case {
    const char* what;
    uint32_t queued, command, counter;
    uint32_t result, count_after, counter_after;
  } cases[] = {
      {"full", 8, kPlain, 0x500, 0, 8, 0x500},
      {"seven and a positional: the seek target takes the last entry", 7, kPositional, 0x500, 0, 8, 0x501},
      {"seven and a plain command", 7, kPlain, 0x500, 0x501, 8, 0x501},
      {"the counter at -1: key 1", 0, kPlain, 0xFFFFFFFFu, 1, 1, 1},
      {"the counter at -2: key -1", 0, kPlain, 0xFFFFFFFEu, 0xFFFFFFFFu, 1, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Queue q(c.queued, cd_state::kReady, c.counter);
    const HwRun run = q.h.call(kStreamQueueCommand, {c.command, kParamBytes, 0, 0});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(q.h.read32(kCount), c.count_after);
    EXPECT_EQ(q.h.read32(kKeyCounter), c.counter_after);
    // Sent only when the queue was idle.
    EXPECT_EQ(q.sent(run).size(), c.queued == 0 ? 1u : 0u);
    if (c.queued == 0) {
      EXPECT_EQ(q.h.read32(entry(2) + kKey), c.result);
    }
  }
}

TEST(CdQueueSubmission, NothingGoesOutWhileTheQueueIsBusyOrTheDriveIsNotReady) {
  {
    Queue q(1, cd_state::kReady);
    const HwRun run = q.h.call(kStreamQueueCommand, {kPlain, 0, 0, 0});
    EXPECT_EQ(run.reg(v0), 0x501u);
    EXPECT_EQ(q.h.read32(entry(3) + kKey), 0x501u);
    EXPECT_TRUE(q.sent(run).empty());
  }
  {
    Queue q(0, cd_state::kBusy);
    const HwRun run = q.h.call(kStreamQueueCommand, {kPlain, 0, 0, 0});
    EXPECT_EQ(run.reg(v0), 0x501u);
    EXPECT_EQ(q.h.read32(kCount), 1u);
    EXPECT_TRUE(q.sent(run).empty());
  }
  Queue q(0, cd_state::kReady);
  const auto report = q.h.call_restarting(kStreamQueueCommand, {kPositional, kParamBytes, kCallbackRoutine, 1});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CdQueueSubmission, TheThinEntryAsksForALeadingPause) {
  HwHarness h(all());
  h.stub(kStreamQueueSequence, 0x777u);
  const HwRun run = h.call(kStreamQueueAtPosition, {0x1C8, kParamBytes, 0x106, kCallbackRoutine}, {0xFFFFFFFFu});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 0x777u);
  ASSERT_EQ(run.calls.size(), 1u);
  const auto& c = run.calls[0];
  EXPECT_EQ(c.a[0], 0xC8u);
  EXPECT_EQ(c.a[1], kParamBytes);
  EXPECT_EQ(c.a[2], 0x06u);
  EXPECT_EQ(c.a[3], kCallbackRoutine);
  EXPECT_EQ(c.stack[0], 0xFFFFFFFFu);
  EXPECT_EQ(c.stack[1], 1u);
  const auto report = h.call_restarting(kStreamQueueAtPosition, {0x1C8, kParamBytes, 0x106, kCallbackRoutine}, {3});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace command_submission_test
