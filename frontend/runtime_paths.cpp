// Runtime file lookup. Every file-system failure counts as "not found" for
// that step; nothing here reports or throws.
#include "frontend/runtime_paths.h"

#include <cstdlib>
#include <system_error>

#include "config/config_loader.h"
#include "platform/fs.h"

namespace fs = std::filesystem;

namespace {

fs::path absolute_or_empty(const fs::path& p) {
  std::error_code ec;
  fs::path a = fs::absolute(p, ec);
  return ec ? fs::path() : a;
}

fs::path absolute_or_same(const fs::path& p) {
  fs::path a = absolute_or_empty(p);
  return a.empty() ? p : a;
}

bool fully_absolute(const fs::path& p) { return p.has_root_name() ? p.has_root_directory() : p.is_absolute(); }

}  // namespace

fs::path exe_dir_from_argv(const char* argv0) {
  fs::path exe = platform_exe_dir();
  if (!exe.empty()) return exe;
  if (const char* app = std::getenv("APPIMAGE"); app && *app) {
    fs::path a = absolute_or_empty(fs::path(app));
    if (!a.empty() && a.has_parent_path()) return a.parent_path();
  }
  if (argv0 && *argv0) {
    fs::path a = absolute_or_empty(fs::path(argv0));
    if (!a.empty() && a.has_parent_path()) return a.parent_path();
  }
  return ".";
}

fs::path find_upward(fs::path start, const fs::path& rel) {
  fs::path s = absolute_or_empty(start);
  if (s.empty()) {
    std::error_code ec;
    s = fs::current_path(ec);
    if (ec) return {};
  }
  std::error_code ec;
  if (!fs::is_directory(s, ec)) s = s.parent_path();
  for (;;) {
    if (platform_path_exists(s / rel)) return s;
    if (!s.has_parent_path() || s.parent_path() == s) return {};
    s = s.parent_path();
  }
}

fs::path resolve_existing_runtime_path(const char* name, const char* argv0) {
  if (!name || !*name) return {};
  fs::path p = fs::path(name);
  if (platform_path_exists(p)) return absolute_or_same(p);
  if (fully_absolute(p)) return {};
  fs::path d = exe_dir_from_argv(argv0);
  if (platform_path_exists(d / p)) return absolute_or_same(d / p);
  fs::path f = find_upward(d, p);
  if (!f.empty()) return absolute_or_same(f / p);
  return {};
}

fs::path resolve_bios_path(const char* name, const char* argv0) {
  if (!name || !*name) return {};
  fs::path p = fs::path(name);
  if (platform_path_exists(p)) return absolute_or_same(p);
  fs::path m = TessarinV4::resolve_bios_rom(p);
  if (m != p) return absolute_or_same(m);
  if (fully_absolute(p)) return p;
  fs::path exe = exe_dir_from_argv(argv0);
  fs::path f = find_upward(exe, p);
  if (!f.empty()) return f / p;
  fs::path d = absolute_or_same(exe);
  for (;;) {
    fs::path dp = d / p;
    fs::path mm = TessarinV4::resolve_bios_rom(dp);
    if (mm != dp && platform_path_exists(mm)) return mm;
    if (!d.has_parent_path() || d.parent_path() == d) break;
    d = d.parent_path();
  }
  fs::path q = fs::path("tessarin-v4") / p;
  fs::path fq = find_upward(exe, q);
  if (!fq.empty()) return fq / q;
  return p;
}

std::vector<fs::path> bios_search_places(const char* name, const char* argv0) {
  std::vector<fs::path> places;
  if (!name || !*name) return places;
  const fs::path p = fs::path(name);
  places.push_back(absolute_or_same(p));
  if (fully_absolute(p)) return places;
  const fs::path exe = absolute_or_same(exe_dir_from_argv(argv0));
  for (const fs::path& sub : {p, fs::path("tessarin-v4") / p}) {
    for (fs::path d = exe;; d = d.parent_path()) {
      places.push_back(d / sub);
      if (!d.has_parent_path() || d.parent_path() == d) break;
    }
  }
  return places;
}
