// Runs the libFuzzer target over the range and probe list parsers (built with
// clang, AddressSanitizer and UndefinedBehaviorSanitizer) for a bounded time
// (TESSARIN_FUZZ_SECONDS, default 10) from a few seed lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>

#include "tests/support/disc_fixtures.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;

TEST(TraceRangesFuzz, BoundedRunFindsNothing) {
  const fs::path exe = test_support::binary_dir() / "fuzz" / "trace_ranges_fuzz";
  ASSERT_TRUE(fs::exists(exe)) << exe << " is built with the project when clang++ is installed (scripts/dev.sh)";
  const char* env = std::getenv("TESSARIN_FUZZ_SECONDS");
  const int seconds = std::clamp(env && *env ? std::atoi(env) : 10, 1, 60);
  const std::string seed = std::to_string(std::random_device{}() % 1000000 + 1);
  SCOPED_TRACE("trace_ranges_fuzz -seed=" + seed);  // replays the same mutations
  const fs::path work = test_support::temp_dir();
  fs::create_directories(work / "corpus");
  fs::create_directories(work / "seeds");
  int i = 0;
  for (const char* s : {" 0x1000 , 0x2000 ; 0x3000,0x4000 ", "0xA0000000,0x80001000", "010,0x20;4096,8192",
                        "0x80044580 0x80010000,0100"})
    std::ofstream(work / "seeds" / std::to_string(i++)) << s;
  const std::vector<std::string> argv = {exe.string(),
                                         "-max_total_time=" + std::to_string(seconds),
                                         "-seed=" + seed,
                                         "-timeout=20",
                                         "-max_len=1024",
                                         "-rss_limit_mb=2048",
                                         "-print_final_stats=1",
                                         "-artifact_prefix=" + (work / "").string(),
                                         (work / "corpus").string(),
                                         (work / "seeds").string()};
  std::string out;
  const int rc = test_support::run_command(argv, &out);
  const auto tail = [&] { return out.size() > 6000 ? out.substr(out.size() - 6000) : out; };
  EXPECT_EQ(rc, 0) << tail();
  EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << tail();
  EXPECT_EQ(out.find("runtime error"), std::string::npos) << tail();
  EXPECT_EQ(out.find("trace_ranges_fuzz:"), std::string::npos) << tail();
  EXPECT_NE(out.find("Done "), std::string::npos) << tail();
}
