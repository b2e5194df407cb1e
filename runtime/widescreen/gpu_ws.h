#pragma once
// Widescreen engine: configuration (mode, aspect, X scale, margins, gates),
// per-frame state (GTE, sprite-tag and overhang activity stamps) and the
// plain-4:3 decision every widescreen hook consults.
#include <cstddef>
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

// Exported variables here without the g_ prefix keep the names the rest of the
// system knows them by.

// Configuration (ws_mode, the engine's switch, is in runtime/core/hooks.h).
extern int32_t ws_cfg_num, ws_cfg_den;
extern int32_t ws_xnum, ws_xden;
extern uint32_t ws_anchor_addr;
extern int32_t ws_hud_sprt;
extern int32_t ws_cull_guard_pixels, ws_activation_guard_pixels;
extern int32_t ws_gte_game_mode_cfg, ws_clear_reveal, ws_precise_nclip_cfg;
extern int32_t ws_auto_ui_squash;
extern uint32_t ws_gameplay_state_addr;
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

// Cull-site, backdrop and native-wide start-up setters (the [widescreen]
// tables). Addresses are compared physically (AND 0x1FFFFFFF); every list
// replaces the previous one and holds at most 64 entries.
void gpu_ws_set_explicit_cull_sites(const uint32_t* bias, int bias_n, const uint32_t* slti, int slti_n,
                                    const uint32_t* range, int range_n);
void gpu_ws_set_slti_lower_cull_sites(const uint32_t* sites, int n);
void gpu_ws_set_negsub_cull_sites(const uint32_t* sites, int n);
void gpu_ws_set_vxrange_cull_sites(const uint32_t* sites, int n);
void gpu_ws_set_depth_cull_sites(const uint32_t* sites, int n);
void gpu_ws_set_plane_nx_sites(const uint32_t* sites, int n);
void gpu_ws_set_xclip_load_sites(const uint32_t* sites, int n);
void gpu_ws_set_cull_keep_sites(const uint32_t* addrs, const uint32_t* expected, const int32_t* results, int n);
void gpu_ws_set_angle_sites(const uint32_t* addrs, const uint32_t* expected, int n);
void gpu_ws_set_signed_x_bound_sites(const uint32_t* addrs, const uint32_t* expected, int n);
// Parallel arrays per site (cosines, y_regs and queue_guards may be null:
// 0, 0 and 1), then the shared settings; a null triple stores zeros.
void gpu_ws_set_aspect_cone(const uint32_t* addrs, const uint32_t* expected, const int32_t* cosines,
                            const uint8_t* object_regs, const uint8_t* x_regs, const uint8_t* z_regs,
                            const uint8_t* y_regs, const uint8_t* queue_guards, int n, uint32_t forward_addr,
                            uint32_t object_type_offset, uint32_t hysteresis_pixels, uint32_t queue_reserve,
                            const uint32_t* count_addrs, const uint32_t* capacities, const uint32_t* type_masks);
// At most 8 of each; a null list or a count of 0 or less keeps that list.
void gpu_ws_set_cull_imms(const uint32_t* width_imms, int width_n, const uint32_t* height_imms, int height_n);
void gpu_ws_set_auto_hooks(int auto_screen_x, int auto_backdrop);
void psx_ws_set_backdrop_sites(const uint32_t* sites, int n);  // at most 16
void gpu_ws_set_nw_backdrop(int on);
void gpu_ws_set_nw_flat_backdrop(int on);
void gpu_ws_set_nw_phase_backdrop(int on);
void gpu_ws_set_nw_textured_edges(int on, int percent);
void gpu_ws_set_nw_hud_corners(int on);
void gpu_ws_set_nw_left_hud_packet_range(uint32_t lo, uint32_t hi);
void gpu_ws_set_nw_hud_tag_rects(int on);
// Netplay's local viewport (slot 1: right half); start-up passes 0, 0.
void gpu_ws_set_netplay_local_viewport(int on, int slot);

extern int32_t ws_auto_backdrop_on_cfg;
extern uint32_t ws_nw_left_hud_packet_lo;
extern int32_t ws_local_viewport_cfg;

// Native-wide layout: displayed width (half of it in the local viewport),
// the extra columns on each side, and the renderer's target.
int ws_disp_w();
int ws_nw_offset();
int ws_nw_extra();
int ws_native_wide_active();
int ws_nw_present_width();
void ws_nw_sync_target();
int ws_local_viewport_layout(int* base_x, int* width, int* wide_width, int* extra);
int gpu_ws_netplay_local_viewport_base_x();
int gpu_ws_netplay_local_viewport_width();
void gpu_vertical_split_debug(int* split, int* left_age, int* right_age);

// UI prepass and grouping. The grouping record: key, x, w, y, h, then the
// anchor and the group root's position that grouping fills.
struct WsUiGroupItem {
  uint32_t key;
  int32_t x, w, y, h;
  int32_t anchor;
  uint32_t index;
};
void ws_ui_group_assign(WsUiGroupItem* items, size_t n, int view_width, int dense);
int ws_ui_anchor_for_bounds(int x, int w, int view_width);
// Clears the UI prepass state (item count, dense flag, counters, rank none).
void ws_ui_prepass_reset();
// The items kept by the last prepass (diagnostics and tests).
struct WsUiPrepassView {
  uint32_t key;
  int32_t x, w, y, h, anchor;
  uint32_t index, src;
  uint16_t rank;
  uint8_t op;
};
int ws_ui_prepass_item_count();
int ws_ui_prepass_item(int i, WsUiPrepassView* out);
int psx_ws_ui_groups_json(char* buf, int size);

// Per-site counters of an aspect-cone site (address with bit 31 set).
struct WsAspectConeSiteDebug {
  uint32_t address;
  uint64_t counters[8];
};
int gpu_ws_get_aspect_cone_site_debug(uint32_t pc, WsAspectConeSiteDebug* out);
// The modules' parts of the debug snapshot.
void ws_sites_debug_fill(GpuWsDebug* out);
void ws_hud_debug_fill(GpuWsDebug* out);

// Backdrop diagnostics and its per-frame gate counters.
int psx_ws_backdrop_ring_json(char* buf, int size);
void psx_ws_dbg_gate_frame_snapshot();
extern uint32_t g_dbg_match_n, g_dbg_match_tagged;
// The debug selection of backdrop primitives (mode, physical source range,
// CLUT), as the debug server sets it.
extern int32_t g_dbg_mode;
extern uint32_t g_dbg_lo, g_dbg_hi;
extern uint16_t g_dbg_clut;
extern int32_t g_ws_bd_margin;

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
