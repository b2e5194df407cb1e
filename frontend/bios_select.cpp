// BIOS selection. The compiled BIOS code only works over the exact bytes it
// was generated from, so a file is accepted only when its size and CRC-32
// match a registered back end. A back end whose image's digests the build was
// configured without takes any file of its size: its identity cannot be
// checked, and the hand-written BIOS code then runs natively only once the
// verifier saw it do what the file's own code does.
#include "frontend/bios_select.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "config/config_loader.h"
#include "frontend/runtime_paths.h"
#include "frontend/startup.h"
#include "platform/fs.h"
#include "runtime/devices/crc32.h"

namespace fs = std::filesystem;

bool s_vedodazu_allowed = true;
std::string s_bundled_bios_rel = "bios/vedodazu.bin";
std::string s_picker_game_name = "Tessarin";

namespace {

std::string shipped_missing_text(const PsxBiosBackend* b, const char* argv0, const fs::path& found) {
  std::string t = "This build ships its own BIOS (";
  t += (b && b->image && b->image->id) ? b->image->id : "?";
  t += "), but the bundled image is missing or does not match.\n\nExpected next to the executable:\n";
  t += s_bundled_bios_rel.empty() ? "(default path)" : s_bundled_bios_rel;
  if (!found.empty() && platform_path_exists(found)) {
    t += "\n\nFound at " + found.string() + ", but ";
    t += b && b->image && psx_bios_image_digests_known(b->image)
             ? std::string("its size and CRC-32 are not those of the image this build was compiled from.")
             : "it is not " + std::to_string(b && b->image ? b->image->size / 1024 : 0) + " KiB long.";
  } else if (!s_bundled_bios_rel.empty()) {
    t += "\n\nLooked for it at:";
    for (const fs::path& place : bios_search_places(s_bundled_bios_rel.c_str(), argv0)) t += "\n" + place.string();
    const std::string model = TessarinV4::bios_model_token(s_bundled_bios_rel);
    if (!model.empty())
      t += "\n(and, in the folder of each and its bios folder, an image named *-" + model + ".bin or .rom)";
  }
  t += "\n\nPut your BIOS image there (or, with vedodazu = false in game.toml [runtime], give it with --bios), or "
       "rebuild with scripts/dev.sh build.";
  return t;
}

fs::path shipped_image(const PsxBiosBackend* b, const char* argv0) {
  fs::path p = resolve_bios_path(s_bundled_bios_rel.empty() ? nullptr : s_bundled_bios_rel.c_str(), argv0);
  if (!p.empty() && platform_path_exists(p) && bios_backend_for_file(p, nullptr, nullptr) == b && psx_bios_activate(b))
    return p;
  frontend_report("Bundled BIOS Missing", shipped_missing_text(b, argv0, p), true);
  return {};
}

}  // namespace

const PsxBiosBackend* bios_backend_for_file(const fs::path& path, uint32_t* crc_out, uint64_t* size_out,
                                            std::string* why) {
  // A folder, FIFO or device given as the BIOS is refused before it is read.
  uint64_t size = 0;
  const int fd = platform_open_regular(path, &size, why);
  if (fd < 0) return nullptr;
  ::close(fd);
  // The size decides next: only a file as long as some back end's image is
  // read and summed (a picked 700 MB disc image is not loaded).
  if (size_out) *size_out = size;
  bool size_matches = false;
  for (uint32_t i = 0; i < psx_bios_registry_count; ++i) {
    const PsxBiosBackend* b = psx_bios_registry[i];
    size_matches = size_matches || (b && b->image && b->image->size == size);
  }
  if (!size_matches) return nullptr;
  if (size < 1) return nullptr;
  std::vector<uint8_t> buf;
  if (!platform_read_file(path, buf, kBiosFileLimit, why)) return nullptr;
  const uint32_t crc = crc32_compute(buf.data(), buf.size());
  if (crc_out) *crc_out = crc;
  // A back end that proves the file first; one without digests takes any
  // file of its size only when none does.
  for (uint32_t i = 0; i < psx_bios_registry_count; ++i) {
    const PsxBiosBackend* b = psx_bios_registry[i];
    if (!b || !b->image || !psx_bios_image_digests_known(b->image)) continue;
    if (b->image->size == buf.size() && b->image->crc32 == crc) return b;
  }
  for (uint32_t i = 0; i < psx_bios_registry_count; ++i) {
    const PsxBiosBackend* b = psx_bios_registry[i];
    if (b && b->image && !psx_bios_image_digests_known(b->image) && b->image->size == buf.size()) return b;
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
  std::string why;
  if (const PsxBiosBackend* b = bios_backend_for_file(path, &crc, &size, &why)) return psx_bios_activate(b) != 0;
  char text[512];
  std::snprintf(text, sizeof text,
                "That BIOS (%llu bytes, CRC32 %08X) is not an image this build was compiled from.\n\n"
                "This build accepts: %s\n\nThe compiled-in code would execute against mismatched data and crash.",
                (unsigned long long)size, crc, bios_accepted_images().c_str());
  frontend_report("BIOS Mismatch", text, true);
  // Why nothing could be read, when that was the case (a folder, a FIFO...).
  if (!why.empty()) std::fprintf(stderr, "tessarin: %s\n", why.c_str());
  return false;
}

fs::path read_cached_path(const char* argv0, const char* file_name) {
  // A path line; anything that is not a small regular file holds no cached path.
  std::vector<uint8_t> bytes;
  if (!platform_read_file(exe_dir_from_argv(argv0) / file_name, bytes, 64 * 1024)) return {};
  std::string line(bytes.begin(), bytes.end());
  line = line.substr(0, line.find('\n'));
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
    frontend_report("Setup host \xE2\x80\x94 rebuild the program",
                    "This executable has no BIOS code linked in.\n\n"
                    "Build the program with scripts/dev.sh build and run build/tessarin (bios/, mods/ and the "
                    "settings live beside it).",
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
