#pragma once
// Keyboard (and mouse button) bindings of the console controller for five
// player slots, read from and written to keybinds.ini beside the program.
// Binding codes: 0 unbound, 1-511 SDL scancodes, 513-517 mouse buttons 1-5.
#include <cstdint>
#include <filesystem>

constexpr int kKeybindRows = 24;
constexpr int kKeybindPlayers = 5;

struct PsxKeyBinds {
  int32_t code[kKeybindRows];
};

// Path from the program's folder, then read the file, or write it when it
// cannot be read.
void psx_keybinds_init(const char* argv0);
// The same for a given file path.
void psx_keybinds_init_path(const std::filesystem::path& path);
const char* psx_keybinds_path(void);

int psx_keybinds_pad_word(const uint8_t* keyboard_state, uint32_t player);
void psx_keybinds_sticks(const uint8_t* keyboard_state, uint32_t player, uint8_t* out);
int psx_keybinds_dpad_active(const uint8_t* keyboard_state, uint32_t player);

PsxKeyBinds* psx_keybinds_get(void);
uint32_t psx_keybinds_button_count(void);
const char* psx_keybinds_button_name(uint32_t i);
const char* psx_keybinds_button_label(uint32_t i);
int psx_keybinds_get_button(uint32_t player, uint32_t i);
void psx_keybinds_set_button(uint32_t player, uint32_t i, int code);
int psx_keybinds_get_button_alt(uint32_t player, uint32_t i);
void psx_keybinds_set_button_alt(uint32_t player, uint32_t i, int code);
void psx_keybinds_reset_player(uint32_t player);
void psx_keybinds_save(void);
// The text a code is written as ("None", "Mouse1".., or SDL's scancode name).
const char* psx_keybinds_code_text(int code);
// A binding text resolved to a code (SDL's names, then the fallback names).
int psx_keybinds_code_from_text(const char* text);
