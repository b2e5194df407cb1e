// The grey-level fade: the set-up's stores, whole fades in and out with the
// display flag and the level after each step (signed level tests included),
// the draw and the getter.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "handwritten/registry.h"
#include "tests/support/hw_harness.h"

namespace grey_fade_test {

using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kRecordPtr = 0x800A6690u, kRecord = 0x80115000u, kDisplayFlag = 0x800BF8A0u;
constexpr uint32_t kSetUp = 0x8001A79Cu, kStep = 0x8001A8C4u, kGetMode = 0x8001A938u, kDraw = 0x8001A950u;
constexpr uint32_t kRectangle = 0x8006D418u;

const HwFunction* registered(const char* name) {
  uint32_t count = 0;
  const HwPart* const* parts = hw_generated_parts(&count);
  for (const HwFunction* f : hw_functions_of(parts, count))
    if (std::strcmp(f->name, name) == 0) return f;
  return nullptr;
}

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> v;
  for (const char* n : {"func_8001A79C", "func_8001A7C0", "func_8001A804", "func_8001A814", "func_8001A848",
                        "func_8001A868", "func_8001A870", "func_8001A880", "func_8001A8C8", "func_8001A938",
                        "func_8001A950"})
    v.push_back(registered(n));
  return v;
}

struct Rig {
  HwHarness h{all()};
  Rig() {
    h.write32(kRecordPtr, kRecord);
    h.write16(kDisplayFlag, 0x55);
  }
  uint32_t field(uint32_t offset) { return h.read16(kRecord + offset); }
};

TEST(GameGreyFade, EveryFunctionIsRegisteredAndAccepted) {
  const auto fns = all();
  for (const HwFunction* f : fns) ASSERT_NE(f, nullptr);
  HwHarness h(fns);
  for (const HwFunction* f : fns) EXPECT_EQ(h.verdict(*f).status, HW_ACCEPTED) << f->name << ": " << h.verdict(*f).reason;
}

TEST(GameGreyFade, SetUpStoresItsArgumentsAndLeavesTheLevel) {
  Rig g;
  for (uint32_t i = 0; i < 20; i += 2) g.h.write16(kRecord + i, 0x7777);
  const HwRun run = g.h.call(kSetUp, {0x10001u, 0x20010u, 0x800BF070u, 0x30005u}, {0x12342040u});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(g.field(0), 1u);
  EXPECT_EQ(g.field(2), 0u);
  EXPECT_EQ(g.field(4), 0x10u);
  EXPECT_EQ(g.field(6), 0x7777u) << "the level waits for the first step";
  EXPECT_EQ(g.field(8), 5u);
  EXPECT_EQ(g.field(10), 0x7777u);
  EXPECT_EQ(g.h.read32(kRecord + 12), 0x12342040u);
  EXPECT_EQ(g.h.read32(kRecord + 16), 0x800BF070u);
}

