// docs/debug_commands.md lists the debug server's commands: the list between
// its markers is made from the command table and must read exactly as the
// table does now.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "debug/debug_command_doc.h"
#include "debug/debug_server_internal.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_paths.h"

namespace {

TEST(DebugCommandDoc, TheDocumentListsExactlyTheCommandTable) {
  const std::string doc = frontend_test::read_text(test_support::source_dir() / "docs" / "debug_commands.md");
  std::string expect;
  ASSERT_TRUE(debug_commands_splice_doc(doc, &expect))
      << "docs/debug_commands.md lacks the lines \"" << kDebugCommandsBegin << "\" and \"" << kDebugCommandsEnd << "\"";
  EXPECT_TRUE(doc == expect) << "docs/debug_commands.md differs from the command table; run "
                                "build/tools/debug_commands_doc docs/debug_commands.md. The list should read:\n"
                             << debug_commands_markdown();
  // Each name once in the table, and once in the list.
  const size_t begin = expect.find(kDebugCommandsBegin), end = expect.find(kDebugCommandsEnd);
  ASSERT_LT(begin, end);
  const std::string list = expect.substr(begin, end - begin);
  size_t count = 0;
  const DebugCommandFamily* families = debug_command_families(&count);
  std::set<std::string> names;
  for (size_t f = 0; f < count; ++f)
    for (const DebugCommand* c = families[f].commands; c->name; ++c) {
      EXPECT_TRUE(names.insert(c->name).second) << c->name << " is in the table twice";
      const std::string quoted = "`" + std::string(c->name) + "`";
      const size_t at = list.find(quoted);
      EXPECT_NE(at, std::string::npos) << c->name;
      EXPECT_EQ(list.find(quoted, at + 1), std::string::npos) << c->name << " is listed twice";
    }
  EXPECT_NE(list.find("\n" + std::to_string(names.size()) + " commands in "), std::string::npos);
}

}  // namespace
