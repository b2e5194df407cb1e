// The configuration readers on files a user (or a damaged disk) could give
// them: game.toml (with the PS-X EXE it names), settings.toml,
// game_options.toml, the persisted options file, the BIOS profile, and the
// front end's input files read at every start: input.ini (controller
// mapping), keybinds.ini (keyboard bindings) and config.ini (hotkeys). A
// refusal is an exception derived from std::exception; nothing else may
// leave a reader.
//
// Inputs nested deeper than 64 brackets or braces, or with a line longer than
// 4096 bytes, are skipped: the TOML library recurses per level and slows down
// on very long lines, and the readers' own bounds for both are being added in
// front of it (issue 40).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "config/config_loader.h"
#include "config/game_options.h"
#include "frontend/host_input.h"
#include "frontend/input_config.h"
#include "frontend/keybinds.h"
#include "tools/fuzz/device_ops.h"
#include "tools/fuzz/harness.h"

namespace {

constexpr int kMaxDepth = 64;
constexpr size_t kMaxLine = 4096;

// Deepest nesting of brackets and braces outside strings, and longest line.
bool within_reader_bounds(const std::string& text) {
  int depth = 0, deepest = 0;
  size_t line = 0, longest = 0;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    line = c == '\n' ? 0 : line + 1;
    longest = line > longest ? line : longest;
    if (quote) {
      if (c == '\\' && quote == '"') ++i;
      else if (c == quote || c == '\n') quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') quote = c;
    else if (c == '[' || c == '{') deepest = ++depth > deepest ? depth : deepest;
    else if ((c == ']' || c == '}') && depth > 0) --depth;
    else if (c == '#')
      while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
  }
  return deepest <= kMaxDepth && longest <= kMaxLine;
}

void put(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || (size && std::fwrite(data, 1, size, f) != size)) {
    std::perror("fuzz: config file");
    std::abort();
  }
  std::fclose(f);
}

enum Kind : uint32_t {
  kGame,
  kSettings,
  kOptionsToml,
  kOptionsFile,
  kBiosProfile,
  kInputIni,
  kKeybindsIni,
  kConfigIni,
  kKinds
};

void read_one(Kind kind, const std::string& path) {
  switch (kind) {
    case kGame: {
      const TessarinV4::GameConfig c = TessarinV4::load_game_config(path);
      TessarinV4::overlay_codegen_config_hash(c);
      break;
    }
    case kSettings: TessarinV4::load_user_settings(path); break;
    case kOptionsToml: TessarinV4::load_game_options(path); break;
    case kOptionsFile: {
      static const uint32_t addrs[3] = {0x80100000u, 0x80100002u, 0x80100004u};
      static const uint8_t sizes[3] = {1, 2, 1};
      static const char* const names[3] = {"volume", "language", "difficulty"};
      static const int64_t mins[3] = {0, 0, -5}, maxs[3] = {127, 4, 5};
      game_options_configure(path.c_str(), addrs, sizes, names, mins, maxs, 3);
      for (uint32_t a : addrs) psx_game_option_store(a, 0x55);
      char json[512];
      game_options_debug_json(json, sizeof json);
      break;
    }
    case kBiosProfile: TessarinV4::load_bios_config(path); break;
    case kInputIni: {
      input_config_load_path(path);
      // What the pad sampling reads of the maps.
      size_t sources = 0;
      for (const PsxButtonMap& m : controller_map) sources += m.sources.size();
      for (const auto& [guid, map] : controller_maps_by_guid)
        for (const PsxButtonMap& m : map) sources += m.sources.size() + (m.name ? std::strlen(m.name) : 0);
      (void)sources;
      break;
    }
    case kKeybindsIni: {
      psx_keybinds_init_path(path);
      static uint8_t keys[512];
      for (size_t i = 0; i < sizeof keys; ++i) keys[i] = uint8_t(i % 3 == 0);
      for (uint32_t player = 1; player <= uint32_t(kKeybindPlayers); ++player) {
        psx_keybinds_pad_word(keys, player);
        uint8_t sticks[4];
        psx_keybinds_sticks(keys, player, sticks);
        for (uint32_t i = 0; i < psx_keybinds_button_count(); ++i) {
          psx_keybinds_code_text(psx_keybinds_get_button(player, i));
          psx_keybinds_code_text(psx_keybinds_get_button_alt(player, i));
        }
      }
      break;
    }
    case kConfigIni: {
      host_keymap_load(path.c_str());
      static uint8_t keys[512];
      char label[64];
      for (int action = kHotkeyFullscreen; action <= kHotkeyScanlines; ++action) {
        host_keymap_label(action, label, sizeof label);
        host_keymap_down(action, keys, 0);
        for (int i = 0, n = host_keymap_binding_count(action); i < n; ++i) {
          int key = 0, scancode = 0, mods = 0;
          host_keymap_binding(action, i, &key, &scancode, &mods);
          host_keymap_match_event(action, key, scancode, mods);
        }
      }
      break;
    }
    default: break;
  }
}

