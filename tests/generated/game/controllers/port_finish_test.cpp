// The port finish: the outcome's bookkeeping, the port deselected, the next
// port started, a failed start finished at once.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/game/controllers/pad_test_support.h"
#include "tests/support/hw_harness.h"

namespace port_finish_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace pad_record;
using namespace pad_test_support;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kSioPtrFinish = 0x800A6504u, kFakeSio = 0x80100000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/controllers/port_finish"); }

struct Finish {
  explicit Finish(uint32_t last) : h(all()) {
    h.write32(kSioPtrFinish, kFakeSio);
    h.write16(kFakeSio + 10, 0x1003);
    h.write32(kPadLibCurrentPort, 0);
    h.write32(kPadLibLastPort, last);
    h.write32(kPadLibStepIndex, 4);
    h.write32(kPadLibReplyCounters, 0xFFFFFFFFu);
    h.write32(kPadLibReplyCounters + 4, 0xFFFFFFFFu);
    h.stub(kPadLibNoReply, 0);
    h.stub(kPadLibCommandLatch, 0);
  }
  std::vector<uint32_t> targets(const HwRun& run) const {
    std::vector<uint32_t> out;
    for (const auto& c : run.calls) out.push_back(c.target);
    return out;
  }
  HwHarness h;
};

TEST(PadLibPortFinish, OutcomesAndTheNextPort) {
  struct Case {
    const char* name;
    uint32_t code, last, start_result;
    std::vector<uint32_t> targets;
    std::vector<uint32_t> records;  // a0 of each call
    uint32_t counter0, index;
  } cases[] = {
      {"complete, second starts", 0, 1, 1, {kPadLibPortStart}, {kRecord1}, 0, 1},
      {"complete, second fails", 0, 1, 0,
       {kPadLibPortStart, kPadLibNoReply, kPadLibCommandLatch}, {kRecord1, kRecord1, kRecord1}, 0, 2},
      {"last port", 0, 0, 1, {}, {}, 0, 1},
      {"failed", 0xFFFFFFFEu, 1, 1,
       {kPadLibNoReply, kPadLibCommandLatch, kPadLibPortStart}, {kRecord0, kRecord0, kRecord1}, 0xFFFFFFFFu, 1},
      {"start refused", 0xFFFFu, 0, 1, {kPadLibNoReply, kPadLibCommandLatch}, {kRecord0, kRecord0}, 0xFFFFFFFFu, 1},
      {"no booking", 0xFFFFFFF7u, 1, 1, {kPadLibPortStart}, {kRecord1}, 0xFFFFFFFFu, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Finish f(c.last);
    f.h.stub(kPadLibPortStart, c.start_result);
    const HwRun run = f.h.call(kPadLibPortFinish, {c.code});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 1u);
    EXPECT_EQ(f.targets(run), c.targets);
    for (size_t i = 0; i < c.records.size() && i < run.calls.size(); i++) EXPECT_EQ(run.calls[i].a[0], c.records[i]) << i;
    EXPECT_EQ(f.h.read32(kPadLibReplyCounters), c.counter0);
    EXPECT_EQ(f.h.read32(kPadLibReplyCounters + 4), 0xFFFFFFFFu);
    EXPECT_EQ(f.h.read32(kPadLibCurrentPort), c.index);
    EXPECT_EQ(f.h.read32(kPadLibStepIndex), 0u);
    EXPECT_EQ(f.h.read16(kFakeSio + 10), 0u);
  }
  Finish f(1);
  f.h.stub(kPadLibPortStart, 0);
  const auto report = f.h.call_restarting(kPadLibPortFinish, {0xFFFFFFFDu});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace port_finish_test
