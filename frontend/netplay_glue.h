#pragma once
// Netplay presentation glue of the front end (netplay never runs in this build).
#include <string>

#include "runtime/devices/disc_identity.h"

extern TessarinV4::NetplayDiscExpect g_netplay_disc_expect;
extern std::string g_session_disc_fp;
// Applies the game's local-viewport aspect for a netplay request.
void apply_netplay_local_viewport_aspect(bool netplay);
