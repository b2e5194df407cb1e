// The node transform: an identity parent, a general parent against the
// reference products (node, output and GTE), the world translation's low
// halves in the screen translation, parent-then-child order, saturation, the
// bytes left alone, and restarts.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/generated/game/engine_3d/matrix_reference.h"
#include "tests/support/hw_harness.h"

namespace node_transform_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace matrix_reference;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kOut = 0x80110000u, kNode = 0x80110100u, kParentNode = 0x80110200u, kChild = 0x80110300u;
constexpr uint32_t kAngles = 0x80110400u, kPosition = 0x80110410u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/engine_3d/node_transform"); }

const M3 kIdentity{4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
// V: x halved, a tilt; L: a permutation; R: a quarter turn about z.
const M3 kV{2048, 0, 0, 0, 4096, 100, 0, -100, 4096};
const int32_t kVt[3] = {1000, -2000, 300000};
const M3 kL{0, 4096, 0, 0, 0, 4096, 4096, 0, 0};
const M3 kR{0, -4096, 0, 4096, 0, 0, 0, 0, 4096};

// The scene, a node whose parent is at `parent`, the local rotation the
// angle routine gives, the position.
void scene(HwHarness& h, const M3& r, const int16_t (&p)[3]) {
  write_matrix(h, kWorldScreenMatrix, kV, kVt);
  write_matrix(h, kLightDirectionMatrix, kL, {0, 0, 0});
  for (uint32_t a = 0; a < 0x400; a += 4) h.write32(kOut + a, 0xEEEEEEEEu);
  for (uint32_t i = 0; i < 3; i++) h.write16(kPosition + 2 * i, static_cast<uint16_t>(p[i]));
  M3 rc{};
  std::copy(r, r + 9, rc);
  h.stub(kRotationFromAngles, [rc](CPUState& c) {
    for (uint32_t e = 0; e < 9; e++) c.write_half(c.gpr[a1] + 2 * e, static_cast<uint32_t>(rc[e]) & 0xFFFFu);
    c.gpr[v0] = c.gpr[a1];
  });
}
void node(HwHarness& h, uint32_t at, uint32_t parent) {
  for (uint32_t a = 0; a < 76; a += 4) h.write32(at + a, 0xA5A5A5A5u);
  h.write32(at + 72, parent);
}

HwRun update(HwHarness& h, uint32_t at) { return h.call(kNodeTransformLit, {kOut, at, kAngles, kPosition}); }

// What the node and the output must hold for parent world (P, Pt).
void expect_all(HwHarness& h, const HwRun& run, uint32_t at, const M3& p, const int32_t (&pt)[3], const M3& r,
                const int16_t (&pos)[3]) {
  M3 w{}, screen{}, light{};
  product(p, r, w);
  product(kV, w, screen);
  product(kL, w, light);
  const int32_t pv[3] = {pos[0], pos[1], pos[2]};
  int32_t wt[3], low[3];
  for (int i = 0; i < 3; i++) {
    wt[i] = static_cast<int32_t>(transformed(p, pt, pv, i));
    low[i] = static_cast<int16_t>(wt[i]);
  }
  M3 got{};
  read_rotation(h, at + 4, got);
  for (int e = 0; e < 9; e++) EXPECT_EQ(got[e], r[e]) << "local " << e;
  read_rotation(h, at + 36, got);
  for (int e = 0; e < 9; e++) EXPECT_EQ(got[e], w[e]) << "world " << e;
  for (int i = 0; i < 3; i++) EXPECT_EQ(h.read32(at + 56 + 4 * i), static_cast<uint32_t>(wt[i])) << "world t" << i;
  read_rotation(h, kOut, got);
  for (int e = 0; e < 9; e++) EXPECT_EQ(got[e], screen[e]) << "screen " << e;
  for (int i = 0; i < 3; i++) EXPECT_EQ(h.read32(kOut + 20 + 4 * i), transformed(kV, kVt, low, i)) << "screen t" << i;
  read_rotation(h, kOut + 32, got);
  for (int e = 0; e < 9; e++) EXPECT_EQ(got[e], light[e]) << "light " << e;
  expect_regs(run.cpu, 0, screen, "rotation");
  for (int i = 0; i < 3; i++) EXPECT_EQ(run.cpu.cop2_ctrl[5 + i], transformed(kV, kVt, low, i)) << i;
  expect_regs(run.cpu, 8, light, "light matrix");
}

TEST(Engine3dNodeTransform, IdentityParentAndGeneralParent) {
  struct Case {
    const char* what;
    M3 p;
    int32_t pt[3];
    const M3* r;
  } const cases[] = {
      {"identity", {4096, 0, 0, 0, 4096, 0, 0, 0, 4096}, {0, 0, 0}, &kIdentity},
      {"general", {4096, 0, 0, 0, 0, -4096, 0, 4096, 0}, {10, 20, 30}, &kR},
      // World x = 65541: its low half 5 takes part in the screen translation.
      {"wide world translation", {4096, 0, 0, 0, 4096, 0, 0, 0, 4096}, {65541 - 7, -70000, 3}, &kR},
      {"saturating", {32767, 32767, 0, -32768, -32768, 0, 0, 0, 4096}, {0, 0, 0}, &kIdentity},
  };
  const int16_t pos[3] = {7, -9, 11};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    scene(h, *c.r, pos);
    node(h, kParentNode, 0);
    write_matrix(h, kParentNode + 36, c.p, c.pt);
    node(h, kNode, kParentNode);
    const std::vector<uint8_t> parent_before = h.read_bytes(kParentNode, 76);
    const HwRun run = update(h, kNode);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].a[0], kAngles);
    EXPECT_EQ(run.calls[0].a[1], kNode + 4);
    EXPECT_EQ(run.calls[0].ra, 0x80076174u);
    expect_all(h, run, kNode, c.p, c.pt, *c.r, pos);
    if (c.r == &kIdentity && c.pt[0] == 0 && c.p[1] == 0) {
      for (int i = 0; i < 3; i++) EXPECT_EQ(h.read32(kNode + 56 + 4 * i), static_cast<uint32_t>(pos[i]));
    }
    // Bytes the routine leaves alone.
    EXPECT_EQ(h.read32(kNode), 0xA5A5A5A5u);
    for (uint32_t a = 22; a < 36; a += 2) EXPECT_EQ(h.read16(kNode + a), 0xA5A5u) << a;
    EXPECT_EQ(h.read16(kNode + 54), 0xA5A5u);
    EXPECT_EQ(h.read32(kNode + 68), 0xA5A5A5A5u);
    EXPECT_EQ(h.read32(kNode + 72), kParentNode);
    EXPECT_EQ(h.read16(kOut + 18), 0xEEEEu);
    EXPECT_EQ(h.read16(kOut + 50), 0xEEEEu);
    EXPECT_EQ(h.read32(kOut + 52), 0xEEEEEEEEu);
    EXPECT_EQ(h.read_bytes(kParentNode, 76), parent_before);
  }
}

