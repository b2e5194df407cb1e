// Tile-background streaming hooks for a game that scrolls a tile map through
// a VRAM ring of 16-pixel columns: while native-wide streaming is widened they
// start the stream further left, stream further out on both sides and draw
// more columns, so the revealed margins get tiles too. Nothing in this build
// calls them; the `rvk5` family is the same for one title with fixed values.
#include "runtime/widescreen/ws_bg2d.h"

#include <algorithm>

#include "runtime/widescreen/gpu_ws.h"
#include "runtime/widescreen/gpu_ws_gp0.h"
#include "runtime/widescreen/ws_internal.h"

using namespace ws_detail;

namespace {

struct Bg2dConfig {
  uint32_t layer_base, ring_base, map_size_addr, layer_stride_addr;
  uint32_t ring_cols, layer_count, layer_struct_stride, packet_cap;
};
Bg2dConfig s_cfg{};
int s_freshfix = 1, s_parent_links = 1;
int32_t s_native_cols = 0;
uint32_t s_refill_frame = 0xFFFFFFFFu;
int32_t s_refill_cols = 0;
uint32_t s_stage_frame = 0xFFFFFFFFu;

bool streaming_widened() {
  return ws_mode == 2 && !gpu_ws_present_native_43() && ws_disp_w() <= 384 && aspect_wider();
}

// Extra pixels on each side (the native-wide offset, or the local viewport's extra half-width).
int extra_pixels() { return ws_nw_offset(); }
int extra_columns() { return (extra_pixels() + 15) / 16; }
int extra_aligned() { return (extra_pixels() + 15) & ~15; }

void refill_once_per_frame() {
  if (!s_freshfix || s_refill_frame == frame_now()) return;
  s_refill_frame = frame_now();
  psx_ws_rvk5_bg_refill_all();
}

}  // namespace

void gpu_ws_bg2d_configure(uint32_t layer_base, uint32_t ring_base, uint32_t map_size_addr, uint32_t layer_stride_addr,
                           uint32_t ring_cols, uint32_t layer_count, uint32_t layer_struct_stride,
                           uint32_t packet_cap) {
  s_cfg = Bg2dConfig{layer_base, ring_base, map_size_addr, layer_stride_addr,
                     ring_cols, layer_count, layer_struct_stride, packet_cap};
}

void gpu_ws_bg2d_set_parent_links(int on) { s_parent_links = on ? 1 : 0; }
void gpu_ws_rvk5_set_freshfix(int on) { s_freshfix = on ? 1 : 0; }
int gpu_ws_rvk5_freshfix_get() { return s_freshfix; }
int32_t gpu_ws_rvk5_refill_cols() { return s_refill_cols; }

int psx_ws_bg2d_startx(int x) { return streaming_widened() ? x - extra_aligned() : x; }
int psx_ws_bg2d_stream_left(int x) { return streaming_widened() ? x - extra_aligned() : x; }
int psx_ws_bg2d_stream_right(int x) { return streaming_widened() ? x + extra_aligned() : x; }
int psx_ws_bg2d_undercap(int n, int cap) {
  return n < (streaming_widened() ? static_cast<int>(s_cfg.packet_cap) : cap) ? 1 : 0;
}
int psx_ws_bg2d_startcol(int col, int mask) {
  if (!streaming_widened()) return col & mask;
  refill_once_per_frame();
  return (col - extra_columns()) & mask;
}
int psx_ws_bg2d_cols(int n) {
  s_native_cols = n;
  if (!streaming_widened()) return n;
  refill_once_per_frame();
  return n + 2 * extra_columns();
}

int psx_ws_rvk5_bg_startx(int x) { return psx_ws_bg2d_startx(x); }
int psx_ws_rvk5_bg_stream_left(int x) { return psx_ws_bg2d_stream_left(x); }
int psx_ws_rvk5_bg_stream_right(int x) { return psx_ws_bg2d_stream_right(x); }
int psx_ws_rvk5_bg_undercap(int n) { return psx_ws_bg2d_undercap(n, 1000); }
int psx_ws_rvk5_bg_startcol(int col) { return psx_ws_bg2d_startcol(col, 0x3F); }
int psx_ws_rvk5_bg_cols(int n) { return psx_ws_bg2d_cols(n); }
uint32_t psx_ws_rvk5_bg_bufbase(uint32_t a) { return a; }

// How the ring columns are filled from the tile map (which of the two map
// pointers serves which layer, how a map cell becomes the column's 16-bit
// entries) is not known to this build: the refill writes nothing and reports
// no columns, and the streamed columns are left as the game fills them.
void psx_ws_rvk5_bg_refill_all() { s_refill_cols = 0; }

int gpu_ws_rvk5_validate(int* mismatches) {
  if (mismatches) *mismatches = 0;
  return 0;
}

void psx_ws_rvk5_bg_stage_init() {
  if (!ws_clear_reveal || ws_mode != 2 || s_stage_frame == frame_now()) return;
  s_stage_frame = frame_now();
  const int n = std::min<int>(ws_fb_n, 4);
  for (int i = 0; i < n; ++i) g_psx_hooks.gpu_wide_clear_margins(static_cast<int>(ws_fb_base[i]), 0, 512, 0, 3);
}
