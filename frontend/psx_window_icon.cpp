#include "frontend/psx_window_icon.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "frontend/image_decode.h"
#include "platform/fs.h"

namespace fs = std::filesystem;

namespace {

std::string s_icon_path;
bool s_icon_searched = false;

fs::path absolute_parent(const char* text) {
  std::error_code ec;
  const fs::path a = fs::absolute(fs::path(text), ec);
  return ec ? fs::path() : a.parent_path();
}

// The folder to look in: the executable's, the AppImage's, argv[0]'s, SDL's
// base path, else the current folder.
fs::path base_folder(const char* argv0) {
  fs::path base = platform_exe_dir();
  if (base.empty()) {
    const char* appimage = std::getenv("APPIMAGE");
    if (appimage && *appimage) base = absolute_parent(appimage);
  }
  if (base.empty() && argv0 && *argv0) base = absolute_parent(argv0);
  if (base.empty()) {
    if (char* sdl_base = SDL_GetBasePath()) {
      base = fs::path(sdl_base);
      SDL_free(sdl_base);
    }
  }
  return base.empty() ? fs::path(".") : base;
}

bool regular_file_at(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

}  // namespace

const std::string& psx_window_icon_path(const char* argv0) {
  if (s_icon_searched) return s_icon_path;
  s_icon_searched = true;
  const fs::path base = base_folder(argv0);
  for (const fs::path& candidate :
       {base / "assets" / "tessarin.png", base / "tessarin.png", base / ".." / "assets" / "tessarin.png"}) {
    if (regular_file_at(candidate)) {
      s_icon_path = candidate.string();
      break;
    }
  }
  return s_icon_path;
}

void psx_window_icon_reset_for_test() {
  s_icon_path.clear();
  s_icon_searched = false;
}

void psx_apply_window_icon(SDL_Window* window, const char* argv0) {
  if (!window) return;
  const std::string& path = psx_window_icon_path(argv0);
  if (path.empty()) return;
  std::vector<uint8_t> bytes;
  if (!platform_read_file(path, bytes) || bytes.empty()) return;
  std::vector<uint8_t> rgba;
  int w = 0, h = 0;
  if (!decode_image_rgba(bytes, rgba, &w, &h)) return;
  // The surface wraps the pixels without copying them: bytes R, G, B, A.
  SDL_Surface* surface = SDL_CreateRGBSurfaceFrom(rgba.data(), w, h, 32, w * 4, 0x000000FFu, 0x0000FF00u,
                                                  0x00FF0000u, 0xFF000000u);
  if (!surface) return;
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}
