#include "frontend/host_frame.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "debug/debug_server.h"
#include "frontend/config_handover.h"
#include "frontend/frame_pacing.h"
#include "frontend/host_audio.h"
#include "frontend/host_input.h"
#include "frontend/host_osd.h"
#include "frontend/host_setup.h"
#include "frontend/load_turbo.h"
#include "frontend/player_devices.h"
#include "frontend/presentation.h"
#include "frontend/runtime_diag.h"
#include "frontend/savestate_menu.h"
#include "frontend/settings_api.h"
#include "frontend/shutdown.h"
#include "frontend/startup.h"
#include "overlays/overlay_stats.h"
#include "platform/host_clock.h"
#include "platform/switches.h"
#include "runtime/core/fntrace.h"
#include "runtime/core/scheduler.h"
#include "runtime/devices/cdrom.h"
#include "runtime/devices/sio.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_gl_renderer.h"
#include "state/crash_trace.h"
#include "state/latency_ring.h"
#include "state/psx_netplay.h"
#include "state/psx_rewind.h"
#include "state/psx_selfcheck.h"

namespace {

// Frame-rate readout.
int s_fps_telemetry_enabled = -1;  // -1 not yet read
uint64_t s_fps_last_time = 0;      // 0: no measurement running
uint64_t s_fps_last_frame = 0;
std::string s_fps_base_title;

// Fast forward.
int s_ff_multiplier = -2;  // -2 not yet read
bool s_turbo_was_down = false;
int s_turbo_skip = 0;

// ---- frame-rate readout --------------------------------------------------------

void fps_readout_step() {
  if (s_fps_telemetry_enabled < 0) s_fps_telemetry_enabled = psx_switches().fps_telemetry ? 1 : 0;
  if (!s_fps_telemetry_enabled || psx_netplay_in_load_barrier()) return;
  const uint64_t now = psx_host_perf_counter();
  if (s_fps_last_time == 0) {
    s_fps_last_time = now;
    s_fps_last_frame = s_frame_count;
    if (sdl_window && s_fps_base_title.empty()) s_fps_base_title = SDL_GetWindowTitle(sdl_window);
    return;
  }
  const uint64_t f = psx_host_perf_frequency();
  if (f == 0 || now - s_fps_last_time < f) return;
  const double game = double(s_frame_count - s_fps_last_frame) / (double(now - s_fps_last_time) / double(f));
  const double speed = game / 59.94;
  double display = 0;
  if (g_frame_interpolation && g_gl_active)
    display = g_frame_interpolation_fps > 0 ? g_frame_interpolation_fps : g_host_refresh_hz > 0 ? g_host_refresh_hz : 0;
  if (!g_headless) {
    if (sdl_window) {
      char title[256];
      if (display > 0)
        std::snprintf(title, sizeof title, "%s  [Game %.0f fps %.2fx | Display %.0f fps]", s_fps_base_title.c_str(),
                      game, speed, display);
      else
        std::snprintf(title, sizeof title, "%s  [Game %.0f fps %.2fx]", s_fps_base_title.c_str(), game, speed);
      SDL_SetWindowTitle(sdl_window, title);
    }
    char status[96];
    if (display > 0)
      std::snprintf(status, sizeof status, "Game %.0f FPS  %.2fx | Display %.0f FPS", game, speed, display);
    else
      std::snprintf(status, sizeof status, "Game %.0f FPS  %.2fx", game, speed);
    host_osd_set_status(status);
  }
  std::fprintf(stderr, "[FPS] game: %.1f fps (%.2fx) | frames: %llu\n", game, speed,
               (unsigned long long)s_frame_count);
  std::fflush(stderr);
  s_fps_last_time = now;
  s_fps_last_frame = s_frame_count;
}

void fps_readout_toggle() {
  s_fps_telemetry_enabled = s_fps_telemetry_enabled < 0 ? 1 : !s_fps_telemetry_enabled;
  s_fps_last_time = 0;
  s_fps_last_frame = 0;
  if (!s_fps_telemetry_enabled) {
    if (sdl_window && !s_fps_base_title.empty()) SDL_SetWindowTitle(sdl_window, s_fps_base_title.c_str());
    host_osd_set_status(nullptr);
  }
  host_osd_push(s_fps_telemetry_enabled ? "FPS readout on" : "FPS readout off", 1500);
  s_fps_base_title.clear();
}

// ---- events --------------------------------------------------------------------

void close_player_controllers() {
  for (PlayerInput& p : g_players) close_player(p);
}

void toggle_fullscreen() {
  if (!sdl_window) return;
  if (SDL_GetWindowFlags(sdl_window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) {
    SDL_SetWindowFullscreen(sdl_window, 0);
    host_osd_push("Windowed", 1500);
  } else {
    SDL_SetWindowFullscreen(sdl_window, g_fullscreen == 2 ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP);
    host_osd_push("Fullscreen", 1500);
  }
}

void handle_key(const SDL_KeyboardEvent& k) {
  const int key = k.keysym.sym, sc = k.keysym.scancode, mod = k.keysym.mod;
  const bool repeat = k.repeat != 0;
  auto is = [&](int action) { return host_keymap_match_event(action, key, sc, mod) != 0; };
  // Auto-repeat reaches only the CD reinsert and the volume keys, so held
  // volume keys repeat and the other hotkeys fire once per press.
  if (!repeat && is(kHotkeyRewind)) {
    psx_rewind_toggle();
  } else if (!repeat && is(kHotkeySaveStateMenu)) {
    if (!psx_rewind_is_open()) savestate_menu_toggle_key(key);
  } else if (key == SDLK_c && (mod & KMOD_CTRL)) {
    std::printf("[DEBUG] Forzando reinserci\xC3\xB3n de CD...\n");
    debug_force_cd_reinsert();
    host_osd_push("CD reinsert", 1500);
  } else if (!repeat && is(kHotkeyDisplayPerf)) {
    fps_readout_toggle();
  } else if (!repeat && is(kHotkeyScanlines)) {
    g_video_scanlines = !g_video_scanlines;
    gl_renderer_set_scanlines(g_video_scanlines, g_video_scanline_strength);
    char text[48];
    std::snprintf(text, sizeof text, "Scanlines %s", g_video_scanlines ? "on" : "off");
    host_osd_push(text, 1200);
  } else if (is(kHotkeyVolumeUp)) {
    host_volume_adjust(5);
  } else if (is(kHotkeyVolumeDown)) {
    host_volume_adjust(-5);
  } else if (!repeat && is(kHotkeyFullscreen)) {
    toggle_fullscreen();
  }
}

void pump_events() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        host_quit("sdl_window_close");
      case SDL_CONTROLLERDEVICEADDED:
        refresh_player_devices();
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        // Only a player's own controller matters; both are reopened.
        if (e.cdevice.which == g_players[0].instance_id || e.cdevice.which == g_players[1].instance_id) {
          close_player_controllers();
          refresh_player_devices();
        }
        break;
      case SDL_KEYDOWN:
        handle_key(e.key);
        break;
      default:
        break;
    }
  }
}

