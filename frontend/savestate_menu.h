#pragma once
// The save-state menu: twelve slots (0-11 in code, 1-12 on screen), opened
// from the keyboard or a pad chord; while open it holds the guest inside the
// host frame and redraws the last frame with its 640 x 480 panel over it.
#include <cstdint>

// The state layer's slot calls the menu makes (tests put fakes in place).
struct SavestateSlotCalls {
  int (*slot_exists)(int slot);
  int (*slot_mtime)(int slot, int64_t* out_time);
  int (*read_thumb)(int slot, uint32_t* pixels, int width, int height);
  int (*request_save)(int slot);
  int (*request_load)(int slot);
};
extern SavestateSlotCalls g_savestate_slot_calls;
void savestate_slot_calls_reset(void);

constexpr int kMenuPanelWidth = 640;
constexpr int kMenuPanelHeight = 480;

// ---- the panel ----------------------------------------------------------------
void psx_savestate_menu_set_state(int32_t open, int32_t slot);
void psx_savestate_menu_note_slots_changed(void);
int32_t psx_savestate_menu_needs_present(void);
// psx_savestate_menu_overlay_image is declared with the presenter's services
// (frontend/host_present.h).
// Tests: whether the panel waits for a redraw.
int savestate_menu_panel_dirty(void);

// Exported variables here without the g_ prefix keep the names the rest of the
// system knows them by.

// ---- the control ----------------------------------------------------------------
extern int savestate_menu_open;
extern int savestate_menu_slot;
// The pad chords of the menu and of rewind, tested once per frame.
void savestate_menu_pad_toggles(void);
int savestate_menu_is_open(void);
// The SaveStateMenu key: open (remembering the key until it is released) or close.
void savestate_menu_toggle(void);
void savestate_menu_toggle_key(int key);
// While the menu (or the rewind view) is open, these hold the guest and run
// their own event and present loop until it closes.
void savestate_menu_loop(void);
void rewind_view_loop(void);
void savestate_menu_submit(bool save);
void rewind_pause_present(void);

// Hooks of the state layer.
void psx_frontend_on_savestate_notify(int is_load, int slot, int ok);
void psx_frontend_on_savestate_loaded(void);
void psx_frontend_on_rb_snap_loaded(void);
