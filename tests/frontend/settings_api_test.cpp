// The settings interface: which values each setter accepts, what it stores,
// and the exact line it prints either way.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "frontend/config_handover.h"
#include "frontend/frontend_hooks.h"
#include "frontend/presentation.h"
#include "frontend/settings_api.h"
#include "mods/mod_frontend_view.h"
#include "runtime/core/hooks.h"

namespace {

struct Printed {
  int result;
  std::string out, err;
};

Printed call(const std::function<int()>& f) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Printed p;
  p.result = f();
  p.out = testing::internal::GetCapturedStdout();
  p.err = testing::internal::GetCapturedStderr();
  return p;
}

class SettingsApi : public ::testing::Test {
 protected:
  void SetUp() override {
    handover_reset_globals();
    g_guest_frame_period_ms = g_frame_period_ms = 1000.0 / 59.94;
    g_ws_adaptive_view = 0;
    g_ws_adaptive_max_num = 16;
    g_ws_adaptive_max_den = 9;
    g_bezel_path.clear();
    settings_api_reset_for_test();
  }
  void TearDown() override { SetUp(); }
};

TEST_F(SettingsApi, AcceptAndRejectTableWithTheExactLines) {
  struct Case {
    const char* what;
    std::function<int()> call;
    int result;
    const char* out;
    const char* err;
  } cases[] = {
      {"aspect 16:9", [] { return psx_mod_set_fixed_display_aspect(16, 9); }, 1,
       "tessarin: mod selected fixed display aspect 16:9\n", ""},
      {"aspect 21:9", [] { return psx_mod_set_fixed_display_aspect(21, 9); }, 1,
       "tessarin: mod selected fixed display aspect 21:9\n", ""},
      {"aspect 32:9", [] { return psx_mod_set_fixed_display_aspect(32, 9); }, 1,
       "tessarin: mod selected fixed display aspect 32:9\n", ""},
      {"aspect 5:4", [] { return psx_mod_set_fixed_display_aspect(5, 4); }, 0, "",
       "tessarin: mod rejected invalid display aspect 5:4\n"},
      {"aspect 33:9", [] { return psx_mod_set_fixed_display_aspect(33, 9); }, 0, "",
       "tessarin: mod rejected invalid display aspect 33:9\n"},
      {"aspect 0:9", [] { return psx_mod_set_fixed_display_aspect(0, 9); }, 0, "",
       "tessarin: mod rejected invalid display aspect 0:9\n"},
      {"aspect 100:27", [] { return psx_mod_set_fixed_display_aspect(100, 27); }, 0, "",
       "tessarin: mod rejected invalid display aspect 100:27\n"},
      {"adaptive 21:9", [] { return psx_mod_set_adaptive_display_aspect(21, 9); }, 1,
       "tessarin: mod selected adaptive display aspect (initial 32:9, range 4:3 through 21:9)\n", ""},
      {"adaptive 1:1", [] { return psx_mod_set_adaptive_display_aspect(1, 1); }, 0, "",
       "tessarin: mod rejected invalid adaptive display aspect 1:1\n"},
      {"vblank 59", [] { return psx_mod_set_native_vblank_rate(59); }, 0, "",
       "tessarin: mod rejected invalid native VBlank rate 59 FPS\n"},
      {"vblank 1001", [] { return psx_mod_set_native_vblank_rate(1001); }, 0, "",
       "tessarin: mod rejected invalid native VBlank rate 1001 FPS\n"},
      {"vblank 120", [] { return psx_mod_set_native_vblank_rate(120); }, 1,
       "tessarin: mod selected native guest VBlank pacing at 120 FPS (8.3333 ms/frame)\n", ""},
      {"vblank 0", [] { return psx_mod_set_native_vblank_rate(0); }, 1,
       "tessarin: mod selected uncapped native guest VBlank pacing\n", ""},
      {"interpolation 30", [] { return psx_mod_set_frame_interpolation(30); }, 0, "",
       "tessarin: mod rejected invalid interpolated frame rate 30 FPS\n"},
      {"interpolation 0", [] { return psx_mod_set_frame_interpolation(0); }, 1,
       "tessarin: mod selected display-refresh presentation-only temporal blending; guest timing remains stock (no "
       "motion vectors)\n",
       ""},
      {"interpolation 120", [] { return psx_mod_set_frame_interpolation(120); }, 1,
       "tessarin: mod selected presentation-only temporal blending at 120 presents/s; guest timing remains stock "
       "(no motion vectors)\n",
       ""},
      {"blend 1", [] { return psx_mod_set_frame_interpolation_blend(1); }, 1,
       "tessarin: frame-interpolation blend = motion-adaptive clarity\n", ""},
      {"blend 0", [] { return psx_mod_set_frame_interpolation_blend(0); }, 1,
       "tessarin: frame-interpolation blend = linear crossfade\n", ""},
      {"blend 2", [] { return psx_mod_set_frame_interpolation_blend(2); }, 0, "",
       "tessarin: mod rejected invalid frame-interpolation blend 2\n"},
      {"fmv 1", [] { return psx_mod_set_auto_skip_fmv(1); }, 1, "tessarin: mod enabled automatic FMV skipping\n", ""},
      {"fmv 0", [] { return psx_mod_set_auto_skip_fmv(0); }, 1, "tessarin: mod disabled automatic FMV skipping\n",
       ""},
      {"fmv 7", [] { return psx_mod_set_auto_skip_fmv(7); }, 0, "",
       "tessarin: mod rejected invalid auto-skip-FMV value 7\n"},
      {"bezel", [] { return psx_mod_set_bezel_artwork("art/bezel.png"); }, 1,
       "tessarin: mod selected bezel artwork art/bezel.png\n", ""},
      {"bezel empty", [] { return psx_mod_set_bezel_artwork(""); }, 0, "",
       "tessarin: mod rejected empty bezel artwork path\n"},
      {"bezel null", [] { return psx_mod_set_bezel_artwork(nullptr); }, 0, "",
       "tessarin: mod rejected empty bezel artwork path\n"},
      {"load accel", [] { return psx_mod_set_load_acceleration(1024, 60); }, 1, "", ""},
      {"load accel over", [] { return psx_mod_set_load_acceleration(1025, 6); }, 0, "",
       "tessarin: mod rejected load acceleration (multiplier 1025, release frames 6)\n"},
      {"load accel frames", [] { return psx_mod_set_load_acceleration(4, 61); }, 0, "",
       "tessarin: mod rejected load acceleration (multiplier 4, release frames 61)\n"},
      {"disc 8,999", [] { return psx_mod_set_disc_speed(8, 999); }, 1, "", ""},
      {"disc 0,0", [] { return psx_mod_set_disc_speed(0, 0); }, 0, "",
       "tessarin: mod rejected disc speed (divisor 0, instant budget 0)\n"},
      {"disc 0,257", [] { return psx_mod_set_disc_speed(0, 257); }, 0, "",
       "tessarin: mod rejected disc speed (divisor 0, instant budget 257)\n"},
      {"disc 1025", [] { return psx_mod_set_disc_speed(1025, 1); }, 0, "",
       "tessarin: mod rejected disc speed (divisor 1025, instant budget 1)\n"},
      {"pad mode", [] { return psx_mod_set_controller_mode_override(1, 2); }, 1, "", ""},
      {"pad mode player 2", [] { return psx_mod_set_controller_mode_override(2, 1); }, 0, "",
       "tessarin: mod rejected controller-mode override (player 2, mode 1)\n"},
      {"pad mode 3", [] { return psx_mod_set_controller_mode_override(0, 3); }, 0, "",
       "tessarin: mod rejected controller-mode override (player 0, mode 3)\n"},
      {"policy null", [] { return psx_mod_set_controller_presentation_policy(0, nullptr, 1, 0); }, 0, "",
       "tessarin: mod rejected controller-presentation policy (player 0, initial mode 1)\n"},
  };
  for (const Case& c : cases) {
    const Printed p = call(c.call);
    EXPECT_EQ(p.result, c.result) << c.what;
    EXPECT_EQ(p.out, c.out) << c.what;
    EXPECT_EQ(p.err, c.err) << c.what;
  }
}

