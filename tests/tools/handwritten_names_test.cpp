// The list of registered hand-written functions, as the coverage script reads it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "handwritten/registry.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_paths.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(HandwrittenNamesTool, PrintsEveryRegisteredNameOncePerLine) {
  const auto tool = test_support::binary_dir() / "tools" / "handwritten_names";
  const frontend_test::ProcResult r = frontend_test::run_binary(tool, {}, test_support::temp_dir());
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> want;
  uint32_t count = 0;
  const HwPart* const* parts = hw_generated_parts(&count);
  for (const HwFunction* f : hw_functions_of(parts, count))
    for (const std::string& n : hw_registered_names(*f)) want.push_back(n);
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(lines_of(r.out), want);
  const frontend_test::ProcResult with_parts =
      frontend_test::run_binary(tool, {"--parts"}, test_support::temp_dir());
  ASSERT_EQ(with_parts.status, 0);
  const std::vector<std::string> tagged = lines_of(with_parts.out);
  ASSERT_EQ(tagged.size(), want.size());
  EXPECT_EQ(tagged[0], std::string(parts[0]->topic) + "\t" + want[0]);
  EXPECT_NE(frontend_test::run_binary(tool, {"--bogus"}, test_support::temp_dir()).status, 0);
}

}  // namespace
