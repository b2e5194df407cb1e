// switches_doc [README.md]: prints the list of environment switches as a
// Markdown table, or rewrites the list between the markers of the given README.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/fs.h"
#include "platform/switches.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(psx_switches_markdown().c_str(), stdout);
    return 0;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "switches_doc: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string readme(std::istreambuf_iterator<char>(in), {});
  std::string updated;
  if (!psx_switches_splice_readme(readme, &updated)) {
    std::fprintf(stderr, "switches_doc: %s lacks the lines \"%s\" and \"%s\"\n", argv[1], kPsxSwitchesBegin,
                 kPsxSwitchesEnd);
    return 1;
  }
  if (updated == readme) return 0;
  std::string err;
  if (!platform_atomic_replace(argv[1], updated, false, &err)) {
    std::fprintf(stderr, "switches_doc: cannot write %s: %s\n", argv[1], err.c_str());
    return 1;
  }
  std::printf("switches_doc: %s updated\n", argv[1]);
  return 0;
}
