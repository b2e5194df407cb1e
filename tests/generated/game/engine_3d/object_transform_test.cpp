// The four object transform members against a reference of their products:
// the GTE rotation, translation and light matrix each leaves, the calls and
// their arguments, the rotation's saturation, a zero scale, and the scaled
// members with unit scale equal to their unscaled twins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/generated/game/engine_3d/matrix_reference.h"
#include "tests/support/hw_harness.h"

namespace object_transform_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kPosition = 0x80110000u, kAngles = 0x80110010u, kScale = 0x80110020u;

using namespace matrix_reference;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/engine_3d/object_transform"); }

void expect_regs(const HwRun& run, uint32_t first, const M3& m, const char* what) {
  matrix_reference::expect_regs(run.cpu, first, m, what);
}

struct Scene {
  M3 v, l, r;
  int32_t vt[3];
  int16_t p[3];
  int32_t s[3];
};

// Column c of m times s[c], >> 12, low 16 bits: what the scale routine does.
void scale_stub(CPUState& c) {
  const uint32_t m = c.gpr[a0], s = c.gpr[a1];
  for (uint32_t row = 0; row < 3; row++)
    for (uint32_t col = 0; col < 3; col++) {
      const int32_t e = static_cast<int16_t>(c.read_half(m + 6 * row + 2 * col));
      const int32_t f = static_cast<int32_t>(c.read_word(s + 4 * col));
      c.write_half(m + 6 * row + 2 * col, static_cast<uint32_t>((static_cast<int64_t>(e) * f) >> 12) & 0xFFFFu);
    }
  c.gpr[v0] = m;
}

struct Member {
  const char* name;
  uint32_t entry;
  bool lit, scaled;
};
constexpr Member kMembers[] = {{"plain", kObjectTransform, false, false},
                               {"lit", kObjectTransformLit, true, false},
                               {"scaled", kObjectTransformScaled, false, true},
                               {"lit and scaled", kObjectTransformLitScaled, true, true}};

HwRun run_member(HwHarness& h, const Member& m, const Scene& sc) {
  write_matrix(h, kWorldScreenMatrix, sc.v, sc.vt);
  write_matrix(h, kLightDirectionMatrix, sc.l, {0x0BAD, 0x0BAD, 0x0BAD});
  for (uint32_t i = 0; i < 3; i++) {
    h.write16(kPosition + 2 * i, static_cast<uint16_t>(sc.p[i]));
    h.write32(kScale + 4 * i, static_cast<uint32_t>(sc.s[i]));
  }
  for (uint32_t k = 0; k < 32; k++) h.cpu().cop2_ctrl[k] = 0x100u + k;  // values every register keeps as written
  h.stub(kRotationFromAngles, [sc](CPUState& c) {
    for (uint32_t e = 0; e < 9; e++) c.write_half(c.gpr[a1] + 2 * e, static_cast<uint32_t>(sc.r[e]) & 0xFFFFu);
    c.gpr[v0] = c.gpr[a1];
  });
  h.stub(kScaleMatrixColumns, scale_stub);
  return m.scaled ? h.call(m.entry, {kPosition, kAngles, kScale}) : h.call(m.entry, {kPosition, kAngles});
}

void expect_member(const Member& m, const Scene& sc) {
  SCOPED_TRACE(m.name);
  HwHarness h(all());
  const HwRun run = run_member(h, m, sc);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  // The calls: R onto the stack, then the product matrix and the scale vector.
  ASSERT_EQ(run.calls.size(), m.scaled ? 2u : 1u);
  EXPECT_EQ(run.calls[0].target, kRotationFromAngles);
  EXPECT_EQ(run.calls[0].a[0], kAngles);
  const uint32_t r_at = run.calls[0].a[1];
  EXPECT_EQ(r_at, run.calls[0].sp + 16);
  if (m.scaled) {
    EXPECT_EQ(run.calls[1].target, kScaleMatrixColumns);
    EXPECT_EQ(run.calls[1].a[1], kScale);
    EXPECT_EQ(run.calls[1].a[0], r_at + 32);
  }
  M3 want{};
  product(sc.v, sc.r, want);
  if (m.scaled)
    for (int e = 0; e < 9; e++)
      want[e] = static_cast<int16_t>(static_cast<uint32_t>((static_cast<int64_t>(want[e]) * sc.s[e % 3]) >> 12));
  expect_regs(run, 0, want, "rotation");
  const int32_t p[3] = {sc.p[0], sc.p[1], sc.p[2]};
  for (int i = 0; i < 3; i++) EXPECT_EQ(run.cpu.cop2_ctrl[5 + i], transformed(sc.v, sc.vt, p, i)) << "translation " << i;
  if (m.lit) {
    M3 light{};
    product(sc.l, sc.r, light);
    expect_regs(run, 8, light, "light matrix");
  } else {
    for (uint32_t k = 8; k < 13; k++) EXPECT_EQ(run.cpu.cop2_ctrl[k], 0x100u + k) << k;
  }
  for (uint32_t k = 13; k < 31; k++) EXPECT_EQ(run.cpu.cop2_ctrl[k], 0x100u + k) << k;
}

