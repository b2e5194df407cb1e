// input.ini, keybinds.ini and config.ini: the files as written, their parsers
// and the hotkey matching.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "frontend/host_input.h"
#include "frontend/input_config.h"
#include "frontend/keybinds.h"
#include "frontend/player_devices.h"
#include "runtime/devices/crc32.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
void write_text(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::vector<PsxInputSource> sources_of(const char* name, const PsxButtonMap* map = controller_map) {
  for (int i = 0; i < kPsxInputCount; ++i)
    if (std::string(map[i].name) == name) return map[i].sources;
  ADD_FAILURE() << "no input " << name;
  return {};
}

class InputFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_Quit(); }
  fs::path dir_ = test_support::temp_dir();
};

// ---- input.ini ----------------------------------------------------------------

TEST_F(InputFiles, MissingInputIniIsWrittenByteForByteAndMapsAreTheDefaults) {
  const fs::path ini = dir_ / "input.ini";
  input_config_load_path(ini);
  const std::string text = read_text(ini);
  EXPECT_EQ(text, std::string(kDefaultInputIni));
  // The fifth line carries U+2212 in UTF-8 and no carriage return anywhere.
  EXPECT_NE(text.find("+/\xE2\x88\x92; both forms"), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.back(), '\n');
  // Size and CRC-32 of the documented text, taken from it independently.
  EXPECT_EQ(text.size(), 871u);
  EXPECT_EQ(crc32_compute(text.data(), text.size()), 0xE67F7C05u);
  const PsxInputSource dpup{1, 11}, a{1, 0}, lt{2, 4}, lefty_neg{3, 1}, rightx_pos{2, 2};
  EXPECT_EQ(sources_of("up"), std::vector<PsxInputSource>{dpup});
  EXPECT_EQ(sources_of("cross"), std::vector<PsxInputSource>{a});
  EXPECT_EQ(sources_of("l2"), std::vector<PsxInputSource>{lt});
  EXPECT_EQ(sources_of("ls_up"), std::vector<PsxInputSource>{lefty_neg});
  EXPECT_EQ(sources_of("rs_right"), std::vector<PsxInputSource>{rightx_pos});
  EXPECT_EQ(controller_deadzone, 3277);
  // Reading the written file again gives the same maps.
  input_config_load_path(ini);
  EXPECT_EQ(sources_of("select"), (std::vector<PsxInputSource>{{1, 4}}));
}

