// Controller rumble: the documented ramp (accumulator, step and stop step by
// step), patterns that end early, the pad gate, the start-up's chaining, the
// callback's order and the repeated stepping's bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "handwritten/registry.h"
#include "tests/support/hw_harness.h"

namespace controller_rumble_test {

using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kChannel0 = 0x800BF038u, kChannel1 = 0x800BF044u;
constexpr uint32_t kChained = 0x800A6798u, kFrameSteps = 0x800A692Cu;
constexpr uint32_t kPads = 0x800BE9F0u, kPadSize = 94;
constexpr uint32_t kStartUp = 0x8001A9CCu, kCallback = 0x8001AA1Cu, kStep = 0x8001AA60u, kRepeat = 0x8001AB30u,
                   kSlope = 0x8001ABF0u, kStop = 0x8001AC74u, kStopAll = 0x8001ACBCu, kStart = 0x8001ACF0u;
constexpr uint32_t kSetMotor1 = 0x8001559Cu, kSetMotor2 = 0x800155E0u, kRegister = 0x80084AA0u;
constexpr uint32_t kPattern = 0x80100000u;

const HwFunction* registered(const char* name) {
  uint32_t count = 0;
  const HwPart* const* parts = hw_generated_parts(&count);
  for (const HwFunction* f : hw_functions_of(parts, count))
    if (std::strcmp(f->name, name) == 0) return f;
  return nullptr;
}

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> v;
  for (const char* n : {"func_8001A9CC", "func_8001AA20", "func_8001AA60", "func_8001AB30", "func_8001ABF0",
                        "func_8001AC74", "func_8001ACBC", "func_8001ACF0"})
    v.push_back(registered(n));
  return v;
}

// The pad service's motor setters: the value's low byte, only while the
// record's gate halfword is non-zero.
void stub_motors(HwHarness& h) {
  for (uint32_t target : {kSetMotor1, kSetMotor2}) {
    const uint32_t offset = target == kSetMotor1 ? 92 : 93;
    h.stub(target, [&h, offset](CPUState& c) {
      const uint32_t rec = kPads + kPadSize * static_cast<uint32_t>(static_cast<int16_t>(c.gpr[4]));
      if (h.read16(rec + 56) != 0) h.write8(rec + offset, c.gpr[5] & 0xFFu);
    });
  }
}

struct Rig {
  HwHarness h{all()};
  explicit Rig(bool gate0 = true, bool gate1 = true) {
    stub_motors(h);
    h.write16(kPads + 56, gate0 ? 1 : 0);
    h.write16(kPads + kPadSize + 56, gate1 ? 1 : 0);
    h.write8(kPads + 92, 0x77);
    h.write8(kPads + 93, 0x77);
    h.write8(kPads + kPadSize + 92, 0x77);
    h.write8(kPads + kPadSize + 93, 0x77);
    h.write16(kChannel0 + 4, 0);
    h.write16(kChannel1 + 4, 1);
  }
  void pattern(std::vector<uint8_t> bytes) {
    for (size_t i = 0; i < bytes.size(); i++) h.write8(kPattern + static_cast<uint32_t>(i), bytes[i]);
  }
  uint32_t position(uint32_t ch) { return h.read32(ch); }
  uint32_t accumulator(uint32_t ch) { return h.read16(ch + 6); }
  int16_t step(uint32_t ch) { return static_cast<int16_t>(h.read16(ch + 8)); }
  uint32_t counter(uint32_t ch) { return h.read16(ch + 10); }
  uint32_t motor(uint32_t port, int which) { return h.read8(kPads + kPadSize * port + 92 + which); }
};

TEST(GameRumble, EveryFunctionIsRegisteredAndAccepted) {
  const auto fns = all();
  for (const HwFunction* f : fns) ASSERT_NE(f, nullptr);
  HwHarness h(fns);
  for (const HwFunction* f : fns) EXPECT_EQ(h.verdict(*f).status, HW_ACCEPTED) << f->name << ": " << h.verdict(*f).reason;
}

