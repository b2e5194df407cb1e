// Controller rumble: the documented ramp (accumulator, step and stop step by
// step), patterns that end early, the pad gate, the start-up's chaining, the
// callback's order and the repeated stepping's bounds.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace controller_rumble_test {

using namespace game_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kPadSize = 94;
constexpr uint32_t kPattern = 0x80100000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/presentation/controller_rumble"); }

// The pad service's motor setters: the value's low byte, only while the
// record's gate halfword is non-zero.
void stub_motors(HwHarness& h) {
  for (uint32_t target : {kSetPadMotor1, kSetPadMotor2}) {
    const uint32_t offset = target == kSetPadMotor1 ? 92 : 93;
    h.stub(target, [&h, offset](CPUState& c) {
      const uint32_t rec = kPadRecords + kPadSize * static_cast<uint32_t>(static_cast<int16_t>(c.gpr[a0]));
      if (h.read16(rec + 56) != 0) h.write8(rec + offset, c.gpr[a1] & 0xFFu);
    });
  }
}

struct Rig {
  HwHarness h{all()};
  explicit Rig(bool gate0 = true, bool gate1 = true) {
    stub_motors(h);
    h.write16(kPadRecords + 56, gate0 ? 1 : 0);
    h.write16(kPadRecords + kPadSize + 56, gate1 ? 1 : 0);
    h.write8(kPadRecords + 92, 0x77);
    h.write8(kPadRecords + 93, 0x77);
    h.write8(kPadRecords + kPadSize + 92, 0x77);
    h.write8(kPadRecords + kPadSize + 93, 0x77);
    h.write16(kRumbleChannel0 + 4, 0);
    h.write16(kRumbleChannel1 + 4, 1);
  }
  void pattern(std::vector<uint8_t> bytes) {
    for (size_t i = 0; i < bytes.size(); i++) h.write8(kPattern + static_cast<uint32_t>(i), bytes[i]);
  }
  uint32_t position(uint32_t ch) { return h.read32(ch); }
  uint32_t accumulator(uint32_t ch) { return h.read16(ch + 6); }
  int16_t step(uint32_t ch) { return static_cast<int16_t>(h.read16(ch + 8)); }
  uint32_t counter(uint32_t ch) { return h.read16(ch + 10); }
  uint32_t motor(uint32_t port, int which) { return h.read8(kPadRecords + kPadSize * port + 92 + which); }
};

// The documented ramp 10, 200, 20, 0, 0 on channel 0.
TEST(GameRumble, TheWorkedRampStepByStep) {
  Rig g;
  g.pattern({10, 200, 20, 0, 0});
  ASSERT_TRUE(g.h.call(kStartRumble, {0x10000u /* only the low 16 bits count */, kPattern}).completed);
  EXPECT_EQ(g.position(kRumbleChannel0), kPattern);
  EXPECT_EQ(g.accumulator(kRumbleChannel0), 0x4000u);
  EXPECT_EQ(g.step(kRumbleChannel0), 3481);
  EXPECT_EQ(g.counter(kRumbleChannel0), 0u);
  EXPECT_EQ(g.position(kRumbleChannel1), 0u) << "the index's high bits chose channel 1";
  uint32_t acc = 0x4000u;
  for (int n = 1; n <= 21; n++) {
    SCOPED_TRACE(n);
    const HwRun run = g.h.call(kStepRumbleChannel, {kRumbleChannel0});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    if (n == 11) {
      EXPECT_EQ(g.step(kRumbleChannel0), -5120);
    }
    if (n <= 20) {
      acc = (acc + (n <= 10 ? 3481u : static_cast<uint32_t>(-5120))) & 0xFFFFu;
      EXPECT_EQ(g.accumulator(kRumbleChannel0), acc);
      EXPECT_EQ(g.motor(0, 1), acc >> 8);
      EXPECT_EQ(g.position(kRumbleChannel0), n <= 10 ? kPattern : kPattern + 2);
      EXPECT_EQ(g.counter(kRumbleChannel0), static_cast<uint32_t>(n));
    }
    if (n == 10) {
      EXPECT_EQ(g.accumulator(kRumbleChannel0), 51194u);
    }
    if (n == 20) {
      EXPECT_EQ(g.accumulator(kRumbleChannel0), 65530u);
      EXPECT_EQ(g.motor(0, 1), 255u);
    }
  }
  EXPECT_EQ(g.position(kRumbleChannel0), 0u);
  EXPECT_EQ(g.accumulator(kRumbleChannel0), 0u);
  EXPECT_EQ(g.counter(kRumbleChannel0), 0u);
  EXPECT_EQ(g.motor(0, 0), 0u);
  EXPECT_EQ(g.motor(0, 1), 0u);
  // Idle now: a further step writes nothing.
  g.h.write8(kPadRecords + 93, 0x55);
  EXPECT_TRUE(g.h.call(kStepRumbleChannel, {kRumbleChannel0}).calls.empty());
  EXPECT_EQ(g.motor(0, 1), 0x55u);
}

