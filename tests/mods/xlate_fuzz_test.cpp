// Runs the libFuzzer target over the translation tables (built with clang,
// AddressSanitizer and UndefinedBehaviorSanitizer) for a bounded time from the
// seed tables (TESSARIN_FUZZ_SECONDS, default 10).
#include <gtest/gtest.h>

#include "tests/support/libfuzzer_run.h"
#include "tests/support/test_paths.h"

namespace {

TEST(XlateTableFuzz, BoundedRunFindsNothing) {
  const auto source = test_support::source_dir();
  test_support::run_libfuzzer_bounded({"xlate_table_fuzz",
                                       {"-dict=" + (source / "tools/xlate_table_fuzz/xlate.dict").string()},
                                       source / "tests/mods/xlate_tables",
                                       test_support::temp_dir()});
}

}  // namespace
