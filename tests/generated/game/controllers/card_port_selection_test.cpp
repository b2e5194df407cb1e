// The card port selection and byte exchange: the control values and the
// settle timeout of the selection, a stale interrupt request cleared by its
// acknowledge (on the machine's own port) or outliving it (a filler byte
// through the port); the first byte after the settle time, an ordinary byte
// with its acknowledge wait released at once, later, or timed out after 480
// clocks on the machine's own counter.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_interrupt_state.h"
#include "tests/support/hw_sio.h"

namespace card_port_selection_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;

constexpr uint32_t kFakeIrq = 0x80100000u, kFakeSio = 0x80100040u;
constexpr uint32_t kAnswerByte = 0x800EB298u;
constexpr uint32_t kSio = 0x1F801040u, kIStat = 0x1F801070u;
constexpr uint32_t kCount = 0x1F801120u, kMode = 0x1F801124u;

std::vector<const HwFunction*> selection() { return test_support::hw_part("game/controllers/card_port_selection"); }
std::vector<const HwFunction*> with_timeout() {
  std::vector<const HwFunction*> out = selection();
  for (const HwFunction* f : test_support::hw_part("game/controllers/card_timeout")) out.push_back(f);
  return out;
}

std::vector<uint32_t> targets(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const auto& c : run.calls) out.push_back(c.target);
  return out;
}

// The port and the interrupt status word in RAM, as the address words name them.
void fake_port(HwHarness& h, uint32_t status) {
  h.write32(kCardSioPtr, kFakeSio);
  h.write32(kCardStepIStatPtr, kFakeIrq);
  for (uint32_t i = 0; i < 16; i += 2) h.write16(kFakeSio + i, 0);
  h.write16(kFakeSio + 4, status);
  h.write16(kFakeSio + 10, 0x5555);
  h.write8(kFakeSio, 0x5A);
  h.write32(kFakeIrq, 0x80);
}

TEST(GameCardSelectPort, SelectsEitherPortAfterDeselecting) {
  struct Case {
    uint32_t port, control;
  } cases[] = {{0, 0x1003}, {1, 0x3003}, {0x10, 0x3003}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    HwHarness h(selection());
    fake_port(h, 0x0003);
    uint32_t control_at_start = 0xFFFF;
    h.stub(kCardTimeoutStart, [&](CPUState&) { control_at_start = h.read16(kFakeSio + 10); });
    const HwRun run = h.call(kCardSelectPort, {c.port});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 1u);
    EXPECT_EQ(targets(run), (std::vector<uint32_t>{kCardTimeoutStart}));
    EXPECT_EQ(run.calls[0].a[0], 145u);
    EXPECT_EQ(control_at_start, 0u);  // deselected before the settle time starts
    EXPECT_EQ(h.read16(kFakeSio + 10), c.control);
    EXPECT_EQ(h.read32(kFakeIrq), 0x80u);
    EXPECT_EQ(h.read8(kFakeSio), 0x5Au);
  }
}

// With the real timeout start: length 145, wrap ticks 0.
TEST(GameCardSelectPort, StartsTheSettleTimeout) {
  HwHarness h(with_timeout());
  fake_port(h, 0x0003);
  h.write32(kCardTimeoutWrapTicks, 0x77);
  const HwRun run = h.call(kCardSelectPort, {0});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(h.read32(kCardTimeoutLength), 145u);
  EXPECT_EQ(h.read32(kCardTimeoutWrapTicks), 0u);
}

