#pragma once
// The GPU: VRAM, the drawing and display registers, the GP0 and GP1 ports,
// GPUSTAT and GPUREAD, the vertical-blank step, the save record, the GP0
// histories and the CPU-side display read-out.
#include <cstdint>

#include "runtime/core/display_info.h"

// Ports as the memory map and DMA use them.
uint32_t gpu_read_gpuread(void);   // 0x1F801810
uint32_t gpu_read_gpustat(void);   // 0x1F801814
// GPUSTAT as a read would give it, without counting the read.
uint32_t gpu_peek_gpustat(void);
// Counts n GPUSTAT reads as the reads count them: 1, or 0 with nothing
// counted when a read would do more than count (the poll hack is on);
// n = 0 only asks.
int gpu_count_gpustat_reads(uint32_t n);
void gpu_write_gp0(uint32_t value); // 0x1F801810
void gpu_write_gp1(uint32_t value); // 0x1F801814
// Guest address the next GP0 word came from (the port, or the RAM word a BIOS copy loop read).
void gpu_set_gp0_source(uint32_t source);
// Per-frame step at the vertical-blank event: raises line 0's consumers, runs
// the plugins' hooks and calls the registered present routine.
void gpu_vblank_tick(void);
// Drops a pending deferred present (after a state restore).
void gpu_vblank_clear_deferred_present(void);

// Displayed area of one frame, filled from the GP1 display registers.
// Fills all ten fields; returns screen_offset_y.
int gpu_get_display_info(GpuDisplayInfo* out);
// The GP1 display registers themselves.
void gpu_get_display_regs(GpuDisplayRegs* out);
// The words of the GP0 command being executed, and the guest address of its
// first word (0xFFFFFFFF when it did not come from guest memory).
const uint32_t* gpu_current_command(uint32_t* source_addr);
// Re-derives whether precision-geometry tracking must run.
void gpu_pgxp_rederive_enable(void);

// Start-up and reset.
void gpu_init(void);
void gpu_reset_state(int clear_vram);
void gpu_set_vblank_callback(void (*routine)(void));

// GP0 command sizes (words, command word included): -1 polyline streams, 0 unknown.
int gp0_command_word_count(uint32_t opcode);

// Deferred presents (interrupt check) and their bookkeeping.
void gpu_vblank_flush_present(void);
void gpu_vblank_release_present_flush_guard(void);
int gpu_vblank_arm_deferred_present(void);
int gpu_vblank_present_pending(void);

uint16_t* gpu_get_vram(void);
int gpu_display_is_depth24(void);

// Texture correction (perspective-correct texturing from precision depths).
void gpu_texture_correction_set(int on);
int gpu_texture_correction_enabled(void);
uint64_t gpu_texture_correction_hits(void);
void gpu_texture_correction_stats(uint64_t* attempts, uint64_t* armed, uint64_t* no_correction,
                                  uint64_t* no_source, uint64_t* no_depth);

// Save record of every GPU register (VRAM is saved separately).
uint32_t gpu_snapshot_bytes(void);
int gpu_snapshot_write(uint8_t* buffer);
int gpu_snapshot_read(const uint8_t* buffer, uint32_t size);
uint32_t gpu_cosim_snapshot_bytes(void);
int gpu_cosim_snapshot_write(uint8_t* buffer);
void gpu_cosim_dump(char* buffer, uint32_t capacity);

// GP0 history and debug queries.
struct Gp0RingEntry {
  uint32_t frame, seq, src, pc, func, ra;
  uint8_t op, n;
  int16_t ot;
  uint32_t w[12];
  uint32_t bld[6];
  uint32_t csp;
};
struct ShadedQuadCapture {
  int32_t x[4], y[4];
  uint32_t c[4];
};
struct GpuDrawArea {
  int32_t left, top, right, bottom, offset_x, offset_y;
};
uint64_t gpu_gp0_ring_total(void);
uint32_t gpu_gp0_ring_capacity(void);
uint32_t gpu_gp0_ring_max_words(void);
void gpu_gp0_ring_frame_span(uint32_t* oldest, uint32_t* newest);
int gpu_gp0_ring_dump_frame(uint32_t frame, Gp0RingEntry* out, int max);
uint32_t gpu_get_opcode_count(uint32_t opcode);
uint64_t gpu_get_gp0_count(void);
void gpu_get_gp0_stats(uint64_t* nop, uint64_t* fill, uint64_t* draw, uint64_t* env, uint64_t* copy);
void gpu_get_draw_area(GpuDrawArea* area);
// The horizontal clipping bounds of primitives for a displayed width.
void gpu_clip_x_bounds(int display_width, int* left, int* right);
void gpu_get_crtc_debug(int32_t* x1, int32_t* x2, int32_t* y1, int32_t* y2, int32_t* hres1,
                        int32_t* hres2);
