// settings.toml: lenient reader, writer round trips, in-place controller key editor.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "config/config_loader.h"
#include "platform/fs.h"
#include "tests/config/config_test_util.h"
#include "tests/support/unprivileged.h"

namespace fs = std::filesystem;
using namespace TessarinV4;
using config_test::read_text;
using config_test::write_text;

namespace {

UserSettings read_settings(const std::string& text) {
  fs::path p = test_support::temp_dir() / "settings.toml";
  write_text(p, text);
  return load_user_settings(p);
}

TEST(UserSettings, MissingFileGivesDefaults) {
  auto dir = test_support::temp_dir();
  UserSettings s = load_user_settings(dir / "settings.toml");
  EXPECT_FALSE(s.parse_failed);
  EXPECT_FALSE(s.has_renderer);
  EXPECT_EQ(s.window_width, 1280);
  EXPECT_EQ(s.device[0], "keyboard");
  EXPECT_EQ(s.device[4], "none");
  EXPECT_EQ(s.player_deadzone[2], 3277);
  EXPECT_EQ(s.rewind_pad, 1272);
  EXPECT_EQ(s.save_state_menu_pad, 2040);
  EXPECT_FALSE(load_user_settings("").parse_failed);
}

TEST(UserSettings, UnparsableFilesSetEverythingAside) {
  // Keys before the error do not count either.
  UserSettings s = read_settings("[video]\nrenderer = \"vulkan\"\nwindow_width = \n");
  EXPECT_TRUE(s.parse_failed);
  EXPECT_FALSE(s.has_renderer);
  EXPECT_EQ(s.renderer, 1);
  // A folder named settings.toml cannot be read as a file.
  auto dir = test_support::temp_dir();
  fs::create_directories(dir / "settings.toml");
  s = load_user_settings(dir / "settings.toml");
  EXPECT_TRUE(s.parse_failed);
  EXPECT_FALSE(s.has_window_width);
}

struct Case {
  const char* name;
  std::string text;
  std::function<void(const UserSettings&)> check;
};

TEST(UserSettings, EdgeCasesOfEachKey) {
  const Case cases[] = {
      {"width 3840", "[video]\nwindow_width = 3840\n", [](const UserSettings& s) {
         EXPECT_TRUE(s.has_window_width);
         EXPECT_EQ(s.window_width, 3840);
       }},
      {"width 3841", "[video]\nwindow_width = 3841\n", [](const UserSettings& s) {
         EXPECT_FALSE(s.has_window_width);
         EXPECT_EQ(s.window_width, 1280);
       }},
      {"renderer case", "[video]\nrenderer = \"OpenGL\"\nsupersampling = 4\n", [](const UserSettings& s) {
         EXPECT_FALSE(s.has_renderer);
         EXPECT_EQ(s.supersampling, 4);  // the next key still counts
       }},
      {"renderer vulkan", "[video]\nrenderer = \"vulkan\"\n", [](const UserSettings& s) { EXPECT_EQ(s.renderer, 2); }},
      {"fullscreen true", "[video]\nfullscreen = true\n", [](const UserSettings& s) {
         EXPECT_TRUE(s.has_fullscreen);
         EXPECT_EQ(s.fullscreen, 1);
       }},
      {"fullscreen 7", "[video]\nfullscreen = 7\n", [](const UserSettings& s) {
         EXPECT_TRUE(s.has_fullscreen);
         EXPECT_EQ(s.fullscreen, 0);
       }},
      {"fullscreen text", "[video]\nfullscreen = \"yes\"\n", [](const UserSettings& s) { EXPECT_FALSE(s.has_fullscreen); }},
      {"fullscreen wide", "[video]\nfullscreen = 4294967298\n", [](const UserSettings& s) { EXPECT_EQ(s.fullscreen, 0); }},
      {"rewind snapping", "[video]\nrewind_depth = 125\nrewind_interval = 6\n", [](const UserSettings& s) {
         EXPECT_EQ(s.rewind_depth, 100);
         EXPECT_EQ(s.rewind_interval, 4);
         EXPECT_TRUE(s.has_rewind_depth);
       }},
      {"rewind 126/7", "[video]\nrewind_depth = 126\nrewind_interval = 7\n", [](const UserSettings& s) {
         EXPECT_EQ(s.rewind_depth, 150);
         EXPECT_EQ(s.rewind_interval, 8);
       }},
      {"rewind ends", "[video]\nrewind_depth = 0\nrewind_interval = 13\n", [](const UserSettings& s) {
         EXPECT_EQ(s.rewind_depth, 50);
         EXPECT_EQ(s.rewind_interval, 12);
       }},
      {"rewind far", "[video]\nrewind_depth = 1000\nrewind_interval = 14\n", [](const UserSettings& s) {
         EXPECT_EQ(s.rewind_depth, 200);
         EXPECT_EQ(s.rewind_interval, 15);
       }},
      {"rewind ties", "[video]\nrewind_depth = 75\nrewind_interval = 10\n", [](const UserSettings& s) {
         EXPECT_EQ(s.rewind_depth, 50);
         EXPECT_EQ(s.rewind_interval, 8);
       }},
      {"frequency", "[audio]\nfrequency = 22050\nspu_hq = true\n", [](const UserSettings& s) {
         EXPECT_FALSE(s.has_frequency);
         EXPECT_EQ(s.frequency, 44100);
         EXPECT_TRUE(s.spu_hq);
       }},
      {"pad codes", "[hotkeys]\nrewind_pad = 2098151\nsave_state_menu_pad = 2098152\n", [](const UserSettings& s) {
         EXPECT_TRUE(s.has_rewind_pad);
         EXPECT_EQ(s.rewind_pad, 2098151);
         EXPECT_FALSE(s.has_save_state_menu_pad);
       }},
      {"pad code negative", "[hotkeys]\nrewind_pad = -1\n", [](const UserSettings& s) { EXPECT_FALSE(s.has_rewind_pad); }},
      {"selected 0", "[disc]\nselected = 0\npath = \"\"\n", [](const UserSettings& s) {
         EXPECT_TRUE(s.has_disc_selected);
         EXPECT_EQ(s.disc_selected, 1);
         EXPECT_FALSE(s.has_disc_path);
       }},
      {"modes", "[controller]\np3_mode = \"Hybrid\"\np4_mode = \"banana\"\np5_analog = false\np5_mode = \"digital\"\np1_analog = false\n",
       [](const UserSettings& s) {
         EXPECT_EQ(s.pad_mode[2], 1);
         EXPECT_TRUE(s.has_pad_mode[2]);
         EXPECT_EQ(s.pad_mode[3], 1);
         EXPECT_TRUE(s.has_pad_mode[3]);
         EXPECT_EQ(s.pad_mode[4], 2);
         EXPECT_EQ(s.pad_mode[0], 2);
         EXPECT_FALSE(s.has_pad_mode[1]);
       }},
      {"dead zones", "[controller]\np2_deadzone = 5000\ndeadzone = 100\n", [](const UserSettings& s) {
         EXPECT_EQ(s.player_deadzone[1], 5000);
         for (int p : {0, 2, 3, 4}) EXPECT_EQ(s.player_deadzone[p], 100);
         for (int p = 0; p < 5; p++) EXPECT_TRUE(s.has_player_deadzone[p]);
         EXPECT_EQ(s.deadzone, 100);
       }},
      {"timing", "[tolvane_timing]\nmode = \"Medium\"\nextra_early = 61\nextra_late = 60\n", [](const UserSettings& s) {
         EXPECT_EQ(s.timing_mode, "medium");
         EXPECT_FALSE(s.has_timing_extra_early);
         EXPECT_EQ(s.timing_extra_late, 60);
       }},
      {"timing fast", "[tolvane_timing]\nmode = \"fast\"\n", [](const UserSettings& s) { EXPECT_FALSE(s.has_timing_mode); }},
      {"empty name", "[netplay]\nplayer_name = \"\"\nlobby_url = \"wss://x\"\n", [](const UserSettings& s) {
         EXPECT_FALSE(s.has_player_name);
         EXPECT_EQ(s.lobby_url, "wss://x");
       }},
      {"fps refused stays", "[video]\nframe_interpolation_fps = 60\n", [](const UserSettings& s) {
         EXPECT_FALSE(s.has_frame_interpolation_fps);
         EXPECT_EQ(s.frame_interpolation_fps, 60);
       }},
      {"strength clamp", "[video]\nscanline_strength = -0.2\naspect_ratio = \"16:9\"\n", [](const UserSettings& s) {
         EXPECT_EQ(s.scanline_strength, 0.0);
         EXPECT_EQ(s.aspect_width, 16);
       }},
      {"section not a table", "video = 3\n[audio]\nfrequency = 48000\n", [](const UserSettings& s) {
         EXPECT_FALSE(s.parse_failed);
         EXPECT_EQ(s.frequency, 48000);
       }},
      {"wrong types", "[video]\nsupersampling = \"2\"\nantialiasing = 1\n[memcard]\nenable1 = false\n", [](const UserSettings& s) {
         EXPECT_FALSE(s.has_supersampling);
         EXPECT_FALSE(s.has_antialiasing);
         EXPECT_TRUE(s.has_enable1);
         EXPECT_FALSE(s.enable1);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(read_settings(c.text));
  }
}

TEST(SettingsWriter, DefaultRecordAndSingleSections) {
  auto dir = test_support::temp_dir();
  UserSettings s;
  ASSERT_TRUE(save_user_settings(dir / "a" / "settings.toml", s));
  EXPECT_EQ(read_text(dir / "a" / "settings.toml"),
            "# tessarin user settings. Safe to hand-edit (docs/settings.md lists every key).\n"
            "# Overrides the bundled game.toml; the command line overrides this file.\n"
            "\n[video]\n\n[audio]\n");
  s.has_rewind_pad = true;
  ASSERT_TRUE(save_user_settings(dir / "s.toml", s));
  EXPECT_NE(read_text(dir / "s.toml").find("\n[audio]\n\n[hotkeys]\nrewind_pad = 1272\n"), std::string::npos);

  UserSettings d;
  d.has_player_deadzone[0] = true;
  d.player_deadzone[0] = 5000;
  d.has_deadzone = true;
  d.deadzone = 100;
  d.has_vsync = true;
  d.vsync = 0;
  d.has_scanline_strength = true;
  d.scanline_strength = 1.0;
  ASSERT_TRUE(save_user_settings(dir / "d.toml", d));
  const std::string text = read_text(dir / "d.toml");
  EXPECT_NE(text.find("p1_deadzone = 5000\n"), std::string::npos) << text;
  EXPECT_NE(text.find("deadzone  = 5000\n"), std::string::npos) << text;
  EXPECT_NE(text.find("vsync             = \"immediate\"\n"), std::string::npos);
  EXPECT_NE(text.find("scanline_strength = 1.0\n"), std::string::npos);
  UserSettings back = load_user_settings(dir / "d.toml");
  EXPECT_EQ(back.vsync, 0);
  EXPECT_EQ(back.scanline_strength, 1.0);
}

TEST(SettingsWriter, RoundTripsTextsThatNeedEscaping) {
  auto dir = test_support::temp_dir();
  const std::string texts[] = {
      "plain",        "quote \" inside", "back\\slash",  "C:\\Games\\Vantor\\",  "tab\there",
      "line\nbreak",  "cr\rlf",          "bell\x07",     "del\x7f",              "unicode \xC3\xA9\xE2\x86\x93",
      "\"\\\"",       "#not a comment",  "trailing \\",
  };
  for (const std::string& t : texts) {
    UserSettings s;
    s.has_player_name = true;
    s.player_name = t;
    s.has_bios_path = true;
    s.bios_path = fs::path(t + "/bios.bin");
    s.has_device[2] = true;
    s.device[2] = t;
    s.has_language = true;
    s.language = t;
    s.has_timing_mode = true;
    s.timing_mode = "easy";
    ASSERT_TRUE(save_user_settings(dir / "settings.toml", s));
    UserSettings back = load_user_settings(dir / "settings.toml");
    ASSERT_FALSE(back.parse_failed) << t << "\n" << read_text(dir / "settings.toml");
    EXPECT_EQ(back.player_name, t);
    EXPECT_EQ(back.bios_path, fs::path(t + "/bios.bin"));
    EXPECT_EQ(back.device[2], t);
    EXPECT_EQ(back.language, t);
    EXPECT_EQ(back.timing_mode, "easy");
  }
}

TEST(SettingsWriter, EveryFlaggedValueSurvivesARoundTrip) {
  auto dir = test_support::temp_dir();
  UserSettings s;
  s.has_renderer = true, s.renderer = 0;
  s.has_supersampling = true, s.supersampling = 3;
  s.has_window_width = true, s.window_width = 1920;
  s.has_antialiasing = true, s.antialiasing = false;
  s.has_texture_filtering = true, s.texture_filtering = 1;
  s.has_fmv_filter = true, s.fmv_filter = 2;
  s.has_crt_filter = true, s.crt_filter = 3;
  s.has_scanline_strength = true, s.scanline_strength = 0.25;
  s.has_fullscreen = true, s.fullscreen = 2;
  s.has_vsync = true, s.vsync = -1;
  s.has_frame_interpolation_fps = true, s.frame_interpolation_fps = 120;
  s.has_aspect_ratio = true, s.aspect_width = 21, s.aspect_height = 9;
  s.has_rewind_depth = true, s.rewind_depth = 150;
  s.has_rewind_interval = true, s.rewind_interval = 12;
  s.has_frequency = true, s.frequency = 48000;
  s.has_save_state_menu_pad = true, s.save_state_menu_pad = 1011;
  s.has_skip_launcher = true, s.skip_launcher = true;
  s.has_disc_selected = true, s.disc_selected = 2;
  s.has_enable2 = true, s.enable2 = false;
  s.has_pad_mode[1] = true, s.pad_mode[1] = 2;
  s.has_multitap = true, s.multitap = false;
  s.has_timing_extra_late = true, s.timing_extra_late = 7;
  s.has_turbo_loads = true, s.turbo_loads = true;  // retired: never written
  ASSERT_TRUE(save_user_settings(dir / "settings.toml", s));
  EXPECT_EQ(read_text(dir / "settings.toml").find("turbo_loads"), std::string::npos);
  UserSettings b = load_user_settings(dir / "settings.toml");
  EXPECT_EQ(b.renderer, 0);
  EXPECT_EQ(b.supersampling, 3);
  EXPECT_EQ(b.window_width, 1920);
  EXPECT_FALSE(b.antialiasing);
  EXPECT_EQ(b.texture_filtering, 1);
  EXPECT_EQ(b.fmv_filter, 2);
  EXPECT_EQ(b.crt_filter, 3);
  EXPECT_EQ(b.scanline_strength, 0.25);
  EXPECT_EQ(b.fullscreen, 2);
  EXPECT_EQ(b.vsync, -1);
  EXPECT_EQ(b.frame_interpolation_fps, 120);
  EXPECT_EQ(b.aspect_width, 21);
  EXPECT_EQ(b.rewind_depth, 150);
  EXPECT_EQ(b.rewind_interval, 12);
  EXPECT_EQ(b.frequency, 48000);
  EXPECT_EQ(b.save_state_menu_pad, 1011);
  EXPECT_TRUE(b.skip_launcher);
  EXPECT_EQ(b.disc_selected, 2);
  EXPECT_FALSE(b.enable2);
  EXPECT_EQ(b.pad_mode[1], 2);
  EXPECT_FALSE(b.multitap);
  EXPECT_EQ(b.timing_extra_late, 7);
  EXPECT_FALSE(b.has_turbo_loads);
}

TEST(SettingsWriter, FailedWriteKeepsTheOldFile) {
  auto dir = test_support::temp_dir();
  UserSettings s;
  s.has_player_name = true;
  s.player_name = "first";
  ASSERT_TRUE(save_user_settings(dir / "settings.toml", s));
  const std::string before = read_text(dir / "settings.toml");
  s.player_name = "second";
  platform_atomic_replace_fail_after(10);
  EXPECT_FALSE(save_user_settings(dir / "settings.toml", s));
  EXPECT_EQ(read_text(dir / "settings.toml"), before);
  EXPECT_EQ(platform_list_files(dir, "*").size(), 1u);  // no temporary left behind
  EXPECT_EQ(load_user_settings(dir / "settings.toml").player_name, "first");
}

TEST(ControllerKeyEditor, Cases) {
  struct EditCase {
    const char* name;
    const char* before;  // null: no file
    const char* key;
    bool value;
    const char* after;
  } cases[] = {
      {"no file", nullptr, "analog", true, "\n[controller]\nanalog = true\n"},
      {"no table, no final lf", "a = 1", "analog", false, "a = 1\n\n[controller]\nanalog = false\n"},
      {"replace whole line", "[controller]\n  analog=false # old\nx = 1\n", "analog", true, "[controller]\nanalog = true\nx = 1\n"},
      {"prefix key is another key", "[controller]\nanalog_extra = true\n", "analog", false,
       "[controller]\nanalog_extra = true\nanalog = false\n"},
      {"commented key kept", "[controller]\n# analog = true\n\n[video]\nx = 1\n", "analog", false,
       "[controller]\n# analog = true\nanalog = false\n\n[video]\nx = 1\n"},
      {"empty table", "[controller]\n\n[video]\n", "lock", true, "[controller]\nlock = true\n\n[video]\n"},
      {"crlf", "[controller]\r\nanalog = false\r\n", "analog", true, "[controller]\nanalog = true\n"},
      {"sub-table is not the table", "[controller.sub]\nk=1\n", "k", true,
       "[controller.sub]\nk=1\n\n[controller]\nk = true\n"},
      {"indented header", "  [controller]\nkey = false", "key", true, "  [controller]\nkey = true"},
  };
  for (const auto& c : cases) {
    auto p = test_support::temp_dir() / "game.toml";
    if (c.before) write_text(p, c.before);
    EXPECT_TRUE(upsert_game_toml_controller_bool(p, c.key, c.value)) << c.name;
    EXPECT_EQ(read_text(p), c.after) << c.name;
  }
  auto p = test_support::temp_dir() / "game.toml";
  write_text(p, "x = 1\n");
  EXPECT_FALSE(upsert_game_toml_controller_bool(p, nullptr, true));
  EXPECT_FALSE(upsert_game_toml_controller_bool(p, "", true));
  EXPECT_EQ(read_text(p), "x = 1\n");
}

// A game.toml that is there but cannot be read is not an empty one: the editor
// refuses instead of replacing the description with its one key.
TEST(ControllerKeyEditor, AFileThatCannotBeReadIsLeftAlone) {
  const auto dir = test_support::temp_dir();
  fs::create_directory(dir / "folder.toml");
  ASSERT_EQ(::mkfifo((dir / "fifo.toml").c_str(), 0666), 0);
  EXPECT_FALSE(upsert_game_toml_controller_bool(dir / "folder.toml", "analog", true));
  EXPECT_FALSE(upsert_game_toml_controller_bool(dir / "fifo.toml", "analog", true));
  EXPECT_TRUE(fs::is_directory(dir / "folder.toml"));
  EXPECT_TRUE(fs::is_fifo(dir / "fifo.toml"));

  const auto p = dir / "game.toml";
  write_text(p, "[game]\nname = \"kept\"\n");
  ASSERT_EQ(::chmod(p.c_str(), 0222), 0);  // writable by anyone, readable by no one
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
  const auto run = test_support::run_unprivileged([&]() -> std::string {
    return upsert_game_toml_controller_bool(p, "analog", true) ? "the unreadable file was rewritten" : "";
  });
  ::chmod(p.c_str(), 0644);
  if (!run.ran) GTEST_SKIP() << run.skip_reason;
  EXPECT_EQ(run.result, "");
  EXPECT_EQ(read_text(p), "[game]\nname = \"kept\"\n");
}

}  // namespace
