// The controller link state machine driven blank by blank through the
// callback with a scripted controller library: a digital pad's way to
// running and its data stages, an analog pad's mode, actuator and alignment
// requests, a lost ready state, a removed controller, vibration on and off,
// and the chained callback.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace pad_link_test {

using namespace game_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kPort1 = kPadRecords, kPort2 = kPadRecords + 94;
constexpr uint32_t kPrevious = 0x80150000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/services/pad_link"); }

// Port 1's library answers come from `states` (one per blank) and `type`;
// port 2 reports no controller.
struct Rig {
  HwHarness h{all()};
  std::vector<uint32_t> states;
  uint32_t blank = 0, type = 4;
  Rig() {
    const uint32_t handlers[5] = {kPadLinkWait, kPadLinkRecover, kPadLinkMode, kPadLinkActuators, kPadLinkRunning};
    for (uint32_t i = 0; i < 5; i++) h.write32(kPadLinkHandlers + 4 * i, handlers[i]);
    h.write8(kPort2 + 46, 0x10);
    h.stub(kPadLibInfo, [this](CPUState& c) { c.gpr[v0] = c.gpr[a0] == 0 ? type : 0; });
    h.stub(kPadLibDeviceState, [this](CPUState& c) {
      c.gpr[v0] = c.gpr[a0] == 0 ? states[blank < states.size() ? blank : states.size() - 1] : 0;
    });
    for (uint32_t t : {kPadLibRequestMode, kPadLibSetActuatorData, kPadLibRequestMap, kPrevious}) h.stub(t);
  }
  HwRun vblank(uint32_t previous = 0) {
    h.cpu().gpr[v0] = previous;
    HwRun run = h.call(kPadVblankCallbackBody);
    blank++;
    return run;
  }
  uint32_t state() { return h.read8(kPort1 + 48); }
  uint32_t stage() { return h.read8(kPort1 + 50); }
};

std::vector<uint32_t> targets(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const auto& c : run.calls)
    if (c.target == kPadLibRequestMode || c.target == kPadLibSetActuatorData || c.target == kPadLibRequestMap)
      out.push_back(c.target);
  return out;
}

TEST(GamePadLink, DigitalPadRunsWithStagesOneThenTwo) {
  Rig g;
  g.states = {2};
  std::vector<uint32_t> states, stages;
  for (int i = 0; i < 4; i++) {
    const HwRun run = g.vblank();
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_TRUE(targets(run).empty());
    states.push_back(g.state());
    stages.push_back(g.stage());
  }
  EXPECT_EQ(states, (std::vector<uint32_t>{4, 4, 4, 4}));
  EXPECT_EQ(stages, (std::vector<uint32_t>{0, 1, 2, 2}));
  EXPECT_EQ(g.h.read8(kPort1 + 44), 4u);
  EXPECT_EQ(g.h.read8(kPort1 + 47), 2u);
}

TEST(GamePadLink, AnalogPadIsSetUpStepByStep) {
  Rig g;
  g.type = 7;
  g.h.write16(kPort1 + 52, 1);
  g.h.write16(kPort1 + 54, 1);
  // Ready with control every blank but the third, where the library is busy.
  g.states = {6, 6, 3, 6, 6, 6, 6, 6};
  std::vector<uint32_t> states;
  std::vector<std::vector<uint32_t>> requests;
  for (int i = 0; i < 8; i++) {
    const HwRun run = g.vblank();
    ASSERT_TRUE(run.completed) << run.missing;
    states.push_back(g.state());
    requests.push_back(targets(run));
    for (const auto& c : run.calls) {
      if (c.target == kPadLibRequestMode) {
        EXPECT_EQ(c.a[1], 1u);
        EXPECT_EQ(c.a[2], 3u) << "locked";
      }
      if (c.target == kPadLibSetActuatorData) {
        EXPECT_EQ(c.a[1], kPort1 + 36);
        EXPECT_EQ(c.a[2], 2u);
      }
      if (c.target == kPadLibRequestMap) {
        EXPECT_EQ(c.a[1], kActuatorAlignment);
      }
    }
    if (states.back() != 4) {
      EXPECT_EQ(g.stage(), 0u);
    }
  }
  EXPECT_EQ(states, (std::vector<uint32_t>{2, 2, 2, 3, 3, 3, 4, 4}));
  EXPECT_EQ(requests, (std::vector<std::vector<uint32_t>>{{},
                                                           {kPadLibRequestMode},
                                                           {},
                                                           {},
                                                           {kPadLibSetActuatorData},
                                                           {kPadLibRequestMap},
                                                           {},
                                                           {}}));
  EXPECT_EQ(g.stage(), 1u);
}

TEST(GamePadLink, LostAndRemovedControllersAndVibration) {
  {
    // Running, then not ready for one blank: recovery, stage 0; then ready
    // with control again: the wanted mode from the reported type.
    Rig g;
    g.type = 7;
    g.states = {2, 2, 1, 6};
    for (int i = 0; i < 3; i++) g.vblank();
    EXPECT_EQ(g.state(), 1u);
    EXPECT_EQ(g.stage(), 0u);
    g.vblank();
    EXPECT_EQ(g.state(), 2u);
    EXPECT_EQ(g.h.read16(kPort1 + 52), 1u);
  }
  {
    // Recovery with a plain controller: digital, running.
    Rig g;
    g.h.write8(kPort1 + 48, 1);
    g.h.write16(kPort1 + 52, 1);
    g.states = {2};
    g.vblank();
    EXPECT_EQ(g.state(), 4u);
    EXPECT_EQ(g.h.read16(kPort1 + 52), 0u);
  }
  {
    // Removed: state 0 and step 0 whatever the state was.
    Rig g;
    g.h.write8(kPort1 + 48, 3);
    g.h.write8(kPort1 + 49, 2);
    g.states = {0};
    g.vblank();
    EXPECT_EQ(g.state(), 0u);
    EXPECT_EQ(g.h.read8(kPort1 + 49), 0u);
  }
  for (uint32_t vibration : {0u, 1u}) {
    Rig g;
    g.states = {2};
    g.h.write16(kPort1 + 56, vibration);
    g.vblank();
    g.h.write8(kPort1 + 92, 0x80);
    g.h.write8(kPort1 + 93, 0x40);
    g.vblank();
    EXPECT_EQ(g.h.read8(kPort1 + 36), vibration ? 0x80u : 0u);
    EXPECT_EQ(g.h.read8(kPort1 + 37), vibration ? 0x40u : 0u);
    EXPECT_EQ(g.h.read8(kPort1 + 92), vibration ? 0x80u : 0u);
  }
}

TEST(GamePadLink, CallbackChainsFirstThenStepsBothPorts) {
  for (uint32_t previous : {kPrevious, 0u}) {
    Rig g;
    g.states = {2};
    const HwRun run = g.vblank(previous);
    ASSERT_TRUE(run.completed) << run.missing;
    std::vector<uint32_t> order;
    for (const auto& c : run.calls)
      if (c.target == kPrevious || c.target == kPadLinkStep) order.push_back(c.target == kPadLinkStep ? c.a[0] : c.target);
    std::vector<uint32_t> want;
    if (previous) want.push_back(kPrevious);
    want.push_back(kPort1);
    want.push_back(kPort2);
    EXPECT_EQ(order, want);
    g.h.cpu().gpr[v0] = previous;
    const auto report = g.h.call_restarting(kPadVblankCallbackBody);
    EXPECT_GT(report.restarts, 4u);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

}  // namespace pad_link_test
