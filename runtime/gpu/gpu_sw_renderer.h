#pragma once
// Software renderer: the exact, deterministic reference rasterizer. Draws into
// the 1x VRAM array, a high-resolution shadow of it (internal scale 2..4) and
// the current native-wide surface. Reached through SW_BACKEND (gpu_render.h);
// the OpenGL renderer also calls these operations for its CPU copy of VRAM.
#include <cstdint>

// One drawing target: rows of `width` 16-bit pixels. A pixel is written only
// inside the target and inside the inclusive clip rectangle.
struct RasterTarget {
  uint16_t* pixels;
  int width;
  int height;
  int scale;
  int clip_x1, clip_y1;
  int clip_x2, clip_y2;
};

// State and set-up.
void sw_renderer_init(uint16_t* vram);
void sw_renderer_set_scale(int scale);
int sw_renderer_scale();
void sw_set_texture_filter(int filter);
int sw_texture_filter();
void sw_set_semi_transparency(int enabled, int mode);
void sw_set_mask_bits(int set_mask, int check_mask);
void sw_set_texture_window(uint32_t value);
void sw_set_color_modulation(int r, int g, int b, int raw);
void sw_set_draw_area(int x1, int y1, int x2, int y2);
void sw_get_draw_area(int* x1, int* y1, int* x2, int* y2);
void sw_set_draw_offset(int x, int y);
void sw_set_precise_triangle(int valid, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                             int32_t y2);
void sw_set_perspective_triangle(int valid, float q0, float q1, float q2);
int sw_perspective_triangle_count();

// Raw VRAM operations: ignore the drawing area, wrap at the VRAM edges.
void sw_fill_rect(int x, int y, int w, int h, uint16_t colour);
void sw_copy_rect(int sx, int sy, int dx, int dy, int w, int h);
void sw_vram_write(int x, int y, uint16_t value);
uint16_t sw_vram_read(int x, int y);
void sw_vram_transfer_in(int x, int y, int w, int h, const uint16_t* src);
void sw_vram_transfer_out(int x, int y, int w, int h, uint16_t* dst);

// Drawing operations: clip to the drawing area and the target.
void sw_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour);
void sw_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2,
                              int y2, uint16_t c2);
void sw_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1,
                               int x2, int y2, int u2, int v2, uint16_t clut_x, uint16_t clut_y,
                               uint16_t texpage);
void sw_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t rgb0, int x1, int y1,
                                      int u1, int v1, uint32_t rgb1, int x2, int y2, int u2, int v2,
                                      uint32_t rgb2, uint16_t clut_x, uint16_t clut_y,
                                      uint16_t texpage, int raw);
void sw_draw_flat_rect(int x, int y, int w, int h, uint16_t colour);
void sw_draw_textured_rect(int x, int y, int w, int h, int u0, int v0, uint16_t clut_x,
                           uint16_t clut_y, uint16_t texpage);
void sw_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                  uint16_t clut_x, uint16_t clut_y, uint16_t texpage);
void sw_draw_line(int x0, int y0, int x1, int y1, uint16_t colour);
void sw_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1);

// Read-outs to 32-bit 0xFFRRGGBB pixels; rows `pitch_bytes` apart.
int sw_render_display(uint32_t* out, int pitch_bytes, int x, int y, int w, int h);
int sw_render_display_hires(uint32_t* out, int pitch_bytes, int x, int y, int w, int h);

// Native-wide surfaces (one per frame buffer, at most four).
uint16_t* wide_surf_for(int base);
void sw_wide_configure(int width, int margin);
void sw_wide_set_target(int base);
void sw_wide_disable_target();
void sw_wide_clear(int base, int y, int h, uint16_t colour);
void sw_wide_clear_margins(int base, int y, int h, uint16_t colour, int sides);
int sw_render_wide_display(uint32_t* out, int pitch_bytes, int base, int y, int h);
int sw_wide_dump_full(uint32_t* out, int capacity, int* width, int* height, int base);
int sw_wide_width();
void sw_wide_emit_tile(int first_row, int x, int y, int u0, int v0, uint16_t clut_x,
                       uint16_t clut_y, uint16_t texpage, uint32_t colour, int semi_transparent,
                       int mode, int raw);

// Texture sampling (reads VRAM only).
uint16_t texel_fetch(int u, int v, uint16_t texpage, uint16_t clut_x, uint16_t clut_y);
uint16_t texel_fetch_bilinear(float u, float v, uint16_t texpage, uint16_t clut_x,
                              uint16_t clut_y);

// Raster routines: one target each, with the renderer's current pixel state.
void raster_flat_triangle(const RasterTarget* t, int x0, int y0, int x1, int y1, int x2, int y2,
                          uint16_t colour);
void raster_gouraud_triangle(const RasterTarget* t, int x0, int y0, uint16_t c0, int x1, int y1,
                             uint16_t c1, int x2, int y2, uint16_t c2);
void raster_textured_triangle(const RasterTarget* t, int x0, int y0, int u0, int v0, int x1, int y1,
                              int u1, int v1, int x2, int y2, int u2, int v2, uint16_t clut_x,
                              uint16_t clut_y, uint16_t texpage, int perspective, float q0,
                              float q1, float q2);
// r, g, b in 5-bit units.
void raster_shaded_textured_triangle(const RasterTarget* t, int x0, int y0, int u0, int v0, int r0,
                                     int g0, int b0, int x1, int y1, int u1, int v1, int r1,
                                     int g1, int b1, int x2, int y2, int u2, int v2, int r2,
                                     int g2, int b2, uint16_t clut_x, uint16_t clut_y,
                                     uint16_t texpage, int raw, int perspective, float q0,
                                     float q1, float q2);
void raster_flat_rect(const RasterTarget* t, int x, int y, int w, int h, uint16_t colour);
void raster_textured_rect(const RasterTarget* t, int x, int y, int w, int h, int u0, int v0,
                          uint16_t clut_x, uint16_t clut_y, uint16_t texpage);
void raster_textured_rect_scaled(const RasterTarget* t, int x, int y, int w, int h, int u0, int v0,
                                 int u1, int v1, uint16_t clut_x, uint16_t clut_y,
                                 uint16_t texpage);

// Diagnostics and tests: the shadow (null at scale 1) and a wide surface
// (null when none), without allocating.
const uint16_t* sw_debug_shadow(int* width, int* height);
const uint16_t* sw_debug_wide_surface(int base, int* width, int* height);
// Tests only: replace the backdrop query (null restores the widescreen engine's).
void sw_debug_set_backdrop_query(int (*query)());
