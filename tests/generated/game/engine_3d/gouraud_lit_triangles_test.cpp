// The Gouraud-lit emitters: an accepted triangle's packet (three remapped
// colours, the code byte kept at +19 and +31) and link, one non-zero byte
// enough, the drops and what they leave, the worked slot and link values, a
// count that wraps the end, and the two passes of a model into one entry.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/generated/game/engine_3d/lit_triangle_fixture.h"
#include "tests/support/hw_harness.h"

namespace gouraud_lit_triangles_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace lit_triangle_fixture;
using test_support::HwHarness;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/engine_3d/gouraud_lit_triangles"); }

struct Emitter {
  const char* name;
  uint32_t entry;
  bool ramp;
};
constexpr Emitter kRampEmitter{"ramp", kEmitGouraudRampTriangles, true};
constexpr Emitter kBandEmitter{"band", kEmitGouraudBandTriangles, false};

uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

// The fixture's scene with the light directions and light colours made
// identities and no background: normal (32 r, 32 g, 32 b) lights to (r, g, b).
// Normals 0, 1, 2 light to the three colours given.
void lit_by_normals(HwHarness& h, const Colour (&c)[3]) {
  scene(h, {0, 0, 0});
  CPUState& cpu = h.cpu();
  for (uint32_t base : {8u, 16u}) {
    cpu.cop2_ctrl[base] = 0x1000;
    cpu.cop2_ctrl[base + 2] = 0x1000;
    cpu.cop2_ctrl[base + 4] = 0x1000;
  }
  for (uint32_t i = 0; i < 3; i++) {
    h.write16(kNormals + 8 * i, 32 * c[i].r);
    h.write16(kNormals + 8 * i + 2, 32 * c[i].g);
    h.write16(kNormals + 8 * i + 4, 32 * c[i].b);
  }
}

void record(HwHarness& h, uint32_t k, uint32_t i0, uint32_t i1, uint32_t i2) {
  const uint32_t at = kRecords + 28 * k;
  h.write32(at, 0xDEADBEEFu);
  h.write32(at + 4, 0x11223344u + k);
  h.write32(at + 8, 0x55667788u + k);
  h.write32(at + 12, 0x99AABBCCu + k);
  const uint32_t v[3] = {i0, i1, i2};
  for (uint32_t i = 0; i < 3; i++) {
    h.write16(at + 16 + 4 * i, i);  // normal i for vertex i
    h.write16(at + 18 + 4 * i, v[i]);
  }
}

HwRun emit(HwHarness& h, const Emitter& e, uint32_t count, uint32_t shift = 0, uint32_t packets = kPackets) {
  return h.call(e.entry, {kRecords, kVertices, kNormals, packets}, {count, shift, kDescriptor, 0x0BADF00Du});
}

TEST(Engine3dGouraudLitTriangles, AnAcceptedTrianglesPacket) {
  struct Case {
    const Emitter* e;
    Colour lit[3];
    uint32_t want[3];
  } const cases[] = {
      {&kRampEmitter,
       {{250, 120, 30}, {41, 199, 40}, {200, 120, 255}},
       {rgb(255, 127, 0), rgb(1, 253, 0), rgb(255, 127, 255)}},
      {&kBandEmitter,
       {{128, 96, 30}, {160, 64, 192}, {0, 128, 96}},
       {rgb(255, 127, 0), rgb(127, 0, 0), rgb(0, 255, 127)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.e->name);
    HwHarness h(all());
    lit_by_normals(h, c.lit);
    ramp(h, 200, 40, 255);
    band(h, 128, 64, 255);
    record(h, 0, 0, 1, 2);
    const HwRun run = emit(h, *c.e, 1);
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), kPackets + 40);
    const uint32_t slot = kSz >> 2;
    EXPECT_EQ(h.read32(kPackets), 0x09000000u | (entry_initial(slot) & 0xFFFFFFu));
    EXPECT_EQ(h.read32(kPackets + 4), 0x36000000u | c.want[0]);
    EXPECT_EQ(h.read32(kPackets + 8), screen(0, 0));
    EXPECT_EQ(h.read32(kPackets + 12), 0x11223344u);
    EXPECT_EQ(h.read32(kPackets + 16), 0x5A000000u | c.want[1]);
    EXPECT_EQ(h.read32(kPackets + 20), screen(10, 0));
    EXPECT_EQ(h.read32(kPackets + 24), 0x55667788u);
    EXPECT_EQ(h.read32(kPackets + 28), 0x5A000000u | c.want[2]);
    EXPECT_EQ(h.read32(kPackets + 32), screen(0, 10));
    EXPECT_EQ(h.read32(kPackets + 36), 0x99AABBCCu);
    EXPECT_EQ(h.read32(kTable + 4 * slot), kPackets & 0xFFFFFFu);
  }
}

