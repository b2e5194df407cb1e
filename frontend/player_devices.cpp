#include "frontend/player_devices.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/config_handover.h"
#include "frontend/keybinds.h"
#include "frontend/netplay_glue.h"
#include "frontend/settings_api.h"
#include "platform/switches.h"
#include "runtime/devices/sio.h"
#include "state/psx_selfcheck.h"
#include "state/psx_netplay.h"

PlayerInput g_players[2] = {{0, "", 1, 3277, nullptr, -1, 0, 0, 0, 0}, {0, "", 1, 3277, nullptr, -1, 0, 0, 0, 0}};
uint32_t g_savestate_input_guard_min_until = 0, g_savestate_input_guard_max_until = 0;

namespace {

uint32_t (*s_ticks)(void) = nullptr;
uint32_t now_ticks() { return s_ticks ? s_ticks() : SDL_GetTicks(); }

SDL_GameController* as_sdl(_SDL_GameController* c) { return reinterpret_cast<SDL_GameController*>(c); }

const PsxButtonMap* map_of(const PlayerInput& p) { return p.guid[0] ? controller_map_for(p) : controller_map; }

int threshold_or_global(int t) { return t > 0 ? t : controller_deadzone; }

bool source_active(SDL_GameController* c, const PsxInputSource& s, int threshold) {
  if (s.kind == 1) return SDL_GameControllerGetButton(c, SDL_GameControllerButton(s.index)) != 0;
  const int v = SDL_GameControllerGetAxis(c, SDL_GameControllerAxis(s.index));
  return s.kind == 2 ? v > threshold : s.kind == 3 && v < -threshold;
}

bool input_active(SDL_GameController* c, const PsxButtonMap& m, int threshold) {
  if (!c) return false;
  for (const PsxInputSource& s : m.sources)
    if (source_active(c, s, threshold)) return true;
  return false;
}

bool is_multitap_digital(int port) { return sio_pad_on_multitap(port) && !sio_get_multitap_analog(); }

bool policy_installed(int slot) { return g_mod_controller_policy[slot].callback != nullptr; }

// Every connected game controller, opened when no one has it open yet, with
// the map its GUID selects.
template <class Fn>
void for_each_game_controller(Fn&& fn) {
  const int n = SDL_NumJoysticks();
  for (int i = 0; i < n; ++i) {
    if (!SDL_IsGameController(i)) continue;
    SDL_GameController* c = SDL_GameControllerFromInstanceID(SDL_JoystickGetDeviceInstanceID(i));
    if (!c) c = SDL_GameControllerOpen(i);
    if (!c) continue;
    PlayerInput tmp{2, "", 1, 3277, nullptr, -1, 0, 0, 0, 0};
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(i), tmp.guid, sizeof tmp.guid);
    fn(c, map_of(tmp));
  }
}

double stick_magnitude(SDL_GameController* c) {
  const double x = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
  const double y = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY);
  return std::sqrt(x * x + y * y);
}

int call_policy(int slot, const ControllerPolicyQuery& q, int fallback) {
  const unsigned answer = unsigned(g_mod_controller_policy[slot].callback(&q));
  if (answer == 1 || answer == 2) return int(answer);
  std::fprintf(stderr, "tessarin: mod controller policy returned invalid mode %u (player %u)\n", answer, q.player);
  return fallback;
}

bool exact_single(const PsxButtonMap& m, int kind, int index) {
  return m.sources.size() == 1 && m.sources[0].kind == kind && m.sources[0].index == index;
}

// One stick of pad_sticks_for: analog when its four directions are exactly
// the stick's own axes, else digital from whatever presses them.
void stick_for(const PlayerInput& p, const PsxButtonMap* map, int first_row, int axis_x, int dz, uint8_t* out) {
  const PsxButtonMap &up = map[first_row], &down = map[first_row + 1], &left = map[first_row + 2],
                     &right = map[first_row + 3];
  const int axis_y = axis_x + 1;
  SDL_GameController* c = as_sdl(p.controller);
  if (exact_single(up, 3, axis_y) && exact_single(down, 2, axis_y) && exact_single(left, 3, axis_x) &&
      exact_single(right, 2, axis_x)) {
    if (!c) {
      out[0] = out[1] = 0x80;
      return;
    }
    psx_stick_to_dualshock(SDL_GameControllerGetAxis(c, SDL_GameControllerAxis(axis_x)),
                           SDL_GameControllerGetAxis(c, SDL_GameControllerAxis(axis_y)), dz, controller_anti_deadzone,
                           &out[0], &out[1]);
    return;
  }
  out[0] = out[1] = 0x80;
  if (!c) return;
  if (input_active(c, left, dz)) out[0] = 0;
  if (input_active(c, right, dz)) out[0] = 255;
  if (input_active(c, up, dz)) out[1] = 0;
  if (input_active(c, down, dz)) out[1] = 255;
}

