// The 3D object drawing: the attribute's globals, the column and variant
// and the slot each code's handler calls with which arguments, the steps of
// the runs (flag bit 2's larger records, a rewritten run length), an empty
// object, an undrawn one, and an unrecognised code that is reported and
// ends the object.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace object_drawing_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;
using test_support::HwStubCall;

constexpr uint32_t kDispatchTable = 0x80011974u, kBadCodeFormat = 0x80011954u;
constexpr uint32_t kObjAttrBit6 = 0x800E6F1Cu, kObjAttrBits34 = 0x800E6F20u, kObjAttrBit5 = 0x800E6F24u,
                   kObjAttrBits02 = 0x800E6F34u, kObjAttrLevel = 0x800E6F40u;
constexpr uint32_t kHandle = 0x80110000u, kModel = 0x80110100u, kOtRecord = 0x80110200u;
constexpr uint32_t kVertices = 0x80160000u, kNormals = 0x80170000u, kList = 0x80180000u;
constexpr uint32_t kWork = 0x1F800000u, kPackets = 0x80190000u;
constexpr uint32_t kShift = 7;
constexpr uint32_t kRoutines = 0x80140000u, kFlagRoutines = 0x80150000u;  // the stubs' addresses
constexpr uint32_t kStep = 0x40;                                        // what each routine adds

std::vector<const HwFunction*> all() { return test_support::hw_part("game/graphics_library/object_drawing"); }

// The handlers by code (bit 1 clear): entry, block, lit, flag group, sizes.
struct Kind {
  uint32_t code, handler, block;
  bool lit;
  int group;
  uint32_t size, large;
};
const Kind kKinds[] = {
    {0x20, kDrawFlatTriangles, 0, true, 0, 16, 24},
    {0x24, kDrawTexturedFlatTriangles, 2, true, -1, 24, 24},
    {0x30, kDrawGouraudTriangles, 1, true, 1, 20, 28},
    {0x34, kDrawTexturedGouraudTriangles, 3, true, -1, 28, 28},
    {0x28, kDrawFlatQuads, 4, true, 2, 20, 32},
    {0x2C, kDrawTexturedFlatQuads, 6, true, -1, 32, 32},
    {0x38, kDrawGouraudQuads, 5, true, 3, 24, 36},
    {0x3C, kDrawTexturedGouraudQuads, 7, true, -1, 36, 36},
    {0x21, kDrawUnlitFlatTriangles, 0, false, -1, 16, 16},
    {0x29, kDrawUnlitFlatQuads, 4, false, -1, 16, 16},
    {0x31, kDrawUnlitGouraudTriangles, 1, false, -1, 24, 24},
    {0x25, kDrawUnlitTexturedFlatTriangles, 2, false, -1, 28, 28},
    {0x35, kDrawUnlitTexturedGouraudTriangles, 3, false, -1, 36, 36},
    {0x39, kDrawUnlitGouraudQuads, 5, false, -1, 28, 28},
    {0x2D, kDrawUnlitTexturedFlatQuads, 6, false, -1, 32, 32},
    {0x3D, kDrawUnlitTexturedGouraudQuads, 7, false, -1, 44, 44},
};

const Kind& kind(uint32_t code) {
  for (const Kind& k : kKinds)
    if (k.code == (code & 0xFDu)) return k;
  return kKinds[0];
}

// The routine a test expects: the slot's stub address.
uint32_t lit_slot(uint32_t block, uint32_t variant, uint32_t column) {
  return kRoutines + 0x100 * block + 4 * (3 * variant + column);
}
uint32_t unlit_slot(uint32_t block, uint32_t variant) { return kRoutines + 0x100 * block + 4 * (6 + variant); }
uint32_t flag_slot(uint32_t group, uint32_t column) { return kFlagRoutines + 4 * (3 * group + column); }