TEST_F(InputFiles, SourceListTable) {
  struct Case {
    const char* list;
    std::vector<PsxInputSource> want;
  } cases[] = {
      {"a, b", {{1, 0}, {1, 1}}},
      {"none", {}},
      {"", {}},
      {"disabled, , a", {{1, 0}}},
      {"lefttrigger-", {{3, 4}}},
      {"lefttrigger", {{2, 4}}},
      {"lefttrigger+", {{2, 4}}},
      {"lefty", {}},
      {"LEFTY-", {{3, 1}}},
      {"x+", {{1, 2}}},
      {"lsup+", {{3, 1}}},
      {"rsright", {{2, 2}}},
      {"view, menu, lb, rt", {{1, 4}, {1, 6}, {1, 9}, {2, 5}}},
      {"a, a", {{1, 0}, {1, 0}}},
      {"misc1", {{1, 15}}},   // SDL's own button name
      {"+", {}},              // a sign alone stays a name and matches nothing
      {"bogus", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_source_list(c.list), c.want) << c.list;
}

TEST_F(InputFiles, InputIniSectionsGuidCopiesCommentsDeadzoneAndEnabled) {
  const fs::path ini = dir_ / "input.ini";
  write_text(ini,
             "[mapping.03000000aaaa]\r\n"
             "square = y\r\n"
             "[MAPPING]\r\n"
             "cross = a;b\r\n"
             "circle =\r\n"
             "l1 = x # comment\r\n"
             "[mapping.03000000BBBB]\r\n"
             "r1 = a\r\n"
             "[controller]\r\n"
             "deadzone = -5\r\n"
             "enabled = maybe\r\n");
  input_config_load_path(ini);
  EXPECT_EQ(controller_deadzone, 0);
  EXPECT_EQ(sources_of("cross"), (std::vector<PsxInputSource>{{1, 0}}));
  EXPECT_TRUE(sources_of("circle").empty());
  EXPECT_EQ(sources_of("l1"), (std::vector<PsxInputSource>{{1, 2}}));
  ASSERT_EQ(controller_maps_by_guid.size(), 2u);
  // The first GUID map was copied from the defaults, the second from the edited map.
  const PsxButtonMap* early = controller_maps_by_guid.at("03000000aaaa").data();
  const PsxButtonMap* late = controller_maps_by_guid.at("03000000bbbb").data();
  EXPECT_EQ(sources_of("square", early), (std::vector<PsxInputSource>{{1, 3}}));
  EXPECT_EQ(sources_of("l1", early), (std::vector<PsxInputSource>{{1, 9}}));
  EXPECT_EQ(sources_of("l1", late), (std::vector<PsxInputSource>{{1, 2}}));
  EXPECT_EQ(sources_of("r1", late), (std::vector<PsxInputSource>{{1, 0}}));
  PlayerInput p{2, "03000000bbbb", 1, 0, nullptr, -1, 0, 0, 0, 0};
  EXPECT_EQ(controller_map_for(p), late);
  std::snprintf(p.guid, sizeof p.guid, "other");
  EXPECT_EQ(controller_map_for(p), controller_map);

  write_text(ini, "[controller]\ndeadzone = 99999\nenabled = off\n[mapping.cc]\nup = a\n");
  input_config_load_path(ini);
  EXPECT_EQ(controller_deadzone, 32767);
  for (const PsxButtonMap& m : controller_map) EXPECT_TRUE(m.sources.empty()) << m.name;
  for (const PsxButtonMap& m : controller_maps_by_guid.at("cc")) EXPECT_TRUE(m.sources.empty()) << m.name;
}

// ---- keybinds.ini ---------------------------------------------------------------

TEST_F(InputFiles, KeybindsRoundTripWritesBothBindings) {
  const fs::path ini = dir_ / "keybinds.ini";
  write_text(ini,
             "[player1]\n"
             "cross = X, Mouse1\n"
             "circle =\n"
             "start = enter\n"
             "select = Keypad Enter\n"
             "[Player2]\n"
             "cross = Q\n"
             "[player 3]\n"
             "cross = W\n"
             "[player6]\n"
             "cross = E\n");
  psx_keybinds_init_path(ini);
  EXPECT_EQ(psx_keybinds_get_button(1, 4), int(SDL_SCANCODE_X));
  EXPECT_EQ(psx_keybinds_get_button_alt(1, 4), 513);
  EXPECT_EQ(psx_keybinds_get_button(1, 5), 0);
  EXPECT_EQ(psx_keybinds_get_button_alt(1, 5), 0);
  EXPECT_EQ(psx_keybinds_get_button(1, 14), 40);
  EXPECT_EQ(psx_keybinds_get_button(1, 15), int(SDL_SCANCODE_KP_ENTER));
  EXPECT_EQ(psx_keybinds_get_button(1, 6), 29);  // unnamed rows keep their defaults
  EXPECT_EQ(psx_keybinds_get_button(2, 4), 27);  // "Player2" selects nobody
  EXPECT_EQ(psx_keybinds_get_button(3, 4), int(SDL_SCANCODE_W));
  psx_keybinds_save();
  const std::string text = read_text(ini);
  EXPECT_NE(text.find("\ncross     = X, Mouse1\n"), std::string::npos);
  EXPECT_NE(text.find("\ncircle    = None\n"), std::string::npos);
  EXPECT_EQ(text.rfind("# Tessarin Keyboard Keybinds (keyboard -> DualShock).\n", 0), 0u);
  EXPECT_NE(text.find("# assert the input:  cross = X, Mouse1\n"), std::string::npos);
  EXPECT_NE(text.find("[player5]\n"), std::string::npos);
  // Restore the defaults for the other tests of this process.
  for (uint32_t p = 1; p <= 5; ++p) psx_keybinds_reset_player(p);
}

TEST_F(InputFiles, KeybindsNamesEachUnknownKeyInOneWarningAndBindsNothing) {
  const fs::path ini = dir_ / "keybinds.ini";
  write_text(ini,
             "[player1]\n"
             "cross = Kross, Mouse1\n"
             "circle = None\n"
             "square = S, Sqaure\n"
             "[player2]\n"
             "start = none\n");
  testing::internal::CaptureStderr();
  psx_keybinds_init_path(ini);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "keybinds: unknown key 'Kross' ([player1] cross)\n"
            "keybinds: unknown key 'Sqaure' ([player1] square)\n");
  EXPECT_EQ(psx_keybinds_get_button(1, 4), 0);
  EXPECT_EQ(psx_keybinds_get_button_alt(1, 4), 513);
  EXPECT_EQ(psx_keybinds_get_button(1, 6), int(SDL_SCANCODE_S));
  EXPECT_EQ(psx_keybinds_get_button_alt(1, 6), 0);
  for (uint32_t p = 1; p <= 5; ++p) psx_keybinds_reset_player(p);
}

