// Stand-in for the function-entry trace: the game never starts. Tests may set
// the flag to exercise the post-start store guards.
#include "runtime/core/fntrace.h"

int g_fntrace_standin_game_started = 0;

int fntrace_is_game_started(void) { return g_fntrace_standin_game_started; }
