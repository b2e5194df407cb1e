#pragma once
// The audio device and the resampling ring as start-up, the host frame and the
// teardown use them.
#include <cstdint>

// The audio device (0 when none), the rate it granted, and whether the
// resampling ring is ready.
extern uint32_t sdl_audio_device;
extern int g_audio_host_rate;
extern int s_drc_ready;

// Opens and starts the audio device (SDL's audio subsystem is up); a device
// that cannot be opened leaves the run silent.
void host_audio_open(void);
// Renders the SPU's output of the guest cycles run so far (the SPU's
// mid-frame event calls it).
void sdl_audio_pump_midframe(void);
// The first pump, before the guest runs (headless too).
void host_audio_prime_pump(void);
// Per frame: the audio update (gated while loads run fast).
void host_audio_frame_update(void);
void psx_sdl_audio_clear(void);
void psx_sdl_audio_close(void);
// The output's state for the diagnostics: fill level in ms, underruns,
// overflows and the rate correction.
void psx_audio_out_stats(double* fill_ms, uint64_t* underruns, uint64_t* overflows, double* correction);
// Releases the resampling ring's buffers.
void host_audio_ring_free(void);
