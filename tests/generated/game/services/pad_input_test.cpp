// Pad input: the initialisation's calls and records, the stick conversion's
// table, and the decode: no usable data, unknown types, the port-1 analog
// test for both ports, directions at their thresholds, auto-repeat over a
// run of frames, new presses by data stage and the merge flags.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace pad_input_test {

using namespace game_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kPort1 = kPadRecords, kPort2 = kPadRecords + 94;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/services/pad_input"); }

TEST(GamePadInput, InitialisationRegistersClearsAndNumbersTheRecords) {
  HwHarness h(all());
  for (uint32_t t : {kPadLibSetup, kPadLibStartPolling, kByteFill}) h.stub(t);
  h.stub(kIrqCallSetFrameCallback, 0x80150000u);
  h.write8(kPort2 + 46, 0x77);
  const HwRun run = h.call(kGamePadInit);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  ASSERT_EQ(run.calls.size(), 6u);
  EXPECT_EQ(run.calls[0].a[0], kPort1);
  EXPECT_EQ(run.calls[0].a[1], kPort2);
  EXPECT_EQ(run.calls[1].target, kPadLibStartPolling);
  const uint32_t cleared[3] = {kPort1, kPort2, kPadRecords + 188};
  for (uint32_t i = 0; i < 3; i++) {
    EXPECT_EQ(run.calls[2 + i].target, kByteFill);
    EXPECT_EQ(run.calls[2 + i].a[0], cleared[i]);
    EXPECT_EQ(run.calls[2 + i].a[1], 0u);
    EXPECT_EQ(run.calls[2 + i].a[2], 94u);
  }
  EXPECT_EQ(run.calls[5].a[0], kPadVblankCallback);
  EXPECT_EQ(h.read8(kPort1 + 46), 0u);
  EXPECT_EQ(h.read8(kPort2 + 46), 0x10u);
  EXPECT_EQ(h.read32(kPrevPadVblankCallback), 0x80150000u);
}

TEST(GamePadInput, StickConversionTable) {
  struct Case {
    uint32_t byte;
    int32_t want;
  } cases[] = {{127, 0}, {128, 0}, {79, 0},     {175, 0},    {78, -49},   {176, 48},
               {0, -127}, {255, 127}, {240, 112}, {15, -112}, {16, -111}, {239, 111}};
  HwHarness h(all());
  for (const Case& c : cases) {
    const HwRun run = h.call(kPadStickValue, {c.byte});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(static_cast<int32_t>(run.reg(v0)), c.want) << c.byte;
  }
}

// A record answering with type `type`, buttons active low, sticks.
void answer(HwHarness& h, uint32_t record, uint32_t type, uint32_t held, const uint8_t (&sticks)[4], uint32_t stage) {
  h.write8(record + 0, 0);
  h.write8(record + 1, type << 4 | 3);
  h.write8(record + 2, ~(held >> 8) & 0xFF);
  h.write8(record + 3, ~held & 0xFF);
  for (uint32_t i = 0; i < 4; i++) h.write8(record + 4 + i, sticks[i]);
  h.write8(record + 50, stage);
}