// On the machine's port: a request that its acknowledge clears ends in the
// interrupt line's acknowledge.
TEST(GameCardSelectPort, ClearsAStaleRequest) {
  test_support::HwQuietInterrupts quiet;
  test_support::HwQuietSio quiet_sio;
  HwHarness h(selection());
  h.write32(kCardSioPtr, kSio);
  h.write32(kCardStepIStatPtr, kIStat);
  h.stub(kCardTimeoutStart, 0);
  test_support::hw_set_interrupt_status(0x81);
  test_support::hw_sio_raise_request();
  const HwRun run = h.call(kCardSelectPort, {1});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 1u);
  EXPECT_EQ(test_support::hw_sio_control(), 0x3013u);
  EXPECT_EQ(test_support::hw_interrupt_status(), 0x01u);
  EXPECT_EQ(h.cpu().read_half(kSio + 4) & 0x0200u, 0u);
}

// A request that outlives its acknowledge: 0x01 goes through the port, the
// answer is read once, the interrupt status word is left alone.
TEST(GameCardSelectPort, ClocksAFillerByteWhenTheRequestStays) {
  HwHarness h(selection());
  fake_port(h, 0x0203);
  h.stub(kCardTimeoutStart, 0);
  const HwRun run = h.call(kCardSelectPort, {0});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(h.read8(kFakeSio), 0x01u);
  EXPECT_EQ(h.read16(kFakeSio + 10), 0x1013u);
  EXPECT_EQ(h.read32(kFakeIrq), 0x80u);
  // The wait for the answer has no limit: it goes on until a byte is there.
  HwHarness* hp = nullptr;
  HwHarnessOptions o;
  o.on_loop_point = [&hp](uint32_t n) {
    if (n == 5) hp->write16(kFakeSio + 4, 0x0203);
  };
  HwHarness w(selection(), o);
  hp = &w;
  fake_port(w, 0x0201);
  w.stub(kCardTimeoutStart, 0);
  const HwRun waited = w.call(kCardSelectPort, {0});
  ASSERT_TRUE(waited.completed) << waited.missing;
  EXPECT_EQ(waited.loop_points, 5u);
  EXPECT_EQ(waited.reg(v0), 0u);
  for (uint32_t port : {0u, 1u}) {
    HwHarness r(selection());
    fake_port(r, port ? 0x0203 : 0x0003);
    r.stub(kCardTimeoutStart, 0);
    const auto report = r.call_restarting(kCardSelectPort, {port});
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

TEST(GameCardExchangeByte, OrdinaryByteReleasedAtOnce) {
  HwHarness h(selection());
  fake_port(h, 0x0003);
  h.write16(kFakeSio + 10, 0x1003);
  h.write32(kCardTimeoutWrapTicks, 0x99);
  h.stub(kCardTimeoutExpired, 0);
  const uint32_t before = h.cpu().read_half(kCount);
  const HwRun run = h.call(kCardExchangeByte, {0x52});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 0x5Au);  // the byte at entry
  EXPECT_TRUE(run.calls.empty());
  EXPECT_EQ(h.read32(kAnswerByte), 0x5Au);
  EXPECT_EQ(h.read8(kFakeSio), 0x52u);
  EXPECT_EQ(h.read32(kFakeIrq), 0xFFFFFF7Fu);
  EXPECT_EQ(h.read16(kFakeSio + 10), 0x1013u);
  EXPECT_EQ(h.read32(kCardTimeoutLength), 60u);
  EXPECT_EQ(h.read32(kCardTimeoutWrapTicks), 0u);
  const uint32_t started = h.read32(kCardTimeoutStartCount);
  EXPECT_GE(started, before);
  EXPECT_LE(started, before + run.cycles);
}

TEST(GameCardExchangeByte, AcknowledgeWaitEndsOnReleaseOrTimeout) {
  struct Case {
    const char* name;
    uint32_t release_at, expire_at;  // check call numbers (0: never)
    uint32_t result, calls, control;
  } cases[] = {{"released after two checks", 2, 0, 0x5A, 2, 0x1013},
               {"timed out at the third check", 0, 3, static_cast<uint32_t>(-858), 3, 0x1003},
               {"timed out at the first check", 0, 1, static_cast<uint32_t>(-858), 1, 0x1003}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(selection());
    fake_port(h, 0x0083);
    h.write16(kFakeSio + 10, 0x1003);
    uint32_t checks = 0;
    h.stub(kCardTimeoutExpired, [&](CPUState& cpu) {
      checks++;
      if (checks == c.release_at) h.write16(kFakeSio + 4, 0x0003);
      cpu.gpr[v0] = checks == c.expire_at ? 1u : 0u;
    });
    const HwRun run = h.call(kCardExchangeByte, {0x00});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(run.calls.size(), c.calls);
    EXPECT_EQ(h.read16(kFakeSio + 10), c.control);
    EXPECT_EQ(h.read8(kFakeSio), 0x00u);
  }
  HwHarness h(selection());
  fake_port(h, 0x0083);
  uint32_t checks = 0;
  // Once run out, the timeout stays run out (for the restarted runs too).
  // The start read from the running counter differs from run to run: the
  // check's stub settles it.
  h.stub(kCardTimeoutExpired, [&](CPUState& cpu) {
    h.write32(kCardTimeoutStartCount, 0x1234);
    cpu.gpr[v0] = ++checks >= 3 ? 1u : 0u;
  });
  const auto report = h.call_restarting(kCardExchangeByte, {0x42});
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

// With the real check on the machine's counter: an acknowledge that never
// ends is given up after 60 units, 480 clocks on either clock.
TEST(GameCardExchangeByte, AcknowledgeTimeoutLasts480Clocks) {
  for (uint32_t mode : {0x0000u, 0x0200u}) {
    SCOPED_TRACE(mode);
    HwHarness h(with_timeout());
    fake_port(h, 0x0083);
    h.cpu().write_half(kMode, mode);
    const HwRun run = h.call(kCardExchangeByte, {0x42});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), static_cast<uint32_t>(-858));
    EXPECT_GE(run.cycles, 480u);
    EXPECT_LE(run.cycles, 480u + 160u);
  }
}