// The proposal shown to the policy, and the mode it starts from.
struct Proposal {
  uint16_t buttons;
  uint8_t sticks[4];
  int mode;
};

Proposal make_proposal(int slot, const PlayerInput& p, int port, const uint8_t* ks) {
  Proposal pr{0xFFFF, {0x80, 0x80, 0x80, 0x80}, p.mode};
  const bool mt_digital = is_multitap_digital(port);
  if (p.device == 1 || mt_digital) pr.mode = 2;
  const bool policy = policy_installed(slot);
  if (p.device == 1) {
    pr.buttons = uint16_t(psx_keybinds_pad_word(ks, uint32_t(slot + 1)));
    if (policy) psx_keybinds_sticks(ks, uint32_t(slot + 1), pr.sticks);
  } else if (p.device == 2) {
    pr.buttons = uint16_t(controller_pad_buttons(map_of(p), p.controller, true, p.deadzone));
    const bool want_sticks = mt_digital ? policy : (p.mode == 1 || policy);
    if (p.controller && want_sticks) pad_sticks_for(p, pr.sticks);
  }
  return pr;
}

bool guard_suppresses(const uint8_t* ks) {
  if (g_savestate_input_guard_max_until == 0) return false;
  const uint32_t now = now_ticks();
  if (int32_t(now - g_savestate_input_guard_max_until) >= 0) {
    g_savestate_input_guard_min_until = g_savestate_input_guard_max_until = 0;
    return false;
  }
  if (int32_t(now - g_savestate_input_guard_min_until) < 0) return true;
  bool held = ks && (ks[40] || ks[88] || ks[44] || ks[15]);
  if (!held && ks) held = uint16_t(psx_keybinds_pad_word(ks, 1)) != 0xFFFF;
  if (!held) {
    for_each_game_controller([&](SDL_GameController* c, const PsxButtonMap*) {
      for (int b = 0; b <= 20; ++b) held = held || SDL_GameControllerGetButton(c, SDL_GameControllerButton(b)) != 0;
    });
  }
  if (held) return true;
  g_savestate_input_guard_min_until = g_savestate_input_guard_max_until = 0;
  return false;
}

void open_slot_controller(int slot) {
  PlayerInput& p = g_players[slot];
  if (p.device != 2) {
    close_player(p);
    return;
  }
  if (p.controller) return;
  const int32_t other = g_players[1 - slot].controller ? g_players[1 - slot].instance_id : -1;
  int chosen = -1;
  const int n = SDL_NumJoysticks();
  for (int i = 0; i < n; ++i) {
    if (!SDL_IsGameController(i)) continue;
    if (other >= 0 && SDL_JoystickGetDeviceInstanceID(i) == other) continue;
    char guid[40];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(i), guid, sizeof guid);
    if (p.guid[0] && std::strcmp(guid, p.guid) == 0) {
      chosen = i;
      break;
    }
    if (chosen < 0) chosen = i;
  }
  if (chosen < 0) return;
  SDL_GameController* c = SDL_GameControllerOpen(chosen);
  if (!c) return;
  p.controller = reinterpret_cast<_SDL_GameController*>(c);
  SDL_Joystick* j = SDL_GameControllerGetJoystick(c);
  p.instance_id = j ? SDL_JoystickInstanceID(j) : -1;
  SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(chosen), p.guid, sizeof p.guid);
  const char* name = SDL_GameControllerName(c);
  std::printf("tessarin runtime: opened controller for slot: %s\n", name ? name : "(unnamed)");
  p.rumble_initialised = 0;
  p.rumble_error_logged = 0;
}