uint16_t gpu_vram_peek(int x, int y);
uint32_t gpu_get_a0_count(void);
int gpu_get_a0_history(int i, uint16_t* x, uint16_t* y, uint16_t* w, uint16_t* h, uint32_t* fw0,
                       uint32_t* fw1, uint32_t* words);
int gpu_get_a0_extra(int i, uint32_t* func, uint32_t* sp, uint32_t* ra, uint32_t* s1, uint32_t* stk);
int gpu_get_a0_src(int i, uint32_t* s2, uint32_t* a0, uint32_t* a1, uint32_t* frame);
uint32_t gpu_get_c0_count(void);
int gpu_get_c0_history(int i, uint16_t* x, uint16_t* y, uint16_t* w, uint16_t* h, uint32_t* func,
                       uint32_t* sp, uint32_t* s1, uint32_t* fw0, uint32_t* fw1, uint32_t* reads);
void gpu_arm_shaded_quad_capture(void);
int gpu_get_shaded_quad_capture(const ShadedQuadCapture** entries);
int gpu_ws_census_set(int on);
uint64_t gpu_ws_census_seq(void);
uint32_t gpu_ws_census_dump(uint32_t first_frame, uint32_t last_frame, const char* path);
uint16_t* gpu_get_vram_ptr(void);
uint32_t gpu_get_vram_bytes(void);

// Display read-out and the screen colour model.
void gpu_display_pixel_rgb(const GpuDisplayInfo* info, int col, int row, uint8_t* r, uint8_t* g,
                           uint8_t* b);
uint32_t gpu_display_pixel_argb(const GpuDisplayInfo* info, int col, int row);
void gpu_depth24_present_row(const GpuDisplayInfo* info, int row, uint32_t* out, int n);
int gpu_depth24_rgb_limit(int x, int n);
void gpu_depth24_upload_span_reset(void);
int gpu_depth24_present_hold_tick(void);
void gpu_depth24_on_savestate_loaded(void);
void gpu_set_screen_kind(int kind);
int screen_kind_from_name(const char* name, int* kind);

struct ColorLutParams {
  int32_t kind;
  double strength;  // negative: the kind's default
  int32_t target;   // 1 Display P3, else sRGB
};
uint8_t* color_lut_create(const ColorLutParams* params);
void color_lut_destroy(uint8_t* table);
int color_lut_is_passthrough(const uint8_t* table);
void color_lut_map555(const uint8_t* table, uint16_t pixel, uint8_t* r, uint8_t* g, uint8_t* b);
void mat_inverse(double out[9], const double m[9]);
// chroma: red x,y, green x,y, blue x,y, white x,y.
void rgb_to_xyz(double out[9], const double chroma[8]);

// VRAM band of the 24-bit display scanned out (inclusive bounds), for the
// OpenGL renderer's 24-bit upload policy (d24 = 24-bit colour depth).
struct Depth24ScanoutBand {
  int32_t x1, y1, x2, y2, valid;
};
// Exported variables here without the g_ prefix keep the names the rest of the
// system knows them by.
extern Depth24ScanoutBand s_d24_skip_fb;
void depth24_mark_scanout_band(const GpuDisplayInfo* info);

// Vertical-blank diagnostics: interrupts raised by the GPUSTAT poll shortcut,
// and the draw-offset Y minimum, maximum and command count of the last frame
// that set one. Each pointer may be null.
void gpu_get_vblank_diag(uint64_t* pollhack_raises, int32_t* doff_min, int32_t* doff_max, uint32_t* doff_count);
