// Prints the names of every registered hand-written BIOS and game function,
// one per line: each function, and for a BIOS routine the continuation entry
// of every point that resumes natively. The coverage script compares this
// list with the functions the game's and the BIOS's documentation name.
//
//   handwritten_names            all names
//   handwritten_names --parts    "<topic>\t<name>" per line
#include <cstdio>
#include <cstring>

#include "handwritten/registry.h"

int main(int argc, char** argv) {
  bool with_parts = false;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--parts") == 0) {
      with_parts = true;
    } else {
      std::fprintf(stderr, "usage: %s [--parts]\n", argv[0]);
      return 2;
    }
  }
  uint32_t count = 0;
  const HwPart* const* parts = hw_generated_parts(&count);
  for (uint32_t p = 0; p < count; p++) {
    for (uint32_t i = 0; i < parts[p]->function_count; i++) {
      for (const std::string& name : hw_registered_names(*parts[p]->functions[i])) {
        if (with_parts) std::printf("%s\t", parts[p]->topic);
        std::printf("%s\n", name.c_str());
      }
    }
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