TEST_F(InputFiles, KeybindsAllNoneGivesDefaultsAndMissingFileIsWritten) {
  const fs::path ini = dir_ / "keybinds.ini";
  std::string all_none = "[player1]\n";
  for (uint32_t i = 0; i < 24; ++i) all_none += std::string(psx_keybinds_button_name(i)) + " = None\n";
  write_text(ini, all_none);
  psx_keybinds_init_path(ini);
  EXPECT_EQ(psx_keybinds_get_button(1, 0), 82);
  EXPECT_EQ(psx_keybinds_get_button(1, 15), 229);

  const fs::path fresh = dir_ / "fresh" / "keybinds.ini";
  fs::create_directories(fresh.parent_path());
  psx_keybinds_init_path(fresh);
  ASSERT_TRUE(fs::exists(fresh));
  EXPECT_NE(read_text(fresh).find("\nup        = Up\n"), std::string::npos);
}

TEST_F(InputFiles, KeybindsFolderIsTheProgramsFolderNotArgv0) {
  // A program name without a dot once counted as a folder.
  psx_keybinds_init("./build/tessarin");
  const fs::path want = fs::path(SDL_GetBasePath() ? SDL_GetBasePath() : "") / "keybinds.ini";
  EXPECT_EQ(fs::path(psx_keybinds_path()).filename(), "keybinds.ini");
  EXPECT_EQ(fs::path(psx_keybinds_path()).parent_path(), fs::canonical(want.parent_path()));
  fs::remove(psx_keybinds_path());
}

TEST_F(InputFiles, KeyboardWordSticksAndDpad) {
  for (uint32_t p = 1; p <= 5; ++p) psx_keybinds_reset_player(p);
  uint8_t ks[SDL_NUM_SCANCODES] = {};
  EXPECT_EQ(psx_keybinds_pad_word(ks, 1) & 0xFFFF, 0xFFFF);
  ks[SDL_SCANCODE_X] = 1;       // cross
  ks[SDL_SCANCODE_RETURN] = 1;  // start
  EXPECT_EQ(psx_keybinds_pad_word(ks, 1) & 0xFFFF, 0xFFFF & ~0x4000 & ~0x0008);
  EXPECT_EQ(psx_keybinds_pad_word(ks, 0), -1);
  EXPECT_EQ(psx_keybinds_pad_word(nullptr, 1), -1);
  uint8_t sticks[4] = {0x80, 0x80, 0x80, 0x80};
  ks[SDL_SCANCODE_LEFT] = ks[SDL_SCANCODE_RIGHT] = 1;
  psx_keybinds_sticks(ks, 1, sticks);
  EXPECT_EQ(sticks[0], 255);  // right wins over left
  EXPECT_EQ(sticks[1], 0x80);
  EXPECT_EQ(psx_keybinds_dpad_active(ks, 1), 1);
  uint8_t none[SDL_NUM_SCANCODES] = {};
  EXPECT_EQ(psx_keybinds_dpad_active(none, 1), 0);
}

// ---- config.ini hotkeys --------------------------------------------------------------

int binding_key(int action, int i) {
  int key = 0;
  EXPECT_EQ(host_keymap_binding(action, i, &key, nullptr, nullptr), 1);
  return key;
}

