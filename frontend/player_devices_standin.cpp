// Stand-in until player devices exist: the slots are plain records and no
// developer input is on.
#include "frontend/player_devices.h"

PlayerInput g_players[2] = {{0, "", 1, 3277, nullptr, -1, 0, 0, 0, 0}, {0, "", 1, 3277, nullptr, -1, 0, 0, 0, 0}};
int dev_any_input_enabled(void) { return 0; }
