// Time to load a complete game.toml of about 20 KB (target: at most 20 ms), and
// to read the worst files the TOML readers still accept: each shape below fills
// the size limit with lines at the length limit in the way that costs the TOML
// library most per byte (target: any accepted file under 100 ms).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include "config/config_loader.h"
#include "config/toml_access.h"
#include "config/toml_bounds.h"

namespace fs = std::filesystem;

namespace {

std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\"0x%08X\"", v);
  return buf;
}

std::string hex_list(uint32_t base, int n, uint32_t step) {
  std::string s = "[";
  for (int i = 0; i < n; i++) s += (i ? ", " : "") + hex(base + uint32_t(i) * step);
  return s + "]";
}

// A description with every block filled the way a real game's would be.
std::string full_game_toml() {
  std::string t;
  t += "[game]\nname = \"Vantor\"\nid = \"QRTV-51806\"\nregion = \"NTSC-U\"\nplayers = 2\nexe = \"bin/GAME.BIN\"\n";
  t += "load_address = \"0x80010000\"\nentry_pc = \"0x80010000\"\ntext_size = \"0x8F000\"\nstack_base = \"0x801FFFF0\"\n";
  t += "discs = [\"disc/vantor.cue\"]\ndisc_serials = [\"QRTV-51806\"]\ndisc_crc = \"0x1234ABCD\"\n";
  t += "disc_sha1 = \"0123456789ABCDEF0123456789ABCDEF01234567\"\n\n";
  t += "[netplay]\nrequire_cue = true\nrequired_tracks = 2\nrequired_leadout_lba = 250000\n";
  t += "required_disc_fp = \"ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789\"\n";
  t += "local_viewport = \"vertical_split\"\nlocal_viewport_aspect = \"16:9\"\n\n";
  t += "[recompiler]\nseeds = \"seeds.txt\"\nbios_thunks = \"bios_thunks.toml\"\nbios_config = \"bios.toml\"\n";
  t += "out_dir = \"generated\"\nstrict = true\ndiscovery = \"whole-image\"\n";
  t += "mod_function_entry_funcs = " + hex_list(0x80020000, 40, 0x40) + "\n";
  t += "hot_funcs = " + hex_list(0x80030000, 60, 0x20) + "\nload_charge_batch = true\n";
  for (int i = 0; i < 60; i++) {
    t += "\n[[recompiler.patch]]\nid = \"patch_" + std::to_string(i) + "\"\naddress = " + hex(0x80040000 + i * 8) +
         "\nexpected = " + hex(0x8C820000 + i) + "\nreplacement = " + hex(0x00000000) + "\nnote = \"nop the load\"\n";
  }
  t += "\n[data_shards]\nfuncs = " + hex_list(0x80050000, 20, 0x10) + "\n";
  t += "\n[load_accel.vsync_query]\nfunc = \"0x80060000\"\ncounter_addr = \"0x800A0000\"\ngpustat_ptr_addr = \"0x800A0004\"\n";
  t += "timer1_ptr_addr = \"0x800A0008\"\ntimer1_cache_addr = \"0x800A000C\"\n";
  t += "event_horizon_sites = " + hex_list(0x80061000, 16, 8) + "\nevent_horizon_any = true\n";
  t += "\n[widescreen]\nsprite_tag_funcs = " + hex_list(0x80070000, 12, 0x40) + "\nsprite_anchor_addr = \"0x800B0000\"\n";
  t += "hud_sprt_squash = true\ngte_game_mode = true\ngameplay_state_addr = \"0x800B1000\"\n";
  t += "gameplay_state_values = [\"0x3\", \"0x4\", \"0x5\"]\nnw_left_hud_packet_lo = \"0x10\"\nnw_left_hud_packet_hi = \"0x40\"\n";
  t += "nw_textured_edge_scale = 150\n";
  for (int i = 0; i < 20; i++)
    t += "\n[[widescreen.signed_x_bound]]\naddress = " + hex(0x80080000 + i * 4) + "\nexpected = " + hex(0x3C020000 + i) + "\n";
  t += "\n[widescreen.cull]\n";
  for (const char* k : {"bias_sites", "range_sites", "a1_sites", "screen_x_sites", "slti_sites", "depth_sites"})
    t += std::string(k) + " = " + hex_list(0x80090000, 12, 4) + "\n";
  t += "guard_pixels = 16\nactivation_guard_pixels = 8\nscreen_w_imms = [\"0x140\", \"0x141\"]\nauto_screen_x = true\n";
  for (int i = 0; i < 40; i++)
    t += "\n[[widescreen.cull.keep]]\naddress = " + hex(0x800A1000 + i * 4) + "\nexpected = \"0x0085102A\"\nresult = 1\n";
  for (int i = 0; i < 30; i++)
    t += "\n[[widescreen.cull.angle]]\naddress = " + hex(0x800A2000 + i * 4) + "\nexpected = \"0x24020100\"\n";
  t += "\n[widescreen.cull.aspect_cone]\nforward_addr = \"0x800A3000\"\nobject_type_offset = 4\nobject_reg = 4\nx_reg = 5\n";
  t += "z_reg = 6\ny_reg = 7\nhysteresis_pixels = 4\nqueue_reserve = 2\n";
  t += "queue_count_addrs = [\"0x800A3010\", \"0x800A3012\", \"0x800A3014\"]\nqueue_capacities = [32, 32, 16]\n";
  t += "queue_type_masks = [\"0x1\", \"0x2\", \"0x4\"]\n";
  for (int i = 0; i < 20; i++)
    t += "\n[[widescreen.cull.aspect_cone.sites]]\naddress = " + hex(0x800A4000 + i * 4) + "\nexpected = \"0x28A20100\"\n";
  t += "\n[widescreen.bg2d]\ncount_site = \"0x800A5000\"\nring_cols = 64\npacket_cap = 2000\ninit_func = \"0x800A5100\"\n";
  t += "\n[widescreen.backdrop]\nx_sites = " + hex_list(0x800A6000, 10, 4) + "\n";
  t += "\n[widescreen.dome]\ncall_sites = " + hex_list(0x800A7000, 10, 4) + "\n";
  t += "\n[localization]\ndefault = \"en\"\nlanguages = [{code = \"en\", label = \"English\"}, {code = \"fr\", label = \"Francais\"}]\n";
  t += "\n[runtime]\ndebug_port = 4370\nwindow_title = \"Vantor Recompiled\"\ncontroller = \"dualshock\"\n";
  t += "memcard_dir = \"cards\"\ndisc_speed = \"2x\"\noverlay_cache = true\noverlay_region_floor = \"0x80098000\"\n";
  t += "overlay_native_block = " + hex_list(0x800B2000, 8, 4) + "\n";
  for (int i = 0; i < 16; i++)
    t += "\n[[runtime.warm_cd_routes]]\narm_lba = " + std::to_string(1000 + i) + "\nlbas = [2000, 2001, 2002, 2003]\n";
  t += "\n[tolvane_timing]\nmode = \"medium\"\nextra_early = 4\nextra_late = 6\n";
  t += "\n[video]\nsupersampling = 2\nwindow_width = 1280\nrenderer = \"opengl\"\ncrt_filter = \"crt\"\n";
  t += "scanline_strength = 0.4\nvsync = \"on\"\naspect_ratio = \"16:9\"\n";
  t += "\n[audio]\nbuffer_ms = 120\nspu_hq = true\n\n[controller]\ndefault_mode = \"analog\"\ndeadzone = 3000\n";
  return t;
}

