// Display and screenshot commands, and the one rule for every command that
// writes a file: relative names only, below the debug output folder.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "debug/debug_server.h"
#include "debug/debug_server_internal.h"
#include "mods/mod_packages.h"
#include "platform/png_writer.h"
#include "runtime/core/display_info.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_gl_renderer.h"

namespace fs = std::filesystem;

namespace {

fs::path s_output_dir = ".";

// The path text as the client gave it, escaped, for the reply.
std::string escaped(const char* text) {
  char out[kJsonEscapeCapacity];
  json_escape_string(out, text);
  return out;
}

void cmd_screenshot_file(int id, const char* line) {
  char name[512];
  if (!json_get_str(line, "path", name, sizeof name)) snprintf(name, sizeof name, "psx_screenshot.png");
  fs::path path;
  if (!debug_output_path(name, &path)) return debug_reply_error(id, "path refused");
  GpuDisplayInfo d{};
  gpu_get_display_info(&d);
  if (d.disabled || d.width <= 0 || d.height <= 0) return debug_reply_error(id, "display disabled");
  if (!d.depth24) gl_renderer_sync_cpu();
  const int w = d.width < 640 ? d.width : 640;
  const int h = d.height < 512 ? d.height : 512;
  std::vector<uint8_t> rgb;
  try {
    rgb.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  } catch (const std::bad_alloc&) {
    return debug_reply_error(id, "alloc failed");
  }
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      uint8_t* p = &rgb[(static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(col)) * 3];
      gpu_display_pixel_rgb(&d, col, row, &p[0], &p[1], &p[2]);
    }
  // Stored blocks: the same bytes for the same pixels, and no compression
  // time inside a poll.
  if (!platform_png_write_rgb(path, w, h, rgb.data(), static_cast<size_t>(w) * 3, nullptr, PngMode::stored))
    return debug_reply_error(id, "png encode failed");
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"width\":%u,\"height\":%u}", id, escaped(name).c_str(),
                        static_cast<unsigned>(w), static_cast<unsigned>(h));
}

}  // namespace

void debug_server_set_output_dir(const fs::path& dir) { s_output_dir = dir.empty() ? fs::path(".") : dir; }

bool debug_output_path(const char* name, fs::path* out) {
  if (!name || !out) return false;
  const std::string n(name);
  if (n.find('\\') != std::string::npos || !TessarinV4::safe_archive_name(n)) return false;
  // Stricter than the archive rule, which normalises first: every element as
  // given must be a plain name.
  size_t start = 0;
  for (;;) {
    const size_t end = n.find('/', start);
    const std::string part = n.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  *out = TessarinV4::package_asset_path(s_output_dir, n);
  return true;
}

const DebugCommand g_debug_display_commands[] = {
    {"screenshot", cmd_screenshot_file},
    {"screenshot_file", cmd_screenshot_file},
    {nullptr, nullptr},
};
