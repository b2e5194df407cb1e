// The end of a run: the exit trace (where the guest stood and what it last
// called), and the teardown shared by every way out of a run.
#include "frontend/shutdown.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "debug/debug_server.h"
#include "frontend/host_audio.h"
#include "frontend/player_devices.h"
#include "overlays/overlay_bootstrap.h"
#include "overlays/overlay_loader.h"
#include "platform/crash_host.h"
#include "runtime/core/fntrace.h"
#include "runtime/devices/memcard.h"
#include "state/freeze_heartbeat.h"
#include "state/psx_netplay.h"
#include "state/psx_rewind.h"

bool write_exit_trace(const CPUState& ctx, const std::filesystem::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const uint32_t sp = ctx.gpr[29];
  std::fprintf(f, "{\n  \"final_pc\": \"0x%08X\",\n  \"final_ra\": \"0x%08X\",\n  \"final_sp\": \"0x%08X\",\n"
                  "  \"fntrace_seq\": %llu,\n  \"tail\": [\n",
               ctx.pc, ctx.gpr[31], sp, (unsigned long long)g_fntrace_seq);
  const uint64_t n = g_fntrace_seq < 128 ? g_fntrace_seq : 128;
  // The ring is allocated on first use; without it no entry was ever recorded.
  const uint64_t first = g_fntrace_ring ? g_fntrace_seq - n : g_fntrace_seq;
  for (uint64_t s = first; s < g_fntrace_seq; ++s) {
    const FnTraceRecord& e = g_fntrace_ring[s & (FNTRACE_RING_SIZE - 1)];
    std::fprintf(f,
                 "    {\"seq\":%llu,\"frame\":%u,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\","
                 "\"a0\":\"0x%08X\",\"a1\":\"0x%08X\"}%s\n",
                 (unsigned long long)s, e.frame, e.pc, e.ra, e.sp, e.a0, e.a1, s + 1 < g_fntrace_seq ? "," : "");
  }
  std::fprintf(f, "  ],\n  \"stack\": [\n");
  const uint32_t base = (sp - 64u) & ~3u;
  for (uint32_t i = 0; i < 40; ++i) {
    const uint32_t addr = base + 4u * i;
    const uint32_t val = ctx.read_word ? ctx.read_word(addr) : 0;
    std::fprintf(f, "    {\"addr\":\"0x%08X\",\"val\":\"0x%08X\"}%s\n", addr, val, i + 1 < 40 ? "," : "");
  }
  std::fprintf(f, "  ]\n}\n");
  return std::fclose(f) == 0;
}

void shutdown_runtime(void) {
  // The watchdog reads what the steps below tear down.
  freeze_heartbeat_stop();
  psx_netplay_shutdown();
  psx_rewind_shutdown();
  memcard_flush_all();
  autocompile_shutdown();
  overlay_loader_shutdown();  // the image-warm thread may be inside dlopen
  overlay_autocapture_shutdown();
  overlay_capture_wait_pending();
  overlay_capture_write_json();
  if (sdl_audio_device != 0) {
    // The device stops before the ring its callback reads is freed.
    psx_sdl_audio_clear(sdl_audio_device);
    psx_sdl_audio_close(sdl_audio_device);
    sdl_audio_device = 0;
  }
  if (s_drc_ready) host_audio_ring_free();
  for (PlayerInput& p : g_players) {
    if (p.controller) {
      SDL_GameController* c = reinterpret_cast<SDL_GameController*>(p.controller);
      if (p.rumble_small || p.rumble_large) SDL_GameControllerRumble(c, 0, 0, 0);
      SDL_GameControllerClose(c);
      p.controller = nullptr;
      p.instance_id = -1;
    }
    p.rumble_small = p.rumble_large = p.rumble_initialised = p.rumble_error_logged = 0;
  }
  debug_server_shutdown();
}

int run_exit_status(void) { return memcard_report_unsaved() > 0 ? 1 : 0; }

void shutdown_on_quit_request(void) {
  const int sig = platform_quit_requested();
  if (!sig) return;
  std::fprintf(stderr, "tessarin: signal %d \xE2\x80\x94 shutting down\n", sig);
  shutdown_runtime();
  std::exit(run_exit_status());
}

void netplay_soft_exit(const char*) {
  shutdown_runtime();
  std::exit(run_exit_status());
}
