// The overlay machinery's start-up choices: the compiler back end, where the
// capture store lives, and which compile command runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "frontend/overlay_startup.h"
#include "frontend/runtime_paths.h"
#include "overlays/overlay_autocompile.h"
#include "overlays/overlay_capture.h"
#include "overlays/overlay_loader.h"
#include "overlays/overlay_provider.h"
#include "runtime/core/cpu_state.h"
#include "tests/support/core_machine.h"
#include "tests/support/test_paths.h"

namespace {
namespace fs = std::filesystem;

TEST(OverlayBackend, ResolvesWishOverrideAndToolchain) {
  struct Case {
    const char* wish;
    const char* env;  // null: unset
    int toolchain, expected;
  } cases[] = {
      {"tcc", "gcc", 1, OVERLAY_BACKEND_GCC},   {"gcc", "clang", 0, OVERLAY_BACKEND_GCC},
      {"auto-no-gcc", nullptr, 1, OVERLAY_BACKEND_TCC}, {nullptr, nullptr, 1, OVERLAY_BACKEND_GCC},
      {"", nullptr, 0, OVERLAY_BACKEND_TCC},    {"GCC", nullptr, 0, OVERLAY_BACKEND_TCC},
      {"tcc", "auto", 1, OVERLAY_BACKEND_GCC},  {"gcc", "", 0, OVERLAY_BACKEND_GCC},
  };
  for (const Case& c : cases) {
    test_support::ScopedEnv env("PSX_OVERLAY_BACKEND", c.env);
    EXPECT_EQ(overlay_backend_resolve(c.wish, c.toolchain), c.expected) << (c.wish ? c.wish : "(null)");
    EXPECT_EQ(overlay_backend_active(), c.expected);
  }
  for (int code : {0, 2, 5, -1}) EXPECT_STREQ(overlay_backend_name(code), "auto");
  EXPECT_STREQ(overlay_backend_name(4), "auto-no-gcc");
}

TEST(OverlayBackend, ProviderIsActiveBeforeStartUp) {
  const CodeProvider* p = code_provider_active();
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->name, "gcc");
  ASSERT_NE(p->poll_main, nullptr);
  p->poll_main();  // nothing configured: does nothing
  EXPECT_EQ(p->busy(), 0);
}

class CapturePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = test_support::temp_dir();
    project = root / "project";
    program = root / "a" / "b" / "c" / "bin";
    fs::create_directories(project);
    fs::create_directories(program);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path resolve() { return resolve_overlay_capture_path(project, program, "GAME"); }
  fs::path root, project, program;
  test_support::ScopedEnv caps_{"PSX_OVERLAY_CAPTURES", nullptr};
  test_support::ScopedEnv root_{"PSX_OVERLAY_CAPTURE_ROOT", nullptr};
};

TEST_F(CapturePathTest, NothingConfiguredGivesTheProgramFolder) {
  EXPECT_EQ(resolve(), (program / "overlay_captures.json").lexically_normal());
}

TEST_F(CapturePathTest, EnvFileValuesResolveAgainstTheirOwnFolder) {
  struct Case {
    fs::path file;
    std::string text;
    fs::path expected;
  } cases[] = {
      {".tessarin.env", "# comment\n PSX_OVERLAY_CAPTURES = \"caps/store.json\"\r\n", project / "caps/store.json"},
      {".env", "PSX_OVERLAY_CAPTURE_ROOT='roots'\n", project / "roots/GAME/overlay_captures.json"},
      {".tessarin.env", "PSX_OVERLAY_CAPTURE_ROOT=r\nPSX_OVERLAY_CAPTURES=x.json\n", project / "x.json"},
      {".tessarin.env", "PSX_OVERLAY_CAPTURES=\"mixed.json'\n", project / "\"mixed.json'"},
      {".tessarin.env", "export PSX_OVERLAY_CAPTURES=x.json\npsx_overlay_captures=y\nnoequals\n",
       program / "overlay_captures.json"},
  };
  for (const Case& c : cases) {
    std::error_code ec;
    fs::remove(project / ".tessarin.env", ec);
    fs::remove(project / ".env", ec);
    std::ofstream(project / c.file) << c.text;
    EXPECT_EQ(resolve(), c.expected.lexically_normal()) << c.text;
  }
}

TEST_F(CapturePathTest, SearchGoesUpFromTheProgramAndStopsAtTheFirstValue) {
  std::ofstream(root / "a" / ".tessarin.env") << "PSX_OVERLAY_CAPTURES=up.json\n";
  std::ofstream(program / ".tessarin.env") << "PSX_OVERLAY_CAPTURES=\n";  // empty: the search goes on
  EXPECT_EQ(resolve(), (root / "a" / "up.json").lexically_normal());
}

