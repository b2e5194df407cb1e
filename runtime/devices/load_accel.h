#pragma once
// Vertical-blank query shortcut: takes over the game's small vertical-blank
// counter routine while the game waits for the disc, and moves the guest clock
// to the next device event when the wait comes from a listed waiting loop.
// Engages only once configured with the routine's address.
#include <cstdint>

#include "runtime/core/cpu_state.h"

// Nonzero when pc is the configured vertical-blank query routine and the
// shortcut answered the call itself (the compiled function is then not called).
int psx_vsync_query_hle_try(CPUState* ctx, uint32_t pc);
void psx_vsync_query_hle_configure(uint32_t func, uint32_t counter, uint32_t gpustat_ptr, uint32_t timer1_ptr,
                                   uint32_t timer1_cache);
int psx_vsync_query_hle_enter(CPUState* ctx, uint32_t func, uint32_t counter, uint32_t gpustat_ptr,
                              uint32_t timer1_ptr, uint32_t timer1_cache);
// Return addresses of the waiting loops' calls (at most 48 each; 0 and duplicates ignored).
void psx_vsync_query_hle_add_event_horizon_site(uint32_t addr);
void psx_vsync_query_hle_add_extra_event_horizon_site(uint32_t addr);
int psx_vsync_query_hle_set_enabled(int on);
int psx_vsync_query_hle_set_horizon_enabled(int on);
int psx_vsync_query_hle_set_extra_horizon_enabled(int on);
int psx_vsync_query_hle_set_horizon_any(int on);
int psx_vsync_query_hle_stats_json(char* buf, int size);
void psx_vsync_query_hle_horizon_totals(uint64_t* hits, uint64_t* cycles);
