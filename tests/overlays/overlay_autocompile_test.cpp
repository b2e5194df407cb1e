// Background compilation with real child processes: stand-in compile commands
// written as small Python scripts, the output contract, back-off, the child's
// environment, killing a hung command at shutdown, and command lines that
// must never reach a shell.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "overlays/overlay_autocompile.h"
#include "overlays/overlay_loader.h"
#include "platform/process.h"
#include "tests/support/core_machine.h"
#include "tests/support/test_paths.h"

namespace {
namespace fs = std::filesystem;

uint64_t s_fake_now = 1000000;

// Debian's interpreter when it is there: a version manager's shim on PATH can
// take seconds to start on a loaded machine.
std::string python3() { return platform_find_executable("/usr/bin/python3").empty() ? "python3" : "/usr/bin/python3"; }
uint64_t fake_clock() { return s_fake_now; }

class AutocompileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    overlay_loader_reset_for_tests();
    autocompile_reset_for_tests();
    dir = test_support::temp_dir();
  }
  void TearDown() override {
    autocompile_reset_for_tests();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // A script whose body is Python; returns its path.
  fs::path script(const std::string& name, const std::string& body) {
    const fs::path p = dir / name;
    std::ofstream(p) << "import sys, os, time\n" << body;
    return p;
  }
  void configure(const fs::path& s, const std::string& extra = "") {
    autocompile_configure((python3() + " '" + s.string() + "'" + extra).c_str(), dir.c_str());
  }
  // Polls once per "frame" until the run is over (at most 60 s).
  AutocompileCounters finish() {
    AutocompileCounters c{};
    for (int i = 0; i < 12000; ++i) {
      autocompile_poll_main();
      autocompile_get_counters(&c);
      if (c.state == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return c;
  }
  fs::path dir;
};

TEST(ShardResult, AcceptsOnlyTheContractsForm) {
  struct Case {
    const char* line;
    int accepted;
    uint32_t ok, failed, skipped;
  } cases[] = {
      {"PSX_SHARD_RESULT ok=3 failed=0 skipped=1", 1, 3, 0, 1},
      {"PSX_SHARD_RESULT ok=3 failed=2 skipped=1 elapsed_ms=1200", 1, 3, 2, 1},
      {"PSX_SHARD_RESULT ok=3 failed=0 skipped=1 \t", 1, 3, 0, 1},
      {"PSX_SHARD_RESULT ok=3 failed=0 skipped=1 done", 0, 0, 0, 0},
      {"PSX_SHARD_RESULT ok=3 failed=0 skipped=1x", 0, 0, 0, 0},
      {"PSX_SHARD_RESULT ok=3 failed=0 skipped=1 t=", 0, 0, 0, 0},
      {" PSX_SHARD_RESULT ok=3 failed=0 skipped=1", 0, 0, 0, 0},
      {"PSX_SHARD_RESULT ok=3 failed=0", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t ok = 99, failed = 99, skipped = 99;
    EXPECT_EQ(shard_result_values(c.line, &ok, &failed, &skipped), c.accepted) << c.line;
    if (c.accepted) {
      EXPECT_EQ(ok, c.ok) << c.line;
      EXPECT_EQ(failed, c.failed) << c.line;
      EXPECT_EQ(skipped, c.skipped) << c.line;
    }
  }
}

TEST(CommandSplit, QuotesWithoutExpansion) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"a b  c", {"a", "b", "c"}},
      {"'a b' \"c d\"", {"a b", "c d"}},
      {"x'$(touch y)'z", {"x$(touch y)z"}},
      {"\"say \\\"hi\\\" \\$HOME\"", {"say \"hi\" $HOME"}},
      {"a\\ b", {"a b"}},
      {"$HOME `id` ;rm", {"$HOME", "`id`", ";rm"}},
      {"''", {""}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words;
    ASSERT_TRUE(platform_split_command(c.line, &words, nullptr)) << c.line;
    EXPECT_EQ(words, c.words) << c.line;
  }
  std::vector<std::string> words;
  for (const char* bad : {"'open", "\"open", "trailing\\"}) EXPECT_FALSE(platform_split_command(bad, &words, nullptr)) << bad;
}

TEST_F(AutocompileTest, SuccessfulRunReportsItsCountsAndClearsTheBackoff) {
  configure(script("ok.py", "print('compiling')\nprint('PSX_SHARD_RESULT ok=2 failed=0 skipped=1 elapsed_ms=5')\n"));
  ASSERT_EQ(autocompile_configured(), 1);
  ASSERT_EQ(autocompile_request(), 1);
  EXPECT_EQ(autocompile_busy(), 1);
  EXPECT_EQ(autocompile_request(), 0) << "one run at a time";
  const AutocompileCounters c = finish();
  EXPECT_EQ(c.state, 0);
  EXPECT_EQ(c.runs, 1u);
  EXPECT_EQ(c.fails, 0u);
  EXPECT_EQ(c.last_exit, 0);
  EXPECT_EQ(c.result_seen, 1);
  EXPECT_EQ(c.shard_ok, 2u);
  EXPECT_EQ(c.shard_skipped, 1u);
  EXPECT_EQ(c.retry_not_before_ms, 0u);
  EXPECT_EQ(autocompile_request(), 1) << "no back-off after a good run";
  finish();
}

TEST_F(AutocompileTest, FailedRunsOfEveryKind) {
  const std::string line1024(1024, 'x');
  struct Case {
    const char* name;
    std::string body;
  } cases[] = {
      {"exit1", "print('PSX_SHARD_RESULT ok=1 failed=0 skipped=0')\nsys.exit(1)\n"},
      {"failed1", "print('PSX_SHARD_RESULT ok=1 failed=1 skipped=0')\n"},
      {"no_final_lf", "sys.stdout.write('PSX_SHARD_RESULT ok=1 failed=0 skipped=0')\n"},
      {"long_line", "print('" + line1024 + "')\nprint('PSX_SHARD_RESULT ok=1 failed=0 skipped=0')\n"},
      {"no_result", "print('nothing to say')\n"},
      {"bad_publish", "print('PSX_SHARD_PUBLISHED /nonexistent/00010000_DEADBEEF.so')\n"
                      "print('PSX_SHARD_RESULT ok=1 failed=0 skipped=0')\n"},
  };
  for (const Case& c : cases) {
    autocompile_reset_for_tests();
    configure(script(std::string(c.name) + ".py", c.body));
    ASSERT_EQ(autocompile_request(), 1) << c.name;
    const AutocompileCounters r = finish();
    EXPECT_EQ(r.state, 0) << c.name;
    EXPECT_EQ(r.fails, 1u) << c.name;
    EXPECT_EQ(r.consecutive_fails, 1u) << c.name;
    EXPECT_NE(r.retry_not_before_ms, 0u) << c.name;
  }
}

TEST_F(AutocompileTest, BackoffDoublesAndWarnsOnceAfterThreeFailures) {
  autocompile_set_clock_for_tests(fake_clock);
  configure(script("fail.py", "print('boom')\nsys.exit(3)\n"));
  const uint64_t expected_delay[] = {1000, 2000, 4000};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(autocompile_request(), 1) << i;
    AutocompileCounters c = finish();
    EXPECT_EQ(c.retry_not_before_ms, s_fake_now + expected_delay[i]) << i;
    EXPECT_EQ(c.last_exit, 3);
    if (i < 2) {
      EXPECT_EQ(autocompile_degraded_reason(), nullptr) << i;
    }
    s_fake_now += expected_delay[i] - 1;
    EXPECT_EQ(autocompile_request(), 0) << "before the retry time";
    s_fake_now += 1;
  }
  ASSERT_NE(autocompile_degraded_reason(), nullptr);
  EXPECT_NE(std::string(autocompile_degraded_reason()).find("failed 3 consecutive runs (last exit 3)"),
            std::string::npos);
}

