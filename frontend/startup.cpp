// The start-up sequence: command line, environment and configuration, BIOS
// and disc, the machine, the host side, the CPU context, then the guest run.
// There is no host main loop: psx_scheduler_run returns only when the guest
// run ends, and the front end otherwise runs inside the GPU's vblank callback.
#include "frontend/startup.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "config/config_loader.h"
#include "config/game_options.h"
#include "debug/debug_server.h"
#include "frontend/bios_select.h"
#include "frontend/config_handover.h"
#include "frontend/disc_select.h"
#include "frontend/frontend_hooks.h"
#include "frontend/host_frame.h"
#include "frontend/host_input.h"
#include "frontend/host_setup.h"
#include "frontend/netplay_glue.h"
#include "frontend/presentation.h"
#include "frontend/runtime_paths.h"
#include "frontend/shutdown.h"
#include "frontend/startup_args.h"
#include "frontend/text_image_guard.h"
#include "mods/mod_runtime.h"
#include "mods/text_xlate.h"
#include "frontend/overlay_startup.h"
#include "platform/crash_host.h"
#include "platform/fs.h"
#include "platform/switches.h"
#include "runtime/core/bios_hle.h"
#include "runtime/core/cpu_state.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/dma.h"
#include "runtime/core/fntrace.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/interpreter.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/precise_slice.h"
#include "runtime/core/psx_bios_backend.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/psx_fiber.h"
#include "runtime/core/psx_icache.h"
#include "runtime/core/scheduler.h"
#include "runtime/core/timers.h"
#include "runtime/devices/audio_trace.h"
#include "runtime/devices/cdrom.h"
#include "runtime/devices/disc_identity.h"
#include "runtime/devices/disc_path.h"
#include "runtime/devices/memcard.h"
#include "runtime/devices/sio.h"
#include "runtime/devices/spu.h"
#include "runtime/devices/spu_shadow.h"
#include "runtime/geometry/gte_precision.h"
#include "runtime/geometry/mdec.h"
#include "runtime/geometry/pgxp.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_gl_renderer.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_vk_renderer.h"
#include "runtime/machine/machine.h"
#include "state/crash_trace.h"
#include "state/device_trace.h"
#include "state/freeze_heartbeat.h"
#include "state/parity_trace.h"
#include "state/psx_netplay.h"
#include "state/psx_rewind.h"
#include "state/psx_selfcheck.h"
#include "state/savestate.h"
#include "state/starvation_ring.h"

namespace fs = std::filesystem;

int g_headless = 0;
const char* g_active_config_path = nullptr;

