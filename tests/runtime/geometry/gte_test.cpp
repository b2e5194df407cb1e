// GTE: register file in canonical form, command arithmetic and flags, the
// perspective division, and the widescreen X squeeze of projection.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "machine/machine.h"
#include "platform/switches.h"
#include "runtime/core/cpu_state.h"
#include "runtime/geometry/gte.h"
#include "runtime/geometry/mdec.h"
#include "runtime/widescreen/gpu_ws.h"

using namespace Tessarin::GTE;

namespace {

constexpr uint32_t SF = 1u << 19;  // shift bit
constexpr uint32_t LM = 1u << 10;  // limit bit

uint32_t xy(int x, int y) { return static_cast<uint16_t>(x) | (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16); }

class Gte : public ::testing::Test {
 protected:
  CPUState ctx{};
  void SetUp() override {
    machine_install();  // the GTE asks the widescreen engine through the hooks
    std::memset(&ctx, 0, sizeof ctx);
    gte_set_display_aspect(4, 3);
    gte_ws_configure_dome_sites(nullptr, 0);
    gte_set_caller_ra(0);
    gpu_ws_configure(4, 3, 0, 0, 0);
    gpu_ws_set_full_2d(0);
    // No movie decoded recently, no cached movie test.
    mdec_last_color_decode_cycle = static_cast<uint64_t>(-1000);
    s_ws_fmv_frame_cache = -1;
  }
  void TearDown() override { SetUp(); }
  void wd(uint32_t r, uint32_t v) { gte_write_data(&ctx, r, v); }
  void wc(uint32_t r, uint32_t v) { gte_write_ctrl(&ctx, r, v); }
  uint32_t rd(uint32_t r) { return gte_read_data(&ctx, r); }
  uint32_t rc(uint32_t r) { return gte_read_ctrl(&ctx, r); }
  uint32_t flags() { return rc(31); }
  void run(uint32_t cmd) { gte_execute(&ctx, cmd); }
  // Identity rotation (1.0 in 4.12) and no translation.
  void identity_rot() {
    wc(0, xy(0x1000, 0));
    wc(1, xy(0, 0));
    wc(2, xy(0x1000, 0));
    wc(3, xy(0, 0));
    wc(4, 0x1000);
  }
  // Light direction and colour matrices, background colour.
  void lighting() {
    wc(8, xy(0x1000, 0x0800));
    wc(9, xy(-0x0400, 0x0200));
    wc(10, xy(0x0C00, -0x0100));
    wc(11, xy(0x0300, 0x0700));
    wc(12, 0x0900);
    wc(16, xy(0x0800, 0x0400));
    wc(17, xy(0x0200, 0x0100));
    wc(18, xy(0x0F00, 0x0300));
    wc(19, xy(0x0500, 0x0600));
    wc(20, 0x0700);
    wc(13, 0x100);
    wc(14, 0x200);
    wc(15, 0x300);
  }
  int16_t sx(uint32_t r) { return static_cast<int16_t>(rd(r)); }
  int16_t sy(uint32_t r) { return static_cast<int16_t>(rd(r) >> 16); }
};

// ---- register file -----------------------------------------------------------

struct RegCase {
  bool ctrl;
  uint32_t reg, value, read_back;
};

TEST_F(Gte, RegisterWritesReadBackInCanonicalForm) {
  const RegCase cases[] = {
      {false, 0, 0x8001FFFF, 0x8001FFFF},  // vec0_xy as written
      {false, 1, 0xFFFF8000, 0x00008000},  // vec0_z zero-extended
      {false, 3, 0x12345678, 0x00005678},
      {false, 5, 0xFFFFFFFF, 0x0000FFFF},
      {false, 6, 0xDEADBEEF, 0xDEADBEEF},  // color_code
      {false, 7, 0xFFFF1234, 0x00001234},  // avg_z
      {false, 8, 0x00018000, 0xFFFF8000},  // interp_factor sign-extended
      {false, 9, 0xFFFF8000, 0xFFFF8000},  // sat1
      {false, 10, 0x00007FFF, 0x00007FFF},
      {false, 11, 0x0001FFFF, 0xFFFFFFFF},
      {false, 16, 0xABCD1234, 0x00001234},  // scr_z0
      {false, 19, 0x8000FFFF, 0x0000FFFF},
      {false, 20, 0x11223344, 0x11223344},  // color_fifo0
      {false, 23, 0x12345678, 0x00000000},  // reserved
      {false, 24, 0x80000000, 0x80000000},  // sum0
      {false, 27, 0xFFFFFFFE, 0xFFFFFFFE},
      {false, 30, 0x80000000, 0x80000000},
      {true, 0, 0x8000FFFF, 0x8000FFFF},  // rot pairs as written
      {true, 4, 0xFFFF8000, 0x00008000},  // rot33 zero-extended
      {true, 12, 0x12348765, 0x00008765},
      {true, 20, 0xFFFFFFFF, 0x0000FFFF},
      {true, 26, 0x0001FFFF, 0x0000FFFF},  // proj_dist
      {true, 27, 0x00008000, 0xFFFF8000},  // dq_coef sign-extended
      {true, 28, 0x80000001, 0x80000001},  // dq_off
      {true, 29, 0x0000FFFF, 0xFFFFFFFF},
      {true, 30, 0x12347FFF, 0x00007FFF},
      {true, 31, 0xFFFFFFFF, 0x7FFFF000},  // flags: bit 31 and bits 0-11 read 0
      {true, 31, 0x00000FFF, 0x00000000},
  };
  for (const RegCase& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.ctrl ? "ctrl " : "data ") << c.reg);
    if (c.ctrl) {
      wc(c.reg, c.value);
      EXPECT_EQ(rc(c.reg), c.read_back);
      EXPECT_EQ(ctx.cop2_ctrl[c.reg], c.read_back) << "stored word is canonical";
    } else {
      wd(c.reg, c.value);
      EXPECT_EQ(rd(c.reg), c.read_back);
      EXPECT_EQ(ctx.cop2_data[c.reg], c.read_back) << "stored word is canonical";
    }
  }
}

