/* Scheduler loop state read by the clock. C-compatible. */
#ifndef TESSARIN_SCHEDULER_H
#define TESSARIN_SCHEDULER_H

#include "runtime/core/psx_c_api.h"

PSX_EXTERN_C_BEGIN
/* When set, compiled code unwinds to the nearest dispatcher loop. */
extern int g_psx_call_bail;
PSX_EXTERN_C_END

#endif