// The documented ramp 10, 200, 20, 0, 0 on channel 0.
TEST(GameRumble, TheWorkedRampStepByStep) {
  Rig g;
  g.pattern({10, 200, 20, 0, 0});
  ASSERT_TRUE(g.h.call(kStart, {0x10000u /* only the low 16 bits count */, kPattern}).completed);
  EXPECT_EQ(g.position(kChannel0), kPattern);
  EXPECT_EQ(g.accumulator(kChannel0), 0x4000u);
  EXPECT_EQ(g.step(kChannel0), 3481);
  EXPECT_EQ(g.counter(kChannel0), 0u);
  EXPECT_EQ(g.position(kChannel1), 0u) << "the index's high bits chose channel 1";
  uint32_t acc = 0x4000u;
  for (int n = 1; n <= 21; n++) {
    SCOPED_TRACE(n);
    const HwRun run = g.h.call(kStep, {kChannel0});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    if (n == 11) {
      EXPECT_EQ(g.step(kChannel0), -5120);
    }
    if (n <= 20) {
      acc = (acc + (n <= 10 ? 3481u : static_cast<uint32_t>(-5120))) & 0xFFFFu;
      EXPECT_EQ(g.accumulator(kChannel0), acc);
      EXPECT_EQ(g.motor(0, 1), acc >> 8);
      EXPECT_EQ(g.position(kChannel0), n <= 10 ? kPattern : kPattern + 2);
      EXPECT_EQ(g.counter(kChannel0), static_cast<uint32_t>(n));
    }
    if (n == 10) {
      EXPECT_EQ(g.accumulator(kChannel0), 51194u);
    }
    if (n == 20) {
      EXPECT_EQ(g.accumulator(kChannel0), 65530u);
      EXPECT_EQ(g.motor(0, 1), 255u);
    }
  }
  EXPECT_EQ(g.position(kChannel0), 0u);
  EXPECT_EQ(g.accumulator(kChannel0), 0u);
  EXPECT_EQ(g.counter(kChannel0), 0u);
  EXPECT_EQ(g.motor(0, 0), 0u);
  EXPECT_EQ(g.motor(0, 1), 0u);
  // Idle now: a further step writes nothing.
  g.h.write8(kPads + 93, 0x55);
  EXPECT_TRUE(g.h.call(kStep, {kChannel0}).calls.empty());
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
    ASSERT_TRUE(g.h.call(kStart, {0, kPattern}).completed);
    for (int n = 0; n < c.steps; n++) ASSERT_TRUE(g.h.call(kStep, {kChannel0}).completed);
    EXPECT_EQ(g.position(kChannel0) != 0, c.playing);
    EXPECT_EQ(g.motor(0, 0), c.motor1);
    EXPECT_EQ(g.motor(0, 1), c.motor2);
    // Only stops write the first motor byte; port 1 is never touched.
    EXPECT_EQ(g.motor(1, 0), 0x77u);
    EXPECT_EQ(g.motor(1, 1), 0x77u);
    if (c.gate && c.playing) {
      EXPECT_EQ(g.counter(kChannel0), static_cast<uint32_t>(c.steps));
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
    g.h.write32(kChannel0, kPattern);
    g.h.write16(kChannel0 + 6, 0x1234);
    const HwRun run = g.h.call(kSlope, {kChannel0, c.l1, c.l2, c.t1}, {c.t2});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(static_cast<int16_t>(run.cpu.gpr[2]), c.slope);
    EXPECT_EQ(run.cpu.gpr[2], static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(run.cpu.gpr[2]))))
        << "the result is sign-extended";
    EXPECT_EQ(g.position(kChannel0) == 0, c.stops);
  }
}

