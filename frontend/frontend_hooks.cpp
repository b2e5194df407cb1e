#include "frontend/frontend_hooks.h"

#include <atomic>

#include "debug/debug_frontend_view.h"
#include "debug/debug_hooks.h"
#include "frontend/config_handover.h"
#include "frontend/host_audio.h"
#include "frontend/host_present.h"
#include "frontend/load_turbo.h"
#include "frontend/presentation.h"
#include "frontend/runtime_diag.h"
#include "frontend/savestate_menu.h"
#include "frontend/settings_api.h"
#include "mods/mod_frontend_view.h"
#include "mods/mod_hooks.h"
#include "overlays/overlay_hooks.h"
#include "runtime/core/hooks.h"
#include "state/state_frontend_view.h"
#include "state/state_hooks.h"

void frontend_install_hooks(void) {
  PsxHooks& h = g_psx_hooks;
  h.frame_interpolation_schedule_reset = frame_interpolation_schedule_reset;
  h.frame_interpolation_schedule_begin = frame_interpolation_schedule_begin;
  h.frame_interpolation_schedule_next = frame_interpolation_schedule_next;
  h.frame_interpolation_schedule_end = frame_interpolation_schedule_end;
  h.host_osd_image = host_osd_image;
  h.host_osd_volume_image = host_osd_volume_image;
  h.host_osd_needs_present = host_osd_needs_present;
  h.host_osd_present_done = host_osd_present_done;
  h.savestate_menu_overlay_image = psx_savestate_menu_overlay_image;
  h.present_shot_take = present_shot_take;
  h.present_shot_done = present_shot_done;
  h.present_vsync_owns_cadence = psx_present_vsync_owns_cadence;

  // The front end as save states, the self-check, the run report, the freeze
  // watchdog and the debug server see it.
  StateFrontendView& s = g_state_frontend_view;
  s.savestate_notify = psx_frontend_on_savestate_notify;
  s.savestate_loaded = psx_frontend_on_savestate_loaded;
  s.rb_snap_loaded = psx_frontend_on_rb_snap_loaded;
  s.stack_profile_json = [](char* buf, int size) { return size > 0 ? stack_profile_json(buf, size_t(size)) : 0; };
  // Read by the freeze watchdog's thread while the main thread presents.
  s.present_slow_counters = [](uint32_t* slow_count, int* vsync_disabled) {
    if (slow_count) *slow_count = std::atomic_ref<uint32_t>(g_present_slow_count).load(std::memory_order_relaxed);
    if (vsync_disabled)
      *vsync_disabled = std::atomic_ref<int>(g_present_vsync_disabled).load(std::memory_order_relaxed);
  };

  // The settings a mod plugin may change, checked here.
  ModFrontendView& m = g_mod_frontend_view;
  m.mod_set_disc_speed = psx_mod_set_disc_speed;
  m.mod_set_load_acceleration = psx_mod_set_load_acceleration;
  m.mod_set_bezel_artwork = psx_mod_set_bezel_artwork;

  // What the debug server reads and switches.
  DebugFrontendView& d = g_debug_frontend_view;
  d.present_ring_total = present_ring_total;
  d.present_ring_get = present_ring_get;
  d.present_shot_request = present_shot_request;
  d.present_shot_seq = present_shot_seq;
  d.present_shot_ok = present_shot_ok;
  d.video_get_scanlines = psx_video_get_scanlines;
  d.video_set_scanlines = psx_video_set_scanlines;
  d.fmv_config = debug_get_fmv_config;
  d.load_transition_total = load_transition_total;
  d.load_transition_get = [](uint64_t seq, LoadTransitionView* out) {
    LoadTransitionRecord r{};
    if (!out || !load_transition_get(seq, &r)) return 0;
    *out = LoadTransitionView{r.frame, r.ticks_ms, r.loading_vblanks, r.data_read, r.loading, r.turbo};
    return 1;
  };
  d.turbo_loads_switch = [](int on, uint64_t* frames) {
    if (on == 0 || on == 1) g_turbo_loads_enabled = on;
    if (frames) *frames = g_turbo_loads_frames;
    return g_turbo_loads_enabled;
  };
  d.turbo_audio_sink_switch = [](int on, int* active, uint64_t* frames) {
    if (on == 0 || on == 1) g_turbo_audio_sink_enabled = on;
    if (active) *active = s_audio_gate == 2;
    if (frames) *frames = g_turbo_audio_sink_frames;
    return g_turbo_audio_sink_enabled;
  };
  d.audio_out_stats = psx_audio_out_stats;
  d.ws_native_wide_switch = [](int on) {
    if (on == 0 || on == 1) psx_ws_set_native_wide(on);
    return psx_ws_get_native_wide();
  };
}

void install_all_hooks(void) {
  state_install_hooks();
  overlays_install_hooks();
  mods_install_hooks();
  debug_install_hooks();
  frontend_install_hooks();
}
