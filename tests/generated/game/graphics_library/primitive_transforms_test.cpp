// The per-primitive routines against their listing run by the interpreter's
// GTE (RTPT/RTPS, NCLIP, AVSZ3/4, NCCS/NCCT and the SWC2 stores), each run
// also held to what is described: the packets kept and their tags, the
// ordering-table links with the entries' top bytes, the command bytes with
// semi-transparency, the texture and colour words, the screen positions of
// an exact projection, the drops (projection error, back face, an edge-on
// polygon, a quad's fourth corner) with the early stores they leave, a run
// of 0, and the depth shift's low five bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/generated/game/graphics_library/geometry_listing.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_listing.h"

namespace primitive_transforms_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace test_support;

constexpr uint32_t kRecords = 0x80150000u, kVertices = 0x80160000u, kNormals = 0x80160100u;
constexpr uint32_t kTableRecord = 0x80110200u, kTable = 0x80170000u, kPackets = 0x80190000u;
constexpr uint32_t kTableEntries = 0x400;
constexpr uint32_t kSemiTrans = kObjAttrSemiTrans;

std::vector<const HwFunction*> all() { return hw_part("game/graphics_library/primitive_transforms"); }

// One routine: its record and packet layouts (record offsets; 0: none).
struct Routine {
  const char* name;
  uint32_t entry, end;
  bool lit, quad, gouraud;
  uint32_t code, record_size, packet_size, tag;
  uint32_t colour[4];  // record offsets of colour0..3 (unlit)
  uint32_t vertex[4], normal[4];
  uint32_t xy[4], tex[4], packet_colour[4];  // packet offsets
};
const Routine kRoutines[] = {
    {"unlit flat triangles", kSortTexturedFlatTrianglesUnlit, kSortTexturedFlatTrianglesUnlit + 364, false, false,
     false, 0x25, 28, 32, 7, {16}, {20, 22, 24}, {}, {8, 16, 24}, {12, 20, 28}, {4}},
    {"lit flat triangles", kSortTexturedFlatTrianglesLit, kSortTexturedFlatQuadsUnlit, true, false, false, 0x24, 24,
     32, 7, {}, {18, 20, 22}, {16}, {8, 16, 24}, {12, 20, 28}, {4}},
    {"unlit flat quads", kSortTexturedFlatQuadsUnlit, kSortTexturedFlatQuadsLit, false, true, false, 0x2D, 32, 40, 9,
     {20}, {24, 26, 28, 30}, {}, {8, 16, 24, 32}, {12, 20, 28, 36}, {4}},
    {"lit flat quads", kSortTexturedFlatQuadsLit, kSortTexturedFlatQuadsLit + 428, true, true, false, 0x2C, 32, 40, 9,
     {}, {22, 24, 26, 28}, {20}, {8, 16, 24, 32}, {12, 20, 28, 36}, {4}},
    {"unlit gouraud triangles", kSortTexturedGouraudTrianglesUnlit, kSortTexturedGouraudTrianglesUnlit + 376, false,
     false, true, 0x35, 36, 40, 9, {16, 20, 24}, {28, 30, 32}, {}, {8, 20, 32}, {12, 24, 36}, {4, 16, 28}},
    {"lit gouraud triangles", kSortTexturedGouraudTrianglesLit, kSortTexturedGouraudTrianglesLit + 436, true, false,
     true, 0x34, 28, 40, 9, {}, {18, 22, 26}, {16, 20, 24}, {8, 20, 32}, {12, 24, 36}, {4, 16, 28}},
    {"unlit gouraud quads", kSortTexturedGouraudQuadsUnlit, kSortTexturedGouraudQuadsUnlit + 444, false, true, true,
     0x3D, 44, 52, 12, {20, 24, 28, 32}, {36, 38, 40, 42}, {}, {8, 20, 32, 44}, {12, 24, 36, 48}, {4, 16, 28, 40}},
    {"lit gouraud quads", kSortTexturedGouraudQuadsLit, kSortTexturedGouraudQuadsLit + 524, true, true, true, 0x3C,
     36, 52, 12, {}, {22, 26, 30, 34}, {20, 24, 28, 32}, {8, 20, 32, 44}, {12, 24, 36, 48}, {4, 16, 28, 40}},
};

// The vertices: a square at z 0 (projected 1:1 around the screen offset),
// one just in front of the eye (a projection error) and one on the square's
// diagonal (edge-on with corners 0 and 3).
constexpr int16_t kVertexTable[][3] = {{-50, -50, 0}, {50, -50, 0}, {-50, 50, 0}, {50, 50, 0}, {0, 0, -999},
                                       {100, 100, 0}};
