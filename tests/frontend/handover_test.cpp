// Configuration hand-over: precedence of game.toml, settings.toml and the
// command line; the broken-settings rule; disc choice; pad devices; values
// that mods own; hotkey pad codes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "frontend/bios_select.h"
#include "frontend/config_handover.h"
#include "frontend/player_devices.h"
#include "frontend/startup.h"
#include "frontend/startup_args.h"
#include "platform/switches.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;
using frontend_test::read_text;
using frontend_test::write_text;

namespace {

const char* kGameHead =
    "[game]\nname = \"Synthetic\"\nid = \"SLUS-00000\"\nexe = \"GAME.EXE\"\nload_address = \"0x80010000\"\n"
    "text_size = \"0x1000\"\nentry_pc = \"0x80010000\"\nstack_base = \"0x801FFFF0\"\n";

class Handover : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::temp_dir();
    handover_reset_globals();
    g_headless = 1;
  }
  void TearDown() override { g_headless = 0; }
  TessarinV4::GameConfig game(const std::string& game_extra, const std::string& rest = "") {
    write_text(dir_ / "game.toml",
               std::string(kGameHead) + game_extra + "\n[recompiler]\nseeds = \"s\"\n" + rest + "\n");
    return TessarinV4::load_game_config(dir_ / "game.toml");
  }
  StartupArgs parse(std::vector<std::string> words) {
    words.insert(words.begin(), "tessarin");
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    StartupArgs a;
    NetplayConfig net{};
    startup_parse_command_line(int(argv.size()), argv.data(), a, net);
    return a;
  }
  // game.toml, then settings.toml, then the command line, as start-up does.
  StartupValues chain(const TessarinV4::GameConfig* g, const std::string& settings, const StartupArgs& args) {
    StartupValues v;
    v.bios_path = args.bios_path;
    v.bios_given = args.bios_given;
    testing::internal::CaptureStdout();
    if (g) handover_game_config(*g, v);
    else handover_no_game(v);
    write_text(dir_ / "settings.toml", settings);
    handover_user_settings(dir_ / "settings.toml", v, args.has_disc, false, g);
    EXPECT_TRUE(startup_apply_state_dir(args, "tessarin", v));
    startup_apply_command_line(args, v);
    stdout_ = testing::internal::GetCapturedStdout();
    return v;
  }
  fs::path dir_;
  std::string stdout_;
};

TEST_F(Handover, CommandLineOverSettingsOverGameDescription) {
  const std::string state_game = (dir_ / "state_game").string(), state_settings = (dir_ / "state_settings").string();
  const auto g = game("", "[video]\nrenderer = \"software\"\n[runtime]\nwindow_title = \"From Game\"\nmemcard_dir = \"" +
                              state_game + "\"\n");
  const std::string settings = "[video]\nrenderer = \"opengl\"\n[bios]\npath = \"settings.bin\"\n[memcard]\ndir = \"" +
                               state_settings + "\"\ncard1 = \"" + (dir_ / "c1.mcd").string() + "\"\n";
  struct Case {
    std::vector<std::string> words;
    int renderer;
    std::string title, state_dir, bios;
    bool card1_kept;
  } cases[] = {
      {{}, 1, "From Game", state_settings, "settings.bin", true},
      {{"--renderer", "software", "--window-title", "CLI", "--bios", "cli.bin", "--memcard-dir",
        (dir_ / "state_cli").string()},
       0, "CLI", (dir_ / "state_cli").string(), "cli.bin", false},
      // A positional BIOS path counts as given: settings' path is not taken.
      {{"positional.bin"}, 1, "From Game", state_settings, "positional.bin", true},
  };
  for (const auto& c : cases) {
    handover_reset_globals();
    StartupValues v = chain(&g, settings, parse(c.words));
    const std::string label = c.words.empty() ? "(no options)" : c.words[0];
    EXPECT_EQ(g_video_renderer, c.renderer) << label;
    EXPECT_EQ(v.window_title, c.title) << label;
    EXPECT_EQ(v.state_dir, c.state_dir) << label;
    EXPECT_EQ(v.bios_path, c.bios) << label;
    EXPECT_TRUE(v.bios_given) << label;
    EXPECT_EQ(!v.card_path[0].empty(), c.card1_kept) << label;
  }
  // Only game.toml: its values stand; the title defaults otherwise.
  handover_reset_globals();
  StartupValues only_game = chain(&g, "", parse({}));
  EXPECT_EQ(g_video_renderer, 0);
  EXPECT_EQ(only_game.state_dir, state_game);
  handover_reset_globals();
  StartupValues nothing = chain(nullptr, "", parse({}));
  EXPECT_EQ(nothing.window_title, "Vantor Recompiled");
  EXPECT_EQ(g_video_renderer, 1);
  EXPECT_FALSE(nothing.bios_given);
}

