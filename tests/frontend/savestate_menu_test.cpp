// The save-state menu driven by pushed SDL events, its panel (against a
// golden picture drawn with TZ=UTC), and the messages of the state hooks.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "frontend/host_input.h"
#include "frontend/host_osd.h"
#include "frontend/host_present.h"
#include "frontend/image_decode.h"
#include "platform/fs.h"
#include "frontend/player_devices.h"
#include "frontend/savestate_menu.h"
#include "platform/png_writer.h"
#include "tests/support/test_paths.h"

namespace {

struct SlotFakes {
  std::map<int, int64_t> files;  // slot -> mtime
  std::map<int, uint32_t> thumbs;  // slot -> base colour
  std::vector<int> saves, loads;
  int accept = 1;
};
SlotFakes* s_slots = nullptr;

SavestateSlotCalls fake_slot_calls() {
  SavestateSlotCalls c{};
  c.slot_exists = [](int slot) { return int(s_slots->files.count(slot)); };
  c.slot_mtime = [](int slot, int64_t* t) {
    auto it = s_slots->files.find(slot);
    if (it == s_slots->files.end()) return 0;
    *t = it->second;
    return 1;
  };
  c.read_thumb = [](int slot, uint32_t* px, int w, int h) {
    auto it = s_slots->thumbs.find(slot);
    if (it == s_slots->thumbs.end()) return 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px[y * w + x] = it->second + uint32_t(x * 2) + (uint32_t(y * 2) << 8);
    return 1;
  };
  c.request_save = [](int slot) {
    s_slots->saves.push_back(slot);
    return s_slots->accept;
  };
  c.request_load = [](int slot) {
    s_slots->loads.push_back(slot);
    return s_slots->accept;
  };
  return c;
}

void push_key(SDL_Keycode key, Uint16 mod = 0, Uint32 type = SDL_KEYDOWN) {
  SDL_Event e{};
  e.type = type;
  e.key.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  e.key.keysym.mod = mod;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

class SavestateMenu : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_Quit(); }
  void SetUp() override {
    s_slots = &slots_;
    g_savestate_slot_calls = fake_slot_calls();
    host_keymap_load(nullptr);
    savestate_menu_open = 0;
    savestate_menu_slot = 0;
    psx_savestate_menu_set_state(0, 0);
    g_savestate_input_guard_min_until = g_savestate_input_guard_max_until = 0;
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override {
    savestate_slot_calls_reset();
    savestate_menu_open = 0;
    psx_savestate_menu_set_state(0, 0);
    s_slots = nullptr;
  }
  std::vector<std::string> recent(int n) {
    std::vector<std::string> out;
    for (int i = n - 1; i >= 0; --i) out.push_back(host_osd_recent_message(i) ? host_osd_recent_message(i) : "");
    return out;
  }
  SlotFakes slots_;
};

TEST_F(SavestateMenu, LoadingAnEmptySlotSaysSoAndKeepsTheMenuOpen) {
  savestate_menu_toggle();
  ASSERT_TRUE(savestate_menu_is_open());
  push_key(SDLK_3);
  push_key(SDLK_l);
  push_key(SDLK_ESCAPE);
  savestate_menu_loop();
  EXPECT_FALSE(savestate_menu_is_open());
  EXPECT_EQ(recent(2), (std::vector<std::string>{"Slot 3 is empty", "Save states closed"}));
  EXPECT_TRUE(slots_.loads.empty());
  // Leaving the loop arms the input guard.
  EXPECT_NE(g_savestate_input_guard_max_until, 0u);
}

TEST_F(SavestateMenu, ReturnLoadsShiftReturnSavesAndAnAcceptedSubmitCloses) {
  slots_.files[11] = 0;
  savestate_menu_toggle();
  push_key(SDLK_LEFT);  // from slot 0 to slot 11
  push_key(SDLK_RETURN);
  savestate_menu_loop();
  EXPECT_EQ(slots_.loads, std::vector<int>{11});
  EXPECT_FALSE(savestate_menu_is_open());

  savestate_menu_toggle();
  push_key(SDLK_MINUS);  // slot 10
  push_key(SDLK_RETURN, KMOD_LSHIFT);
  savestate_menu_loop();
  EXPECT_EQ(slots_.saves, std::vector<int>{10});

  // A refused request leaves the menu open.
  slots_.accept = 0;
  savestate_menu_toggle();
  push_key(SDLK_s);
  push_key(SDLK_BACKSPACE);
  savestate_menu_loop();
  EXPECT_EQ(slots_.saves, (std::vector<int>{10, 10}));
  EXPECT_EQ(host_osd_recent_message(0), std::string("Save states closed"));
}

TEST_F(SavestateMenu, TheOpeningKeyCountsOnlyAfterItsRelease) {
  savestate_menu_toggle_key(SDLK_F7);
  push_key(SDLK_F7);  // still the opening press (a held key)
  push_key(SDLK_RIGHT);
  push_key(SDLK_F7, 0, SDL_KEYUP);
  push_key(SDLK_F7);
  savestate_menu_loop();
  EXPECT_FALSE(savestate_menu_is_open());
  EXPECT_EQ(savestate_menu_slot, 1);
}

TEST_F(SavestateMenu, PanelStateDirtyAndClamp) {
  const uint32_t* px = nullptr;
  int w = -1, h = -1;
  EXPECT_EQ(psx_savestate_menu_overlay_image(&px, &w, &h), 0);
  EXPECT_EQ(px, nullptr);
  EXPECT_EQ(w, 0);
  psx_savestate_menu_set_state(1, 15);
  ASSERT_EQ(psx_savestate_menu_overlay_image(&px, &w, &h), 1);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(savestate_menu_panel_dirty(), 0);
  psx_savestate_menu_set_state(1, 11);  // 15 was clamped to 11: no change
  EXPECT_EQ(savestate_menu_panel_dirty(), 0);
  psx_savestate_menu_set_state(1, -3);
  EXPECT_EQ(savestate_menu_panel_dirty(), 1);
  EXPECT_EQ(psx_savestate_menu_needs_present(), 1);
  psx_savestate_menu_overlay_image(nullptr, nullptr, nullptr);
  psx_savestate_menu_note_slots_changed();
  EXPECT_EQ(savestate_menu_panel_dirty(), 1);
}

TEST_F(SavestateMenu, PanelMatchesTheGoldenPicture) {
  setenv("TZ", "UTC", 1);
  tzset();
  slots_.files[0] = 1765000000;  // 2025-12-06 05:46 UTC
  slots_.thumbs[0] = 0x00204060;
  slots_.files[1] = 1700000000;  // 2023-11-14 22:13 UTC
  psx_savestate_menu_set_state(1, 1);
  const uint32_t* px = nullptr;
  int w = 0, h = 0;
  ASSERT_EQ(psx_savestate_menu_overlay_image(&px, &w, &h), 1);
  const std::filesystem::path actual = test_support::temp_dir() / "savestate_menu_panel.png";
  ASSERT_TRUE(platform_png_write_argb32(actual, w, h, px, size_t(w) * 4));
  const std::filesystem::path golden =
      test_support::source_dir() / "tests" / "frontend" / "golden" / "savestate_menu_panel.png";
  std::vector<uint8_t> bytes, g;
  int gw = 0, gh = 0;
  ASSERT_TRUE(platform_read_file(golden, bytes, 16u << 20) && decode_image_rgba(bytes, g, &gw, &gh))
      << golden << " (this run's picture: " << actual << ")";
  ASSERT_EQ(gw, 640);
  ASSERT_EQ(gh, 480);
  int diff = 0;
  for (int i = 0; i < w * h; ++i) {
    const uint32_t p = px[i];
    if (g[4 * i] != ((p >> 16) & 0xFF) || g[4 * i + 1] != ((p >> 8) & 0xFF) || g[4 * i + 2] != (p & 0xFF)) ++diff;
  }
  EXPECT_EQ(diff, 0) << "this run's picture: " << actual;
  // A few landmarks that do not depend on the golden file.
  EXPECT_EQ(px[0], 0xFF171B25u);                  // header band
  EXPECT_EQ(px[200 * 640 + 28], 0xFFFFD24Du);     // the selected (middle) card's border
  EXPECT_EQ(px[100 * 640 + 28], 0xFF303746u);     // the first card's border
  EXPECT_EQ(px[479 * 640 + 639], 0xFF171B25u);    // footer band
  EXPECT_EQ(px[433 * 640 + 337], 0xFF171B25u);    // the ring icon's hole
  EXPECT_EQ(px[433 * 640 + 344], 0xFFFF6B6Bu);    // and its ring
  EXPECT_EQ(px[61 * 640 + 146], 0xFF204060u);     // slot 1's thumbnail, its first pixel made opaque
}

TEST_F(SavestateMenu, NotifyMessagesAndTheLoadGuard) {
  psx_frontend_on_savestate_notify(0, 2, 1);
  EXPECT_EQ(host_osd_recent_message(0), std::string("Saved slot 3"));
  psx_frontend_on_savestate_notify(0, 0, 0);
  EXPECT_EQ(host_osd_recent_message(0), std::string("Save failed slot 1"));
  psx_frontend_on_savestate_notify(1, 11, 0);
  EXPECT_EQ(host_osd_recent_message(0), std::string("Load failed slot 12"));
  EXPECT_EQ(g_savestate_input_guard_max_until, 0u);
  psx_frontend_on_savestate_notify(1, 4, 1);
  EXPECT_EQ(host_osd_recent_message(0), std::string("Loaded slot 5"));
  EXPECT_NE(g_savestate_input_guard_max_until, 0u);
  EXPECT_EQ(g_savestate_input_guard_max_until - g_savestate_input_guard_min_until, 610u);
}

TEST(HostOsd, VolumeClampsAndTheMenuIsDrawnOverTheRenderer) {
  host_volume_set(98);
  host_volume_adjust(5);
  EXPECT_EQ(host_volume_get(), 100);
  host_volume_set(3);
  host_volume_adjust(-5);
  EXPECT_EQ(host_volume_get(), 0);
  host_volume_set(100);

  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 320, 240, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(surface, nullptr);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
  ASSERT_NE(r, nullptr);
  psx_savestate_menu_set_state(0, 0);
  host_osd_draw_sdl(r);  // nothing to draw
  EXPECT_EQ(host_osd_menu_texture_for_test(), nullptr);
  EXPECT_EQ(static_cast<uint32_t*>(surface->pixels)[0], 0u);
  psx_savestate_menu_set_state(1, 0);
  host_osd_draw_sdl(r);
  const void* tex = host_osd_menu_texture_for_test();
  ASSERT_NE(tex, nullptr);
  // The panel covers the whole output (its header colour in the corner).
  EXPECT_EQ(static_cast<uint32_t*>(surface->pixels)[0], 0xFF171B25u);
  host_osd_draw_sdl(r);
  EXPECT_EQ(host_osd_menu_texture_for_test(), tex);  // reused
  psx_savestate_menu_set_state(0, 0);
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(surface);
}

}  // namespace
