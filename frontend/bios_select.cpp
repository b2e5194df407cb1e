// BIOS selection. The compiled BIOS code only works over the exact bytes it
// was generated from, so a file is accepted only when its size and CRC-32
// match a registered back end.
#include "frontend/bios_select.h"

#include <cstdio>
#include <fstream>
#include <vector>

#include "frontend/runtime_paths.h"
#include "frontend/startup.h"
#include "platform/fs.h"
#include "runtime/devices/crc32.h"

namespace fs = std::filesystem;

bool s_vedodazu_allowed = true;
std::string s_bundled_bios_rel = "bios/vedodazu.bin";
std::string s_picker_game_name = "Tessarin";

namespace {

std::string shipped_missing_text(const PsxBiosBackend* b) {
  std::string t = "This build ships its own BIOS (";
  t += (b && b->image && b->image->id) ? b->image->id : "?";
  t += "), but the bundled image is missing or does not match.\n\nExpected next to the executable:\n";
  t += s_bundled_bios_rel.empty() ? "(default path)" : s_bundled_bios_rel;
  t += "\n\nReinstall or rebuild.";
  return t;
}

fs::path shipped_image(const PsxBiosBackend* b, const char* argv0) {
  fs::path p = resolve_bios_path(s_bundled_bios_rel.empty() ? nullptr : s_bundled_bios_rel.c_str(), argv0);
  if (!p.empty() && platform_path_exists(p) && bios_backend_for_file(p, nullptr, nullptr) == b && psx_bios_activate(b))
    return p;
  frontend_report("Bundled BIOS Missing", shipped_missing_text(b), true);
  return {};
}

}  // namespace

const PsxBiosBackend* bios_backend_for_file(const fs::path& path, uint32_t* crc_out, uint64_t* size_out) {
  // The size decides first: only a file as long as some back end's image is
  // read and summed (a picked 700 MB disc image is not loaded).
  std::error_code ec;
  const uintmax_t file_size = fs::file_size(path, ec);
  if (!ec) {
    if (size_out) *size_out = file_size;
    bool size_matches = false;
    for (uint32_t i = 0; i < psx_bios_registry_count; ++i) {
      const PsxBiosBackend* b = psx_bios_registry[i];
      size_matches = size_matches || (b && b->image && b->image->size == file_size);
    }
    if (!size_matches) return nullptr;
  }
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  if (!f) return nullptr;
  const std::streamoff end = f.tellg();
  if (end < 0) return nullptr;
  const uint64_t size = uint64_t(end);
  if (size_out) *size_out = size;
  if (size < 1) return nullptr;
  std::vector<char> buf(size);
  f.seekg(0);
  if (!f || !f.read(buf.data(), std::streamsize(size))) return nullptr;
  const uint32_t crc = crc32_compute(buf.data(), size);
  if (crc_out) *crc_out = crc;
  for (uint32_t i = 0; i < psx_bios_registry_count; ++i) {
    const PsxBiosBackend* b = psx_bios_registry[i];
    if (!b || !b->image) continue;
    if (b->image->size == size && b->image->crc32 == crc) return b;
  }
  return nullptr;
}

std::string bios_accepted_images() {
  std::string out;
  for (uint32_t i = 0; i < psx_bios_registry_count; ++i) {
    const PsxBiosBackend* b = psx_bios_registry[i];
    if (!b || !b->image || b->image->bundled) continue;
    if (!out.empty()) out += ", ";
    out += b->image->id ? b->image->id : "?";
    out += " (" + std::to_string(b->image->size / 1024) + " KB)";
  }
  return out.empty() ? "(this build ships its own BIOS)" : out;
}

bool validate_bios_for_launch(const fs::path& path) {
  uint32_t crc = 0;
  uint64_t size = 0;
  if (const PsxBiosBackend* b = bios_backend_for_file(path, &crc, &size)) return psx_bios_activate(b) != 0;
  char text[512];
  std::snprintf(text, sizeof text,
                "That BIOS (%llu bytes, CRC32 %08X) is not an image this build was compiled from.\n\n"
                "This build accepts: %s\n\nThe compiled-in code would execute against mismatched data and crash.",
                (unsigned long long)size, crc, bios_accepted_images().c_str());
  frontend_report("BIOS Mismatch", text, true);
  return false;
}

fs::path read_cached_path(const char* argv0, const char* file_name) {
  std::ifstream f(exe_dir_from_argv(argv0) / file_name, std::ios::binary);
  if (!f) return {};
  std::string line;
  std::getline(f, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  if (line.empty()) return {};
  return fs::path(line);
}

void write_cached_path(const char* argv0, const char* file_name, const fs::path& path) {
  // Written whole or not at all: a cut-off path would name another file.
  platform_atomic_replace(exe_dir_from_argv(argv0) / file_name, path.string() + "\n", false);
}

fs::path resolve_bios_for_runtime(const char* path, const char* argv0, bool given) {
  const PsxBiosBackend* bundled = psx_bios_bundled();
  const bool selectable = psx_bios_has_selectable() != 0;
  const bool use_shipped = bundled && s_vedodazu_allowed;
  if (!selectable && use_shipped) return shipped_image(bundled, argv0);

  fs::path candidate;
  if (path && *path && given) {
    candidate = resolve_bios_path(path, argv0);
  } else {
    fs::path cached = read_cached_path(argv0, "bios.cfg");
    if (!cached.empty() && platform_path_exists(cached)) candidate = cached;
  }
  if (!candidate.empty() && platform_path_exists(candidate)) {
    if (validate_bios_for_launch(candidate)) return candidate;
    return use_shipped ? shipped_image(bundled, argv0) : fs::path();
  }
  if (use_shipped) return shipped_image(bundled, argv0);
  if (psx_bios_registry_count == 0) {
    frontend_report("Setup host \xE2\x80\x94 finish Generate & rebuild",
                    "This executable is the first-run setup host (no game/BIOS code linked).\n\n"
                    "Use Generate & rebuild in the launcher. After that succeeds, open this same shortcut again "
                    "\xE2\x80\x94 it starts the game from build-release/ (where bios/, mods/, and settings live).\n\n"
                    "Or run build-release/<game>.exe directly.",
                    true);
    return {};
  }
  const std::string accepted = bios_accepted_images();
  const std::string& n = s_picker_game_name;
  frontend_report(n + " \xE2\x80\x94 PlayStation BIOS needed",
                  n + " requires a PlayStation BIOS.\n\nStep 1 of 2 \xE2\x80\x94 PlayStation BIOS\n\n"
                      "In the next window, select your PlayStation BIOS dump. This build requires the exact image it "
                      "was compiled from: " +
                      accepted +
                      ". Usually named SCPH1001.BIN and exactly 512 KB. Dump from your own console or otherwise "
                      "legally obtain it.\n\n(This is NOT the game disc \xE2\x80\x94 that is asked for next.)",
                  false);
  for (;;) {
    fs::path chosen;
    if (!pick_runtime_file(n + " \xE2\x80\x94 Step 1 of 2: select PlayStation BIOS (" + accepted + ")",
                           PickerKind::bios, chosen, "--bios"))
      return {};
    if (validate_bios_for_launch(chosen)) {
      write_cached_path(argv0, "bios.cfg", chosen);
      return chosen;
    }
  }
}
