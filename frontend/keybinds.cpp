#include "frontend/keybinds.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/runtime_paths.h"
#include "platform/fs.h"

namespace {

struct KeybindRow {
  const char* name;
  const char* label;
  uint16_t mask;
};

constexpr KeybindRow s_buttons[kKeybindRows] = {
    {"up", "Up", 0x0010},
    {"down", "Down", 0x0040},
    {"left", "Left", 0x0080},
    {"right", "Right", 0x0020},
    {"cross", "Cross (X)", 0x4000},
    {"circle", "Circle (O)", 0x2000},
    {"square", "Square", 0x8000},
    {"triangle", "Triangle", 0x1000},
    {"l1", "L1", 0x0400},
    {"r1", "R1", 0x0800},
    {"l2", "L2", 0x0100},
    {"r2", "R2", 0x0200},
    {"l3", "L3 (stick)", 0x0002},
    {"r3", "R3 (stick)", 0x0004},
    {"start", "Start", 0x0008},
    {"select", "Select", 0x0001},
    {"ls_up", "L-Stick Up", 0},
    {"ls_down", "L-Stick Down", 0},
    {"ls_left", "L-Stick Left", 0},
    {"ls_right", "L-Stick Right", 0},
    {"rs_up", "R-Stick Up", 0},
    {"rs_down", "R-Stick Down", 0},
    {"rs_left", "R-Stick Left", 0},
    {"rs_right", "R-Stick Right", 0},
};

constexpr PsxKeyBinds s_default_binds = {
    {82, 81, 80, 79, 27, 22, 29, 4, 20, 26, 8, 21, 23, 28, 40, 229, 82, 81, 80, 79, 0, 0, 0, 0}};

PsxKeyBinds s_binds[kKeybindPlayers] = {s_default_binds, s_default_binds, s_default_binds, s_default_binds,
                                        s_default_binds};
PsxKeyBinds s_alt_binds[kKeybindPlayers] = {};
std::string s_ini_path;

constexpr const char* kMouseNames[5] = {"Mouse1", "Mouse2", "Mouse3", "Mouse4", "Mouse5"};

bool code_held(const uint8_t* ks, int code) {
  if (code >= 513 && code <= 517) return (SDL_GetMouseState(nullptr, nullptr) >> (code - 513)) & 1u;
  return code >= 1 && code <= 511 && ks[code] != 0;
}

bool row_held(const uint8_t* ks, uint32_t player, int row) {
  return code_held(ks, s_binds[player - 1].code[row]) || code_held(ks, s_alt_binds[player - 1].code[row]);
}

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

void write_file() {
  std::string out =
      "# Tessarin Keyboard Keybinds (keyboard -> DualShock).\n"
      "# Edit values and start the program again (docs/input.md describes this file).\n"
      "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
      "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
      "# Backspace, Escape, Backslash. Use \"None\" to leave an input unbound.\n"
      "# Mouse buttons also bind: Mouse1 (left), Mouse2 (middle), Mouse3 (right),\n"
      "# Mouse4/Mouse5 (side); aliases LMB, MMB, RMB.\n"
      "# Each input accepts an optional SECOND binding after a comma - both\n"
      "# assert the input:  cross = X, Mouse1\n"
      "#\n"
      "# Buttons: up/down/left/right, cross/circle/square/triangle, l1/r1/l2/r2,\n"
      "# l3/r3 (stick clicks), start/select. ls_* / rs_* are the left/right\n"
      "# analog-stick DIRECTIONS driven from the keyboard (analog pad modes).\n"
      "#\n"
      "# Every player slot defaults to the same keyboard map. Rebind per slot\n"
      "# for simultaneous multi-keyboard play (route a port to \"Keyboard\").\n"
      "\n";
  char line[256];
  for (int p = 0; p < kKeybindPlayers; ++p) {
    std::snprintf(line, sizeof line, "[player%d]\n", p + 1);
    out += line;
    for (int r = 0; r < kKeybindRows; ++r) {
      const int alt = s_alt_binds[p].code[r];
      // The text of the first code must outlive the second call (SDL's name
      // buffer is static only for the mouse and "None" texts we own).
      const std::string primary = psx_keybinds_code_text(s_binds[p].code[r]);
      if (alt != 0)
        std::snprintf(line, sizeof line, "%-9s = %s, %s\n", s_buttons[r].name, primary.c_str(),
                      psx_keybinds_code_text(alt));
      else
        std::snprintf(line, sizeof line, "%-9s = %s\n", s_buttons[r].name, primary.c_str());
      out += line;
    }
    out += "\n";
  }
  if (!platform_atomic_replace(s_ini_path, out, false)) return;
  std::printf("[Keybinds] Wrote %s\n", s_ini_path.c_str());
}

bool read_file() {
  std::FILE* f = std::fopen(s_ini_path.c_str(), "rb");
  if (!f) return false;
  char buf[256];
  int player = 0;  // 0: no section selected
  while (std::fgets(buf, sizeof buf, f)) {
    std::string line = trim(buf);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      if (close != std::string::npos) line.resize(close);
      player = 0;
      if (line.rfind("[player", 0) == 0) {
        const long n = std::strtol(line.c_str() + 7, nullptr, 10);
        if (n >= 1 && n <= kKeybindPlayers) player = int(n);
      }
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos || player == 0) continue;
    std::string key = trim(line.substr(0, eq));
    for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
    int row = -1;
    for (int r = 0; r < kKeybindRows; ++r)
      if (key == s_buttons[r].name) row = r;
    if (row < 0) continue;
    const std::string value = trim(line.substr(eq + 1));
    const size_t comma = value.find(',');
    const std::string first = trim(value.substr(0, comma));
    const std::string second = comma == std::string::npos ? std::string() : trim(value.substr(comma + 1));
    s_binds[player - 1].code[row] = psx_keybinds_code_from_text(first.c_str());
    s_alt_binds[player - 1].code[row] = psx_keybinds_code_from_text(second.c_str());
    // A name SDL does not know binds nothing; say so, as config.ini's reader does.
    for (const std::string* name : {&first, &second}) {
      if (name->empty() || psx_keybinds_code_from_text(name->c_str()) != 0) continue;
      std::string lower = *name;
      for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
      if (lower != "none")
        std::fprintf(stderr, "keybinds: unknown key '%s' ([player%d] %s)\n", name->c_str(), player, key.c_str());
    }
  }
  std::fclose(f);
  // A player left with nothing bound gets the defaults back.
  for (PsxKeyBinds& b : s_binds) {
    bool all_zero = true;
    for (int c : b.code) all_zero = all_zero && c == 0;
    if (all_zero) b = s_default_binds;
  }
  std::printf("[Keybinds] Loaded %s\n", s_ini_path.c_str());
  return true;
}

}  // namespace

