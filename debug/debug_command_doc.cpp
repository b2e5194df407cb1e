#include "debug/debug_command_doc.h"

#include "debug/debug_server_internal.h"

const char* const kDebugCommandsBegin =
    "<!-- command list: made by tools/debug_commands_doc from the debug server's command table -->";
const char* const kDebugCommandsEnd = "<!-- end of the command list -->";

std::string debug_commands_markdown() {
  size_t count = 0;
  const DebugCommandFamily* families = debug_command_families(&count);
  std::string out;
  size_t total = 0;
  for (size_t f = 0; f < count; ++f) {
    out += "\n### " + std::string(families[f].title) + "\n\n";
    std::string line;
    for (const DebugCommand* c = families[f].commands; c->name; ++c, ++total) {
      // Lines of at most 100 characters.
      const std::string word = "`" + std::string(c->name) + "`" + (c[1].name ? "," : "");
      if (!line.empty() && line.size() + 1 + word.size() > 100) {
        out += line + "\n";
        line = word;
      } else {
        line += (line.empty() ? "" : " ") + word;
      }
    }
    out += line + "\n";
  }
  return "\n" + std::to_string(total) + " commands in " + std::to_string(count) + " families.\n" + out + "\n";
}

bool debug_commands_splice_doc(const std::string& doc, std::string* out) {
  const std::string begin = std::string(kDebugCommandsBegin) + "\n";
  const size_t b = doc.find(begin);
  if (b == std::string::npos) return false;
  const size_t e = doc.find(std::string(kDebugCommandsEnd) + "\n", b);
  if (e == std::string::npos) return false;
  *out = doc.substr(0, b + begin.size()) + debug_commands_markdown() + doc.substr(e);
  return true;
}