namespace {

std::vector<std::string> s_calls;
char s_stdout_buf[512];
char s_stderr_buf[512];

void note(const char* call) { s_calls.emplace_back(call); }

void show_box(const std::string& caption, const std::string& text, bool warning) {
  // Headless runs and tests under a virtual display keep only the stderr line.
  if (g_headless || psx_switches().no_dialogs) return;
  SDL_ShowSimpleMessageBox(warning ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION, caption.c_str(),
                           text.c_str(), nullptr);
}

int disc_speed_from_text(const StartupValues& v) {
  if (!v.has_disc_speed) return 1;
  if (v.disc_speed == "instant") return 0;
  if (v.disc_speed == "4x") return 4;
  if (v.disc_speed == "2x") return 2;
  return 1;
}

const char* renderer_word(int r) { return r == 2 ? "vulkan" : r == 1 ? "opengl" : "software"; }

std::string unmounted_disc_text(const std::string& disc) {
  std::string t =
      "The disc image was found and verified, but the CD-ROM drive could not mount it, so the game would boot with "
      "an empty drive.\n\nSelected:\n";
  t += disc;
  TessarinV4::DiscPathResolution r = TessarinV4::resolve_disc_path(fs::path(disc));
  if (!r.mount_path.empty() && r.mount_path != fs::path(disc)) t += "\nMounted as:\n" + r.mount_path.string();
  if (!r.message.empty()) t += "\n\n" + r.message;
  t += "\n\nIf this is a .cue, check that every FILE line it names exists next to it; selecting the .bin directly "
       "also works.";
  return t;
}

// The writable-state folder from --memcard-dir: relative paths are taken
// against the executable's folder; the folder is created.
bool make_state_dir(const std::string& given, const char* argv0, std::string& out) {
  fs::path p = fs::path(given);
  if (!p.is_absolute()) p = exe_dir_from_argv(argv0) / p;
  p = p.lexically_normal();
  std::error_code ec;
  fs::create_directories(p, ec);
  if (ec) {
    std::fprintf(stderr, "tessarin: cannot create --memcard-dir %s: %s\n", given.c_str(), ec.message().c_str());
    return false;
  }
  out = p.string();
  std::printf("tessarin: CLI writable-state directory = %s\n", out.c_str());
  return true;
}

void arm_traces() {
  const PsxSwitches& sw = psx_switches();
  if (sw.parity_trace) {
    const uint32_t tcb = uint32_t(sw.parity_tcb), trigger = uint32_t(sw.parity_trigger);
    uint32_t watch[6] = {0x801FEB78u, 0x8006D9ACu, 0x800CD3F8u, 0x800CD3FCu, 0x800CD404u, 0x800200F4u};
    int count = 6;
    if (!sw.parity_watch.empty()) {
      count = 0;
      const std::string& text = sw.parity_watch;
      size_t pos = 0;
      while (pos <= text.size() && count < 6) {
        const size_t comma = text.find(',', pos);
        const std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        if (!item.empty()) watch[count++] = uint32_t(std::strtoul(item.c_str(), nullptr, 0));
        if (comma == std::string::npos) break;
        pos = comma + 1;
      }
    }
    parity_trace_config(tcb, trigger, 136, 0, watch, count);
    parity_trace_arm(1);
    std::printf("tessarin: parity trace ARMED tcb=0x%08X trigger=0x%08X (%d watch)\n", tcb, trigger, count);
  }
  if (sw.parity_trace || sw.devtrace) {
    device_trace_arm(1);
    std::printf("tessarin: device-event trace ARMED\n");
  }
}

}  // namespace

const std::vector<std::string>& startup_call_log() { return s_calls; }

bool startup_apply_state_dir(const StartupArgs& args, const char* argv0, StartupValues& v) {
  if (args.has_memcard_dir) {
    if (!make_state_dir(args.memcard_dir, argv0, v.state_dir)) return false;
    // The cards then lie in the command line's folder.
    v.card_path[0].clear();
    v.card_path[1].clear();
  }
  if (v.state_dir.empty()) v.state_dir = exe_dir_from_argv(argv0).string();
  return true;
}

void startup_apply_command_line(const StartupArgs& args, StartupValues& v) {
  if (args.renderer != -1) g_video_renderer = args.renderer;
  if (args.has_window_title) v.window_title = args.window_title;
}

void frontend_report(const std::string& caption, const std::string& text, bool warning) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
  show_box(caption, text, warning);
}

void launcher_warning(const char* title, const char* message) {
  std::fprintf(stderr, "%s: %s\n", title, message);
  show_box(title, message, true);
}

std::string trim_copy(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return text.substr(b, e - b);
}

