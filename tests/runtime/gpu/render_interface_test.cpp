// Renderer selection, the table's slot order and what the forwarders pass on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/gpu/gpu_gl_renderer.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/gpu/gpu_vk_renderer.h"

namespace {

TEST(RenderInterface, SoftwareServesBeforeAnySelection) {
  // Nothing in this binary selects a back end before the first test runs.
  EXPECT_EQ(gr_backend(), 0);
  EXPECT_EQ(gr_current(), &SW_BACKEND);
  EXPECT_STREQ(SW_BACKEND.name, "software");
  EXPECT_EQ(gr_wide_supported(), 1);
}

TEST(RenderInterface, SoftwareTableHoldsEveryOperationInSlotOrder) {
  static_assert(sizeof(GpuBackend) == 39 * sizeof(void*), "a name and 38 operations");
  const void* expected[] = {
      reinterpret_cast<const void*>(&sw_renderer_init),
      reinterpret_cast<const void*>(&sw_renderer_set_scale),
      reinterpret_cast<const void*>(&sw_renderer_scale),
      reinterpret_cast<const void*>(&sw_set_texture_filter),
      reinterpret_cast<const void*>(&sw_texture_filter),
      reinterpret_cast<const void*>(&sw_set_semi_transparency),
      reinterpret_cast<const void*>(&sw_set_mask_bits),
      reinterpret_cast<const void*>(&sw_set_texture_window),
      reinterpret_cast<const void*>(&sw_set_color_modulation),
      reinterpret_cast<const void*>(&sw_set_precise_triangle),
      reinterpret_cast<const void*>(&sw_set_perspective_triangle),
      reinterpret_cast<const void*>(&sw_fill_rect),
      reinterpret_cast<const void*>(&sw_copy_rect),
      reinterpret_cast<const void*>(&sw_draw_flat_triangle),
      reinterpret_cast<const void*>(&sw_draw_gouraud_triangle),
      reinterpret_cast<const void*>(&sw_draw_textured_triangle),
      reinterpret_cast<const void*>(&sw_draw_shaded_textured_triangle),
      reinterpret_cast<const void*>(&sw_draw_flat_rect),
      reinterpret_cast<const void*>(&sw_draw_textured_rect),
      reinterpret_cast<const void*>(&sw_draw_textured_rect_scaled),
      reinterpret_cast<const void*>(&sw_draw_line),
      reinterpret_cast<const void*>(&sw_draw_shaded_line),
      reinterpret_cast<const void*>(&sw_render_display),
      reinterpret_cast<const void*>(&sw_render_display_hires),
      reinterpret_cast<const void*>(&sw_vram_write),
      reinterpret_cast<const void*>(&sw_vram_read),
      reinterpret_cast<const void*>(&sw_vram_transfer_in),
      reinterpret_cast<const void*>(&sw_vram_transfer_out),
      reinterpret_cast<const void*>(&sw_set_draw_area),
      reinterpret_cast<const void*>(&sw_get_draw_area),
      reinterpret_cast<const void*>(&sw_set_draw_offset),
      reinterpret_cast<const void*>(&sw_wide_configure),
      reinterpret_cast<const void*>(&sw_wide_set_target),
      reinterpret_cast<const void*>(&sw_wide_disable_target),
      reinterpret_cast<const void*>(&sw_wide_clear),
      reinterpret_cast<const void*>(&sw_wide_clear_margins),
      reinterpret_cast<const void*>(&sw_render_wide_display),
      reinterpret_cast<const void*>(&sw_wide_dump_full),
  };
  static_assert(sizeof(expected) / sizeof(expected[0]) == 38);
  const void* slots[38];
  std::memcpy(slots, reinterpret_cast<const char*>(&SW_BACKEND) + sizeof(void*), sizeof slots);
  for (int i = 0; i < 38; ++i) EXPECT_EQ(slots[i], expected[i]) << "slot " << i + 1;
}

TEST(RenderInterface, SelectionAndFallbackLines) {
  struct Case {
    int request;
    const char* line;  // expected stdout
    int effective;
  };
  const Case cases[] = {
      {0, "", 0},
      {1, "tessarin: renderer = opengl (opengl)\n", 1},
      {2, "tessarin: renderer = vulkan requested but unavailable \xE2\x80\x94 falling back to software\n", 0},
      {7, "", 0},
      {-1, "", 0},
  };
  EXPECT_EQ(vk_backend_get(), nullptr);
  for (const Case& c : cases) {
    gr_set_backend_table_for_test(&SW_BACKEND, 2);  // something to be replaced
    testing::internal::CaptureStdout();
    gr_set_backend(c.request);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, c.line) << "request " << c.request;
    EXPECT_EQ(gr_backend(), c.effective) << "request " << c.request;
    EXPECT_EQ(gr_current(), c.effective ? gl_backend_get() : &SW_BACKEND);
  }
  gr_set_backend_table_for_test(nullptr, 0);
}

// A back end that records the arguments its slots receive.
struct Record {
  int ints[20];
  uint32_t rgb[3];
  int n;
  int calls;
};
Record s_rec;

void rec_reset() { std::memset(&s_rec, 0, sizeof s_rec); }
void put(int v) { s_rec.ints[s_rec.n++] = v; }