enum : uint32_t { kTopLeft = 0, kTopRight = 1, kBottomLeft = 2, kBottomRight = 3, kTooNear = 4, kOnDiagonal = 5 };
constexpr int16_t kNormalTable[][3] = {{0, 0, -4096}, {0, -4096, 0}, {4096, 0, 0}, {0, 2896, -2896}};

// A primitive of a run: its corners.
struct Prim {
  uint32_t v[4];
};
const Prim kFacing{{kTopLeft, kTopRight, kBottomLeft, kBottomRight}};
const Prim kBackFacing{{kTopLeft, kBottomLeft, kTopRight, kBottomRight}};
const Prim kError{{kTooNear, kTopRight, kBottomLeft, kBottomRight}};
const Prim kEdgeOn{{kTopLeft, kBottomRight, kOnDiagonal, kTopRight}};
const Prim kCornerError{{kTopLeft, kTopRight, kBottomLeft, kTooNear}};

uint32_t tex_word(uint32_t prim, uint32_t k) { return 0x71000000u + 0x100 * prim + k; }
uint32_t colour_word(uint32_t prim, uint32_t k) { return 0xA0000000u + 0x10000 * prim + 0x1234 * (k + 1); }

// The GTE as the object's transform leaves it: identity rotation, the eye
// 1000 in front, H 1000, offset (160, 120); one light along -z.
void gte(HwHarness& h) {
  CPUState& c = h.cpu();
  for (uint32_t r = 0; r < 32; r++) c.cop2_ctrl[r] = 0;
  c.cop2_ctrl[0] = 0x1000;  // 4096, 0
  c.cop2_ctrl[2] = 0x1000;  // m11 low
  c.cop2_ctrl[4] = 0x1000;
  c.cop2_ctrl[7] = 1000;    // TRZ
  c.cop2_ctrl[9] = 0xF000;   // light 0 along -z: L13 = -4096
  c.cop2_ctrl[16] = 0x1000;  // light 0's colour: red 1.0, green 0.5, blue 0.25
  c.cop2_ctrl[17] = 0x0800u << 16;
  c.cop2_ctrl[19] = 0x0400;
  c.cop2_ctrl[13] = 0x100;
  c.cop2_ctrl[14] = 0x80;
  c.cop2_ctrl[24] = 160u << 16;
  c.cop2_ctrl[25] = 120u << 16;
  c.cop2_ctrl[26] = 1000;
  c.cop2_ctrl[29] = 341;
  c.cop2_ctrl[30] = 256;
}

struct Scenario {
  std::vector<Prim> prims;
  uint32_t semi = 0, depth_offset = 0, shift = 0;
};

// The records of a run, the tables, the ordering table (every entry's top
// byte 0xAB) and a packet area of 0xEE.
void lay_out(HwHarness& h, const Routine& r, const Scenario& s) {
  gte(h);
  for (uint32_t i = 0; i < 6; i++)
    for (uint32_t k = 0; k < 3; k++) {
      h.write16(kVertices + 8 * i + 2 * k, static_cast<uint16_t>(kVertexTable[i][k]));
      h.write16(kNormals + 8 * (i % 4) + 2 * k, static_cast<uint16_t>(kNormalTable[i % 4][k]));
    }
  for (uint32_t p = 0; p <= s.prims.size(); p++) {
    const uint32_t rec = kRecords + r.record_size * p;
    for (uint32_t off = 0; off < r.record_size; off += 4) h.write32(rec + off, 0x5A5A5A5Au);
    h.write32(rec, (r.code << 24) | 0x5A1234u);
    for (uint32_t k = 0; k < (r.quad ? 4u : 3u); k++) h.write32(rec + 4 + 4 * k, tex_word(p, k));
    for (uint32_t k = 0; k < 4; k++)
      if (r.colour[k]) h.write32(rec + r.colour[k], colour_word(p, k));
    if (p == s.prims.size()) continue;  // the record after the run: read, not used
    for (uint32_t k = 0; k < (r.quad ? 4u : 3u); k++) {
      h.write16(rec + r.vertex[k], s.prims[p].v[k]);
      if (r.normal[k]) h.write16(rec + r.normal[k], (p + k) % 4);
    }
  }
  h.write32(kTableRecord + 4, kTable);
  h.write32(kTableRecord + 8, s.depth_offset);
  for (uint32_t e = 0; e < kTableEntries; e++) h.write32(kTable + 4 * e, 0xAB000000u | (0x10000 + e));
  for (uint32_t a = kPackets; a < kPackets + 0x400; a += 4) h.write32(a, 0xEEEEEEEEu);
  h.write32(kSemiTrans, s.semi);
}

