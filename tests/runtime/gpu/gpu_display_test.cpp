// GP1 commands as GPUSTAT and the displayed area show them, GPUREAD's latch,
// and the vertical-blank step.
#include "../../support/core_machine.h"
#include "gpu_fixture.h"
#include "platform/switches.h"
#include "runtime/core/interrupts.h"
#include "runtime/widescreen/gpu_ws_gp0.h"

using gpu_test::gp0;
using gpu_test::xy;

namespace {

class GpuDisplay : public GpuFixture {
 protected:
  void SetUp() override {
    machine_install();  // the widescreen engine reads the drawing area through the hooks
    use_software();
    gpu_init();
  }
};

struct StatCase {
  const char* name;
  std::vector<uint32_t> gp0_words, gp1_words;
  uint32_t mask, expected;
};

TEST_F(GpuDisplay, Gp1AndEnvironmentToGpustat) {
  const std::vector<StatCase> cases = {
      {"after reset: display off, ready bits", {}, {}, 0xFFFFFFFFu, 0x14800000u},
      {"texture page and flags from E1", {0xE1000FFFu}, {}, 0x8FFFu, 0x87FFu},
      {"mask bits from E6", {0xE6000003u}, {}, 0x1800u, 0x1800u},
      {"display enable", {}, {0x03000000u}, 1u << 23, 0},
      {"DMA direction 1", {}, {0x04000001u}, 0x62000000u, 0x22000000u},
      {"DMA direction 2", {}, {0x04000002u}, 0x62000000u, 0x42000000u},
      {"DMA direction 3", {}, {0x04000003u}, 0x62000000u, 0x62000000u},
      {"DMA off", {}, {0x04000003u, 0x04000000u}, 0x62000000u, 0},
      {"display mode bits", {}, {0x080000FFu}, 0x7F4000u, 0x7F4000u},
      {"368-pixel mode alone", {}, {0x08000040u}, 0x7F0000u, 0x10000u},
      {"reset by GP1(00h) keeps nothing", {0xE1000FFFu}, {0x03000000u, 0x00000000u}, 0x008087FFu, 0x00800000u},
      {"GP1(02h) clears the interrupt flag", {}, {0x02000000u}, 1u << 24, 0},
  };
  for (const StatCase& c : cases) {
    SCOPED_TRACE(c.name);
    gpu_init();
    gp0(c.gp0_words);
    for (uint32_t w : c.gp1_words) gpu_write_gp1(w);
    EXPECT_EQ(gpu_read_gpustat() & c.mask, c.expected);
  }
}

TEST_F(GpuDisplay, Gp1InformationSelectors) {
  gp0({0xE2012345u, 0xE3000000u | (7u << 10) | 3u, 0xE4000000u | (200u << 10) | 300u,
       0xE5000000u | (uint32_t(-2) & 0x7FF) | (5u << 11)});
  const struct {
    uint32_t selector, expected;
  } cases[] = {{2, 0x12345}, {3, (7u << 10) | 3u}, {4, (200u << 10) | 300u},
               {5, (5u << 11) | 0x7FEu}, {7, 2}, {8, 0}};
  for (const auto& c : cases) {
    gpu_write_gp1(0x10000000u | c.selector);
    EXPECT_EQ(gpu_read_gpuread(), c.expected) << c.selector;
  }
  for (uint32_t keep : {0u, 1u, 6u, 9u, 15u}) {
    gpu_write_gp1(0x10000007u);
    gpu_write_gp1(0x10000000u | keep);
    EXPECT_EQ(gpu_read_gpuread(), 2u) << "selector " << keep << " leaves the latch";
  }
}

struct InfoCase {
  const char* name;
  std::vector<uint32_t> gp1;
  GpuDisplayInfo expected;
};

TEST_F(GpuDisplay, DisplayInfoTable) {
  const uint32_t mode320 = 0x08000001u, mode320_pal = 0x08000009u, range = 0x06C60260u;
  const std::vector<InfoCase> cases = {
      {"NTSC 320 x 240", {mode320, range, 0x07040010u, 0x05000000u | (8u << 10) | 64u},
       {64, 8, 320, 240, 240, 0, 0, 0, 0, 1}},
      {"reversed horizontal range gives the nominal width", {mode320, 0x06260C60u, 0x07040010u},
       {0, 0, 320, 240, 240, 0, 0, 0, 0, 1}},
      {"368-pixel mode", {0x08000040u, 0x06C60260u, 0x07040010u}, {0, 0, 364, 240, 240, 0, 0, 0, 0, 1}},
      {"PAL starts at line 20", {mode320_pal, range, 0x07040010u}, {0, 0, 320, 236, 236, 0, 0, -25, 0, 1}},
      {"24-bit NTSC above the window", {0x08000011u, range, 0x0703E80Au},
       {0, 0, 320, 234, 240, 0, 6, -3, 1, 1}},
      {"empty range", {mode320, range, 0x07020080u | 0}, {0, 0, 320, 240, 240, 0, 0, 0, 0, 1}},
      {"empty range interlaced", {0x08000005u, range, 0x07020080u | 0}, {0, 0, 320, 480, 480, 0, 0, 0, 0, 1}},
      {"interlaced 15-bit doubles", {0x08000025u, range, 0x07040010u}, {0, 0, 320, 480, 480, 0, 0, 0, 0, 1}},
      {"range below the window", {mode320, range, 0x07003C00u | 5u}, {0, 0, 320, 0, 0, 0, 0, 0, 0, 1}},
      {"tiny range gives width 4", {mode320, 0x06261260u, 0x07040010u}, {0, 0, 4, 240, 240, 0, 0, 0, 0, 1}},
  };
  for (const InfoCase& c : cases) {
    SCOPED_TRACE(c.name);
    gpu_init();
    for (uint32_t w : c.gp1) gpu_write_gp1(w);
    GpuDisplayInfo d{};
    const int off = gpu_get_display_info(&d);
    const GpuDisplayInfo& e = c.expected;
    EXPECT_EQ(off, d.screen_offset_y);
    EXPECT_EQ(std::vector<int>({d.x, d.y, d.width, d.height, d.frame_height, d.dest_row, d.src_row,
                                d.screen_offset_y, d.depth24, d.disabled}),
              std::vector<int>({e.x, e.y, e.width, e.height, e.frame_height, e.dest_row, e.src_row,
                                e.screen_offset_y, e.depth24, e.disabled}));
  }
}

TEST_F(GpuDisplay, DisplayBaseList) {
  ws_fb_n = 0;
  for (uint32_t x : {0u, 320u, 0u, 640u, 100u, 200u})
    gpu_write_gp1(0x05000000u | x);
  ASSERT_EQ(ws_fb_n, 4);
  EXPECT_EQ(std::vector<uint32_t>(ws_fb_base, ws_fb_base + 4), (std::vector<uint32_t>{320, 640, 100, 200}));
  ws_fb_n = 0;
}

TEST_F(GpuDisplay, ResetKeepsVramAndRestoresDisplayRegisters) {
  gp0({0x02000000u | 0xF8u, 0, 0x00010010u});
  gpu_write_gp1(0x03000000u);
  gpu_write_gp1(0x06000000u | 100u);
  gpu_write_gp1(0x00000000u);
  EXPECT_EQ(px(0, 0), 0x001F);
  int32_t x1 = 0, x2 = 0;
  gpu_get_crtc_debug(&x1, &x2, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(x1, 512);
  EXPECT_EQ(x2, 3072);
  EXPECT_TRUE(gpu_read_gpustat() & (1u << 23));
}

TEST_F(GpuDisplay, Gp1ResetOfTheCommandBufferDropsAnOpenTransfer) {
  reset_gpu();
  gp0({0xA0000000u, xy(0, 0), 0x00010004u, 0x00020001u});
  gpu_write_gp1(0x01000000u);
  gp0({0x68000000u | 0xF8u, xy(5, 5)});  // a command again, not pixel data
  EXPECT_EQ(px(5, 5), 0x001F);
  EXPECT_EQ(px(2, 0), 0);
}

int s_presents = 0;

TEST_F(GpuDisplay, VblankTickRaisesTheInterruptAndPresents) {
  test_support::reset_core();
  gpu_init();
  s_presents = 0;
  gpu_set_vblank_callback([] { ++s_presents; });
  gpu_write_gp1(0x08000020u);  // interlaced: the field follows the line flag
  const uint32_t before = gpu_read_gpustat();
  gpu_vblank_tick();
  const uint32_t after = gpu_read_gpustat();
  EXPECT_NE(before >> 31, after >> 31);
  EXPECT_EQ(i_stat & 1u, 1u);
  EXPECT_EQ(s_presents, 1);
  gpu_vblank_tick();
  EXPECT_EQ((gpu_read_gpustat() >> 13) & 1, after >> 31) << "field takes the flag before the toggle";
  // Deferred presents run at the interrupt check when armed.
  EXPECT_EQ(gpu_vblank_arm_deferred_present(), 0);
  EXPECT_TRUE(gpu_vblank_present_pending());
  gpu_vblank_flush_present();
  EXPECT_EQ(s_presents, 3);
  EXPECT_FALSE(gpu_vblank_present_pending());
  gpu_set_vblank_callback(nullptr);
}

TEST_F(GpuDisplay, PollHackOnlyWithItsSwitch) {
  for (const char* v : {"0", "1"}) {
    SCOPED_TRACE(v);
    test_support::ScopedEnv env("PSX_POLLHACK_VBLANK", v);
    test_support::reset_core();
    gpu_init();
    gpu_vblank_tick();  // clears the poll count
    i_stat = 0;
    for (int i = 0; i < 999; ++i) gpu_read_gpustat();
    EXPECT_EQ(i_stat & 1u, 0u);
    gpu_read_gpustat();
    EXPECT_EQ(i_stat & 1u, v[0] == '1' ? 1u : 0u);
  }
}

}  // namespace
