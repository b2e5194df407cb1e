// Runs the libFuzzer target over the translation tables (built with clang,
// AddressSanitizer and UndefinedBehaviorSanitizer) for a bounded time from the
// seed tables (TESSARIN_FUZZ_SECONDS, default 10).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "tests/support/disc_fixtures.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;

TEST(XlateTableFuzz, BoundedRunFindsNothing) {
  const fs::path exe = test_support::binary_dir() / "fuzz" / "xlate_table_fuzz";
  ASSERT_TRUE(fs::exists(exe)) << exe << " is built with the project when clang++ is installed (scripts/dev.sh)";
  const char* env = std::getenv("TESSARIN_FUZZ_SECONDS");
  const int seconds = std::clamp(env && *env ? std::atoi(env) : 10, 1, 60);
  const std::string seed = std::to_string(std::random_device{}() % 1000000 + 1);
  SCOPED_TRACE("xlate_table_fuzz -seed=" + seed);  // replays the same mutations
  const fs::path work = test_support::temp_dir();
  fs::create_directories(work / "corpus");
  const fs::path source = test_support::source_dir();
  const std::vector<std::string> argv = {exe.string(),
                                         "-max_total_time=" + std::to_string(seconds),
                                         "-seed=" + seed,
                                         "-timeout=20",
                                         "-rss_limit_mb=2048",
                                         "-print_final_stats=1",
                                         "-dict=" + (source / "tools/xlate_table_fuzz/xlate.dict").string(),
                                         "-artifact_prefix=" + (work / "").string(),
                                         (work / "corpus").string(),
                                         (source / "tests/mods/xlate_tables").string()};
  std::string out;
  const int rc = test_support::run_command(argv, &out);
  const auto tail = [&] { return out.size() > 6000 ? out.substr(out.size() - 6000) : out; };
  EXPECT_EQ(rc, 0) << tail();
  EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << tail();
  EXPECT_EQ(out.find("runtime error"), std::string::npos) << tail();
  EXPECT_EQ(out.find("xlate_table_fuzz:"), std::string::npos) << tail();
  EXPECT_NE(out.find("Done "), std::string::npos) << tail();
  const size_t runs = out.find("stat::number_of_executed_units:");
  if (runs != std::string::npos) std::printf("%s", out.substr(runs, out.find('\n', runs) - runs + 1).c_str());
}

}  // namespace
