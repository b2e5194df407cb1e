// The display context: the set-up's records, calls and registrations, the
// frame flip's order (swap request after the GPU wait, switches after the
// vertical-blank wait), the 480-line hand-over between flip and swap
// callback, the callbacks' chaining and the setters.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace display_set_up_and_flip_test {

using namespace game_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kOtPair = 0x800BF070u, kTable0 = 0x800BF0A0u, kTable1 = 0x800BF4A0u;
constexpr uint32_t kScreenPair = 0x800BF8C8u, kPacketPair = 0x800BF910u;
constexpr uint32_t kBuffer0 = 0x800BF920u, kBuffer1 = 0x800CF920u;
constexpr uint32_t kPrevCallback = 0x80140000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/engine_2d/display_set_up_and_flip"); }

void stub_set_up_callees(HwHarness& h, uint32_t status) {
  for (uint32_t t : {kGraphicsSetUp, kSetBufferOrigins, kSetGteScreenOffset, kSetGteProjectionDistance,
                     kClearOrderingTable, kDefaultDrawEnv, kDefaultDispEnv, kSetPacketPointer})
    h.stub(t);
  h.stub(kDisplayFieldBit, status);
  h.stub(kSetDrawDoneCallback, 0x80150000u);
  h.stub(kIrqCallSetFrameCallback, 0x80150010u);
}

// Stack words of the set-up: packet pair, buffers, size, screen pair, X0, Y0, X1, Y1, W, H.
std::vector<uint32_t> set_up_stack(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t w, uint32_t h) {
  return {kPacketPair, kBuffer0, kBuffer1, 0x10000u, kScreenPair, x0, y0, x1, y1, w, h};
}

