#pragma once
// Host player slots and pad sampling: which device feeds each of the two
// console ports, and the per-frame button word, stick bytes and analog flag
// that the controller ports present to the guest.
#include <cstdint>

#include "frontend/input_config.h"

struct _SDL_GameController;
struct PsxNetPad;

struct PlayerInput {
  int device;    // 0 none, 1 keyboard, 2 game controller
  char guid[40]; // wanted controller's SDL GUID (empty: any); the opened one's afterwards
  int mode;      // 1 analog, 2 digital
  int deadzone;  // 0 or less: controller_deadzone
  _SDL_GameController* controller;
  int32_t instance_id;
  uint8_t rumble_small, rumble_large, rumble_initialised, rumble_error_logged;
};

// What may feed a slot this frame.
struct PadSources {
  uint8_t own;             // the slot has a device
  uint8_t keyboard;        // always 1 when sampling
  uint8_t any_controller;  // slot 0 with PSX_DEV_INPUT: every controller drives it
};

// The record a mod's controller presentation policy receives.
struct ControllerPolicyQuery {
  uint32_t size, player, slot, current_mode, requested_mode, stick_moved, dpad_active, buttons;
  uint32_t stick_lx, stick_ly, stick_rx, stick_ry;
};
static_assert(sizeof(ControllerPolicyQuery) == 48, "policy query is 48 bytes");

extern PlayerInput g_players[2];
// SDL tick times (ms) until which pads read released after a state load or a
// modal loop; 0 = no guard.
extern uint32_t g_savestate_input_guard_min_until, g_savestate_input_guard_max_until;

// Developer input switch (PSX_DEV_INPUT): every controller drives port 0.
int dev_any_input_enabled(void);
void refresh_player_devices(void);
void close_player(PlayerInput& p);
int controller_pad_buttons(const PsxButtonMap* map, _SDL_GameController* controller, bool analog, int threshold);
void pad_sticks_for(const PlayerInput& p, uint8_t* out);
void psx_stick_to_dualshock(int x, int y, int deadzone, int anti_deadzone, uint8_t* out_x, uint8_t* out_y);
int controller_policy_resolve_mode(int slot, int player, int mode, PadSources sources, const PlayerInput& p,
                                   uint16_t buttons, const uint8_t* sticks);
void sample_pad_into_sio(void);
void apply_input_override_to_sio(uint16_t buttons);
int capture_pad_slot_exclusive(int slot, PsxNetPad* out, int port);
bool hotkey_pad_binding_down(int code);

// Tests only: the millisecond clock of the input guard (null: SDL_GetTicks).
void player_devices_set_ticks_for_test(uint32_t (*ticks)(void));
