// The coordinate hierarchy over the real compose and matrix routines: which
// node's cache a walk starts from (a current stamp, a changed node nearest
// the root, an unchanged chain), what it recomputes, caches and stamps, the
// frame stamp of 0 before the set-up, and the compose routines' rotation and
// translation into either operand.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace coordinate_hierarchy_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kCoordPath = 0x800E6E98u;
constexpr uint32_t kRoot = 0x80110000u, kMiddle = 0x80110100u, kNode = 0x80110200u, kOut = 0x80110400u;
constexpr uint32_t kLocal = 4, kWorld = 36, kParent = 72;

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> f = test_support::hw_part("game/graphics_library/coordinate_hierarchy");
  for (const HwFunction* m : test_support::hw_part("game/graphics_library/matrix_routines")) f.push_back(m);
  return f;
}

struct Matrix {
  int16_t m[9];
  int32_t t[3];
};

void write_matrix(HwHarness& h, uint32_t at, const Matrix& x) {
  for (uint32_t e = 0; e < 9; e++) h.write16(at + 2 * e, static_cast<uint16_t>(x.m[e]));
  h.write16(at + 18, 0);
  for (uint32_t i = 0; i < 3; i++) h.write32(at + 20 + 4 * i, static_cast<uint32_t>(x.t[i]));
}

Matrix read_matrix(HwHarness& h, uint32_t at) {
  Matrix x{};
  for (uint32_t e = 0; e < 9; e++) x.m[e] = static_cast<int16_t>(h.read16(at + 2 * e));
  for (uint32_t i = 0; i < 3; i++) x.t[i] = static_cast<int32_t>(h.read32(at + 20 + 4 * i));
  return x;
}

bool same(const Matrix& a, const Matrix& b) {
  for (uint32_t e = 0; e < 9; e++)
    if (a.m[e] != b.m[e]) return false;
  for (uint32_t i = 0; i < 3; i++)
    if (a.t[i] != b.t[i]) return false;
  return true;
}

Matrix translation(int32_t x, int32_t y, int32_t z) { return {{4096, 0, 0, 0, 4096, 0, 0, 0, 4096}, {x, y, z}}; }

// A node: stamp, local and cached world matrices, parent.
void node(HwHarness& h, uint32_t at, uint32_t stamp, const Matrix& local, const Matrix& world, uint32_t parent) {
  h.write32(at, stamp);
  write_matrix(h, at + kLocal, local);
  write_matrix(h, at + kWorld, world);
  h.write32(at + 68, 0xEEEEEEEEu);
  h.write32(at + kParent, parent);
}

// Root (1, 0, 0), middle (0, 10, 0), node (0, 0, 100) locally; their caches
// hold other translations, so which matrix the walk used shows.
void chain(HwHarness& h, uint32_t root_stamp, uint32_t middle_stamp, uint32_t node_stamp) {
  node(h, kRoot, root_stamp, translation(1, 0, 0), translation(2, 0, 0), 0);
  node(h, kMiddle, middle_stamp, translation(0, 10, 0), translation(3, 30, 0), kRoot);
  node(h, kNode, node_stamp, translation(0, 0, 100), translation(4, 40, 400), kMiddle);
}