void set_port_flags(int port) {
  const PlayerInput& p = g_players[port];
  const int m = is_multitap_digital(port) ? 2 : p.device == 1 ? 2 : p.mode;
  const ModControllerPolicy& pol = g_mod_controller_policy[port];
  const int shown = pol.callback ? pol.initial_mode : m;
  sio_set_pad_connected(port, p.device != 0);
  sio_set_pad_analog(port, shown == 1, 0x80, 0x80, 0x80, 0x80);
  sio_set_pad_config_capable(port, pol.callback ? pol.flag : (m != 2));
}

}  // namespace

int dev_any_input_enabled(void) {
  static const int cached = psx_switches().dev_input ? 1 : 0;
  return cached;
}

void close_player(PlayerInput& p) {
  if (p.controller) {
    SDL_GameController* c = as_sdl(p.controller);
    if (p.rumble_small || p.rumble_large) SDL_GameControllerRumble(c, 0, 0, 0);
    SDL_GameControllerClose(c);
    p.controller = nullptr;
    p.instance_id = -1;
  }
  p.rumble_small = p.rumble_large = p.rumble_initialised = p.rumble_error_logged = 0;
}

void refresh_player_devices(void) {
  const bool netplay = psx_netplay_active() != 0;
  open_slot_controller(0);
  if (!netplay) set_port_flags(0);
  open_slot_controller(1);
  if (!netplay) set_port_flags(1);
}

int controller_pad_buttons(const PsxButtonMap* map, _SDL_GameController* controller, bool analog, int threshold) {
  if (!controller) return -1;
  SDL_GameController* c = as_sdl(controller);
  const int t = threshold_or_global(threshold);
  uint32_t word = 0xFFFFFFFFu;
  for (int i = 0; i < kPsxInputCount; ++i) {
    const PsxButtonMap& m = map[i];
    bool pressed = false;
    for (const PsxInputSource& s : m.sources) {
      // An analog pad reads its sticks as stick bytes, not as buttons.
      if (analog && s.kind != 1 && s.index >= 0 && s.index <= 3) continue;
      if (source_active(c, s, t)) {
        pressed = true;
        break;
      }
    }
    if (!pressed) continue;
    word &= ~uint32_t(m.mask);
    if (!analog) word &= ~uint32_t(m.dpad_mask);
  }
  return int(word);
}

void psx_stick_to_dualshock(int x, int y, int dz, int adz, uint8_t* out_x, uint8_t* out_y) {
  *out_x = *out_y = 0x80;
  if (dz > 32766) return;
  const double fx = int16_t(x), fy = int16_t(y);
  const double dzd = std::max(dz, 0);
  const double mag = std::sqrt(fx * fx + fy * fy);
  if (dzd >= mag) return;
  const double t = std::clamp((std::min(mag, 32767.0) - dzd) / (32767.0 - dzd), 0.0, 1.0);
  const double a = std::clamp(adz, 0, 32767);
  const double scale = (a + (32767.0 - a) * t) / mag;
  auto byte = [&](double v) {
    const double r = std::clamp(std::round(v * scale), -32768.0, 32767.0);  // halves away from zero
    return uint8_t((int(r) + 32768) >> 8);
  };
  *out_x = byte(fx);
  *out_y = byte(fy);
}

void pad_sticks_for(const PlayerInput& p, uint8_t* out) {
  const PsxButtonMap* map = map_of(p);
  const int dz = p.deadzone >= 1 ? p.deadzone : controller_deadzone;
  stick_for(p, map, 16, 0, dz, out);
  stick_for(p, map, 20, 2, dz, out + 2);
}