TEST_F(CapturePathTest, EnvironmentWinsWithoutReadingFiles) {
  std::ofstream(project / ".tessarin.env") << "PSX_OVERLAY_CAPTURE_ROOT=fromfile\n";
  test_support::ScopedEnv env("PSX_OVERLAY_CAPTURES", (root / "env" / "caps.json").c_str());
  EXPECT_EQ(resolve(), (root / "env" / "caps.json").lexically_normal());
  EXPECT_TRUE(fs::is_directory(root / "env")) << "the store's folder is created";
}

TEST_F(CapturePathTest, UncreatableFolderFallsBackBesideTheProgram) {
  std::ofstream(root / "blocker") << "file";
  test_support::ScopedEnv env("PSX_OVERLAY_CAPTURES", (root / "blocker" / "caps.json").c_str());
  EXPECT_EQ(resolve(), program / "overlay_captures.json");
}

class CompileChoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = test_support::temp_dir();
    in.program_dir = root / "my prog";
    fs::create_directories(in.program_dir);
    in.captures = root / "caps dir" / "overlay_captures.json";
    in.game_toml = root / "game.toml";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void make_interpreter() {
    const fs::path py = in.program_dir / "overlay_toolchain" / "python" / "python3";
    fs::create_directories(py.parent_path());
    std::ofstream(py) << "";
  }
  OverlayCompileChoice choose(std::string* out) {
    ::testing::internal::CaptureStdout();
    OverlayCompileChoice c = overlay_choose_compile_command(in);
    *out = ::testing::internal::GetCapturedStdout();
    return c;
  }
  fs::path root;
  OverlayCompileInputs in;
  test_support::ScopedEnv cmd_{"PSX_OVERLAY_AUTOCOMPILE_CMD", nullptr};
  test_support::ScopedEnv off_{"PSX_OVERLAY_AUTOCOMPILE_OFF", nullptr};
  test_support::ScopedEnv backend_{"PSX_OVERLAY_BACKEND", nullptr};
};

TEST_F(CompileChoiceTest, TccTierWithoutToolchain) {
  in.backend_wish = "tcc";
  std::string out;
  OverlayCompileChoice c = choose(&out);
  EXPECT_FALSE(c.has_command);
  EXPECT_NE(out.find("tcc tier active but no bundled toolchain at"), std::string::npos) << out;
  test_support::ScopedEnv env("PSX_OVERLAY_AUTOCOMPILE_CMD", "my compile");
  c = choose(&out);
  EXPECT_TRUE(c.has_command);
  EXPECT_EQ(c.command_line, "my compile");
  EXPECT_NE(out.find("overridden by environment"), std::string::npos);
}

TEST_F(CompileChoiceTest, GccTierWithoutToolchainSaysNothing) {
  in.backend_wish = "gcc";
  std::string out;
  EXPECT_FALSE(choose(&out).has_command);
  EXPECT_EQ(out, "");
}

TEST_F(CompileChoiceTest, OffSwitch) {
  test_support::ScopedEnv env("PSX_OVERLAY_AUTOCOMPILE_CMD", "x");
  struct Case {
    const char* value;
    bool off;
  } cases[] = {{"1", true}, {"yes", true}, {"0", false}, {"", false}, {"0nope", false}};
  for (const Case& c : cases) {
    test_support::ScopedEnv off("PSX_OVERLAY_AUTOCOMPILE_OFF", c.value);
    std::string out;
    EXPECT_EQ(choose(&out).has_command, !c.off) << c.value;
    if (c.off) {
      EXPECT_LT(out.find("overridden"), out.find("disabled by environment")) << out;
    }
  }
}

TEST_F(CompileChoiceTest, DefaultCommandIsAnArgumentList) {
  make_interpreter();
  in.backend_wish = "tcc";
  in.has_compile_cmd = true;  // the gcc tier's command is not the tcc tier's
  in.compile_cmd = "never used";
  std::string out;
  OverlayCompileChoice c = choose(&out);
  ASSERT_TRUE(c.has_command);
  EXPECT_TRUE(c.command_line.empty());
  const fs::path tools = in.program_dir / "overlay_toolchain";
  std::vector<std::string> expected = {(tools / "python/python3").string(), (tools / "compile_overlays.py").string(),
                                       "--captures", in.captures.string(), "--game-toml", in.game_toml.string(),
                                       "--recompiler", (tools / "tessarin-game").string(), "--runtime-include",
                                       (tools / "include").string(), "--out-dir", (in.program_dir / "cache").string()};
  if (g_psx_cps_mode) expected.push_back("--cps");
  for (const char* s : {"--compiler", "tcc", "--tcc"}) expected.push_back(s);
  expected.push_back((tools / "tcc/tcc").string());
  EXPECT_EQ(c.argv, expected);
  EXPECT_NE(out.find("tcc tier using bundled toolchain"), std::string::npos);

  in.backend_wish = "gcc";
  in.has_compile_cmd = false;
  in.game_toml.clear();
  c = choose(&out);
  ASSERT_TRUE(c.command_line.empty());
  ASSERT_GE(c.argv.size(), 2u);
  EXPECT_EQ(c.argv[c.argv.size() - 2], "--compiler");
  EXPECT_EQ(c.argv.back(), "gcc");
  EXPECT_NE(std::find(c.argv.begin(), c.argv.end(), "game.toml"), c.argv.end());
}

}  // namespace

