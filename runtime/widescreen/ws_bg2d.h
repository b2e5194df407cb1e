#pragma once
// Tile-background streaming hooks (the table widescreen.bg2d). Generated code
// of a scrolling-tile title would call them; nothing in this build does.
#include <cstdint>

// Layer records, VRAM-ring mirror and map addresses in guest RAM, ring
// columns, layer count and record stride, and the primitive-packet cap.
void gpu_ws_bg2d_configure(uint32_t layer_base, uint32_t ring_base, uint32_t map_size_addr, uint32_t layer_stride_addr,
                           uint32_t ring_cols, uint32_t layer_count, uint32_t layer_struct_stride,
                           uint32_t packet_cap);
void gpu_ws_bg2d_set_parent_links(int on);
void gpu_ws_rvk5_set_freshfix(int on);
int gpu_ws_rvk5_freshfix_get();
int32_t gpu_ws_rvk5_refill_cols();
// Cells compared between the ring and the tile map; *mismatches the differing ones.
int gpu_ws_rvk5_validate(int* mismatches);

// Each returns its argument unchanged unless streaming is widened (native
// wide, not a plain 4:3 frame, a display at most 384 wide, an aspect wider
// than 4:3).
int psx_ws_bg2d_startx(int x);
int psx_ws_bg2d_stream_left(int x);
int psx_ws_bg2d_stream_right(int x);
int psx_ws_bg2d_undercap(int n, int cap);
int psx_ws_bg2d_startcol(int col, int mask);
int psx_ws_bg2d_cols(int n);
int psx_ws_rvk5_bg_startx(int x);
int psx_ws_rvk5_bg_stream_left(int x);
int psx_ws_rvk5_bg_stream_right(int x);
int psx_ws_rvk5_bg_undercap(int n);
int psx_ws_rvk5_bg_startcol(int col);
int psx_ws_rvk5_bg_cols(int n);
uint32_t psx_ws_rvk5_bg_bufbase(uint32_t a);
void psx_ws_rvk5_bg_refill_all();
// Once per frame in native-wide mode with clear_reveal: clears the side
// margins of every known frame buffer.
void psx_ws_rvk5_bg_stage_init();