// ---- pads and rumble ---------------------------------------------------------------

// Two plain pads for the BIOS intro; the multitap once the game runs.
void multitap_auto_enable() {
  if (g_offline_pad_count <= 2 || !fntrace_is_game_started() || sio_get_multitap()) return;
  sio_set_multitap(1);
  for (int port = 0; port < 2; ++port) {
    if (sio_pad_on_multitap(port) && !sio_get_multitap_analog()) {
      sio_set_pad_config_capable(port, 0);
      sio_set_pad_analog(port, 0, 128, 128, 128, 128);
    }
  }
}

// One pad sample. The debug server's injected input is asked once per sample
// whichever source wins, so its presses and routes count samples; the
// self-check's button mash comes first, then the injection (pad 1 only, over
// what the devices gave), then the devices.
void sample_pads() {
  const int injected = debug_server_get_input_override();
  uint16_t mash = 0xFFFF;
  if (psx_selfcheck_mash_override(&mash)) {
    apply_input_override_to_sio(mash);
  } else {
    if (g_headless) {
      sio_set_pad_state_slot(0, 0xFFFF);
      sio_set_pad_state_slot(1, 0xFFFF);
    } else {
      sample_pad_into_sio();
    }
    if (injected >= 0) apply_input_override_to_sio(uint16_t(injected));
  }
  // Injected stick positions stand over whatever set the sticks.
  uint32_t axes = 0;
  if (debug_server_get_axis_override(&axes))
    sio_set_pad_sticks(0, uint8_t(axes), uint8_t(axes >> 8), uint8_t(axes >> 16), uint8_t(axes >> 24));
}

