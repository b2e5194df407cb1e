// The command line: options, path values over several words, renderer words,
// unknown words, positional BIOS path, netplay options; environment flags.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "frontend/startup_args.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;

namespace {

struct Parsed {
  StartupArgs args;
  NetplayConfig net;
};

Parsed parse(std::vector<std::string> words) {
  words.insert(words.begin(), "tessarin");
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  Parsed p;
  psx_netplay_config_defaults(&p.net);
  startup_parse_command_line(int(argv.size()), argv.data(), p.args, p.net);
  return p;
}

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::temp_dir();
    // Names with blanks: "my bios  file.bin" (two blanks), "disc one.cue", and
    // "a" beside "a b" so the longest existing run must win.
    touch(dir_ / "my bios  file.bin");
    touch(dir_ / "disc one.cue");
    touch(dir_ / "a");
    touch(dir_ / "a b");
  }
  static void touch(const fs::path& p) { std::ofstream(p) << "x"; }
  std::string at(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(CommandLine, PathValuesJoinTheLongestExistingRunOfWords) {
  const std::string bios = at("my bios  file.bin");
  // "--bios <dir>/my" "bios" "" "file.bin": the blank pair becomes an empty word.
  Parsed p = parse({"--bios", at("my"), "bios", "", "file.bin", "--headless", "extra"});
  EXPECT_EQ(p.args.bios_path, bios);
  EXPECT_TRUE(p.args.bios_given);
  EXPECT_TRUE(p.args.headless) << "parsing continues after the joined words";
  ASSERT_EQ(p.args.ignored_positionals.size(), 1u);
  EXPECT_EQ(p.args.ignored_positionals[0], "extra");

  Parsed q = parse({"--disc", at("disc"), "one.cue", "--game", at("a"), "b", "--memcard-dir", at("a")});
  EXPECT_EQ(q.args.disc_path, at("disc one.cue"));
  EXPECT_EQ(q.args.game_path, at("a b")) << "the longest run that exists wins";
  EXPECT_EQ(q.args.memcard_dir, at("a"));
  EXPECT_TRUE(q.args.has_memcard_dir);
}

TEST_F(CommandLine, AValueThatNamesNothingIsTheSingleNextWord) {
  // The joined text names nothing: the first word alone; the second becomes
  // the positional BIOS path; the value never swallows the next option.
  Parsed p = parse({"--disc", at("nothing"), "here", "--game", at("a")});
  EXPECT_EQ(p.args.disc_path, at("nothing"));
  EXPECT_EQ(p.args.bios_path, "here");
  EXPECT_TRUE(p.args.bios_given);
  EXPECT_EQ(p.args.game_path, at("a"));
  // --window-title takes exactly one word even when more would name a path.
  Parsed t = parse({"--window-title", at("a"), "b"});
  EXPECT_EQ(t.args.window_title, at("a"));
  EXPECT_EQ(t.args.bios_path, "b");
}

TEST(CommandLineWords, RendererWordsUnknownWordsAndPositionals) {
  struct Case {
    std::vector<std::string> words;
    int renderer;
    std::string bios;
    bool bios_given;
    size_t ignored;
  } cases[] = {
      {{"--renderer", "software"}, 0, "bios/SCPH1001.BIN", false, 0},
      {{"--renderer", "opengl"}, 1, "bios/SCPH1001.BIN", false, 0},
      {{"--renderer", "vulkan"}, 2, "bios/SCPH1001.BIN", false, 0},
      // An unknown renderer word changes nothing but is consumed.
      {{"--renderer", "directx"}, -1, "bios/SCPH1001.BIN", false, 0},
      {{"--renderer", "opengl", "--renderer", "metal"}, 1, "bios/SCPH1001.BIN", false, 0},
      // Two positionals: the first is the BIOS, the second is ignored.
      {{"first.bin", "second.bin"}, -1, "first.bin", true, 1},
      // A later --bios replaces a positional path.
      {{"first.bin", "--bios", "later.bin"}, -1, "later.bin", true, 0},
      // Unknown options are skipped; an option missing its value is unknown.
      {{"--bogus", "-x", "--renderer"}, -1, "bios/SCPH1001.BIN", false, 0},
      {{"--launcher", "--no-launcher", "--bios"}, -1, "bios/SCPH1001.BIN", false, 0},
      // --debug-port takes its value: it is not a positional.
      {{"--debug-port", "4370"}, -1, "bios/SCPH1001.BIN", false, 0},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    Parsed p = parse(c.words);
    const std::string err = testing::internal::GetCapturedStderr();
    std::string label;
    for (const auto& w : c.words) label += w + " ";
    EXPECT_EQ(p.args.renderer, c.renderer) << label;
    EXPECT_EQ(p.args.bios_path, c.bios) << label;
    EXPECT_EQ(p.args.bios_given, c.bios_given) << label;
    EXPECT_EQ(p.args.ignored_positionals.size(), c.ignored) << label;
    EXPECT_EQ(err.find("ignoring unexpected positional argument") != std::string::npos, c.ignored > 0) << label;
    EXPECT_FALSE(p.args.netplay_requested) << label;
  }
}

TEST(CommandLineWords, EachSkippedOptionIsNamedInOneWarningLine) {
  const struct {
    std::vector<std::string> words;
    const char* err;
  } cases[] = {
      {{"--bogus", "-x", "--renderer"},
       "tessarin: ignoring unknown option --bogus\ntessarin: ignoring unknown option -x\n"
       "tessarin: ignoring option --renderer: it needs a value\n"},
      {{"--headless", "--launcher", "--no-launcher", "--netplay"}, ""},
      {{"--bios"}, "tessarin: ignoring option --bios: it needs a value\n"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    parse(c.words);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.words[0];
  }
}

TEST(CommandLineWords, DebugPortTakesOnlyAPortNumber) {
  const struct {
    const char* word;
    int port;
  } cases[] = {{"4370", 4370}, {"1", 1}, {"65535", 65535}, {"0", 0}, {"65536", 0}, {"-5", 0}, {"12ab", 0}, {"", 0}};
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    Parsed p = parse({"--debug-port", c.word});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(p.args.debug_port, c.port) << c.word;
    EXPECT_EQ(err.find("ignored") != std::string::npos, c.port == 0) << c.word << err;
    EXPECT_TRUE(p.args.ignored_positionals.empty()) << c.word;
  }
}

TEST(CommandLineWords, EveryNetplayOptionRequestsNetplay) {
  struct Case {
    std::vector<std::string> words;
  } cases[] = {{{"--netplay"}},          {{"--net-slot", "1"}},       {{"--net-input-player", "0"}},
               {{"--net-bind", "x:1"}},  {{"--net-peer", "y:2"}},     {{"--net-delay", "3"}},
               {{"--net-session-id", "77"}}};
  for (const auto& c : cases) {
    Parsed p = parse(c.words);
    EXPECT_TRUE(p.args.netplay_requested) << c.words[0];
    EXPECT_EQ(p.net.enabled, 1) << c.words[0];
  }
  Parsed p = parse({"--net-slot", "1", "--net-input-player", "0", "--net-delay", "5", "--net-session-id",
                    "4000000000", "--net-peer", "10.0.0.2:7777"});
  EXPECT_EQ(p.net.slot, 1);
  EXPECT_EQ(p.net.input_player, 0);
  EXPECT_EQ(p.net.delay, 5);
  EXPECT_EQ(p.net.session_id, 4000000000u);
  EXPECT_STREQ(p.net.peer, "10.0.0.2:7777");
  // A 100-character bind address keeps its first 63 characters.
  const std::string longword(100, 'b');
  Parsed l = parse({"--net-bind", longword});
  EXPECT_EQ(std::string(l.net.bind), longword.substr(0, 63));
}

}  // namespace
