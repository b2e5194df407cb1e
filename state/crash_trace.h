#pragma once
// The run report "psx_last_run_report.json", left by every run: why and where
// it ended (normal exit, quit signal, crash signal, fatal stop), the guest CPU,
// guest memory around the return address, the overlay loader, the
// interpreter's and dispatcher's tails and, for a host crash, the signal, the
// registers and a scan of the host stack. Also the process's crash handlers:
// the report of a crash is built in signal context from fixed buffers and
// written with system calls only.
#include "platform/fatal.h"
#include "runtime/core/psx_c_api.h"

// Builds and writes the run report with the given reason (null or empty:
// "(unknown)"). `code` is unused on this platform.
void psx_crash_trace_dump(const char* reason, int code);

// Reason of the first fatal event (fatal stop or crash signal), null while
// the run has not failed.
extern const char* volatile g_psx_fatal_reason;

PSX_EXTERN_C_BEGIN
// Installs the crash-signal handlers, SIGINT/SIGTERM as a quit request, the
// exit-time report and the fatal stop's report writer (start-up, first).
void psx_crash_trace_install_handlers(void);
// Who asked the program to exit (kept by pointer: text of static lifetime).
void psx_crash_trace_set_exit_origin(const char* origin);
// How the run is ending, as last recorded ("unknown" when nothing was).
const char* psx_crash_trace_exit_origin(void);
PSX_EXTERN_C_END
