#pragma once
// GPU state shared by the GPU's own files (port, execution, display, snapshot,
// history, read-out). One instance, emulation thread only.
#include <cstdint>

#include "runtime/gpu/gpu.h"

namespace psxgpu {

constexpr int kVramW = 1024;
constexpr int kVramH = 512;

// Exported variables here without the g_ prefix keep the names the rest of the
// system knows them by.
extern uint16_t vram[kVramW * kVramH];

// The GPU's device state: every register and the port's progress, everything
// a reset clears. VRAM is memory, not a register: it has its own record, the
// renderers address it directly, and a reset clears it only on request.
struct Gpu {
  // drawing registers
  int32_t texpage_x = 0, texpage_y = 0, semi_transparency = 0, texpage_colors = 0;
  int32_t dither_enabled = 0, draw_to_display = 0, texture_disable = 0;
  uint32_t texture_window_value = 0;
  int32_t draw_area_left = 0, draw_area_top = 0, draw_area_right = 0, draw_area_bottom = 0;
  int32_t draw_offset_x = 0, draw_offset_y = 0;
  int32_t set_mask_bit = 0, check_mask_bit = 0;
  // GP0 port
  uint32_t gp0_state = 0;  // 0 command, 1 parameters, 2 pixel stream, 3 flat / 4 shaded polyline
  uint32_t gp0_cmd_buf[16] = {};
  uint32_t gp0_words_needed = 0, gp0_words_collected = 0;
  uint32_t gp0_next_source_addr = 0xFFFFFFFFu, gp0_cmd_source_addr = 0xFFFFFFFFu;
  uint16_t polyline_color = 0, polyline_prev_c = 0;
  int32_t polyline_prev_x = 0, polyline_prev_y = 0;
  uint32_t polyline_semi_trans = 0, polyline_has_prev = 0;
  uint16_t vram_write_x = 0, vram_write_y = 0, vram_write_w = 0, vram_write_h = 0;
  uint16_t vram_write_col = 0, vram_write_row = 0;
  uint32_t vram_write_remaining = 0;
  uint16_t vram_read_x = 0, vram_read_y = 0, vram_read_w = 0, vram_read_h = 0;
  uint16_t vram_read_col = 0, vram_read_row = 0;
  uint32_t vram_read_active = 0;
  // display registers
  int32_t display_area_x = 0, display_area_y = 0;
  int32_t h_display_x1 = 512, h_display_x2 = 3072, v_display_y1 = 16, v_display_y2 = 256;
  int32_t hres1 = 0, hres2 = 0, vres = 0, video_mode = 0, display_depth = 0;
  int32_t vertical_interlace = 0, reverse_flag = 0;
  int32_t display_disabled = 1, irq1_flag = 0, dma_direction = 0, lcf = 0, interlace_field = 0;
  uint32_t gpuread_latch = 0;
  uint32_t gpustat_poll_count = 0;  // status reads counted toward the polling workaround
  // 24-bit display bookkeeping (d24 = 24-bit colour depth): the upload span's
  // right end, frames to hold presentation, and the last display height.
  int32_t s_d24_upload_x1 = 0, s_d24_present_hold = 0, s_d24_prev_disp_h = 0;
};

extern Gpu g_gpu;

// Outside the device state: host-side hooks, scratch, diagnostics and settings.
extern uint64_t gp0_write_count;  // GP0 words written since start-up (diagnostics)
extern void (*vblank_callback)(void);

// Packet counters and per-frame drawing-offset statistics.
extern uint64_t gp0_nop_count, gp0_fill_count, gp0_draw_count, gp0_env_count, gp0_copy_count;
extern uint32_t gp0_opcode_count[256];
extern int32_t g_doff_cnt_this, g_doff_min_this, g_doff_max_this;
extern int32_t g_doff_cnt_last, g_doff_min_last, g_doff_max_last;

// Texture correction.
struct TexCorrCounters {
  uint64_t attempts, armed, no_correction, no_source, no_depth;
};

// Transfer histories.
struct A0HistoryEntry {
  uint16_t x, y, w, h;
  uint32_t fw[4];
  uint32_t words, func, sp, ra, s1, s2, a0, a1, frame;
  uint32_t stk[10];
};
struct C0HistoryEntry {
  uint16_t x, y, w, h;
  uint32_t func, sp, s1;
  uint32_t fw[4];
  uint32_t reads;
};
extern A0HistoryEntry a0_history[128];
extern int32_t a0_capture_slot;  // -1 none
extern C0HistoryEntry c0_history_fwd[32];
extern int32_t c0_capture_slot_fwd;  // -1 none

// Shaded-quad capture.
extern ShadedQuadCapture sq_cap_buf[32];
extern int32_t sq_cap_armed, sq_cap_count;

extern int32_t ws_census_on;

// Frame number stamped on records: low 32 bits of the host frame counter.
uint32_t frame_now();

// Port and execution.
void gp0_execute_command();
void gp0_commit_cpu_to_vram();
uint32_t gp0_ring_record(const uint32_t* words, int n);
void gp0_census_record(uint32_t opcode);
void gp0_open_a0_history();
void gp0_open_c0_history();
void gp0_exec_mono_quad();
void gp0_exec_textured_quad();
void gp0_exec_shaded_quad();
void gp0_exec_shaded_textured_quad();
void gp0_exec_textured_rect();
void gp0_exec_triangle(uint32_t opcode);
void gp0_exec_line(uint32_t opcode);
void gp0_exec_fixed_rect(uint32_t opcode);

// Unknown or refused commands: logged once each, fatal under the strict switch.
void gpu_unknown_command(const char* fmt, uint32_t number, uint32_t word, int gp1);

inline uint16_t rgb24_to_15(uint32_t c) {
  return uint16_t(((c >> 3) & 0x1F) | (((c >> 11) & 0x1F) << 5) | (((c >> 19) & 0x1F) << 10));
}
inline int32_t sext11(uint32_t v) { return int32_t(v << 21) >> 21; }
inline int32_t vtx_x(uint32_t w) { return sext11(w & 0x7FF); }
inline int32_t vtx_y(uint32_t w) { return sext11((w >> 16) & 0x7FF); }
inline uint32_t texpage_word() {
  return uint32_t(g_gpu.texpage_x) | uint32_t(g_gpu.texpage_y) << 4 |
         uint32_t(g_gpu.semi_transparency) << 5 | uint32_t(g_gpu.texpage_colors) << 7;
}

}  // namespace psxgpu

namespace psxgpu {
// Horizontal clipping bounds of primitives for a displayed width: the drawing
// area, widened over the native-wide margins when it is a wide frame buffer.
void gp0_clip_x_bounds(int display_width, int* left, int* right);
}  // namespace psxgpu
