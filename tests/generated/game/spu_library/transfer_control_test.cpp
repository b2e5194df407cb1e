// Sound-RAM transfer control: the method switch, the start address's bounds
// and its 16-bit unit form, the length cap and the flag a transfer clears,
// the test and the wait on the transfer-complete event, and the flag's query
// and setter.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace spu_transfer_control_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kEventDescriptor = 0x800A58E0u, kTransferMode = 0x800A58E8u, kTransferAddress = 0x800A5970u,
                   kRegisterTransfer = 0x800A5974u, kAddressShift = 0x800A5980u, kTransferDone = 0x800A598Cu,
                   kTransferCallback = 0x800A5990u;
constexpr uint32_t kDescriptor = 0xF1000004u, kSource = 0x80130000u;
// The kernel's test results in turn, then 0 for ever; the stub keeps its
// place in guest memory so that a restarted run sees the same answers.
constexpr uint32_t kAnswers = 0x80131000u, kAnswerCount = 0x80131FF0u, kAnswerNext = 0x80131FF4u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/transfer_control"); }

std::vector<uint32_t> targets(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const auto& c : run.calls) out.push_back(c.target);
  return out;
}

// The event test answers the listed results in turn; the descriptor changes
// after every test, as the wait must read it afresh.
void stub_event_test(HwHarness& h, const std::vector<uint32_t>& answers) {
  for (size_t k = 0; k < answers.size(); k++) h.write32(kAnswers + 4 * static_cast<uint32_t>(k), answers[k]);
  h.write32(kAnswerCount, static_cast<uint32_t>(answers.size()));
  h.write32(kAnswerNext, 0);
  h.write32(kEventDescriptor, kDescriptor);
  h.stub(kB0Call0B, [&h](CPUState& c) {
    const uint32_t k = h.read32(kAnswerNext);
    c.gpr[v0] = k < h.read32(kAnswerCount) ? h.read32(kAnswers + 4 * k) : 0;
    h.write32(kAnswerNext, k + 1);
    h.write32(kEventDescriptor, h.read32(kEventDescriptor) + 1);
  });
}

TEST(SpuTransferControl, MethodSwitchIsOneOnlyForMode1) {
  struct Case {
    uint32_t mode, register_transfer;
  } cases[] = {{1, 1}, {0, 0}, {2, 0}, {0xFFFFFFFFu, 0}, {0x10001u, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    HwHarness h(all());
    h.write32(kRegisterTransfer, 0x5A5A5A5Au);
    const HwRun run = h.call(kSpuTransferMethodSet, {c.mode});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.register_transfer);
    EXPECT_EQ(h.read32(kTransferMode), c.mode);
    EXPECT_EQ(h.read32(kRegisterTransfer), c.register_transfer);
  }
  // After mode 1 the test returns 1 at once, whatever the flag.
  HwHarness h(all());
  stub_event_test(h, {});
  h.call(kSpuTransferMethodSet, {1});
  h.write32(kTransferDone, 0);
  for (uint32_t wait : {0u, 1u}) {
    const HwRun run = h.call(kSpuTransferWait, {wait});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 1u);
    EXPECT_TRUE(run.calls.empty());
  }
  EXPECT_EQ(h.read32(kTransferDone), 0u);
}

