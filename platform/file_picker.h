#pragma once
// The open-file picker: an external dialog program (zenity, else kdialog)
// found on PATH, run with an argument list; the chosen path is read from its
// output.
#include <string>
#include <vector>

struct PlatformFileFilter {
  std::string description;  // "PlayStation BIOS (*.bin)"
  std::vector<std::string> patterns;  // {"*.bin"}
};

enum class PlatformPickResult { chosen, cancelled, unavailable };

// Shows the dialog and waits for it. `chosen` with the path in `out`;
// `cancelled` when the player closed it (or it failed); `unavailable` when no
// dialog program is on PATH.
PlatformPickResult platform_pick_file(const std::string& title, const std::vector<PlatformFileFilter>& filters,
                                      std::string& out);

// The full path of `program` in the folders of PATH (executable regular
// files only); empty when it is not there.
std::string platform_find_on_path(const std::string& program);