TEST_F(Gte, PackedColourRegisters) {
  wd(28, 0x7FFF);
  EXPECT_EQ(rd(9), 0xF80u);
  EXPECT_EQ(rd(10), 0xF80u);
  EXPECT_EQ(rd(11), 0xF80u);
  EXPECT_EQ(rd(28), 0x7FFFu);
  EXPECT_EQ(rd(29), 0x7FFFu);
  // Register 29 ignores writes.
  wd(29, 0x1234);
  EXPECT_EQ(rd(29), 0x7FFFu);
  EXPECT_EQ(rd(9), 0xF80u);
  // Derived from sat1..3: >>7 limited to 31, negatives give 0.
  wd(9, 0x0FFF);
  wd(10, 0xFFFFFFFF);
  wd(11, 0x80);
  EXPECT_EQ(rd(29), 0x041Fu);
  EXPECT_EQ(rd(28), 0x041Fu);
  EXPECT_EQ(ctx.cop2_data[28], 0x041Fu);
  EXPECT_EQ(ctx.cop2_data[29], 0x041Fu);
}

TEST_F(Gte, LeadingBitCount) {
  const struct {
    uint32_t value, count;
  } cases[] = {{0, 32},          {0xFFFFFFFF, 32}, {1, 31},          {0x80000000, 1},
               {0x40000000, 1},  {0xBFFFFFFF, 1},  {0x00010000, 15}, {0xFFFF0000, 16},
               {0x7FFFFFFF, 1},  {0xFFFFFFFE, 31}};
  for (const auto& c : cases) {
    wd(30, c.value);
    EXPECT_EQ(rd(31), c.count) << std::hex << c.value;
    EXPECT_EQ(ctx.cop2_data[31], c.count);
    wd(31, 99);  // ignored: recomputed
    EXPECT_EQ(rd(31), c.count);
  }
}

TEST_F(Gte, ScreenXyFifoPushAndOutOfRangeRegisters) {
  wd(15, 0x11111111);
  wd(15, 0x22222222);
  wd(15, 0x33333333);
  EXPECT_EQ(rd(12), 0x11111111u);
  EXPECT_EQ(rd(13), 0x22222222u);
  EXPECT_EQ(rd(14), 0x33333333u);
  EXPECT_EQ(rd(15), 0x33333333u);
  wd(14, 0x44444444);  // no push, but the push port follows
  EXPECT_EQ(rd(13), 0x22222222u);
  EXPECT_EQ(rd(15), 0x44444444u);

  CPUState before = ctx;
  wd(40, 0xFFFFFFFF);
  wc(40, 0xFFFFFFFF);
  wd(0x120, 0xFFFFFFFF);  // only the low 8 bits of the number count
  EXPECT_EQ(std::memcmp(&before, &ctx, sizeof ctx), 0);
  EXPECT_EQ(rd(40), 0u);
  EXPECT_EQ(rc(40), 0u);
  EXPECT_EQ(rd(23), 0u);
  EXPECT_EQ(rd(0x10E), rd(14)) << "register 0x10E is register 14";
}

TEST_F(Gte, CanonicalizeAfterRawRestore) {
  // A save state may restore any words; the loader brings them into form.
  for (int i = 0; i < 32; ++i) {
    ctx.cop2_data[i] = 0xFFFF8000u + i;
    ctx.cop2_ctrl[i] = 0xFFFF8000u + i;
  }
  gte_canonicalize_cpu_state(&ctx);
  EXPECT_EQ(ctx.cop2_data[1], 0x8001u);
  EXPECT_EQ(ctx.cop2_data[8], 0xFFFF8008u);
  EXPECT_EQ(ctx.cop2_data[15], ctx.cop2_data[14]);
  EXPECT_EQ(ctx.cop2_data[23], 0u);
  EXPECT_EQ(ctx.cop2_data[29], 0u) << "sat1..3 are negative";
  EXPECT_EQ(ctx.cop2_data[31], gte_lead_count(ctx.cop2_data[30]));
  EXPECT_EQ(ctx.cop2_ctrl[4], 0x8004u);
  EXPECT_EQ(ctx.cop2_ctrl[27], 0xFFFF801Bu);
  EXPECT_EQ(ctx.cop2_ctrl[29], 0xFFFF801Du);
  EXPECT_EQ(ctx.cop2_ctrl[31], 0xFFFF801Fu) << "flags are left alone";
  // Every read now equals the stored word.
  for (uint32_t r = 0; r < 32; ++r) {
    EXPECT_EQ(rd(r), ctx.cop2_data[r]) << "data " << r;
    if (r != 31) {
      EXPECT_EQ(rc(r), ctx.cop2_ctrl[r]) << "ctrl " << r;
    }
  }
}