TEST(GameRumble, StartUpStopsAssignsPortsAndChainsTheCallback) {
  Rig g;
  g.h.write16(kChannel0 + 4, 0);
  g.h.write16(kChannel1 + 4, 0);  // the program start left both at 0
  g.h.write32(kChannel1, kPattern);
  g.h.stub(kRegister, 0x80123456u);
  const HwRun run = g.h.call(kStartUp);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(g.h.read16(kChannel0 + 4), 0u);
  EXPECT_EQ(g.h.read16(kChannel1 + 4), 1u);
  EXPECT_EQ(g.position(kChannel1), 0u);
  EXPECT_EQ(g.h.read32(kChained), 0x80123456u);
  std::vector<uint32_t> order;
  for (const auto& c : run.calls) order.push_back(c.target);
  EXPECT_EQ(order, (std::vector<uint32_t>{kSetMotor1, kSetMotor2, kSetMotor1, kSetMotor2, kRegister}));
  for (size_t i = 0; i < 4; i++) EXPECT_EQ(run.calls[i].a[0], 0u) << "both stops see port 0";
  EXPECT_EQ(run.calls[4].a[0], kCallback);
  EXPECT_EQ(g.motor(1, 0), 0x77u);
  const auto report = g.h.call_restarting(kStartUp);
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GameRumble, TheCallbackChainsFirstThenStepsBothChannels) {
  for (uint32_t chained : {0u, 0x80140000u}) {
    SCOPED_TRACE(chained);
    Rig g;
    g.pattern({10, 200, 20, 0, 0});
    ASSERT_TRUE(g.h.call(kStart, {0, kPattern}).completed);
    ASSERT_TRUE(g.h.call(kStart, {1, kPattern}).completed);
    g.h.write32(kChained, chained);
    uint32_t seen_counter = 99;
    g.h.stub(0x80140000u, [&](CPUState&) { seen_counter = g.counter(kChannel0); });
    const HwRun run = g.h.call(kCallback);
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    ASSERT_EQ(run.calls.size(), chained ? 3u : 2u);
    if (chained) {
      EXPECT_EQ(run.calls[0].target, chained);
      EXPECT_EQ(seen_counter, 0u) << "the chained routine runs before the steps";
    }
    EXPECT_EQ(run.calls[run.calls.size() - 2].a[0], 0u);
    EXPECT_EQ(run.calls[run.calls.size() - 1].a[0], 1u);
    EXPECT_EQ(g.counter(kChannel0), 1u);
    EXPECT_EQ(g.counter(kChannel1), 1u);
    EXPECT_EQ(g.motor(1, 1), (0x4000u + 3481u) >> 8);
    const auto report = g.h.call_restarting(kCallback);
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
    ASSERT_TRUE(g.h.call(kStart, {0, kPattern}).completed);
    ASSERT_TRUE(g.h.call(kStart, {1, kLong}).completed);
    g.h.write32(kFrameSteps, c.frame_steps);
    const HwRun run = g.h.call(kRepeat);
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(g.counter(kChannel0), c.counter0);
    EXPECT_EQ(g.counter(kChannel1), c.counter1);
    EXPECT_EQ(g.position(kChannel0) != 0, c.playing0);
    if (!c.playing0) {
      size_t port0_writes = 0;
      for (const auto& call : run.calls) port0_writes += call.a[0] == 0;
      EXPECT_EQ(port0_writes, 3u) << "one step, then the stop's two";
    }
    const auto report = g.h.call_restarting(kRepeat);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

TEST(GameRumble, StopAllAndRestartAPlayingChannel) {
  Rig g;
  g.pattern({10, 200, 20, 0, 0});
  ASSERT_TRUE(g.h.call(kStart, {0, kPattern}).completed);
  ASSERT_TRUE(g.h.call(kStart, {1, kPattern}).completed);
  for (int i = 0; i < 4; i++) ASSERT_TRUE(g.h.call(kCallback).completed);
  // A new start on a playing channel begins again at level 64, time 0.
  ASSERT_TRUE(g.h.call(kStart, {1, kPattern + 2}).completed);
  EXPECT_EQ(g.counter(kChannel1), 0u);
  EXPECT_EQ(g.accumulator(kChannel1), 0x4000u);
  EXPECT_EQ(g.step(kChannel1), (-64 << 8) / 20);
  EXPECT_EQ(g.motor(1, 0), 0u);
  const auto restart = g.h.call_restarting(kStart, {0, kPattern});
  EXPECT_TRUE(restart.differences.empty()) << restart.differences[0];
  const HwRun run = g.h.call(kStopAll);
  ASSERT_TRUE(run.completed);
  for (uint32_t ch : {kChannel0, kChannel1}) {
    EXPECT_EQ(g.position(ch), 0u);
    EXPECT_EQ(g.accumulator(ch), 0u);
    EXPECT_EQ(g.step(ch), 0);
    EXPECT_EQ(g.counter(ch), 0u);
  }
  for (uint32_t port : {0u, 1u})
    for (int m : {0, 1}) EXPECT_EQ(g.motor(port, m), 0u);
  ASSERT_EQ(run.calls.size(), 4u);
  EXPECT_EQ(run.calls[2].a[0], 1u);
}

}  // namespace controller_rumble_test
