#pragma once
// Host input as the host frame uses it: the hotkey map (config.ini), the
// controller mapping (input.ini), the player devices and the pad sampling.
#include <cstddef>
#include <cstdint>

// Hotkey actions of the host keymap, by index.
enum HostHotkey {
  kHotkeyFullscreen = 0,
  kHotkeyTurbo,
  kHotkeyVolumeUp,
  kHotkeyVolumeDown,
  kHotkeyDisplayPerf,
  kHotkeyRewind,
  kHotkeySaveStateMenu,
  kHotkeyScanlines,
};

// Host hotkeys from config.ini (null path: defaults only).
void host_keymap_load(const char* path);
// Whether a key-down event (SDL key, scancode, modifiers) is the action's key.
int host_keymap_match_event(int action, int key, int scancode, int modifiers);
// The same without the scancode alternative.
int host_keymap_match(int action, int key, int modifiers);
// Whether the action's keys are held (SDL keyboard state and modifiers).
int host_keymap_down(int action, const uint8_t* keyboard_state, int modifiers);
// Printable label of the action's first binding ("Alt+RETURN"), cut to fit.
const char* host_keymap_label(int action, char* buf, size_t size);
// The action's bindings (SDL key, scancode, modifier bits), for tests and editors.
int host_keymap_binding_count(int action);
int host_keymap_binding(int action, int index, int* key, int* scancode, int* mods);

// The controller mapping beside the program.
void load_input_config(const char* argv0);
// Opens the controllers the player slots want (also after hot-plugging).
void refresh_player_devices(void);
// Samples the local devices into the controller ports.
void sample_pad_into_sio(void);
// A button word that replaces the local input this frame (self-check).
void apply_input_override_to_sio(uint16_t buttons);