int controller_policy_resolve_mode(int slot, int player, int mode, PadSources sources, const PlayerInput& p,
                                   uint16_t buttons, const uint8_t* sticks) {
  if (!policy_installed(slot)) return mode;
  const int dz = p.deadzone >= 1 ? p.deadzone : controller_deadzone;
  uint32_t stick_moved = 0, dpad_active = 0;
  const bool own_controller = sources.own && p.device == 2 && p.controller;
  if (own_controller) {
    stick_moved = stick_magnitude(as_sdl(p.controller)) > dz;
  } else if (sources.any_controller) {
    for_each_game_controller([&](SDL_GameController* c, const PsxButtonMap*) {
      if (stick_magnitude(c) > controller_deadzone) stick_moved = 1;
    });
  }
  if (own_controller && (controller_pad_buttons(map_of(p), p.controller, true, p.deadzone) & 0x00F0) != 0x00F0) {
    dpad_active = 1;
  } else if (sources.any_controller) {
    for_each_game_controller([&](SDL_GameController* c, const PsxButtonMap* map) {
      if ((controller_pad_buttons(map, reinterpret_cast<_SDL_GameController*>(c), true, controller_deadzone) &
           0x00F0) != 0x00F0)
        dpad_active = 1;
    });
  } else if (sources.keyboard) {
    dpad_active = uint32_t(psx_keybinds_dpad_active(SDL_GetKeyboardState(nullptr), uint32_t(player)));
  }
  const uint32_t m = mode == 2 ? 2 : 1;
  const ControllerPolicyQuery q{48, uint32_t(player), uint32_t(slot), m, m, stick_moved, dpad_active, buttons,
                                sticks[0], sticks[1], sticks[2], sticks[3]};
  return call_policy(slot, q, mode);
}

void sample_pad_into_sio(void) {
  const int n = std::clamp(g_offline_pad_count, 1, 2);
  const uint32_t start_frame = psx_start_consumer_enabled() ? psx_start_consumer_offline_frame() : 0;
  const bool any = dev_any_input_enabled() != 0;
  const uint8_t* ks = SDL_GetKeyboardState(nullptr);
  for (int s = 0; s < n; ++s) {
    PlayerInput& p = g_players[s];
    if (p.device == 0 && !(s == 0 && any)) continue;
    const PadSources sources{uint8_t(p.device != 0), 1, uint8_t(s == 0 && any)};
    const Proposal pr = make_proposal(s, p, s, ks);
    const int mode = controller_policy_resolve_mode(s, s + 1, pr.mode, sources, p, pr.buttons, pr.sticks);
    const bool analog = mode == 1;
    uint16_t buttons = 0xFFFF;
    uint8_t sticks[4] = {0x80, 0x80, 0x80, 0x80};
    if (!guard_suppresses(ks)) {
      uint32_t own = 0xFFFFFFFFu;
      if (p.device == 1) own = uint32_t(psx_keybinds_pad_word(ks, uint32_t(s + 1)));
      else if (p.device == 2 && p.controller)
        own = uint32_t(controller_pad_buttons(map_of(p), p.controller, analog, p.deadzone));
      uint32_t word = uint32_t(psx_keybinds_pad_word(ks, uint32_t(s + 1))) & own;
      if (sources.any_controller) {
        for_each_game_controller([&](SDL_GameController* c, const PsxButtonMap* map) {
          word &= uint32_t(
              controller_pad_buttons(map, reinterpret_cast<_SDL_GameController*>(c), analog, controller_deadzone));
        });
      }
      buttons = uint16_t(word);
      if (analog) {
        std::memcpy(sticks, pr.sticks, 4);
        psx_keybinds_sticks(ks, uint32_t(s + 1), sticks);
        if (sources.any_controller) {
          for_each_game_controller([&](SDL_GameController* c, const PsxButtonMap*) {
            uint8_t xy[4];
            for (int k = 0; k < 2; ++k)
              psx_stick_to_dualshock(SDL_GameControllerGetAxis(c, SDL_GameControllerAxis(2 * k)),
                                     SDL_GameControllerGetAxis(c, SDL_GameControllerAxis(2 * k + 1)),
                                     controller_deadzone, controller_anti_deadzone, &xy[2 * k], &xy[2 * k + 1]);
            for (int k = 0; k < 2; ++k)
              if (xy[2 * k] != 0x80 || xy[2 * k + 1] != 0x80) {
                sticks[2 * k] = xy[2 * k];
                sticks[2 * k + 1] = xy[2 * k + 1];
              }
          });
        }
      }
    }
    if (is_multitap_digital(s)) sio_set_pad_config_capable(s, 0);
    sio_set_pad_state_slot(s, buttons);
    sio_set_pad_sticks(s, sticks[0], sticks[1], sticks[2], sticks[3]);
    sio_request_pad_type(s, analog);
    psx_selfcheck_note_pad(s, buttons, sticks[0], sticks[1], sticks[2], sticks[3], analog ? 1 : 0);
    if (psx_start_consumer_enabled()) psx_start_consumer_note(s, start_frame, buttons);
    if (s == 0 && psx_start_bisect_enabled()) {
      const int start = !(buttons & 0x0008);
      psx_start_bisect_log("offline", start_frame, netplay_sdl_start_held(0), start, start,
                           !(sio_get_pad_buttons_slot(0) & 0x0008), 1, 0, 0);
    }
  }
}

