#pragma once
// The profile of this build's game and BIOS (see runtime/core/game_profile.h);
// machine_install installs it.
#include "runtime/core/game_profile.h"

const PsxGameProfile* machine_game_profile(void);