// Patterns that end early, and the pad gate.
TEST(GameRumble, PatternsThatStopAndTheGate) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool gate;
    int steps;              // steps taken after the start
    bool playing;           // still playing at the end
    uint32_t motor1, motor2;  // port 0's motor bytes at the end (the start's stop zeroes both)
  } cases[] = {
      {"empty pattern", {0, 99}, true, 0, false, 0, 0},
      {"empty pattern, one step", {0, 99}, true, 1, false, 0, 0},
      {"time not growing, reached", {2, 128, 2, 50, 0}, true, 3, false, 0, 0},
      {"time falling, before it", {4, 128, 1, 50, 0}, true, 4, true, 0, (0x4000u + 4 * ((64 << 8) / 4)) >> 8},
      {"gate closed: nothing written", {10, 200, 20, 0, 0}, false, 5, true, 0x77, 0x77},
      {"gate closed, stopped", {1, 200, 0}, false, 2, false, 0x77, 0x77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig g(c.gate);
    g.pattern(c.bytes);
    ASSERT_TRUE(g.h.call(kStartRumble, {0, kPattern}).completed);
    for (int n = 0; n < c.steps; n++) ASSERT_TRUE(g.h.call(kStepRumbleChannel, {kRumbleChannel0}).completed);
    EXPECT_EQ(g.position(kRumbleChannel0) != 0, c.playing);
    EXPECT_EQ(g.motor(0, 0), c.motor1);
    EXPECT_EQ(g.motor(0, 1), c.motor2);
    // Only stops write the first motor byte; port 1 is never touched.
    EXPECT_EQ(g.motor(1, 0), 0x77u);
    EXPECT_EQ(g.motor(1, 1), 0x77u);
    if (c.gate && c.playing) {
      EXPECT_EQ(g.counter(kRumbleChannel0), static_cast<uint32_t>(c.steps));
    }
  }
}

TEST(GameRumble, SlopeTruncatesTowardZeroAndStopsOnABadSegment) {
  struct Case {
    uint32_t l1, l2, t1, t2;
    int16_t slope;
    bool stops;
  } cases[] = {
      {64, 200, 0, 10, 3481, false},   {200, 0, 10, 20, -5120, false}, {0, 255, 0, 1, -256, false},
      {255, 0, 0, 1, 256, false}, {0, 1, 0, 3, 85, false}, {1, 0, 0, 3, -85, false},
      {0x10040, 0x100C8, 0x1000A, 20, 3481, false},  // only the low halves count
      {10, 20, 5, 5, 0, true},         {10, 20, 6, 5, 0, true},        {10, 20, 0x10000, 0x10000, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.l1 << "," << c.l2 << "," << c.t1 << "," << c.t2);
    Rig g;
    g.h.write32(kRumbleChannel0, kPattern);
    g.h.write16(kRumbleChannel0 + 6, 0x1234);
    const HwRun run = g.h.call(kRumbleSlope, {kRumbleChannel0, c.l1, c.l2, c.t1}, {c.t2});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(static_cast<int16_t>(run.reg(v0)), c.slope);
    EXPECT_EQ(run.reg(v0), static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(run.reg(v0)))))
        << "the result is sign-extended";
    EXPECT_EQ(g.position(kRumbleChannel0) == 0, c.stops);
  }
}

