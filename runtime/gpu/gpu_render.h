#pragma once
// The renderer interface: one constant table of operations per renderer and
// thin gr_* forwarders that call the selected table. Everything outside the
// renderers draws, reads VRAM and reads out the display only through gr_*.
#include <cstdint>

// Coordinates and sizes are VRAM pixels (signed). Colours, CLUT coordinates and
// texture-page words are 16-bit: the forwarders narrow them. A 24-bit vertex
// colour (r + g*256 + b*65536) is passed whole.
struct GpuBackend {
  const char* name;
  void (*init)(uint16_t* vram);
  void (*set_scale)(int scale);
  int (*scale)();
  void (*set_texture_filter)(int filter);
  int (*texture_filter)();
  void (*set_semi_transparency)(int enabled, int mode);
  void (*set_mask_bits)(int set_mask, int check_mask);
  void (*set_texture_window)(uint32_t value);
  void (*set_color_modulation)(int r, int g, int b, int raw);
  void (*set_precise_triangle)(int valid, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                               int32_t x2, int32_t y2);
  void (*set_perspective_triangle)(int valid, float q0, float q1, float q2);
  void (*fill_rect)(int x, int y, int w, int h, uint16_t colour);
  void (*copy_rect)(int sx, int sy, int dx, int dy, int w, int h);
  void (*draw_flat_triangle)(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour);
  void (*draw_gouraud_triangle)(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2,
                                int y2, uint16_t c2);
  void (*draw_textured_triangle)(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1,
                                 int x2, int y2, int u2, int v2, uint16_t clut_x, uint16_t clut_y,
                                 uint16_t texpage);
  void (*draw_shaded_textured_triangle)(int x0, int y0, int u0, int v0, uint32_t rgb0, int x1,
                                        int y1, int u1, int v1, uint32_t rgb1, int x2, int y2,
                                        int u2, int v2, uint32_t rgb2, uint16_t clut_x,
                                        uint16_t clut_y, uint16_t texpage, int raw);
  void (*draw_flat_rect)(int x, int y, int w, int h, uint16_t colour);
  void (*draw_textured_rect)(int x, int y, int w, int h, int u, int v, uint16_t clut_x,
                             uint16_t clut_y, uint16_t texpage);
  void (*draw_textured_rect_scaled)(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                    uint16_t clut_x, uint16_t clut_y, uint16_t texpage);
  void (*draw_line)(int x0, int y0, int x1, int y1, uint16_t colour);
  void (*draw_shaded_line)(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1);
  int (*render_display)(uint32_t* out, int pitch_bytes, int x, int y, int w, int h);
  int (*render_display_hires)(uint32_t* out, int pitch_bytes, int x, int y, int w, int h);
  void (*vram_write)(int x, int y, uint16_t value);
  uint16_t (*vram_read)(int x, int y);
  void (*vram_transfer_in)(int x, int y, int w, int h, const uint16_t* src);
  void (*vram_transfer_out)(int x, int y, int w, int h, uint16_t* dst);
  void (*set_draw_area)(int x1, int y1, int x2, int y2);
  void (*get_draw_area)(int* x1, int* y1, int* x2, int* y2);
  void (*set_draw_offset)(int x, int y);
  void (*wide_configure)(int width, int margin);
  void (*wide_set_target)(int base);
  void (*wide_disable_target)();
  void (*wide_clear)(int base, int y, int h, uint16_t colour);
  void (*wide_clear_margins)(int base, int y, int h, uint16_t colour, int sides);
  int (*render_wide_display)(uint32_t* out, int pitch_bytes, int base, int y, int h);
  int (*wide_dump_full)(uint32_t* out, int capacity, int* width, int* height, int base);
};

// The software renderer's table (name "software").
extern const GpuBackend SW_BACKEND;

// Selection: 0 software, 1 opengl, 2 vulkan; anything else selects software.
// An unavailable back end falls back to software with a line on stdout.
void gr_set_backend(int backend);
// The effective back end (0 software, 1 opengl, 2 vulkan).
int gr_backend();
// The selected table (for callers that need the name).
const GpuBackend* gr_current();
// 1 when the selected table can read out native-wide surfaces.
int gr_wide_supported();

// Backdrop-stretch settings shared by both renderers; only the debug server
// changes them.
extern int g_ws_bd_stretch_on;   // 1 at start
extern int g_ws_bd_stretch_pct;  // 0 at start: automatic

void gr_init(uint16_t* vram);
void gr_set_scale(int scale);
int gr_scale();
void gr_set_texture_filter(int filter);
int gr_texture_filter();
void gr_set_semi_transparency(int enabled, int mode);
void gr_set_mask_bits(int set_mask, int check_mask);
void gr_set_texture_window(uint32_t value);
void gr_set_color_modulation(int r, int g, int b, int raw);
void gr_set_precise_triangle(int valid, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                             int32_t y2);
void gr_set_perspective_triangle(int valid, float q0, float q1, float q2);
void gr_fill_rect(int x, int y, int w, int h, uint32_t colour);
void gr_copy_rect(int sx, int sy, int dx, int dy, int w, int h);
void gr_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint32_t colour);
void gr_draw_gouraud_triangle(int x0, int y0, uint32_t c0, int x1, int y1, uint32_t c1, int x2,
                              int y2, uint32_t c2);
void gr_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1,
                               int x2, int y2, int u2, int v2, uint32_t clut_x, uint32_t clut_y,
                               uint32_t texpage);
void gr_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t rgb0, int x1,
                                      int y1, int u1, int v1, uint32_t rgb1, int x2, int y2,
                                      int u2, int v2, uint32_t rgb2, uint32_t clut_x,
                                      uint32_t clut_y, uint32_t texpage, int raw);
void gr_draw_flat_rect(int x, int y, int w, int h, uint32_t colour);
void gr_draw_textured_rect(int x, int y, int w, int h, int u, int v, uint32_t clut_x,
                           uint32_t clut_y, uint32_t texpage);
void gr_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                  uint32_t clut_x, uint32_t clut_y, uint32_t texpage);
void gr_draw_line(int x0, int y0, int x1, int y1, uint32_t colour);
void gr_draw_shaded_line(int x0, int y0, uint32_t c0, int x1, int y1, uint32_t c1);
int gr_render_display(uint32_t* out, int pitch_bytes, int x, int y, int w, int h);
int gr_render_display_hires(uint32_t* out, int pitch_bytes, int x, int y, int w, int h);
void gr_vram_write(int x, int y, uint32_t value);
uint16_t gr_vram_read(int x, int y);
void gr_vram_transfer_in(int x, int y, int w, int h, const uint16_t* src);
void gr_vram_transfer_out(int x, int y, int w, int h, uint16_t* dst);
void gr_set_draw_area(int x1, int y1, int x2, int y2);
void gr_get_draw_area(int* x1, int* y1, int* x2, int* y2);
void gr_set_draw_offset(int x, int y);
void gr_wide_configure(int width, int margin);
void gr_wide_set_target(int base);
void gr_wide_disable_target();
void gr_wide_clear(int base, int y, int h, uint32_t colour);
void gr_wide_clear_margins(int base, int y, int h, uint32_t colour, int sides);
int gr_render_wide_display(uint32_t* out, int pitch_bytes, int base, int y, int h);
int gr_wide_dump_full(uint32_t* out, int capacity, int* width, int* height, int base);

// Tests only: make `table` the current one with the given effective number
// (a recording table, for instance). Null puts the software table back.
void gr_set_backend_table_for_test(const GpuBackend* table, int effective);
