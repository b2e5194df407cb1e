// Stand-in for the function-entry trace until it exists: only the game-start
// latch and its memory-map action.
#include "runtime/core/fntrace.h"

#include "runtime/core/memory.h"

namespace {
int s_game_started = 0;
}

void fntrace_set_game_range(uint32_t, uint32_t) { s_game_started = 0; }

void fntrace_mark_game_started(CPUState*) {
  if (s_game_started) return;
  s_game_started = 1;
  memory_clear_low_boot_scratch();
}

int fntrace_is_game_started(void) { return s_game_started; }

FnTraceRecord* g_fntrace_ring = nullptr;
uint64_t g_fntrace_seq = 0;
