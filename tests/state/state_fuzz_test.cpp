// Runs the sanitizer-built save-state fuzzer for a few seconds
// (TESSARIN_FUZZ_SECONDS): damaged states must load or be refused with the
// machine unchanged, and nothing may touch memory it should not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "tests/support/disc_fixtures.h"
#include "tests/support/test_paths.h"

namespace {

TEST(StateFuzz, BoundedMutationRunsClean) {
  const auto exe = test_support::binary_dir() / "fuzz" / "state_fuzz";
  ASSERT_TRUE(std::filesystem::exists(exe)) << exe << " is built with the project";
  const char* env = std::getenv("TESSARIN_FUZZ_SECONDS");
  const std::string seconds = env && *env ? env : "4";
  const std::string seed = std::to_string(std::random_device{}());
  SCOPED_TRACE("state_fuzz --seed " + seed);  // replays the same mutations
  const std::vector<std::string> argv = {exe.string(), "--seconds", seconds, "--seed", seed, "--work",
                                         (test_support::temp_dir() / "work").string()};
  std::string out;
  const int rc = test_support::run_command(argv, &out);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
  EXPECT_EQ(out.find("runtime error"), std::string::npos) << out;
  EXPECT_NE(out.find("no fault"), std::string::npos) << out;
  std::printf("%s", out.c_str());
}

}  // namespace
