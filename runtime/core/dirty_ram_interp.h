/* Interpreter state the clock and idle detection consult. C-compatible. */
#ifndef TESSARIN_DIRTY_RAM_INTERP_H
#define TESSARIN_DIRTY_RAM_INTERP_H

#include "runtime/core/psx_c_api.h"

PSX_EXTERN_C_BEGIN
extern int g_precise_mode; /* nonzero while a precise slice interprets a block */
extern int g_exec_phase;                  /* 1 interpreter, 3 compiled from a nested call, 4 GP0 */
void dirty_ram_ld_delay_discard(void);
void dirty_ram_irq_ambient_resync_after_restore(void);
/* Nonzero while the interpreter runs guest code. */
int dirty_ram_interp_is_active(void);
PSX_EXTERN_C_END

#endif
