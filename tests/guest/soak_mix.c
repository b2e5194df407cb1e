/* state_mix without its frame limit, for long runs that watch the program's
 * memory (tests/state/soak_run_test.cpp). */
#define STATE_MIX_ENDLESS 1
#include "state_mix.c"