TEST(GamePadInput, DecodeClearsWithoutUsableDataAndForUnknownTypes) {
  const uint8_t centre[4] = {128, 128, 128, 128};
  struct Case {
    const char* what;
    uint32_t status, stage, type, want_type;
  } cases[] = {{"no controller", 0xFF, 2, 4, 0}, {"stage 0", 0, 0, 4, 0}, {"a mouse", 0, 2, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    answer(h, kPort1, c.type, 0x0040, centre, c.stage);
    h.write8(kPort1 + 0, c.status);
    for (uint32_t o = 64; o < 92; o += 2) h.write16(kPort1 + o, 0x5555);
    const HwRun run = h.call(kPadDecode, {kPort1});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(h.read8(kPort1 + 45), c.want_type);
    for (uint32_t o = 68; o < 92; o += 2) EXPECT_EQ(h.read16(kPort1 + o), 0u) << "+" << o;
    EXPECT_EQ(h.read16(kPort1 + 64), 0x5555u);
    EXPECT_EQ(h.read16(kPort1 + 66), 0x5555u);
  }
}

TEST(GamePadInput, SticksFollowPortOnesTypeAndSetDirections) {
  const uint8_t pushed[4] = {240, 15, 255, 16};  // right x +112, right y -112, left x +127, left y -111
  struct Case {
    const char* what;
    uint32_t port1_type, record, type;
  } cases[] = {{"analog port 1", 7, kPort1, 7},
               {"digital port 2 beside analog port 1", 7, kPort2, 4},
               {"analog port 2 beside digital port 1", 4, kPort2, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    h.write8(kPort1 + 45, c.port1_type);
    answer(h, c.record, c.type, 0x1000, pushed, 2);
    for (uint32_t o = 72; o < 92; o += 2) h.write16(c.record + o, 0x5555);
    const HwRun run = h.call(kPadDecode, {c.record});
    ASSERT_TRUE(run.completed) << run.missing;
    if (c.record == kPort2 && c.port1_type != 7) {
      EXPECT_TRUE(run.calls.empty());
      for (uint32_t o : {72u, 74u, 76u, 78u, 80u, 82u}) EXPECT_EQ(h.read16(c.record + o), 0u) << "+" << o;
      for (uint32_t o : {84u, 86u, 88u, 90u}) EXPECT_EQ(h.read16(c.record + o), 0x5555u) << "raw +" << o;
      continue;
    }
    EXPECT_EQ(h.read16(c.record + 76), 127u);
    EXPECT_EQ(static_cast<int16_t>(h.read16(c.record + 78)), -111);
    EXPECT_EQ(h.read16(c.record + 80), 112u);
    EXPECT_EQ(static_cast<int16_t>(h.read16(c.record + 82)), -112);
    EXPECT_EQ(h.read16(c.record + 84), 255u);
    EXPECT_EQ(h.read16(c.record + 86), 16u);
    EXPECT_EQ(h.read16(c.record + 88), 240u);
    EXPECT_EQ(h.read16(c.record + 90), 15u);
    // Left x right (0x2000); left y -111 not enough; right x +112 (0x0020); right y -112 (0x0010).
    EXPECT_EQ(h.read16(c.record + 72), 0x2030u);
    EXPECT_EQ(h.read16(c.record + 74), 0x2030u & ~0x5555u);
    EXPECT_EQ(h.read16(c.record + 68), 0x1000u);
  }
}

TEST(GamePadInput, AutoRepeatNewPressesAndMerge) {
  const uint8_t centre[4] = {128, 128, 128, 128};
  {
    // Interval 5, Cross in the mask, held from frame 0.
    HwHarness h(all());
    h.write8(kPort1 + 45, 7);
    h.write16(kPort1 + 60, 5);
    h.write16(kPort1 + 62, 0x0040);
    std::vector<uint32_t> pulses, pressed;
    for (uint32_t frame = 0; frame < 12; frame++) {
      answer(h, kPort1, 7, frame == 7 ? 0x0041 : 0x0040, centre, frame == 0 ? 1 : 2);
      ASSERT_TRUE(h.call(kPadDecode, {kPort1}).completed);
      pulses.push_back(h.read16(kPort1 + 64));
      pressed.push_back(h.read16(kPort1 + 70));
    }
    EXPECT_EQ(pulses, (std::vector<uint32_t>{0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0x40, 0}))
        << "L2 in frame 7 is outside the mask: the masked set does not change";
    EXPECT_EQ(pressed, (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 0, 0x0001, 0, 0, 0, 0})) << "stage 1 reports none";
  }
  {
    // Interval 1 with an empty masked set: a pulse of 0 every frame, the counter kept at 0.
    HwHarness h(all());
    h.write8(kPort1 + 45, 4);
    h.write16(kPort1 + 60, 1);
    h.write16(kPort1 + 62, 0x0040);
    h.write16(kPort1 + 66, 9);
    answer(h, kPort1, 4, 0x0000, centre, 2);
    ASSERT_TRUE(h.call(kPadDecode, {kPort1}).completed);
    EXPECT_EQ(h.read16(kPort1 + 64), 0u);
    EXPECT_EQ(h.read16(kPort1 + 66), 0u);
  }
  {
    // Merge bit 0: the left stick pushed right shows as Right held and new.
    HwHarness h(all());
    h.write8(kPort1 + 45, 7);
    h.write16(kPort1 + 58, 1);
    const uint8_t right[4] = {128, 128, 255, 128};
    answer(h, kPort1, 7, 0x0010, right, 2);
    ASSERT_TRUE(h.call(kPadUpdate).completed);
    EXPECT_EQ(h.read16(kPort1 + 68), 0x2010u);
    EXPECT_EQ(h.read16(kPort1 + 70), 0x2010u);
    // Merge bit 1: Up held shows in the stick words.
    h.write16(kPort1 + 58, 2);
    answer(h, kPort1, 7, 0x1000, centre, 2);
    ASSERT_TRUE(h.call(kPadDecode, {kPort1}).completed);
    EXPECT_EQ(h.read16(kPort1 + 72), 0x1000u);
    EXPECT_EQ(h.read16(kPort1 + 74), 0x1000u);
    const auto report = h.call_restarting(kPadUpdate);
    EXPECT_GT(report.restarts, 4u);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

}  // namespace pad_input_test
