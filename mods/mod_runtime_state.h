#pragma once
// The mod runtime's one state record: the package manager, the installed
// plan and the runtime's own facts. Only the mod code includes this.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "mods/mod_packages.h"

namespace TessarinV4 {

struct RuntimeMods {
  ModPackageManager manager;
  ModResolution plan;             // empty (ok false) until a commit succeeds
  ModResolution last_resolution;  // the latest result, kept when it failed
  // Sector numbers -> indexes into plan.writes / plan.overlays, ascending.
  std::map<uint32_t, std::vector<uint64_t>> raw_write_index;
  std::map<uint32_t, std::vector<uint64_t>> user_write_index;
  std::map<uint32_t, std::vector<uint64_t>> raw_overlay_index;
  std::map<uint32_t, std::vector<uint64_t>> user_overlay_index;
  std::string game_id;
  std::string last_error;
  std::string exe_sha256;
  std::string disc_sha256;
  std::filesystem::path disc_path;
  std::filesystem::path effective_disc_path;
  uint32_t entry_address = 0;
  bool initialized = false;
  bool exe_writes_settled = false;
  // Settled by applying rather than by a failed guard: a state load then
  // writes again without checking.
  bool exe_writes_applied = false;
  bool disc_patches_enabled = false;
  bool disc_guard_failed = false;
  // The plan entry whose activation or vertical-blank callback is running.
  const ModResolution::Plugin* current_plugin = nullptr;
};

// The one record, built on first use.
RuntimeMods& mod_runtime_state();

}  // namespace TessarinV4