TEST_F(SettingsApi, AcceptedValuesAreStored) {
  call([] { return psx_mod_set_fixed_display_aspect(16, 9); });
  EXPECT_EQ(g_video_aspect_num, 16);
  EXPECT_EQ(g_video_aspect_den, 9);
  EXPECT_EQ(g_ws_adaptive_view, 0);
  call([] { return psx_mod_set_adaptive_display_aspect(21, 9); });
  EXPECT_EQ(g_ws_adaptive_view, 1);
  EXPECT_EQ(g_ws_adaptive_max_num, 21);
  // 60 keeps the vertical-sync setting, 120 switches it off, 0 stops pacing.
  call([] { return psx_mod_set_native_vblank_rate(60); });
  EXPECT_EQ(g_video_vsync, 1);
  EXPECT_DOUBLE_EQ(g_frame_period_ms, 1000.0 / 60);
  call([] { return psx_mod_set_native_vblank_rate(120); });
  EXPECT_EQ(g_video_vsync, 0);
  EXPECT_DOUBLE_EQ(g_guest_frame_period_ms, 1000.0 / 120);
  call([] { return psx_mod_set_native_vblank_rate(0); });
  EXPECT_EQ(g_frame_period_ms, 0.0);
  g_video_renderer = 0;
  call([] { return psx_mod_set_frame_interpolation(0); });
  EXPECT_EQ(g_video_renderer, 1);
  EXPECT_EQ(g_frame_interpolation, 1);
  EXPECT_EQ(g_frame_interpolation_fps, 0);
  call([] { return psx_mod_set_disc_speed(8, 999); });
  EXPECT_EQ(g_mod_disc_speed_divisor, 8);
  EXPECT_EQ(g_mod_disc_instant_rate, -1);
  call([] { return psx_mod_set_disc_speed(0, 16); });
  EXPECT_EQ(g_mod_disc_speed_divisor, 0);
  EXPECT_EQ(g_mod_disc_instant_rate, 16);
  call([] { return psx_mod_set_controller_mode_override(1, 2); });
  EXPECT_EQ(g_mod_controller_mode_override[1], 2);
  EXPECT_EQ(g_mod_controller_mode_override[0], -1);
  auto policy = +[](const void*) { return 2; };
  EXPECT_EQ(psx_mod_set_controller_presentation_policy(1, policy, 2, 7), 1);
  EXPECT_EQ(g_mod_controller_policy[1].callback, policy);
  EXPECT_EQ(g_mod_controller_policy[1].flag, 1);
  // A scanline strength outside 0..1 keeps the old one but still switches.
  psx_video_set_scanlines(1, 0.25f);
  psx_video_set_scanlines(0, 1.5f);
  float strength = 0;
  EXPECT_EQ(psx_video_get_scanlines(&strength), 0);
  EXPECT_FLOAT_EQ(strength, 0.25f);
  EXPECT_EQ(psx_smooth_60fps_set(5), 1);
  EXPECT_EQ(g_smooth_60fps, 1);
  const char* path = nullptr;
  debug_get_fmv_config(nullptr, nullptr, nullptr, nullptr, &path);
  EXPECT_STREQ(path, "(null)");
}

