#pragma once
// Runtime diagnostics of the host frame: host-time accounting with a periodic
// report and a bench window (switched on by PSX_RUNTIME_PERF_DIAG), the
// always-on present and load-transition rings, stack-use sampling of the main
// thread, and the post-load probe.
#include <cstddef>
#include <cstdint>

#include "debug/present_record.h"

// The accounting state; `enabled` and the counters are read by the frame.
struct RuntimePerfSnapshot {
  uint64_t now, frames, guest_work, pacer, autocapture, provider_poll, dirty_insns, dirty_dispatches;
  uint32_t loads, invalidations, unregistered;
  uint64_t native, interp, stale;
  uint32_t revalidations;
  uint32_t hot_native_pc;
  uint64_t hot_native_count;
  uint64_t shadow, divergences;
  uint32_t first_divergence_pc;
  uint32_t capture_triggers;
  uint64_t last_dispatch_delta;
  int32_t capture_overlays;
};
struct RuntimePerfState {
  uint8_t initialised, enabled;
  uint32_t interval_ms;
  uint64_t freq;
  uint64_t last_frame_end;
  uint64_t guest_work, pacer, autocapture, provider_poll;
  uint8_t bench_enabled, bench_started, bench_done;
  uint64_t bench_start, bench_end;
  RuntimePerfSnapshot bench_base;
};
extern RuntimePerfState g_runtime_perf;

// Reads the switches on the first call; then, when on, the guest time since
// the previous frame's end and the bench window.
void runtime_perf_frame_begin(void);
// When on: the frame's end, for the next frame's guest-time accounting.
void runtime_perf_frame_end(void);
// Adds the ticks from `start` to now to a counter (when on; never negative).
void runtime_perf_add_since(uint64_t* counter, uint64_t start);
void runtime_perf_snapshot(RuntimePerfSnapshot* out, uint64_t now);
// The periodic report, when due.
void runtime_perf_diag_tick(void);
// Tests only: forget the switches and every counter.
void runtime_perf_reset_for_test(void);

// One record per vblank that reaches the present step.
#pragma pack(push, 1)
// One record per change of the load state.
struct LoadTransitionRecord {
  uint32_t frame, ticks_ms;
  uint16_t loading_vblanks;
  uint8_t data_read, loading, turbo;
  uint8_t zero[3];
};
#pragma pack(pop)
static_assert(sizeof(LoadTransitionRecord) == 16, "load transition record layout");
constexpr int kPresentRingSize = 4096;
constexpr int kLoadTransitionRingSize = 512;

PresentRingRecord* present_ring_commit(uint8_t mode, uint16_t display_width, uint16_t output_height,
                                       uint16_t output_width);
uint64_t present_ring_total(void);
int present_ring_get(uint64_t seq, PresentRingRecord* out);
void load_transition_commit(uint32_t consecutive_loading_vblanks, int data_read, int loading, int turbo);
uint64_t load_transition_total(void);
int load_transition_get(uint64_t seq, LoadTransitionRecord* out);

// Stack use of the main thread, measured at `frame_locals` (an address in the
// frame routine's own stack frame); every 128th frame keeps a sample.
struct StackProfileSample {
  uint32_t frame, kb;
};
void stack_sample(const void* frame_locals);
int stack_profile_json(char* buf, size_t size);
extern uint32_t g_stack_frame_now, g_stack_used_now_kb, g_stack_used_max_kb;
extern uint32_t g_stack_prof_seq;

// The post-load probe: armed after a state load (PSX_POST_LOAD_PROBE), then
// one step at the end of each of the next 300 frames.
void post_load_probe_arm(void);
void post_load_probe_on_vblank(int turbo, int reached_present);
