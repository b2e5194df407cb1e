#pragma once
// Log lines: informational notes to stdout, warnings and failures to stderr,
// one line per event, with the program's prefix.
#include <cstdarg>

// "tessarin: ..." on stdout.
void psx_log_info(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// "tessarin: ..." on stderr.
void psx_log_warn(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// "tessarin runtime: ..." on stdout / stderr.
void psx_log_runtime(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void psx_log_runtime_warn(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Makes stdout and stderr line-buffered (done first at start-up).
void platform_log_line_buffered();