// The frame's first byte: the transmitter waited for, then the settle time
// that the selection started (read once; only the wrap ticks may change),
// then the byte itself, with no acknowledge wait.
TEST(GameCardExchangeByte, FirstByteWaitsForTheSettleTime) {
  HwHarness* hp = nullptr;
  HwHarnessOptions o;
  uint32_t ready_at = 0;
  o.on_loop_point = [&](uint32_t n) {
    if (n == 4) {
      hp->write16(kFakeSio + 4, 0x0003);
      ready_at = n;
    }
  };
  HwHarness h(with_timeout(), o);
  hp = &h;
  fake_port(h, 0x0002);  // a byte received, the transmitter not yet ready
  h.write16(kFakeSio + 10, 0x1003);
  h.cpu().write_half(kMode, 0);
  h.cpu().write_half(kCount, 0xFE00);  // the settle time wraps the counter
  h.write32(kCardTimeoutStartCount, 0xFE00);
  h.write32(kCardTimeoutLength, 145);
  h.write32(kCardTimeoutWrapTicks, 0);
  const HwRun run = h.call(kCardExchangeByte, {~0x81u});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(ready_at, 4u);
  EXPECT_EQ(run.reg(v0), 0x5Au);
  EXPECT_TRUE(run.calls.empty());
  EXPECT_EQ(h.read8(kFakeSio), 0x81u);
  EXPECT_EQ(h.read16(kFakeSio + 10), 0x1003u);  // no acknowledge
  EXPECT_EQ(h.read32(kFakeIrq), 0x80u);
  EXPECT_EQ(h.read32(kCardTimeoutStartCount), 0xFE00u);
  EXPECT_EQ(h.read32(kCardTimeoutLength), 145u);
  EXPECT_EQ(h.read32(kCardTimeoutWrapTicks), 0x10000u);
  EXPECT_GE(run.cycles, 1160u);
  EXPECT_LE(run.cycles, 1160u + 200u);
}

}  // namespace card_port_selection_test
