// Native-wide mode through the real GPU: wide targets and HUD shifts against
// a recording renderer, the widened drawing area, the split-screen trace and
// its ageing, and one frame drawn by a GP0 linked list in guest RAM into the
// software renderer's wide surface, checked in a PNG of that surface.
#include <string>
#include <vector>

#include "platform/png_writer.h"
#include "runtime/core/dma.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "tests/support/core_machine.h"
#include "tests/support/test_paths.h"
#include "ws_fixture.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace {

constexpr uint32_t xy(int x, int y) { return (uint32_t(x) & 0x7FF) | (uint32_t(y) & 0x7FF) << 16; }

std::vector<std::string>& calls() {
  static std::vector<std::string> log;
  return log;
}

// The software renderer with its wide-surface and rectangle calls recorded.
const GpuBackend& recording_software() {
  static const GpuBackend table = [] {
    GpuBackend b = SW_BACKEND;
    b.name = "recording software";
    b.wide_configure = [](int w, int off) {
      calls().push_back("configure " + std::to_string(w) + " " + std::to_string(off));
      SW_BACKEND.wide_configure(w, off);
    };
    b.wide_set_target = [](int base) {
      calls().push_back("target " + std::to_string(base));
      SW_BACKEND.wide_set_target(base);
    };
    b.wide_disable_target = [] {
      calls().push_back("no target");
      SW_BACKEND.wide_disable_target();
    };
    b.draw_flat_rect = [](int x, int y, int w, int h, uint16_t c) {
      calls().push_back("rect " + std::to_string(x) + " " + std::to_string(w));
      SW_BACKEND.draw_flat_rect(x, y, w, h, c);
    };
    return b;
  }();
  return table;
}

void gp0(std::initializer_list<uint32_t> words) {
  for (uint32_t w : words) gpu_write_gp0(w);
}
void draw_area(int left, int top, int right, int bottom) {
  gp0({0xE3000000u | uint32_t(top) << 10 | uint32_t(left), 0xE4000000u | uint32_t(bottom) << 10 | uint32_t(right)});
}
std::vector<std::string> take() {
  std::vector<std::string> out;
  out.swap(calls());
  return out;
}

class WsNativeWide : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::reset_core();
    gr_set_backend_table_for_test(&recording_software(), 0);
    gpu_init();
    ws_test::reset_engine();
    take();
  }
  void TearDown() override {
    ws_test::reset_engine();
    gpu_ws_set_full_2d(0);
    gr_set_backend_table_for_test(nullptr, 0);
    sw_wide_configure(0, 0);
  }
};

TEST_F(WsNativeWide, TargetsFollowTheDrawingArea) {
  gpu_ws_configure(16, 9, 0, 0, 2);
  EXPECT_EQ(take(), (std::vector<std::string>{"configure 426 53", "target 0"})) << "configuring re-derives";
  EXPECT_EQ(ws_nw_offset(), 53);
  EXPECT_EQ(ws_nw_extra(), 106);
  draw_area(0, 0, 319, 239);
  EXPECT_EQ(take(), (std::vector<std::string>{"configure 426 53", "target 0", "configure 426 53", "target 0"}));
  draw_area(320, 0, 639, 239);  // a second buffer, not shown yet
  EXPECT_EQ(take().back(), "no target");
  gpu_write_gp1(0x05000000u | 320u);  // now shown: a known display start
  draw_area(320, 0, 639, 239);
  EXPECT_EQ(take().back(), "target 320");
  // A plain 4:3 frame: no wide drawing.
  gpu_ws_set_full_2d(0);
  draw_area(0, 0, 319, 239);
  EXPECT_EQ(take().back(), "no target");
  EXPECT_EQ(ws_native_wide_active(), 0);
  EXPECT_EQ(ws_nw_offset(), 0);
}

TEST_F(WsNativeWide, DrawingAreaIsWidenedForCulling) {
  gpu_ws_configure(16, 9, 0, 0, 2);
  draw_area(0, 0, 319, 239);
  int left = 0, right = 0;
  draw_area_host_x_bounds(&left, &right);
  EXPECT_EQ(left, -53);
  EXPECT_EQ(right, 372);
  const int out_x[3] = {-60, -54, -57}, in_x[3] = {-60, -50, -57}, ys[3] = {10, 20, 30};
  EXPECT_EQ(draw_area_out_bbox(out_x, ys), 1);
  EXPECT_EQ(draw_area_out_bbox(in_x, ys), 0);
  gpu_ws_configure(16, 9, 0, 0, 0);
  draw_area_host_x_bounds(&left, &right);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(right, 319);
}

