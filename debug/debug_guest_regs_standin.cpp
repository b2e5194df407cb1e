// Stand-in until the debug server exists: reads the published context.
#include "debug/debug_guest_regs.h"

#include "debug/debug_server.h"

uint32_t debug_guest_ra(void) { return debug_cpu_ptr ? debug_cpu_ptr->gpr[31] : 0; }
uint32_t debug_guest_sp(void) { return debug_cpu_ptr ? debug_cpu_ptr->gpr[29] : 0; }