void apply_input_override_to_sio(uint16_t buttons) {
  sio_set_pad_state_slot(0, buttons);
  const PlayerInput& p = g_players[0];
  int mode = p.device == 1 ? 2 : (p.device == 0 && dev_any_input_enabled()) ? 1 : p.mode;
  if (policy_installed(0)) {
    const uint32_t m = mode == 2 ? 2 : 1;
    const ControllerPolicyQuery q{48, 1, 0, m, m, 0, uint32_t((buttons & 0x00F0) != 0x00F0), buttons,
                                  0x80, 0x80, 0x80, 0x80};
    mode = call_policy(0, q, mode);
  }
  if (mode == 1) {
    // The d-pad drives the left stick of an analog pad.
    const bool right = !(buttons & 0x0020), left = !(buttons & 0x0080), down = !(buttons & 0x0040),
               up = !(buttons & 0x0010);
    const uint8_t x = right ? 255 : left ? 0 : 0x80, y = down ? 255 : up ? 0 : 0x80;
    sio_set_pad_sticks(0, x, y, 0x80, 0x80);
    sio_request_pad_type(0, 1);
    psx_selfcheck_note_pad(0, buttons, x, y, 0x80, 0x80, 1);
  } else {
    sio_set_pad_sticks(0, 0x80, 0x80, 0x80, 0x80);
    sio_request_pad_type(0, 0);
    psx_selfcheck_note_pad(0, buttons, 0x80, 0x80, 0x80, 0x80, 0);
  }
}

int capture_pad_slot_exclusive(int slot, PsxNetPad* out, int port) {
  *out = PsxNetPad{0xFFFF, {0x80, 0x80, 0x80, 0x80}, 0, 0};
  if (slot < 0 || slot > 1) return 0;
  const PlayerInput& p = g_players[slot];
  if (p.device == 0) return 0;
  const uint8_t* ks = SDL_GetKeyboardState(nullptr);
  const Proposal pr = make_proposal(slot, p, port, ks);
  const int mode = controller_policy_resolve_mode(slot, slot + 1, pr.mode, PadSources{1, 1, 0}, p, pr.buttons,
                                                  pr.sticks);
  const bool analog = mode == 1;
  if (p.device == 1) out->buttons = uint16_t(psx_keybinds_pad_word(ks, uint32_t(slot + 1)));
  else out->buttons = uint16_t(controller_pad_buttons(map_of(p), p.controller, analog, p.deadzone));
  if (analog) std::memcpy(out->sticks, pr.sticks, 4);
  out->analog = analog ? 1 : 0;
  out->present = 1;
  return 1;
}

bool hotkey_pad_binding_down(int code) {
  SDL_GameController* c = as_sdl(g_players[0].controller);
  if (!c || code == 0) return false;
  auto button = [&](int b) { return SDL_GameControllerGetButton(c, SDL_GameControllerButton(b)) != 0; };
  if (code >= 1000) {
    const uint32_t bits = uint32_t(code - 1000) & 0x1FFFFF;
    if (bits == 0) return false;
    for (int b = 0; b <= 20; ++b)
      if ((bits >> b) & 1 && !button(b)) return false;
    return true;
  }
  if (!button(SDL_CONTROLLER_BUTTON_BACK)) return false;
  if (code >= 1 && code <= 21) return button(code - 1);
  if (code >= 100 && code <= 111) {
    const int v = SDL_GameControllerGetAxis(c, SDL_GameControllerAxis(code / 2 - 50));
    return (code & 1) ? v > 16000 : v < -16000;
  }
  return false;
}

void player_devices_set_ticks_for_test(uint32_t (*ticks)(void)) { s_ticks = ticks; }
