#pragma once
// The end of a run: the exit trace and the ordered teardown.
#include <cstdint>
#include <filesystem>

#include "runtime/core/cpu_state.h"

// Writes the exit trace JSON to `path`; false (and nothing written) when the
// file cannot be created.
bool write_exit_trace(const CPUState& ctx, const std::filesystem::path& path);
// Stops what still runs and flushes what must be kept (memory cards, overlay
// capture store, audio, controllers, debug server).
void shutdown_runtime(void);
// The exit status of a run that ended after shutdown_runtime: 0, or 1 when a
// memory card's data could not be saved (each such card reported on stderr).
int run_exit_status(void);
// After SIGINT or SIGTERM (the first; a second ends the process at once):
// shutdown_runtime, then the run's exit status with the exit-time handlers
// (options, memory cards, run report). Called by the vertical-blank step, so the
// shutdown runs on the emulation thread, never in the signal handler.
void shutdown_on_quit_request(void);
// shutdown_runtime, then the run's exit status (netplay sessions end this way).
[[noreturn]] void netplay_soft_exit(const char* reason);
