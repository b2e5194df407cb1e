#pragma once
// The native overlay loader as the self-check, the event ring and the run
// report see it. The overlay layer sits above this one, so it fills the table
// at start-up (overlays_install_hooks); until then every call is quiet.
#include <cstdint>

// What the run report shows of the native overlay loader.
struct OverlayLoaderReport {
  int load_freeze, active, valid_count, registered, regions_checked, last_file_found;
  uint32_t last_crc, loads, invalidations, revalidations;
  uint64_t stale_blocked, disp_native, disp_interp;
};

struct StateOverlayView {
  uint32_t (*overlay_get_inprogress)(void);
  void (*overlay_set_load_freeze)(int on);
  int (*overlay_load_frozen)(void);
  int (*overlay_registered_count)(void);
  void (*overlay_clear_lazy_miss)(void);
  void (*overlay_report)(OverlayLoaderReport* out);
  // Why background compilation stopped working (null: it did not).
  const char* (*autocompile_degraded_reason)(void);
};

extern StateOverlayView g_state_overlay_view;

// Every call back to its quiet default (tests).
void state_overlay_view_reset(void);
