#include "frontend/input_config.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "frontend/keybinds.h"
#include "frontend/player_devices.h"
#include "frontend/runtime_paths.h"
#include "platform/fs.h"

namespace {

constexpr const char* kDefaultSources[kPsxInputCount] = {
    "dpup",      "dpdown",    "dpleft",     "dpright",       "a",         "b",         "x",       "y",
    "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger", "leftstick", "rightstick", "start", "back",
    "lefty-",    "lefty+",    "leftx-",     "leftx+",        "righty-",   "righty+",   "rightx-", "rightx+"};

std::string trim(const std::string& s) {
  const char* ws = " \t\n\v\f\r";
  const size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  const size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// One item of a source list; false when it resolves to nothing.
bool resolve_source(std::string item, PsxInputSource* out) {
  int sign = 0;  // +1, -1, 0 none
  if (item.size() >= 2 && (item.back() == '+' || item.back() == '-')) {
    const unsigned char before = static_cast<unsigned char>(item[item.size() - 2]);
    if (std::isalnum(before) || before == '_') {
      sign = item.back() == '+' ? 1 : -1;
      item.pop_back();
    }
  }
  auto button = [&](int b) {
    *out = {1, b};
    return true;
  };
  auto axis_signed = [&](int a) {
    *out = {sign < 0 ? 3 : 2, a};
    return true;
  };
  auto axis_side = [&](int a, bool positive) {
    *out = {positive ? 2 : 3, a};
    return true;
  };
  if (item == "a") return button(0);
  if (item == "b") return button(1);
  if (item == "x") return button(2);
  if (item == "y") return button(3);
  if (item == "back" || item == "view" || item == "select") return button(4);
  if (item == "start" || item == "menu") return button(6);
  if (item == "guide") return button(5);
  if (item == "leftstick") return button(7);
  if (item == "rightstick") return button(8);
  if (item == "leftshoulder" || item == "lb" || item == "l1") return button(9);
  if (item == "rightshoulder" || item == "rb" || item == "r1") return button(10);
  if (item == "dpup" || item == "dpadup") return button(11);
  if (item == "dpdown" || item == "dpaddown") return button(12);
  if (item == "dpleft" || item == "dpadleft") return button(13);
  if (item == "dpright" || item == "dpadright") return button(14);
  if (item == "lefttrigger" || item == "lt" || item == "l2") return axis_signed(4);
  if (item == "righttrigger" || item == "rt" || item == "r2") return axis_signed(5);
  static const char* const kSticks[] = {"leftx", "lefty", "rightx", "righty"};
  for (int a = 0; a < 4; ++a)
    if (item == kSticks[a]) return sign == 0 ? false : axis_signed(a);
  if (item == "lsright") return axis_side(0, true);
  if (item == "lsleft") return axis_side(0, false);
  if (item == "lsdown") return axis_side(1, true);
  if (item == "lsup") return axis_side(1, false);
  if (item == "rsright") return axis_side(2, true);
  if (item == "rsleft") return axis_side(2, false);
  if (item == "rsdown") return axis_side(3, true);
  if (item == "rsup") return axis_side(3, false);
  const SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(item.c_str());
  if (b != SDL_CONTROLLER_BUTTON_INVALID) return button(int(b));
  const SDL_GameControllerAxis a = SDL_GameControllerGetAxisFromString(item.c_str());
  if (a != SDL_CONTROLLER_AXIS_INVALID) return axis_signed(int(a));
  return false;
}

void apply_to(PsxButtonMap* map, const std::string& name, const std::string& list) {
  for (int i = 0; i < kPsxInputCount; ++i) {
    if (name == map[i].name) {
      map[i].sources = parse_source_list(list.c_str());
      return;
    }
  }
}

// An integer with an optional sign; 0 when the text does not begin with one.
long leading_int(const std::string& s) { return std::strtol(s.c_str(), nullptr, 10); }

}  // namespace

PsxButtonMap controller_map[kPsxInputCount] = {
    {0x0010, "up", {}, 0},         {0x0040, "down", {}, 0},      {0x0080, "left", {}, 0},
    {0x0020, "right", {}, 0},      {0x4000, "cross", {}, 0},     {0x2000, "circle", {}, 0},
    {0x8000, "square", {}, 0},     {0x1000, "triangle", {}, 0},  {0x0400, "l1", {}, 0},
    {0x0800, "r1", {}, 0},         {0x0100, "l2", {}, 0},        {0x0200, "r2", {}, 0},
    {0x0002, "l3", {}, 0},         {0x0004, "r3", {}, 0},        {0x0008, "start", {}, 0},
    {0x0001, "select", {}, 0},     {0, "ls_up", {}, 0x0010},     {0, "ls_down", {}, 0x0040},
    {0, "ls_left", {}, 0x0080},    {0, "ls_right", {}, 0x0020},  {0, "rs_up", {}, 0},
    {0, "rs_down", {}, 0},         {0, "rs_left", {}, 0},        {0, "rs_right", {}, 0},
};
std::unordered_map<std::string, std::vector<PsxButtonMap>> controller_maps_by_guid;
int controller_deadzone = 3277;

// The fifth line's sign after "+/" is U+2212 MINUS SIGN (UTF-8 E2 88 92).
const char kDefaultInputIni[] =
    "; Tessarin input mapping. PSX buttons are active when any listed source is pressed.\n"
    "; Sources use SDL/Xbox names: a,b,x,y,back,start,leftshoulder,rightshoulder,\n"
    "; lefttrigger[/+],righttrigger[/+],leftstick,rightstick (stick clicks -> L3/R3),\n"
    "; dpup,dpdown,dpleft,dpright,leftx-/leftx+/lefty-/lefty+.\n"
    "; Axis capture may append +/\xE2\x88\x92; both forms are accepted. PSX slots are digital.\n"
    "; Optional per-device overrides: [mapping.<sdl-guid>].\n"
    "\n"
    "[controller]\n"
    "enabled = true\n"
    "device = 0\n"
    "deadzone = 3277\n"
    "\n"
    "[mapping]\n"
    "up = dpup\n"
    "down = dpdown\n"
    "left = dpleft\n"
    "right = dpright\n"
    "cross = a\n"
    "circle = b\n"
    "square = x\n"
    "triangle = y\n"
    "l1 = leftshoulder\n"
    "r1 = rightshoulder\n"
    "l2 = lefttrigger\n"
    "r2 = righttrigger\n"
    "l3 = leftstick\n"
    "r3 = rightstick\n"
    "start = start\n"
    "select = back\n"
    "ls_up = lefty-\n"
    "ls_down = lefty+\n"
    "ls_left = leftx-\n"
    "ls_right = leftx+\n"
    "rs_up = righty-\n"
    "rs_down = righty+\n"
    "rs_left = rightx-\n"
    "rs_right = rightx+\n";

std::vector<PsxInputSource> parse_source_list(const char* list) {
  std::vector<PsxInputSource> out;
  if (!list) return out;
  const std::string text = list;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    const std::string item = lower(trim(text.substr(start, comma - start)));
    PsxInputSource src{};
    if (!item.empty() && item != "none" && item != "disabled" && resolve_source(item, &src)) out.push_back(src);
    start = comma + 1;
  }
  return out;
}

