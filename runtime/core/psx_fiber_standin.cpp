// Stand-in until BIOS threads exist: only the scheduler choice is kept.
#include "runtime/core/psx_fiber.h"

namespace {
int s_hle_default = 1;
}

int psx_hle_scheduler_enabled(void) { return s_hle_default; }
void psx_hle_scheduler_set_default(int on) { s_hle_default = on ? 1 : 0; }
