#pragma once
// OpenGL renderer and presenter: one 3.3 core context on the front end's SDL
// window, a high-resolution VRAM target at the internal scale, and the present
// paths that show it. Everything runs on the thread that owns the context.
#include <cstdint>

#include "runtime/gpu/gpu_render.h"

struct SDL_Window;

// The OpenGL renderer's table (name "opengl").
extern const GpuBackend GL_BACKEND;
const GpuBackend* gl_backend_get();

// Context and settings.
int gl_renderer_init_context(SDL_Window* window);
void gl_renderer_shutdown();
void gl_renderer_set_swap_interval(int interval);
int gl_renderer_swap_interval();
void gl_renderer_set_display_aspect(int num, int den);
void gl_renderer_set_scanlines(int on, float strength);
int gl_renderer_get_scanlines(float* strength);
void gl_renderer_set_fmv_filter(int filter);
int gl_renderer_fmv_filter();
void gl_renderer_set_wide_fast(int on);
int gl_renderer_get_wide_fast();
int gl_renderer_set_ws_ablate(int mode);
int gl_renderer_get_ws_ablate();
void gl_renderer_set_cpu_auth_dual(int on);
int gl_renderer_cpu_auth_dual();
void gl_renderer_sync_cpu();
void gl_renderer_flush_cpu_uploads();
void gl_renderer_invalidate_present();
void gl_renderer_restage_vram_after_savestate();
// 1 while the GL drawing path exists.
int gl_renderer_raster_ok();

// Present paths.
void gl_renderer_present_vram(int x, int y, int w, int h, int linear, int force_4_3);
int gl_renderer_present_wide_fbo(int base, int y, int h, int linear);
void gl_renderer_present(const uint32_t* pixels, int width, int height, int smoothing,
                         int force_4_3, int crop_width);
void gl_renderer_present_blank();
// The viewport that fits an aspect into a drawable (x, y from the bottom).
struct GlViewport {
  int x, y, w, h;
};
GlViewport gl_present_fit(int dw, int dh, int num, int den, int force_4_3);

// Frame blending and hold.
void gl_renderer_set_interpolation(int enabled, double host_hz, double target_hz, double source_hz,
                                   int blend_mode);
void gl_renderer_set_interpolation_suspended(int on);
int gl_renderer_interpolation_owns_cadence();
void gl_renderer_interpolation_diag(int* enabled, int* suspended, int* valid, uint64_t* host_hz_bits,
                                    uint64_t* target_hz_bits, uint64_t* swaps);
int gl_renderer_present_hold_last();

// Bezel.
int gl_renderer_set_bezel(const uint8_t* rgba, int width, int height);
int gl_renderer_has_bezel();

// Coherence log, present log and diagnostics.
struct GlCoherenceEntry {
  uint32_t frame;
  uint8_t kind;
  int16_t x1, y1, x2, y2;
};
struct GlPresEntry {
  uint32_t frame, ticks;
  uint8_t kind;
  uint8_t win_rgb[3];
  uint16_t gl_error;
  uint16_t sx, sy, sw, sh;
  uint16_t dx, dy, dw, dh;
  uint8_t src_rgb[3];
  uint8_t src_sampled;
};
int gl_renderer_present_rect_dirty(int x, int y, int w, int h);
void gl_renderer_present_probe_reset();
int gl_renderer_present_probe_take(uint64_t* skip, uint64_t* swap, uint64_t* dirty_marks,
                                   int* force);
int gl_renderer_fbo_peek(int x, int y, int w, int h, uint16_t* out);
int gl_renderer_vram_diff(uint32_t* count, int32_t* bounds, uint32_t* sample_pos,
                          uint32_t* sample_val);
// coh = coherence log: events counted so far, and one entry by its number.
uint64_t gl_renderer_coh_total();
int gl_renderer_coh_get(uint64_t index, GlCoherenceEntry* out);
uint64_t gl_renderer_pres_total();
int gl_renderer_pres_get(uint64_t index, GlPresEntry* out);
void gl_renderer_runtime_diag(uint64_t out[6]);
void gl_renderer_batch_diag(uint64_t* total, uint64_t reasons[7]);
void gl_renderer_diag(int* gpu_dirty, int32_t* uploads /* count, x1, y1, x2, y2 */,
                      int32_t* pack /* x1, y1, x2, y2, valid */);
uint64_t gl_renderer_perf_prim_split(double* textured_share);
int gl_renderer_perf_aggregate(uint8_t out[144]);

// Backdrop-stretch settings of the native-wide passes (only the debug server
// changes them). The texture-edge stretch, g_ws_tex_edge_pct, belongs to the
// widescreen engine (runtime/widescreen/gpu_ws_gp0.h).
extern int g_ws_bd_phase_mode;    // 1 at start
extern int g_ws_bd_phase_thresh;  // 24 at start
// Per-frame native-wide counters published at every VRAM or wide present.
extern int g_bdg_applied, g_bdg_prims, g_bdg_clearx, g_bdg_cur, g_bdg_base, g_bdg_w, g_bdg_off;
