// Runs the sanitizer-built mutation fuzzer over the range manifest parser for
// a few seconds (TESSARIN_FUZZ_SECONDS) from a fixed seed.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/disc_fixtures.h"
#include "tests/support/test_paths.h"

namespace {

TEST(ManifestFuzz, BoundedMutationRunsClean) {
  const auto exe = test_support::binary_dir() / "fuzz" / "overlay_manifest_fuzz";
  ASSERT_TRUE(std::filesystem::exists(exe)) << exe << " is built with the project";
  const char* env = std::getenv("TESSARIN_FUZZ_SECONDS");
  const std::string seconds = env && *env ? env : "3";
  std::string out;
  const int rc = test_support::run_command({exe.string(), "--seconds", seconds, "--seed", "26"}, &out);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
  EXPECT_EQ(out.find("runtime error"), std::string::npos) << out;
  EXPECT_NE(out.find("no fault"), std::string::npos) << out;
  std::printf("%s", out.c_str());
}

}  // namespace
