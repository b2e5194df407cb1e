// The flat-lit emitters: an accepted triangle's packet and link, the drops
// (GTE error, facing away, degenerate, black) and what they leave, the remap
// rules byte by byte (the worked examples, wrapped values, a zero divisor),
// the depth slot and its shift, two packets in one entry, an empty list.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/generated/game/engine_3d/lit_triangle_fixture.h"
#include "tests/support/hw_harness.h"

namespace flat_lit_triangles_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace lit_triangle_fixture;
using test_support::HwHarness;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/engine_3d/flat_lit_triangles"); }

struct Emitter {
  const char* name;
  uint32_t entry;
  bool ramp;
};
constexpr Emitter kRampEmitter{"ramp", kEmitFlatRampTriangles, true};
constexpr Emitter kBandEmitter{"band", kEmitFlatBandTriangles, false};

// Record k: normal index, vertex indices; texture words from k.
void record(HwHarness& h, uint32_t k, uint32_t normal, uint32_t i0, uint32_t i1, uint32_t i2) {
  const uint32_t at = kRecords + 24 * k;
  h.write32(at, 0xDEADBEEFu);
  h.write32(at + 4, 0x11223344u + k);
  h.write32(at + 8, 0x55667788u + k);
  h.write32(at + 12, 0x99AABBCCu + k);
  h.write16(at + 16, normal);
  h.write16(at + 18, i0);
  h.write16(at + 20, i1);
  h.write16(at + 22, i2);
}

HwRun emit(HwHarness& h, const Emitter& e, uint32_t count, uint32_t shift = 0) {
  return h.call(e.entry, {kRecords, kVertices, kNormals, kPackets}, {count, shift, kDescriptor, 0x0BADF00Du});
}

// The usual parameters of each rule, and the lit colour that maps to (255, 127, 0) under them.
void usual(HwHarness& h, const Emitter& e) {
  if (e.ramp)
    ramp(h, 200, 40, 255);
  else
    band(h, 128, 64, 255);
}
Colour usual_lit(const Emitter& e) { return e.ramp ? Colour{250, 120, 30} : Colour{128, 96, 30}; }

TEST(Engine3dFlatLitTriangles, AnAcceptedTrianglesPacketAndLink) {
  for (const Emitter& e : {kRampEmitter, kBandEmitter}) {
    SCOPED_TRACE(e.name);
    HwHarness h(all());
    scene(h, usual_lit(e));
    usual(h, e);
    record(h, 0, 3, 0, 1, 2);
    const HwRun run = emit(h, e, 1);
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), kPackets + 32);
    const uint32_t slot = kSz >> 2;
    EXPECT_EQ(h.read32(kPackets), 0x07000000u | (entry_initial(slot) & 0xFFFFFFu));
    EXPECT_EQ(h.read32(kPackets + 4), 0x26007FFFu);  // remapped (255, 127, 0), command 0x26
    EXPECT_EQ(h.read32(kPackets + 8), screen(0, 0));
    EXPECT_EQ(h.read32(kPackets + 12), 0x11223344u);
    EXPECT_EQ(h.read32(kPackets + 16), screen(10, 0));
    EXPECT_EQ(h.read32(kPackets + 20), 0x55667788u);
    EXPECT_EQ(h.read32(kPackets + 24), screen(0, 10));
    EXPECT_EQ(h.read32(kPackets + 28), 0x99AABBCCu);
    EXPECT_EQ(h.read32(kTable + 4 * slot), kPackets & 0xFFFFFFu);
    EXPECT_EQ(h.read32(kTable + 4 * slot - 4), entry_initial(slot - 1));
    EXPECT_EQ(h.read32(kTable + 4 * slot + 4), entry_initial(slot + 1));
    EXPECT_EQ(h.read32(kDescriptor), 0xDDDDDDDDu);
  }
}

TEST(Engine3dFlatLitTriangles, DroppedTrianglesLeaveTheirWords) {
  struct Case {
    const char* what;
    uint32_t i0, i1, i2;
    bool black;
    bool lit;  // reached the lighting: the colour word is written
  } const cases[] = {
      {"facing away", 0, 2, 1, false, false},
      {"degenerate (MAC0 = 0)", 0, 1, 5, false, false},
      {"behind the eye", 6, 1, 2, false, false},
      {"black after the remap", 0, 1, 2, true, true},
  };
  for (const Emitter& e : {kRampEmitter, kBandEmitter}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(e.name) + ": " + c.what);
      HwHarness h(all());
      scene(h, usual_lit(e));
      if (!c.black) usual(h, e);  // else all-zero parameters: every byte 0
      record(h, 0, 1, c.i0, c.i1, c.i2);
      for (uint32_t k = 0; k < 8; k++) h.write32(kPackets + 4 * k, 0xC0C0C0C0u);
      const HwRun run = emit(h, e, 1);
      ASSERT_TRUE(run.completed);
      EXPECT_EQ(run.reg(v0), kPackets);
      for (uint32_t k = 0; k < 128; k++) ASSERT_EQ(h.read32(kTable + 4 * k), entry_initial(k)) << k;
      EXPECT_EQ(h.read32(kPackets), 0xC0C0C0C0u);
      EXPECT_EQ(h.read32(kPackets + 8), run.cpu.cop2_data[12]);  // the positions stay
      EXPECT_EQ(h.read32(kPackets + 24), run.cpu.cop2_data[14]);
      EXPECT_EQ(h.read32(kPackets + 4), c.lit ? 0x5A000000u : 0xC0C0C0C0u);
      EXPECT_EQ(h.read32(kPackets + 12), 0xC0C0C0C0u);
    }
  }
}