void rumble_step() {
  static const bool trace = psx_switches().rumble_trace;
  for (int slot = 0; slot < 2; ++slot) {
    uint8_t small = 0, large = 0;
    sio_get_pad_rumble(slot, &small, &large);
    PlayerInput& p = g_players[slot];
    const bool changed = !p.rumble_initialised || small != p.rumble_small || large != p.rumble_large;
    if (trace && changed) std::printf("tessarin rumble: slot=%d small=%u large=%u\n", slot + 1, small, large);
    if (p.controller) {
      const bool on = small != 0 || large != 0;
      // A running motor is refreshed every frame, so it stops by itself 100 ms
      // after the game stops refreshing it; a change to off stops it at once.
      const bool send = p.rumble_initialised && changed ? true : on;
      if (send) {
        SDL_GameController* c = reinterpret_cast<SDL_GameController*>(p.controller);
        const Uint16 low = Uint16(large * 257), high = small ? 0xFFFF : 0;
        if (SDL_GameControllerRumble(c, low, high, on ? 100 : 0) != 0 && !p.rumble_error_logged) {
          std::fprintf(stderr, "tessarin runtime: controller for slot %d rejected rumble: %s\n", slot + 1,
                       SDL_GetError());
          p.rumble_error_logged = 1;
        }
      }
    }
    p.rumble_small = small;
    p.rumble_large = large;
    p.rumble_initialised = 1;
  }
}

// ---- fast forward --------------------------------------------------------------------

// False when this frame ends skipped; `paced` when it waited already.
bool fast_forward_step(bool* paced) {
  const bool focus = !sdl_window || (SDL_GetWindowFlags(sdl_window) & SDL_WINDOW_INPUT_FOCUS);
  const bool held =
      focus && host_keymap_down(kHotkeyTurbo, SDL_GetKeyboardState(nullptr), int(SDL_GetModState())) != 0;
  if (!held) {
    s_turbo_skip = 0;
    s_turbo_was_down = false;
    return true;
  }
  if (s_ff_multiplier == -2) s_ff_multiplier = fast_forward_multiplier_for(psx_switches().fast_forward_speed.c_str());
  const int m = s_ff_multiplier;
  if (!s_turbo_was_down) {
    char text[40];
    if (m > 0) std::snprintf(text, sizeof text, "Fast forward: %dx", m);
    else std::snprintf(text, sizeof text, "Fast forward: max");
    host_osd_push(text, 900);
    s_turbo_was_down = true;
  }
  if (m > 0 && g_frame_period_ms > 0) {
    const uint64_t t = psx_host_perf_counter();
    frame_pacer_wait(&s_frame_pacer, g_frame_period_ms / m);
    runtime_perf_add_since(&g_runtime_perf.pacer, t);
    latency_ring_mark(1);
  }
  if (!fast_forward_frame_presented(m, &s_turbo_skip)) return false;
  *paced = true;
  return true;
}

void end_frame(bool turbo, bool presented) {
  runtime_perf_frame_end();
  post_load_probe_on_vblank(turbo ? 1 : 0, presented ? 1 : 0);
}

}  // namespace

// The runtime's teardown, then the renderers, the window and SDL, and only then
// the process ends (a changed display mode must not outlive it). A card whose
// saves could not be written makes the status 1.
void host_quit(const char* exit_origin) {
  psx_crash_trace_set_exit_origin(exit_origin);
  shutdown_runtime();
  const int status = run_exit_status();
  host_teardown();
  std::exit(status);
}

int fast_forward_multiplier_for(const char* text) {
  if (!text || !*text) return 4;
  if (!std::strcmp(text, "max") || !std::strcmp(text, "MAX") || !std::strcmp(text, "0")) return -1;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < 2 || v > 16) return 4;
  return int(v);
}

bool fast_forward_frame_presented(int multiplier, int* skip_counter) {
  const int every = (multiplier > 0 && multiplier <= 4) ? 2 : 4;
  *skip_counter = (*skip_counter + 1) % every;
  return *skip_counter == 0;
}