namespace {

// What the start-up steps hand on to each other.
struct Launch {
  const char* argv0 = nullptr;
  NetplayConfig net{};
  StartupArgs args;
  bool netplay = false;
  std::string game_path;
  StartupValues v;
  TessarinV4::GameConfig game;
  bool game_offers_vulkan = false;
  fs::path bios;
  std::string bios_text;
  std::string disc;
  const char* rematch = "";
  int renderer = 0;
};

int s_emu_session = 0;
std::string s_config_path;

// Line-buffered output, the hooks, the crash handlers.
void prepare_process() {
  std::setvbuf(stdout, s_stdout_buf, _IOLBF, sizeof s_stdout_buf);
  std::setvbuf(stderr, s_stderr_buf, _IOLBF, sizeof s_stderr_buf);
  install_all_hooks();
  psx_crash_trace_install_handlers();
}

// Netplay configuration, command line, headless switch.
void read_command_line(int argc, char* argv[], Launch& L) {
  psx_netplay_config_defaults(&L.net);
  psx_netplay_apply_env(&L.net);
  startup_parse_command_line(argc, argv, L.args, L.net);
  g_headless = (L.args.headless || psx_switches().headless) ? 1 : 0;
  L.netplay = L.net.enabled != 0;
}

// The game description: --game (relative to the runtime folders), else a
// game.toml found there.
void find_game_description(Launch& L) {
  if (L.args.has_game) {
    fs::path p = fs::path(L.args.game_path);
    if (p.is_absolute()) {
      L.game_path = L.args.game_path;
    } else {
      fs::path r = resolve_existing_runtime_path(L.args.game_path.c_str(), L.argv0);
      L.game_path = r.empty() ? L.args.game_path : r.string();
    }
  } else {
    fs::path r = resolve_existing_runtime_path("game.toml", L.argv0);
    if (!r.empty()) L.game_path = r.string();
  }
  s_config_path = L.game_path;
  g_active_config_path = L.game_path.empty() ? nullptr : s_config_path.c_str();
}

// Defaults, then game.toml, settings.toml, the values mods own, the
// environment, the writable-state folder and the game options.
bool load_configuration(Launch& L) {
  handover_reset_globals();
  StartupValues& v = L.v;
  v.bios_path = L.args.bios_path;
  v.bios_given = L.args.bios_given;
  if (!L.game_path.empty()) {
    try {
      note("load_game_config");
      L.game = TessarinV4::load_game_config(fs::path(L.game_path));
      handover_game_config(L.game, v);
      L.game_offers_vulkan = L.game.runtime.offer_vulkan || L.game.offer_vulkan;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "tessarin: failed to load --game %s: %s\n", L.game_path.c_str(), e.what());
      return false;
    }
  } else {
    handover_no_game(v);
  }

  note("load_user_settings");
  handover_user_settings(exe_dir_from_argv(L.argv0) / "settings.toml", v, L.args.has_disc, L.game_offers_vulkan,
                         v.game_loaded ? &L.game : nullptr);
  handover_mod_owned_and_env();

  if (!startup_apply_state_dir(L.args, L.argv0, v)) return false;
  if (v.game_loaded) handover_game_options(fs::path(L.game_path), v);
  return true;
}

void initialize_mods(const Launch& L) {
  std::string error;
  note("mod_runtime_initialize");
  if (!TessarinV4::mod_runtime_initialize((exe_dir_from_argv(L.argv0) / "mods").string(), L.v.game_id,
                                          L.v.entry_pc, L.v.exe_path.string(), error))
    std::fprintf(stderr, "tessarin: mods unavailable: %s\n", error.c_str());
}

// The overlay cache's start-up work, on a thread of its own.
bool bootstrap_overlay_cache(const Launch& L) {
  const StartupValues& v = L.v;
  if (!v.overlay_cache) return true;
  OverlayBootstrapConfig oc;
  oc.project_root = v.overlay_project_root;
  oc.native_block = v.overlay_native_block;
  oc.codegen_hash = v.overlay_codegen_hash;
  oc.backend = v.overlay_backend;
  oc.compile_cmd = v.overlay_cmd;
  oc.compile_cmd_tcc = v.overlay_cmd_tcc;
  oc.has_compile_cmd = v.overlay_has_cmd;
  oc.has_compile_cmd_tcc = v.overlay_has_cmd_tcc;
  oc.capture_dir = v.overlay_capture_dir;
  oc.capture_history = v.overlay_capture_history;
  oc.program_path = L.argv0 ? L.argv0 : "";
  oc.game_id = v.game_id;
  oc.game_toml = L.game_path;
  std::exception_ptr failure;
  note("overlay_bootstrap");
  std::thread worker([&] {
    platform_thread_crash_setup();
    try {
      overlay_bootstrap(oc);
    } catch (...) {
      failure = std::current_exception();
    }
    platform_thread_crash_teardown();
  });
  worker.join();
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "tessarin: overlay cache init failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "tessarin: overlay cache init failed: unknown error\n");
    }
    return false;
  }
  return true;
}

// Commits the mod selection (or drops it for netplay).
bool commit_mods(const Launch& L) {
  std::string error;
  if (L.netplay) {
    note("mod_runtime_clear_for_netplay");
    if (!TessarinV4::mod_runtime_clear_for_netplay(error)) {
      std::fprintf(stderr, "tessarin: cannot clear mods for netplay: %s\n", error.c_str());
      return false;
    }
  } else {
    note("mod_runtime_commit");
    if (!TessarinV4::mod_runtime_commit(L.v.disc_path, error)) {
      std::fprintf(stderr, "tessarin: cannot launch with selected mods: %s\n", error.c_str());
      return false;
    }
  }
  return true;
}

