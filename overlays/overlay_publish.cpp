// Libraries a compile run announces: mapped on the publication worker (path
// checks and dlopen), registered on the main thread.
#include <cstdlib>
#include <cstring>
#include <string>

#include "overlays/overlay_autocompile.h"
#include "overlays/overlay_cache.h"
#include "overlays/overlay_loader.h"
#include "overlays/overlay_loader_internal.h"
#include "platform/dynlib.h"
#include "state/psx_netplay.h"

using namespace overlay_internal;

namespace {

const char* file_name_of(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Below the canonical root and named like a library.
bool acceptable(const char* path, char* canonical, size_t capacity) {
  if (!overlay_path_canonicalize(path, canonical, capacity)) return false;
  if (!cache_path_has_root(canonical)) return false;
  return psx_overlay_cache_name_parse(file_name_of(canonical), nullptr, nullptr) != 0;
}

}  // namespace

PreparedLibrary* overlay_loader_prepare_published(const char* path) {
  if (!s_active || !path || !*path) return nullptr;
  if (!s_cache_root_canon_ok) {
    // The run's start computed it on the main thread; failing here means it
    // does not resolve.
    loader_log("publication rejected: cache root %s does not canonicalize", s_cache_dir);
    return nullptr;
  }
  char canonical[768];
  if (!acceptable(path, canonical, sizeof canonical)) return nullptr;
  std::string error;
  // The checked open maps the descriptor it examined and refuses anything
  // outside the root again.
  void* handle = overlay_open_library_below(canonical, s_cache_root_canon, &error);
  if (!handle) return nullptr;
  auto* p = static_cast<PreparedLibrary*>(std::calloc(1, sizeof(PreparedLibrary)));
  if (!p) {
    platform_library_close(handle);
    return nullptr;
  }
  p->handle = handle;
  std::snprintf(p->path, sizeof p->path, "%s", canonical);
  return p;
}

void overlay_loader_discard_prepared(PreparedLibrary* p) {
  if (!p) return;
  platform_library_close(p->handle);
  std::free(p);
}

int overlay_loader_commit_published(PreparedLibrary* p) {
  if (!p) return 0;
  void* handle = p->handle;
  char path[768];
  std::snprintf(path, sizeof path, "%s", p->path);
  std::free(p);
  auto release = [&] {
    platform_library_close(handle);
    return 0;
  };
  if (s_load_freeze || psx_netplay_is_resimulating()) return release();
  if (!s_active || !path[0]) return release();
  if (!overlay_cache_root_canonical()) {
    loader_log("publication rejected: cache root %s does not canonicalize", s_cache_dir);
    return release();
  }
  char canonical[768];
  if (!acceptable(path, canonical, sizeof canonical)) return release();
  if (path_is_loaded(canonical)) return release();
  if (s_nloaded_paths >= kLibraryCap) {
    loader_log("*** LOADED-DLL TABLE FULL (%d): refusing %s -- its region stays interpreted. Raise MAX_LOADED_DLLS.",
               kLibraryCap, canonical);
    return release();
  }
  return load_one_dll(canonical, handle);
}
