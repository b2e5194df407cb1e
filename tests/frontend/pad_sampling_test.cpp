// Player devices and pad sampling against SDL virtual game controllers under
// the dummy drivers: button words, stick bytes, pad hotkeys, the input guard
// after a state load, and rumble reaching the device.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "frontend/config_handover.h"
#include "frontend/host_frame.h"
#include "frontend/input_config.h"
#include "frontend/keybinds.h"
#include "frontend/netplay_glue.h"
#include "frontend/player_devices.h"
#include "runtime/devices/sio.h"
#include "runtime/devices/sio_internal.h"
#include "state/psx_netplay.h"
#include "tests/support/core_machine.h"
#include "tests/support/test_paths.h"

namespace {

struct RumbleLog {
  int calls = 0;
  Uint16 low = 0, high = 0;
};

int SDLCALL record_rumble(void* userdata, Uint16 low, Uint16 high) {
  auto* log = static_cast<RumbleLog*>(userdata);
  ++log->calls;
  log->low = low;
  log->high = high;
  return 0;
}

uint32_t s_fake_ticks = 0;
uint32_t fake_ticks() { return s_fake_ticks; }

class PadSampling : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_Quit(); }

  void SetUp() override {
    test_support::reset_core();
    input_config_load_path(test_support::temp_dir() / "input.ini");
    for (uint32_t p = 1; p <= 5; ++p) psx_keybinds_reset_player(p);
    controller_deadzone = 3277;
    controller_anti_deadzone = 0;
    g_offline_pad_count = 2;
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.name = "Test Pad";
    d.userdata = &rumble_;
    d.Rumble = record_rumble;
    index_ = SDL_JoystickAttachVirtualEx(&d);
    ASSERT_GE(index_, 0) << SDL_GetError();
    ASSERT_TRUE(SDL_IsGameController(index_));
    g_players[0] = PlayerInput{2, "", 1, 3277, nullptr, -1, 0, 0, 0, 0};
    g_players[1] = PlayerInput{0, "", 1, 3277, nullptr, -1, 0, 0, 0, 0};
    refresh_player_devices();
    ASSERT_NE(g_players[0].controller, nullptr);
    joy_ = SDL_GameControllerGetJoystick(reinterpret_cast<SDL_GameController*>(g_players[0].controller));
  }
  void TearDown() override {
    for (PlayerInput& p : g_players) close_player(p);
    SDL_JoystickDetachVirtual(index_);
    g_savestate_input_guard_min_until = g_savestate_input_guard_max_until = 0;
    player_devices_set_ticks_for_test(nullptr);
  }

  void button(SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(joy_, b, down ? 1 : 0);
    SDL_GameControllerUpdate();
  }
  void axis(SDL_GameControllerAxis a, int v) {
    SDL_JoystickSetVirtualAxis(joy_, a, Sint16(v));
    SDL_GameControllerUpdate();
  }
  int word(bool analog) {
    return controller_pad_buttons(controller_map, g_players[0].controller, analog, 3277) & 0xFFFF;
  }
  uint16_t sampled() {
    sample_pad_into_sio();
    return uint16_t(sio_get_pad_buttons_slot(0));
  }

  RumbleLog rumble_;
  int index_ = -1;
  SDL_Joystick* joy_ = nullptr;
};

TEST_F(PadSampling, ButtonsAndStickBytesOfAVirtualController) {
  EXPECT_EQ(word(true), 0xFFFF);
  uint8_t sticks[4] = {};
  pad_sticks_for(g_players[0], sticks);
  EXPECT_EQ(sticks[0], 0x80);
  EXPECT_EQ(sticks[3], 0x80);
  EXPECT_EQ(controller_pad_buttons(controller_map, nullptr, true, 0), -1);

  button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(word(true), 0xFFFF & ~0x4000);
  EXPECT_EQ(sampled(), 0xFFFF & ~0x4000);
  button(SDL_CONTROLLER_BUTTON_A, false);

  axis(SDL_CONTROLLER_AXIS_LEFTX, 16000);
  pad_sticks_for(g_players[0], sticks);
  EXPECT_EQ(sticks[0], 0xB7);
  EXPECT_EQ(sticks[1], 0x80);

  // A full-left stick: the d-pad's left only on a digital pad.
  axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
  EXPECT_EQ(word(false), 0xFFFF & ~0x0080);
  EXPECT_EQ(word(true), 0xFFFF);
  pad_sticks_for(g_players[0], sticks);
  EXPECT_EQ(sticks[0], 0);
  // Triggers count on an analog pad too.
  axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 30000);
  EXPECT_EQ(word(true), 0xFFFF & ~0x0200);
}

TEST_F(PadSampling, StickConversionTable) {
  struct Case {
    int x, y, dz, adz;
    uint8_t ox, oy;
  } cases[] = {
      {16000, 0, 3277, 0, 0xB7, 0x80},
      {3277, 0, 3277, 0, 0x80, 0x80},       // magnitude equal to the deadzone
      {32767, 0, 32767, 0, 0x80, 0x80},     // a deadzone of 32767 swallows everything
      {32767, 0, 0, 0, 0xFF, 0x80},
      {-32768, 0, 0, 0, 0x00, 0x80},
      {0, 32767, 3277, 0, 0x80, 0xFF},
      {4000, 0, 3277, 16384, 0xC1, 0x80},   // the anti-deadzone lifts a small push
  };
  for (const Case& c : cases) {
    uint8_t ox = 0, oy = 0;
    psx_stick_to_dualshock(c.x, c.y, c.dz, c.adz, &ox, &oy);
    EXPECT_EQ(ox, c.ox) << c.x << "," << c.y << " dz " << c.dz << " adz " << c.adz;
    EXPECT_EQ(oy, c.oy) << c.x << "," << c.y << " dz " << c.dz << " adz " << c.adz;
  }
}