TEST(Engine3dNodeTransform, ParentThenChild) {
  const int16_t pos[3] = {100, 0, 0};
  for (bool parent_first : {true, false}) {
    SCOPED_TRACE(parent_first);
    HwHarness h(all());
    scene(h, kR, pos);
    node(h, kNode, 0);  // the root's parent: an identity at kParentNode + 36
    write_matrix(h, kParentNode + 36, kIdentity, {0, 0, 0});
    h.write32(kNode + 72, kParentNode);
    write_matrix(h, kNode + 36, kIdentity, {1, 2, 3});  // the parent's previous world
    node(h, kChild, kNode);
    if (parent_first) {
      ASSERT_TRUE(update(h, kNode).completed);
    }
    ASSERT_TRUE(update(h, kChild).completed);
    // The parent's world after its update: R, moved by the position (100, 0, 0).
    M3 parent_world{};
    int32_t parent_t[3] = {1, 2, 3};
    if (parent_first) {
      std::copy(kR, kR + 9, parent_world);
      parent_t[0] = 100;
      parent_t[1] = parent_t[2] = 0;
    } else {
      std::copy(kIdentity, kIdentity + 9, parent_world);
    }
    M3 want{};
    product(parent_world, kR, want);
    M3 got{};
    read_rotation(h, kChild + 36, got);
    for (int e = 0; e < 9; e++) EXPECT_EQ(got[e], want[e]) << e;
    const int32_t pv[3] = {pos[0], pos[1], pos[2]};
    for (int i = 0; i < 3; i++)
      EXPECT_EQ(h.read32(kChild + 56 + 4 * i), transformed(parent_world, parent_t, pv, i)) << i;
  }
}

TEST(Engine3dNodeTransform, Restarts) {
  const int16_t pos[3] = {7, -9, 11};
  HwHarness h(all());
  scene(h, kR, pos);
  node(h, kParentNode, 0);
  write_matrix(h, kParentNode + 36, kV, {5, 6, 7});
  node(h, kNode, kParentNode);
  const auto report = h.call_restarting(kNodeTransformLit, {kOut, kNode, kAngles, kPosition});
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace node_transform_test