std::vector<uint32_t> args(const Routine& r, uint32_t count) {
  return r.lit ? std::vector<uint32_t>{kRecords, kVertices, kNormals, kPackets}
               : std::vector<uint32_t>{kRecords, kVertices, kPackets, count};
}
std::vector<uint32_t> stack(const Routine& r, uint32_t count, uint32_t shift) {
  return r.lit ? std::vector<uint32_t>{count, shift, kTableRecord, 0xDDDDDDDDu}
               : std::vector<uint32_t>{shift, kTableRecord};
}

bool kept(const Prim& p, bool quad) {
  return p.v[0] == kTopLeft && p.v[1] == kTopRight && p.v[2] == kBottomLeft && (!quad || p.v[3] == kBottomRight);
}

// The screen position of a square corner (z 0: a projection of 1:1).
uint32_t xy(uint32_t corner) {
  const uint32_t x = static_cast<uint32_t>(160 + kVertexTable[corner][0]) & 0xFFFFu;
  const uint32_t y = static_cast<uint32_t>(120 + kVertexTable[corner][1]);
  return x | (y << 16);
}

// What every kept primitive must show; the listing vouches for the colours' values.
void check_run(HwHarness& h, const HwRun& run, const Routine& r, const Scenario& s) {
  ASSERT_TRUE(run.completed);
  uint32_t kept_count = 0;
  const uint32_t cmd_byte = ((r.code | (s.semi << 1)) & (r.lit ? 0xFFu : 0xFEu));
  // Average depth: 4 or 3 corners at z 1000 scaled by ZSF4 or ZSF3.
  const uint32_t z = r.quad ? (256 * 4000) >> 12 : (341 * 3000) >> 12;
  const uint32_t index = ((z - s.depth_offset) >> (s.shift & 31)) & 0xFFFF;
  uint32_t head = 0xAB000000u | (0x10000 + index);
  for (size_t p = 0; p < s.prims.size(); p++) {
    if (!kept(s.prims[p], r.quad)) continue;
    const uint32_t pkt = kPackets + r.packet_size * kept_count++;
    SCOPED_TRACE(p);
    EXPECT_EQ(h.read32(pkt), (r.tag << 24) | (head & 0xFFFFFFu));
    head = 0xAB000000u | (pkt & 0xFFFFFFu);
    for (uint32_t k = 0; k < (r.quad ? 4u : 3u); k++) {
      EXPECT_EQ(h.read32(pkt + r.tex[k]), tex_word(static_cast<uint32_t>(p), k)) << "tex " << k;
      EXPECT_EQ(h.read32(pkt + r.xy[k]), xy(k)) << "xy " << k;
    }
    for (uint32_t k = 0; k < 4 && r.packet_colour[k]; k++) {
      const uint32_t word = h.read32(pkt + r.packet_colour[k]);
      if (k == 0 || r.lit) {
        EXPECT_EQ(word >> 24, cmd_byte) << "colour " << k;
      }
      if (!r.lit) {
        EXPECT_EQ(word, k == 0 ? (cmd_byte << 24) | (colour_word(static_cast<uint32_t>(p), 0) & 0xFFFFFFu)
                               : colour_word(static_cast<uint32_t>(p), k))
            << "colour " << k;
      }
    }
  }
  EXPECT_EQ(run.reg(v0), kPackets + r.packet_size * kept_count);
  EXPECT_EQ(h.read32(kTable + 4 * index), head);
  // Every other entry as it was.
  for (uint32_t e = 0; e < kTableEntries; e++)
    if (e != index) {
      ASSERT_EQ(h.read32(kTable + 4 * e), 0xAB000000u | (0x10000 + e)) << e;
    }
}

HwListingCase make_case(const Routine& r, const std::string& what, const Scenario& s) {
  const uint32_t count = static_cast<uint32_t>(s.prims.size());
  HwListingCase k{what, args(r, count), stack(r, count, s.shift), [r, s](HwHarness& h) { lay_out(h, r, s); }};
  k.entry = r.entry;
  k.check = [r, s](HwHarness& h, const HwRun& run) { check_run(h, run, r, s); };
  return k;
}

HwListingCompare comparison(const Routine& r) {
  HwListingCompare c = geometry_listing::compare(r.entry, r.end, all(), r.entry);
  for (unsigned reg : {a0, a1, a2, a3, v1, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9})
    c.skip[reg] = "scratch the routines leave undefined";
  return c;
}

