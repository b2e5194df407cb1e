// The step runner: the step from the table with the index advanced first,
// the failures handed to the port finish, the acknowledge wait skipped after
// a multi-slot identification byte, and the data step's index kept at 4.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/game/controllers/pad_test_support.h"
#include "tests/support/hw_harness.h"

namespace exchange_step_runner_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace pad_record;
using namespace pad_test_support;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kStepTable = 0x800A65A4u, kRx = 0x800EB080u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/controllers/exchange_step_runner"); }

TEST(PadLibStepRunner, OneStepPerCall) {
  const uint32_t steps[5] = {kPadLibStepStart, kPadLibStepCommand, kPadLibStepThird, kPadLibStepFourth,
                             kPadLibStepData};
  struct Case {
    const char* name;
    uint32_t index, step_result, index_after_step, id, release;
    std::vector<uint32_t> targets;
    uint32_t finish_code, result, index_after;
  } cases[] = {
      {"first step", 0, 0, 1, 0x41, 1, {kPadLibStepStart, kSioTimeoutStart, kPadLibAckRelease}, 0, 0, 1},
      {"failing step", 1, 0xFFFFFFFEu, 2, 0x41, 1, {kPadLibStepCommand, kPadLibPortFinish}, 0xFFFFFFFEu, 1, 0},
      {"multi-slot id", 2, 0, 3, 0x80, 1, {kPadLibStepThird}, 0, 2, 3},
      {"multi-slot id, other step", 1, 0, 2, 0x80, 1, {kPadLibStepCommand, kSioTimeoutStart, kPadLibAckRelease}, 0, 1, 2},
      {"port finished", 4, 0, 0, 0x41, 1, {kPadLibStepData}, 0, 0xFFFFFFFFu, 0},
      {"data step stays", 4, 0, 5, 0x41, 1, {kPadLibStepData, kSioTimeoutStart, kPadLibAckRelease}, 0, 4, 4},
      {"line held", 0, 0, 1, 0x41, 0,
       {kPadLibStepStart, kSioTimeoutStart, kPadLibAckRelease, kPadLibPortFinish}, 0xFFFFFFFDu, 0xFFFFFFFFu, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    for (uint32_t i = 0; i < 5; i++) h.write32(kStepTable + 4 * i, steps[i]);
    h.write32(kPadLibSlotPortFinish, kPadLibPortFinish);
    h.write32(kRecord1 + kReplyBuffer, kRx);
    h.write8(kRx, c.id);
    h.write32(kPadLibStepIndex, c.index);
    uint32_t index_seen = 0;
    for (uint32_t s : steps)
      h.stub(s, [&](CPUState& cpu) {
        index_seen = h.read32(kPadLibStepIndex);
        h.write32(kPadLibStepIndex, c.index_after_step);
        cpu.gpr[2] = c.step_result;
      });
    h.stub(kSioTimeoutStart, 0);
    h.stub(kPadLibAckRelease, c.release);
    h.stub(kPadLibPortFinish, [&](CPUState& cpu) {
      h.write32(kPadLibStepIndex, 0);
      cpu.gpr[2] = 1;
    });
    const HwRun run = h.call(kPadLibStepRunner, {kRecord1});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(index_seen, c.index + 1);
    std::vector<uint32_t> targets;
    for (const auto& call : run.calls) {
      targets.push_back(call.target);
      if (call.target == kSioTimeoutStart) {
        EXPECT_EQ(call.a[0], 60u);
      }
      if (call.target == kPadLibPortFinish) {
        EXPECT_EQ(call.a[0], c.finish_code);
      }
      if (call.target == c.targets[0]) {
        EXPECT_EQ(call.a[0], kRecord1);
      }
    }
    EXPECT_EQ(targets, c.targets);
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(h.read32(kPadLibStepIndex), c.index_after);
  }
  HwHarness h(all());
  for (uint32_t i = 0; i < 5; i++) h.write32(kStepTable + 4 * i, steps[i]);
  h.write32(kRecord1 + kReplyBuffer, kRx);
  h.write32(kPadLibStepIndex, 1);
  h.stub(kPadLibStepCommand, 0x41);
  h.stub(kSioTimeoutStart, 0);
  h.stub(kPadLibAckRelease, 1);
  const auto report = h.call_restarting(kPadLibStepRunner, {kRecord1});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace exchange_step_runner_test