void BM_LoadGameToml(benchmark::State& state) {
  fs::path dir = fs::temp_directory_path() / ("tessarin_bench_config_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / ".git");
  const std::string text = full_game_toml();
  std::ofstream(dir / "game.toml", std::ios::binary) << text;
  for (auto _ : state) {
    TessarinV4::GameConfig c = TessarinV4::load_game_config(dir / "game.toml");
    benchmark::DoNotOptimize(c.patches.data());
  }
  state.counters["bytes"] = double(text.size());
  fs::remove_all(dir);
}
BENCHMARK(BM_LoadGameToml)->Unit(benchmark::kMillisecond);

// Lines made by `line(i)` until the next one would pass the size limit.
std::string fill(const std::function<std::string(int)>& line, size_t reserve = 0) {
  const TessarinV4::TomlLimits limits;
  std::string t;
  for (int i = 0;; ++i) {
    const std::string l = line(i);
    if (t.size() + l.size() + reserve > limits.max_file_bytes) return t;
    t += l;
  }
}

// "kN = [e,e,...,e]" as long as a line may be.
std::string packed(int i, const std::string& element) {
  const TessarinV4::TomlLimits limits;
  std::string l = "k" + std::to_string(i) + " = [";
  while (l.size() + 2 * element.size() + 2 <= limits.max_line_bytes) l += element + ",";
  return l + element + "]\n";
}

std::string nested(int i, const char* open, const char* inner, const char* close) {
  const TessarinV4::TomlLimits limits;
  std::string l = "k" + std::to_string(i) + " = ";
  for (uint32_t d = 0; d < limits.max_depth; ++d) l += open;
  l += inner;
  for (uint32_t d = 0; d < limits.max_depth; ++d) l += close;
  return l + "\n";
}

std::string worst_shape(int64_t shape, std::string& name) {
  const TessarinV4::TomlLimits limits;
  switch (shape) {
    case 0:
      name = "inline tables on full lines";
      return fill([](int i) { return packed(i, "{a=1}"); });
    case 1:
      name = "nested inline tables";
      return fill([](int i) { return nested(i, "{a=", "1", "}"); });
    case 2:
      name = "nested arrays";
      return fill([](int i) { return nested(i, "[", "", "]"); });
    case 3:
      name = "integers on full lines";
      return fill([](int i) { return packed(i, "1"); });
    case 4:
      name = "empty strings on full lines";
      return fill([](int i) { return packed(i, "\"\""); });
    case 5:
      name = "dotted keys of the most parts";
      return fill([&](int i) {
        std::string k;
        for (uint32_t p = 1; p < limits.max_key_parts; ++p) k += "a.";
        return k + "b" + std::to_string(i) + "=1\n";
      });
    case 6:
      name = "table headers";
      return fill([](int i) { return "[t" + std::to_string(i) + "]\n"; });
    case 7:
      name = "arrays of tables";
      return fill([](int) { return std::string("[[t]]\n"); });
    default:
      name = "arrays of the most entries";
      return fill([&](int i) {
        const int per = int(limits.max_items);
        if (i % per == 0) return std::string(i ? "]\n" : "") + "k" + std::to_string(i) + " = [\n";
        return std::string("1,\n");
      }, 2) + "]\n";
  }
}

void BM_WorstAcceptedToml(benchmark::State& state) {
  std::string name;
  const std::string text = worst_shape(state.range(0), name);
  state.SetLabel(name);
  const std::string refused = TessarinV4::toml_check_bounds(text);
  if (!refused.empty() || text.size() > TessarinV4::TomlLimits{}.max_file_bytes) {
    state.SkipWithError(("the shape is not accepted: " + refused).c_str());
    return;
  }
  fs::path dir = fs::temp_directory_path() / ("tessarin_bench_config_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "worst.toml", std::ios::binary) << text;
  for (auto _ : state) {
    toml::value v = TessarinV4::toml_access::parse_file(dir / "worst.toml");
    benchmark::DoNotOptimize(&v);
  }
  state.counters["bytes"] = double(text.size());
  fs::remove_all(dir);
}
BENCHMARK(BM_WorstAcceptedToml)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

}  // namespace
