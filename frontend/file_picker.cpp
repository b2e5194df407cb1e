// The open-file picker for the BIOS and the disc: the desktop's file dialog
// program (platform_pick_file). Headless runs never show it; without a dialog
// program the player is told how to give the file instead.
#include <cstdio>

#include "frontend/bios_select.h"
#include "frontend/startup.h"
#include "platform/file_picker.h"

bool pick_runtime_file(const std::string& title, PickerKind kind, std::filesystem::path& out,
                       const char* option_name) {
  if (g_headless) {
    std::fprintf(stderr,
                 "tessarin: headless \xE2\x80\x94 cannot prompt for '%s'.\n  Supply it on the command line:  %s "
                 "<path>   (or set it in game.toml).\n",
                 title.c_str(), option_name);
    return false;
  }
  std::vector<PlatformFileFilter> filters;
  if (kind == PickerKind::bios)
    filters.push_back({"PlayStation BIOS (*.bin)", {"*.bin"}});
  else
    filters.push_back({"PS1 Disc Images (*.cue;*.bin;*.img;*.iso;*.car;*.chd)",
                       {"*.cue", "*.bin", "*.img", "*.iso", "*.car", "*.chd"}});
  filters.push_back({"All Files (*.*)", {"*"}});
  std::string chosen;
  switch (platform_pick_file(title, filters, chosen)) {
    case PlatformPickResult::chosen:
      out = std::filesystem::path(chosen);
      return true;
    case PlatformPickResult::cancelled:
      return false;
    case PlatformPickResult::unavailable:
      break;
  }
  frontend_report("No File Dialog",
                  "No file dialog program (zenity or kdialog) was found, so the file cannot be picked here.\n\n"
                  "Start the program with " +
                      std::string(option_name) + " <path> to give it, or set the path in settings.toml.",
                  true);
  return false;
}