TEST(GfxPrimitiveTransforms, EachRoutineKeepsTheFacingPrimitivesAsTheListingDoes) {
  for (const Routine& r : kRoutines) {
    SCOPED_TRACE(r.name);
    std::vector<HwListingCase> cases;
    cases.push_back(make_case(r, "kept, back face, error, kept", {{kFacing, kBackFacing, kError, kFacing}}));
    cases.push_back(make_case(r, "edge-on, kept, semi-transparent", {{kEdgeOn, kFacing}, 1}));
    cases.push_back(make_case(r, "a depth offset and shift 33", {{kFacing, kFacing}, 0, 200, 33}));
    cases.push_back(make_case(r, "one kept", {{kFacing}, 0, 0, 2}));
    if (r.quad) cases.push_back(make_case(r, "the fourth corner's error", {{kFacing, kCornerError, kFacing}}));
    hw_expect_listing(comparison(r), cases);
  }
}

TEST(GfxPrimitiveTransforms, ARunOfZeroWritesNothingAndRunsRestartTheSame) {
  for (const Routine& r : kRoutines) {
    SCOPED_TRACE(r.name);
    HwHarness h(all());
    lay_out(h, r, {{kFacing}});
    const std::vector<uint8_t> packets = h.read_bytes(kPackets, 0x100);
    const std::vector<uint8_t> table = h.read_bytes(kTable, 0x100);
    const std::vector<uint32_t> a = args(r, 0);
    const std::vector<uint32_t> st = stack(r, 0, 0);
    const HwRun run = h.call(r.entry, {a[0], a[1], a[2], a[3]}, st);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), kPackets);
    EXPECT_EQ(h.read_bytes(kPackets, 0x100), packets);
    EXPECT_EQ(h.read_bytes(kTable, 0x100), table);
    lay_out(h, r, {{kFacing, kBackFacing, kFacing}});
    const std::vector<uint32_t> b = args(r, 3);
    const auto report = h.call_restarting(r.entry, {b[0], b[1], b[2], b[3]}, stack(r, 3, 0));
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

// A dropped last primitive leaves its early stores in the slot at the
// packet pointer, which does not move for it.
TEST(GfxPrimitiveTransforms, ADroppedPrimitiveLeavesOnlyItsEarlyStores) {
  struct Left {
    uint32_t routine;
    Prim prim;
    std::vector<uint32_t> written;  // packet offsets that changed
  } const cases[] = {
      {0, kBackFacing, {12, 20, 28}},
      {1, kBackFacing, {12, 20, 28}},
      {2, kBackFacing, {4}},
      {2, kCornerError, {4, 8, 12, 16, 20, 24, 28, 36}},
      {3, kCornerError, {8, 12, 16, 20, 24, 28, 36}},
      {4, kError, {12, 24, 36}},
      {5, kBackFacing, {}},
      {6, kCornerError, {8, 20, 32}},
      {7, kCornerError, {8, 20, 32}},
  };
  for (const Left& c : cases) {
    const Routine& r = kRoutines[c.routine];
    SCOPED_TRACE(r.name);
    HwHarness h(all());
    const Scenario s{{kFacing, c.prim}};
    lay_out(h, r, s);
    const std::vector<uint32_t> a = args(r, 2);
    const HwRun run = h.call(r.entry, {a[0], a[1], a[2], a[3]}, stack(r, 2, 0));
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), kPackets + r.packet_size);
    const uint32_t slot = kPackets + r.packet_size;
    for (uint32_t off = 0; off < r.packet_size; off += 4) {
      bool written = false;
      for (uint32_t w : c.written) written |= w == off;
      if (written) {
        EXPECT_NE(h.read32(slot + off), 0xEEEEEEEEu) << off;
      } else {
        EXPECT_EQ(h.read32(slot + off), 0xEEEEEEEEu) << off;
      }
    }
  }
}

TEST(GfxPrimitiveTransforms, TwoAtOneDepthChainBehindTheEntrysHead) {
  const Routine& r = kRoutines[6];
  HwHarness h(all());
  lay_out(h, r, {{kFacing, kFacing}});
  const std::vector<uint32_t> a = args(r, 2);
  ASSERT_TRUE(h.call(r.entry, {a[0], a[1], a[2], a[3]}, stack(r, 2, 0)).completed);
  const uint32_t index = (256 * 4000) >> 12;
  EXPECT_EQ(h.read32(kTable + 4 * index), 0xAB000000u | ((kPackets + 52) & 0xFFFFFFu));
  EXPECT_EQ(h.read32(kPackets + 52), (12u << 24) | (kPackets & 0xFFFFFFu));
  EXPECT_EQ(h.read32(kPackets), (12u << 24) | (0x10000 + index));
  const auto report = h.call_restarting(r.entry, {a[0], a[1], a[2], a[3]}, stack(r, 2, 0));
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace primitive_transforms_test
