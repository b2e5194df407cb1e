// Stand-in until the run report exists: nothing is written before a fatal
// stop (platform's psx_fatal_halt prints the message and ends the program).
#include "state/crash_trace.h"

void psx_crash_trace_dump(const char*, int) {}
void psx_crash_trace_install_handlers(void) {}
namespace {
const char* s_exit_origin = "";
}
void psx_crash_trace_set_exit_origin(const char* origin) { s_exit_origin = origin ? origin : ""; }
const char* psx_crash_trace_exit_origin(void) { return s_exit_origin; }
