#include "mods/mod_frontend_view.h"

namespace {

const ModFrontendView kQuiet = {
    .mod_set_disc_speed = [](unsigned, unsigned) { return 0; },
    .mod_set_load_acceleration = [](unsigned, unsigned) { return 0; },
    .mod_set_bezel_artwork = [](const char*) { return 0; },
};

}  // namespace

ModFrontendView g_mod_frontend_view = kQuiet;

void mod_frontend_view_reset(void) { g_mod_frontend_view = kQuiet; }
