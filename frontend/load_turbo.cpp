// Load turbo, movie skip and audio gating. While the game loads from disc the
// guest may run faster than real time with one frame in 30 shown; a movie can
// be skipped by ending it in the game's table or by holding Start; around
// both the audio fades out, sinks, and fades back in.
#include "frontend/load_turbo.h"

#include <SDL.h>

#include <algorithm>

#include "frontend/config_handover.h"
#include "frontend/frame_pacing.h"
#include "frontend/frontend_devices.h"
#include "frontend/host_audio.h"
#include "frontend/host_osd.h"
#include "frontend/presentation.h"
#include "frontend/runtime_diag.h"
#include "platform/host_clock.h"
#include "runtime/core/hooks.h"
#include "runtime/devices/audio_trace.h"
#include "state/latency_ring.h"
#include "state/psx_netplay.h"
#include "state/psx_selfcheck.h"

uint64_t g_turbo_loads_frames = 0;

namespace {

uint32_t load_run = 0, release_run = 0;
bool s_disc_turbo = false, s_frame_turbo = false, s_movie_skip = false;
uint32_t s_fmv_skip_last_mdec = 0;
int s_fmv_skip_hold = 0;
int s_turbo_present_skip = 0, s_fmv_skip_present_skip = 0;
int s_noted_data_read = -1, s_noted_loading = -1, s_noted_turbo = -1;
// The audio gate.
bool muted = false;
int hangover = 0;
bool sink_was_active = false;

bool suspended() { return psx_netplay_active() != 0 || psx_selfcheck_resim_active() != 0; }

// A 40 ms fade-out block so a skipped movie's sound stops without a click.
void fade_out_block() {
  const double g0 = (1.0 - double(sdl_audio_fadein_left) / kAudioFadeFrames) * (host_volume_get() / 100.0);
  sdl_audio_fadein_left = 0;
  g_frontend_devices.spu_render(sdl_audio_buf, kAudioFadeFrames);
  for (int i = 0; i < kAudioFadeFrames; ++i) {
    const double g = g0 * (1.0 - double(i) / kAudioFadeFrames);
    sdl_audio_buf[2 * i] = int16_t(sdl_audio_buf[2 * i] * g);
    sdl_audio_buf[2 * i + 1] = int16_t(sdl_audio_buf[2 * i + 1] * g);
  }
  audio_trace_event(5, kAudioFadeFrames, 0);
  if (sdl_audio_device == 0) return;
  if (audio_legacy_mode()) {
    audio_trace_pcm(2, sdl_audio_buf, kAudioFadeFrames);
    psx_sdl_audio_queue(sdl_audio_device, sdl_audio_buf, kAudioFadeFrames * 4);
  } else if (s_drc_ready) {
    psx_sdl_audio_lock(sdl_audio_device);
    rab_push(s_drc, sdl_audio_buf, kAudioFadeFrames);
    psx_sdl_audio_unlock(sdl_audio_device);
  }
}

}  // namespace

bool load_turbo_frame_update(void) {
  const FrontendDeviceCalls& d = g_frontend_devices;
  const bool loading =
      d.game_started() && (d.cdrom_load_in_progress() || d.cdrom_savestate_cd_wait_active());
  if (!g_turbo_loads_enabled || suspended()) {
    load_run = release_run = 0;
    s_disc_turbo = false;
  } else if (loading) {
    if (load_run > 0xFFFFF) {
      s_disc_turbo = true;
      release_run = uint32_t(g_turbo_load_release_frames);
    } else {
      ++load_run;
      // Short reads of up to 3 vblanks do not engage it, unless a release
      // window of the last load still runs.
      if (load_run > 3 || release_run > 0) {
        s_disc_turbo = true;
        release_run = uint32_t(g_turbo_load_release_frames);
      } else {
        s_disc_turbo = false;
      }
    }
  } else {
    load_run = 0;
    if (release_run > 0) {
      --release_run;
      s_disc_turbo = true;
    } else {
      s_disc_turbo = false;
    }
  }
  s_frame_turbo = s_disc_turbo || d.bios_boot_turbo_active();
  if (s_frame_turbo) ++g_turbo_loads_frames;
  const int data_read = d.cdrom_data_read_active() ? 1 : 0;
  if (data_read != s_noted_data_read || int(loading) != s_noted_loading || int(s_frame_turbo) != s_noted_turbo) {
    load_transition_commit(std::min<uint32_t>(load_run, 0xFFFF), data_read, loading, s_frame_turbo);
    s_noted_data_read = data_read;
    s_noted_loading = loading;
    s_noted_turbo = s_frame_turbo;
  }
  return s_frame_turbo;
}