TEST_F(InputFiles, HotkeyDefaultsLabelsAndActions) {
  host_keymap_load(nullptr);
  EXPECT_EQ(host_keymap_binding_count(kHotkeyFullscreen), 2);
  EXPECT_EQ(host_keymap_binding_count(kHotkeyRewind), 0);
  int key = 0, sc = 0, mods = 0;
  ASSERT_EQ(host_keymap_binding(kHotkeyFullscreen, 0, &key, &sc, &mods), 1);
  EXPECT_EQ(key, SDLK_RETURN);
  EXPECT_EQ(sc, 40);
  EXPECT_EQ(mods, 0x0300);
  char buf[32];
  EXPECT_STREQ(host_keymap_label(kHotkeyFullscreen, buf, sizeof buf), "Alt+RETURN");
  EXPECT_STREQ(host_keymap_label(kHotkeySaveStateMenu, buf, sizeof buf), "F7");
  EXPECT_STREQ(host_keymap_label(kHotkeyRewind, buf, sizeof buf), "");
  EXPECT_STREQ(host_keymap_label(9, buf, sizeof buf), "");
  EXPECT_STREQ(host_keymap_label(kHotkeyFullscreen, buf, 4), "Alt");

  const fs::path ini = dir_ / "config.ini";
  write_text(ini,
             "[Other]\nTurbo = Q\n"
             "[keymap]\n"
             "  SaveStateMenu = F5, F8\n"
             "Turbo = Shift+Space\n"
             "volumeup = A, B, C, D, E\n"
             "Scanlines = None\n"
             "DisplayPerf = =\n"
             "Rewind = Nonsense\n"
             "[KeyMap ]\nVolumeDown = Z\n");
  host_keymap_load(ini.string().c_str());
  EXPECT_EQ(host_keymap_binding_count(kHotkeySaveStateMenu), 2);
  EXPECT_EQ(binding_key(kHotkeySaveStateMenu, 0), SDLK_F5);
  EXPECT_EQ(binding_key(kHotkeySaveStateMenu, 1), SDLK_F8);
  ASSERT_EQ(host_keymap_binding(kHotkeyTurbo, 0, &key, nullptr, &mods), 1);
  EXPECT_EQ(key, SDLK_SPACE);
  EXPECT_EQ(mods, 0x0003);
  EXPECT_EQ(host_keymap_binding_count(kHotkeyVolumeUp), 4);
  EXPECT_EQ(binding_key(kHotkeyVolumeUp, 3), SDLK_d);
  EXPECT_EQ(binding_key(kHotkeyScanlines, 0), SDLK_F6);       // "None" brings the default back
  EXPECT_EQ(binding_key(kHotkeyVolumeDown, 0), SDLK_KP_MINUS);  // "[KeyMap ]" is another section
  EXPECT_EQ(host_keymap_binding_count(kHotkeyRewind), 0);
  EXPECT_STREQ(host_keymap_label(kHotkeyDisplayPerf, buf, sizeof buf), "EQUAL");
  host_keymap_load(nullptr);
}

TEST_F(InputFiles, HotkeyModifiersComparePerGroup) {
  host_keymap_load(nullptr);
  struct Case {
    int action, key, scancode, mods, want;
  } cases[] = {
      {kHotkeyFullscreen, SDLK_RETURN, 40, KMOD_LALT, 1},  // one Alt key is Alt
      {kHotkeyFullscreen, SDLK_RETURN, 40, KMOD_RALT, 1},
      {kHotkeyFullscreen, SDLK_RETURN, 40, KMOD_LALT | KMOD_RALT, 1},
      {kHotkeyFullscreen, SDLK_f, 9, KMOD_RCTRL, 1},
      {kHotkeyFullscreen, SDLK_RETURN, 40, 0, 0},
      {kHotkeyFullscreen, SDLK_RETURN, 40, KMOD_LALT | KMOD_LSHIFT, 0},
      {kHotkeyFullscreen, SDLK_RETURN, 40, KMOD_LALT | KMOD_NUM | KMOD_CAPS, 1},  // lock keys take no part
      {kHotkeyDisplayPerf, SDLK_f, 9, 0, 1},
      {kHotkeyDisplayPerf, SDLK_f, 9, KMOD_LCTRL, 0},  // no modifier: not while one is held
      {kHotkeyDisplayPerf, 0, 9, 0, 1},                // the scancode alone matches
      {kHotkeyDisplayPerf, SDLK_g, 10, 0, 0},
      {kHotkeyRewind, SDLK_r, 21, 0, 0},
      {8, SDLK_f, 9, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host_keymap_match_event(c.action, c.key, c.scancode, c.mods), c.want)
        << c.action << " " << c.key << " " << std::hex << c.mods;
  uint8_t ks[SDL_NUM_SCANCODES] = {};
  ks[SDL_SCANCODE_TAB] = 1;
  EXPECT_EQ(host_keymap_down(kHotkeyTurbo, ks, 0), 1);
  EXPECT_EQ(host_keymap_down(kHotkeyTurbo, ks, KMOD_LSHIFT), 0);
  EXPECT_EQ(host_keymap_down(kHotkeyTurbo, nullptr, 0), 0);
  EXPECT_EQ(host_keymap_match(kHotkeyFullscreen, SDLK_RETURN, KMOD_RALT), 1);
  EXPECT_EQ(host_keymap_match(kHotkeyDisplayPerf, 0, 0), 0);
}

}  // namespace