TEST(Engine3dGouraudLitTriangles, DropsAndTheBlackTest) {
  struct Case {
    const char* what;
    uint32_t i0, i1, i2;
    Colour lit[3];
    bool emitted;
  } const cases[] = {
      {"one byte of nine", 0, 1, 2, {{0, 0, 0}, {0, 0, 0}, {0, 0, 41}}, true},
      {"all black", 0, 1, 2, {{0, 10, 40}, {30, 0, 0}, {0, 0, 0}}, false},
      {"facing away", 0, 2, 1, {{250, 250, 250}, {250, 250, 250}, {250, 250, 250}}, false},
      {"behind the eye", 0, 1, 6, {{250, 250, 250}, {250, 250, 250}, {250, 250, 250}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    lit_by_normals(h, c.lit);
    ramp(h, 200, 40, 255);
    record(h, 0, c.i0, c.i1, c.i2);
    for (uint32_t k = 0; k < 10; k++) h.write32(kPackets + 4 * k, 0xC0C0C0C0u);
    const HwRun run = emit(h, kRampEmitter, 1);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), kPackets + (c.emitted ? 40u : 0u));
    EXPECT_EQ(h.read32(kPackets + 8), run.cpu.cop2_data[12]);
    EXPECT_EQ(h.read32(kPackets + 32), run.cpu.cop2_data[14]);
    if (!c.emitted) {
      EXPECT_EQ(h.read32(kPackets), 0xC0C0C0C0u);
      EXPECT_EQ(h.read32(kPackets + 36), 0xC0C0C0C0u);
      for (uint32_t k = 0; k < 128; k++) ASSERT_EQ(h.read32(kTable + 4 * k), entry_initial(k)) << k;
    }
  }
}

TEST(Engine3dGouraudLitTriangles, WorkedSlotAndLink) {
  HwHarness h(all());
  const Colour white[3] = {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}};
  lit_by_normals(h, white);
  ramp(h, 200, 40, 255);
  // A triangle at depth 4660 (0x1234); shift 34 acts as 2: slot 291.
  const int16_t far[3][3] = {{0, 0, 4660}, {400, 0, 4660}, {0, 400, 4660}};
  for (uint32_t i = 0; i < 3; i++)
    for (uint32_t k = 0; k < 3; k++) h.write16(kVertices + 8 * (8 + i) + 2 * k, static_cast<uint16_t>(far[i][k]));
  record(h, 0, 8, 9, 10);
  h.write32(kTable + 1164, 0x800F1000u);
  const HwRun run = emit(h, kRampEmitter, 1, 34, 0x80101230u);
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.cpu.cop2_data[19], 4660u);
  EXPECT_EQ(run.reg(v0), 0x80101230u + 40);
  EXPECT_EQ(h.read32(0x80101230u), 0x090F1000u);
  EXPECT_EQ(h.read32(kTable + 1164), 0x00101230u);
}

TEST(Engine3dGouraudLitTriangles, EmptyAndWrappingCounts) {
  for (uint32_t count : {0u, 0x09249249u}) {  // 28 x the second wraps the end to a0 - 4
    HwHarness h(all());
    const Colour white[3] = {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}};
    lit_by_normals(h, white);
    ramp(h, 200, 40, 255);
    record(h, 0, 0, 1, 2);
    h.write32(kPackets + 8, 0xC0C0C0C0u);
    const HwRun run = emit(h, kRampEmitter, count);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), kPackets);
    EXPECT_EQ(h.read32(kPackets + 8), 0xC0C0C0C0u);
  }
}

TEST(Engine3dGouraudLitTriangles, BothPassesLinkTheBandPacketFirst) {
  HwHarness h(all());
  const Colour lit[3] = {{120, 250, 30}, {120, 250, 30}, {120, 250, 30}};
  lit_by_normals(h, lit);
  ramp(h, 200, 40, 255);
  band(h, 128, 64, 255);
  record(h, 0, 0, 1, 2);
  record(h, 1, 0, 3, 4);
  const HwRun first = emit(h, kRampEmitter, 2);
  ASSERT_TRUE(first.completed);
  ASSERT_EQ(first.reg(v0), kPackets + 80);
  const HwRun second = emit(h, kBandEmitter, 2, 0, first.reg(v0));
  ASSERT_TRUE(second.completed);
  ASSERT_EQ(second.reg(v0), kPackets + 160);
  // The entry's chain: band 2, band 1, ramp 2, ramp 1, then what it held.
  const uint32_t slot = kSz >> 2;
  uint32_t link = h.read32(kTable + 4 * slot);
  for (uint32_t k : {3u, 2u, 1u, 0u}) {
    EXPECT_EQ(link, (kPackets + 40 * k) & 0xFFFFFFu) << k;
    link = h.read32(0x80000000u | link) & 0xFFFFFFu;
  }
  EXPECT_EQ(link, entry_initial(slot) & 0xFFFFFFu);
  EXPECT_EQ(h.read32(kPackets + 4) & 0xFFFFFFu, rgb(127, 255, 0));  // ramp: 120 -> 127, 250 -> 255
  // band: 120 is 8 from the centre, (16320 - 255 x 8) / 64 = 223; the others are too far.
  EXPECT_EQ(h.read32(kPackets + 84) & 0xFFFFFFu, rgb(223, 0, 0));
  const auto report = h.call_restarting(kEmitGouraudRampTriangles, {kRecords, kVertices, kNormals, kPackets},
                                        {2, 0, kDescriptor, 0});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace gouraud_lit_triangles_test
