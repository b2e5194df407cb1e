// mod_manifest_fuzz: libFuzzer target over the mod manifest reader. Each input is
// written as the manifest.toml of a package folder that also holds the payload
// files the seed manifests name, and read. A refusal must be one line that
// begins with the manifest's path; an accepted package must keep the
// invariants the rest of the mod code relies on. Built with AddressSanitizer
// and UndefinedBehaviorSanitizer: any report, crash or broken invariant ends
// the run.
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

void write(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

void remove_dir() {
  std::error_code ec;
  if (!s_dir.empty()) fs::remove_all(s_dir, ec);
}

[[noreturn]] void broken(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "mod_manifest_fuzz: accepted package breaks an invariant: %s %s\n", what, detail.c_str());
  std::abort();
}

void check_ids(const ModPackage& p) {
  if (!valid_id(p.id)) broken("package id", p.id);
  for (const auto& d : p.dependency)
    if (!valid_id(d.id)) broken("dependency id", d.id);
  for (const auto& f : p.feature)
    if (!valid_id(f.id)) broken("feature id", f.id);
  for (const auto& o : p.option)
    if (!valid_id(o.id) || !find_feature(p, o.feature)) broken("option", o.id);
  for (const auto& r : p.resource)
    if (!valid_id(r.id) || !find_feature(p, r.feature)) broken("resource", r.id);
  for (const auto& x : p.plugin)
    if (!valid_id(x.id) || !find_feature(p, x.feature)) broken("plugin", x.id);
}

void check_patches(const ModPackage& p) {
  for (const ModPatch& x : p.patch) {
    const uint64_t n = x.expected.size();
    if (n == 0) broken("empty guard");
    const int forms = int(!x.replace.empty()) + int(!x.replace_from_option.empty()) + int(!x.fields.empty());
    if (forms != 1) broken("patch forms");
    if (!x.replace.empty() && x.replace.size() != n) broken("replace length");
    if (x.target == ModPatchTarget::main_exe) {
      if (x.address > (uint64_t(1) << 32) - n) broken("guest space");
    } else {
      const uint64_t sector = x.target == ModPatchTarget::disc_raw ? 2352 : 2048;
      if (x.address % sector + n > sector || x.address / sector > 0xFFFFFFFFu) broken("disc sector");
    }
    if (!x.replace_from_option.empty()) {
      const uint64_t off = uint64_t(x.replace_from_offset);
      if (x.replace_from_offset < 0 || off > n || n - off < value_encoding_width(x.replace_from_encoding))
        broken("replace_from range");
    }
    for (const ModPatchField& f : x.fields) {
      const uint64_t width = f.replace.empty() ? value_encoding_width(f.encoding) : f.replace.size();
      if (f.offset < 0 || uint64_t(f.offset) > n || n - uint64_t(f.offset) < width) broken("field range");
    }
    if (x.when.empty() != x.when_option.empty()) broken("when_option");
  }
}

}  // namespace

// The reader allocates many small blocks: a smaller quarantine and shorter
// allocation stacks keep AddressSanitizer from touching fresh pages on every
// run, which costs more than the parsing on a virtual machine.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16:malloc_context_size=5"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/mod_manifest_fuzz_XXXXXX";
  if (!::mkdtemp(tmpl)) return 0;
  s_dir = tmpl;
  fs::create_directories(s_dir / "data");
  write(s_dir / "payload.bin", "TESSARIN OVERLAY PAYLOAD\n");
  write(s_dir / "payload2.bin", "second payload, 32 bytes long..\n");
  write(s_dir / "empty.bin", "");
  write(s_dir / "game.vcdiff", "\xD6\xC3\xC4");
  std::atexit(remove_dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (s_dir.empty()) return 0;
  const fs::path manifest = s_dir / "manifest.toml";
  write(manifest, std::string(reinterpret_cast<const char*>(data), size));
  ModPackage p;
  std::string error;
  if (!ModPackageManager::read_manifest(manifest, p, &error)) {
    const std::string prefix = manifest.string() + ": ";
    if (error.compare(0, prefix.size(), prefix) != 0 || error.find('\n') != std::string::npos) {
      std::fprintf(stderr, "mod_manifest_fuzz: malformed error line: %s\n", error.c_str());
      std::abort();
    }
    return 0;
  }
  if (p.format_version < 1 || p.format_version > 5) broken("format_version");
  if (p.target.empty() || p.feature.empty() || p.name.empty()) broken("empty section");
  if (p.directory != s_dir) broken("directory");
  check_ids(p);
  check_patches(p);
  for (const ModOverlay& o : p.overlay)
    if (o.size == 0 || !is_lowercase_sha256(o.sha256)) broken("overlay");
  return 0;
}