// Dispatch table, both routine tables filled with stubs that return the
// packet pointer they were given plus kStep, the model object and its list.
void machine(HwHarness& h, uint32_t attributes, const std::vector<uint32_t>& headers, uint32_t count) {
  for (uint32_t i = 0; i < 30; i++) h.write32(kDispatchTable + 4 * i, kDrawObjectBadCode);
  for (const Kind& k : kKinds) h.write32(kDispatchTable + 4 * (k.code - 0x20), k.handler);
  for (uint32_t block = 0; block < 8; block++)
    for (uint32_t w = 0; w < 8; w++) {
      const uint32_t routine = kRoutines + 0x100 * block + 4 * w;
      h.write32(kPrimRoutineTable + 32 * block + 4 * w, routine);
      const bool lit = w < 6;
      h.stub(routine, [lit](CPUState& c) { c.gpr[v0] = (lit ? c.gpr[a3] : c.gpr[a2]) + kStep; });
    }
  for (uint32_t s = 0; s < 12; s++) {
    h.write32(kPrimFlagRoutineTable + 4 * s, kFlagRoutines + 4 * s);
    h.stub(kFlagRoutines + 4 * s, [](CPUState& c) { c.gpr[v0] = c.gpr[a3] + kStep; });
  }
  h.write32(kHandle, attributes);
  h.write32(kHandle + 8, kModel);
  h.write32(kModel + 0, kVertices);
  h.write32(kModel + 8, kNormals);
  h.write32(kModel + 16, kList);
  h.write32(kModel + 20, count);
  uint32_t p = kList;
  for (uint32_t header : headers) {
    h.write32(p, header);
    const Kind& k = kind(header >> 24);
    const uint32_t run = header & 0xFFFFu;
    p += run * ((header & 0x40000u) && k.group >= 0 ? k.large : k.size);
  }
  h.write32(kPacketPointer, kPackets);
  h.write32(kGraphicsScreenWidth, 320);
  h.write32(kGraphicsScreenHeight, 240);
}

uint32_t header(uint32_t code, uint32_t flags, uint32_t run) { return (code << 24) | (flags << 16) | run; }

HwRun draw(HwHarness& h) { return h.call(kDrawObject, {kHandle, kOtRecord, kShift, kWork}); }

TEST(GfxObjectDrawing, EveryCodeReachesItsSlotWithItsArguments) {
  for (bool semi : {false, true}) {
    SCOPED_TRACE(semi);
    std::vector<uint32_t> headers;
    uint32_t count = 0;
    for (const Kind& k : kKinds) {
      headers.push_back(header(semi ? k.code | 2 : k.code, 0, 2));
      count += 2;
    }
    HwHarness h(all());
    machine(h, 0, headers, count);
    h.write32(kObjectDrawMode, 0);
    const HwRun run = draw(h);
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    ASSERT_EQ(run.calls.size(), 16u);
    uint32_t p = kList, packet = kPackets;
    for (size_t i = 0; i < 16; i++) {
      const Kind& k = kKinds[i];
      const HwStubCall& c = run.calls[i];
      SCOPED_TRACE(k.code);
      EXPECT_EQ(c.a[0], p);
      EXPECT_EQ(c.a[1], kVertices);
      if (k.lit) {
        EXPECT_EQ(c.target, lit_slot(k.block, 0, 0));
        EXPECT_EQ(c.a[2], kNormals);
        EXPECT_EQ(c.a[3], packet);
        EXPECT_EQ(c.stack[0], 2u);
        EXPECT_EQ(c.stack[1], kShift);
        EXPECT_EQ(c.stack[2], kOtRecord);
        EXPECT_EQ(c.stack[3], kWork);
      } else {
        EXPECT_EQ(c.target, unlit_slot(k.block, 0));
        EXPECT_EQ(c.a[2], packet);
        EXPECT_EQ(c.a[3], 2u);
        EXPECT_EQ(c.stack[0], kShift);
        EXPECT_EQ(c.stack[1], kOtRecord);
        EXPECT_EQ(c.stack[2], kWork);
      }
      p += 2 * k.size;
      packet += kStep;
    }
    EXPECT_EQ(h.read32(kPacketPointer), kPackets + 16 * kStep);
    EXPECT_EQ(h.read32(kObjAttrSemiTrans), 0u);
    // The object's table addresses on the frame.
    const uint32_t sp = HwHarness::kStackTop - 88;
    EXPECT_EQ(h.read32(sp + 32), kPrimFlagRoutineTable);
    EXPECT_EQ(h.read32(sp + 36), 0u);
    EXPECT_EQ(h.read32(sp + 40), kPrimRoutineTable);
    EXPECT_EQ(h.read32(sp + 44), kPrimFlagRoutineTable + 12);
  }
}