void activate_plugins(Launch& L) {
  handover_plugins_before();
  note("mod_runtime_activate_plugins");
  mod_runtime_activate_plugins();
  handover_plugins_after(L.v, L.netplay);
  text_xlate_set_language(L.v.language.c_str());
}

bool resolve_bios(Launch& L) {
  note("resolve_bios_for_runtime");
  L.bios = resolve_bios_for_runtime(L.v.bios_path.c_str(), L.argv0, L.v.bios_given);
  if (L.bios.empty()) {
    std::fprintf(stderr, "tessarin: no BIOS selected; exiting.\n");
    return false;
  }
  return true;
}

// The chosen image, or the private copy an active mod plan derived from it.
bool resolve_disc(Launch& L) {
  const StartupValues& v = L.v;
  if (L.args.has_disc || v.game_loaded || !v.disc_path.empty()) {
    note("resolve_disc_for_runtime");
    L.disc = resolve_disc_for_runtime(fs::path(v.disc_path), L.args.has_disc ? L.args.disc_path.c_str() : nullptr,
                                      v.game_id, L.argv0)
                 .string();
    if (v.game_loaded && L.disc.empty()) {
      std::fprintf(stderr, "tessarin: no disc image selected; exiting.\n");
      return false;
    }
    // Without a game description the BIOS runs with an empty drive instead;
    // the player is told which disc that replaces.
    const std::string& asked = L.args.has_disc ? L.args.disc_path : v.disc_path;
    if (L.disc.empty() && !asked.empty())
      std::fprintf(stderr, "tessarin: the disc image %s could not be opened; the BIOS starts with an empty drive\n",
                   asked.c_str());
  }
  const std::string derived = TessarinV4::mod_runtime_effective_disc_path();
  if (!derived.empty()) {
    std::printf("tessarin: stock disc remains %s; mounting private mod cache %s\n", L.disc.c_str(), derived.c_str());
    L.disc = derived;
  }
  return true;
}

// A fresh boot: the run's counters start over, and the image must be one the
// BIOS code was compiled from.
bool begin_fresh_boot(Launch& L) {
  ++s_emu_session;
  L.rematch = s_emu_session >= 2 ? " (rematch)" : "";
  L.bios_text = L.bios.string();
  std::printf("tessarin runtime: loading BIOS from %s%s\n", L.bios_text.c_str(), L.rematch);
  // The guest clock and the run's counters start over when the machine is built.
  starvation_ring_reset();
  presentation_reset_run_state();
  host_frame_reset_run_state();
  gpu_vblank_clear_deferred_present();
  psx_netplay_cold_reset();

  note("validate_bios_for_launch");
  if (!validate_bios_for_launch(L.bios)) {
    std::fprintf(stderr, "tessarin: BIOS activate failed for %s%s\n", L.bios_text.c_str(), L.rematch);
    return false;
  }
  if (!psx_bios_image_digests_known(&psx_bios_image)) {
    uint32_t crc = 0;
    bios_backend_for_file(L.bios, &crc, nullptr);
    std::fprintf(stderr,
                 "tessarin: this build was configured without the digests of the %s BIOS image, so the identity of %s "
                 "(CRC32 %08X) could not be checked; it boots, and hand-written BIOS code runs natively only once "
                 "verified against it\n",
                 psx_bios_image.id ? psx_bios_image.id : "?", L.bios_text.c_str(), crc);
  }
  if (s_emu_session >= 2) {
    std::printf("tessarin: rematch BIOS activated id=%s bundled=%d deliver_event_ret=0x%x shell_entry=0x%x\n",
                psx_bios_image.id ? psx_bios_image.id : "?", int(psx_bios_image.bundled),
                psx_bios_image.deliver_event_ret, psx_bios_image.shell_entry_phys);
    std::fflush(stdout);
  }
  return true;
}