namespace {

class BootstrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset();
    dir = test_support::temp_dir();
    project = dir / "project";
    fs::create_directories(project);
    config.project_root = project;
    config.game_id = "SLUS_00001";
    config.codegen_hash = 0x1234;
  }
  void TearDown() override {
    reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  static void reset() {
    overlay_capture_reset_for_tests();
    autocompile_reset_for_tests();
    overlay_loader_reset_for_tests();
  }
  std::string run() {
    ::testing::internal::CaptureStdout();
    overlay_bootstrap(config);
    return ::testing::internal::GetCapturedStdout();
  }
  fs::path dir, project;
  OverlayBootstrapConfig config;
  test_support::ScopedEnv cmd_{"PSX_OVERLAY_AUTOCOMPILE_CMD", nullptr};
  test_support::ScopedEnv off_{"PSX_OVERLAY_AUTOCOMPILE_OFF", nullptr};
  test_support::ScopedEnv root_{"PSX_OVERLAY_CAPTURE_ROOT", nullptr};
  test_support::ScopedEnv caps_{"PSX_OVERLAY_CAPTURES", nullptr};
};

TEST_F(BootstrapTest, WithoutACommandCaptureIsOnAndNothingCompiles) {
  test_support::ScopedEnv caps("PSX_OVERLAY_CAPTURES", (dir / "caps" / "store.json").c_str());
  config.native_block = {0x80012340u, 0x80012350u, 0x80012360u};
  const std::string out = run();
  EXPECT_NE(out.find("tessarin: additive overlay capture store = " + (dir / "caps" / "store.json").string() +
                     " (+ .d history)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("tessarin: overlay native blocklist seeded with 3 entries\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("autocompile enabled"), std::string::npos);
  EXPECT_EQ(autocompile_configured(), 0);
  uint32_t blocked[8];
  EXPECT_EQ(overlay_loader_native_block_list(blocked, 8), 3);
  int enabled = 1;
  overlay_autocapture_get_status(&enabled, nullptr, nullptr);
  EXPECT_EQ(enabled, 0) << "automatic capture only with a command";
}

TEST_F(BootstrapTest, CommandFromTheEnvironmentEnablesCompilationInOrder) {
  test_support::ScopedEnv caps("PSX_OVERLAY_CAPTURES", (dir / "store.json").c_str());
  test_support::ScopedEnv cmd("PSX_OVERLAY_AUTOCOMPILE_CMD", "python3 compile.py");
  test_support::ScopedEnv cwd("PSX_OVERLAY_AUTOCOMPILE_CWD", dir.c_str());
  config.native_block = {0x80012340u};
  const std::string out = run();
  const size_t overridden = out.find("overlay autocompile command overridden by environment");
  const size_t enabled = out.find("tessarin: overlay autocompile enabled (");
  ASSERT_NE(overridden, std::string::npos) << out;
  ASSERT_NE(enabled, std::string::npos) << out;
  EXPECT_LT(overridden, enabled);
  EXPECT_NE(out.find("; captures=" + (dir / "store.json").string() + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("seeded with 1 entry\n"), std::string::npos) << out;
  EXPECT_EQ(autocompile_configured(), 1);
  int on = 0;
  overlay_autocapture_get_status(&on, nullptr, nullptr);
  EXPECT_EQ(on, 1);
}

TEST_F(BootstrapTest, HistoryFolderOnlyWhenHistoryIsOn) {
  test_support::ScopedEnv caps("PSX_OVERLAY_CAPTURES", (dir / "store.json").c_str());
  config.capture_dir = "captures/history";
  config.capture_history = false;
  run();
  EXPECT_FALSE(fs::exists(project / "captures"));
  reset();
  config.capture_history = true;
  const std::string out = run();
  EXPECT_TRUE(fs::is_directory(project / "captures" / "history"));
  EXPECT_NE(out.find("durable overlay capture history enabled (" + dir.string() +
                     "/overlay_captures.addendum.jsonl; immutable dir=" + (project / "captures/history").string() + ")"),
            std::string::npos)
      << out;
}

TEST_F(BootstrapTest, OverlongCapturePathMovesBesideTheProgram) {
  fs::path deep = dir;
  for (int i = 0; i < 8; ++i) deep /= std::string(100, 'd');
  test_support::ScopedEnv caps("PSX_OVERLAY_CAPTURES", (deep / "store.json").c_str());
  ::testing::internal::CaptureStderr();
  const std::string out = run();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("overlay capture path is too long"), std::string::npos) << err;
  EXPECT_NE(out.find("store = " + (exe_dir_from_argv(nullptr) / "overlay_captures.json").string() + " (+ .d history)"),
            std::string::npos)
      << out;
}

}  // namespace
