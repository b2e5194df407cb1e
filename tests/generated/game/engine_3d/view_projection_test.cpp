// The view matrix load (every control register 0-7 from its record, the pad
// halfword dropped) and the single-point projection (a clean point, points
// behind the eye and off the screen, the vector's pad ignored).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace view_projection_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kOut = 0x80110000u, kVector = 0x80110100u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/engine_3d/view_projection"); }

TEST(Engine3dViewLoad, EveryControlRegisterFromTheRecord) {
  HwHarness h(all());
  for (uint32_t k = 0; k < 8; k++) h.write32(kWorldScreenMatrix + 4 * k, 0x11110000u * (k + 1) + 0x123u * (k + 1));
  for (uint32_t k = 0; k < 32; k++) h.cpu().cop2_ctrl[k] = 0x100u + k;  // values every register keeps as written
  const HwRun run = h.call(kLoadViewMatrix);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty());
  EXPECT_TRUE(run.calls.empty());
  for (uint32_t k = 0; k < 8; k++) {
    const uint32_t w = h.read32(kWorldScreenMatrix + 4 * k);
    // RT33 keeps 16 bits: the pad halfword at +18 is dropped.
    EXPECT_EQ(run.cpu.cop2_ctrl[k], k == 4 ? (w & 0xFFFFu) : w) << k;
  }
  for (uint32_t k = 8; k < 31; k++) EXPECT_EQ(run.cpu.cop2_ctrl[k], 0x100u + k) << k;
}

// Identity rotation, no translation, H = 256, the screen centre at (160, 120).
void camera(HwHarness& h) {
  for (uint32_t k = 0; k < 32; k++) h.cpu().cop2_ctrl[k] = 0;
  h.cpu().cop2_ctrl[0] = 0x1000;
  h.cpu().cop2_ctrl[2] = 0x1000;
  h.cpu().cop2_ctrl[4] = 0x1000;
  h.cpu().cop2_ctrl[24] = 160u << 16;
  h.cpu().cop2_ctrl[25] = 120u << 16;
  h.cpu().cop2_ctrl[26] = 256;
}

void vector(HwHarness& h, int16_t x, int16_t y, int16_t z, uint16_t pad) {
  h.write16(kVector, static_cast<uint16_t>(x));
  h.write16(kVector + 2, static_cast<uint16_t>(y));
  h.write16(kVector + 4, static_cast<uint16_t>(z));
  h.write16(kVector + 6, pad);
}

TEST(Engine3dProjectPoint, CleanAndSaturatedPoints) {
  struct Case {
    const char* what;
    int16_t x, y, z;
    uint32_t flag_bits;  // bits that must be set (0: FLAG must be 0)
  } const cases[] = {
      {"inside the view", 10, 20, 512, 0},
      {"behind the eye", 10, 20, -100, 0x80040000u},      // SZ3 saturated to 0
      {"far right", 2000, 0, 256, 0x80004000u},         // SX2 saturated at 1023
      {"far above", 0, -3000, 256, 0x80002000u},        // SY2 saturated at -1024
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    camera(h);
    vector(h, c.x, c.y, c.z, 0x5A5A);
    h.write32(kOut + 8, 0xCCCCCCCCu);
    const HwRun run = h.call(kProjectPoint, {kOut, kVector});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), run.cpu.cop2_ctrl[31]);
    EXPECT_EQ(h.read32(kOut), run.cpu.cop2_data[14]);
    EXPECT_EQ(h.read32(kOut + 4), run.cpu.cop2_data[19]);
    EXPECT_EQ(h.read32(kOut + 8), 0xCCCCCCCCu);  // nothing beyond the point
    if (c.flag_bits == 0) {
      EXPECT_EQ(run.reg(v0), 0u);
      // x and y halved at depth 512 = 2H, around the screen centre.
      EXPECT_EQ(h.read32(kOut), (130u << 16) | 165u);
      EXPECT_EQ(h.read32(kOut + 4), 512u);
    } else {
      EXPECT_EQ(run.reg(v0) & c.flag_bits, c.flag_bits);
      EXPECT_LT(static_cast<int32_t>(run.reg(v0)), 0);
    }
  }
  HwHarness h(all());
  camera(h);
  vector(h, 10, 20, -100, 0);
  EXPECT_EQ(h.call(kProjectPoint, {kOut, kVector}).completed, true);
  EXPECT_EQ(h.read32(kOut + 4), 0u);  // the saturated depth is stored too
}

TEST(Engine3dProjectPoint, TheVectorsPadHasNoEffect) {
  uint32_t first[3] = {};
  for (uint16_t pad : {uint16_t{0}, uint16_t{0xFFFF}}) {
    HwHarness h(all());
    camera(h);
    vector(h, -37, 81, 700, pad);
    const HwRun run = h.call(kProjectPoint, {kOut, kVector});
    ASSERT_TRUE(run.completed);
    const uint32_t got[3] = {h.read32(kOut), h.read32(kOut + 4), run.reg(v0)};
    if (pad == 0) {
      for (int i = 0; i < 3; i++) first[i] = got[i];
    } else {
      for (int i = 0; i < 3; i++) EXPECT_EQ(got[i], first[i]) << i;
    }
  }
}

}  // namespace view_projection_test
