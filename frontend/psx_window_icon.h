#pragma once
// The window icon: "tessarin.png", shipped beside the program (in an assets
// folder or the program's own folder), decoded and set on the window. A
// missing or undecodable icon leaves the default one, silently.
#include <string>

struct SDL_Window;

// The icon's path, empty when none was found. The search is made once per
// process; later calls return the same text.
const std::string& psx_window_icon_path(const char* argv0);
void psx_apply_window_icon(SDL_Window* window, const char* argv0);
// Tests only: forget the search.
void psx_window_icon_reset_for_test();
