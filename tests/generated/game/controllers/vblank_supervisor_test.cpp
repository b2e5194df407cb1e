// The card transfer's vertical-blank verifier and supervisor: nothing armed,
// the start, the restart of the restartable kind and the timeout.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace vblank_supervisor_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kIrq = 0x80100200u, kSio = 0x80100300u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/controllers/vblank_supervisor"); }

std::vector<uint32_t> targets(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const auto& c : run.calls) out.push_back(c.target);
  return out;
}

TEST(GameCardVblankVerifier, NeedsBitZeroEnabledAndPending) {
  struct Case {
    uint32_t mask, status, want;
  };
  for (const Case& c : {Case{1, 1, 1}, Case{0x81, 0x8F, 1}, Case{0, 1, 0}, Case{1, 0x80, 0}}) {
    HwHarness h(all());
    h.write32(kCardIStatPtr, kIrq);
    h.write32(kIrq, c.status);
    h.write32(kIrq + 4, c.mask);
    const HwRun run = h.call(kCardVblankVerifier);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.want);
  }
}

struct SupervisorFixture {
  HwHarness h{all()};
  SupervisorFixture(uint32_t phase, uint32_t status, uint32_t kind, uint32_t retries) {
    h.write32(kCardIStatPtr, kIrq);
    h.write32(kCardSupervisorSioPtr, kSio);
    h.write32(kIrq, 0x80);
    h.write32(kIrq + 4, 0x81);
    h.write16(kSio + 8, 0x4D);
    h.write16(kSio + 10, 0x1003);
    h.write16(kSio + 14, 0x44);
    h.write32(kCardPhase, phase);
    h.write32(kCardStatus, status);
    h.write32(kCardRequestKind, kind);
    h.write32(kCardRetryCount, retries);
    h.write32(kCardPortCode, 0x10);
    h.write32(kCardBlockCount, 9);
    for (uint32_t t : {kC0Call03, kC0Call02}) h.stub(t, 0);
    h.stub(kCardArm, [this](CPUState&) { h.write32(kCardPhase, 0); });
    h.stub(kCardAckHandler, [this](CPUState&) {
      h.write32(kCardPhase, 1);
      h.write32(kCardStatus, 4);
    });
  }
};

TEST(GameCardVblankSupervisor, NothingArmedChangesNothing) {
  SupervisorFixture f(0, 0x41, 0x13, 0);
  const HwRun run = f.h.call(kCardVblankSupervisor);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.calls.empty());
  EXPECT_EQ(f.h.read32(kIrq), 0x80u);
  EXPECT_EQ(f.h.read32(kIrq + 4), 0x81u);
  EXPECT_EQ(f.h.read32(kCardStatus), 0x41u);
  EXPECT_EQ(run.reg(v0), 0u);
}

TEST(GameCardVblankSupervisor, ArmedRequestStartsWithTheRecordInPlace) {
  SupervisorFixture f(0, 2, 0x13, 0);
  const HwRun run = f.h.call(kCardVblankSupervisor);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(targets(run), (std::vector<uint32_t>{kC0Call03, kC0Call02, kCardAckHandler}));
  for (size_t i : {0u, 1u}) {
    EXPECT_EQ(run.calls[i].a[0], 1u);
    EXPECT_EQ(run.calls[i].a[1], kCardAckRecord);
  }
  EXPECT_EQ(f.h.read32(kIrq), 0xFFFFFF7Fu);
  EXPECT_EQ(f.h.read32(kIrq + 4), 0x81u);
  EXPECT_EQ(f.h.read32(kCardPhase), 1u);
  EXPECT_EQ(f.h.read32(kCardStatus), 4u);
  EXPECT_EQ(run.reg(v0), 0u);
}

TEST(GameCardVblankSupervisor, TimeoutGivesUpOrRestarts) {
  struct Case {
    uint32_t kind, retries;
    bool restart;
  };
  for (const Case& c : {Case{0x13, 0, false}, Case{0x11, 0, true}, Case{0x11, 1, true}, Case{0x11, 2, false}}) {
    SCOPED_TRACE(c.kind * 16 + c.retries);
    SupervisorFixture f(5, 4, c.kind, c.retries);
    f.h.write32(kIrq + 4, 0x01);
    const HwRun run = f.h.call(kCardVblankSupervisor);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0u);
    if (c.restart) {
      EXPECT_EQ(targets(run),
                (std::vector<uint32_t>{kCardArm, kC0Call03, kC0Call03, kC0Call02, kCardAckHandler}));
      EXPECT_EQ(run.calls[0].a[0], 0x10u);
      EXPECT_EQ(run.calls[1].a[1], kCardAckRecord);
      EXPECT_EQ(f.h.read32(kCardRetryCount), c.retries + 1);
      EXPECT_EQ(f.h.read32(kCardStatus), 4u);
      EXPECT_EQ(f.h.read32(kCardPhase), 1u);
      EXPECT_EQ(f.h.read32(kIrq + 4), 0x81u);
      EXPECT_EQ(f.h.read16(kSio + 10), 0u);
      EXPECT_EQ(f.h.read32(kCardBlockCount), 9u);
    } else {
      EXPECT_EQ(targets(run), (std::vector<uint32_t>{kC0Call03}));
      EXPECT_EQ(run.calls[0].a[0], 1u);
      EXPECT_EQ(run.calls[0].a[1], kCardAckRecord);
      EXPECT_EQ(f.h.read32(kCardStatus), 0x11u);
      EXPECT_EQ(f.h.read32(kCardPhase), 0u);
      EXPECT_EQ(f.h.read32(kCardRetryCount), 0u);
      EXPECT_EQ(f.h.read32(kCardBlockCount), 0u);
      EXPECT_EQ(f.h.read32(kIrq), 0xFFFFFF7Fu);
      EXPECT_EQ(f.h.read32(kIrq + 4), 0x01u);
      EXPECT_EQ(f.h.read16(kSio + 10), 0u);
      EXPECT_EQ(f.h.read16(kSio + 14), 0x88u);
      EXPECT_EQ(f.h.read16(kSio + 8), 0x0Du);
    }
  }
}

TEST(GameCardVblankSupervisor, RestartsAtEveryCall) {
  for (uint32_t phase : {0u, 5u}) {
    for (uint32_t retries : {0u, 2u}) {
      SupervisorFixture f(phase, 2, 0x11, retries);
      const auto report = f.h.call_restarting(kCardVblankSupervisor);
      EXPECT_TRUE(report.differences.empty()) << report.differences[0];
    }
  }
}

}  // namespace vblank_supervisor_test