// The machine: the renderer is chosen first, since the GPU starts on it.
void build_machine(Launch& L) {
  L.renderer = g_video_renderer;
  if (L.renderer == 2) {
    std::printf("tessarin: Vulkan renderer is not available in this build (PSX_ENABLE_VULKAN=OFF); using OpenGL "
                "instead.\n");
    L.renderer = g_video_renderer = 1;
  }
  gl_renderer_set_cpu_auth_dual(0);
  int backend = L.renderer == 1 ? 1 : 0;
  if (L.netplay) {
    if (L.renderer == 1) {
      g_gl_fbo_present = 1;
      gl_renderer_set_cpu_auth_dual(1);
      std::printf("tessarin: netplay \xE2\x80\x94 dual-raster (SW@1x CPU-auth + OpenGL present quality; no FBO "
                  "readback)\n");
      std::printf("tessarin: renderer backend requested: opengl (netplay dual-raster)\n");
    } else {
      backend = 0;
      std::printf("tessarin: renderer backend requested: software (netplay sim)\n");
    }
  } else {
    std::printf("tessarin: renderer backend requested: %s\n", renderer_word(L.renderer));
  }
  MachineConfig machine;
  machine.bios_path = L.bios_text.c_str();
  machine.renderer = backend;
  machine.spu_high_quality = g_audio_spu_hq != 0;
  machine.disc_path = L.disc.empty() ? nullptr : L.disc.c_str();
  note("machine_build");
  machine_build(machine, nullptr);
  if (g_audio_spu_hq) std::printf("tessarin: SPU float-shadow enabled (verified-enhancement)\n");
}

// Presentation settings of the renderer the machine started.
void apply_presentation_settings(const Launch& L) {
  const int requested_scale = g_video_scale;
  g_video_scale = std::clamp(g_video_scale, 1, 4);
  if (!L.netplay) {
    gr_set_scale(g_video_scale);
  } else if (L.renderer == 1 && gl_renderer_cpu_auth_dual()) {
    gr_set_scale(g_video_scale);
    if (g_video_scale >= 2)
      std::printf("tessarin: netplay GL present supersampling %dx (SW authority stays 1x)\n", g_video_scale);
  } else {
    gr_set_scale(1);
    if (g_video_scale >= 2)
      std::printf("tessarin: netplay sim supersampling clamped to 1x (settings %dx kept for offline)\n", g_video_scale);
  }
  g_video_scale = gr_scale();
  gr_set_texture_filter(g_video_texfilter);
  const PsxSwitches& sw = psx_switches();
  if (sw.geometry_correction) g_video_geometry_correction = *sw.geometry_correction;
  if (sw.perspective_texturing) g_video_perspective_texturing = *sw.perspective_texturing;
  if (sw.pgxp_cpu_mode) g_video_pgxp_cpu_mode = *sw.pgxp_cpu_mode;
  gte_geometry_correction_set(g_video_geometry_correction);
  gpu_texture_correction_set(g_video_perspective_texturing);
  pgxp_set_cpu_mode(g_video_pgxp_cpu_mode);
  pgxp_set_tolerance(g_video_pgxp_tolerance);
  if (sw.scanlines) g_video_scanlines = *sw.scanlines ? 1 : 0;
  if (sw.scanline_strength) g_video_scanline_strength = float(*sw.scanline_strength);
  gl_renderer_set_scanlines(g_video_scanlines, g_video_scanline_strength);
  if (g_video_geometry_correction || g_video_perspective_texturing)
    std::printf("tessarin: geometry correction %s, perspective texturing %s%s\n",
                g_video_geometry_correction ? "on" : "off", g_video_perspective_texturing ? "on" : "off",
                g_video_geometry_correction && requested_scale < 2 ? " (needs [video] supersampling >= 2 to be visible)"
                                                                   : "");
  gl_renderer_set_display_aspect(g_video_aspect_num, g_video_aspect_den);
  if (g_video_aspect_num * 3 != g_video_aspect_den * 4) {
    g_ws_engaged = 0;
    std::printf("tessarin: widescreen %d:%d (%s%s%s; engages at game entry)\n", g_video_aspect_num, g_video_aspect_den,
                g_ws_native_wide ? "native-wide, present 1:1" : "GTE X-squash + stretched present",
                g_ws_anchor_addr ? " + sprite tags" : "", g_ws_hud_sprt ? " + HUD squash" : "");
  }
  gpu_set_screen_kind(g_video_screen);
  if (g_video_scale >= 2 || g_video_texfilter)
    std::printf("tessarin: supersampling %dx (antialiasing %s, texture filter %s)\n", g_video_scale,
                g_video_aa ? "on" : "off", g_video_texfilter ? "bilinear" : "nearest");
  if (g_video_screen != 0)
    std::printf("tessarin: screen-colour model %s\n", g_video_screen == 1   ? "crt"
                                                      : g_video_screen == 2 ? "composite"
                                                                            : "trinitron");
}