TEST_F(PadSampling, RemappedStickDirectionMakesTheStickDigital) {
  apply_sources_to_map("ls_up", "y");
  button(SDL_CONTROLLER_BUTTON_Y, true);
  uint8_t sticks[4] = {};
  pad_sticks_for(g_players[0], sticks);
  EXPECT_EQ(sticks[0], 0x80);
  EXPECT_EQ(sticks[1], 0);
  apply_sources_to_map("ls_left", "a");
  apply_sources_to_map("ls_right", "b");
  button(SDL_CONTROLLER_BUTTON_A, true);
  button(SDL_CONTROLLER_BUTTON_B, true);
  pad_sticks_for(g_players[0], sticks);
  EXPECT_EQ(sticks[0], 255);
}

TEST_F(PadSampling, PadHotkeyCodes) {
  EXPECT_FALSE(hotkey_pad_binding_down(111));
  button(SDL_CONTROLLER_BUTTON_BACK, true);
  axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 20000);
  EXPECT_TRUE(hotkey_pad_binding_down(111));
  EXPECT_FALSE(hotkey_pad_binding_down(110));
  EXPECT_FALSE(hotkey_pad_binding_down(112));
  // SDL reports triggers as 0..32767, so the even (negative-side) code of a
  // trigger is never down; the negative side shows on a stick axis.
  axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -20000);
  EXPECT_FALSE(hotkey_pad_binding_down(110));
  EXPECT_FALSE(hotkey_pad_binding_down(100));
  axis(SDL_CONTROLLER_AXIS_LEFTX, -20000);
  EXPECT_TRUE(hotkey_pad_binding_down(100));
  EXPECT_FALSE(hotkey_pad_binding_down(101));
  EXPECT_FALSE(hotkey_pad_binding_down(2040));
  button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
  EXPECT_TRUE(hotkey_pad_binding_down(2040));
  EXPECT_TRUE(hotkey_pad_binding_down(11));  // BACK + button 10
  EXPECT_FALSE(hotkey_pad_binding_down(1000));
  EXPECT_FALSE(hotkey_pad_binding_down(0));
  button(SDL_CONTROLLER_BUTTON_BACK, false);
  EXPECT_FALSE(hotkey_pad_binding_down(2040));
  EXPECT_FALSE(hotkey_pad_binding_down(11));
}

TEST_F(PadSampling, StartHeldOnTheSlotsController) {
  EXPECT_EQ(netplay_sdl_start_held(0), 0);
  button(SDL_CONTROLLER_BUTTON_START, true);
  EXPECT_EQ(netplay_sdl_start_held(0), 1);
  EXPECT_EQ(netplay_sdl_start_held(1), 0);  // slot 2 has no device
  PsxNetPad pad{};
  EXPECT_EQ(capture_pad_slot_exclusive(0, &pad, 0), 1);
  EXPECT_EQ(pad.buttons, 0xFFFF & ~0x0008);
  EXPECT_EQ(pad.present, 1);
  EXPECT_EQ(pad.analog, 1);
  EXPECT_EQ(capture_pad_slot_exclusive(1, &pad, 1), 0);
  EXPECT_EQ(pad.buttons, 0xFFFF);
  EXPECT_EQ(pad.present, 0);
}

TEST_F(PadSampling, InputGuardAfterALoad) {
  player_devices_set_ticks_for_test(fake_ticks);
  s_fake_ticks = 1000;
  g_savestate_input_guard_min_until = 1090;
  g_savestate_input_guard_max_until = 1700;
  button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(sampled(), 0xFFFF);  // before the minimum
  s_fake_ticks = 1200;
  EXPECT_EQ(sampled(), 0xFFFF);  // a controller button still held
  EXPECT_NE(g_savestate_input_guard_max_until, 0u);
  s_fake_ticks = 1700;
  EXPECT_EQ(sampled(), 0xFFFF & ~0x4000);  // the maximum ends it anyway
  EXPECT_EQ(g_savestate_input_guard_max_until, 0u);

  g_savestate_input_guard_min_until = 1790;
  g_savestate_input_guard_max_until = 2400;
  button(SDL_CONTROLLER_BUTTON_A, false);
  s_fake_ticks = 1800;
  EXPECT_EQ(sampled(), 0xFFFF);  // released once: the guard ends here
  EXPECT_EQ(g_savestate_input_guard_max_until, 0u);
  button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(sampled(), 0xFFFF & ~0x4000);
}

TEST_F(PadSampling, RumbleReachesTheController) {
  // The motor values a game's rumble command leaves in port 0.
  g_sio.pad_rumble_small[0] = 0xFF;
  g_sio.pad_rumble_large[0] = 0x80;
  host_frame_rumble_step();
  EXPECT_GE(rumble_.calls, 1);
  EXPECT_EQ(rumble_.low, 0x80 * 257);
  EXPECT_EQ(rumble_.high, 0xFFFF);
  g_sio.pad_rumble_small[0] = g_sio.pad_rumble_large[0] = 0;
  host_frame_rumble_step();
  EXPECT_EQ(rumble_.low, 0);
  EXPECT_EQ(rumble_.high, 0);
}

}  // namespace