TEST(GameDisplaySetUp, FillsThePairsCallsInOrderAndRegistersTheCallbacks) {
  HwHarness h(all());
  stub_set_up_callees(h, 0);
  for (uint32_t b = 22; b < 28; b++) h.write8(kGraphicsDrawEnv + b, 0x77);
  // Distinct origins and size, each with garbage above its low 16 bits.
  const HwRun run = h.call(kDisplaySetUp, {kOtPair, kTable0, kTable1, 0x70008u},
                           set_up_stack(0x10010u, 0x20008u, 0x30020u, 0x40108u, 0x50140u, 0x600F0u));
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  const uint32_t X0 = 16, Y0 = 8, X1 = 32, Y1 = 264, W = 320, H = 240;
  struct Want {
    uint32_t target, a0, a1, a2, a3;
    int stack0;  // -1: not checked
  } want[] = {
      {kGraphicsSetUp, W, H, 4, 0, 0},
      {kSetBufferOrigins, X0, Y0, X1, Y1, -1},
      {kSetGteScreenOffset, 0, 0, 0, 0, -1},
      {kSetGteProjectionDistance, 1000, 0, 0, 0, -1},
      {kClearOrderingTable, kTable0, 256, 0, 0, -1},
      {kClearOrderingTable, kTable1, 256, 0, 0, -1},
      {kDefaultDrawEnv, kGraphicsDrawEnv, X0, Y0, W, static_cast<int>(H)},
      {kDefaultDispEnv, kGraphicsDispEnv, X1, Y1, W, static_cast<int>(H)},
      {kSetPacketPointer, kBuffer0, 0, 0, 0, -1},
      {kDisplayFieldBit, 0, 0, 0, 0, -1},
      {kSetDrawDoneCallback, kGpuCallback, 0, 0, 0, -1},
      {kIrqCallSetFrameCallback, kSwapCallback, 0, 0, 0, -1},
  };
  const uint32_t args[] = {4, 4, 2, 1, 2, 2, 4, 4, 1, 0, 1, 1};
  ASSERT_EQ(run.calls.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(run.calls[i].target, want[i].target);
    const uint32_t wa[4] = {want[i].a0, want[i].a1, want[i].a2, want[i].a3};
    for (uint32_t k = 0; k < args[i]; k++) EXPECT_EQ(run.calls[i].a[k] & 0xFFFFu, wa[k] & 0xFFFFu) << "a" << k;
    if (want[i].stack0 >= 0) {
      EXPECT_EQ(run.calls[i].stack[0] & 0xFFFFu, static_cast<uint32_t>(want[i].stack0));
    }
  }
  // Ordering-table pair.
  const uint32_t ot[12] = {8, kTable0, 0, 0, kTable0 + 1020, 8, kTable1, 0, 0, kTable1 + 1020, kOtPair, 256};
  for (uint32_t i = 0; i < 12; i++) EXPECT_EQ(h.read32(kOtPair + 4 * i), ot[i]) << "+" << 4 * i;
  // Packet-buffer pair.
  EXPECT_EQ(h.read32(kPacketPair + 0), kBuffer0);
  EXPECT_EQ(h.read32(kPacketPair + 4), kBuffer1);
  EXPECT_EQ(h.read32(kPacketPair + 8), kBuffer0);
  EXPECT_EQ(h.read32(kPacketPair + 12), 0x10000u);
  // Screen pair, by the set-up's list of places.
  std::vector<uint32_t> screen(32, 0);
  for (uint32_t o : {8, 16, 20, 28, 32}) screen[o / 2] = X0;
  for (uint32_t o : {10, 18, 22, 30, 34}) screen[o / 2] = Y0;
  for (uint32_t o : {0, 40, 48, 52, 60}) screen[o / 2] = X1;
  for (uint32_t o : {2, 42, 50, 54, 62}) screen[o / 2] = Y1;
  for (uint32_t o : {4, 12, 24, 36, 44, 56}) screen[o / 2] = W;
  for (uint32_t o : {6, 14, 26, 38, 46, 58}) screen[o / 2] = H;
  for (uint32_t i = 0; i < 32; i++) EXPECT_EQ(h.read16(kScreenPair + 2 * i), screen[i]) << "+" << 2 * i;
  EXPECT_EQ(h.read32(kScreenPair + 64), kScreenPair);
  // Drawing environment overrides: dither off, clear to black on; +23 left to the library.
  const uint32_t env[6] = {0, 0x77, 1, 0, 0, 0};
  for (uint32_t b = 0; b < 6; b++) EXPECT_EQ(h.read8(kGraphicsDrawEnv + 22 + b), env[b]) << "+" << 22 + b;
  EXPECT_EQ(h.read32(kOtPairPtr), kOtPair);
  EXPECT_EQ(h.read32(kScreenPairPtr), kScreenPair);
  EXPECT_EQ(h.read32(kGpuStatusWord), 1u) << "a query result of 0 is stored inverted";
  EXPECT_EQ(h.read32(kPrevGpuCallback), 0x80150000u);
  EXPECT_EQ(h.read32(kPrevVblankCallback), 0x80150010u);
}

