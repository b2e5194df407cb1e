#pragma once
// A bounded run of one of the clang libFuzzer programs in build/fuzz, with the
// checks every such test makes: exit 0, no sanitizer report, no message of the
// target's own, and libFuzzer's closing "Done".
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

struct LibFuzzerRun {
  std::string name;                       // the program in build/fuzz
  std::vector<std::string> extra_flags;   // e.g. -dict=…, -max_len=…
  std::filesystem::path seeds;            // seed inputs, read-only
  std::filesystem::path work;             // corpus and artifacts go here
};

// Runs for TESSARIN_FUZZ_SECONDS (default 10, clamped to 1..60) with a random
// seed named in the failure trace, and records a test failure for any fault.
void run_libfuzzer_bounded(const LibFuzzerRun& run);

}  // namespace test_support