bool movie_skip_frame_update(void) {
  s_movie_skip = false;
  if (!g_auto_skip_fmv || suspended()) return false;
  const FrontendDeviceCalls& d = g_frontend_devices;
  const uint32_t count = d.mdec_get_decode_count();
  const bool fresh = count != s_fmv_skip_last_mdec;
  s_fmv_skip_last_mdec = count;
  const bool xa = d.cdrom_xa_stream_active() != 0;
  bool skip = false;
  if (fresh) {
    if (xa) {
      s_fmv_skip_hold = 4;
      skip = true;
    } else if (g_fmv_skip_no_xa) {
      s_fmv_skip_hold = g_fmv_skip_no_xa_hold;
      skip = s_fmv_skip_hold > 0;
    } else if (s_fmv_skip_hold > 0) {
      --s_fmv_skip_hold;
    }
  } else if (s_fmv_skip_hold > 0) {
    --s_fmv_skip_hold;
    skip = s_fmv_skip_hold > 0 && (xa || g_fmv_skip_no_xa);
  }
  if (!skip) return false;
  if (g_fmv_skip_total_table != 0) {
    // The game's player sees the movie at its end.
    const uint8_t movie = d.read_byte(uint32_t(g_fmv_skip_movie_id));
    d.write_half(uint32_t(g_fmv_skip_total_table) + 2u * movie, uint16_t(g_fmv_skip_end_total));
  } else {
    d.set_pad_buttons(0, 0xFFF7);  // Start held, everything else released
  }
  s_movie_skip = true;
  return true;
}

void host_audio_frame_update(void) {
  if (suspended()) return;
  audio_trace_note_frame(uint32_t(s_frame_count));
  if (s_movie_skip) {
    if (!muted) {
      fade_out_block();
      muted = true;
    }
    s_audio_gate = 1;
    hangover = 8;
    return;
  }
  if (muted) {
    if (hangover > 0) {
      --hangover;
      return;
    }
    muted = false;
    sdl_audio_fadein_left = kAudioFadeFrames;
    audio_trace_event(6, kAudioFadeFrames, 0);
    g_audio_unmute_resync = 1;
  }
  if (s_frame_turbo && g_turbo_audio_sink_enabled) {
    if (!sink_was_active) {
      audio_trace_event(5, 0, 2);
      sink_was_active = true;
    }
    s_audio_gate = 2;
    sdl_audio_pump(true);
    return;
  }
  if (sink_was_active) {
    sink_was_active = false;
    audio_trace_event(6, kAudioFadeFrames, 2);
    sdl_audio_fadein_left = kAudioFadeFrames;
    g_audio_unmute_resync = 1;
  }
  s_audio_gate = 0;
  sdl_audio_pump(false);
}

bool load_turbo_skip_present(bool* paced) {
  if (s_frame_turbo) {
    if (g_turbo_load_wall_multiplier > 1 && g_frame_period_ms > 0) {
      const uint64_t t = psx_host_perf_counter();
      frame_pacer_wait(&s_frame_pacer, g_frame_period_ms / g_turbo_load_wall_multiplier);
      runtime_perf_add_since(&g_runtime_perf.pacer, t);
      latency_ring_mark(1);
      *paced = true;
    }
    s_turbo_present_skip = (s_turbo_present_skip + 1) % 30;
    if (s_turbo_present_skip != 0) return true;
  }
  if (s_movie_skip) {
    s_fmv_skip_present_skip = (s_fmv_skip_present_skip + 1) % 30;
    if (s_fmv_skip_present_skip != 0) return true;
  }
  return false;
}

LoadTurboState load_turbo_state(void) {
  return LoadTurboState{load_run,           release_run, s_disc_turbo, s_frame_turbo, s_movie_skip,
                        s_fmv_skip_hold,    s_turbo_present_skip,      s_fmv_skip_present_skip,
                        muted,              hangover,    sink_was_active};
}

void load_turbo_reset_for_test(void) {
  load_run = release_run = 0;
  s_disc_turbo = s_frame_turbo = s_movie_skip = false;
  s_fmv_skip_last_mdec = 0;
  s_fmv_skip_hold = 0;
  s_turbo_present_skip = s_fmv_skip_present_skip = 0;
  s_noted_data_read = s_noted_loading = s_noted_turbo = -1;
  muted = false;
  hangover = 0;
  sink_was_active = false;
}
