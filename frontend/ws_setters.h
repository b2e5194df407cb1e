#pragma once
// The widescreen engine's setters as the start-up hand-over reaches them. The
// table holds the engine's own functions; tests put recorders in to check what
// the hand-over passes and in which order.
#include "runtime/geometry/gte.h"
#include "runtime/gpu/gpu_gl_renderer.h"
#include "runtime/widescreen/gpu_ws.h"
#include "runtime/widescreen/ws_bg2d.h"

struct WidescreenSetters {
  decltype(&gpu_ws_set_auto_ui_squash) auto_ui_squash;
  decltype(&gpu_ws_set_full_2d) full_2d;
  decltype(&gpu_ws_bg2d_configure) bg2d_configure;
  decltype(&gpu_ws_set_gte_game_mode) gte_game_mode;
  decltype(&gpu_ws_set_precise_nclip) precise_nclip;
  decltype(&gpu_ws_set_gameplay_state_gate) gameplay_state_gate;
  decltype(&gpu_ws_set_nw_hud_corners) nw_hud_corners;
  decltype(&gpu_ws_set_nw_left_hud_packet_range) nw_left_hud_packet_range;
  decltype(&gpu_ws_set_nw_backdrop) nw_backdrop;
  decltype(&gpu_ws_set_nw_flat_backdrop) nw_flat_backdrop;
  decltype(&gpu_ws_set_nw_phase_backdrop) nw_phase_backdrop;
  decltype(&gpu_ws_set_nw_textured_edges) nw_textured_edges;
  decltype(&gl_renderer_set_wide_fast) wide_fast;
  decltype(&gpu_ws_set_signed_x_bound_sites) signed_x_bound_sites;
  decltype(&gpu_ws_set_clear_reveal) clear_reveal;
  decltype(&gpu_ws_set_cull_guard_pixels) cull_guard_pixels;
  decltype(&gpu_ws_set_activation_guard_pixels) activation_guard_pixels;
  decltype(&gpu_ws_set_explicit_cull_sites) explicit_cull_sites;
  decltype(&gpu_ws_set_slti_lower_cull_sites) slti_lower_cull_sites;
  decltype(&gpu_ws_set_negsub_cull_sites) negsub_cull_sites;
  decltype(&gpu_ws_set_vxrange_cull_sites) vxrange_cull_sites;
  decltype(&gpu_ws_set_depth_cull_sites) depth_cull_sites;
  decltype(&gpu_ws_set_plane_nx_sites) plane_nx_sites;
  decltype(&gpu_ws_set_xclip_load_sites) xclip_load_sites;
  decltype(&gpu_ws_set_cull_keep_sites) cull_keep_sites;
  decltype(&gpu_ws_set_angle_sites) angle_sites;
  decltype(&gpu_ws_set_aspect_cone) aspect_cone;
  decltype(&gte_ws_configure_dome_sites) dome_sites;
  decltype(&gpu_ws_set_auto_hooks) auto_hooks;
  decltype(&gpu_ws_set_cull_imms) cull_imms;
  decltype(&psx_ws_set_backdrop_sites) backdrop_sites;
};

// The engine's functions.
const WidescreenSetters& widescreen_engine_setters();
// What the hand-over calls; starts as the engine's functions.
extern WidescreenSetters g_widescreen_setters;
