#include "frontend/netplay_glue.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "frontend/config_handover.h"
#include "frontend/keybinds.h"
#include "frontend/player_devices.h"
#include "frontend/presentation.h"
#include "frontend/settings_api.h"
#include "frontend/host_setup.h"
#include "frontend/shutdown.h"
#include "frontend/startup.h"
#include "platform/switches.h"
#include "runtime/gpu/gpu_gl_renderer.h"
#include "runtime/gpu/gpu_render.h"
#include "state/crash_trace.h"
#include "state/latency_ring.h"
#include "state/psx_netplay.h"

TessarinV4::NetplayDiscExpect g_netplay_disc_expect;
std::string g_session_disc_fp;

namespace {

constexpr int kMaxGaps = 128;
uint32_t s_present_gaps_ms[kMaxGaps];
uint32_t s_present_gaps_n = 0;
uint64_t s_present_last_ms = 0;
bool s_netplay_sw_gpu_locked = false;
bool s_netplay_gl_present = false;
bool s_netplay_sim_native_scale = false;
uint64_t s_hold_last_ms = 0;

// Leaves netplay: the exit origin, vsync back when netplay turned it off,
// the service down, then the soft exit.
[[noreturn]] void leave_netplay(const char* origin) {
  psx_crash_trace_set_exit_origin(origin);
  if (g_netplay_vsync_forced_off) {
    g_netplay_vsync_forced_off = 0;
    apply_present_cadence();
  }
  psx_netplay_shutdown();
  netplay_soft_exit(origin);
}

void stage_local_sample() {
  PsxNetPad pad{0xFFFF, {0x80, 0x80, 0x80, 0x80}, 1, 1};
  if (!g_headless) {
    const int slot = std::clamp(psx_netplay_input_player(), 0, 1);
    if (!capture_pad_slot_exclusive(slot, &pad, slot)) capture_pad_slot_exclusive(1 - slot, &pad, slot);
    psx_netplay_normalize_pad(&pad);
  }
  psx_netplay_stage_local(&pad, 1);
}

}  // namespace

uint32_t netplay_hold_spacing_ms(double period) {
  const double ms = std::nearbyint(period);
  return uint32_t(std::clamp(ms, 8.0, 33.0));
}

uint32_t netplay_present_gap_p95(const uint32_t* gaps, uint32_t n) {
  if (n == 0) return 0;
  return gaps[(uint64_t(n) * 95 - 95) / 100];
}

uint32_t netplay_present_gap_count(void) { return s_present_gaps_n; }

void netplay_glue_reset_for_test(void) {
  s_present_gaps_n = 0;
  s_present_last_ms = 0;
  s_hold_last_ms = 0;
}

void netplay_note_present(void) {
  static const bool timing = [] {
    const char* v = psx_switches().netplay_timing.c_str();
    return *v && *v != '0';
  }();
  if (!psx_netplay_active() || !timing) return;
  const uint64_t now = SDL_GetTicks64();
  if (s_present_last_ms != 0 && s_present_last_ms <= now && s_present_gaps_n < kMaxGaps)
    s_present_gaps_ms[s_present_gaps_n++] = uint32_t(now - s_present_last_ms);
  s_present_last_ms = now ? now : 1;
}

void netplay_hold_last_present_tick(void) {
  const uint64_t now = SDL_GetTicks64();
  const uint64_t spacing = netplay_hold_spacing_ms(g_frame_period_ms);
  auto too_soon = [&] { return s_hold_last_ms <= now && now - s_hold_last_ms < spacing; };
  if (g_gl_active) {
    gl_renderer_set_interpolation_suspended(1);
    if (too_soon()) return;
    if (gl_renderer_present_hold_last()) {
      netplay_note_present();
      s_hold_last_ms = now;
    }
  } else if (!g_vk_active && sdl_renderer && sdl_texture) {
    if (too_soon()) return;
    presentation_redraw_held();
    netplay_note_present();
    s_hold_last_ms = now;
  }
}

int netplay_sdl_start_held(int player) {
  if (player < 0 || player > 1) return 0;
  const PlayerInput& p = g_players[player];
  if (p.device == 1) {
    const int word = psx_keybinds_pad_word(SDL_GetKeyboardState(nullptr), uint32_t(player + 1));
    return word >= 0 && !(word & 0x0008) ? 1 : 0;
  }
  if (p.device == 2 && p.controller)
    return SDL_GameControllerGetButton(reinterpret_cast<SDL_GameController*>(p.controller),
                                       SDL_CONTROLLER_BUTTON_START) != 0;
  return 0;
}

