#pragma once
// Audio output: the SPU's 44.1 kHz frames, due by the guest clock, go to the
// SDL audio device either through the resampling ring that the device's
// callback pulls from (the default) or, with TESSARIN_AUDIO_LEGACY, queued
// to the device unchanged.
#include <SDL.h>

#include <cstdint>

#include "frontend/audio_ring.h"

struct PsxAudioSpec {
  int32_t freq;
  uint16_t format;
  uint8_t channels;
  uint16_t samples;
  int32_t allow_changes;
  SDL_AudioCallback callback;
  void* userdata;
};

constexpr int kSpuCyclesPerFrame = 768;  // 33,868,800 Hz / 44,100 Hz
constexpr int kAudioMaxFrames = 2048;
constexpr int kAudioFadeFrames = 1764;  // 40 ms at 44.1 kHz
constexpr uint32_t kAudioQueueLimitBytes = 35280;

// Exported variables here without the g_ prefix keep the names the rest of the
// system knows them by.
extern uint32_t sdl_audio_device;
extern rab_state s_drc;
extern int s_drc_ready;
extern int16_t sdl_audio_buf[kAudioMaxFrames * 2];
extern int g_audio_host_rate;
// 0 normal, 1 muted by a movie skip (no mid-frame pumping), 2 turbo audio sink.
extern int s_audio_gate;
extern int sdl_audio_fadein_left;
extern int g_audio_cycle_resync;
extern int g_audio_unmute_resync;
extern uint64_t g_turbo_audio_sink_frames;

uint32_t psx_sdl_audio_open(const PsxAudioSpec* want, PsxAudioSpec* have);
int psx_sdl_audio_resume(uint32_t device);
void psx_sdl_audio_close(uint32_t device);
void psx_sdl_audio_clear(uint32_t device);
uint32_t psx_sdl_audio_queued_size(uint32_t device);
int psx_sdl_audio_queue(uint32_t device, const void* data, uint32_t bytes);
void psx_sdl_audio_lock(uint32_t device);
void psx_sdl_audio_unlock(uint32_t device);

bool audio_legacy_mode(void);
// Opens and starts the audio device (SDL's audio subsystem is up); a device
// that cannot be opened leaves the run silent. Installs the mid-frame pump.
void host_audio_open(void);
void sdl_audio_pump(bool sink);
// The SPU sample event's pump: nothing while muted, the sink during a load turbo.
void sdl_audio_pump_midframe(void);
void SDLCALL sdl_drc_callback(void* userdata, Uint8* stream, int len);
// The first pump, before the guest runs (headless too): starts the accounting.
void host_audio_prime_pump(void);
// Per frame: the audio gate around movie skips and load turbo, then the pump.
void host_audio_frame_update(void);
int psx_audio_out_stats(double* fill_ms, double* target_ms, uint64_t* underruns, uint64_t* overflows,
                        double* correction, int32_t* legacy, int32_t* host_rate);
// Releases the resampling ring's buffers.
void host_audio_ring_free(void);
// Tests: the pump's accounting back to its start (no device, no carry).
void host_audio_reset_for_test(void);
