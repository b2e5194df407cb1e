// Disc selection and validation.
#include "frontend/disc_select.h"

#include "frontend/bios_select.h"
#include "frontend/runtime_paths.h"
#include "frontend/startup.h"
#include "platform/fs.h"
#include "runtime/devices/disc_identity.h"

namespace fs = std::filesystem;

std::unordered_map<std::string, std::string> g_disc_serials;
std::unordered_map<std::string, std::string> g_disc_netplay_fps;

namespace {
fs::path absolute_or_same(const fs::path& p) {
  std::error_code ec;
  fs::path a = fs::absolute(p, ec);
  return ec ? p : a;
}
}  // namespace

std::string uppercase_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

fs::path normalize_disc_path_for_launch(const fs::path& path) {
  fs::path a = absolute_or_same(path);
  if (uppercase_ascii(a.extension().string()) != ".CUE") return a;
  for (const char* ext : {".bin", ".BIN"}) {
    fs::path b = a;
    b.replace_extension(ext);
    if (platform_path_exists(b)) return absolute_or_same(b);
  }
  return a;
}

std::string expected_serial_for_disc(const fs::path& path, const std::string& game_id) {
  if (g_disc_serials.empty()) return game_id;
  auto it = g_disc_serials.find(uppercase_ascii(path.stem().string()));
  return it == g_disc_serials.end() ? std::string() : it->second;
}

bool validate_disc_for_launch(const fs::path& path, const std::string& game_id) {
  const std::string e = expected_serial_for_disc(path, game_id);
  TessarinV4::DiscIdentity id = TessarinV4::identify_disc(path, e, 0, false, false, nullptr);
  const bool id_ok = e.empty() || id.serial_matches;
  std::string m = id.error;
  if (id.opened && id.iso9660 && !id_ok && m.empty())
    m = "The disc header is readable, but it does not contain the expected game ID " + uppercase_ascii(e) +
        " in the early disc metadata.";
  if (!id.opened) {
    frontend_report("Disc Image Not Found", m + "\n\nSelected path:\n" + path.string(), true);
    return false;
  }
  if (id.iso9660 && id_ok) return true;
  frontend_report("Disc Image Warning",
                  m + "\n\nThis may be the wrong game or a corrupt image. The runtime will try to run it anyway.", true);
  return true;
}

fs::path resolve_disc_for_runtime(const fs::path& configured, const char* cli_disc, const std::string& game_id,
                                  const char* argv0) {
  if (cli_disc && *cli_disc) {
    fs::path p = normalize_disc_path_for_launch(fs::path(cli_disc));
    return validate_disc_for_launch(p, game_id) ? p : fs::path();
  }
  if (!configured.empty()) {
    fs::path p = configured;
    if (!p.is_absolute()) {
      fs::path r = resolve_existing_runtime_path(p.string().c_str(), argv0);
      if (!r.empty()) p = r;
    }
    p = normalize_disc_path_for_launch(p);
    if (platform_path_exists(p) && validate_disc_for_launch(p, game_id)) return p;
  }
  fs::path cached = read_cached_path(argv0, "disc.cfg");
  if (!cached.empty()) {
    fs::path p = normalize_disc_path_for_launch(cached);
    if (platform_path_exists(p) && validate_disc_for_launch(p, game_id)) return p;
  }
  const std::string& n = s_picker_game_name;
  const std::string suffix = game_id.empty() ? std::string() : " (" + game_id + ")";
  frontend_report(n + " \xE2\x80\x94 game disc image needed",
                  "Step 2 of 2 \xE2\x80\x94 game disc image\n\nIn the next window, select your " + n + suffix +
                      " disc image ripped from your own disc.\n\nAccepted formats: .cue (preferred, with its .bin next "
                      "to it), .bin, .img, .iso, .car (Steam), or .chd.\n\n(This is NOT the BIOS \xE2\x80\x94 the BIOS "
                      "was already chosen.)",
                  false);
  for (;;) {
    fs::path chosen;
    if (!pick_runtime_file(n + " \xE2\x80\x94 Step 2 of 2: select " + n +
                               " disc image (.cue / .bin / .img / .iso / .car / .chd)",
                           PickerKind::disc, chosen, "--disc"))
      return {};
    fs::path p = normalize_disc_path_for_launch(chosen);
    if (validate_disc_for_launch(p, game_id)) {
      write_cached_path(argv0, "disc.cfg", p);
      return p;
    }
  }
}