// Whole fades: per step the result, the level and the display flag.
TEST(GameGreyFade, FadesStepByStep) {
  struct Case {
    const char* what;
    uint32_t mode, step;
    std::vector<uint32_t> result, level, flag;
  } cases[] = {
      {"in", 1, 100, {1, 1, 1, 1, 0}, {255, 255, 155, 55, 0}, {0, 1, 1, 1, 1}},
      {"in, exactly to 0", 1, 255, {1, 1, 0}, {255, 255, 0}, {0, 1, 1}},
      {"in, step 0 holds", 1, 0, {1, 1, 1, 1}, {255, 255, 255, 255}, {0, 1, 1, 1}},
      {"in, a step past the sign", 1, 0x8000, {1, 1, 0}, {255, 255, 0}, {0, 1, 1}},
      {"out", 2, 100, {2, 2, 2, 0}, {0, 100, 200, 255}, {0x55, 0x55, 0x55, 0}},
      {"out, exactly to 255", 2, 255, {2, 0}, {0, 255}, {0x55, 0}},
      {"out, step 0 holds", 2, 0, {2, 2, 2}, {0, 0, 0}, {0x55, 0x55, 0x55}},
      {"out, a negative step falls", 2, 0xFF00, {2, 2, 2}, {0, 0xFF00, 0xFE00}, {0x55, 0x55, 0x55}},
      {"out, a large step", 2, 0x7F00, {2, 0}, {0, 255}, {0x55, 0}},
      {"other modes clear", 7, 100, {0}, {0}, {0x55}},
      {"off", 0, 100, {0}, {0}, {0x55}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig g;
    g.h.write16(kRecord + 6, 0x1234);
    g.h.write16(kRecord + 2, 0);
    ASSERT_TRUE(g.h.call(kSetUp, {c.mode, c.step, 0, 0}, {0}).completed);
    for (size_t n = 0; n < c.result.size(); n++) {
      SCOPED_TRACE(n + 1);
      const HwRun run = g.h.call(kStep);
      ASSERT_TRUE(run.completed);
      EXPECT_TRUE(run.kept.empty()) << run.kept[0];
      EXPECT_EQ(run.cpu.gpr[2], c.result[n]);
      EXPECT_EQ(g.field(6), c.level[n]);
      EXPECT_EQ(g.h.read16(kDisplayFlag), c.flag[n]);
      EXPECT_EQ(g.field(0), c.result[n]);
    }
    EXPECT_EQ(g.h.call(kGetMode).cpu.gpr[2], c.result.back());
  }
}

TEST(GameGreyFade, StepsSurviveRestarts) {
  for (uint32_t mode : {1u, 2u}) {
    for (uint32_t phase : {0u, 1u, 2u}) {
      SCOPED_TRACE(testing::Message() << mode << "/" << phase);
      Rig g;
      ASSERT_TRUE(g.h.call(kSetUp, {mode, 40, 0, 0}, {0}).completed);
      g.h.write16(kRecord + 2, phase);
      g.h.write16(kRecord + 6, 230);
      const auto report = g.h.call_restarting(kStep);
      EXPECT_GT(report.restarts, 0u);
      EXPECT_TRUE(report.differences.empty()) << report.differences[0];
    }
  }
}

TEST(GameGreyFade, DrawIsAGreyTileAtTheRecordsDepth) {
  constexpr uint32_t kContext = 0x80116000u, kBuffer = 0x80117000u, kTable = 0x80118000u;
  struct Case {
    uint32_t mode, level, flags;
    bool drawn;
  } cases[] = {{0, 100, 0x2040, false}, {1, 0x1C8, 0x12342040u, true}, {2, 0, 0x2020, true}, {9, 255, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Rig g;
    g.h.write32(kContext + 40, kBuffer);
    g.h.write32(kBuffer + 4, kTable);
    g.h.write16(kRecord + 0, c.mode);
    g.h.write16(kRecord + 6, c.level);
    g.h.write16(kRecord + 8, 9);
    g.h.write32(kRecord + 12, c.flags);
    g.h.write32(kRecord + 16, kContext);
    uint32_t flags_arg = 0;
    g.h.stub(kRectangle, [&](CPUState& cpu) { flags_arg = g.h.read32(cpu.gpr[29] + 32); });
    const HwRun run = g.h.call(kDraw, {0xDEAD, kRecord});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    ASSERT_EQ(run.calls.size(), c.drawn ? 1u : 0u);
    if (!c.drawn) continue;
    const auto& call = run.calls[0];
    EXPECT_EQ(call.a[0], kTable + 4 * 9);
    EXPECT_EQ(call.a[1], 0u);
    EXPECT_EQ(call.a[2], 0u);
    EXPECT_EQ(call.a[3], 320u);
    EXPECT_EQ(call.stack[0], 240u);
    for (int i = 1; i < 4; i++) EXPECT_EQ(call.stack[i], c.level & 0xFFu) << "the level's low byte";
    EXPECT_EQ(flags_arg, c.flags & 0xFFFFu);
  }
}

}  // namespace grey_fade_test