// Players and ports, the mounted disc and what rides on it (warm routes,
// region, text guard, hand-written code, disc speed), the memory cards.
bool prepare_devices(const Launch& L) {
  const StartupValues& v = L.v;
  const std::string& disc = L.disc;
  note("players_and_ports");
  handover_players_and_ports(v, L.netplay);
  if (!disc.empty() && !cdrom_has_disc()) {
    launcher_warning("Disc Could Not Be Mounted", unmounted_disc_text(disc).c_str());
    return false;
  }
  for (const auto& route : v.warm_routes) {
    cdrom_register_warm_route(route.arm_lba, route.lbas.data(), int(route.lbas.size()),
                              int(route.instant_max_per_frame));
    std::printf("tessarin: warm CD route armed at LBA %d (%zu entries, %d sectors/frame)\n", int(route.arm_lba),
                route.lbas.size(), int(route.instant_max_per_frame));
  }
  if (!disc.empty()) {
    TessarinV4::DiscIdentity id =
        TessarinV4::identify_disc(fs::path(disc), v.game_id, v.disc_crc, v.has_disc_crc, v.has_disc_crc, nullptr);
    if (id.region == "PAL") {
      vblank_cycles = 677376u;
      g_frame_period_ms = g_guest_frame_period_ms = 20.0;
    }
    if (!id.region.empty()) std::printf("tessarin: disc region %s (serial %s)\n", id.region.c_str(), id.boot_serial.c_str());
  }
  if (v.game_loaded) arm_text_image_guard(v.exe_path.string().c_str(), v.load_address, disc.c_str());
  machine_install_handwritten(fs::path(v.state_dir) / "handwritten_refused.txt",
                              platform_report_path("handwritten_refusals.txt"));
  mod_runtime_enable_disc_patches();
  int speed = disc_speed_from_text(v);
  if (g_mod_disc_speed_divisor >= 0) speed = g_mod_disc_speed_divisor;
  cdrom_set_game_speed(speed);
  const int budget = g_mod_disc_instant_rate >= 1 ? g_mod_disc_instant_rate : v.instant_budget;
  if (budget >= 1) cdrom_set_instant_rate(budget);
  if (speed != 1)
    std::printf("tessarin: disc speed divisor=%d (applied post-BIOS, instant budget %d/frame)\n", speed,
                cdrom_get_instant_rate());
  note("memcard_init_slots");
  memcard_slot_config cards[2] = {
      {v.card_path[0].empty() ? nullptr : v.card_path[0].c_str(), v.card_enabled[0] ? 1 : 0},
      {v.card_path[1].empty() ? nullptr : v.card_path[1].c_str(), v.card_enabled[1] ? 1 : 0}};
  memcard_init_slots(v.state_dir.c_str(), cards);
  return true;
}

// Once per process: flush cards and options at exit, start the heartbeat.
void register_process_exit_work() {
  if (s_emu_session != 1) return;
  std::atexit(memcard_flush_all);
  std::atexit(game_options_save_now);
  freeze_heartbeat_start("psx-runtime");
}

