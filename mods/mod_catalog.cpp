// The package catalogue: installed versions found below root/packages.
#include <system_error>

#include "mods/mod_packages.h"

namespace TessarinV4 {

namespace fs = std::filesystem;

void ModPackageManager::set_root(fs::path root_path) {
  root = std::move(root_path);
  catalog.clear();
  selections.clear();
}

bool ModPackageManager::scan(std::string* error) {
  catalog.clear();
  const fs::path packages = root / "packages";
  std::error_code ec;
  const fs::file_status st = fs::status(packages, ec);
  if (ec || !fs::exists(st)) return true;

  // One error code for the whole scan: a listing that cannot be opened ends
  // the scan after the loop, with what was stored before kept.
  ec.clear();
  for (fs::directory_iterator outer(packages, ec), end; !ec && outer != end; outer.increment(ec)) {
    std::error_code type_ec;
    if (!outer->is_directory(type_ec)) continue;
    for (fs::directory_iterator inner(outer->path(), ec); !ec && inner != end; inner.increment(ec)) {
      if (!inner->is_directory(type_ec)) continue;
      const fs::path manifest = inner->path() / "manifest.toml";
      if (!fs::exists(manifest, type_ec)) continue;
      ModPackage package;
      std::string ignored;
      if (!read_manifest(manifest, package, &ignored)) continue;
      if (outer->path().filename().string() != package.id || inner->path().filename().string() != package.version) {
        if (error) *error = "package path does not match manifest id/version: " + manifest.string();
        return false;
      }
      std::string id = package.id, version = package.version;
      catalog[id][version] = std::move(package);
    }
    if (ec) break;
  }
  if (ec) {
    if (error) *error = "cannot scan packages: " + ec.message();
    return false;
  }
  return true;
}

}  // namespace TessarinV4