TEST_F(Gte, WorkingCopyMovesFollowTheSameRules) {
  GTEState s{};
  gte_mtc2(s, 28, 0x7FFF);
  EXPECT_EQ(gte_mfc2(s, 9), 0xF80u);
  EXPECT_EQ(gte_mfc2(s, 29), 0x7FFFu);
  gte_mtc2(s, 1, 0xFFFF8000);
  EXPECT_EQ(gte_mfc2(s, 1), 0x8000u);
  gte_ctc2(s, 31, 0xFFFFFFFF);
  EXPECT_EQ(gte_cfc2(s, 31), 0x7FFFF000u);
  gte_ctc2(s, 27, 0x8000);
  EXPECT_EQ(gte_cfc2(s, 27), 0xFFFF8000u);
  EXPECT_EQ(gte_cfc2(s, 31), 0x7FFFF000u) << "other writes keep the flags";
}

// ---- division ------------------------------------------------------------------

TEST(GteDivision, TableDrivenReciprocal) {
  uint32_t f = 0;
  EXPECT_EQ(gte_divide(0x100, 0x80, f), 0x1FFFFu);
  EXPECT_EQ(f, GTE_FLAG_DIV);
  f = 0;
  EXPECT_EQ(gte_divide(0x100, 0x200, f), 0x8000u);
  EXPECT_EQ(f, 0u);
  f = 0;
  EXPECT_EQ(gte_divide(0, 0, f), 0x1FFFFu) << "z = 0 overflows";
  EXPECT_EQ(f, GTE_FLAG_DIV);
  // Away from the cap the result is h/z in 16.16 to within a few units.
  uint32_t worst = 0;
  for (uint32_t h = 1; h < 0x10000; h += 97)
    for (uint32_t z = h / 2 + 1; z < 0x10000; z += 61) {
      f = 0;
      const double exact = static_cast<double>(h) * 65536.0 / z;
      if (exact >= 0x1FFFF) continue;
      const uint32_t r = gte_divide(static_cast<uint16_t>(h), static_cast<uint16_t>(z), f);
      ASSERT_EQ(f, 0u);
      worst = std::max<uint32_t>(worst, static_cast<uint32_t>(std::lround(std::fabs(r - exact))));
    }
  EXPECT_LE(worst, 4u);
}

// ---- projection ------------------------------------------------------------------

TEST_F(Gte, RtpsProjectsOneVertex) {
  identity_rot();
  wd(0, xy(100, 50));
  wd(1, 512);
  wc(24, 160 << 16);
  wc(25, 120 << 16);
  wc(26, 0x100);  // h/z = 0.5
  wc(27, 0x100);
  wc(28, 0x100000);
  wd(17, 7);  // scr_z FIFO before
  run(0x01 | SF);
  EXPECT_EQ(flags(), 0u);
  EXPECT_EQ(sx(14), 210);
  EXPECT_EQ(sy(14), 145);
  EXPECT_EQ(rd(15), rd(14));
  EXPECT_EQ(rd(19), 512u);
  EXPECT_EQ(rd(16), 7u) << "Z FIFO shifted";
  EXPECT_EQ(rd(9), 100u);
  EXPECT_EQ(rd(10), 50u);
  EXPECT_EQ(rd(11), 512u);
  EXPECT_EQ(rd(25), 100u);
  EXPECT_EQ(rd(27), 512u);
  EXPECT_EQ(rd(24), 0x900000u);  // 0x8000 * 0x100 + 0x100000
  EXPECT_EQ(rd(8), 0x900u);
}

TEST_F(Gte, RtpsDepthSaturationAndDivisionOverflow) {
  identity_rot();
  wc(26, 1);
  wd(0, 0);
  wd(1, static_cast<uint16_t>(-5));
  run(0x01 | SF | LM);
  // sat3 limited to 0 without its flag; screen Z clamped; division overflows.
  EXPECT_EQ(rd(11), 0u);
  EXPECT_EQ(rd(19), 0u);
  EXPECT_EQ(flags(), GTE_FLAG_SUMMARY | GTE_FLAG_Z | GTE_FLAG_DIV);

  // Flag 22 follows w >> 12, whatever the limit and shift bits.
  wd(1, 0);
  wc(7, static_cast<uint32_t>(-0x9000));
  for (uint32_t cmd : {0x01 | SF | LM, 0x01 | SF, 0x01u, 0x01 | LM}) {
    run(cmd);
    EXPECT_TRUE(flags() & GTE_FLAG_SAT3) << std::hex << cmd;
  }
  // A large sum3 whose w >> 12 is in range saturates sat3 without the flag.
  wc(7, 0);
  wc(4, 0x10);
  wd(1, 0x4000);
  run(0x01);
  EXPECT_EQ(rd(11), 0x7FFFu);
  EXPECT_FALSE(flags() & GTE_FLAG_SAT3);
}

