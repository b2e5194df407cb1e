#include "runtime/gpu/gpu_render.h"

#include "platform/log.h"
#include "runtime/gpu/gpu_gl_renderer.h"
#include "runtime/gpu/gpu_vk_renderer.h"

int g_ws_bd_stretch_on = 1;
int g_ws_bd_stretch_pct = 0;

namespace {
// The software renderer serves before any selection.
const GpuBackend* g_b = &SW_BACKEND;
int g_effective = 0;

inline uint16_t u16(uint32_t v) { return static_cast<uint16_t>(v & 0xFFFFu); }
}  // namespace

void gr_set_backend(int backend) {
  if (backend == 1 || backend == 2) {
    const char* label = backend == 1 ? "opengl" : "vulkan";
    const GpuBackend* t = backend == 1 ? gl_backend_get() : vk_backend_get();
    if (t) {
      g_b = t;
      g_effective = backend;
      psx_log_info("renderer = %s (%s)", label, t->name);
      return;
    }
    psx_log_info("renderer = %s requested but unavailable \xE2\x80\x94 falling back to software",
                 label);
  }
  g_b = &SW_BACKEND;
  g_effective = 0;
}

int gr_backend() { return g_effective; }
const GpuBackend* gr_current() { return g_b; }
int gr_wide_supported() { return g_b->render_wide_display ? 1 : 0; }

void gr_set_backend_table_for_test(const GpuBackend* table, int effective) {
  g_b = table ? table : &SW_BACKEND;
  g_effective = table ? effective : 0;
}

