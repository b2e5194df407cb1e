#pragma once
// The front end's settings interface: plain functions, unmangled, through
// which the mod plugins (during start-up) and the debug server read or change
// presentation and pacing settings. Every setter checks its arguments, prints
// one line when it accepts a value ("tessarin: mod selected ...") and one on
// standard error when it rejects it ("tessarin: mod rejected ..."), and returns
// 1 for accepted, 0 for rejected.
#include <cstdint>
#include <string>

// The bezel artwork a plugin chose (empty: none).
extern std::string g_bezel_path;
// A plugin's controller-presentation policy per player, read by the pad code.
struct ModControllerPolicy {
  int (*callback)(const void* request);  // returns a pad mode
  int initial_mode;                      // 1 analog, 2 digital
  int flag;
};
extern ModControllerPolicy g_mod_controller_policy[2];

extern "C" {
int psx_smooth_60fps_set(int on);
int psx_video_set_scanlines(int on, float strength);
int psx_video_get_scanlines(float* strength);
void debug_get_fmv_config(int* auto_skip, int* total_table, int* movie_id, int* no_xa_hold, const char** config_path);
int psx_mod_set_fixed_display_aspect(unsigned num, unsigned den);
int psx_mod_set_adaptive_display_aspect(unsigned num, unsigned den);
int psx_mod_set_native_vblank_rate(unsigned rate);
int psx_mod_set_frame_interpolation(unsigned rate);
int psx_mod_set_frame_interpolation_blend(unsigned mode);
int psx_mod_set_auto_skip_fmv(unsigned value);
int psx_mod_set_bezel_artwork(const char* path);
int psx_mod_set_load_acceleration(unsigned multiplier, unsigned release_frames);
int psx_mod_set_disc_speed(unsigned divisor, unsigned instant_budget);
int psx_mod_set_controller_mode_override(unsigned player, unsigned mode);
int psx_mod_set_controller_presentation_policy(unsigned player, int (*callback)(const void* request),
                                               unsigned initial_mode, unsigned flag);
void psx_ws_set_native_wide(int on);
int psx_ws_get_native_wide(void);
// Adds a function the host frame calls once per frame (null is ignored).
void mod_register_frame_hook(void (*hook)(void));
}

// Calls the registered frame hooks in registration order.
void mod_frame_hooks_run(void);
// Tests only: forget every frame hook, and put the policies back to none.
void settings_api_reset_for_test(void);
