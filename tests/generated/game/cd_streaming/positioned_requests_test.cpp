// The positioned request: pause, set mode, seek target and the command under
// one key through either queueing label of the game's table; the refusals
// (position before 00:02:00, commands outside 3 to 27 without a table read,
// the table's refusing label, too little room) that take no key; the send
// when idle; the set-mode entry's unset parameter bytes; and the partial
// request left when the queue fills at interrupt level between the entries.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/cd_streaming/command_queue_layout.h"
#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/cd_streaming/streaming_test_support.h"
#include "tests/support/hw_harness.h"

namespace positioned_requests_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace cd_queue;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kSwitch = 0x80012054u, kPosition = 0x80100001u, kCallbackRoutine = 0x80130000u;
constexpr uint32_t kStackFill = 0x5A;

std::vector<const HwFunction*> all() {
  return streaming_test_support::parts(
      {"positioned_requests", "cd_command_queue", "notification_slots", "library_stop_and_enable"});
}

struct Queue {
  HwHarness h{all()};
  uint32_t mask_calls = 0;
  uint32_t fill_after_unmask = 0;  // the mask call after which a callback fills the queue; 0: none
  explicit Queue(uint32_t queued = 0, uint32_t state = cd_state::kReady, uint32_t counter = 0x700) {
    for (uint32_t a = kEntries; a < entry(8); a++) h.write8(a, 0xAA);
    for (uint32_t i = 0; i < 8; i++) h.write32(entry(i) + kKey, 0);
    for (uint32_t n = 0; n < queued; n++) h.write32(entry(n) + kKey, 0x600 + n);
    h.write32(kHead, 0);
    h.write32(kCurrent, 0);
    h.write32(kCount, queued);
    h.write32(kKeyCounter, counter);
    h.write32(cd_state::kDriveState, state);
    // Commands 3 to 27: 0x1B by the second queueing label, 0x05 refused, the
    // rest by the first; the words around the table would queue if read.
    for (uint32_t c = 2; c <= 28; c++) h.write32(kSwitch + 4 * (c - 3), kStreamSequenceQueue);
    h.write32(kSwitch + 4 * (0x1B - 3), kStreamSequenceQueueToo);
    h.write32(kSwitch + 4 * (0x05 - 3), kStreamSequenceRefuse);
    h.write_bytes(kPosition, {0x00, 0x02, 0x16, 0x77});
    for (uint32_t a = HwHarness::kStackTop - 0x100; a < HwHarness::kStackTop; a++) h.write8(a, kStackFill);
    streaming_test_support::stub_position_to_sector(h);
    h.stub(kIrqSetMask, [this](CPUState& cpu) {
      mask_calls++;
      if (mask_calls == fill_after_unmask) h.write32(kCount, 8);
      cpu.gpr[v0] = 0;
    });
    h.stub(kStreamQueueGate, 1);
  }
  HwRun request(uint32_t mode, uint32_t command, uint32_t retries, uint32_t pause) {
    return h.call(kStreamQueueSequence, {0x100u | mode, kPosition, 0x200u | command, kCallbackRoutine}, {retries, pause});
  }
  std::vector<uint32_t> sent(const HwRun& run) const {
    std::vector<uint32_t> out;
    for (const auto& c : run.calls)
      if (c.target == kStreamQueueGate) out.push_back(c.a[0] | c.a[1] << 8);
    return out;
  }
};

TEST(CdPositionedRequest, PauseSetModeSeekAndTheCommandGoInUnderOneKey) {
  struct Case {
    uint32_t command, pause;
  } cases[] = {{0x06, 1}, {0x1B, 1}, {0x06, 0}, {0x1B, 0}, {0x15, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "command " << c.command << " pause " << c.pause);
    Queue q;
    const HwRun run = q.request(0xC8, c.command, 0xFFFFFFFFu, c.pause);
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0x701u);
    EXPECT_EQ(q.h.read32(kKeyCounter), 0x701u);
    const uint32_t m = c.pause ? 4 : 3;
    EXPECT_EQ(q.h.read32(kCount), m);
    struct Want {
      uint32_t command;
      std::vector<uint8_t> params;  // empty: none
      uint32_t callback;
    };
    std::vector<Want> want;
    if (c.pause) want.push_back({cd_state::kPause, {}, 0});
    // The set mode's other three bytes are whatever its record held.
    want.push_back({cd_state::kSetMode, {0xC8, kStackFill, kStackFill, kStackFill}, 0});
    want.push_back({cd_state::kSetTarget, {0x00, 0x02, 0x16, 0x77}, 0});
    want.push_back({c.command, {}, kCallbackRoutine});
    for (uint32_t i = 0; i < m; i++) {
      SCOPED_TRACE(i);
      const uint32_t e = entry(i);
      EXPECT_EQ(q.h.read32(e + kKey), 0x701u);
      EXPECT_EQ(q.h.read8(e + kCommand), want[i].command);
      EXPECT_EQ(q.h.read32(e + kParamPtr), want[i].params.empty() ? 0u : e + kParams);
      for (uint32_t b = 0; b < 4; b++)
        EXPECT_EQ(q.h.read8(e + kParams + b), want[i].params.empty() ? 0xAAu : want[i].params[b]) << b;
      EXPECT_EQ(q.h.read32(e + kCallback), want[i].callback);
      EXPECT_EQ(q.h.read32(e + kRetries), 0xFFFFFFFFu);
    }
    EXPECT_EQ(q.h.read32(entry(m) + kKey), 0u);
    // The first command went out before the routine returned.
    const uint32_t first = c.pause ? cd_state::kPause : cd_state::kSetMode | (entry(0) + kParams) << 8;
    EXPECT_EQ(q.sent(run), std::vector<uint32_t>{first});
  }
}

