// Host hotkeys: eight actions with up to four key bindings each, from the
// [KeyMap] section of config.ini, with defaults for every action left unbound.
#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/host_input.h"

namespace {

constexpr int kActions = 8;
constexpr int kMaxBindings = 4;
constexpr int kModShift = KMOD_LSHIFT | KMOD_RSHIFT;  // 0x0003
constexpr int kModCtrl = KMOD_LCTRL | KMOD_RCTRL;     // 0x00C0
constexpr int kModAlt = KMOD_LALT | KMOD_RALT;        // 0x0300
constexpr int kModMask = kModShift | kModCtrl | kModAlt;

struct Binding {
  int32_t key, scancode, mods;
};
struct Action {
  Binding bindings[kMaxBindings];
  int32_t count;
};

constexpr const char* kActionNames[kActions] = {"Fullscreen",  "Turbo",  "VolumeUp",      "VolumeDown",
                                                "DisplayPerf", "Rewind", "SaveStateMenu", "Scanlines"};

Action s_actions[kActions];

void add_binding(int action, int key, int scancode, int mods) {
  Action& a = s_actions[action];
  if (a.count < kMaxBindings) a.bindings[a.count++] = {key, scancode, mods};
}

void apply_defaults() {
  auto fill = [](int action, std::initializer_list<Binding> list) {
    if (s_actions[action].count != 0) return;
    for (const Binding& b : list) add_binding(action, b.key, b.scancode, b.mods);
  };
  fill(kHotkeyFullscreen, {{SDLK_RETURN, 40, kModAlt}, {SDLK_f, 9, kModCtrl}});
  fill(kHotkeyTurbo, {{SDLK_TAB, 43, 0}});
  fill(kHotkeyVolumeUp, {{SDLK_KP_PLUS, 87, 0}});
  fill(kHotkeyVolumeDown, {{SDLK_KP_MINUS, 86, 0}});
  fill(kHotkeyDisplayPerf, {{SDLK_f, 9, 0}});
  fill(kHotkeySaveStateMenu, {{SDLK_F7, 64, 0}});
  fill(kHotkeyScanlines, {{SDLK_F6, 63, 0}});
}

std::string trim_chars(const std::string& s, const char* set) {
  const size_t b = s.find_first_not_of(set);
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(set) - b + 1);
}

bool iequals(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool istarts(const std::string& a, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return a.size() >= n && iequals(a.substr(0, n), prefix);
}

void parse_item(int action, std::string item) {
  int mods = 0;
  for (bool more = true; more;) {
    more = false;
    static const struct {
      const char* prefix;
      int bits;
    } kPrefixes[] = {{"Shift+", kModShift}, {"Ctrl+", kModCtrl}, {"Alt+", kModAlt}};
    for (const auto& p : kPrefixes) {
      if (istarts(item, p.prefix)) {
        mods |= p.bits;
        item = item.substr(std::strlen(p.prefix));
        more = true;
      }
    }
  }
  const std::string name = trim_chars(item, "\t\n\r ");
  const SDL_Keycode key = SDL_GetKeyFromName(name.c_str());
  if (key == SDLK_UNKNOWN) {
    std::fprintf(stderr, "host_keymap: unknown key '%s'\n", name.c_str());
    return;
  }
  add_binding(action, int(key), int(SDL_GetScancodeFromName(name.c_str())), mods);
}

void parse_line(const char* line_in, bool* active) {
  const char* p = line_in;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '\0' || *p == '#' || *p == ';') return;
  if (*p == '[') {
    const char* close = std::strchr(p + 1, ']');
    const std::string name = close ? std::string(p + 1, close) : std::string(p + 1);
    *active = iequals(name, "KeyMap");
    return;
  }
  if (!*active) return;
  const std::string line = p;
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return;
  const std::string name = trim_chars(line.substr(0, eq), "\t\n\r ");
  if (name.empty()) return;
  int action = -1;
  for (int i = 0; i < kActions; ++i)
    if (iequals(name, kActionNames[i])) action = i;
  if (action < 0) return;
  s_actions[action].count = 0;
  const std::string value = trim_chars(line.substr(eq + 1), "\t\n\r ").substr(0, 255);
  size_t start = 0;
  while (start <= value.size()) {
    size_t comma = value.find(',', start);
    if (comma == std::string::npos) comma = value.size();
    const std::string item = trim_chars(value.substr(start, comma - start), "\t\n\r ");
    if (!item.empty() && !iequals(item, "(unbound)") && !iequals(item, "None")) parse_item(action, item);
    start = comma + 1;
  }
}

