// Persistence of game option fields between runs.
#include "config/game_options.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/fs.h"
#include "runtime/core/memory.h"

namespace {

constexpr int kMaxFields = 32;

int g_count;
uint32_t g_addr[kMaxFields];
uint8_t g_size[kMaxFields];
char g_name[kMaxFields][32];
int64_t g_vmin[kMaxFields];
int64_t g_vmax[kMaxFields];
char g_path[1024];
int32_t g_loaded[kMaxFields];
uint8_t g_loaded_valid[kMaxFields];
int g_have_file;
int g_dbg_fopen;
int g_dbg_matched;
int g_dbg_rejected;
int g_dbg_ver_bad;

void copy_text(char* dst, size_t cap, const char* src) {
  std::strncpy(dst, src, cap - 1);
  dst[cap - 1] = '\0';
}

// Signed 32-bit value as strtol reads it (base from the prefix), clamped.
int32_t read_value(const char* text) {
  long long v = std::strtoll(text, nullptr, 0);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return int32_t(v);
}

uint32_t field_value(int i) {
  uint32_t v = 0;
  for (int b = 0; b < g_size[i]; b++) v |= uint32_t(psx_read_byte(g_addr[i] + uint32_t(b)) & 0xFF) << (8 * b);
  return v;
}

}  // namespace

namespace TessarinV4 {

std::filesystem::path game_options_file_path(const std::filesystem::path& folder, const std::string& game_id) {
  std::string name = game_id.empty() ? std::string("game") : game_id;
  for (char& c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F) c = '_';
  }
  return folder / (name + ".options");
}

}  // namespace TessarinV4

int game_options_configure(const char* path, const uint32_t* addrs, const uint8_t* sizes, const char* const* names,
                           const int64_t* mins, const int64_t* maxs, int count) {
  g_count = 0;
  if (!path || count <= 0) return count;
  const int n = count < kMaxFields ? count : kMaxFields;
  copy_text(g_path, sizeof g_path, path);
  for (int i = 0; i < n; i++) {
    g_addr[i] = addrs ? addrs[i] : 0;
    g_size[i] = (sizes && sizes[i] == 2) ? 2 : 1;
    copy_text(g_name[i], sizeof g_name[i], (names && names[i]) ? names[i] : "f");
    g_vmin[i] = mins ? mins[i] : INT64_MIN;
    g_vmax[i] = maxs ? maxs[i] : INT64_MAX;
    g_loaded_valid[i] = 0;
  }
  g_have_file = g_dbg_fopen = g_dbg_matched = g_dbg_rejected = g_dbg_ver_bad = 0;
  g_count = n;

  // Regular files only: a FIFO in the options file's place must not block the start.
  const int fd = platform_open_regular(g_path, nullptr);
  FILE* f = fd >= 0 ? ::fdopen(fd, "r") : nullptr;
  if (!f) {
    if (fd >= 0) ::close(fd);
    return 0;  // a first run has no file
  }
  g_dbg_fopen = 1;
  char line[256];
  int matched = 0;
  while (std::fgets(line, sizeof line, f)) {
    if (line[0] == '\n' || line[0] == '\r' || line[0] == '#') continue;
    char* eq = std::strchr(line, '=');
    if (!eq) continue;
    *eq = '\0';
    const int32_t value = read_value(eq + 1);
    if (std::strcmp(line, "format_version") == 0) {
      if (value > 1) {
        g_dbg_ver_bad = 1;
        std::fclose(f);
        return 0;
      }
      continue;
    }
    for (int i = 0; i < g_count; i++) {
      if (std::strcmp(line, g_name[i]) != 0) continue;
      if (value < g_vmin[i] || value > g_vmax[i]) {
        g_dbg_rejected++;
      } else {
        g_loaded[i] = value;
        g_loaded_valid[i] = 1;
        matched++;
      }
      break;
    }
  }
  std::fclose(f);
  g_dbg_matched = matched;
  g_have_file = matched > 0;
  return 0;
}

uint32_t psx_game_option_store(uint32_t addr, uint32_t value) {
  if (!g_have_file) return value;
  for (int i = 0; i < g_count; i++) {
    if ((g_addr[i] & 0x1FFFFFFFu) != (addr & 0x1FFFFFFFu)) continue;
    return g_loaded_valid[i] ? uint32_t(g_loaded[i]) : value;
  }
  return value;
}

void game_options_save_now(void) {
  if (g_count <= 0) return;
  uint32_t values[kMaxFields];
  bool any = false;
  for (int i = 0; i < g_count; i++) {
    values[i] = field_value(i);
    any = any || values[i] != 0;
  }
  // A game that never set its options writes no file and keeps an old one.
  if (!any && !g_have_file) return;
  std::string text = "# Persistent game options (issue #5). Written by the runtime on exit.\n";
  text += "format_version=1\n";
  for (int i = 0; i < g_count; i++) text += std::string(g_name[i]) + "=" + std::to_string(values[i]) + "\n";
  platform_atomic_replace(g_path, text);
}

int game_options_debug_json(char* buf, int size) {
  if (!buf || size <= 0) return 0;
  std::string path = g_path;
  for (char& c : path)
    if (c == '\\') c = '/';
  long n = std::snprintf(buf, size_t(size),
                         "{\"count\":%d,\"have_file\":%d,\"fopen\":%d,\"matched\":%d,\"rejected\":%d,"
                         "\"version_rejected\":%d,\"format_version\":%d,\"path\":\"%s\",\"fields\":[",
                         g_count, g_have_file, g_dbg_fopen, g_dbg_matched, g_dbg_rejected, g_dbg_ver_bad, 1,
                         path.c_str());
  for (int i = 0; i < g_count && n < size; i++) {
    const int32_t vmin = int32_t(g_vmin[i] < INT32_MIN ? INT32_MIN : (g_vmin[i] > INT32_MAX ? INT32_MAX : g_vmin[i]));
    const int32_t vmax = int32_t(g_vmax[i] < INT32_MIN ? INT32_MIN : (g_vmax[i] > INT32_MAX ? INT32_MAX : g_vmax[i]));
    n += std::snprintf(buf + n, size_t(size - n),
                       "%s{\"name\":\"%s\",\"addr\":\"0x%08X\",\"size\":%d,\"min\":%d,\"max\":%d,\"loaded\":%u,"
                       "\"valid\":%d,\"cur\":%u}",
                       i ? "," : "", g_name[i], g_addr[i], g_size[i], vmin, vmax, uint32_t(g_loaded[i]),
                       g_loaded_valid[i], field_value(i));
  }
  if (n < size) std::snprintf(buf + n, size_t(size - n), "]}");
  return int(n + 2);
}