void host_frame_rumble_step(void) { rumble_step(); }

void host_frame_reset_readout(void) {
  s_fps_last_time = 0;
  s_fps_last_frame = 0;
}

void host_frame_reset_run_state(void) {
  s_fps_base_title.clear();
  s_fps_last_time = 0;
  s_fps_last_frame = 0;
  s_turbo_skip = 0;
  s_turbo_was_down = false;
  s_frame_pacer.next = 0;
}

void sdl_vblank_present_body(HostFrameResult* result) {
  *result = HostFrameResult{0, 0, -1};
  psx_scheduler_top_level_resume_clear();
  ++s_frame_count;
  runtime_perf_frame_begin();
  runtime_perf_diag_tick();
  fps_readout_step();
  int frame_locals = 0;
  stack_sample(&frame_locals);

  uint64_t t = psx_host_perf_counter();
  overlay_autocapture_tick();
  runtime_perf_add_since(&g_runtime_perf.autocapture, t);
  t = psx_host_perf_counter();
  if (const CodeProvider* provider = code_provider_active(); provider && provider->poll_main)
    provider->poll_main();
  runtime_perf_add_since(&g_runtime_perf.provider_poll, t);

  if (!g_headless) {
    pump_events();
    savestate_menu_pad_toggles();
    psx_rewind_note_frame();
    psx_rewind_present_tick();
    // These loops hold the guest inside this frame until they close.
    if (savestate_menu_is_open()) savestate_menu_loop();
    if (psx_rewind_is_open()) rewind_view_loop();
  }

  result->netplay_active = psx_netplay_active();
  if (result->netplay_active) {
    psx_netplay_finish_frame();
  } else {
    multitap_auto_enable();
    if (!psx_selfcheck_replay_input()) sample_pads();
    psx_selfcheck_finish_frame(g_offline_pad_count > 2 && !sio_get_multitap() ? 1 : 0);
  }
  if (!g_headless) rumble_step();
  latency_ring_frame_begin();
  const bool resim = psx_selfcheck_resim_active() != 0;
  if (!result->netplay_active && !resim) cdrom_savestate_boost_vblank();
  const bool turbo = load_turbo_frame_update();
  movie_skip_frame_update();
  if (!resim) host_audio_frame_update();
  if (g_headless) {
    result->skipped = 1;
    end_frame(turbo, false);
    return;
  }
  if (sdl_window) refresh_host_display_cadence(0, 0);
  bool paced = false;
  if (!fast_forward_step(&paced) || load_turbo_skip_present(&paced)) {
    result->skipped = 1;
    end_frame(turbo, false);
    return;
  }
  if (!result->netplay_active && !resim) {
    const bool interpolation_paces = g_frame_interpolation && g_gl_active && gl_renderer_interpolation_owns_cadence();
    if (!paced && !interpolation_paces && g_frame_period_ms > 0) {
      const uint64_t w = psx_host_perf_counter();
      frame_pacer_wait(&s_frame_pacer, g_frame_period_ms);
      runtime_perf_add_since(&g_runtime_perf.pacer, w);
    }
    latency_ring_mark(1);
    // The guest reads pads sampled right after the wait, not a frame earlier.
    if (g_low_latency_input && !psx_selfcheck_input_locked()) {
      SDL_GameControllerUpdate();
      SDL_PumpEvents();
      sample_pads();
      latency_ring_restamp_input();
    }
  }
  mod_frame_hooks_run();
  adaptive_aspect_step();
  if (gpu_depth24_present_hold_tick()) {
    end_frame(turbo, false);
    return;
  }
  widescreen_engagement_step();
  const bool presented = present_frame() != 0;
  end_frame(turbo, presented);
}

void sdl_vblank_present(void) {
  // A quit signal only sets a flag; the normal shutdown runs here, on the
  // emulation thread, not in signal context.
  shutdown_on_quit_request();
  HostFrameResult result;
  sdl_vblank_present_body(&result);
  psx_selfcheck_flush_load();
  // The debug server's other polls ride on long interpreted runs and full
  // interrupt checks; a guest with interrupts off whose code runs natively
  // between short interpreted stretches reaches neither, and its commands
  // would wait for ever. Every frame answers one.
  g_psx_hooks.debug_server_poll();
}
