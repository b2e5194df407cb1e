#pragma once
// What the GPU's command side uses of the widescreen engine: the HUD, sprite
// and backdrop transforms of primitives, the clipping bounds of native-wide
// frame buffers, primitive tags and the split-screen trace.
#include <cstdint>

// Exported variables here without the g_ prefix keep the names the rest of the
// system knows them by.

// Backdrop switch (native-wide mode): stretch full-view quads. The edges of
// textured polygons stretch by g_ws_tex_edge_pct percent (0 or less: the
// computed stretch).
extern int32_t ws_nw_backdrop;
extern int g_ws_tex_edge_pct;
// The frame's backdrop phase: its frame and whether a Gouraud-shaded polygon
// ended it (the GPU's command execution sets the second).
extern int32_t s_bg_phase_frame, s_bg_phase_over;
// Per frame, the lowest and highest guest source address of primitives asked about.
extern uint32_t g_bdg_src_lo, g_bdg_src_hi;
// Ordering-table rank of the GPU linked list being executed (-1 outside a list).
extern int32_t gp0_ot_rank;

// Per-frame split-screen trace: which display halves the drawing areas covered.
struct SplitTrace {
  uint8_t left, right;
  uint16_t width, height;
};
extern SplitTrace split_trace_this;
// Kept by the GPU's vertical-blank step: last frame's trace, the display size
// it saw and the frames since each half was drawn (255 = never or unknown).
extern SplitTrace split_trace_last;
extern uint16_t split_recent_display_w, split_recent_display_h;
extern uint8_t split_recent_left_age, split_recent_right_age;
// Kept by GP1(05h): the distinct display start columns most recently set
// (the frame buffers drawn wide).
extern uint32_t ws_fb_base[4];
extern int32_t ws_fb_n;

int psx_ws_prim_is_tagged();
int ws_nw_hud_shift(int x, int w);
void ws_nw_hud_shift_vertices(int xs[3]);
void ws_nw_backdrop_stretch_quad(int xs[4], int ys[4]);
// A GP0 command byte was executed (starts a new backdrop phase each frame).
void ws_bg_phase_note(uint32_t command);
int ws_axis_aligned_quad(const int xs[4], const int ys[4]);
int ws_tagged_anchor(int* anchor);
void ws_auto_ui_transform_quad(int xs[4], int ys[4]);
int ws_auto_ui_transform_rect(int* x, int y, int* w, int h);
int ws_sprt_fixed_transform(int* x, int y, int size);
int ws_local_viewport_draw_target(int* column);
int ws_display_viewport_draw_target(int* column);
int ws_disp_x();
int draw_area_out_bbox(const int xs[3], const int ys[3]);
void draw_area_host_x_bounds(int* left, int* right);
void split_trace_note_draw_area();
int gpu_last_frame_vertical_split_screen();

