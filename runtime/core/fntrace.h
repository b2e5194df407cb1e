/* Function-entry trace and game start. C-compatible. */
#ifndef TESSARIN_FNTRACE_H
#define TESSARIN_FNTRACE_H

#include "runtime/core/psx_c_api.h"

PSX_EXTERN_C_BEGIN
/* 1 once the game's entry point has been reached. */
int fntrace_is_game_started(void);
PSX_EXTERN_C_END

#endif