// Netplay starts only on a verified disc and a bind address.
bool start_netplay(Launch& L) {
  note("netplay_start");
  NetplayConfig& net = L.net;
  const std::string& disc = L.disc;
  if (!disc.empty()) {
    TessarinV4::NetplayDiscExpect expect = g_netplay_disc_expect;
    auto fp = g_disc_netplay_fps.find(uppercase_ascii(fs::path(disc).stem().string()));
    if (fp != g_disc_netplay_fps.end()) expect.required_fp = fp->second;
    TessarinV4::DiscIdentity id = TessarinV4::identify_disc(
        fs::path(disc), expected_serial_for_disc(fs::path(disc), L.v.game_id), L.v.disc_crc, L.v.has_disc_crc,
        L.v.has_disc_crc, &expect);
    g_session_disc_fp = id.toc_fingerprint;
    if (!id.netplay_ok || id.toc_fingerprint.empty()) {
      std::fprintf(stderr, "tessarin: netplay refused \xE2\x80\x94 disc mount not valid for online (%s)\n",
                   id.netplay_message.empty() ? "TOC fingerprint missing or policy failed"
                                              : id.netplay_message.c_str());
      return false;
    }
  } else {
    std::fprintf(stderr, "tessarin: netplay refused \xE2\x80\x94 no verified disc TOC fingerprint (mount the "
                         "supported .cue dump)\n");
    return false;
  }
  if (net.bind[0] == '\0') {
    std::fprintf(stderr, "tessarin: netplay refused \xE2\x80\x94 empty bind (bind='%s' peer='%s' session=%u)\n",
                 net.bind, net.peer, net.session_id);
    return false;
  }
  net.slots = 2;
  const int rc = psx_netplay_start(&net);
  if (rc != 0) {
    std::fprintf(stderr,
                 "tessarin: netplay start failed (%d) \xE2\x80\x94 built without tessarin-net, or bind/peer invalid "
                 "(slot=%d bind=%s peer=%s)\n",
                 rc, net.slot, net.bind, net.peer);
    return false;
  }
  return true;
}

// BIOS shortcuts: the kernel-call tier and the boot skip, where the image
// has the anchors for them.
void configure_bios_shortcuts(const StartupValues& v) {
  const bool wanted = psx_switches().bios_hle.value_or(v.bios_hle);
  const bool keep_intro = psx_switches().bios_hle_keep_intro.value_or(v.bios_hle_keep_intro);
  PsxBiosHlePlan plan{};
  psx_bios_hle_plan(&plan, wanted, keep_intro, v.fast_boot, psx_bios_image.deliver_event_ret != 0,
                    psx_bios_image.shell_entry_phys != 0, v.entry_pc != 0);
  const char* image_name = psx_bios_image.id ? psx_bios_image.id : "?";
  if (plan.call_refused)
    std::printf("tessarin: bios_hle kernel-call tier unavailable on %s (no DeliverEvent anchor); kernel calls stay "
                "LLE\n",
                image_name);
  if (plan.boot_skip_refused)
    std::printf("tessarin: BIOS boot-skip unavailable on %s (no shell entry anchor); playing the real intro\n",
                image_name);
  psx_bios_hle_configure(plan.call_on, plan.boot_skip_on);
  std::printf("tessarin: bios_backend=%s  bios_boot=%s  image=%s\n", psx_bios_hle_backend_name(),
              psx_bios_hle_boot_skip_enabled() ? "HLE (shell skipped)" : "LLE (real intro)", image_name);
}

// Host hotkeys: config.ini beside the executable, else in the working folder.
void load_host_hotkeys(const char* argv0) {
  std::error_code ec;
  const fs::path beside = exe_dir_from_argv(argv0) / "config.ini";
  if (fs::is_regular_file(beside, ec)) host_keymap_load(beside.string().c_str());
  else if (fs::is_regular_file("config.ini", ec)) host_keymap_load("config.ini");
  else host_keymap_load(nullptr);
}

// Save states and rewind (with a game description only).
void configure_save_states(const StartupValues& v) {
  if (v.entry_pc == 0) return;
  const PsxBiosBackend* shipped = psx_bios_bundled();
  const char* tag = (psx_bios_active && psx_bios_active == shipped) ? "vedodazu" : "scph1001";
  const uint32_t legacy = shipped && shipped->image ? shipped->image->image_wordsum : 0;
  savestate_set_disc_scope(v.discs.size() >= 2 ? uint32_t(v.disc_index) : 0);
  savestate_configure(v.state_dir.c_str(), memory_get_bios_checksum(), v.entry_pc, tag, legacy);
  psx_rewind_set_enabled();
  psx_rewind_set_depth();
  psx_rewind_set_interval();
  psx_rewind_configure();
  if (psx_switches().load_slot) {
    const int slot = int(*psx_switches().load_slot);
    if (psx_netplay_active())
      std::printf("tessarin: PSX_LOAD_SLOT=%d ignored (use the save-state menu after netplay starts)\n", slot);
    else if (savestate_request_load(slot))
      std::printf("tessarin: PSX_LOAD_SLOT=%d staged\n", slot);
  }
}