TEST(GfxCoordHierarchy, AWalkStartsFromTheTrustedMatrixNearestTheNode) {
  constexpr uint32_t S = 5;
  struct Case {
    const char* what;
    uint32_t root, middle, node;
    Matrix out;
    uint32_t stamps[3];  // root, middle, node after the walk
    Matrix worlds[3];
    uint32_t composes;
  } const cases[] = {
      {"an unchanged chain: the node's cache", 3, 3, 3, translation(4, 40, 400), {3, 3, 3},
       {translation(2, 0, 0), translation(3, 30, 0), translation(4, 40, 400)}, 0},
      {"the middle changed: from the root's cache", 3, 0, 3, translation(2, 10, 100), {3, S, S},
       {translation(2, 0, 0), translation(2, 10, 0), translation(2, 10, 100)}, 2},
      {"node and middle changed: the one nearest the root decides", 3, 0, 0, translation(2, 10, 100), {3, S, S},
       {translation(2, 0, 0), translation(2, 10, 0), translation(2, 10, 100)}, 2},
      {"only the node changed: from the middle's cache", 3, 3, 0, translation(3, 30, 100), {3, 3, S},
       {translation(2, 0, 0), translation(3, 30, 0), translation(3, 30, 100)}, 1},
      {"the root changed: from its local matrix", 0, 3, 3, translation(1, 10, 100), {S, S, S},
       {translation(1, 0, 0), translation(1, 10, 0), translation(1, 10, 100)}, 2},
      {"the node is current: its cache", 3, 0, S, translation(4, 40, 400), {3, 0, S},
       {translation(2, 0, 0), translation(3, 30, 0), translation(4, 40, 400)}, 0},
      {"the middle is current: from its cache", 0, S, 3, translation(3, 30, 100), {0, S, S},
       {translation(2, 0, 0), translation(3, 30, 0), translation(3, 30, 100)}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    h.write32(kCoordStamp, S);
    chain(h, c.root, c.middle, c.node);
    const HwRun run = h.call(kCoordWorldMatrix, {kNode, kOut});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_TRUE(same(read_matrix(h, kOut), c.out));
    const uint32_t nodes[3] = {kRoot, kMiddle, kNode};
    for (uint32_t k = 0; k < 3; k++) {
      EXPECT_EQ(h.read32(nodes[k]), c.stamps[k]) << k;
      EXPECT_TRUE(same(read_matrix(h, nodes[k] + kWorld), c.worlds[k])) << k;
      EXPECT_TRUE(same(read_matrix(h, nodes[k] + kLocal), k == 0   ? translation(1, 0, 0)
                                                        : k == 1 ? translation(0, 10, 0)
                                                                 : translation(0, 0, 100)))
          << k;
    }
    // The compositions, root side first, each out := out o local.
    std::vector<uint32_t> composed;
    for (const auto& call : run.calls)
      if (call.target == kComposeIntoFirst) {
        EXPECT_EQ(call.a[0], kOut);
        composed.push_back(call.a[1]);
      }
    ASSERT_EQ(composed.size(), c.composes);
    if (c.composes == 2) {
      EXPECT_EQ(composed, (std::vector<uint32_t>{kMiddle + kLocal, kNode + kLocal}));
    }
    if (c.composes == 1) {
      EXPECT_EQ(composed[0], kNode + kLocal);
    }
  }
}

TEST(GfxCoordHierarchy, TheWalkRecordsTheChainItMet) {
  HwHarness h(all());
  h.write32(kCoordStamp, 9);
  for (uint32_t k = 0; k < 4; k++) h.write32(kCoordPath + 4 * k, 0xDDDDDDDDu);
  chain(h, 0, 3, 9);  // the node is current: the walk reads nothing above it
  ASSERT_TRUE(h.call(kCoordWorldMatrix, {kNode, kOut}).completed);
  EXPECT_EQ(h.read32(kCoordPath), kNode);
  EXPECT_EQ(h.read32(kCoordPath + 4), 0xDDDDDDDDu);
  chain(h, 3, 3, 3);
  ASSERT_TRUE(h.call(kCoordWorldMatrix, {kNode, kOut}).completed);
  EXPECT_EQ(h.read32(kCoordPath), kNode);
  EXPECT_EQ(h.read32(kCoordPath + 4), kMiddle);
  EXPECT_EQ(h.read32(kCoordPath + 8), kRoot);
  EXPECT_EQ(h.read32(kCoordPath + 12), 0xDDDDDDDDu);
  chain(h, 3, 0, 0);
  const auto report = h.call_restarting(kCoordWorldMatrix, {kNode, kOut});
  EXPECT_GT(report.restarts, 2u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(GfxCoordHierarchy, ASingleRootIsRecomputedOnlyWhenChangedOrCurrent) {
  struct Case {
    uint32_t S, stamp;
    bool recomputed;
  } const cases[] = {{5, 0, true}, {5, 5, true}, {5, 4, false}, {0, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stamp);
    HwHarness h(all());
    h.write32(kCoordStamp, c.S);
    node(h, kRoot, c.stamp, translation(1, 0, 0), translation(2, 0, 0), 0);
    const HwRun run = h.call(kCoordWorldMatrix, {kRoot, kOut});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(same(read_matrix(h, kOut), c.recomputed ? translation(1, 0, 0) : translation(2, 0, 0)));
    EXPECT_TRUE(same(read_matrix(h, kRoot + kWorld), c.recomputed ? translation(1, 0, 0) : translation(2, 0, 0)));
    EXPECT_EQ(h.read32(kRoot), c.recomputed ? c.S : c.stamp);
    EXPECT_TRUE(run.calls.empty());
  }
}

TEST(GfxCoordHierarchy, BeforeTheSetUpAZeroStampIsCurrentBelowTheRoot) {
  HwHarness h(all());
  h.write32(kCoordStamp, 0);
  chain(h, 7, 7, 0);
  ASSERT_TRUE(h.call(kCoordWorldMatrix, {kNode, kOut}).completed);
  EXPECT_TRUE(same(read_matrix(h, kOut), translation(4, 40, 400)));
}

// A o B with the real matrix routines: rotation A.R B.R, translation A.R B.t + A.t.
TEST(GfxCoordHierarchy, TheComposeRoutinesLeaveAoBInEitherOperand) {
  constexpr uint32_t kA = 0x80111000u, kB = 0x80111100u;
  const Matrix a{{0, -4096, 0, 4096, 0, 0, 0, 0, 2048}, {100, -200, 300}};  // a quarter turn about z, z halved
  const Matrix b{{4096, 0, 0, 0, 4096, 0, 0, 0, 4096}, {1, 2, 3}};
  const Matrix a_b{{0, -4096, 0, 4096, 0, 0, 0, 0, 2048}, {100 - 2, -200 + 1, 300 + 1}};
  for (bool into_first : {true, false}) {
    SCOPED_TRACE(into_first);
    HwHarness h(all());
    write_matrix(h, kA, a);
    write_matrix(h, kB, b);
    const HwRun run = h.call(into_first ? kComposeIntoFirst : kComposeIntoSecond, {kA, kB});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_TRUE(same(read_matrix(h, into_first ? kA : kB), a_b));
    EXPECT_TRUE(same(read_matrix(h, into_first ? kB : kA), into_first ? b : a));
    // The product vector on the stack, from the other operand's translation.
    ASSERT_EQ(run.calls.size(), 2u);
    EXPECT_EQ(run.calls[0].target, kMatrixTimesLongVector);
    EXPECT_EQ(run.calls[0].a[0], kA);
    EXPECT_EQ(run.calls[0].a[1], kB + 20);
    EXPECT_EQ(run.calls[0].a[2], HwHarness::kStackTop - 48 + 16);
    EXPECT_EQ(run.calls[1].target, into_first ? kMatrixProductIntoLeft : kMatrixProductIntoRight);
    // The 2048 entry's product has its sign in the pad halfword: 0.
    EXPECT_EQ(h.read16((into_first ? kA : kB) + 18), 0u);
  }
}

}  // namespace coordinate_hierarchy_test
