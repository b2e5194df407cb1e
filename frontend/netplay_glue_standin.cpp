// Stand-in until the netplay glue exists: no viewport change.
#include "frontend/netplay_glue.h"

TessarinV4::NetplayDiscExpect g_netplay_disc_expect;
std::string g_session_disc_fp;
void apply_netplay_local_viewport_aspect(bool) {}