TEST(CdPositionedRequest, RefusalsTakeNoKeyAndQueueNothing) {
  struct Case {
    const char* what;
    uint32_t queued, command, pause;
    std::vector<uint8_t> position;
  } cases[] = {
      {"00:01:74 is sector -1", 0, 0x06, 1, {0x00, 0x01, 0x74, 0}},
      {"command 2, no table read", 0, 0x02, 1, {0x00, 0x02, 0x00, 0}},
      {"command 28, no table read", 0, 0x1C, 1, {0x00, 0x02, 0x00, 0}},
      {"command 0x103 is 3", 0, 0x103, 1, {0x00, 0x02, 0x00, 0}},
      {"the table's refusing label", 0, 0x05, 0, {0x00, 0x02, 0x00, 0}},
      {"count 5 and four entries", 5, 0x06, 1, {0x00, 0x02, 0x00, 0}},
      {"count 6 and three entries", 6, 0x06, 0, {0x00, 0x02, 0x00, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Queue q(c.queued);
    q.h.write_bytes(kPosition, c.position);
    // 0x103's low byte is 3, which the table queues: its key is taken.
    const bool queues = c.command == 0x103;
    const HwRun run = q.h.call(kStreamQueueSequence, {0xC8, kPosition, c.command, kCallbackRoutine}, {0, c.pause});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), queues ? 0x701u : 0u);
    EXPECT_EQ(q.h.read32(kKeyCounter), queues ? 0x701u : 0x700u);
    EXPECT_EQ(q.h.read32(kCount), queues ? 4u : c.queued);
    if (!queues) {
      EXPECT_EQ(q.h.read32(entry(c.queued % 8) + kKey), 0u);
      EXPECT_TRUE(q.sent(run).empty());
    } else {
      EXPECT_EQ(q.h.read8(entry(3) + kCommand), 0x03u);
    }
  }
  // Four entries into a count of 4 fill the queue exactly; 00:02:00 is sector 0.
  Queue q(4, cd_state::kReady);
  q.h.write_bytes(kPosition, {0x00, 0x02, 0x00, 0x00});
  const HwRun run = q.request(0x00, 0x06, 0, 1);
  EXPECT_EQ(run.reg(v0), 0x701u);
  EXPECT_EQ(q.h.read32(kCount), 8u);
  EXPECT_TRUE(q.sent(run).empty());  // the queue was not idle
}

TEST(CdPositionedRequest, KeysSendsAndTheDriveState) {
  {
    Queue q(0, cd_state::kReady, 0xFFFFFFFFu);
    const HwRun run = q.request(0, 0x06, 0, 0);
    EXPECT_EQ(run.reg(v0), 1u);
    EXPECT_EQ(q.h.read32(kKeyCounter), 1u);
    EXPECT_EQ(q.h.read32(entry(0) + kKey), 1u);
  }
  {
    // The drive busy: the request waits for the per-frame offer.
    Queue q(0, cd_state::kBusy);
    const HwRun run = q.request(0, 0x06, 0, 1);
    EXPECT_EQ(run.reg(v0), 0x701u);
    EXPECT_EQ(q.h.read32(kCount), 4u);
    EXPECT_TRUE(q.sent(run).empty());
  }
  {
    // A callback at interrupt level fills the queue once the pause is in: the
    // pause stays queued under the key, and the request is refused.
    Queue q;
    q.fill_after_unmask = 4;
    const HwRun run = q.request(0, 0x06, 0, 1);
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(q.h.read32(kKeyCounter), 0x701u);
    EXPECT_EQ(q.h.read32(entry(0) + kKey), 0x701u);
    EXPECT_EQ(q.h.read8(entry(0) + kCommand), cd_state::kPause);
    EXPECT_EQ(q.h.read32(entry(1) + kKey), 0u);
  }
  Queue q;
  const auto report = q.h.call_restarting(kStreamQueueSequence, {0xC8, kPosition, 0x1B, kCallbackRoutine}, {3, 1});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace positioned_requests_test