TEST_F(Gte, RtpsScreenCoordinateLimits) {
  // A zero vector projects to the offset alone.
  const struct {
    int32_t offset;
    int16_t screen;
    bool flag;
  } cases[] = {{0x03FF0000, 1023, false},  {0x04000000, 1023, true},  {-0x04000000, -1024, false},
               {-0x04000001, -1024, true}, {0x03FFFFFF, 1023, false}, {-0x7FFFFFFF, -1024, true}};
  for (const auto& c : cases) {
    wc(24, static_cast<uint32_t>(c.offset));
    wc(25, static_cast<uint32_t>(c.offset));
    run(0x01 | SF);
    EXPECT_EQ(sx(14), c.screen) << std::hex << c.offset;
    EXPECT_EQ(sy(14), c.screen);
    EXPECT_EQ((flags() & GTE_FLAG_SX) != 0, c.flag);
    EXPECT_EQ((flags() & GTE_FLAG_SY) != 0, c.flag);
  }
}

TEST_F(Gte, RtpsInterpolationFactorLimits) {
  identity_rot();
  wd(1, 0x200);
  wc(26, 0x100);  // n = 0x8000
  const struct {
    int32_t coef, off;
    uint32_t ir0, flag;
  } cases[] = {
      {0, 0x1000000, 0x1000, 0},                                       // exactly 0x1000
      {0, 0x1001000, 0x1000, GTE_FLAG_IR0},                            // above
      {0, -1, 0, GTE_FLAG_IR0},                                        // negative
      {0x7FFF, 0x7FFFFFFF, 0x1000, GTE_FLAG_SUM0_POS | GTE_FLAG_IR0},  // q above 2^31-1
      {-0x8000, static_cast<int32_t>(0x80000000), 0, GTE_FLAG_SUM0_NEG | GTE_FLAG_IR0},
  };
  for (const auto& c : cases) {
    wc(27, static_cast<uint32_t>(c.coef));
    wc(28, static_cast<uint32_t>(c.off));
    run(0x01 | SF);
    EXPECT_EQ(rd(8), c.ir0) << c.coef << " " << c.off;
    EXPECT_EQ(flags() & ~GTE_FLAG_SUMMARY, c.flag);
    EXPECT_EQ(rd(24), static_cast<uint32_t>(static_cast<int64_t>(0x8000) * c.coef + c.off));
  }
}

TEST_F(Gte, RtptProjectsThreeVerticesInFifoOrder) {
  identity_rot();
  wc(26, 0x100);
  wc(27, 0x100);
  wc(28, 0x100000);
  wd(0, xy(30000, 0));  // overflows screen X
  wd(1, 512);
  wd(2, xy(-20, 10));
  wd(3, 512);
  wd(4, xy(6, 8));
  wd(5, 256);
  wd(19, 77);
  run(0x30 | SF);
  const uint32_t all = flags();
  EXPECT_TRUE(all & GTE_FLAG_SX) << "flags of the first vertex are kept";
  EXPECT_TRUE(all & GTE_FLAG_SUMMARY);
  EXPECT_EQ(sx(12), 1023);
  EXPECT_EQ(sx(13), -10);
  EXPECT_EQ(sy(13), 5);
  EXPECT_EQ(rd(16), 77u);
  EXPECT_EQ(rd(17), 512u);
  EXPECT_EQ(rd(18), 512u);
  EXPECT_EQ(rd(19), 256u);
  const uint32_t ir0 = rd(8), mac0 = rd(24), third = rd(14);

  // The same third vertex alone through RTPS gives the same IR0 and sum0,
  // which differ from what the first vertex would give.
  CPUState one{};
  std::memcpy(one.cop2_ctrl, ctx.cop2_ctrl, sizeof one.cop2_ctrl);
  gte_write_data(&one, 0, xy(6, 8));
  gte_write_data(&one, 1, 256);
  gte_execute(&one, 0x01 | SF);
  EXPECT_EQ(gte_read_data(&one, 8), ir0);
  EXPECT_EQ(gte_read_data(&one, 24), mac0);
  EXPECT_EQ(gte_read_data(&one, 14), third);
  EXPECT_NE(mac0, 0x900000u) << "not from the first vertex (n = 0x8000)";
}

