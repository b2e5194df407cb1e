// Runs the libFuzzer target over the manifest reader (built with clang,
// AddressSanitizer and UndefinedBehaviorSanitizer) for a bounded time from the
// fixture manifests (TESSARIN_FUZZ_SECONDS, default 10).
#include <gtest/gtest.h>

#include "tests/support/libfuzzer_run.h"
#include "tests/support/test_paths.h"

namespace {

TEST(ManifestFuzz, BoundedRunFindsNothing) {
  const auto source = test_support::source_dir();
  test_support::run_libfuzzer_bounded({"mod_manifest_fuzz",
                                       {"-dict=" + (source / "tools/mod_manifest_fuzz/manifest.dict").string()},
                                       source / "tests/mods/manifests",
                                       test_support::temp_dir()});
}

}  // namespace