void gr_init(uint16_t* vram) { g_b->init(vram); }
void gr_set_scale(int scale) { g_b->set_scale(scale); }
int gr_scale() { return g_b->scale(); }
void gr_set_texture_filter(int filter) { g_b->set_texture_filter(filter); }
int gr_texture_filter() { return g_b->texture_filter(); }
void gr_set_semi_transparency(int enabled, int mode) { g_b->set_semi_transparency(enabled, mode); }
void gr_set_mask_bits(int set_mask, int check_mask) { g_b->set_mask_bits(set_mask, check_mask); }
void gr_set_texture_window(uint32_t value) { g_b->set_texture_window(value); }
void gr_set_color_modulation(int r, int g, int b, int raw) {
  g_b->set_color_modulation(r, g, b, raw);
}
void gr_set_precise_triangle(int valid, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                             int32_t y2) {
  if (g_b->set_precise_triangle) g_b->set_precise_triangle(valid, x0, y0, x1, y1, x2, y2);
}
void gr_set_perspective_triangle(int valid, float q0, float q1, float q2) {
  if (g_b->set_perspective_triangle) g_b->set_perspective_triangle(valid, q0, q1, q2);
}
void gr_fill_rect(int x, int y, int w, int h, uint32_t colour) {
  g_b->fill_rect(x, y, w, h, u16(colour));
}
void gr_copy_rect(int sx, int sy, int dx, int dy, int w, int h) {
  g_b->copy_rect(sx, sy, dx, dy, w, h);
}
void gr_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint32_t colour) {
  g_b->draw_flat_triangle(x0, y0, x1, y1, x2, y2, u16(colour));
}
void gr_draw_gouraud_triangle(int x0, int y0, uint32_t c0, int x1, int y1, uint32_t c1, int x2,
                              int y2, uint32_t c2) {
  g_b->draw_gouraud_triangle(x0, y0, u16(c0), x1, y1, u16(c1), x2, y2, u16(c2));
}
void gr_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1,
                               int x2, int y2, int u2, int v2, uint32_t clut_x, uint32_t clut_y,
                               uint32_t texpage) {
  g_b->draw_textured_triangle(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, u16(clut_x),
                              u16(clut_y), u16(texpage));
}
void gr_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t rgb0, int x1,
                                      int y1, int u1, int v1, uint32_t rgb1, int x2, int y2,
                                      int u2, int v2, uint32_t rgb2, uint32_t clut_x,
                                      uint32_t clut_y, uint32_t texpage, int raw) {
  g_b->draw_shaded_textured_triangle(x0, y0, u0, v0, rgb0, x1, y1, u1, v1, rgb1, x2, y2, u2, v2,
                                     rgb2, u16(clut_x), u16(clut_y), u16(texpage), raw);
}
void gr_draw_flat_rect(int x, int y, int w, int h, uint32_t colour) {
  g_b->draw_flat_rect(x, y, w, h, u16(colour));
}
void gr_draw_textured_rect(int x, int y, int w, int h, int u, int v, uint32_t clut_x,
                           uint32_t clut_y, uint32_t texpage) {
  g_b->draw_textured_rect(x, y, w, h, u, v, u16(clut_x), u16(clut_y), u16(texpage));
}
void gr_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                  uint32_t clut_x, uint32_t clut_y, uint32_t texpage) {
  g_b->draw_textured_rect_scaled(x, y, w, h, u0, v0, u1, v1, u16(clut_x), u16(clut_y),
                                 u16(texpage));
}
void gr_draw_line(int x0, int y0, int x1, int y1, uint32_t colour) {
  g_b->draw_line(x0, y0, x1, y1, u16(colour));
}
void gr_draw_shaded_line(int x0, int y0, uint32_t c0, int x1, int y1, uint32_t c1) {
  g_b->draw_shaded_line(x0, y0, u16(c0), x1, y1, u16(c1));
}
int gr_render_display(uint32_t* out, int pitch_bytes, int x, int y, int w, int h) {
  return g_b->render_display(out, pitch_bytes, x, y, w, h);
}
int gr_render_display_hires(uint32_t* out, int pitch_bytes, int x, int y, int w, int h) {
  return g_b->render_display_hires(out, pitch_bytes, x, y, w, h);
}
void gr_vram_write(int x, int y, uint32_t value) { g_b->vram_write(x, y, u16(value)); }
uint16_t gr_vram_read(int x, int y) { return g_b->vram_read(x, y); }
void gr_vram_transfer_in(int x, int y, int w, int h, const uint16_t* src) {
  g_b->vram_transfer_in(x, y, w, h, src);
}
void gr_vram_transfer_out(int x, int y, int w, int h, uint16_t* dst) {
  g_b->vram_transfer_out(x, y, w, h, dst);
}
void gr_set_draw_area(int x1, int y1, int x2, int y2) { g_b->set_draw_area(x1, y1, x2, y2); }
void gr_get_draw_area(int* x1, int* y1, int* x2, int* y2) { g_b->get_draw_area(x1, y1, x2, y2); }
void gr_set_draw_offset(int x, int y) { g_b->set_draw_offset(x, y); }
void gr_wide_configure(int width, int margin) {
  if (g_b->wide_configure) g_b->wide_configure(width, margin);
}
void gr_wide_set_target(int base) {
  if (g_b->wide_set_target) g_b->wide_set_target(base);
}
void gr_wide_disable_target() {
  if (g_b->wide_disable_target) g_b->wide_disable_target();
}
void gr_wide_clear(int base, int y, int h, uint32_t colour) {
  if (g_b->wide_clear) g_b->wide_clear(base, y, h, u16(colour));
}
void gr_wide_clear_margins(int base, int y, int h, uint32_t colour, int sides) {
  if (g_b->wide_clear_margins) g_b->wide_clear_margins(base, y, h, u16(colour), sides);
}
int gr_render_wide_display(uint32_t* out, int pitch_bytes, int base, int y, int h) {
  if (!g_b->render_wide_display) return 0;
  return g_b->render_wide_display(out, pitch_bytes, base, y, h);
}
int gr_wide_dump_full(uint32_t* out, int capacity, int* width, int* height, int base) {
  if (!g_b->wide_dump_full) return 0;
  return g_b->wide_dump_full(out, capacity, width, height, base);
}