TEST(GfxObjectDrawing, FlagBit2TakesTheFlagTableAndTheLargerRecords) {
  HwHarness h(all());
  std::vector<uint32_t> headers;
  uint32_t count = 0;
  for (const Kind& k : kKinds) {
    headers.push_back(header(k.code, 4, 3));
    count += 3;
  }
  // Column 1 through the mode.
  machine(h, 0, headers, count);
  h.write32(kObjectDrawMode, 3);
  const HwRun run = draw(h);
  ASSERT_TRUE(run.completed);
  ASSERT_EQ(run.calls.size(), 16u);
  uint32_t p = kList;
  for (size_t i = 0; i < 16; i++) {
    const Kind& k = kKinds[i];
    SCOPED_TRACE(k.code);
    EXPECT_EQ(run.calls[i].a[0], p);
    if (k.group >= 0) {
      EXPECT_EQ(run.calls[i].target, flag_slot(k.group, 1));
      p += 3 * k.large;
    } else {
      EXPECT_EQ(run.calls[i].target, k.lit ? lit_slot(k.block, 0, 1) : unlit_slot(k.block, 0));
      p += 3 * k.size;
    }
  }
}

TEST(GfxObjectDrawing, TheAttributeChoosesColumnAndVariant) {
  struct Case {
    uint32_t attributes, mode, column, level;
  } const cases[] = {
      {0x00, 0, 0, 0},        {0x00, 1, 1, 0},        {0x00, 2, 0, 0},       {0x00, 3, 1, 0},
      {0x18, 0, 0, 0},        {0x30, 1, 0, 0},        {0x38, 0, 1, 0},       {0x28, 1, 1, 0},
      {0x40, 1, 2, 0},        {0x78, 0, 2, 0},        {0x200, 0, 0, 1},      {0xE00 | 0x40, 1, 2, 7},
      {0x4000002Fu, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    HwHarness h(all());
    machine(h, c.attributes, {header(0x24, 0, 1), header(0x25, 0, 1)}, 2);
    h.write32(kObjectDrawMode, c.mode);
    for (uint32_t k = 0; k < 3; k++) h.write32(kWork + 4 * k, 0xCCCCCCCCu);
    const HwRun run = draw(h);
    ASSERT_TRUE(run.completed);
    const uint32_t variant = c.level ? 1 : 0;
    ASSERT_EQ(run.calls.size(), 2u);
    EXPECT_EQ(run.calls[0].target, lit_slot(2, variant, c.column));
    EXPECT_EQ(run.calls[1].target, unlit_slot(2, variant));
    EXPECT_EQ(h.read32(kObjAttrBits02), c.attributes & 7);
    EXPECT_EQ(h.read32(kObjAttrBits34), (c.attributes >> 3) & 3);
    EXPECT_EQ(h.read32(kObjAttrBit5), (c.attributes >> 5) & 1);
    EXPECT_EQ(h.read32(kObjAttrBit6), (c.attributes >> 6) & 1);
    EXPECT_EQ(h.read32(kObjAttrLevel), c.level);
    EXPECT_EQ(h.read32(kObjAttrSemiTrans), c.attributes >> 30);
    if (c.level) {
      EXPECT_EQ(h.read32(kWork), c.level);
      EXPECT_EQ(h.read32(kWork + 4), 320u);
      EXPECT_EQ(h.read32(kWork + 8), 240u);
    } else {
      for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(h.read32(kWork + 4 * k), 0xCCCCCCCCu);
    }
  }
}

TEST(GfxObjectDrawing, AnUndrawnObjectWritesNothingAndAnEmptyOneOnlyItsGlobals) {
  HwHarness h(all());
  machine(h, 0x80000E7Fu, {header(0x24, 0, 1)}, 1);
  for (uint32_t a : {kObjAttrBit6, kObjAttrBits34, kObjAttrBit5, kObjAttrBits02, kObjAttrLevel, kObjAttrSemiTrans})
    h.write32(a, 0x99);
  h.write32(kWork, 0xCCCCCCCCu);
  h.cpu().gpr[v0] = 0x12345678u;
  HwRun run = draw(h);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty());
  EXPECT_TRUE(run.calls.empty());
  EXPECT_EQ(run.reg(v0), 0x12345678u);
  for (uint32_t a : {kObjAttrBit6, kObjAttrBits34, kObjAttrBit5, kObjAttrBits02, kObjAttrLevel, kObjAttrSemiTrans})
    EXPECT_EQ(h.read32(a), 0x99u);
  EXPECT_EQ(h.read32(kWork), 0xCCCCCCCCu);
  EXPECT_EQ(h.read32(kPacketPointer), kPackets);
  // Bit 31 clear and no records: the globals and the work area, no call.
  h.write32(kHandle, 0x00000E7Fu);
  h.write32(kModel + 20, 0);
  run = draw(h);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.calls.empty());
  EXPECT_EQ(run.reg(v0), kModel);
  EXPECT_EQ(h.read32(kObjAttrLevel), 7u);
  EXPECT_EQ(h.read32(kObjAttrBits02), 7u);
  EXPECT_EQ(h.read32(kWork), 7u);
  EXPECT_EQ(h.read32(kPacketPointer), kPackets);
}