int psx_keybinds_code_from_text(const char* text) {
  if (!text || !*text) return 0;
  const SDL_Scancode sc = SDL_GetScancodeFromName(text);
  if (sc != SDL_SCANCODE_UNKNOWN) return int(sc);
  std::string t(text, std::min<size_t>(std::strlen(text), 31));
  for (char& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
  struct Fallback {
    const char* text;
    int code;
  };
  static const Fallback kFallbacks[] = {
      {"enter", 40},  {"return", 40},   {"tab", 43},        {"space", 44},      {"lshift", 225},
      {"rshift", 229}, {"lctrl", 224},  {"rctrl", 228},     {"lalt", 226},      {"ralt", 230},
      {"backslash", 49}, {"escape", 41}, {"esc", 41},       {"backspace", 42},  {"none", 0},
      {"lmb", 513},   {"mouse left", 513}, {"mmb", 514},    {"mouse middle", 514}, {"rmb", 515},
      {"mouse right", 515}, {"mouse x1", 516}, {"mouse x2", 517},
  };
  for (const Fallback& fb : kFallbacks)
    if (t == fb.text) return fb.code;
  if (t.size() == 6 && t.compare(0, 5, "mouse") == 0 && t[5] >= '1' && t[5] <= '5') return 512 + (t[5] - '0');
  return 0;
}

const char* psx_keybinds_code_text(int code) {
  if (code == 0) return "None";
  if (code >= 513 && code <= 517) return kMouseNames[code - 513];
  if (code < 0 || code >= SDL_NUM_SCANCODES) return "None";
  const char* name = SDL_GetScancodeName(SDL_Scancode(code));
  return name && *name ? name : "None";
}

void psx_keybinds_init_path(const std::filesystem::path& path) {
  s_ini_path = path.string();
  if (!read_file()) write_file();
}

// The folder is the program's own, as for input.ini: a folder taken from
// argv0 would be wrong for a program name without a dot (./build/tessarin).
void psx_keybinds_init(const char* argv0) { psx_keybinds_init_path(exe_dir_from_argv(argv0) / "keybinds.ini"); }

const char* psx_keybinds_path(void) { return s_ini_path.c_str(); }

int psx_keybinds_pad_word(const uint8_t* ks, uint32_t player) {
  if (!ks || player < 1 || player > kKeybindPlayers) return -1;
  uint32_t word = 0xFFFFFFFFu;
  for (int r = 0; r < kKeybindRows; ++r)
    if (s_buttons[r].mask && row_held(ks, player, r)) word &= ~uint32_t(s_buttons[r].mask);
  return int(word);
}

void psx_keybinds_sticks(const uint8_t* ks, uint32_t player, uint8_t* out) {
  if (!ks || !out || player < 1 || player > kKeybindPlayers) return;
  // Later rows win: right over left, down over up.
  static const struct {
    int row, axis;
    uint8_t value;
  } kOrder[] = {{18, 0, 0}, {19, 0, 255}, {16, 1, 0}, {17, 1, 255}, {22, 2, 0}, {23, 2, 255}, {20, 3, 0}, {21, 3, 255}};
  for (const auto& o : kOrder)
    if (row_held(ks, player, o.row)) out[o.axis] = o.value;
}

int psx_keybinds_dpad_active(const uint8_t* ks, uint32_t player) {
  if (!ks || player < 1 || player > kKeybindPlayers) return 0;
  for (int r = 0; r < 4; ++r)
    if (row_held(ks, player, r)) return 1;
  return 0;
}

PsxKeyBinds* psx_keybinds_get(void) { return s_binds; }
uint32_t psx_keybinds_button_count(void) { return kKeybindRows; }
const char* psx_keybinds_button_name(uint32_t i) { return i < kKeybindRows ? s_buttons[i].name : "?"; }
const char* psx_keybinds_button_label(uint32_t i) { return i < kKeybindRows ? s_buttons[i].label : "?"; }

int psx_keybinds_get_button(uint32_t player, uint32_t i) {
  if (player < 1 || player > kKeybindPlayers || i >= kKeybindRows) return 0;
  return s_binds[player - 1].code[i];
}
void psx_keybinds_set_button(uint32_t player, uint32_t i, int code) {
  if (player < 1 || player > kKeybindPlayers || i >= kKeybindRows) return;
  s_binds[player - 1].code[i] = code;
}
// A player outside 1..5 addresses player 1's second bindings.
int psx_keybinds_get_button_alt(uint32_t player, uint32_t i) {
  if (i >= kKeybindRows) return 0;
  const uint32_t p = (player >= 1 && player <= kKeybindPlayers) ? player : 1;
  return s_alt_binds[p - 1].code[i];
}
void psx_keybinds_set_button_alt(uint32_t player, uint32_t i, int code) {
  if (i >= kKeybindRows) return;
  const uint32_t p = (player >= 1 && player <= kKeybindPlayers) ? player : 1;
  s_alt_binds[p - 1].code[i] = code;
}
void psx_keybinds_reset_player(uint32_t player) {
  if (player < 1 || player > kKeybindPlayers) return;
  s_binds[player - 1] = s_default_binds;
  s_alt_binds[player - 1] = PsxKeyBinds{};
}
void psx_keybinds_save(void) {
  if (s_ini_path.empty()) s_ini_path = "keybinds.ini";
  write_file();
}
