#pragma once
// The interface trusted plugins use: plain functions with flag results
// (1 true, 0 false) and caller buffers that receive a whole text or nothing.
#include <cstdint>

using PsxModCallback = void (*)();
using PsxModEntryCallback = void (*)(uint32_t* registers, uint32_t address);

int psx_mod_register_activation_plugin(const char* id, PsxModCallback callback);
int psx_mod_register_vblank_plugin(const char* id, PsxModCallback callback);
// Called with the guest registers whenever the interpreter is about to run
// the function at exactly `address` (no address masking).
int psx_mod_register_function_entry_plugin(const char* id, uint32_t address, PsxModEntryCallback callback);

// Effective option value of any package under the current selections; only
// once a plan is installed.
int psx_mod_option_value(const char* package_id, const char* feature_id, const char* option_id, char* out,
                         uint32_t out_size);
// Path chosen for a resource of the running plugin's own package and feature;
// false outside an activation or vertical-blank callback.
int psx_mod_current_resource_path(const char* resource_id, char* out, uint32_t out_size);
int psx_mod_game_started();

uint32_t psx_mod_read_byte(uint32_t address);
uint32_t psx_mod_read_half(uint32_t address);
uint32_t psx_mod_read_word(uint32_t address);
void psx_mod_write_byte(uint32_t address, uint8_t value);
void psx_mod_write_half(uint32_t address, uint16_t value);
void psx_mod_write_word(uint32_t address, uint32_t value);
// A word of code: compiled code covering it is no longer trusted.
void psx_mod_write_code_word(uint32_t address, uint32_t value);
uint32_t psx_mod_alloc_guest_memory(uint32_t size, uint32_t alignment);
uint32_t psx_mod_alloc_gpu_dma_memory(uint32_t size, uint32_t alignment);

// The front end's settings (disc speed, load acceleration, bezel artwork) are
// changed through the front end's table g_mod_frontend_view
// (mods/mod_frontend_view.h), which checks the values there.

int psx_mod_widescreen_x_margin();
int psx_mod_display_width();
int psx_mod_display_height();