TEST(GameRumble, StartUpStopsAssignsPortsAndChainsTheCallback) {
  Rig g;
  g.h.write16(kRumbleChannel0 + 4, 0);
  g.h.write16(kRumbleChannel1 + 4, 0);  // the program start left both at 0
  g.h.write32(kRumbleChannel1, kPattern);
  g.h.stub(kIrqCallSetFrameCallback, 0x80123456u);
  const HwRun run = g.h.call(kStartUpRumble);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(g.h.read16(kRumbleChannel0 + 4), 0u);
  EXPECT_EQ(g.h.read16(kRumbleChannel1 + 4), 1u);
  EXPECT_EQ(g.position(kRumbleChannel1), 0u);
  EXPECT_EQ(g.h.read32(kRumbleChainedVblank), 0x80123456u);
  // The stops are functions under test: their calls are recorded with their motor calls.
  std::vector<uint32_t> order;
  for (const auto& c : run.calls) order.push_back(c.target);
  EXPECT_EQ(order, (std::vector<uint32_t>{kStopRumbleChannel, kSetPadMotor1, kSetPadMotor2, kStopRumbleChannel,
                                          kSetPadMotor1, kSetPadMotor2, kIrqCallSetFrameCallback}));
  ASSERT_EQ(run.calls.size(), 7u);
  EXPECT_EQ(run.calls[0].a[0], kRumbleChannel0);
  EXPECT_EQ(run.calls[3].a[0], kRumbleChannel1);
  for (size_t i : {1, 2, 4, 5}) EXPECT_EQ(run.calls[i].a[0], 0u) << "both stops see port 0";
  EXPECT_EQ(run.calls[6].a[0], kRumbleVblankCallback);
  EXPECT_EQ(g.motor(1, 0), 0x77u);
  const auto report = g.h.call_restarting(kStartUpRumble);
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GameRumble, TheCallbackChainsFirstThenStepsBothChannels) {
  for (uint32_t chained : {0u, 0x80140000u}) {
    SCOPED_TRACE(chained);
    Rig g;
    g.pattern({10, 200, 20, 0, 0});
    ASSERT_TRUE(g.h.call(kStartRumble, {0, kPattern}).completed);
    ASSERT_TRUE(g.h.call(kStartRumble, {1, kPattern}).completed);
    g.h.write32(kRumbleChainedVblank, chained);
    uint32_t seen_counter = 99;
    g.h.stub(0x80140000u, [&](CPUState&) { seen_counter = g.counter(kRumbleChannel0); });
    const HwRun run = g.h.call(kRumbleVblankCallback);
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    // Each channel's step (a function under test) with the motor byte it writes.
    ASSERT_EQ(run.calls.size(), chained ? 5u : 4u);
    if (chained) {
      EXPECT_EQ(run.calls[0].target, chained);
      EXPECT_EQ(seen_counter, 0u) << "the chained routine runs before the steps";
    }
    const size_t first = chained ? 1 : 0;
    EXPECT_EQ(run.calls[first].target, kStepRumbleChannel);
    EXPECT_EQ(run.calls[first].a[0], kRumbleChannel0);
    EXPECT_EQ(run.calls[first + 1].target, kSetPadMotor2);
    EXPECT_EQ(run.calls[first + 1].a[0], 0u);
    EXPECT_EQ(run.calls[first + 2].target, kStepRumbleChannel);
    EXPECT_EQ(run.calls[first + 2].a[0], kRumbleChannel1);
    EXPECT_EQ(run.calls[first + 3].target, kSetPadMotor2);
    EXPECT_EQ(run.calls[first + 3].a[0], 1u);
    EXPECT_EQ(g.counter(kRumbleChannel0), 1u);
    EXPECT_EQ(g.counter(kRumbleChannel1), 1u);
    EXPECT_EQ(g.motor(1, 1), (0x4000u + 3481u) >> 8);
    const auto report = g.h.call_restarting(kRumbleVblankCallback);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

TEST(GameRumble, RepeatedSteppingIsBoundedByTheFrameStepCount) {
  struct Case {
    uint32_t frame_steps;
    std::vector<uint8_t> pattern0;  // channel 1 always plays the long ramp
    uint32_t counter0, counter1;
    bool playing0;
  } cases[] = {
      {0, {10, 200, 20, 0, 0}, 0, 0, true},
      {1, {10, 200, 20, 0, 0}, 1, 1, true},
      {3, {10, 200, 20, 0, 0}, 3, 3, true},
      {5, {1, 200, 0}, 0, 5, false},  // channel 0 stops at its second step and is not stepped again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame_steps);
    Rig g;
    g.pattern(c.pattern0);
    constexpr uint32_t kLong = kPattern + 0x100;
    for (uint32_t i = 0; i < 5; i++) g.h.write8(kLong + i, std::vector<uint8_t>{10, 200, 20, 0, 0}[i]);
    ASSERT_TRUE(g.h.call(kStartRumble, {0, kPattern}).completed);
    ASSERT_TRUE(g.h.call(kStartRumble, {1, kLong}).completed);
    g.h.write32(kFrameStepCount, c.frame_steps);
    const HwRun run = g.h.call(kStepRumbleRepeatedly);
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(g.counter(kRumbleChannel0), c.counter0);
    EXPECT_EQ(g.counter(kRumbleChannel1), c.counter1);
    EXPECT_EQ(g.position(kRumbleChannel0) != 0, c.playing0);
    if (!c.playing0) {
      size_t port0_writes = 0;
      for (const auto& call : run.calls)
        port0_writes += (call.target == kSetPadMotor1 || call.target == kSetPadMotor2) && call.a[0] == 0;
      EXPECT_EQ(port0_writes, 3u) << "one step, then the stop's two";
    }
    const auto report = g.h.call_restarting(kStepRumbleRepeatedly);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

TEST(GameRumble, StopAllAndRestartAPlayingChannel) {
  Rig g;
  g.pattern({10, 200, 20, 0, 0});
  ASSERT_TRUE(g.h.call(kStartRumble, {0, kPattern}).completed);
  ASSERT_TRUE(g.h.call(kStartRumble, {1, kPattern}).completed);
  for (int i = 0; i < 4; i++) ASSERT_TRUE(g.h.call(kRumbleVblankCallback).completed);
  // A new start on a playing channel begins again at level 64, time 0.
  ASSERT_TRUE(g.h.call(kStartRumble, {1, kPattern + 2}).completed);
  EXPECT_EQ(g.counter(kRumbleChannel1), 0u);
  EXPECT_EQ(g.accumulator(kRumbleChannel1), 0x4000u);
  EXPECT_EQ(g.step(kRumbleChannel1), (-64 << 8) / 20);
  EXPECT_EQ(g.motor(1, 0), 0u);
  const auto restart = g.h.call_restarting(kStartRumble, {0, kPattern});
  EXPECT_TRUE(restart.differences.empty()) << restart.differences[0];
  const HwRun run = g.h.call(kStopAllRumble);
  ASSERT_TRUE(run.completed);
  for (uint32_t ch : {kRumbleChannel0, kRumbleChannel1}) {
    EXPECT_EQ(g.position(ch), 0u);
    EXPECT_EQ(g.accumulator(ch), 0u);
    EXPECT_EQ(g.step(ch), 0);
    EXPECT_EQ(g.counter(ch), 0u);
  }
  for (uint32_t port : {0u, 1u})
    for (int m : {0, 1}) EXPECT_EQ(g.motor(port, m), 0u);
  // Each stop (a function under test) with its two motor calls.
  ASSERT_EQ(run.calls.size(), 6u);
  EXPECT_EQ(run.calls[0].target, kStopRumbleChannel);
  EXPECT_EQ(run.calls[0].a[0], kRumbleChannel0);
  EXPECT_EQ(run.calls[3].target, kStopRumbleChannel);
  EXPECT_EQ(run.calls[3].a[0], kRumbleChannel1);
  for (size_t i : {1, 2}) EXPECT_EQ(run.calls[i].a[0], 0u);
  for (size_t i : {4, 5}) EXPECT_EQ(run.calls[i].a[0], 1u);
}

}  // namespace controller_rumble_test
