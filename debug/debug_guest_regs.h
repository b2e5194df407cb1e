#pragma once
// Guest registers 31 and 29 of the CPU context published to the debug server
// (0 when none is published).
#include <cstdint>

uint32_t debug_guest_ra(void);
uint32_t debug_guest_sp(void);
