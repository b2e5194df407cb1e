#pragma once
// Netplay presentation glue: the admit loop after each frame, held presents
// while a rollback re-simulates, the local half of a split screen and the
// netplay-safe renderer mode. The netplay service of this build never runs,
// so only the offline answers and refusals are reached.
#include <cstdint>
#include <string>

#include "runtime/devices/disc_identity.h"

extern TessarinV4::NetplayDiscExpect g_netplay_disc_expect;
extern std::string g_session_disc_fp;

void netplay_barrier_admit(int admit_flags);
void netplay_note_present(void);
void netplay_hold_last_present_tick(void);
int netplay_sdl_start_held(int player);
void psx_frontend_netplay_force_sw_gpu(void);
// Sets (a netplay request with a split screen) or clears the local viewport
// and its aspect.
void apply_netplay_local_viewport_aspect(bool enable);

// The spacing of held presents for a frame period: its nearest whole
// millisecond within 8..33.
uint32_t netplay_hold_spacing_ms(double frame_period_ms);
// The 95th percentile gap index of n sorted gaps.
uint32_t netplay_present_gap_p95(const uint32_t* sorted_gaps, uint32_t n);
// Tests: the recorded present gaps.
uint32_t netplay_present_gap_count(void);
void netplay_glue_reset_for_test(void);