TEST_F(Gte, WidescreenSqueezeOfProjectedX) {
  identity_rot();
  wd(0, xy(0x200, 0));
  wd(1, 0x200);
  wc(26, 0x100);  // sat1 * n = 0x200 * 0x8000 = 0x1000000 -> X 256
  const struct {
    int num, den, x;
  } aspects[] = {{16, 9, 192}, {21, 9, 146}, {4, 3, 256}, {0, 9, 256}, {16, 0, 256}};
  for (const auto& a : aspects) {
    gte_set_display_aspect(a.num, a.den);
    run(0x01 | SF);
    EXPECT_EQ(sx(14), a.x) << a.num << ":" << a.den;
  }
  // A frame shown as plain 4:3 is not squeezed.
  gte_set_display_aspect(16, 9);
  gpu_ws_configure(16, 9, 0, 0, 1);
  run(0x01 | SF);
  EXPECT_EQ(sx(14), 256);
  gpu_ws_set_full_2d(1);  // every frame is gameplay now
  run(0x01 | SF);
  EXPECT_EQ(sx(14), 192);
}

TEST_F(Gte, DomeSitesExemptTheirCallers) {
  identity_rot();
  wd(0, xy(0x200, 0));
  wd(1, 0x200);
  wc(26, 0x100);
  gte_set_display_aspect(16, 9);
  const uint32_t site = 0x80012340;
  gte_ws_configure_dome_sites(&site, 1);
  run(0x01 | SF);
  EXPECT_EQ(sx(14), 192) << "no caller recorded: (0 - 8) never matches";
  gte_set_caller_ra(site + 8);
  run(0x01 | SF);
  EXPECT_EQ(sx(14), 256);
  gte_set_caller_ra(site + 16);
  run(0x01 | SF);
  EXPECT_EQ(sx(14), 192);
}

// ---- NCLIP, AVSZ -------------------------------------------------------------------

TEST_F(Gte, NclipWindingAndOverflow) {
  const struct {
    int x0, y0, x1, y1, x2, y2;
    uint32_t sum0, flags;
  } cases[] = {
      {0, 0, 10, 0, 0, 10, 100, 0},
      {0, 0, 0, 10, 10, 0, static_cast<uint32_t>(-100), 0},
      {0, 0, 1, 1, 2, 2, 0, 0},  // collinear
      {-32768, -32768, 32767, -32768, -32768, 32767, 0xFFFE0001u,
       GTE_FLAG_SUMMARY | GTE_FLAG_SUM0_POS},
      {-32768, -32768, -32768, 32767, 32767, -32768, 0x0001FFFFu,
       GTE_FLAG_SUMMARY | GTE_FLAG_SUM0_NEG},
  };
  for (const auto& c : cases) {
    wd(12, xy(c.x0, c.y0));
    wd(13, xy(c.x1, c.y1));
    wd(14, xy(c.x2, c.y2));
    wc(31, 0xFFFFFFFF);
    run(0x06);
    EXPECT_EQ(rd(24), c.sum0);
    EXPECT_EQ(flags(), c.flags);
  }
}

TEST_F(Gte, AverageZ) {
  const struct {
    uint16_t z[4];
    int16_t scale;
    uint32_t cmd, avg, sum0, flags;
  } cases[] = {
      {{0, 0xFFFF, 0xFFFF, 0xFFFF}, 0x1000, 0x2D, 0xFFFF, 0x2FFFD000u,
       GTE_FLAG_SUMMARY | GTE_FLAG_Z},
      {{100, 200, 300, 400}, 0x555, 0x2D, (0x555 * 900) >> 12, 0x555 * 900, 0},
      {{9999, 1, 2, 3}, 0x555, 0x2D, (0x555 * 6) >> 12, 0x555 * 6, 0},  // scr_z0 not used
      {{100, 200, 300, 400}, 0x400, 0x2E, 250, 1024000, 0},
      {{100, 200, 300, 400}, -0x400, 0x2E, 0, static_cast<uint32_t>(-1024000),
       GTE_FLAG_SUMMARY | GTE_FLAG_Z},
      {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 0x7FFF, 0x2E, 0xFFFF, 0x7FFF * 0x3FFFCu,
       GTE_FLAG_SUMMARY | GTE_FLAG_Z | GTE_FLAG_SUM0_POS},
      {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, -0x8000, 0x2E, 0, static_cast<uint32_t>(-0x8000LL * 0x3FFFC),
       GTE_FLAG_SUMMARY | GTE_FLAG_Z | GTE_FLAG_SUM0_NEG},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 4; ++i) wd(16 + i, c.z[i]);
    wc(29, static_cast<uint16_t>(c.scale));
    wc(30, static_cast<uint16_t>(c.scale));
    run(c.cmd);
    EXPECT_EQ(rd(7), c.avg) << c.scale;
    EXPECT_EQ(rd(24), c.sum0);
    EXPECT_EQ(flags(), c.flags);
  }
}

// ---- MVMVA ------------------------------------------------------------------------

uint32_t mvmva(int sf, int mx, int v, int cv, int lm) {
  return 0x12 | (sf << 19) | (mx << 17) | (v << 15) | (cv << 13) | (lm << 10);
}

