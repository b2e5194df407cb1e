// Fill, copy and transfers wrap at the VRAM edges; read-outs; rows marked
// dirty by the software renderer's writes.
#include <cstring>

#include "sw_fixture.h"

namespace {

class SwVram : public SwFixture {};

TEST_F(SwVram, FillWrapsAndIgnoresDrawingAreaAndMask) {
  sw_set_draw_area(0, 0, 10, 10);
  sw_set_mask_bits(1, 1);
  px(1021, 4) = 0x8000;
  sw_fill_rect(1020, 4, 10, 2, 0x1234);
  for (int x = 1016; x < 1024; ++x) EXPECT_EQ(px(x, 4), x >= 1020 ? 0x1234 : 0) << x;
  for (int x = 0; x < 8; ++x) EXPECT_EQ(px(x, 5), x < 6 ? 0x1234 : 0) << x;
  // Coordinates are taken modulo VRAM; rows wrap too.
  sw_fill_rect(1024 + 3, 512 + 511, 1, 2, 0x0777);
  EXPECT_EQ(px(3, 511), 0x0777);
  EXPECT_EQ(px(3, 0), 0x0777);
  // A fill wider than VRAM covers each column once.
  sw_fill_rect(0, 100, 5000, 1, 0x0001);
  for (int x = 0; x < 1024; ++x) ASSERT_EQ(px(x, 100), 1);
  sw_fill_rect(0, 101, 0, 5, 0x0002);
  EXPECT_EQ(px(0, 101), 0);
}

TEST_F(SwVram, CopyRowByRowWithMaskBits) {
  for (int y = 10; y < 14; ++y)
    for (int x = 0; x < 8; ++x) px(x, y) = uint16_t(y * 16 + x);
  // One row down: every destination row repeats source row 10.
  sw_copy_rect(0, 10, 0, 11, 8, 4);
  for (int y = 11; y < 15; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(px(x, y), 10 * 16 + x) << x << "," << y;
  // Source and destination wrap.
  px(1023, 511) = 0x0ABC;
  sw_copy_rect(1023, 511, 1022, 0, 2, 1);
  EXPECT_EQ(px(1022, 0), 0x0ABC);
  EXPECT_EQ(px(1023, 0), px(0, 511));
  // Mask check leaves protected pixels, mask set marks copied ones.
  px(300, 300) = 0x0011;
  px(301, 300) = 0x0022;
  px(400, 300) = 0x8000;
  sw_set_mask_bits(1, 1);
  sw_copy_rect(300, 300, 400, 300, 2, 1);
  EXPECT_EQ(px(400, 300), 0x8000);
  EXPECT_EQ(px(401, 300), 0x8022);
  // Drawing area and semi-transparency do not apply.
  sw_set_mask_bits(0, 0);
  sw_set_draw_area(0, 0, 0, 0);
  sw_set_semi_transparency(1, 1);
  px(500, 300) = 0x0001;
  sw_copy_rect(300, 300, 500, 300, 1, 1);
  EXPECT_EQ(px(500, 300), 0x0011);
}

TEST_F(SwVram, CopyWiderThanVramIsClamped) {
  for (int x = 0; x < 1024; ++x) px(x, 0) = uint16_t(x);
  sw_copy_rect(0, 0, 0, 1, 5000, 1);
  for (int x = 0; x < 1024; ++x) ASSERT_EQ(px(x, 1), x);
  EXPECT_EQ(px(0, 2), 0);
}

TEST_F(SwVram, TransfersWrapAndKeepBit15) {
  const uint16_t src[8] = {1, 2, 3, 0x8004, 5, 6, 7, 8};
  sw_set_mask_bits(1, 1);
  sw_vram_transfer_in(1022, 511, 4, 2, src);
  EXPECT_EQ(px(1022, 511), 1);
  EXPECT_EQ(px(1023, 511), 2);
  EXPECT_EQ(px(0, 511), 3);
  EXPECT_EQ(px(1, 511), 0x8004);
  EXPECT_EQ(px(1022, 0), 5);
  EXPECT_EQ(px(1, 0), 8);
  uint16_t out[8] = {};
  sw_vram_transfer_out(1022, 511, 4, 2, out);
  EXPECT_EQ(std::vector<uint16_t>(out, out + 8), std::vector<uint16_t>(src, src + 8));
  // A fitting rectangle and the whole VRAM.
  const uint16_t two[4] = {9, 10, 11, 12};
  sw_vram_transfer_in(10, 20, 2, 2, two);
  EXPECT_EQ(px(11, 21), 12);
  EXPECT_EQ(sw_vram_read(1024 + 11, 512 + 21), 12);
  std::vector<uint16_t> all(1024 * 512);
  for (size_t i = 0; i < all.size(); ++i) all[i] = uint16_t(i * 3);
  sw_vram_transfer_in(0, 0, 1024, 512, all.data());
  EXPECT_EQ(vram, all);
  std::vector<uint16_t> back(1024 * 512);
  sw_vram_transfer_out(0, 0, 1024, 512, back.data());
  EXPECT_EQ(back, all);
  // Nothing happens for empty sizes or null buffers.
  sw_vram_transfer_in(0, 0, 0, 5, src);
  sw_vram_transfer_in(0, 0, 4, 2, nullptr);
  sw_vram_transfer_out(0, 0, 4, 2, nullptr);
  EXPECT_EQ(vram, all);
  sw_vram_write(1024 + 5, -1, 0xFFFF);
  EXPECT_EQ(px(5, 511), 0xFFFF);
}

TEST_F(SwVram, ReadOutConversionAndWrap) {
  px(0, 0) = 0x7FFF;
  px(1, 0) = 0x0001;
  px(2, 0) = 0x8000;
  px(3, 0) = rgb5(16, 8, 4);
  uint32_t out[4];
  EXPECT_EQ(sw_render_display(out, 16, 0, 0, 4, 1), 4);
  EXPECT_EQ(out[0], 0xFFFFFFFFu);
  EXPECT_EQ(out[1], 0xFF080000u);
  EXPECT_EQ(out[2], 0xFF000000u);
  EXPECT_EQ(out[3], 0xFF844221u);
  // x 1020, w 8: the last four come from columns 0..3; rows a pitch apart.
  for (int x = 1020; x < 1024; ++x) px(x, 511) = 0x001F;
  uint32_t buf[2][10] = {};
  EXPECT_EQ(sw_render_display(&buf[0][0], 40, 1020, 511, 8, 2), 16);
  EXPECT_EQ(buf[0][0], 0xFFFF0000u);
  EXPECT_EQ(buf[0][4], 0xFF000000u);  // column 1024 wraps to column 0
  EXPECT_EQ(buf[1][4], 0xFFFFFFFFu);  // row 512 wraps to row 0
  EXPECT_EQ(buf[0][8], 0u);           // untouched past w
  // At scale 1 the high-resolution read-out is the 1x one.
  uint32_t hi[2][10] = {};
  EXPECT_EQ(sw_render_display_hires(&hi[0][0], 40, 1020, 511, 8, 2), 16);
  EXPECT_EQ(0, std::memcmp(hi, buf, sizeof hi));
  EXPECT_EQ(sw_render_display(out, 16, 0, 0, 0, 1), 0);
}

TEST_F(SwVram, RendererWritesMarkDirtyRows) {
  auto rows = [] {
    std::vector<int> r;
    for (int y = 0; y < 512; ++y)
      if ((gpu_vram_dirty_mask()[y / 64] >> (y % 64)) & 1) r.push_back(y);
    return r;
  };
  struct Case {
    const char* what;
    void (*op)();
    std::vector<int> want;
  };
  const uint16_t tex[6] = {1, 2, 3, 4, 5, 6};
  static const uint16_t* s_tex = tex;
  const Case cases[] = {
      {"flat rect", [] { sw_draw_flat_rect(5, 10, 3, 2, 0x1); }, {10, 11}},
      {"triangle", [] { sw_draw_flat_triangle(0, 20, 4, 20, 0, 23, 0x1); }, {20, 21, 22}},
      {"line", [] { sw_draw_line(0, 30, 0, 31, 0x1); }, {30, 31}},
      {"fill wraps", [] { sw_fill_rect(0, 510, 4, 3, 0x1); }, {0, 510, 511}},
      {"copy marks destination", [] { sw_copy_rect(0, 0, 0, 40, 4, 2); }, {40, 41}},
      {"write", [] { sw_vram_write(3, 50, 1); }, {50}},
      {"upload wraps", [] { sw_vram_transfer_in(0, 511, 3, 2, s_tex); }, {0, 511}},
      {"masked pixels are not written", [] {
         sw_fill_rect(0, 60, 4, 1, 0x8000);
         gpu_vram_dirty_clear();
         sw_set_mask_bits(0, 1);
         sw_draw_flat_rect(0, 60, 4, 1, 0x1);
         sw_set_mask_bits(0, 0);
       }, {}},
  };
  gpu_vram_dirty_set_tracking(1);
  for (const Case& c : cases) {
    gpu_vram_dirty_clear();
    c.op();
    EXPECT_EQ(rows(), c.want) << c.what;
  }
  sw_vram_transfer_in(0, 0, 1024, 512, vram.data());
  EXPECT_EQ(gpu_vram_dirty_row_count(), 512);
  // Drawing into the shadow alone marks nothing more.
  sw_renderer_set_scale(2);
  gpu_vram_dirty_clear();
  sw_draw_flat_rect(5, 70, 1, 1, 0x1);
  EXPECT_EQ(rows(), std::vector<int>{70});
}

}  // namespace

namespace {

TEST_F(SwVram, DrawingNeverLeavesTheDrawingArea) {
  // Random primitives with far-out coordinates at scale 2 with a wide
  // surface: VRAM outside the drawing area stays as it was.
  sw_renderer_set_scale(2);
  sw_wide_configure(400, 40);
  sw_wide_set_target(0);
  TestRng rng(77);
  for (size_t i = 0; i < vram.size(); ++i) vram[i] = uint16_t(i * 7);
  sw_vram_transfer_in(0, 0, 1024, 512, vram.data());
  const std::vector<uint16_t> before = vram;
  sw_set_draw_area(100, 50, 611, 300);
  auto big = [&] { return rng.range(0, 3) == 0 ? rng.range(-2000000000, 2000000000) : rng.range(-3000, 3000); };
  for (int n = 0; n < 400; ++n) {
    sw_set_semi_transparency(rng.range(0, 1), rng.range(0, 3));
    sw_set_texture_filter(rng.range(0, 1));
    uint16_t page = uint16_t(rng.next());
    switch (rng.range(0, 6)) {
      case 0: sw_draw_flat_triangle(big(), big(), big(), big(), big(), big(), 0x1234); break;
      case 1: sw_draw_gouraud_triangle(big(), big(), 1, big(), big(), 2, big(), big(), 3); break;
      case 2:
        sw_draw_textured_triangle(big(), big(), big(), big(), big(), big(), big(), big(), big(), big(),
                                  big(), big(), uint16_t(rng.next()), uint16_t(rng.next()), page);
        break;
      case 3:
        sw_set_perspective_triangle(1, 0.5f, 2.0f, 1e-20f);
        sw_draw_shaded_textured_triangle(big(), big(), big(), big(), rng.next(), big(), big(), big(), big(),
                                         rng.next(), big(), big(), big(), big(), rng.next(),
                                         uint16_t(rng.next()), uint16_t(rng.next()), page, rng.range(0, 1));
        break;
      case 4: sw_draw_flat_rect(big(), big(), big(), big(), 0x4321); break;
      case 5:
        sw_draw_textured_rect(big(), big(), rng.range(-5, 3000), rng.range(-5, 3000), big(), big(),
                              uint16_t(rng.next()), uint16_t(rng.next()), page);
        break;
      case 6:
        sw_draw_textured_rect_scaled(big(), big(), rng.range(-5, 3000), rng.range(-5, 3000), big(), big(),
                                     big(), big(), uint16_t(rng.next()), uint16_t(rng.next()), page);
        break;
    }
    sw_draw_line(rng.range(-4000, 4000), rng.range(-4000, 4000), rng.range(-4000, 4000),
                 rng.range(-4000, 4000), 0x0F0F);
  }
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 1024; ++x) {
      if (x >= 100 && x <= 611 && y >= 50 && y <= 300) continue;
      ASSERT_EQ(px(x, y), before[size_t(y) * 1024 + x]) << x << "," << y;
    }
}

}  // namespace