int s_hook_calls = 0;
void count_hook() { ++s_hook_calls; }
void registering_hook() { mod_register_frame_hook(count_hook); }

TEST_F(SettingsApi, FrameHooksRunInOrderAndTwiceWhenRegisteredTwice) {
  s_hook_calls = 0;
  mod_register_frame_hook(count_hook);
  mod_register_frame_hook(count_hook);
  mod_register_frame_hook(nullptr);
  mod_frame_hooks_run();
  EXPECT_EQ(s_hook_calls, 2);
  // A hook that registers another: the new one runs from the next frame on.
  mod_register_frame_hook(registering_hook);
  mod_frame_hooks_run();
  EXPECT_EQ(s_hook_calls, 4);
  mod_frame_hooks_run();
  EXPECT_EQ(s_hook_calls, 7);
}

}  // namespace

// Mod plugins sit below the front end and reach these setters through the
// front end's table for the mods: the same checks apply and accepted values
// are stored.
TEST_F(SettingsApi, ModPluginsReachTheSettersThroughTheFrontEndsTable) {
  const PsxHooks saved = g_psx_hooks;
  const ModFrontendView saved_view = g_mod_frontend_view;
  g_mod_disc_speed_divisor = g_mod_disc_instant_rate = -1;
  psx_hooks_reset();
  mod_frontend_view_reset();
  EXPECT_EQ(g_mod_frontend_view.mod_set_disc_speed(4, 0), 0) << "nothing stored before the front end registers";
  EXPECT_EQ(g_mod_disc_speed_divisor, -1);
  install_all_hooks();
  EXPECT_EQ(call([] { return g_mod_frontend_view.mod_set_disc_speed(0, 32); }).result, 1);
  EXPECT_EQ(g_mod_disc_speed_divisor, 0);
  EXPECT_EQ(g_mod_disc_instant_rate, 32);
  const Printed refused = call([] { return g_mod_frontend_view.mod_set_disc_speed(0, 0); });
  EXPECT_EQ(refused.result, 0);
  EXPECT_EQ(refused.err, "tessarin: mod rejected disc speed (divisor 0, instant budget 0)\n");
  EXPECT_EQ(g_mod_disc_instant_rate, 32);
  EXPECT_EQ(call([] { return g_mod_frontend_view.mod_set_load_acceleration(8, 30); }).result, 1);
  EXPECT_EQ(g_mod_load_wall_multiplier, 8);
  EXPECT_EQ(g_mod_load_release_frames, 30);
  EXPECT_EQ(call([] { return g_mod_frontend_view.mod_set_bezel_artwork("art/frame.png"); }).result, 1);
  EXPECT_EQ(g_bezel_path, "art/frame.png");
  g_psx_hooks = saved;
  g_mod_frontend_view = saved_view;
}
