// Runs the libFuzzer target over the archive installer (built with clang,
// AddressSanitizer and UndefinedBehaviorSanitizer) for a bounded time
// (TESSARIN_FUZZ_SECONDS, default 10), from seed archives written here.
#include <gtest/gtest.h>

#include "tests/mods/mod_test_files.h"
#include "tests/mods/zip_writer.h"
#include "tests/support/libfuzzer_run.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;

TEST(ArchiveFuzz, BoundedRunFindsNothing) {
  const fs::path work = test_support::temp_dir();
  const fs::path seeds = work / "seeds";
  const std::string manifest =
      "format_version = 5\nid = \"pkg\"\nversion = \"1.0.0\"\nname = \"P\"\n[[target]]\ngame_id = \"G\"\n"
      "[[feature]]\nid = \"f\"\nname = \"F\"\n";
  mod_test_files::write_file(seeds / "deflate.zip",
                             zip_writer::build({{"manifest.toml", manifest}, {"data/a.txt", std::string(300, 'a')}}));
  mod_test_files::write_file(seeds / "stored.zip",
                             zip_writer::build({{"manifest.toml", manifest, false}, {"dir/", "", false}}));
  mod_test_files::write_file(seeds / "comment.zip", zip_writer::build({{"manifest.toml", manifest}}, "comment"));
  test_support::run_libfuzzer_bounded({"mod_archive_fuzz", {}, seeds, work});
}

}  // namespace