// One lit colour through a rule: the packet's three bytes.
uint32_t remapped(const Emitter& e, Colour lit, void (*params)(HwHarness&)) {
  HwHarness h(all());
  scene(h, lit);
  params(h);
  record(h, 0, 0, 0, 1, 2);
  const HwRun run = emit(h, e, 1);
  EXPECT_TRUE(run.completed);
  return run.reg(v0) == kPackets ? 0u : h.read32(kPackets + 4) & 0xFFFFFFu;
}

uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

TEST(Engine3dFlatLitTriangles, TheRulesByteByByte) {
  struct Case {
    const char* what;
    const Emitter* e;
    void (*params)(HwHarness&);
    Colour lit;
    uint32_t want;
  } const cases[] = {
      {"ramp low end", &kRampEmitter, [](HwHarness& h) { ramp(h, 200, 40, 255); }, {40, 41, 120}, rgb(0, 1, 127)},
      {"ramp high end", &kRampEmitter, [](HwHarness& h) { ramp(h, 200, 40, 255); }, {199, 200, 255}, rgb(253, 255, 255)},
      {"ramp full above a byte", &kRampEmitter, [](HwHarness& h) { ramp(h, 200, 40, 300); }, {199, 200, 0},
       rgb(298 & 0xFF, 0x2C, 0)},
      // 255 x 300 = 76500 kept as 10964: (10964 - 255 x 150) / 300 = -90.
      {"ramp wrapped product", &kRampEmitter, [](HwHarness& h) { ramp(h, 340, 40, 255); }, {190, 0, 0},
       rgb(0xA6, 0, 0)},
      {"band", &kBandEmitter, [](HwHarness& h) { band(h, 128, 64, 255); }, {128, 96, 160}, rgb(255, 127, 127)},
      {"band edges", &kBandEmitter, [](HwHarness& h) { band(h, 128, 64, 255); }, {64, 192, 255}, 0},
      // Width 0 and a distance of -32768: the division by zero gives -1.
      {"band zero divisor", &kBandEmitter, [](HwHarness& h) { band(h, 32768, 0, 1); }, {0, 5, 0}, rgb(255, 0, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(remapped(*c.e, c.lit, c.params), c.want);
  }
}

TEST(Engine3dFlatLitTriangles, SlotsShiftsAndChains) {
  for (const Emitter& e : {kRampEmitter, kBandEmitter}) {
    SCOPED_TRACE(e.name);
    HwHarness h(all());
    scene(h, usual_lit(e));
    usual(h, e);
    record(h, 0, 0, 0, 1, 2);
    record(h, 1, 0, 0, 2, 1);  // facing away: dropped between the two
    record(h, 2, 0, 0, 3, 4);  // MAC0 = 1: emitted
    const HwRun run = emit(h, e, 3, 33);  // shifts by 1
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), kPackets + 64);
    const uint32_t slot = (kSz >> 2) >> 1;
    // Newest first: the entry holds the second packet, whose tag holds the first.
    EXPECT_EQ(h.read32(kTable + 4 * slot), (kPackets + 32) & 0xFFFFFFu);
    EXPECT_EQ(h.read32(kPackets + 32), 0x07000000u | (kPackets & 0xFFFFFFu));
    EXPECT_EQ(h.read32(kPackets), 0x07000000u | (entry_initial(slot) & 0xFFFFFFu));
    EXPECT_EQ(h.read32(kPackets + 44), 0x11223344u + 2);
    EXPECT_EQ(h.read32(kPackets + 32 + 24), screen(1, 1));
    const auto report = h.call_restarting(e.entry, {kRecords, kVertices, kNormals, kPackets},
                                          {3, 33, kDescriptor, 0x0BADF00Du});
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

TEST(Engine3dFlatLitTriangles, AnEmptyListWritesNothing) {
  for (const Emitter& e : {kRampEmitter, kBandEmitter}) {
    HwHarness h(all());
    scene(h, usual_lit(e));
    usual(h, e);
    record(h, 0, 0, 0, 1, 2);
    h.write32(kPackets, 0xC0C0C0C0u);
    const HwRun run = emit(h, e, 0);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), kPackets);
    EXPECT_EQ(h.read32(kPackets), 0xC0C0C0C0u);
    EXPECT_EQ(h.read32(kTable + 4 * (kSz >> 2)), entry_initial(kSz >> 2));
  }
}

}  // namespace flat_lit_triangles_test
