// Stand-in until the save-state menu exists: it never opens.
#include "frontend/savestate_menu.h"

void savestate_menu_pad_toggles(void) {}
int savestate_menu_is_open(void) { return 0; }
void savestate_menu_toggle(void) {}
void savestate_menu_loop(void) {}
void rewind_view_loop(void) {}
