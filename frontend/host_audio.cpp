#include "frontend/host_audio.h"

#include <algorithm>
#include <cstring>

#include "frontend/config_handover.h"
#include "frontend/frontend_devices.h"
#include "frontend/host_osd.h"
#include "platform/switches.h"
#include "runtime/core/interrupts.h"
#include "runtime/devices/audio_trace.h"
#include "state/psx_netplay.h"

uint32_t sdl_audio_device = 0;
rab_state s_drc{};
int s_drc_ready = 0;
int16_t sdl_audio_buf[kAudioMaxFrames * 2];
int g_audio_host_rate = 44100;
// File-local, but keeping the g_ names the rest of the system knows them by.
static uint64_t g_legacy_underruns = 0;
int s_audio_gate = 0;
int sdl_audio_fadein_left = 0;
int g_audio_cycle_resync = 0;
int g_audio_unmute_resync = 0;
uint64_t g_turbo_audio_sink_frames = 0;

namespace {

uint64_t s_pump_carry = 0;
uint64_t s_pump_last_cycle = 0;
uint64_t s_pump_prev_underruns = 0;
int s_pump_had_audio = 0;

}  // namespace

uint32_t psx_sdl_audio_open(const PsxAudioSpec* want, PsxAudioSpec* have) {
  SDL_AudioSpec w{}, h{};
  w.freq = want->freq;
  w.format = want->format;
  w.channels = want->channels;
  w.samples = want->samples;
  w.callback = want->callback;
  w.userdata = want->userdata;
  const SDL_AudioDeviceID dev =
      SDL_OpenAudioDevice(nullptr, 0, &w, &h, want->allow_changes ? SDL_AUDIO_ALLOW_FREQUENCY_CHANGE : 0);
  if (dev != 0 && have) {
    *have = PsxAudioSpec{};
    have->freq = h.freq;
    have->format = h.format;
    have->channels = h.channels;
    have->samples = h.samples;
  }
  return dev;
}
int psx_sdl_audio_resume(uint32_t device) {
  SDL_PauseAudioDevice(device, 0);
  return 0;
}
void psx_sdl_audio_close(uint32_t device) { SDL_CloseAudioDevice(device); }
void psx_sdl_audio_clear(uint32_t device) { SDL_ClearQueuedAudio(device); }
uint32_t psx_sdl_audio_queued_size(uint32_t device) { return SDL_GetQueuedAudioSize(device); }
int psx_sdl_audio_queue(uint32_t device, const void* data, uint32_t bytes) { return SDL_QueueAudio(device, data, bytes); }
void psx_sdl_audio_lock(uint32_t device) { SDL_LockAudioDevice(device); }
void psx_sdl_audio_unlock(uint32_t device) { SDL_UnlockAudioDevice(device); }

// The switch table reads the environment once and keeps it.
bool audio_legacy_mode(void) { return psx_switches().audio_legacy; }

void SDLCALL sdl_drc_callback(void*, Uint8* stream, int len) {
  const int frames = len / 4;
  if (!s_drc_ready) {
    std::memset(stream, 0, size_t(len));
    return;
  }
  int16_t* out = reinterpret_cast<int16_t*>(stream);
  rab_pull(s_drc, out, frames);
  audio_trace_pcm(2, out, frames);
}

void host_audio_open(void) {
  PsxAudioSpec want{g_audio_freq, AUDIO_S16LSB, 2, 1024, 0, nullptr, nullptr};
  PsxAudioSpec have{};
  if (!audio_legacy_mode()) {
    want.allow_changes = 1;
    want.callback = sdl_drc_callback;
    // The ring is ready before the device starts pulling (it starts paused).
    sdl_audio_device = psx_sdl_audio_open(&want, &have);
    if (sdl_audio_device != 0) {
      const rab_config cfg{2, 44100, double(have.freq), 32, 512, 180, 280, 0.02, 0, 0.005, 75, 0.75, 1.0, 12.0, 235.0};
      s_drc_ready = rab_init(s_drc, cfg) == 0 ? 1 : 0;
    }
  } else {
    sdl_audio_device = psx_sdl_audio_open(&want, &have);
  }
  if (sdl_audio_device != 0) {
    g_audio_host_rate = have.freq;
    audio_trace_set_tap_rate(2, have.freq);
    psx_sdl_audio_resume(sdl_audio_device);
  }
  psx_set_midframe_audio_pump(sdl_audio_pump_midframe);
}