GpuBackend recording_table() {
  GpuBackend b{};
  b.name = "recording";
  b.fill_rect = [](int x, int y, int w, int h, uint16_t c) {
    ++s_rec.calls;
    put(x), put(y), put(w), put(h), put(c);
  };
  b.draw_flat_triangle = [](int x0, int y0, int x1, int y1, int x2, int y2, uint16_t c) {
    ++s_rec.calls;
    put(x0), put(y0), put(x1), put(y1), put(x2), put(y2), put(c);
  };
  b.draw_gouraud_triangle = [](int, int, uint16_t c0, int, int, uint16_t c1, int, int,
                               uint16_t c2) {
    ++s_rec.calls;
    put(c0), put(c1), put(c2);
  };
  b.draw_textured_rect = [](int, int, int, int, int u, int v, uint16_t cx, uint16_t cy,
                            uint16_t tp) {
    ++s_rec.calls;
    put(u), put(v), put(cx), put(cy), put(tp);
  };
  b.draw_shaded_textured_triangle = [](int, int, int, int, uint32_t rgb0, int, int, int, int,
                                       uint32_t rgb1, int, int, int, int, uint32_t rgb2,
                                       uint16_t cx, uint16_t cy, uint16_t tp, int raw) {
    ++s_rec.calls;
    s_rec.rgb[0] = rgb0, s_rec.rgb[1] = rgb1, s_rec.rgb[2] = rgb2;
    put(cx), put(cy), put(tp), put(raw);
  };
  b.vram_write = [](int x, int y, uint16_t v) {
    ++s_rec.calls;
    put(x), put(y), put(v);
  };
  b.set_texture_window = [](uint32_t v) {
    ++s_rec.calls;
    put(int(v));
  };
  return b;
}

TEST(RenderInterface, ForwardersNarrowOnlySixteenBitValues) {
  static const GpuBackend table = recording_table();
  gr_set_backend_table_for_test(&table, 0);

  rec_reset();
  gr_fill_rect(-3, 70000, 5, 6, 0xDEAD7FFFu);
  EXPECT_EQ(std::vector<int>(s_rec.ints, s_rec.ints + 5), (std::vector<int>{-3, 70000, 5, 6, 0x7FFF}));

  rec_reset();
  gr_draw_flat_triangle(1, 2, 3, 4, 5, 6, 0x12348001u);
  EXPECT_EQ(s_rec.ints[6], 0x8001);

  rec_reset();
  gr_draw_gouraud_triangle(0, 0, 0xFFFF0001u, 0, 0, 0x00010002u, 0, 0, 0x80000003u);
  EXPECT_EQ(std::vector<int>(s_rec.ints, s_rec.ints + 3), (std::vector<int>{1, 2, 3}));

  rec_reset();
  gr_draw_textured_rect(0, 0, 8, 8, 300, -4, 0x10020u, 0xF01F0u, 0xABC0085u);
  EXPECT_EQ(std::vector<int>(s_rec.ints, s_rec.ints + 5),
            (std::vector<int>{300, -4, 0x0020, 0x01F0, 0x0085}));

  rec_reset();
  gr_draw_shaded_textured_triangle(0, 0, 0, 0, 0x00FFEEDDu, 0, 0, 0, 0, 0x01FFFFFFu, 0, 0, 0, 0,
                                   0xFF808080u, 0x30040u, 0x401FFu, 0x1000Fu, 1);
  EXPECT_EQ(s_rec.rgb[0], 0x00FFEEDDu);  // vertex colours pass whole
  EXPECT_EQ(s_rec.rgb[1], 0x01FFFFFFu);
  EXPECT_EQ(s_rec.rgb[2], 0xFF808080u);
  EXPECT_EQ(std::vector<int>(s_rec.ints, s_rec.ints + 4), (std::vector<int>{0x0040, 0x01FF, 0x000F, 1}));

  rec_reset();
  gr_vram_write(5, 6, 0x1ABCDu);
  EXPECT_EQ(s_rec.ints[2], 0xABCD);

  rec_reset();
  gr_set_texture_window(0xFFFFFu);  // 20 bits: not a 16-bit value
  EXPECT_EQ(s_rec.ints[0], 0xFFFFF);

  gr_set_backend_table_for_test(nullptr, 0);
}

TEST(RenderInterface, AbsentOptionalSlotsAreSkipped) {
  static const GpuBackend table = recording_table();
  gr_set_backend_table_for_test(&table, 1);
  EXPECT_EQ(gr_backend(), 1);
  EXPECT_EQ(gr_wide_supported(), 0);
  rec_reset();
  gr_set_precise_triangle(1, 0, 0, 0, 0, 0, 0);
  gr_set_perspective_triangle(1, 1, 1, 1);
  gr_wide_configure(400, 40);
  gr_wide_set_target(0);
  gr_wide_disable_target();
  gr_wide_clear(0, 0, 10, 0);
  gr_wide_clear_margins(0, 0, 10, 0, 3);
  uint32_t out[4] = {1, 2, 3, 4};
  int w = -1, h = -1;
  EXPECT_EQ(gr_render_wide_display(out, 16, 0, 0, 1), 0);
  EXPECT_EQ(gr_wide_dump_full(out, 4, &w, &h, 0), 0);
  EXPECT_EQ(s_rec.calls, 0);
  EXPECT_EQ(out[0], 1u);
  EXPECT_EQ(w, -1);
  gr_set_backend_table_for_test(nullptr, 0);
  EXPECT_EQ(gr_backend(), 0);
}

}  // namespace