// The services that hold the CPU context: netplay, the debug server (only on
// request, and only on the loopback interface), the self-check.
void register_cpu_context(CPUState& ctx, const Launch& L) {
  psx_netplay_bind_guest_saves();
  debug_server_set_cpu(&ctx);
  if (L.args.debug_port > 0) {
    debug_server_set_quit_handler([] { host_quit("tcp_quit"); });
    debug_server_init(L.args.debug_port);
  }
  psx_netplay_bind_cpu(&ctx);
  psx_selfcheck_init(&ctx, memory_get_bios_checksum(), L.v.entry_pc);
}

void announce_run(const CPUState& ctx) {
  std::printf("tessarin runtime: executing from PC=0x%08X\n", ctx.pc);
  std::printf("tessarin: thread scheduler = %s (PSX_HLE_SCHEDULER)\n",
              psx_hle_scheduler_enabled() ? "HLE (deterministic TCB)" : "LLE (host fibers)");
  std::fflush(stdout);
}

// The exit path after the guest run: the exit trace, the run's report, the
// shutdown. Returns the process status.
int finish_run(CPUState& ctx) {
  note("write_exit_trace");
  write_exit_trace(ctx, platform_report_path("psx_cps_exit_trace.json"));
  if (psx_switches().exit_halt)
    psx_fatal_halt("top-level dispatch returned PC=0 (abnormal boot exit \xE2\x80\x94 inspect live)");
  std::printf("tessarin runtime: execution completed, PC=0x%08X\n", ctx.pc);
  std::printf("tessarin runtime: [slice diag] slice_fired=%llu slice_irq_taken=%llu dirty_insns=%llu exit_pc=0x%08X "
              "reason=%u iter=%u dispatchable=%u dirty=%u in_text=%u want=%u\n",
              (unsigned long long)g_slice_fired, (unsigned long long)g_slice_irq_taken,
              (unsigned long long)g_dirty_ram_insns_run, g_slice_exit_pc, unsigned(g_slice_exit_reason),
              unsigned(g_slice_exit_iter), unsigned(g_slice_exit_dispatchable), unsigned(g_slice_exit_dirty),
              unsigned(g_slice_exit_in_text), unsigned(g_slice_exit_want));
  note("shutdown_runtime");
  shutdown_runtime();
  // A save that could not be written is not a clean end.
  const int status = run_exit_status();
  host_teardown();
  return status;
}

}  // namespace

extern "C" int SDL_main(int argc, char* argv[]) {
  s_calls.clear();
  Launch L;
  L.argv0 = argc > 0 ? argv[0] : nullptr;
  prepare_process();
  read_command_line(argc, argv, L);
  find_game_description(L);
  if (!load_configuration(L)) return 1;
  initialize_mods(L);
  if (!bootstrap_overlay_cache(L)) return 1;
  if (!commit_mods(L)) return 1;
  activate_plugins(L);
  // Command line over the configuration.
  startup_apply_command_line(L.args, L.v);
  if (!resolve_bios(L) || !resolve_disc(L)) return 1;
  if (!begin_fresh_boot(L)) return 1;
  build_machine(L);
  apply_presentation_settings(L);
  if (!prepare_devices(L)) return 1;
  register_process_exit_work();
  // The game counts as started once its entry point is dispatched.
  if (L.v.entry_pc != 0) fntrace_set_game_range(L.v.entry_pc, 0);

  // Host side; the vblank callback runs in both modes.
  note("host_setup");
  if (!host_setup(L.argv0, L.v)) return 1;
  gpu_set_vblank_callback(sdl_vblank_present);
  if (L.netplay && !start_netplay(L)) return 1;

  note("cpu_state");
  CPUState ctx;
  machine_attach_cpu(&ctx);
  configure_bios_shortcuts(L.v);
  // Reset vector, BEV set (already so in the context's start-up values).
  ctx.pc = 0xBFC00000u;
  ctx.cop0[PSX_COP0_SR] = 0x00400000u;
  load_host_hotkeys(L.argv0);
  configure_save_states(L.v);
  register_cpu_context(ctx, L);
  announce_run(ctx);
  arm_traces();

  // The guest run; then the exit path.
  note("psx_scheduler_run");
  psx_scheduler_run(&ctx);
  return finish_run(ctx);
}