TEST_F(Gte, MvmvaOverflowAt2Pow35) {
  const struct {
    int32_t t;
    int16_t m;  // rot11, times vx = 1
    uint32_t flag;
  } cases[] = {
      {0x7FFFFF, 4095, 0},                        // 2^35 - 1
      {0x7FFFFF, 4096, GTE_FLAG_SUM1_POS},        // 2^35
      {-0x800000, 0, 0},                          // -2^35
      {-0x800000, -1, GTE_FLAG_SUM1_NEG},         // below -2^35
  };
  wd(0, xy(1, 0));
  wd(1, 0);
  for (const auto& c : cases) {
    wc(0, xy(c.m, 0));
    wc(5, static_cast<uint32_t>(c.t));
    run(mvmva(0, 0, 0, 0, 0));
    const int64_t s = static_cast<int64_t>(c.t) * 0x1000 + c.m;
    EXPECT_EQ(flags() & (GTE_FLAG_SUM1_POS | GTE_FLAG_SUM1_NEG), c.flag) << s;
    EXPECT_EQ(rd(25), static_cast<uint32_t>(s));
    // With the shift bit the sum is shifted and no overflow flag is set.
    run(mvmva(1, 0, 0, 0, 0));
    EXPECT_EQ(flags() & (GTE_FLAG_SUM1_POS | GTE_FLAG_SUM1_NEG), 0u);
    EXPECT_EQ(rd(25), static_cast<uint32_t>(s >> 12));
  }
  // Exactly 2^35 with a zero matrix: sum1 = 0, sat1 = 0, flag 30 and bit 31.
  wc(5, 0x800000);
  run(mvmva(0, 3, 0, 0, 0));
  EXPECT_EQ(flags(), GTE_FLAG_SUMMARY | GTE_FLAG_SUM1_POS);
  EXPECT_EQ(rd(25), 0u);
  EXPECT_EQ(rd(9), 0u);
  // 0x10000: no overflow, sat1 saturates.
  wc(5, 0x10);
  run(mvmva(0, 3, 0, 0, 0));
  EXPECT_EQ(rd(25), 0x10000u);
  EXPECT_EQ(rd(9), 0x7FFFu);
  EXPECT_EQ(flags(), GTE_FLAG_SUMMARY | GTE_FLAG_SAT1);
}

TEST_F(Gte, MvmvaSelectors) {
  // Matrices: rot, light, colour with distinct first rows.
  wc(0, xy(0x1000, 0));
  wc(8, xy(0x2000, 0));
  wc(16, xy(-0x1000, 0));
  // Translations: trans, back, far.
  wc(5, 1);
  wc(13, 2);
  wc(21, 3);
  wd(0, xy(10, 0));
  wd(2, xy(20, 0));
  wd(4, xy(30, 0));
  wd(9, 40);
  const struct {
    int mx, v, cv;
    int32_t sum1;
  } cases[] = {
      {0, 0, 0, 1 + 10},  {1, 0, 0, 1 + 20},  {2, 0, 0, 1 - 10}, {3, 0, 0, 1},
      {0, 1, 0, 1 + 20},  {0, 2, 0, 1 + 30},  {0, 3, 0, 1 + 40}, {0, 0, 1, 2 + 10},
      {0, 0, 2, 3 + 10},  {0, 0, 3, 10},      {3, 2, 2, 3},
  };
  for (const auto& c : cases) {
    wd(9, 40);
    run(mvmva(1, c.mx, c.v, c.cv, 0));
    EXPECT_EQ(static_cast<int32_t>(rd(25)), c.sum1) << c.mx << c.v << c.cv;
    EXPECT_EQ(static_cast<int32_t>(rd(9)), c.sum1);
  }
  // Limit bit: negative results stop at 0 with the flag.
  wd(9, 40);
  wc(5, static_cast<uint32_t>(-100));
  run(mvmva(1, 0, 0, 0, 1));
  EXPECT_EQ(static_cast<int32_t>(rd(25)), -90);
  EXPECT_EQ(rd(9), 0u);
  EXPECT_EQ(flags(), GTE_FLAG_SUMMARY | GTE_FLAG_SAT1);
}

// ---- colour and lighting -----------------------------------------------------------

TEST_F(Gte, ColourMultiplyPushesColour) {
  // CC: light colour of the current sat (zero matrix, background red 0x1000).
  wc(13, 0x1000);
  wd(6, 0x20000080);  // code 0x20, R = 0x80
  wd(20, 0xAAAAAAAA);
  wd(21, 0xBBBBBBBB);
  wd(22, 0xCCCCCCCC);
  run(0x1C);
  EXPECT_EQ(rd(25), 0x800u);
  EXPECT_EQ(rd(9), 0x800u);
  EXPECT_EQ(rd(20), 0xBBBBBBBBu);
  EXPECT_EQ(rd(21), 0xCCCCCCCCu);
  EXPECT_EQ(rd(22), 0x20000080u);
  EXPECT_EQ(flags(), 0u);
}