// Records already on a half: each switch takes the other one, and the packet
// pointer follows the switched buffer.
TEST(GameDisplaySetUp, SwitchesNonZeroRecordsToTheirOtherHalf) {
  HwHarness h(all());
  stub_set_up_callees(h, 1);
  h.write32(kOtPair + 40, kOtPair);
  h.write32(kPacketPair + 8, kBuffer0);
  h.write32(kScreenPair + 64, kScreenPair);
  const HwRun run = h.call(kDisplaySetUp, {kOtPair, kTable0, kTable1, 33}, set_up_stack(0, 0, 0, 256, 320, 240));
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(h.read32(kOtPair + 40), kOtPair + 20);
  EXPECT_EQ(h.read32(kPacketPair + 8), kBuffer1);
  EXPECT_EQ(h.read32(kScreenPair + 64), kScreenPair + 32);
  EXPECT_EQ(run.calls[8].a[0], kBuffer1);
  // Exponent 33: stored whole, the count from its low 5 bits.
  EXPECT_EQ(h.read32(kOtPair + 0), 33u);
  EXPECT_EQ(h.read32(kOtPair + 44), 2u);
  EXPECT_EQ(h.read32(kOtPair + 16), kTable0 + 4);
  EXPECT_EQ(run.calls[4].a[1], 2u);
  EXPECT_EQ(h.read32(kGpuStatusWord), 0u);
  const auto report = h.call_restarting(kDisplaySetUp, {kOtPair, kTable0, kTable1, 8}, set_up_stack(0, 0, 0, 256, 320, 240));
  EXPECT_GT(report.restarts, 10u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

// The flip's world: the pairs as the set-up leaves them, the vertical-blank
// queries answered, the order of the swap request checked at the waits.
struct FlipRig {
  HwHarness h{all()};
  uint32_t waits = 0;            // the wait's argument (0 or the interval)
  bool request_at_sync = true;   // the swap request as the draw-sync wait saw it
  bool request_at_wait = false;  // ... and the vertical-blank wait
  FlipRig(uint32_t height) {
    h.write32(kOtPair + 4, kTable0);
    h.write32(kOtPair + 24, kTable1);
    h.write32(kOtPair + 40, kOtPair);
    h.write32(kOtPair + 44, 256);
    h.write32(kPacketPair + 0, kBuffer0);
    h.write32(kPacketPair + 4, kBuffer1);
    h.write32(kPacketPair + 8, kBuffer0);
    h.write32(kScreenPair + 64, kScreenPair);
    h.write32(kOtPairPtr, kOtPair);
    h.write32(kScreenPairPtr, kScreenPair);
    h.write16(kScreenHeight, height);
    h.write32(kGpuCallbackTime, 0x1234);
    h.write32(kFlipVblankCount, 100);
    h.write32(kVblanksSinceFlip, 5);
    h.write32(kCoordStamp, 0xFFFFFFFFu);
    h.write16(kBufferIndex, 0);
    h.stub(kVblankWait, [this](CPUState& c) {
      const uint32_t a0 = c.gpr[4];
      if (a0 == 1) {
        c.gpr[2] = 0x4321;  // elapsed time
      } else if (a0 == 0xFFFFFFFFu) {
        c.gpr[2] = 103;  // the count
      } else {
        waits = a0;
        request_at_wait = h.read32(kSwapRequest) == 1;
        c.gpr[2] = 0x99;
      }
    });
    h.stub(kDrawSync, [this](CPUState&) { request_at_sync = h.read32(kSwapRequest) == 1; });
    for (uint32_t t : {kDrawList, kClearOrderingTable, kSetPacketPointer}) h.stub(t);
    h.stub(kDisplayFieldBit, 7);
  }
};

TEST(GameFrameFlip, RaisesTheRequestAfterTheGpuWaitAndSwitchesEverything) {
  struct Case {
    uint32_t interval, wait, height;
    bool flip_draws;
  } cases[] = {{1, 0, 240, false}, {0, 0, 240, false}, {2, 2, 240, false}, {0x10003u, 3, 240, false},
               {1, 0, 480, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.interval << " " << c.height);
    FlipRig g(c.height);
    const HwRun run = g.h.call(kFrameFlip, {kPacketPair, c.interval});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_FALSE(g.request_at_sync);
    EXPECT_TRUE(g.request_at_wait);
    EXPECT_EQ(g.waits, c.wait);
    EXPECT_EQ(g.h.read32(kFrameInterval), c.interval & 0xFFFFu);
    EXPECT_EQ(g.h.read32(kFlipStartTime), 0x4321u);
    EXPECT_EQ(g.h.read32(kLastDrawTime), 0x1234u);
    EXPECT_EQ(g.h.read32(kSwapRequest), 1u) << "only the swap callback lowers it";
    EXPECT_EQ(g.h.read32(kFlipWaitFlag), 0u);
    EXPECT_EQ(g.h.read32(kGpuStatusWord), 7u) << "the raw query result";
    EXPECT_EQ(g.h.read32(kPrevFlipVblankCount), 100u);
    EXPECT_EQ(g.h.read32(kFlipVblankCount), 103u);
    EXPECT_EQ(g.h.read32(kFrameStepCount), 3u);
    EXPECT_EQ(g.h.read32(kVblanksSinceFlip), 0u);
    EXPECT_EQ(g.h.read32(kOtPair + 40), kOtPair + 20);
    EXPECT_EQ(g.h.read32(kPacketPair + 8), kBuffer1);
    EXPECT_EQ(g.h.read32(kScreenPair + 64), kScreenPair + 32);
    std::vector<uint32_t> targets;
    for (const auto& call : run.calls) targets.push_back(call.target);
    std::vector<uint32_t> order = {kVblankWait, kDrawSync, kVblankWait};
    if (c.flip_draws) order.push_back(kDrawList);
    for (uint32_t t : {kDisplayFieldBit, kVblankWait, kClearOrderingTable, kSetPacketPointer}) order.push_back(t);
    EXPECT_EQ(targets, order);
    const auto& clear = run.calls[run.calls.size() - 2];
    EXPECT_EQ(clear.a[0], kTable1) << "the new current table";
    EXPECT_EQ(clear.a[1], 256u);
    EXPECT_EQ(run.calls.back().a[0], kBuffer1);
    if (c.flip_draws) {
      EXPECT_EQ(run.calls[3].a[0], kTable0) << "the finished table";
      EXPECT_EQ(g.h.read32(kCoordStamp), 1u) << "0 is skipped";
      EXPECT_EQ(g.h.read16(kBufferIndex), 1u);
    } else {
      EXPECT_EQ(g.h.read32(kCoordStamp), 0xFFFFFFFFu);
      EXPECT_EQ(g.h.read16(kBufferIndex), 0u);
    }
  }
}

TEST(GameFrameFlip, SurvivesRestarts) {
  for (uint32_t height : {240u, 480u}) {
    FlipRig g(height);
    const auto report = g.h.call_restarting(kFrameFlip, {kPacketPair, 2});
    EXPECT_GT(report.restarts, 6u);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

// The swap callback's world: the screen pair on its half 1, with the
// display area's height chosen per case.
struct SwapRig {
  HwHarness h{all()};
  explicit SwapRig(uint32_t height) {
    h.write32(kScreenPairPtr, kScreenPair);
    h.write32(kScreenPair + 64, kScreenPair + 32);
    h.write16(kScreenPair + 68, 0x8001);
    for (uint32_t i = 0; i < 16; i++) h.write16(kScreenPair + 32 + 2 * i, 0x100 + i);
    h.write16(kScreenPair + 32 + 6, height);
    h.write32(kOtPairPtr, kOtPair);
    h.write32(kOtPair + 40, kOtPair + 20);
    h.write32(kOtPair + 24, kTable1);
    h.write32(kCoordStamp, 41);
    h.write16(kBufferIndex, 1);
    for (uint32_t t : {kSwitchDisplay, kPutDispEnv, kPutDrawEnv, kDrawList, kPrevCallback}) h.stub(t);
  }
  HwRun swap(uint32_t count, uint32_t threshold) {
    h.cpu().gpr[v0] = count;
    h.cpu().gpr[v1] = threshold;
    return h.call(kSwapCallbackBody);
  }
};

TEST(GameSwapCallback, AppliesTheFrameOnlyWhenRequestedAndCountedAndAlwaysChains) {
  struct Case {
    const char* what;
    uint32_t count, threshold, request, height, previous;
    bool applied, drawn;
  } cases[] = {
      {"applied and drawn", 1, 2, 1, 240, kPrevCallback, true, true},
      {"480 lines: the flip draws", 4, 1, 1, 480, kPrevCallback, true, false},
      {"below the threshold", 0, 2, 1, 240, kPrevCallback, false, false},
      {"no request", 5, 1, 0, 240, kPrevCallback, false, false},
      {"nothing to chain", 1, 2, 1, 240, 0, true, true},
      {"an unsigned threshold", 1, 0xFFFFFFFFu, 1, 240, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SwapRig g(c.height);
    g.h.write32(kSwapRequest, c.request);
    g.h.write32(kPrevVblankCallback, c.previous);
    for (uint32_t b = 0; b < 8; b++) g.h.write16(kGraphicsDispEnv + b, 0xEEEE);
    const HwRun run = g.swap(c.count, c.threshold);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(g.h.read32(kVblanksSinceFlip), c.count + 1);
    std::vector<uint32_t> targets;
    for (const auto& call : run.calls) targets.push_back(call.target);
    std::vector<uint32_t> order;
    if (c.applied) order = {kSwitchDisplay, kPutDispEnv, kPutDrawEnv};
    if (c.drawn) order.push_back(kDrawList);
    if (c.previous) order.push_back(c.previous);
    EXPECT_EQ(targets, order);
    EXPECT_EQ(g.h.read32(kSwapRequest), c.applied ? 0u : c.request);
    EXPECT_EQ(g.h.read32(kCoordStamp), c.drawn ? 42u : 41u);
    EXPECT_EQ(g.h.read16(kBufferIndex), c.drawn ? 0u : 1u);
    if (!c.applied) {
      EXPECT_EQ(g.h.read16(kGraphicsDispEnv), 0xEEEEu);
      continue;
    }
    EXPECT_EQ(run.calls[0].a[0], 0xFFFF8001u) << "the display-enable flag, sign-extended";
    EXPECT_EQ(run.calls[1].a[0], kGraphicsDispEnv);
    EXPECT_EQ(run.calls[2].a[0], kGraphicsDrawEnv);
    for (uint32_t i = 0; i < 4; i++) {
      EXPECT_EQ(g.h.read16(kGraphicsDispEnv + 2 * i), i == 3 ? c.height : 0x100 + i) << "display " << i;
      EXPECT_EQ(g.h.read16(kGraphicsDrawEnv + 2 * i), 0x104 + i) << "drawing area " << i;
    }
    EXPECT_EQ(g.h.read16(kGraphicsDrawEnv + 8), 0x108u);
    EXPECT_EQ(g.h.read16(kGraphicsDrawEnv + 10), 0x109u);
    if (c.drawn) {
      EXPECT_EQ(run.calls[3].a[0], kTable1);
    }
  }
  SwapRig g(240);
  g.h.write32(kSwapRequest, 1);
  g.h.write32(kPrevVblankCallback, kPrevCallback);
  g.h.cpu().gpr[v0] = 3;
  g.h.cpu().gpr[v1] = 1;
  const auto report = g.h.call_restarting(kSwapCallbackBody);
  EXPECT_GT(report.restarts, 4u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GameGpuCallback, TakesTheTimeOnZeroAndChains) {
  struct Case {
    uint32_t v0, previous;
    bool timed;
  } cases[] = {{0, kPrevCallback, true}, {1, kPrevCallback, false}, {0, 0, true}, {0x80000000u, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.v0 << " " << c.previous);
    HwHarness h(all());
    h.stub(kVblankWait, 0x2222);
    h.stub(kPrevCallback);
    h.write32(kGpuCallbackTime, 0x1111);
    h.write32(kPrevGpuCallback, c.previous);
    h.cpu().gpr[v0] = c.v0;
    const HwRun run = h.call(kGpuCallbackBody);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(h.read32(kGpuCallbackTime), c.timed ? 0x2222u : 0x1111u);
    std::vector<uint32_t> targets;
    for (const auto& call : run.calls) targets.push_back(call.target);
    std::vector<uint32_t> order;
    if (c.timed) order.push_back(kVblankWait);
    if (c.previous) order.push_back(c.previous);
    EXPECT_EQ(targets, order);
    if (c.timed) {
      EXPECT_EQ(run.calls[0].a[0], 1u);
    }
    h.write32(kGpuCallbackTime, 0x1111);
    h.cpu().gpr[v0] = c.v0;
    const auto report = h.call_restarting(kGpuCallbackBody);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

TEST(GameDisplaySetters, StoreTheirFieldsAndRefreshTheStatus) {
  HwHarness h(all());
  h.write32(kScreenPairPtr, kScreenPair);
  ASSERT_TRUE(h.call(kSetBackgroundClear, {0x101, 0x210, 0x320, 0x430}).completed);
  EXPECT_EQ(h.read32(kGraphicsDrawEnv + 24), 0x30201001u);
  ASSERT_TRUE(h.call(kSetDisplayEnable, {0x12345}).completed);
  EXPECT_EQ(h.read16(kScreenPair + 68), 0x2345u);
  h.write32(kGraphicsDispEnv + 16, 0);
  ASSERT_TRUE(h.call(kSetDisplayColourDepth, {0x1FF}).completed);
  EXPECT_EQ(h.read32(kGraphicsDispEnv + 16), 0x0000FF00u);
  for (uint32_t status : {0u, 1u}) {
    h.stub(kDisplayFieldBit, status);
    const HwRun run = h.call(kRefreshGpuStatus);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), status);
    EXPECT_EQ(h.read32(kGpuStatusWord), status) << "not inverted, unlike the set-up";
  }
}

}  // namespace display_set_up_and_flip_test
