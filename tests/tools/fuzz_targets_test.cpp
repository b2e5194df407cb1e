// Runs each libFuzzer target (tools/fuzz, built with clang, ASan and UBSan)
// for a fixed time from its built-in seeds: no crash, hang, sanitizer report or
// finding of the target's own checks, and a corpus grown at least to the
// target's floor (the coverage feedback works). TESSARIN_FUZZ_SECONDS sets the time of
// each (20 s by default; longer for a deeper run), TESSARIN_FUZZ_SEED the seed
// (random by default). A failure names the seed and the input that failed,
// which the target replays when given it as its argument.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <regex>
#include <string>

#include "tests/support/core_machine.h"
#include "tests/support/disc_fixtures.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;

namespace {

struct FuzzTarget {
  const char* name;
  int max_len;  // bytes of one input
  // Inputs the corpus holds at least after the default time: well below what
  // a loaded machine reaches, well above the seeds alone (what a search
  // without coverage feedback would keep).
  long long min_corpus;
};

constexpr int kDefaultSeconds = 20;

// The last number after `key` in the fuzzer's output, or -1.
long long stat(const std::string& out, const std::string& key) {
  const std::regex re(key + R"(\s*(\d+))");
  long long v = -1;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), re); it != std::sregex_iterator(); ++it)
    v = std::stoll((*it)[1]);
  return v;
}

std::string env_or(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

void PrintTo(const FuzzTarget& t, std::ostream* os) { *os << t.name; }

class FuzzTargets : public ::testing::TestWithParam<FuzzTarget> {};

TEST_P(FuzzTargets, RunsItsTimeWithoutAFinding) {
  const FuzzTarget& t = GetParam();
  const fs::path exe = test_support::binary_dir() / "fuzz" / (std::string("fuzz_") + t.name);
  if (!fs::exists(exe)) GTEST_SKIP() << exe << " is not built (no clang with libFuzzer)";
  const std::string seconds = env_or("TESSARIN_FUZZ_SECONDS", std::to_string(kDefaultSeconds));
  const std::string seed = env_or("TESSARIN_FUZZ_SEED", std::to_string(std::random_device{}() & 0x7FFFFFFF));
  const fs::path work = test_support::temp_dir();
  const fs::path findings = test_support::binary_dir() / "fuzz" / "findings" / t.name;
  fs::create_directories(findings);
  fs::create_directories(work / "corpus");
  // The target's own scratch files go into the work folder too.
  test_support::ScopedEnv tmpdir("TMPDIR", work.c_str());
  std::string out;
  const int rc = test_support::run_command(
      {exe.string(), "--seeds=" + (work / "seeds").string(), "-max_total_time=" + seconds, "-seed=" + seed,
       "-max_len=" + std::to_string(t.max_len), "-timeout=60", "-rss_limit_mb=2560", "-detect_leaks=0", "-close_fd_mask=1",
       "-print_final_stats=1", "-artifact_prefix=" + findings.string() + "/", (work / "corpus").string(),
       (work / "seeds").string()},
      &out);
  if (rc == 3 && out.find("no display") != std::string::npos) {
    fs::remove_all(work);
    GTEST_SKIP() << "no display for the OpenGL renderer";
  }
  const long long runs = stat(out, "stat::number_of_executed_units:");
  const long long per_second = stat(out, "stat::average_exec_per_sec:");
  const long long corpus = stat(out, "corp:");
  const long long added = stat(out, "stat::new_units_added:");
  const long long coverage = stat(out, "cov:");
  size_t seeds = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(work / "seeds")) ++seeds;
  std::printf("fuzz_%s: seed %s, %lld runs in %s s (%lld per second), corpus %lld inputs (%zu seeds, %lld new), "
              "%lld edges covered\n",
              t.name, seed.c_str(), runs, seconds.c_str(), per_second, corpus, seeds, added, coverage);
  std::smatch unit;
  const std::string failed =
      std::regex_search(out, unit, std::regex(R"(Test unit written to (\S+))")) ? unit[1].str() : "(none written)";
  const std::string how = "\nreplay the input: " + exe.string() + " " + failed + "\nrerun the search: TESSARIN_FUZZ_SEED=" +
                          seed + " (seed " + seed + ")\n";
  EXPECT_EQ(rc, 0) << out << how;
  EXPECT_EQ(out.find("ERROR: libFuzzer"), std::string::npos) << out << how;
  EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out << how;
  EXPECT_EQ(out.find("runtime error"), std::string::npos) << out << how;
  EXPECT_EQ(out.find("\nfuzz: "), std::string::npos) << out << how;
  // Every seed ran, and the coverage counters work.
  EXPECT_GT(seeds, 0u);
  EXPECT_GE(runs, (long long)seeds) << out;
  EXPECT_GT(coverage, 0) << out;
  if (std::stoll(seconds) >= kDefaultSeconds) {
    EXPECT_GE(corpus, t.min_corpus) << "the search grew its corpus too little: the coverage feedback is lost\n" << out;
  }
  fs::remove_all(work);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzTargets,
                         ::testing::Values(FuzzTarget{"gpu", 4096, 30}, FuzzTarget{"gpu_gl", 4096, 30},
                                           FuzzTarget{"dma", 4096, 60}, FuzzTarget{"io", 4096, 80},
                                           FuzzTarget{"record", 8192, 60}, FuzzTarget{"config", 16384, 40},
                                           FuzzTarget{"exe", 16384, 12}),
                         [](const ::testing::TestParamInfo<FuzzTarget>& i) { return std::string(i.param.name); });

}  // namespace