void netplay_barrier_admit(int) {
  SDL_PumpEvents();
  SDL_FlushEvent(SDL_QUIT);
  const uint64_t start = SDL_GetTicks64();
  uint64_t running_since = 0, last_wait_print = start;
  bool first = true, desync_logged = false;
  char info[128];
  int sim = 0, lead = 0;
  for (;;) {
    const uint64_t now = SDL_GetTicks64();
    const bool running = psx_netplay_is_running() != 0;
    psx_netplay_pump();
    if (first) psx_netplay_touch_peer_liveness();
    first = false;
    if (running && running_since == 0) running_since = now;
    const bool barrier = psx_netplay_in_load_barrier() != 0;
    if (psx_netplay_peer_disconnected()) leave_netplay("netplay_peer_disconnect");
    if (psx_netplay_consume_load_apply_failed()) leave_netplay("netplay_load_failed");
    auto stall = [&](const char* what, const char* origin) {
      psx_netplay_admit_wait_info(info, sizeof info, &sim, &lead);
      std::fprintf(stderr, "tessarin: netplay %s stall timeout sim=%u stall=%s lead=%d \xE2\x80\x94 returning to lobby\n",
                   what, unsigned(sim), info[0] ? info : "?", lead);
      leave_netplay(origin);
    };
    if (barrier && now - start > 90000) {
      psx_netplay_admit_wait_info(info, sizeof info, &sim, &lead);
      std::fprintf(stderr,
                   "tessarin: netplay state barrier timeout sim=%u stall=%s lead=%d \xE2\x80\x94 returning to lobby\n",
                   unsigned(sim), info[0] ? info : "?", lead);
      leave_netplay("netplay_load_stall");
    }
    if (!running && !barrier && now - start > 90000) stall("link", "netplay_link_stall");
    if (running && !barrier && now - running_since > 20000) stall("admit", "netplay_admit_stall");
    if (now - last_wait_print >= 2000) {
      psx_netplay_admit_wait_info(info, sizeof info, &sim, &lead);
      std::printf("tessarin: netplay admit waiting sim=%u stall=%s lead=%d (%llums%s)\n", unsigned(sim),
                  info[0] ? info : "?", lead, (unsigned long long)(now - (running ? running_since : start)),
                  running ? "" : ", linking");
      last_wait_print = now;
    }
    if (psx_netplay_input_desync()) {
      if (!desync_logged) {
        std::printf("tessarin: netplay INPUT desync tick=%u local=%08x remote=%08x \xE2\x80\x94 stalled\n",
                    unsigned(psx_netplay_sim_tick()), 0u, 0u);
        desync_logged = true;
      }
      SDL_Delay(16);
      continue;
    }
    if (psx_netplay_needs_local_sample()) stage_local_sample();
    if (psx_netplay_poll_admit()) return;
    if (!g_headless) {
      SDL_Event e;
      while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) leave_netplay("sdl_window_close");
        if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE) leave_netplay("netplay_barrier_escape");
        if (e.type == SDL_CONTROLLERDEVICEADDED || e.type == SDL_CONTROLLERDEVICEREMOVED) refresh_player_devices();
      }
      SDL_GameControllerUpdate();
    }
    psx_netplay_wait_recv(1);
  }
}

void psx_frontend_netplay_force_sw_gpu(void) {
  const int scale = std::clamp(g_video_scale, 1, 4);
  if (g_gl_active) {
    gr_set_backend(1);
    gl_renderer_set_cpu_auth_dual(1);
    gr_set_scale(scale);
    g_gl_fbo_present = 1;
    s_netplay_sw_gpu_locked = s_netplay_gl_present = s_netplay_sim_native_scale = true;
    gl_renderer_restage_vram_after_savestate();
    gl_renderer_invalidate_present();
    latency_ring_set_backend("opengl");
    std::fprintf(stderr, "tessarin: netplay dual-raster (SW@1x CPU-auth + OpenGL@%dx present; no FBO readback)\n",
                 scale);
  } else {
    g_gl_fbo_present = 0;
    gl_renderer_set_cpu_auth_dual(0);
    gr_set_backend(0);
    gr_set_scale(1);
    s_netplay_sim_native_scale = true;
    s_netplay_gl_present = false;
    if (ensure_sw_sdl_present() != 0) {
      s_netplay_sw_gpu_locked = false;
      std::fprintf(stderr,
                   "tessarin: netplay SW GPU forced but present path failed (expect black/empty window \xE2\x80\x94 will "
                   "retry)\n");
    } else {
      s_netplay_sw_gpu_locked = true;
      latency_ring_set_backend("software");
      std::fprintf(stderr, "tessarin: netplay software GPU (CPU-authoritative VRAM; sim scale 1)\n");
    }
  }
  std::fflush(stderr);
}

void apply_netplay_local_viewport_aspect(bool enable) {
  if (!enable || !g_netplay_local_viewport) return;
  switch (g_netplay_local_viewport_aspect) {
    case 1:
      psx_mod_set_fixed_display_aspect(16, 9);
      break;
    case 2:
      psx_mod_set_fixed_display_aspect(21, 9);
      break;
    case 3:
      psx_mod_set_fixed_display_aspect(16, 9);
      psx_mod_set_adaptive_display_aspect(21, 9);
      break;
    default:
      break;
  }
}
