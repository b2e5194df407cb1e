#pragma once
// Host player slots: which device feeds each of the two console ports.
#include <cstdint>

struct _SDL_GameController;

struct PlayerInput {
  int device;    // 0 none, 1 keyboard, 2 game controller
  char guid[40]; // wanted controller's SDL GUID (empty: any)
  int mode;      // 1 analog, 2 digital, other: digital, configuration-capable
  int deadzone;
  _SDL_GameController* controller;
  int32_t instance_id;
  uint8_t rumble_small, rumble_large, rumble_initialised, rumble_error_logged;
};

extern PlayerInput g_players[2];
// Developer input switch (PSX_DEV_INPUT): any device drives an empty port 0.
int dev_any_input_enabled(void);