// The run length is read again after the call: a routine that rewrites it
// changes the step.
TEST(GfxObjectDrawing, TheStepTakesTheRunLengthReadAfterTheCall) {
  HwHarness h(all());
  machine(h, 0, {header(0x24, 0, 3)}, 3);
  h.write32(kList + 24, header(0x24, 0, 2));
  h.stub(lit_slot(2, 0, 0), [&](CPUState& c) {
    if (c.gpr[a0] == kList) h.write16(kList, 1);
    c.gpr[v0] = c.gpr[a3] + kStep;
  });
  const HwRun run = draw(h);
  ASSERT_TRUE(run.completed);
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].stack[0], 3u);
  EXPECT_EQ(run.calls[1].a[0], kList + 24);
  EXPECT_EQ(run.calls[1].stack[0], 2u);
  EXPECT_EQ(run.reg(v0), 2u * 24u);  // the last run's byte length
}

TEST(GfxObjectDrawing, AnUnrecognisedCodeIsReportedAndEndsTheObject) {
  for (uint32_t code : {0x10u, 0x40u, 0x22u + 0x20u}) {
    SCOPED_TRACE(code);
    HwHarness h(all());
    machine(h, 0, {header(0x24, 0, 1), header(0x24, 0, 1)}, 3);
    h.write32(kList + 24, header(code, 0, 1));
    h.write32(kList + 40, header(0x24, 0, 1));
    h.stub(kGameFormattedPrint, 0);
    const HwRun run = draw(h);
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    ASSERT_EQ(run.calls.size(), 2u);
    EXPECT_EQ(run.calls[0].target, lit_slot(2, 0, 0));
    EXPECT_EQ(run.calls[1].target, kGameFormattedPrint);
    EXPECT_EQ(run.calls[1].a[0], kBadCodeFormat);
    EXPECT_EQ(run.calls[1].a[1], code & 0xFDu);
    EXPECT_EQ(run.calls[1].a[2], kList + 24);
    EXPECT_EQ(h.read32(kPacketPointer), kPackets + kStep);
  }
}

TEST(GfxObjectDrawing, RestartsEndTheSame) {
  HwHarness h(all());
  machine(h, 0x40000200u, {header(0x38, 4, 2), header(0x21, 0, 1), header(0x3C, 0, 1)}, 4);
  const auto report = h.call_restarting(kDrawObject, {kHandle, kOtRecord, kShift, kWork});
  EXPECT_GT(report.restarts, 3u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace object_drawing_test
