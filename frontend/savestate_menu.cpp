// The save-state menu's control and the front end's side of save states: the
// menu's modal loop, slot submits, the redraw of the held frame while the
// guest waits, and the repairs after a slot or snapshot load.
#include "frontend/savestate_menu.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "frontend/config_handover.h"
#include "frontend/frame_pacing.h"
#include "frontend/host_audio.h"
#include "frontend/host_frame.h"
#include "frontend/host_input.h"
#include "frontend/host_osd.h"
#include "frontend/host_setup.h"
#include "frontend/player_devices.h"
#include "frontend/presentation.h"
#include "frontend/runtime_diag.h"
#include "frontend/shutdown.h"
#include "mods/mod_runtime.h"
#include "runtime/devices/cdrom.h"
#include "runtime/geometry/mdec.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_gl_renderer.h"
#include "state/crash_trace.h"
#include "state/freeze_heartbeat.h"
#include "state/psx_netplay.h"
#include "state/psx_rewind.h"
#include "state/savestate.h"

int savestate_menu_open = 0;
int savestate_menu_slot = 0;

namespace {

constexpr int kSlots = 12;

constexpr SavestateSlotCalls kRealSlotCalls = {savestate_slot_exists, savestate_slot_mtime, savestate_read_thumb,
                                               savestate_request_save, savestate_request_load};

int s_open_key = 0;  // the key that opened the menu, ignored until released
bool s_ignore_toggle_release = false;
// Pad navigation: previous state of the inputs, the held direction and the
// time of the last step.
bool s_prev_load = false, s_prev_save = false, s_prev_cancel = false, s_prev_toggle = false;
int s_held_dir = 0;
uint32_t s_last_step_ms = 0;

void set_state() { psx_savestate_menu_set_state(savestate_menu_open, savestate_menu_slot); }

void open_menu(int key) {
  s_open_key = key;
  savestate_menu_open = 1;
  s_ignore_toggle_release = true;
  set_state();
}

void close_menu(bool message) {
  savestate_menu_open = 0;
  set_state();
  if (message) host_osd_push("Save states closed", 800);
}

void select_slot(int slot) {
  savestate_menu_slot = ((slot % kSlots) + kSlots) % kSlots;
  set_state();
}

void arm_input_guard() {
  const uint32_t now = SDL_GetTicks();
  g_savestate_input_guard_min_until = now + 90;
  g_savestate_input_guard_max_until = now + 700;
}

bool netplay_peer() { return psx_netplay_active() && !psx_netplay_is_host(); }

[[noreturn]] void quit_from_menu() {
  psx_crash_trace_set_exit_origin("sdl_window_close");
  shutdown_runtime();
  std::exit(0);
}

void handle_controller_events(const SDL_Event& e) {
  if (e.type == SDL_CONTROLLERDEVICEADDED) {
    refresh_player_devices();
  } else if (e.type == SDL_CONTROLLERDEVICEREMOVED) {
    for (PlayerInput& p : g_players) close_player(p);
    refresh_player_devices();
  }
}

void menu_key(const SDL_KeyboardEvent& k) {
  const int key = k.keysym.sym;
  if (s_open_key != 0 && key == s_open_key) return;
  if (key >= SDLK_1 && key <= SDLK_9) return select_slot(key - SDLK_1);
  if (key == SDLK_0) return select_slot(9);
  if (key == SDLK_MINUS) return select_slot(10);
  if (key == SDLK_EQUALS) return select_slot(11);
  if (host_keymap_match_event(kHotkeySaveStateMenu, key, k.keysym.scancode, k.keysym.mod) || key == SDLK_ESCAPE ||
      key == SDLK_BACKSPACE)
    return close_menu(true);
  if (key == SDLK_LEFT || key == SDLK_UP) return select_slot(savestate_menu_slot - 1);
  if (key == SDLK_RIGHT || key == SDLK_DOWN) return select_slot(savestate_menu_slot + 1);
  if (key == SDLK_s) return savestate_menu_submit(true);
  if (key == SDLK_l) return savestate_menu_submit(false);
  if (key == SDLK_RETURN || key == SDLK_SPACE) return savestate_menu_submit((k.keysym.mod & KMOD_SHIFT) != 0);
}

void menu_pad_step() {
  SDL_GameController* c = reinterpret_cast<SDL_GameController*>(g_players[0].controller);
  const bool toggle = hotkey_pad_binding_down(g_hotkey_pad_save_state_menu);
  if (!toggle) s_ignore_toggle_release = false;
  const bool toggle_edge = toggle && !s_prev_toggle;
  s_prev_toggle = toggle;
  if (!c) return;
  auto b = [&](SDL_GameControllerButton x) { return SDL_GameControllerGetButton(c, x) != 0; };
  const int lx = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
  const bool prev = b(SDL_CONTROLLER_BUTTON_DPAD_LEFT) || b(SDL_CONTROLLER_BUTTON_DPAD_UP) || lx < -16000;
  const bool next = b(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) || b(SDL_CONTROLLER_BUTTON_DPAD_DOWN) || lx > 16000;
  const bool load = b(SDL_CONTROLLER_BUTTON_A), save = b(SDL_CONTROLLER_BUTTON_X), cancel = b(SDL_CONTROLLER_BUTTON_B);
  const bool load_edge = load && !s_prev_load, save_edge = save && !s_prev_save,
             cancel_edge = cancel && !s_prev_cancel;
  s_prev_load = load;
  s_prev_save = save;
  s_prev_cancel = cancel;
  if (load_edge) savestate_menu_submit(false);
  if (save_edge && savestate_menu_open) savestate_menu_submit(true);
  if ((cancel_edge || (toggle_edge && !s_ignore_toggle_release)) && savestate_menu_open) close_menu(true);
  if (!savestate_menu_open) return;
  const int dir = next ? 1 : prev ? -1 : 0;
  if (dir == 0) {
    s_held_dir = 0;
    return;
  }
  const uint32_t now = SDL_GetTicks();
  if (dir != s_held_dir || now - s_last_step_ms > 159) {
    select_slot(savestate_menu_slot + dir);
    s_held_dir = dir;
    s_last_step_ms = now;
  }
}

}  // namespace