TEST(SpuTransferControl, StartAddressBoundsAndUnits) {
  struct Case {
    const char* name;
    uint32_t address, units, shift, result;
  } cases[] = {
      {"lowest", 0x1010, 0x202, 3, 0x1010},
      {"highest", 0x7FFF8, 0xFFFF, 3, 0x7FFF8},
      {"units cut to 16 bits", 0x2000, 0x12345, 3, 0x2345u << 3},
      {"shift taken modulo 32", 0x2000, 0x400, 35, 0x2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    h.write32(kAddressShift, c.shift);
    h.stub(kSpuWriteAddress, [&c](CPUState& cpu) { cpu.gpr[v0] = c.units; });
    const HwRun run = h.call(kSpuTransferAddressSet, {c.address});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].a[0], 0xFFFFFFFFu);  // convert only, write no register
    EXPECT_EQ(run.calls[0].a[1], c.address);
    EXPECT_EQ(h.read16(kTransferAddress), c.units & 0xFFFFu);
    EXPECT_EQ(run.reg(v0), c.result);
  }
  for (uint32_t refused : {0x100Fu, 0x7FFF9u, 0u, 0xFFFFFFFFu, 0x80000000u}) {
    SCOPED_TRACE(refused);
    HwHarness h(all());
    h.write32(kAddressShift, 3);
    h.write16(kTransferAddress, 0x777);
    const HwRun run = h.call(kSpuTransferAddressSet, {refused});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_TRUE(run.calls.empty());
    EXPECT_EQ(h.read16(kTransferAddress), 0x777u);
  }
  HwHarness h(all());
  h.write32(kAddressShift, 3);
  h.stub(kSpuWriteAddress, [](CPUState& cpu) { cpu.gpr[v0] = cpu.gpr[a1] >> 3; });
  const auto report = h.call_restarting(kSpuTransferAddressSet, {0x4000});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SpuTransferControl, StartCapsTheLengthAndMarksTheTransferOutstanding) {
  struct Case {
    uint32_t length, passed;
  } cases[] = {{0x7EFF1, 0x7EFF0}, {0x7EFF0, 0x7EFF0}, {0, 0}, {0x100, 0x100}, {0xFFFFFFFFu, 0x7EFF0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    HwHarness h(all());
    h.write32(kTransferCallback, 0);
    h.write32(kTransferDone, 1);
    h.stub(kSpuWrite, [](CPUState& cpu) { cpu.gpr[v0] = 0xDEAD; });
    const HwRun run = h.call(kSpuTransferWrite, {kSource, c.length});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].a[0], kSource);
    EXPECT_EQ(run.calls[0].a[1], c.passed);
    EXPECT_EQ(run.reg(v0), c.passed);  // the length passed on, not the callee's result
    EXPECT_EQ(h.read32(kTransferDone), 0u);
  }
  // With a completion callback the flag stays as it was, so the test that
  // follows returns 1 at once.
  for (uint32_t flag : {1u, 7u}) {
    HwHarness h(all());
    h.write32(kTransferCallback, 0x80120000u);
    h.write32(kTransferDone, flag);
    h.stub(kSpuWrite, 0);
    EXPECT_EQ(h.call(kSpuTransferWrite, {kSource, 0x800}).reg(v0), 0x800u);
    EXPECT_EQ(h.read32(kTransferDone), flag);
  }
  HwHarness h(all());
  stub_event_test(h, {});
  h.write32(kTransferCallback, 0x80120000u);
  h.write32(kTransferDone, 1);
  h.stub(kSpuWrite, 0);
  h.call(kSpuTransferWrite, {kSource, 0x800});
  const HwRun run = h.call(kSpuTransferWait, {0});
  EXPECT_EQ(run.reg(v0), 1u);
  EXPECT_TRUE(run.calls.empty());
  h.write32(kTransferCallback, 0);
  const auto report = h.call_restarting(kSpuTransferWrite, {kSource, 0x90000});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SpuTransferControl, TestAndWaitOnTheEvent) {
  struct Case {
    const char* name;
    uint32_t mode_arg, flag;
    std::vector<uint32_t> answers;
    uint32_t tests, result, flag_after;
  } cases[] = {
      {"flag 1: no test", 0, 1, {}, 0, 1, 1},
      {"flag 1, wait: no test", 1, 1, {}, 0, 1, 1},
      {"test, not yet", 0, 0, {0}, 1, 0, 0},
      {"test, delivered", 0, 0, {1}, 1, 1, 1},
      {"test, flag 2 is outstanding", 2, 2, {1}, 1, 1, 1},
      {"test, kernel answers 2", 0, 0, {2}, 1, 2, 0},
      {"wait, delivered at once", 1, 0, {1}, 1, 1, 1},
      {"wait, fourth test", 1, 0, {0, 0, 0, 1}, 4, 1, 1},
      {"wait ends on any non-zero answer", 1, 0, {0, 2}, 2, 1, 1},
      {"wait switch compared whole", 0x10001, 0, {0}, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    h.write32(kTransferMode, 0);
    h.write32(kTransferDone, c.flag);
    stub_event_test(h, c.answers);
    const HwRun run = h.call(kSpuTransferWait, {c.mode_arg});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(h.read32(kTransferDone), c.flag_after);
    ASSERT_EQ(run.calls.size(), c.tests);
    for (uint32_t k = 0; k < c.tests; k++) {
      EXPECT_EQ(run.calls[k].target, kB0Call0B);
      EXPECT_EQ(run.calls[k].a[0], kDescriptor + k);  // read afresh for every test
    }
  }
  // A delivered event is seen once: the second test returns 1 from the flag.
  HwHarness h(all());
  h.write32(kTransferMode, 0);
  h.write32(kTransferDone, 0);
  stub_event_test(h, {1});
  EXPECT_EQ(h.call(kSpuTransferWait, {0}).reg(v0), 1u);
  const HwRun again = h.call(kSpuTransferWait, {0});
  EXPECT_EQ(again.reg(v0), 1u);
  EXPECT_TRUE(again.calls.empty());
  h.write32(kTransferDone, 0);
  stub_event_test(h, {0, 0, 1});
  const auto report = h.call_restarting(kSpuTransferWait, {1});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  EXPECT_GE(report.restarts, 3u);
}

TEST(SpuTransferControl, FlagQueryAndSetter) {
  struct Query {
    uint32_t flag, outstanding;
  } queries[] = {{1, 0}, {0, 1}, {2, 1}, {0xFFFFFFFFu, 1}, {0x80000001u, 1}};
  for (const Query& q : queries) {
    HwHarness h(all());
    h.write32(kTransferDone, q.flag);
    const HwRun run = h.call(kTransferPending);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), q.outstanding) << q.flag;
    EXPECT_EQ(h.read32(kTransferDone), q.flag);
  }
  struct Set {
    uint32_t arg, flag;
  } sets[] = {{1, 0}, {0, 1}, {2, 1}, {0xFFFFFFFFu, 1}, {0x10001u, 1}};
  for (const Set& s : sets) {
    HwHarness h(all());
    h.write32(kTransferDone, 0x5A5A5A5Au);
    const HwRun run = h.call(kTransferPendingSet, {s.arg});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 1u) << s.arg;
    EXPECT_EQ(h.read32(kTransferDone), s.flag) << s.arg;
    EXPECT_EQ(h.call(kTransferPending).reg(v0), s.arg == 1 ? 1u : 0u) << s.arg;
  }
}

}  // namespace spu_transfer_control_test
