// debug_commands_doc [docs/debug_commands.md]: prints the debug server's
// command list made from its command table, or rewrites the list between the
// markers of the given document.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "debug/debug_command_doc.h"
#include "platform/fs.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(debug_commands_markdown().c_str(), stdout);
    return 0;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "debug_commands_doc: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string doc(std::istreambuf_iterator<char>(in), {});
  std::string updated;
  if (!debug_commands_splice_doc(doc, &updated)) {
    std::fprintf(stderr, "debug_commands_doc: %s lacks the lines \"%s\" and \"%s\"\n", argv[1], kDebugCommandsBegin,
                 kDebugCommandsEnd);
    return 1;
  }
  if (updated == doc) return 0;
  std::string err;
  if (!platform_atomic_replace(argv[1], updated, false, &err)) {
    std::fprintf(stderr, "debug_commands_doc: cannot write %s: %s\n", argv[1], err.c_str());
    return 1;
  }
  std::printf("debug_commands_doc: %s updated\n", argv[1]);
  return 0;
}