const char* const kNames[kKinds] = {"game.toml",  "settings.toml", "game_options.toml", "game.options",
                                    "bios.toml", "input.ini",     "keybinds.ini",      "config.ini"};

std::vector<uint8_t> seed(Kind kind, const std::string& text, const std::vector<uint8_t>& exe = {}) {
  fuzz::InputWriter w;
  w.below(kind, kKinds).u16(uint32_t(exe.size()));
  w.bytes.insert(w.bytes.end(), exe.begin(), exe.end());
  w.bytes.insert(w.bytes.end(), text.begin(), text.end());
  return w.bytes;
}

std::vector<uint8_t> small_exe() {
  std::vector<uint8_t> b(2048 + 2048, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  std::memcpy(b.data(), "PS-X EXE", 8);
  put32(0x10, 0x80010000u);
  put32(0x18, 0x80010000u);
  put32(0x1C, 2048);
  put32(0x30, 0x801FFFF0u);
  return b;
}

std::string input_ini() {
  return std::string(kDefaultInputIni) +
         "\n[Controller]\nenabled = yes\ndeadzone = 9000\nCross = a, rightx+\nL2 = lefttrigger\n"
         "[Mapping.030000005e0400008e02000014010000]\nCircle = b\nStart = start, button7\nLeftStickUp = lefty-\n";
}

std::string keybinds_ini() {
  return "[player1]\nup = W\ndown = S\ncross = Space, Mouse1\nstart = Return\nls_up = Up\n[player2]\n"
         "circle = Keypad 5\nsquare = None\n[player5]\nl1 = Left Shift, Mouse5\n[player9]\nr1 = Q\n";
}

std::string config_ini() {
  return "[General]\nx = 1\n[KeyMap]\nFullscreen = Alt+Return, F11\nTurbo = Tab\nVolumeUp = Ctrl+Shift+Up\n"
         "SaveStateMenu = F1 ; menu\nScanlines = Unknown Key\n";
}

std::vector<std::vector<uint8_t>> seeds() {
  const std::string game =
      "[game]\nname = \"Vantor\"\nid = \"QRTV-51806\"\nregion = \"NTSC-U\"\nexe = \"game.exe\"\n"
      "disc = \"disc.cue\"\ndisc_serials = [\"QRTV-51806\"]\ndisc_crc = \"0x12345678\"\n"
      "[recompiler]\nseeds = \"seeds.txt\"\ndiscovery = \"reachable\"\nout_stem = \"out\"\n"
      "hot_funcs = [\"0x80010000\"]\n"
      "[[recompiler.patch]]\nid = \"p1\"\naddress = \"0x80012340\"\nexpected = \"0x0\"\nreplacement = \"0x1\"\n"
      "[runtime]\nlanguage = \"en\"\ndisc_speed = 2\nturbo_loads = true\noverlay_region_floor = \"0x80100000\"\n"
      "overlay_backend = \"interp\"\nwindow_title = \"T\"\n"
      "[[runtime.warm_cd_route]]\narm_lba = 100\nlbas = [101, 102]\n"
      "[runtime.localization]\ncode = \"en\"\nlabel = \"English\"\n"
      "[video]\nrenderer = \"opengl\"\nsupersampling = 2\naspect_ratio = \"16:9\"\nvsync = 1\n"
      "[controller]\np1_device = \"pad\"\ndeadzone = 0.2\nmultitap_port = 1\n"
      "[widescreen]\nsprite_tag_funcs = [\"0x80020000\"]\nsprite_anchor_addr = \"0x80100000\"\n"
      "gameplay_state_addr = \"0x80100010\"\ngameplay_state_values = [\"0x1\", \"0x2\"]\n"
      "nw_left_hud_packet_lo = \"0x10\"\nnw_left_hud_packet_hi = \"0x20\"\n"
      "[[widescreen.signed_x_bound]]\naddress = \"0x80030000\"\nexpected = \"0x3C020140\"\n"
      "[[widescreen.angle]]\naddress = \"0x80030010\"\nexpected = \"0x24020100\"\n"
      "[widescreen.cull]\nguard_pixels = 8\nactivation_guard_pixels = 4\nscreen_w_imms = [320]\n"
      "[[widescreen.cull.keep]]\naddress = \"0x80040000\"\nexpected = \"0x0085102A\"\nresult = 1\n"
      "[widescreen.cull.aspect_cone]\nforward_addr = \"0x80100000\"\nobject_type_offset = 4\nobject_reg = 4\n"
      "[[widescreen.cull.aspect_cone.sites]]\naddress = \"0x80040000\"\nexpected = \"0x28A20100\"\n"
      "[netplay]\nlocal_viewport = \"vertical_split\"\nlocal_viewport_aspect = \"16:9\"\nrequired_tracks = 2\n"
      "[load_accel]\nevent_horizon_sites = [\"0x80050000\"]\n"
      "[data_shards]\nfuncs = [\"0x80060000\"]\n";
  const std::string settings =
      "[video]\nrenderer = \"software\"\nsupersampling = 3\nwindow_width = 1280\nscanline_strength = 0.5\n"
      "texture_filtering = \"bilinear\"\ncrt_filter = \"trinitron\"\n[audio]\nvolume = 80\nspu_hq = true\n"
      "[controller]\ndeadzone = 0.1\n[runtime]\nbios_hle = true\nfast_boot = false\n"
      "[bios]\npath = \"bios.bin\"\n[disc]\npath = \"disc.cue\"\n";
  const std::string options =
      "[[option]]\nname = \"volume\"\naddr = \"0x80100000\"\nsize = 1\nmax = 127\nmin = 0\n"
      "[[option]]\nname = \"language\"\naddr = \"0x80100002\"\nsize = 2\ninit_store_pc = \"0x80010040\"\n";
  const std::string persisted = "format_version=1\nvolume=100\nlanguage=3\ndifficulty=-2\n";
  const std::string bios =
      "[program]\nname = \"VedoDAZU\"\nrom = \"bios.bin\"\nload_address = \"0xBFC00000\"\ntext_size = \"0x80000\"\n"
      "[recompiler]\nseeds = \"seeds.txt\"\n[[bios_vectors]]\nram_addr = \"0xA0\"\nindex_reg = 9\n"
      "table_rom_addr = \"0xBFC10000\"\ntable_count = 16\ntable_ram_addr = \"0x200\"\n"
      "[[bios_aliases]]\nram_addr = \"0xB0\"\ntarget_key = \"0xBFC00100\"\n";
  return {seed(kGame, game, small_exe()), seed(kGame, game.substr(0, game.find("disc ="))),
          seed(kSettings, settings), seed(kOptionsToml, options), seed(kOptionsFile, persisted),
          seed(kBiosProfile, bios),
          seed(kInputIni, input_ini()),
          seed(kKeybindsIni, keybinds_ini()),
          seed(kConfigIni, config_ini()),
          // A bad UTF-8 byte in a literal string (once read past the buffer).
          seed(kSettings, "[video]\nrenderer = '\xff'\n")};
}

}  // namespace

const fuzz::Target fuzz::kTarget = {seeds, nullptr};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const Kind kind = Kind(in.below(kKinds));
  size_t exe_size = 0, text_size = 0;
  const uint8_t* exe = in.take(in.u16(), &exe_size);
  const uint8_t* text = in.take(in.remaining(), &text_size);
  if (!within_reader_bounds(std::string(reinterpret_cast<const char*>(text), text_size))) return -1;
  const std::string dir = fuzz::scratch_dir();
  const std::string path = dir + "/" + kNames[kind];
  put(path, text, text_size);
  // game.toml's [game] exe names this file; an empty one is absent.
  std::remove((dir + "/game.exe").c_str());
  if (kind == kGame && exe_size) put(dir + "/game.exe", exe, exe_size);
  try {
    read_one(kind, path);
  } catch (const std::exception&) {
    // The reader's refusal, with its message.
  }
  return 0;
}
