// Stand-in until the host frame exists: no on-screen message, nothing to
// re-synchronise, no stack samples and no presents counted.
#include "frontend/state_glue.h"

#include <cstdio>

uint32_t g_present_slow_count = 0;
int g_present_vsync_disabled = 0;

void psx_frontend_on_savestate_notify(int, int, int) {}
void psx_frontend_on_savestate_loaded(void) {}
void psx_frontend_on_rb_snap_loaded(void) {}

int stack_profile_json(char* buf, int size) {
  if (!buf || size <= 0) return 0;
  const int n = std::snprintf(buf, size_t(size),
                              "{\"now\":{\"f\":%u,\"kb\":%u},\"max_kb\":%u,\"stride\":%u,\"count\":%u,\"samples\":[]}", 0u,
                              0u, 0u, 128u, 0u);
  return n > 0 && n < size ? n : 0;
}

void present_slow_counters(uint32_t* slow_count, int* vsync_disabled) {
  if (slow_count) *slow_count = g_present_slow_count;
  if (vsync_disabled) *vsync_disabled = g_present_vsync_disabled;
}