TEST_F(Gte, ColourSaturationFlags) {
  // INTPL with sat pushed through a zero depth cue: colour = sum >> 4.
  const struct {
    int16_t sat;
    uint32_t byte, flag;
  } cases[] = {{0xFF0, 0xFF, 0},       {0xFFF, 0xFF, 0},          {0x1000, 0xFF, GTE_FLAG_RED},
               {0, 0, 0},              {-1, 0, GTE_FLAG_RED},     {0x7FFF, 0xFF, GTE_FLAG_RED}};
  for (const auto& c : cases) {
    wd(9, static_cast<uint16_t>(c.sat));
    wd(8, 0);  // interp_factor 0: sums equal sat
    run(0x11 | SF);
    EXPECT_EQ(rd(22) & 0xFF, c.byte) << c.sat;
    EXPECT_EQ(flags() & GTE_FLAG_RED, c.flag);
  }
}

TEST_F(Gte, NcsIgnoresTheShiftBit) {
  lighting();
  wd(0, xy(0x800, -0x300));
  wd(1, 0x400);
  wd(6, 0x11223344);
  CPUState base = ctx;
  for (uint32_t op : {0x1Eu, 0x20u, 0x1Bu, 0x3Fu}) {
    ctx = base;
    run(op);
    CPUState a = ctx;
    ctx = base;
    run(op | SF);
    EXPECT_EQ(std::memcmp(a.cop2_data, ctx.cop2_data, sizeof a.cop2_data), 0) << std::hex << op;
    EXPECT_EQ(a.cop2_ctrl[31], ctx.cop2_ctrl[31]);
    EXPECT_NE(std::memcmp(a.cop2_data, base.cop2_data, sizeof a.cop2_data), 0);
  }
}

TEST_F(Gte, TripleCommandsEqualThreeSingles) {
  lighting();
  wc(21, 0x40);
  wd(0, xy(0x800, -0x300));
  wd(1, 0x400);
  wd(2, xy(-0x100, 0x300));
  wd(3, 0x200);
  wd(4, xy(0x700, 0x700));
  wd(5, 0xF00);
  wd(6, 0x33445566);
  wd(8, 0x800);
  const struct {
    uint32_t single, triple;
  } pairs[] = {{0x1E, 0x20}, {0x1B, 0x3F}, {0x13 | SF, 0x16 | SF}};
  for (const auto& p : pairs) {
    CPUState base = ctx;
    uint32_t fifo[3];
    uint32_t acc = 0;
    for (int v = 0; v < 3; ++v) {
      CPUState one = base;
      gte_write_data(&one, 0, base.cop2_data[2 * v]);
      gte_write_data(&one, 1, base.cop2_data[2 * v + 1]);
      gte_execute(&one, p.single);
      fifo[v] = one.cop2_data[22];
      acc |= one.cop2_ctrl[31];
    }
    run(p.triple);
    EXPECT_EQ(rd(20), fifo[0]) << std::hex << p.triple;
    EXPECT_EQ(rd(21), fifo[1]);
    EXPECT_EQ(rd(22), fifo[2]);
    EXPECT_EQ(flags(), acc);
    ctx = base;
  }
}

TEST_F(Gte, DepthCueScalesTheFarColourByTheVertexColour) {
  // NCDS: zero light matrix, background 0x1000 -> light colour 0x1000;
  // half-way to a far colour of 0 -> 0x800; times R = 0x80 -> 0x400.
  wc(13, 0x1000);
  wc(14, 0x1000);
  wc(15, 0x1000);
  wd(6, 0x00408080);
  wd(8, 0x800);
  run(0x13 | SF);
  EXPECT_EQ(rd(25), 0x400u);
  EXPECT_EQ(rd(27), 0x200u);
  EXPECT_EQ(rd(22), 0x00204040u);
  // INTPL: 0x100 toward 0x200 by one half.
  wd(9, 0x100);
  wd(10, 0x100);
  wd(11, 0x100);
  wc(21, 0x200);
  wc(22, 0x200);
  wc(23, 0x200);
  run(0x11 | SF);
  EXPECT_EQ(rd(25), 0x180u);
  EXPECT_EQ(rd(22) & 0xFFFFFF, 0x181818u);
}

TEST_F(Gte, DpclLimitBitZeroesNegativeProducts) {
  wd(6, 0x00000010);
  wd(9, static_cast<uint16_t>(-100));
  wd(8, 0);
  run(0x29 | SF | LM);
  EXPECT_TRUE(flags() & GTE_FLAG_SAT1);
  EXPECT_EQ(rd(25), 0u);
  EXPECT_FALSE(flags() & GTE_FLAG_RED);
  wd(9, static_cast<uint16_t>(-100));
  run(0x29 | SF);
  EXPECT_EQ(static_cast<int32_t>(rd(25)), -7) << "(-1600 >> 8) rounds down";
  EXPECT_EQ(static_cast<int32_t>(rd(9)), -7);
  EXPECT_TRUE(flags() & GTE_FLAG_RED);
  EXPECT_FALSE(flags() & GTE_FLAG_SAT1);
}

