#pragma once
// Which of the 512 VRAM rows the CPU-side VRAM array has had written since a
// consumer last took a copy of it. Off by default: then every query answers
// "everything is dirty", so a consumer that never switches it on copies all.
#include <cstdint>

// Writers outside this module test this flag before marking.
extern int32_t g_psx_vram_dirty_tracking;

void gpu_vram_dirty_set_tracking(int on);
int gpu_vram_dirty_tracking();
// Marks one row (mod 512) without testing the flag: callers test it first.
void gpu_vram_dirty_mark_row_impl(int row);
void gpu_vram_dirty_mark_rows(int first, int count);
void gpu_vram_dirty_mark_rect(int x, int y, int w, int h);
void gpu_vram_dirty_mark_all();
void gpu_vram_dirty_clear();
int gpu_vram_dirty_any();
int gpu_vram_dirty_row_count();
// Eight 64-bit words; row y is bit (y % 64) of word y / 64.
const uint64_t* gpu_vram_dirty_mask();
// PSX_NET_VRAM_DIRTY_VERIFY, read once on first use.
int gpu_vram_dirty_verify_enabled();

// Tests only: read the switches again (psx_switches_reload).
void gpu_vram_dirty_verify_reset_cache();