// The game's own description, as the build places it beside the program: what
// start-up takes from it.
TEST_F(Handover, TheGamesOwnDescriptionHandsOnItsValues) {
  const fs::path beside = test_support::binary_dir() / "game.toml";
  ASSERT_TRUE(fs::exists(beside)) << "the build copies it next to tessarin";
  EXPECT_EQ(read_text(beside), read_text(test_support::source_dir() / "assets" / "game.toml"));
  const TessarinV4::GameConfig g = TessarinV4::load_game_config(beside);
  EXPECT_EQ(g.runtime.vedodazu, true);
  EXPECT_TRUE(g.discs.empty()) << "the player's disc is not the description's";
  EXPECT_EQ(g.out_stem, "QRTV_518.06");
  StartupValues v = chain(&g, "", parse({}));
  EXPECT_TRUE(v.game_loaded);
  EXPECT_EQ(v.game_name, "Vantor");
  EXPECT_EQ(v.game_id, "QRTV-51806");
  EXPECT_EQ(v.exe_path.filename(), "QRTV_518.06");
  EXPECT_EQ(v.load_address, 0x80010000u);
  EXPECT_EQ(v.entry_pc, 0x8008D320u);
  EXPECT_EQ(v.text_size, 0x96800u);
  EXPECT_EQ(v.window_title, "Vantor Recompiled");
  EXPECT_EQ(v.language, "en");
  EXPECT_EQ(v.players, 1);
  EXPECT_FALSE(v.has_disc_crc);
  EXPECT_TRUE(v.discs.empty());
  EXPECT_FALSE(v.overlay_cache);
  EXPECT_TRUE(v.warm_routes.empty());
  EXPECT_TRUE(s_vedodazu_allowed);
  EXPECT_EQ(g_video_renderer, 1);
}