TEST_F(WsNativeWide, HudElementsMoveToTheNearerWideEdge) {
  gpu_ws_configure(16, 9, 0, 0, 2);
  draw_area(0, 0, 319, 239);
  gp0({0xE5000000u});  // drawing offset 0
  take();
  auto rect_at = [](int x, int w) {
    gp0({0x60404040u, xy(x, 100), (10u << 16) | uint32_t(w)});
    return take();
  };
  EXPECT_EQ(rect_at(10, 30), std::vector<std::string>{"rect 10 30"}) << "not a HUD packet: stays";
  gpu_ws_set_nw_hud_corners(1);
  EXPECT_EQ(rect_at(10, 30), std::vector<std::string>{"rect -43 30"});
  EXPECT_EQ(rect_at(290, 20), std::vector<std::string>{"rect 343 20"});
  EXPECT_EQ(rect_at(150, 20), std::vector<std::string>{"rect 150 20"});
}

TEST_F(WsNativeWide, HudShiftNeedsAPacketInTheConfiguredRange) {
  gpu_ws_configure(16, 9, 0, 0, 2);
  gpu_ws_set_nw_left_hud_packet_range(0x80100000u, 0x80100100u);
  EXPECT_EQ(ws_nw_left_hud_packet_lo, 0x00100000u) << "masked";
  static uint32_t source = 0;
  static const uint32_t words[16] = {};
  g_psx_hooks.gpu_current_command = [](uint32_t* s) -> const uint32_t* {
    *s = source;
    return words;
  };
  for (uint32_t src : {0x800FFFFCu, 0x80100000u, 0xA01000FCu, 0x80100100u}) {
    source = src;
    const bool inside = (src & 0x1FFFFFFFu) >= 0x00100000u && (src & 0x1FFFFFFFu) < 0x00100100u;
    EXPECT_EQ(ws_nw_hud_shift(10, 30), inside ? -53 : 0) << std::hex << src;
  }
  int xs[3] = {290, 300, 310};
  source = 0x80100010u;
  ws_nw_hud_shift_vertices(xs);
  EXPECT_EQ(xs[0], 343);
  EXPECT_EQ(xs[2], 363);
  machine_install();
}

TEST_F(WsNativeWide, SplitScreenTraceAges) {
  draw_area(0, 0, 159, 239);
  draw_area(160, 0, 319, 239);
  EXPECT_EQ(split_trace_this.left, 1);
  EXPECT_EQ(split_trace_this.right, 1);
  EXPECT_EQ(split_trace_this.width, 320);
  EXPECT_EQ(split_trace_this.height, 240);
  gpu_vblank_tick();
  EXPECT_EQ(gpu_last_frame_vertical_split_screen(), 1);
  for (int frame = 1; frame <= 9; ++frame) {
    draw_area(0, 0, 159, 239);
    gpu_vblank_tick();
    EXPECT_EQ(gpu_last_frame_vertical_split_screen(), frame <= 8 ? 1 : 0) << frame;
  }
  int split = -1, left_age = -1, right_age = -1;
  gpu_vertical_split_debug(&split, &left_age, &right_age);
  EXPECT_EQ(split, 0);
  EXPECT_EQ(left_age, 0);
  EXPECT_EQ(right_age, 9);
  // A change of display size resets both ages unless the half is seen then.
  gpu_write_gp1(0x08000000u);  // 256 wide
  draw_area(0, 0, 127, 239);
  gpu_vblank_tick();
  gpu_vertical_split_debug(nullptr, &left_age, &right_age);
  EXPECT_EQ(left_age, 0);
  EXPECT_EQ(right_age, 255);
  // A whole-width area is neither half; in 24-bit mode nothing is traced.
  gp0({0xE4000000u | (239u << 10) | 255u});
  EXPECT_EQ(split_trace_this.left + split_trace_this.right, 0);
  gpu_write_gp1(0x08000010u);
  draw_area(0, 0, 127, 239);
  EXPECT_EQ(split_trace_this.left, 0);
}

