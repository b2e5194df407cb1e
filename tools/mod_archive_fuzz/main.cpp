// mod_archive_fuzz: libFuzzer target over the package archive installer. Each
// input is installed as a ZIP archive into an empty mods folder. A refusal must
// be one non-empty line and leave neither a staging folder nor a package; an
// accepted archive must be published under packages/<id>/<version> and
// listed in the catalogue with that folder. Built with AddressSanitizer and
// UndefinedBehaviorSanitizer: any report, crash or broken rule ends the run.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "mods/mod_packages.h"

namespace fs = std::filesystem;
using namespace TessarinV4;

namespace {

fs::path s_dir;

void remove_dir() {
  std::error_code ec;
  if (!s_dir.empty()) fs::remove_all(s_dir, ec);
}

[[noreturn]] void broken(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "mod_archive_fuzz: %s %s\n", what, detail.c_str());
  std::abort();
}

bool is_empty_dir(const fs::path& p) {
  std::error_code ec;
  return !fs::exists(p, ec) || fs::is_empty(p, ec);
}

}  // namespace

// Large declared sizes make big zeroed buffers: a smaller quarantine keeps
// AddressSanitizer from holding on to them.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16:malloc_context_size=5"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/mod_archive_fuzz_XXXXXX";
  if (!::mkdtemp(tmpl)) return 0;
  s_dir = tmpl;
  std::atexit(remove_dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (s_dir.empty()) return 0;
  const fs::path archive = s_dir / "in.zip";
  std::ofstream(archive, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  const fs::path root = s_dir / "mods";
  ModPackageManager m(root);
  std::string id, version, error;
  const bool ok = m.install_archive(archive, &id, &version, &error);
  if (!is_empty_dir(root / ".staging")) broken("staging folder left behind");
  if (!ok) {
    if (error.empty() || error.find('\n') != std::string::npos) broken("malformed error line:", error);
    if (!is_empty_dir(root / "packages")) broken("package left by a refused archive");
  } else {
    const fs::path dest = root / "packages" / id / version;
    if (!valid_id(id) || !fs::is_regular_file(dest / "manifest.toml")) broken("not published:", id + " " + version);
    if (m.catalog[id][version].directory != dest) broken("catalogue directory");
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
