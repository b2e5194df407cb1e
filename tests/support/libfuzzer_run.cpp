#include "tests/support/libfuzzer_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "tests/support/disc_fixtures.h"
#include "tests/support/test_paths.h"

namespace test_support {

namespace fs = std::filesystem;

void run_libfuzzer_bounded(const LibFuzzerRun& run) {
  const fs::path exe = binary_dir() / "fuzz" / run.name;
  ASSERT_TRUE(fs::exists(exe)) << exe << " is built with the project when clang++ is installed (scripts/dev.sh)";
  const char* env = std::getenv("TESSARIN_FUZZ_SECONDS");
  const int seconds = std::clamp(env && *env ? std::atoi(env) : 10, 1, 60);
  const std::string seed = std::to_string(std::random_device{}() % 1000000 + 1);
  SCOPED_TRACE(run.name + " -seed=" + seed);  // replays the same mutations
  fs::create_directories(run.work / "corpus");
  std::vector<std::string> argv = {exe.string(), "-max_total_time=" + std::to_string(seconds), "-seed=" + seed,
                                   "-timeout=20", "-rss_limit_mb=2048", "-print_final_stats=1"};
  argv.insert(argv.end(), run.extra_flags.begin(), run.extra_flags.end());
  argv.push_back("-artifact_prefix=" + (run.work / "").string());
  argv.push_back((run.work / "corpus").string());
  argv.push_back(run.seeds.string());
  std::string out;
  const int rc = run_command(argv, &out);
  const auto tail = [&] { return out.size() > 6000 ? out.substr(out.size() - 6000) : out; };
  EXPECT_EQ(rc, 0) << tail();
  EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << tail();
  EXPECT_EQ(out.find("runtime error"), std::string::npos) << tail();
  EXPECT_EQ(out.find(run.name + ":"), std::string::npos) << tail();
  EXPECT_NE(out.find("Done "), std::string::npos) << tail();
  const size_t runs = out.find("stat::number_of_executed_units:");
  if (runs != std::string::npos) std::printf("%s", out.substr(runs, out.find('\n', runs) - runs + 1).c_str());
}

}  // namespace test_support
