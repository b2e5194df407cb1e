// Runs the libFuzzer target over the range and probe list parsers (built with
// clang, AddressSanitizer and UndefinedBehaviorSanitizer) for a bounded time
// (TESSARIN_FUZZ_SECONDS, default 10) from a few seed lists.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/libfuzzer_run.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;

TEST(TraceRangesFuzz, BoundedRunFindsNothing) {
  const fs::path work = test_support::temp_dir();
  fs::create_directories(work / "seeds");
  int i = 0;
  for (const char* s : {" 0x1000 , 0x2000 ; 0x3000,0x4000 ", "0xA0000000,0x80001000", "010,0x20;4096,8192",
                        "0x80044580 0x80010000,0100"})
    std::ofstream(work / "seeds" / std::to_string(i++)) << s;
  test_support::run_libfuzzer_bounded({"trace_ranges_fuzz", {"-max_len=1024"}, work / "seeds", work});
}
