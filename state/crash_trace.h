#pragma once
// Fatal stop and the run report.
#include "platform/fatal.h"
#include "runtime/core/psx_c_api.h"

void psx_crash_trace_dump(const char* reason, int code);

PSX_EXTERN_C_BEGIN
// Installs the crash, signal and console handlers.
void psx_crash_trace_install_handlers(void);
// The reason recorded in the run report (kept by pointer).
void psx_crash_trace_set_exit_origin(const char* origin);
// How the run is ending, as last recorded ("" when nothing was); the origin
// text must stay valid for the rest of the run (a literal).
const char* psx_crash_trace_exit_origin(void);
PSX_EXTERN_C_END
