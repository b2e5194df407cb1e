// Stand-in until the scheduler exists.
#include "runtime/core/scheduler.h"

int g_psx_call_bail = 0;