// A modifier group (Shift, Ctrl, Alt) is held when either of its keys is; a
// binding matches when each group it names is held and no other group is.
bool mods_agree(int binding_mods, int state) {
  state &= kModMask;
  for (int group : {kModShift, kModCtrl, kModAlt})
    if (((binding_mods & group) != 0) != ((state & group) != 0)) return false;
  return true;
}

}  // namespace

void host_keymap_load(const char* path) {
  for (Action& a : s_actions) a.count = 0;
  if (path && *path) {
    if (std::FILE* f = std::fopen(path, "rb")) {
      char buf[512];
      bool active = false;
      while (std::fgets(buf, sizeof buf, f)) parse_line(buf, &active);
      std::fclose(f);
    }
  }
  apply_defaults();
}

int host_keymap_match_event(int action, int key, int scancode, int modifiers) {
  if (action < 0 || action >= kActions) return 0;
  const Action& a = s_actions[action];
  for (int i = 0; i < a.count; ++i) {
    const Binding& b = a.bindings[i];
    if ((b.key == key || (scancode > 0 && scancode == b.scancode)) && mods_agree(b.mods, modifiers)) return 1;
  }
  return 0;
}

int host_keymap_match(int action, int key, int modifiers) {
  if (action < 0 || action >= kActions) return 0;
  const Action& a = s_actions[action];
  for (int i = 0; i < a.count; ++i)
    if (a.bindings[i].key == key && mods_agree(a.bindings[i].mods, modifiers)) return 1;
  return 0;
}

int host_keymap_down(int action, const uint8_t* keyboard_state, int modifiers) {
  if (!keyboard_state || action < 0 || action >= kActions) return 0;
  const Action& a = s_actions[action];
  for (int i = 0; i < a.count; ++i) {
    const Binding& b = a.bindings[i];
    if (b.scancode >= 1 && b.scancode <= 511 && keyboard_state[b.scancode] && mods_agree(b.mods, modifiers)) return 1;
  }
  return 0;
}

int host_keymap_binding_count(int action) {
  return action >= 0 && action < kActions ? s_actions[action].count : 0;
}

int host_keymap_binding(int action, int index, int* key, int* scancode, int* mods) {
  if (action < 0 || action >= kActions || index < 0 || index >= s_actions[action].count) return 0;
  const Binding& b = s_actions[action].bindings[index];
  if (key) *key = b.key;
  if (scancode) *scancode = b.scancode;
  if (mods) *mods = b.mods;
  return 1;
}

const char* host_keymap_label(int action, char* buf, size_t size) {
  if (!buf || size == 0) return "";
  buf[0] = '\0';
  if (action < 0 || action >= kActions) return buf;
  const Action& a = s_actions[action];
  std::string text;
  if (a.count == 0) {
    if (action == kHotkeySaveStateMenu) text = "F7";
  } else {
    const Binding& b = a.bindings[0];
    if (b.mods & kModCtrl) text += "Ctrl+";
    if (b.mods & kModAlt) text += "Alt+";
    if (b.mods & kModShift) text += "Shift+";
    const char* raw = SDL_GetKeyName(SDL_Keycode(b.key));
    std::string name = raw && *raw ? raw : "?";
    if (name.size() == 1) {
      static const struct {
        const char* chars;
        const char* word;
      } kWords[] = {{"\"'", "APOS"}, {"+", "PLUS"},  {",<", "COMMA"}, {"-_", "MINUS"}, {".>", "DOT"},
                    {"/?", "SLASH"}, {":;", "SEMI"}, {"=", "EQUAL"},  {"[{", "LBRK"},  {"\\|", "BSLH"},
                    {"]}", "RBRK"},  {"`~", "GRAVE"}};
      for (const auto& w : kWords)
        if (std::strchr(w.chars, name[0])) {
          name = w.word;
          break;
        }
    }
    for (char c : name) {
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
      text += (c >= ' ' && c <= 'Z') ? c : '?';
    }
  }
  std::snprintf(buf, size, "%s", text.c_str());
  return buf;
}
