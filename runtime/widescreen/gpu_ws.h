#pragma once
// Widescreen engine: configuration (mode, aspect, X scale, margins, gates),
// per-frame state (GTE, sprite-tag and overhang activity stamps) and the
// plain-4:3 decision every widescreen hook consults.
#include <cstdint>

#include "runtime/core/hooks.h"

struct GpuWsDebug {
  int32_t active, engaged, gameplay, native_43, x_margin, activation_margin;
  int32_t xnum, xden, mode, nw_extra;
  uint64_t frame;
  int32_t last_tag_stamp, last_3d_stamp, gte_prev_verts, sust_world3d_stamp;
  int32_t ovh_prev, sust_ovh_stamp;
  int32_t auto_ui_squash, auto_ui_dense;
  int32_t ui_rank;
  uint64_t auto_ui_candidates, auto_ui_transforms;
  uint64_t cone_calls, cone_identity_43, cone_vanilla_keep, cone_visible_keep, cone_guard_keep,
      cone_hysteresis_keep, cone_outside_reject, cone_queue_reject;
  int32_t cone_queue_highwater[3];
  uint64_t angle_calls, angle_identity_43;
  int32_t angle_max_vanilla, angle_max_widened;
};

// Configuration (ws_mode, the engine's switch, is in runtime/core/hooks.h).
extern int32_t ws_cfg_num, ws_cfg_den;
extern int32_t ws_xnum, ws_xden;
extern uint32_t ws_anchor_addr;
extern int32_t ws_hud_sprt;
extern int32_t ws_margin_override;
extern int32_t ws_cull_guard_pixels, ws_activation_guard_pixels;
extern int32_t ws_full_2d, ws_gte_game_mode_cfg, ws_clear_reveal, ws_precise_nclip_cfg;
extern int32_t ws_auto_ui_squash;
extern uint32_t ws_gameplay_state_addr;
extern uint32_t ws_gameplay_state_values[16];
extern int32_t ws_gameplay_state_value_count;

// Frame statistics (frame numbers are the low 32 bits of s_frame_count).
extern int32_t ws_gte_frame, ws_gte_count, ws_gte_prev_verts, ws_last_gte_stamp;
extern int32_t ws_last_world3d_stamp, ws_sust_world3d_stamp;
extern int32_t ws_last_tag_stamp;
extern int32_t ws_last_ovh_stamp, ws_sust_ovh_stamp;
extern int32_t ws_ovh_frame, ws_ovh_count, ws_ovh_prev;
extern int32_t ws_last_3d_stamp;
// Per-frame cache of the movie test; the GPU's reset sets -1 and 0.
extern int32_t s_ws_fmv_frame_cache, s_ws_fmv_cached;

void gpu_ws_configure(int num, int den, uint32_t anchor_addr, int hud_sprt, int mode);

// Start-up setters from the game description's [widescreen] tables.
void gpu_ws_set_full_2d(int on);
void gpu_ws_set_auto_ui_squash(int on);
void gpu_ws_set_clear_reveal(int on);
void gpu_ws_set_gte_game_mode(int on);
void gpu_ws_set_precise_nclip(int on);
void gpu_ws_set_gameplay_state_gate(uint32_t addr, const uint32_t* values, int n);
void gpu_ws_set_cull_guard_pixels(int pixels);
void gpu_ws_set_activation_guard_pixels(int pixels);
void gpu_ws_set_margin_override(int pixels);

// Queries.
int psx_ws_x_margin();
int gpu_ws_present_native_43();
void psx_ws_note_gte_project(unsigned vertices);
int gpu_ws_precise_nclip_enabled();
void gpu_ws_get_debug(GpuWsDebug* out);

// Native-wide layout and hook state (cull, HUD and native-wide modules).
int ws_disp_w();
int ws_nw_offset();
void ws_nw_sync_target();
int ws_local_viewport_layout(int* x, int* width, int* total, int* margin);
// Clears the UI prepass state (item count, dense flag, counters, rank none).
void ws_ui_prepass_reset();
// Fills the hook modules' counters of the debug snapshot.
void ws_hooks_debug_fill(GpuWsDebug* out);

// Classifies the GP0 primitive being executed: 0 not part of the 2D backdrop,
// 1 backdrop (stretch uniformly), 2 backdrop (stretch only its outer parts).
int psx_ws_prim_in_backdrop();

// Tests only: read the switches again (psx_switches_reload).
void gpu_ws_test_reset_force_2d();

// GPU linked-list DMA as the widescreen engine follows it: a list starts or
// ends (ordering-table rank back to -1), the whole list is walked once before
// it runs (UI grouping), the walker reached a node (rank +1 unless it is a
// continuation), and the rank is put back after a DMA snapshot load.
void gpu_ws_begin_linked_list();
void gpu_ws_end_linked_list();
void gpu_ws_prepass_linked_list(uint32_t head);
void gpu_ws_restore_linked_list_rank(int32_t rank);
void gpu_set_gp0_linked_list_node(uint32_t node, uint32_t count);

// 1 when untextured lines count as backdrop in native-wide surfaces.
int gpu_ws_nw_flat_backdrop_enabled();
