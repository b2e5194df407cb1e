/* Function-entry trace and game start. C-compatible. */
#ifndef TESSARIN_FNTRACE_H
#define TESSARIN_FNTRACE_H

#include "runtime/core/cpu_state.h"

PSX_EXTERN_C_BEGIN
/* The game's entry point; the game counts as not started again. */
void fntrace_set_game_range(uint32_t entry, uint32_t size);
/* Perform the game-start actions once. */
void fntrace_mark_game_started(CPUState* ctx);
/* 1 once the game's entry point has been reached. */
int fntrace_is_game_started(void);
PSX_EXTERN_C_END

#endif