TEST_F(Gte, DpctTransformsTheColourFifoInOrder) {
  wc(21, 0x10);
  wc(22, 0x20);
  wc(23, 0x30);
  wd(8, 0x400);
  wd(6, 0x7F000000);
  const uint32_t in[3] = {0x01102030, 0x02405060, 0x03FF00FF};
  for (int i = 0; i < 3; ++i) wd(20 + i, in[i]);
  CPUState base = ctx;
  uint32_t expect[3];
  for (int i = 0; i < 3; ++i) {
    CPUState one = base;
    gte_write_data(&one, 6, (in[i] & 0xFFFFFF) | 0x7F000000);
    gte_execute(&one, 0x10 | SF);
    expect[i] = one.cop2_data[22];
  }
  run(0x2A | SF);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rd(20 + i), expect[i]) << i;
  EXPECT_EQ(rd(22) >> 24, 0x7Fu) << "code byte from color_code";
}

TEST_F(Gte, GeneralPurposeInterpolation) {
  wd(25, 100);
  wd(26, 200);
  wd(27, 300);
  wd(9, 0x1000);
  wd(10, 0x800);
  wd(11, static_cast<uint16_t>(-0x1000));
  wd(8, 0x1000);
  run(0x3E | SF);  // GPL accumulates
  EXPECT_EQ(static_cast<int32_t>(rd(25)), 100 + 0x1000);
  EXPECT_EQ(static_cast<int32_t>(rd(26)), 200 + 0x800);
  EXPECT_EQ(static_cast<int32_t>(rd(27)), 300 - 0x1000);
  wd(9, 0x100);
  wd(8, 0x800);
  run(0x3D | SF);  // GPF
  EXPECT_EQ(rd(25), 0x80u);
  EXPECT_EQ(rd(22) & 0xFF, 0x08u);
  wd(9, 0x100);
  run(0x3D);  // no shift: 0x80000 saturates
  EXPECT_EQ(rd(25), 0x80000u);
  EXPECT_EQ(rd(9), 0x7FFFu);
  EXPECT_TRUE(flags() & GTE_FLAG_SAT1);
}

TEST_F(Gte, SquareAndOuterProductLeaveTheColourFifo) {
  wd(20, 1);
  wd(21, 2);
  wd(22, 3);
  wd(9, static_cast<uint16_t>(-3));
  wd(10, 100);
  wd(11, 0x200);
  run(0x28);
  EXPECT_EQ(rd(25), 9u);
  EXPECT_EQ(rd(26), 10000u);
  EXPECT_EQ(rd(27), 0x40000u);
  EXPECT_EQ(rd(11), 0x7FFFu);
  EXPECT_EQ(flags(), GTE_FLAG_SAT3) << "bit 22 is outside the summary mask";
  wd(9, 1);
  wd(10, 2);
  wd(11, 3);
  wc(0, xy(4, 0));
  wc(2, xy(5, 0));
  wc(4, 6);
  run(0x0C);
  EXPECT_EQ(static_cast<int32_t>(rd(25)), 3 * 5 - 2 * 6);
  EXPECT_EQ(static_cast<int32_t>(rd(26)), 1 * 6 - 3 * 4);
  EXPECT_EQ(static_cast<int32_t>(rd(27)), 2 * 4 - 1 * 5);
  wd(9, 1);
  wd(10, 2);
  wd(11, 3);
  run(0x0C | LM);
  EXPECT_EQ(rd(10), 0u) << "limit bit: negative results stop at 0";
  EXPECT_EQ(rd(20), 1u);
  EXPECT_EQ(rd(21), 2u);
  EXPECT_EQ(rd(22), 3u);
}

// ---- command entry ---------------------------------------------------------------

TEST_F(Gte, UnknownCommandsAreNoOps) {
  for (uint32_t r = 0; r < 32; ++r) {
    wd(r, 0x01010101u * (r + 1));
    wc(r, 0x02020202u * (r + 1));
  }
  CPUState before = ctx;
  for (uint32_t cmd : {0x00u, 0x02u, 0x15u, 0x3Cu, 0x1FFFFC0u}) {
    gte_execute(&ctx, cmd);
    EXPECT_EQ(std::memcmp(before.cop2_data, ctx.cop2_data, sizeof ctx.cop2_data), 0) << cmd;
    EXPECT_EQ(std::memcmp(before.cop2_ctrl, ctx.cop2_ctrl, sizeof ctx.cop2_ctrl), 0) << cmd;
  }
}

TEST(GteDeathTest, StrictSwitchStopsOnUnknownCommand) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("PSX_GTE_STRICT", "1", 1);
        psx_switches_reload();
        CPUState c{};
        gte_execute(&c, 0x02);
      },
      ::testing::ExitedWithCode(1), "unknown GTE command 0x02");
}

TEST_F(Gte, CommandsSetTheReadyCycle) {
  ctx.gte_ready_cycle = 0;
  const uint64_t r = gte_execute(&ctx, 0x30);
  EXPECT_EQ(r, ctx.gte_ready_cycle);
  EXPECT_GT(ctx.gte_ready_cycle, 0u);
}

}  // namespace
