// The card probe request: accepted only while the transfer is idle, with the
// state words armed; the two callbacks.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace card_probe_request_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kResultA = 0x800EB128u, kResultB = 0x800EB12Cu;
constexpr uint32_t kDestinationA = 0x800EB154u, kDestinationB = 0x800EB158u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/controllers/card_probe_request"); }

TEST(GameCardProbeRequest, AcceptedOnlyWhileIdle) {
  struct Case {
    uint32_t status, accepted;
  } cases[] = {{1, 1}, {0x11, 1}, {0x21, 1}, {0x41, 1}, {2, 0}, {4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    HwHarness h(all());
    h.write32(kCardStatus, c.status);
    const std::vector<uint32_t> words = {kCardSendIndex, kCardReceiveIndex, kCardRemaining, kCardPhase,
                                         kCardPortCode,  kCardRequestKind,  kCardSendCallbackWord,
                                         kCardReceiveCallbackWord, kDestinationA, kDestinationB};
    for (uint32_t w : words) h.write32(w, 0x5555u);
    const HwRun run = h.call(kCardProbeRequest, {0x10});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.accepted);
    ASSERT_EQ(run.calls.size(), 2u);
    EXPECT_EQ(run.calls[0].target, kCardProbeRequestTo);
    EXPECT_EQ(run.calls[0].a[1], kResultA);
    EXPECT_EQ(run.calls[0].a[2], kResultB);
    EXPECT_EQ(run.calls[1].target, kCardArm);
    EXPECT_EQ(run.calls[1].a[0], 0x10u);
    if (!c.accepted) {
      for (uint32_t w : words) EXPECT_EQ(h.read32(w), 0x5555u) << std::hex << w;
      EXPECT_EQ(h.read32(kCardStatus), c.status);
      continue;
    }
    EXPECT_EQ(h.read32(kCardStatus), 2u);
    for (uint32_t w : {kCardSendIndex, kCardReceiveIndex, kCardRemaining, kCardPhase}) EXPECT_EQ(h.read32(w), 0u);
    EXPECT_EQ(h.read32(kCardPortCode), 0x10u);
    EXPECT_EQ(h.read32(kCardRequestKind), 0x13u);
    EXPECT_EQ(h.read32(kCardSendCallbackWord), kCardSendCallback);
    EXPECT_EQ(h.read32(kCardReceiveCallbackWord), kCardReceiveCallback);
    EXPECT_EQ(h.read32(kDestinationA), kResultA);
    EXPECT_EQ(h.read32(kDestinationB), kResultB);
  }
  HwHarness h(all());
  h.write32(kCardStatus, 1);
  const auto report = h.call_restarting(kCardProbeRequest, {0x00});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GameCardProbeRequest, CallbacksSendAndFile) {
  HwHarness h(all());
  for (uint32_t phase : {1u, 2u, 3u, 9u}) {
    h.write32(kCardPhase, phase);
    EXPECT_EQ(h.call(kCardSendCallback).reg(v0), phase == 2 ? 0x58u : 0u) << phase;
  }
  h.write32(kDestinationA, kResultA);
  h.write32(kDestinationB, kResultB);
  struct Case {
    uint32_t index, byte;
    uint32_t remaining, a, b;
  } cases[] = {{2, 0x44, 7, 7, 7}, {3, 0x01, 1, 7, 7}, {4, 0xFF, 7, 0xFF, 7}, {5, 0x80, 7, 7, 0x80}, {6, 0x33, 7, 7, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    h.write32(kCardReceiveIndex, c.index);
    for (uint32_t w : {kCardRemaining, kResultA, kResultB}) h.write32(w, 7);
    const HwRun run = h.call(kCardReceiveCallback, {c.byte});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(h.read32(kCardRemaining), c.remaining);
    EXPECT_EQ(h.read32(kResultA), c.a);
    EXPECT_EQ(h.read32(kResultB), c.b);
  }
}

}  // namespace card_probe_request_test
