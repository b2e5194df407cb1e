// Stand-in until audio output exists: no device is opened and the run is
// silent.
#include "frontend/host_audio.h"

uint32_t sdl_audio_device = 0;
int g_audio_host_rate = 44100;
int s_drc_ready = 0;

void host_audio_open(void) {}
void sdl_audio_pump_midframe(void) {}
void host_audio_prime_pump(void) {}
void host_audio_frame_update(void) {}
void psx_sdl_audio_clear(void) {}
void psx_sdl_audio_close(void) {}
void host_audio_ring_free(void) { s_drc_ready = 0; }
void psx_audio_out_stats(double* fill_ms, uint64_t* underruns, uint64_t* overflows, double* correction) {
  if (fill_ms) *fill_ms = 0;
  if (underruns) *underruns = 0;
  if (overflows) *overflows = 0;
  if (correction) *correction = 0;
}