// V: a half-scaled x row and a translation; L: a permutation; R: a quarter
// turn about z with a small tilt.
const Scene kScene{{2048, 0, 0, 0, 4096, 100, 0, -100, 4096},
                   {0, 4096, 0, 0, 0, 4096, 4096, 0, 0},
                   {0, -4096, 0, 4096, 0, 0, 0, 0, 4096},
                   {1000, -2000, 300000},
                   {100, -200, 300},
                   {8192, 2048, 4096}};

TEST(Engine3dObjectTransform, EachMemberLeavesItsProducts) {
  for (const Member& m : kMembers) expect_member(m, kScene);
}

TEST(Engine3dObjectTransform, EdgeScenes) {
  Scene identity = kScene;
  const M3 one{4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
  std::copy(one, one + 9, identity.r);
  Scene origin = kScene;
  origin.p[0] = origin.p[1] = origin.p[2] = 0;
  Scene zero_axis = kScene;
  zero_axis.s[1] = 0;
  // Products beyond 16 bits saturate in the rotation; the translation is a
  // full word (V's translation near the top of the range plus a product).
  Scene saturating = kScene;
  const M3 big{32767, 32767, 0, -32768, -32768, 0, 0, 0, 4096};
  std::copy(big, big + 9, saturating.v);
  const M3 half_turns{4096, 0, 0, 4096, 4096, 0, 0, 0, 4096};
  std::copy(half_turns, half_turns + 9, saturating.r);
  saturating.vt[0] = 0x12345678;
  saturating.p[0] = 32767;
  for (const Scene* sc : {&identity, &origin, &zero_axis, &saturating})
    for (const Member& m : kMembers) expect_member(m, *sc);
  // With R the identity the rotation is V's and the light matrix L's.
  HwHarness h(all());
  const HwRun run = run_member(h, kMembers[1], identity);
  expect_regs(run, 0, identity.v, "identity rotation");
  expect_regs(run, 8, identity.l, "identity light");
}

TEST(Engine3dObjectTransform, UnitScaleMatchesTheUnscaledTwin) {
  Scene unit = kScene;
  unit.s[0] = unit.s[1] = unit.s[2] = 4096;
  for (int lit = 0; lit < 2; lit++) {
    uint32_t twin[13] = {}, scaled[13] = {};
    {
      HwHarness h(all());
      const HwRun run = run_member(h, kMembers[lit], unit);
      std::copy(run.cpu.cop2_ctrl, run.cpu.cop2_ctrl + 13, twin);
    }
    {
      HwHarness h(all());
      const HwRun run = run_member(h, kMembers[2 + lit], unit);
      std::copy(run.cpu.cop2_ctrl, run.cpu.cop2_ctrl + 13, scaled);
    }
    for (int k = 0; k < 13; k++) EXPECT_EQ(scaled[k], twin[k]) << "lit " << lit << " register " << k;
  }
}

TEST(Engine3dObjectTransform, Restarts) {
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.name);
    HwHarness h(all());
    run_member(h, m, kScene);
    const auto report = m.scaled ? h.call_restarting(m.entry, {kPosition, kAngles, kScale})
                                 : h.call_restarting(m.entry, {kPosition, kAngles});
    EXPECT_GT(report.restarts, 0u);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

}  // namespace object_transform_test