void apply_sources_to_map(const char* input_name, const char* list) {
  if (!input_name) return;
  apply_to(controller_map, input_name, list ? list : "");
}

const PsxButtonMap* controller_map_for(const PlayerInput& p) {
  const auto it = controller_maps_by_guid.find(p.guid);
  return it != controller_maps_by_guid.end() ? it->second.data() : controller_map;
}

void load_input_config(const char* argv0) {
  input_config_load_path(exe_dir_from_argv(argv0) / "input.ini");
  psx_keybinds_init(argv0);
}

void input_config_load_path(const std::filesystem::path& path) {
  for (PsxButtonMap& m : controller_map) m.sources.clear();
  for (int i = 0; i < kPsxInputCount; ++i) apply_sources_to_map(controller_map[i].name, kDefaultSources[i]);
  controller_maps_by_guid.clear();

  std::error_code ec;
  if (!std::filesystem::exists(path, ec) || ec) {
    platform_atomic_replace(path, kDefaultInputIni, sizeof kDefaultInputIni - 1, false, nullptr);
  } else {
    std::ifstream in(path, std::ios::binary);
    std::string section;
    PsxButtonMap* guid_map = nullptr;
    bool enabled = true;
    std::string line;
    while (in && std::getline(in, line)) {
      const size_t comment = line.find_first_of(";#");
      if (comment != std::string::npos) line.resize(comment);
      line = trim(line);
      if (line.empty()) continue;
      if (line.front() == '[' && line.back() == ']') {
        section = lower(trim(line.substr(1, line.size() - 2)));
        guid_map = nullptr;
        if (section.rfind("mapping.", 0) == 0 && section.size() > 8) {
          const std::string guid = section.substr(8);
          auto it = controller_maps_by_guid.find(guid);
          if (it == controller_maps_by_guid.end())
            it = controller_maps_by_guid.emplace(guid, std::vector<PsxButtonMap>(controller_map, controller_map + kPsxInputCount))
                     .first;
          guid_map = it->second.data();
        }
        continue;
      }
      const size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = lower(trim(line.substr(0, eq)));
      const std::string value = trim(line.substr(eq + 1));
      if (section == "controller") {
        if (key == "enabled") {
          const std::string v = lower(value);
          if (v == "1" || v == "true" || v == "yes" || v == "on") enabled = true;
          else if (v == "0" || v == "false" || v == "no" || v == "off") enabled = false;
        } else if (key == "deadzone") {
          controller_deadzone = int(std::clamp<long>(leading_int(value), 0, 32767));
        }
        // "device" is read by older launchers and has no effect here.
      } else if (section == "mapping") {
        apply_to(controller_map, key, value);
      } else if (guid_map) {
        apply_to(guid_map, key, value);
      }
    }
    if (!enabled) {
      for (PsxButtonMap& m : controller_map) m.sources.clear();
      for (auto& [guid, map] : controller_maps_by_guid)
        for (PsxButtonMap& m : map) m.sources.clear();
    }
  }
}
