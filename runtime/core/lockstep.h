/* Lockstep record and replay hooks of the memory accessors. The switches
 * g_ls_mode, g_ls_replay_active and g_ls_suppress_record are declared in
 * runtime/core/psx_cycles.h (the inline helpers test them). C-compatible. */
#ifndef TESSARIN_LOCKSTEP_H
#define TESSARIN_LOCKSTEP_H

#include "runtime/core/psx_cycles.h"

PSX_EXTERN_C_BEGIN
/* Replay: returns the recorded value. Record: value is the value read. */
uint32_t ls_read_hook(uint32_t addr, uint32_t width, uint32_t value);
void ls_write_hook(uint32_t addr, uint32_t width, uint32_t value);
/* An interrupt exception is being delivered. */
void ls_note_exception_entry(void);
PSX_EXTERN_C_END

#endif