SavestateSlotCalls g_savestate_slot_calls = kRealSlotCalls;
void savestate_slot_calls_reset(void) { g_savestate_slot_calls = kRealSlotCalls; }

int savestate_menu_is_open(void) { return savestate_menu_open; }

void savestate_menu_toggle_key(int key) {
  if (psx_rewind_is_open()) return;
  if (savestate_menu_open) close_menu(true);
  else open_menu(key);
}

void savestate_menu_toggle(void) { savestate_menu_toggle_key(0); }

void savestate_menu_pad_toggles(void) {
  static bool menu_was_down = false, rewind_was_down = false;
  const bool menu_down = hotkey_pad_binding_down(g_hotkey_pad_save_state_menu);
  const bool rewind_down = hotkey_pad_binding_down(g_hotkey_pad_rewind);
  if (menu_down && !menu_was_down && !psx_rewind_is_open()) {
    if (savestate_menu_open) close_menu(true);
    else open_menu(0);
  }
  if (rewind_down && !rewind_was_down && !psx_rewind_is_open()) psx_rewind_toggle();
  menu_was_down = menu_down;
  rewind_was_down = rewind_down;
}

void savestate_menu_submit(bool save) {
  const int slot = savestate_menu_slot;
  int accepted = 0;
  if (save) {
    if (netplay_peer()) {
      host_osd_push("Save states are host-only in netplay", 1500);
      return;
    }
    accepted = g_savestate_slot_calls.request_save(slot);
  } else {
    if (!g_savestate_slot_calls.slot_exists(slot)) {
      char text[32];
      std::snprintf(text, sizeof text, "Slot %d is empty", slot + 1);
      host_osd_push(text, 1200);
      return;
    }
    if (netplay_peer()) {
      host_osd_push("Save states are host-only in netplay", 1500);
      return;
    }
    arm_input_guard();
    accepted = g_savestate_slot_calls.request_load(slot);
  }
  if (accepted && savestate_menu_open) close_menu(false);
}

void rewind_pause_present(void) {
  psx_rewind_present_tick();
  if (g_gl_active) {
    gl_renderer_set_interpolation_suspended(1);
    gl_renderer_present_hold_last();
  } else if (!g_vk_active) {
    presentation_redraw_held();
  }
}

void savestate_menu_loop(void) {
  // The guest waits here on purpose: no freeze dumps meanwhile.
  freeze_heartbeat_hold(1);
  while (savestate_menu_open) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) quit_from_menu();
      if (e.type == SDL_KEYDOWN && !e.key.repeat) menu_key(e.key);
      if (e.type == SDL_KEYUP && s_open_key != 0 && e.key.keysym.sym == s_open_key) s_open_key = 0;
      handle_controller_events(e);
      if (!savestate_menu_open) break;
    }
    if (savestate_menu_open) menu_pad_step();
    rewind_pause_present();
    if (savestate_menu_open) SDL_Delay(8);
  }
  freeze_heartbeat_hold(0);
  arm_input_guard();
}

void rewind_view_loop(void) {
  // The rewind service of this build never opens its view.
  if (!psx_rewind_is_open()) return;
  while (psx_rewind_is_open()) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) quit_from_menu();
      if (e.type == SDL_KEYDOWN && !e.key.repeat &&
          host_keymap_match_event(kHotkeyRewind, e.key.keysym.sym, e.key.keysym.scancode, e.key.keysym.mod))
        psx_rewind_toggle();
      handle_controller_events(e);
    }
    psx_rewind_nav_held();
    rewind_pause_present();
    SDL_Delay(8);
  }
  arm_input_guard();
}

void psx_frontend_on_savestate_notify(int is_load, int slot, int ok) {
  char text[64];
  if (!is_load) {
    if (ok) {
      psx_savestate_menu_note_slots_changed();
      std::snprintf(text, sizeof text, "Saved slot %d", slot + 1);
    } else {
      std::snprintf(text, sizeof text, "Save failed slot %d", slot + 1);
    }
  } else if (ok) {
    arm_input_guard();
    std::snprintf(text, sizeof text, "Loaded slot %d", slot + 1);
  } else {
    std::snprintf(text, sizeof text, "Load failed slot %d", slot + 1);
  }
  host_osd_push(text, 2000);
}

void psx_frontend_on_savestate_loaded(void) {
  mod_runtime_on_savestate_loaded();
  presentation_on_savestate_loaded();
  s_frame_pacer.next = 0;
  host_frame_reset_readout();
  g_audio_cycle_resync = 1;
  if (g_gl_active) {
    gl_renderer_restage_vram_after_savestate();
    gl_renderer_invalidate_present();
  }
  post_load_probe_arm();
}

void psx_frontend_on_rb_snap_loaded(void) {
  g_audio_cycle_resync = 1;
  const bool movie = gpu_display_is_depth24() || mdec_recently_active(8) || cdrom_fmv_stream_pending() ||
                     cdrom_xa_stream_active();
  presentation_on_snapshot_loaded(movie);
  if (g_gl_active) {
    gl_renderer_restage_vram_after_savestate();
    gl_renderer_invalidate_present();
  }
  psx_netplay_on_rb_snap_loaded();
}