void sdl_audio_pump(bool sink) {
  const bool legacy = audio_legacy_mode();
  const bool netplay = psx_netplay_active() != 0;
  bool output = false;
  uint32_t hint = 0;
  if (sink || sdl_audio_device == 0) {
    output = false;
  } else if (legacy) {
    const uint32_t queued = psx_sdl_audio_queued_size(sdl_audio_device);
    hint = queued;
    if (queued > kAudioQueueLimitBytes) {
      audio_trace_event(3, int32_t(queued), 0);
    } else {
      if (queued == 0 && s_pump_had_audio) {
        ++g_legacy_underruns;
        audio_trace_event(4, 0, 0);
      }
      output = true;
    }
  } else if (s_drc_ready) {
    const uint64_t u = s_drc.underruns.load(std::memory_order_relaxed);
    if (g_audio_unmute_resync) {
      s_pump_prev_underruns = u;
      g_audio_unmute_resync = 0;
    } else if (u > s_pump_prev_underruns) {
      audio_trace_event(4, int32_t(u - s_pump_prev_underruns), 1);
      s_pump_prev_underruns = u;
    }
    output = true;
    hint = uint32_t(s_drc.fill_ms.load(std::memory_order_relaxed));
  }

  const uint64_t now = g_frontend_devices.cycle_count();
  if (g_audio_cycle_resync) {
    s_pump_last_cycle = now;
    s_pump_carry = 0;
    g_audio_cycle_resync = 0;
    if (legacy && sdl_audio_device != 0) psx_sdl_audio_clear(sdl_audio_device);
    else g_audio_unmute_resync = 1;
    return;
  }
  if (s_pump_last_cycle == 0) s_pump_last_cycle = now;
  const uint64_t elapsed = s_pump_carry + (now - s_pump_last_cycle);
  s_pump_last_cycle = now;
  const uint64_t frames = elapsed / kSpuCyclesPerFrame;
  s_pump_carry = elapsed % kSpuCyclesPerFrame;
  if (frames == 0) return;

  int n = 0;
  if (frames > uint64_t(kAudioMaxFrames) && !netplay) {
    // After a long pause the rest of the elapsed time is dropped.
    s_pump_carry = 0;
    audio_trace_event(2, kAudioMaxFrames, hint);
    g_frontend_devices.spu_render(sdl_audio_buf, kAudioMaxFrames);
    n = kAudioMaxFrames;
    if (sink) {
      g_turbo_audio_sink_frames += uint64_t(n);
      audio_trace_event(10, n, 0);
    }
  } else {
    audio_trace_event(2, int32_t(frames), hint);
    for (uint64_t left = frames; left > 0;) {
      const int chunk = int(std::min<uint64_t>(left, kAudioMaxFrames));
      g_frontend_devices.spu_render(sdl_audio_buf, chunk);
      if (sink) {
        g_turbo_audio_sink_frames += uint64_t(chunk);
        audio_trace_event(10, chunk, 0);
      }
      n = chunk;
      left -= uint64_t(chunk);
    }
  }
  if (!output || sdl_audio_device == 0) return;

  if (const int m = sdl_audio_fadein_left; m > 0) {
    const int k = std::min(n, m);
    const float g0 = 1.0f - float(m) / kAudioFadeFrames;
    const float g1 = 1.0f - float(m - k) / kAudioFadeFrames;
    const float stepg = (g1 - g0) / float(k);
    for (int i = 0; i < k; ++i) {
      const float g = g0 + stepg * float(i);
      sdl_audio_buf[2 * i] = int16_t(float(sdl_audio_buf[2 * i]) * g);
      sdl_audio_buf[2 * i + 1] = int16_t(float(sdl_audio_buf[2 * i + 1]) * g);
    }
    sdl_audio_fadein_left = m - k;
  }
  if (const int v = host_volume_get(); v <= 99) {
    const float g = float(v) / 100.0f;
    for (int i = 0; i < 2 * n; ++i) sdl_audio_buf[i] = int16_t(float(sdl_audio_buf[i]) * g);
  }
  if (legacy) {
    audio_trace_pcm(2, sdl_audio_buf, n);
    psx_sdl_audio_queue(sdl_audio_device, sdl_audio_buf, uint32_t(n) * 4);
    s_pump_had_audio = 1;
  } else {
    psx_sdl_audio_lock(sdl_audio_device);
    rab_push(s_drc, sdl_audio_buf, n);
    psx_sdl_audio_unlock(sdl_audio_device);
  }
}

void sdl_audio_pump_midframe(void) {
  if (s_audio_gate == 1) return;
  sdl_audio_pump(s_audio_gate == 2);
}

void host_audio_prime_pump(void) { sdl_audio_pump(false); }

int psx_audio_out_stats(double* fill_ms, double* target_ms, uint64_t* underruns, uint64_t* overflows,
                        double* correction, int32_t* legacy, int32_t* host_rate) {
  const bool leg = audio_legacy_mode();
  if (legacy) *legacy = leg ? 1 : 0;
  if (host_rate) *host_rate = g_audio_host_rate;
  if (leg || !s_drc_ready) {
    if (fill_ms)
      *fill_ms = sdl_audio_device ? double(psx_sdl_audio_queued_size(sdl_audio_device)) / 176400.0 * 1000.0 : 0;
    if (target_ms) *target_ms = 0;
    if (underruns) *underruns = g_legacy_underruns;
    if (overflows) *overflows = 0;
    if (correction) *correction = 0;
    return sdl_audio_device != 0 ? 1 : 0;
  }
  if (fill_ms) *fill_ms = s_drc.fill_ms.load(std::memory_order_relaxed);
  if (target_ms) *target_ms = s_drc.cfg.target_ms;
  if (underruns) *underruns = s_drc.underruns.load(std::memory_order_relaxed);
  if (overflows) *overflows = s_drc.overflows.load(std::memory_order_relaxed);
  if (correction) *correction = s_drc.correction.load(std::memory_order_relaxed);
  return 1;
}

void host_audio_ring_free(void) {
  rab_free(&s_drc);
  s_drc_ready = 0;
}

void host_audio_reset_for_test(void) {
  s_pump_carry = s_pump_last_cycle = s_pump_prev_underruns = 0;
  s_pump_had_audio = 0;
  g_audio_cycle_resync = g_audio_unmute_resync = 0;
  sdl_audio_fadein_left = 0;
  s_audio_gate = 0;
  g_turbo_audio_sink_frames = 0;
  g_legacy_underruns = 0;
}