// One frame of a GP0 linked list in guest RAM: a background fill, then three
// HUD boxes in the left, middle and right thirds, sent by DMA channel 2.
TEST_F(WsNativeWide, GuestListFrameShowsTheShiftedHudInThePng) {
  gr_set_backend_table_for_test(nullptr, 0);
  gpu_init();
  ws_test::reset_engine();
  gpu_ws_configure(16, 9, 0, 0, 2);
  gpu_ws_set_nw_hud_corners(1);
  const uint32_t red = 0x0000FFu, green = 0x00FF00u, blue = 0xFF0000u;
  const std::vector<std::vector<uint32_t>> packets = {
      {0xE3000000u, 0xE4000000u | (239u << 10) | 319u, 0xE5000000u},
      {0x02101010u, xy(0, 0), (240u << 16) | 320u},
      {0x60000000u | red, xy(10, 100), (20u << 16) | 30u},
      {0x60000000u | green, xy(150, 100), (20u << 16) | 20u},
      {0x60000000u | blue, xy(290, 100), (20u << 16) | 20u},
  };
  uint32_t at = 0x80120000u;
  std::vector<uint32_t> nodes;
  for (const auto& p : packets) {
    nodes.push_back(at);
    for (size_t i = 0; i < p.size(); ++i) psx_write_word(at + 4 + 4 * uint32_t(i), p[i]);
    at += 4 + 4 * uint32_t(p.size()) + 16;
  }
  for (size_t i = 0; i < nodes.size(); ++i) {
    const uint32_t link = i + 1 < nodes.size() ? nodes[i + 1] & 0xFFFFFFu : 0xFFFFFFu;
    psx_write_word(nodes[i], uint32_t(packets[i].size()) << 24 | link);
  }
  psx_write_word(0x1F8010F0u, psx_read_word(0x1F8010F0u) | 0x00000800u);  // channel 2 on
  gpu_write_gp1(0x04000002u);                                            // DMA: CPU to GPU
  psx_write_word(0x1F8010A0u, nodes.front());
  psx_write_word(0x1F8010A4u, 0);
  psx_write_word(0x1F8010A8u, 0x01000401u);  // linked list, from RAM
  for (int step = 0; step < 100000 && (psx_read_word(0x1F8010A8u) & 0x01000000u); ++step) {
    const uint32_t n = dma_cycles_to_internal_event();
    dma_advance(n == 0xFFFFFFFFu || n == 0 ? 64 : n);
  }
  ASSERT_EQ(psx_read_word(0x1F8010A8u) & 0x01000000u, 0u) << "the list never finished";

  std::vector<uint32_t> surface(426 * 512);
  int w = 0, h = 0;
  ASSERT_EQ(gr_wide_dump_full(surface.data(), int(surface.size()), &w, &h, 0), 426 * 512);
  ASSERT_EQ(w, 426);
  const std::filesystem::path png = test_support::temp_dir() / "wide.png";
  ASSERT_TRUE(platform_png_write_argb32(png, w, h, surface.data(), size_t(w) * 4));
  int pw = 0, ph = 0, comp = 0;
  unsigned char* rgb = stbi_load(png.c_str(), &pw, &ph, &comp, 3);
  ASSERT_NE(rgb, nullptr);
  auto colour_at = [&](int x, int y) {
    const unsigned char* p = rgb + (size_t(y) * pw + x) * 3;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
  };
  // Surface column = VRAM column + 53. The right box (290..309) moved by +53
  // to 343..362: surface 396..415; the left box (10..39) by -53: surface 10..39;
  // the middle one stays at 150..169: surface 203..222.
  EXPECT_EQ(colour_at(396, 105) & 0xF8F8F8u, 0xF80000u & 0xF8F8F8u) << "right box, shifted";
  EXPECT_EQ(colour_at(415, 105) & 0xF8F8F8u, 0xF80000u & 0xF8F8F8u);
  EXPECT_NE(colour_at(343 + 10, 105) & 0xF8F8F8u, 0xF80000u & 0xF8F8F8u) << "not where it was";
  EXPECT_EQ(colour_at(10, 105) & 0xF8F8F8u, 0x0000F8u) << "left box, shifted left";
  EXPECT_EQ(colour_at(39, 105) & 0xF8F8F8u, 0x0000F8u);
  EXPECT_EQ(colour_at(203, 105) & 0xF8F8F8u, 0x00F800u) << "middle box stays";
  EXPECT_NE(colour_at(63, 105) & 0xF8F8F8u, 0x0000F8u) << "the left box's 4:3 place is background";
  stbi_image_free(rgb);
}

}  // namespace
