#pragma once
// The watch family's entry points for the rest of the debug server and tests.
#include <cstdint>

// The RAM read watch window [lo, hi) of RAM offsets; on only when lo < hi.
void debug_read_watch_set(uint32_t lo, uint32_t hi);
// Compares the active watchpoints with guest memory and sends an event line
// per changed byte; returns how many changed.
int debug_server_check_watchpoints(void);
// The cycle watch's step for a guest PC (the dirty-break hook's first step).
void debug_cyc_watch_step(uint32_t pc);
void debug_server_cyc_observe(void);
void debug_server_log_probe(void);
