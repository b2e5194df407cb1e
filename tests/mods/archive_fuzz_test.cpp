// Runs the libFuzzer target over the archive installer (built with clang,
// AddressSanitizer and UndefinedBehaviorSanitizer) for a bounded time
// (TESSARIN_FUZZ_SECONDS, default 10), from seed archives written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "tests/mods/mod_test_files.h"
#include "tests/mods/zip_writer.h"
#include "tests/support/disc_fixtures.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;

TEST(ArchiveFuzz, BoundedRunFindsNothing) {
  const fs::path exe = test_support::binary_dir() / "fuzz" / "mod_archive_fuzz";
  ASSERT_TRUE(fs::exists(exe)) << exe << " is built with the project when clang++ is installed (scripts/dev.sh)";
  const char* env = std::getenv("TESSARIN_FUZZ_SECONDS");
  const int seconds = std::clamp(env && *env ? std::atoi(env) : 10, 1, 60);
  const std::string seed = std::to_string(std::random_device{}() % 1000000 + 1);
  SCOPED_TRACE("mod_archive_fuzz -seed=" + seed);  // replays the same mutations
  const fs::path work = test_support::temp_dir();
  const fs::path seeds = work / "seeds";
  fs::create_directories(work / "corpus");
  const std::string manifest =
      "format_version = 5\nid = \"pkg\"\nversion = \"1.0.0\"\nname = \"P\"\n[[target]]\ngame_id = \"G\"\n"
      "[[feature]]\nid = \"f\"\nname = \"F\"\n";
  mod_test_files::write_file(seeds / "deflate.zip",
                             zip_writer::build({{"manifest.toml", manifest}, {"data/a.txt", std::string(300, 'a')}}));
  mod_test_files::write_file(seeds / "stored.zip",
                             zip_writer::build({{"manifest.toml", manifest, false}, {"dir/", "", false}}));
  mod_test_files::write_file(seeds / "comment.zip", zip_writer::build({{"manifest.toml", manifest}}, "comment"));
  const std::vector<std::string> argv = {exe.string(),
                                         "-max_total_time=" + std::to_string(seconds),
                                         "-seed=" + seed,
                                         "-timeout=20",
                                         "-rss_limit_mb=2048",
                                         "-print_final_stats=1",
                                         "-artifact_prefix=" + (work / "").string(),
                                         (work / "corpus").string(),
                                         seeds.string()};
  std::string out;
  const int rc = test_support::run_command(argv, &out);
  const auto tail = [&] { return out.size() > 6000 ? out.substr(out.size() - 6000) : out; };
  EXPECT_EQ(rc, 0) << tail();
  EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << tail();
  EXPECT_EQ(out.find("runtime error"), std::string::npos) << tail();
  EXPECT_EQ(out.find("mod_archive_fuzz:"), std::string::npos) << tail();
  EXPECT_NE(out.find("Done "), std::string::npos) << tail();
  const size_t runs = out.find("stat::number_of_executed_units:");
  if (runs != std::string::npos) std::printf("%s", out.substr(runs, out.find('\n', runs) - runs + 1).c_str());
}

}  // namespace
