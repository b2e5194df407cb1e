#pragma once
// The save-state menu and the rewind view as the host frame drives them.

// The pad hotkeys that open or close the menu and the rewind view.
void savestate_menu_pad_toggles(void);
int savestate_menu_is_open(void);
void savestate_menu_toggle(void);
// While the menu (or the rewind view) is open, these hold the guest and run
// their own event and present loop until it closes.
void savestate_menu_loop(void);
void rewind_view_loop(void);