TEST_F(Handover, ASettingsFileWithASyntaxErrorIsMovedAsideAndIgnored) {
  // Text the reader refuses before parsing (nesting that would overflow the
  // parser's stack, a line that would take it seconds) is broken the same way:
  // set aside once, so it cannot stop every later start.
  std::string tables = "[video]\nrenderer = ";
  for (int i = 0; i < 4000; ++i) tables += "{a = ";
  tables += "1" + std::string(4000, '}') + "\n";
  const std::string cases[] = {
      "[video\nrenderer = \"software\"\n",
      "[video]\nrenderer = " + std::string(8000, '[') + std::string(8000, ']') + "\n",
      tables,
      [] {
        std::string line = "[video]\nrenderer = [";
        for (int i = 0; i < 40000; ++i) line += "1, ";
        return line + "1]\n";
      }(),
  };
  for (const std::string& broken : cases) {
    SCOPED_TRACE(broken.substr(0, 40));
    write_text(dir_ / "settings.toml", broken);
    write_text(dir_ / "settings.toml.bad", "an older broken file");
    StartupValues v;
    testing::internal::CaptureStderr();
    handover_user_settings(dir_ / "settings.toml", v, false, false, nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fs::exists(dir_ / "settings.toml"));
    EXPECT_EQ(read_text(dir_ / "settings.toml.bad"), broken) << "the older .bad file is replaced";
    EXPECT_EQ(err.rfind("Settings file ignored: settings.toml has a TOML syntax error, so ALL settings in it were "
                        "ignored this run",
                        0),
              0u)
        << err;
    EXPECT_NE(err.find("The broken file was preserved as:\n" + (dir_ / "settings.toml.bad").string()),
              std::string::npos);
    EXPECT_EQ(g_video_renderer, 1) << "defaults stay";
    // The next start finds no settings file and says nothing.
    testing::internal::CaptureStderr();
    handover_user_settings(dir_ / "settings.toml", v, false, false, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

TEST_F(Handover, DiscChoiceFromSettingsAndTheGamesDiscList) {
  for (const char* d : {"DiscA.bin", "DiscB.bin", "DiscC.bin"}) write_text(dir_ / d, "x");
  const auto g = game("discs = [\"DiscA.bin\", \"DiscB.bin\", \"DiscC.bin\"]\n");
  struct Case {
    std::string settings;
    std::vector<std::string> words;
    int index;
    std::string disc;  // expected current disc file name
  } cases[] = {
      {"", {}, 1, "DiscA.bin"},
      // selected beyond the list is clamped; that disc becomes current.
      {"[disc]\nselected = 7\n", {}, 3, "DiscC.bin"},
      // A settings path names the second disc: its index is found by stem.
      {"[disc]\npath = \"" + (dir_ / "discb.BIN").string() + "\"\n", {}, 2, "discb.BIN"},
      // With a command-line disc only the index is computed.
      {"[disc]\nselected = 2\n", {"--disc", (dir_ / "DiscA.bin").string()}, 2, "DiscA.bin"},
  };
  for (const auto& c : cases) {
    handover_reset_globals();
    StartupValues v = chain(&g, c.settings, parse(c.words));
    EXPECT_EQ(v.disc_index, c.index) << c.settings;
    EXPECT_EQ(fs::path(v.disc_path).filename().string(), c.disc) << c.settings;
  }
}

TEST_F(Handover, PadDeviceTextsBecomePlayerSlots) {
  struct Case {
    std::string text;
    int device;
    std::string guid;
  } cases[] = {{"", 0, ""},          {" none ", 0, ""},     {"Keyboard", 1, ""},   {"  GamePad\t", 2, ""},
               {"AUTO", 2, ""},      {"controller", 2, ""}, {" 03000000de28 ", 2, "03000000de28"},
               {std::string(60, 'g'), 2, std::string(39, 'g')}};
  for (const auto& c : cases) {
    StartupValues v;
    v.pad_device[0] = c.text;
    v.pad_device[1] = "none";
    v.pad_mode[0] = 2;
    v.pad_deadzone[0] = 1234;
    handover_players_and_ports(v, false);
    EXPECT_EQ(g_players[0].device, c.device) << "'" << c.text << "'";
    EXPECT_EQ(std::string(g_players[0].guid), c.guid) << "'" << c.text << "'";
    EXPECT_EQ(g_players[0].mode, 2);
    EXPECT_EQ(g_players[0].deadzone, 1234);
    EXPECT_EQ(g_players[1].device, 0);
  }
}

TEST_F(Handover, ModOwnedValuesAreClearedThenTheEnvironmentApplies) {
  const auto g = game("", "[video]\naspect_ratio = \"16:9\"\n");
  handover_reset_globals();
  chain(&g, "[video]\nframe_interpolation = true\n", parse({}));
  struct Case {
    const char* fps;  // PSX_FRAME_INTERPOLATION_FPS
    int expected;
  } cases[] = {{"60", 0}, {"0", 0}, {"120", 120}, {"89", 0}, {"90", 90}};
  for (const auto& c : cases) {
    g_video_aspect_num = 16;
    g_video_aspect_den = 9;
    g_frame_interpolation = 1;
    g_frame_interpolation_fps = 0;
    ::setenv("PSX_FRAME_INTERPOLATION_FPS", c.fps, 1);
    psx_switches_reload();
    testing::internal::CaptureStdout();
    handover_mod_owned_and_env();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("tessarin: widescreen is mod-owned on PSX; clamping display aspect 16:9 -> 4:3"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Frame interpolation is mod-owned"), std::string::npos);
    EXPECT_EQ(g_video_aspect_num * 3, g_video_aspect_den * 4);
    EXPECT_EQ(g_frame_interpolation_fps, c.expected) << c.fps;
  }
  ::unsetenv("PSX_FRAME_INTERPOLATION_FPS");
  // PSX_FRAME_INTERPOLATION can still switch it on after the clearing.
  ::setenv("PSX_FRAME_INTERPOLATION", "1", 1);
  psx_switches_reload();
  testing::internal::CaptureStdout();
  handover_mod_owned_and_env();
  testing::internal::GetCapturedStdout();
  ::unsetenv("PSX_FRAME_INTERPOLATION");
  psx_switches_reload();
  EXPECT_EQ(g_frame_interpolation, 1);
}

TEST(HandoverRules, PadHotkeyCodes) {
  struct Case {
    int value, expected;
  } cases[] = {{0, 0},       {1, 1},       {21, 21},     {22, 1272},   {50, 1272}, {99, 1272},
               {100, 100},   {105, 105},   {111, 111},   {112, 1272},  {999, 1272}, {1000, 1272},
               {1005, 1005}, {-3, 1272}};
  for (const auto& c : cases) EXPECT_EQ(handover_pad_hotkey_code(c.value, 1272), c.expected) << c.value;
  EXPECT_EQ(handover_pad_hotkey_code(50, 2040), 2040);
}

}  // namespace
