// Stand-in until the file dialog exists: headless runs print how to supply
// the file; a windowed run has no dialog yet and gets the same hint.
#include <cstdio>

#include "frontend/bios_select.h"
#include "frontend/startup.h"

bool pick_runtime_file(const std::string& title, PickerKind, std::filesystem::path&, const char* option_name) {
  std::fprintf(stderr,
               "tessarin: headless \xE2\x80\x94 cannot prompt for '%s'.\n  Supply it on the command line:  %s <path>   "
               "(or set it in game.toml).\n",
               title.c_str(), option_name);
  return false;
}
