#pragma once
// GPU ports as the memory map uses them.
#include <cstdint>

uint32_t gpu_read_gpuread(void);   // 0x1F801810
uint32_t gpu_read_gpustat(void);   // 0x1F801814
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
struct GpuDisplayInfo {
  int32_t x, y, width, height, frame_height, dest_row, src_row, screen_offset_y, depth24, disabled;
};
// Fills all ten fields; returns screen_offset_y.
int gpu_get_display_info(GpuDisplayInfo* out);
// Re-derives whether precision-geometry tracking must run.
void gpu_pgxp_rederive_enable(void);

// Power-on reset: VRAM and registers cleared, the active renderer re-initialised.
void gpu_init(void);
// The host routine the vertical-blank tick calls once per guest vertical blank.
void gpu_set_vblank_callback(void (*callback)(void));
// Screen-colour model: 0 raw, 1 crt, 2 composite, 3 trinitron.
void gpu_set_screen_kind(int kind);
// Perspective-correct texturing on or off.
void gpu_texture_correction_set(int on);