TEST_F(AutocompileTest, HungCommandIsKilledWithItsGroupAtShutdown) {
  configure(script("hang.py", "print('started', flush=True)\ntime.sleep(600)\n"));
  ASSERT_EQ(autocompile_request(), 1);
  AutocompileCounters c{};
  autocompile_get_counters(&c);
  const pid_t group = c.child_pid;
  ASSERT_GT(group, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(platform_group_alive(group));
  const auto t0 = std::chrono::steady_clock::now();
  autocompile_shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  EXPECT_FALSE(platform_group_alive(group));
  EXPECT_EQ(autocompile_busy(), 0);
}

TEST_F(AutocompileTest, ChildGetsItsOwnEnvironmentAndArgumentsVerbatim) {
  // A capture folder whose name a shell would run.
  const fs::path evil = dir / "$(touch pwned)\"q";
  autocompile_set_cache_paths((dir / "cache").c_str(), evil.c_str());
  const fs::path out = dir / "seen.txt";
  const fs::path s = script("env.py",
                            "open(sys.argv[1], 'w').write(os.environ.get('PSX_OVERLAY_LIVE_AUTOCOMPILE', '') + '|' +\n"
                            "  os.environ.get('PSX_OVERLAY_CAPTURES', '') + '|' + sys.argv[2])\n"
                            "print('PSX_SHARD_RESULT ok=0 failed=0 skipped=0')\n");
  autocompile_configure_argv({python3(), s.string(), out.string(), evil.string()}, dir.c_str());
  ASSERT_EQ(autocompile_request(), 1);
  const AutocompileCounters c = finish();
  EXPECT_EQ(c.last_exit, 0);
  std::ifstream in(out);
  std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(seen, "1|" + evil.string() + "|" + evil.string());
  EXPECT_FALSE(fs::exists(dir / "pwned"));
  EXPECT_EQ(std::getenv("PSX_OVERLAY_LIVE_AUTOCOMPILE"), nullptr) << "our own environment is left alone";
}

TEST_F(AutocompileTest, ConfiguredCommandLineIsSplitNotShelled) {
  const fs::path out = dir / "args.txt";
  const fs::path s = script("args.py", "open(sys.argv[1], 'w').write('\\n'.join(sys.argv[2:]))\n"
                                       "print('PSX_SHARD_RESULT ok=0 failed=0 skipped=0')\n");
  autocompile_configure((python3() + " '" + s.string() + "' '" + out.string() + "' '$(touch pwned)' \"a\\\"b\" ;id").c_str(),
                        dir.c_str());
  ASSERT_EQ(autocompile_request(), 1);
  EXPECT_EQ(finish().last_exit, 0);
  std::ifstream in(out);
  std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(seen, "$(touch pwned)\na\"b\n;id");
  EXPECT_FALSE(fs::exists(dir / "pwned"));
}

TEST_F(AutocompileTest, MissingPathArgumentsAreReportedAtConfiguration) {
  autocompile_configure_argv({"python3", "x.py", "--recompiler", "no/such/recomp", "--runtime-include", "."},
                             dir.c_str());
  ASSERT_NE(autocompile_degraded_reason(), nullptr);
  EXPECT_NE(std::string(autocompile_degraded_reason()).find("--recompiler \"no/such/recomp\" does not exist"),
            std::string::npos);
}

TEST_F(AutocompileTest, StatusBeforeConfiguration) {
  char buf[4096];
  ASSERT_GT(autocompile_status_json(buf, sizeof buf), 0);
  const std::string s = buf;
  EXPECT_NE(s.find("\"configured\":0"), std::string::npos);
  EXPECT_NE(s.find("\"state\":\"idle\""), std::string::npos);
  EXPECT_NE(s.find("\"output_tail\":\"\""), std::string::npos);
  EXPECT_EQ(autocompile_request(), 0);
}

}  // namespace
