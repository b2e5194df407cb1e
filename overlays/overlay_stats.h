#pragma once
// What the front end's host frame and diagnostics use of the overlay
// subsystem: the per-frame capture tick, the code provider's per-frame poll,
// and the counters of the loader and the capture.
#include <cstdint>

// The active code provider (never null): whether a compile command is
// configured, start a compile run (nonzero when started), whether one runs,
// and `poll_main`, which commits finished background compilations on the main
// thread once per frame.
struct CodeProvider {
  const char* name;
  int (*configured)(void);
  int (*request)(void);
  int (*busy)(void);
  void (*poll_main)(void);
};
const CodeProvider* code_provider_active(void);

// Advances the automatic capture of run-time-loaded code (main thread, per frame).
void overlay_autocapture_tick(void);
void overlay_autocapture_get_status(int* enabled, uint32_t* triggers, uint64_t* last_dispatch_delta);
int overlay_capture_count(void);

// Optional outputs: libraries loaded, invalidations, code without manifest,
// native, interpreted and blocked stale dispatches, the last write's PC,
// address and size, loaded again, revalidations.
void overlay_loader_get_counters(uint32_t* loads, uint32_t* invalidations, uint32_t* unregistered, uint64_t* native,
                                 uint64_t* interp, uint64_t* stale, uint32_t* last_write_pc,
                                 uint32_t* last_write_addr, uint32_t* last_write_size, uint32_t* loaded,
                                 uint32_t* revalidations);
// Total, maximum and last library load time in microseconds.
void overlay_loader_get_load_timing(uint64_t* total_us, uint64_t* max_us, uint64_t* last_us);
void overlay_loader_get_shadow_summary(uint64_t* checked, uint64_t* divergences, uint32_t* first_divergence_pc);
// The busiest native entry since the last call (whose counts it clears).
void overlay_loader_take_hot_native(uint32_t* pc, uint64_t* count);
// Interrupt-check skip counters of overlay code: unit, suppressed, none, SR,
// delivered, entered.
void overlay_loader_get_ci_skip_diag(uint64_t* unit, uint64_t* suppressed, uint64_t* none, uint64_t* sr,
                                     uint64_t* delivered, uint64_t* entered);
