// The mod runtime: start-up and commit of the plan, its guarded writes into
// guest memory at the entry point and after state loads, and the patching of
// disc sectors as the drive reads them.
#include "mods/mod_runtime.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "mods/mod_derived_disc.h"
#include "mods/mod_runtime_state.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/memory.h"

namespace TessarinV4 {

namespace fs = std::filesystem;

// Defined beside the per-dispatch and per-sector hooks, which then reach it
// without a call.
RuntimeMods& mod_runtime_state() {
  static RuntimeMods state;
  return state;
}

namespace {

void clear_indexes(RuntimeMods& s) {
  s.raw_write_index.clear();
  s.user_write_index.clear();
  s.raw_overlay_index.clear();
  s.user_overlay_index.clear();
}

void build_indexes(RuntimeMods& s) {
  clear_indexes(s);
  const auto& writes = s.plan.writes;
  for (uint64_t i = 0; i < writes.size(); ++i) {
    if (writes[i].target == ModPatchTarget::disc_raw)
      s.raw_write_index[uint32_t(writes[i].address / 2352)].push_back(i);
    else if (writes[i].target == ModPatchTarget::disc_user)
      s.user_write_index[uint32_t(writes[i].address / 2048)].push_back(i);
  }
  const auto& overlays = s.plan.overlays;
  for (uint64_t i = 0; i < overlays.size(); ++i) {
    const auto& o = overlays[i];
    if (o.payload.empty()) continue;
    const bool raw = o.target == ModPatchTarget::disc_raw;
    const uint64_t q = raw ? 2352 : 2048;
    auto& index = raw ? s.raw_overlay_index : s.user_overlay_index;
    const uint64_t first = o.offset / q;
    const uint64_t last = (o.offset + o.payload.size() - 1) / q;
    for (uint64_t sector = first; sector <= last && last >= first; ++sector) index[uint32_t(sector)].push_back(i);
  }
}

}  // namespace

bool mod_runtime_initialize(const fs::path& mods_dir, const std::string& game_id, unsigned entry_pc,
                            const fs::path& exe_path, std::string& error) {
  RuntimeMods& s = mod_runtime_state();
  s.manager.set_root({});
  s.plan = ModResolution();
  s.last_resolution = ModResolution();
  clear_indexes(s);
  s.game_id.clear();
  s.last_error.clear();
  s.exe_sha256.clear();
  s.disc_sha256.clear();
  s.disc_path.clear();
  s.effective_disc_path.clear();
  s.entry_address = 0;
  s.initialized = s.exe_writes_settled = s.exe_writes_applied = false;
  s.disc_patches_enabled = s.disc_guard_failed = false;
  s.current_plugin = nullptr;

  s.manager.set_root(mods_dir);
  s.game_id = game_id;
  s.entry_address = entry_pc & 0x1FFFFFFFu;
  if (!s.manager.scan(&s.last_error) || !s.manager.load_state(&s.last_error)) {
    error = s.last_error;
    return false;
  }
  // An unreadable image only means packages bound to an executable hash do
  // not match.
  if (!sha256_file(exe_path, s.exe_sha256, s.last_error)) {
    s.exe_sha256.clear();
    s.last_error.clear();
  }
  s.initialized = true;
  return true;
}

bool mod_runtime_commit(const fs::path& disc_path, std::string& error) {
  RuntimeMods& s = mod_runtime_state();
  if (!s.initialized) return true;
  if (disc_path != s.disc_path) {
    std::string sha, ignored;
    if (!sha256_file(disc_path, sha, ignored)) sha.clear();
    s.disc_path = disc_path;
    s.disc_sha256 = sha;
  }
  ModResolution resolution = s.manager.resolve(s.game_id, s.exe_sha256, s.disc_sha256);
  s.last_resolution = resolution;
  if (!resolution.ok) {
    s.last_error.clear();
    for (const std::string& e : resolution.errors) {
      if (!s.last_error.empty()) s.last_error += "\n";
      s.last_error += e;
    }
    error = s.last_error;
    return false;
  }
  for (const auto& o : resolution.overlays) {
    if (o.expected_sha256.empty()) continue;
    std::string sha;
    s.last_error.clear();
    if (!sha256_disc_range(s.disc_path, o.target, o.offset, o.payload.size(), sha, s.last_error) ||
        sha != o.expected_sha256) {
      if (s.last_error.empty()) s.last_error = o.package_id + "/" + o.feature_id + ": stock overlay range checksum failed";
      error = s.last_error;
      return false;
    }
  }
  fs::path derived;
  if (!materialize_derived_disc(s, resolution, derived, s.last_error)) {
    error = s.last_error;
    return false;
  }
  // No selections and no file records nothing: a program folder that may not
  // be written (and has no mods) still launches.
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(s.manager.root / "state.toml", ec);
  const bool nothing_to_record = s.manager.selections.empty() && !fs::exists(st) &&
                                 (!ec || ec == std::errc::no_such_file_or_directory);
  if (!nothing_to_record && !s.manager.save_state(&s.last_error)) {
    error = s.last_error;
    return false;
  }
  s.plan = std::move(resolution);
  build_indexes(s);
  s.effective_disc_path = std::move(derived);
  s.exe_writes_settled = s.exe_writes_applied = false;
  s.last_error.clear();
  return true;
}

bool mod_runtime_clear_for_netplay(std::string& error) {
  RuntimeMods& s = mod_runtime_state();
  if (s.initialized) {
    s.plan = ModResolution();
    s.last_resolution = ModResolution();
    clear_indexes(s);
    s.effective_disc_path.clear();
    s.exe_writes_settled = s.exe_writes_applied = false;
    s.disc_patches_enabled = s.disc_guard_failed = false;
    s.last_error.clear();
    std::printf("tessarin: mods cleared for netplay (vanilla session)\n");
  }
  error.clear();
  return true;
}

const fs::path& mod_runtime_effective_disc_path() { return mod_runtime_state().effective_disc_path; }

const std::string& mod_runtime_fingerprint() { return mod_runtime_state().plan.plan_id; }

}  // namespace TessarinV4

using TessarinV4::ModPatchTarget;
using TessarinV4::ModResolution;
using TessarinV4::mod_runtime_state;
using TessarinV4::RuntimeMods;

namespace {

void write_guest_bytes(uint32_t address, const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) psx_write_byte(address + uint32_t(i), bytes[i]);
  dirty_ram_mark_executable_range(address & 0x1FFFFFFFu, uint32_t(bytes.size()));
}

void apply_main_write(const ModResolution::Write& w) {
  const uint32_t base = uint32_t(w.address);
  if (w.fields.empty()) {
    write_guest_bytes(base, w.replacement);
    return;
  }
  for (const auto& f : w.fields) write_guest_bytes(base + uint32_t(f.offset), f.bytes);
}

bool is_main(const ModResolution::Write& w) { return w.target == ModPatchTarget::main_exe; }

void apply_all_main_writes(const ModResolution& plan) {
  for (const auto& w : plan.writes)
    if (is_main(w)) apply_main_write(w);
}

// What guest memory holds after the plan's writes, byte by byte (last write wins).
std::map<uint32_t, uint8_t> post_image(const ModResolution& plan) {
  std::map<uint32_t, uint8_t> image;
  for (const auto& w : plan.writes) {
    if (!is_main(w)) continue;
    const uint32_t base = uint32_t(w.address);
    if (w.fields.empty()) {
      for (size_t i = 0; i < w.replacement.size(); ++i) image[base + uint32_t(i)] = w.replacement[i];
    } else {
      for (const auto& f : w.fields)
        for (size_t j = 0; j < f.bytes.size(); ++j) image[base + uint32_t(f.offset) + uint32_t(j)] = f.bytes[j];
    }
  }
  return image;
}

}  // namespace

void mod_runtime_on_dispatch(uint32_t pc) {
  RuntimeMods& s = mod_runtime_state();
  // Settled is the state of nearly every call: tested first.
  if (s.exe_writes_settled || !s.initialized || (pc & 0x1FFFFFFFu) != s.entry_address) return;
  if (s.plan.writes.empty()) {
    s.exe_writes_settled = true;
    return;
  }
  for (const auto& w : s.plan.writes) {
    if (!is_main(w)) continue;
    for (size_t i = 0; i < w.expected.size(); ++i) {
      const uint32_t address = uint32_t(w.address) + uint32_t(i);
      if ((psx_read_byte(address) & 0xFFu) != w.expected[i]) {
        std::fprintf(stderr, "tessarin: mod plan %s rejected at 0x%08X (expected-byte guard failed; booting unmodified)\n",
                     s.plan.plan_id.c_str(), address);
        s.exe_writes_settled = true;
        return;
      }
    }
  }
  apply_all_main_writes(s.plan);
  s.exe_writes_settled = s.exe_writes_applied = true;
  std::printf("tessarin: applied mod plan %s\n", s.plan.plan_id.c_str());
}

void mod_runtime_on_savestate_loaded(void) {
  RuntimeMods& s = mod_runtime_state();
  if (!s.initialized || !s.plan.ok) return;
  bool has_main = false;
  for (const auto& w : s.plan.writes) has_main = has_main || is_main(w);
  if (s.exe_writes_settled && s.exe_writes_applied) {
    apply_all_main_writes(s.plan);
    if (has_main) std::printf("tessarin: reapplied mod plan %s after savestate restore\n", s.plan.plan_id.c_str());
    return;
  }
  if (s.plan.writes.empty()) {
    s.exe_writes_settled = true;
    return;
  }
  // A state saved before the plan was applied holds the stock bytes, one
  // saved after holds the plan's: both pass.
  const std::map<uint32_t, uint8_t> image = post_image(s.plan);
  for (const auto& w : s.plan.writes) {
    if (!is_main(w)) continue;
    for (size_t i = 0; i < w.expected.size(); ++i) {
      const uint32_t address = uint32_t(w.address) + uint32_t(i);
      const uint8_t value = uint8_t(psx_read_byte(address));
      if (value == w.expected[i]) continue;
      const auto it = image.find(address);
      if (it != image.end() && it->second == value) continue;
      std::fprintf(stderr, "tessarin: mod plan %s rejected after savestate restore at 0x%08X (expected-byte guard failed)\n",
                   s.plan.plan_id.c_str(), address);
      return;
    }
  }
  if (image.empty()) {
    s.exe_writes_settled = true;
    return;
  }
  apply_all_main_writes(s.plan);
  s.exe_writes_settled = s.exe_writes_applied = true;
  std::printf("tessarin: reapplied mod plan %s after savestate restore\n", s.plan.plan_id.c_str());
}

void mod_runtime_enable_disc_patches(void) { mod_runtime_state().disc_patches_enabled = true; }

namespace {

using SectorIndex = std::map<uint32_t, std::vector<uint64_t>>;

// Guard range [address, address + size) wholly inside [start, start + length).
bool inside(uint64_t address, uint64_t size, uint64_t start, uint64_t length) {
  return address >= start && address - start <= length && size <= length - (address - start);
}

// One pass over a sector in one image space. False when a guard failed
// (nothing of this pass written then).
bool patch_space(RuntimeMods& s, uint32_t lba, bool raw, uint8_t* buffer, uint32_t length, bool& changed) {
  const ModPatchTarget target = raw ? ModPatchTarget::disc_raw : ModPatchTarget::disc_user;
  const SectorIndex& writes = raw ? s.raw_write_index : s.user_write_index;
  const SectorIndex& overlays = raw ? s.raw_overlay_index : s.user_overlay_index;
  const uint64_t start = uint64_t(lba) * length;
  const uint64_t end = start + length;
  const auto w = writes.find(lba);
  if (w != writes.end()) {
    for (const uint64_t i : w->second) {
      const auto& write = s.plan.writes[i];
      if (write.target != target || !inside(write.address, write.expected.size(), start, length)) continue;
      const size_t at = size_t(write.address - start);
      if (std::memcmp(buffer + at, write.expected.data(), write.expected.size()) != 0) {
        size_t k = 0;
        while (buffer[at + k] == write.expected[k]) ++k;
        std::fprintf(stderr,
                     "tessarin: disc mod plan %s rejected at LBA %u+%zu (expected-byte guard failed; disc overlay "
                     "disabled)\n",
                     s.plan.plan_id.c_str(), lba, at + k);
        s.disc_guard_failed = true;
        return false;
      }
    }
    for (const uint64_t i : w->second) {
      const auto& write = s.plan.writes[i];
      if (write.target != target || !inside(write.address, write.expected.size(), start, length)) continue;
      const size_t at = size_t(write.address - start);
      if (write.fields.empty()) {
        // A replacement longer than its guard is cut to the guard.
        const size_t n = std::min(write.replacement.size(), write.expected.size());
        std::memcpy(buffer + at, write.replacement.data(), n);
      } else {
        for (const auto& f : write.fields) {
          if (f.offset > write.expected.size() || f.bytes.size() > write.expected.size() - f.offset) continue;
          std::memcpy(buffer + at + f.offset, f.bytes.data(), f.bytes.size());
        }
      }
      changed = true;
    }
  }
  const auto o = overlays.find(lba);
  if (o != overlays.end()) {
    for (const uint64_t i : o->second) {
      const auto& overlay = s.plan.overlays[i];
      const uint64_t from = std::max(overlay.offset, start);
      const uint64_t to = std::min(overlay.offset + overlay.payload.size(), end);
      if (to <= from) continue;
      std::memcpy(buffer + (from - start), overlay.payload.data() + (from - overlay.offset), size_t(to - from));
      changed = true;
    }
  }
  return true;
}

}  // namespace

int mod_runtime_patch_disc_sector(uint32_t lba, int kind, uint8_t* buffer, int length) {
  RuntimeMods& s = mod_runtime_state();
  if (!s.initialized || !s.disc_patches_enabled || s.disc_guard_failed || !buffer || length <= 0) return 0;
  const bool raw = kind != 0;
  // A Mode 2 Form 1 sector read raw carries the user data at byte 24, which
  // the plan's user-space changes reach as well.
  const bool form1 = raw && length > 2071 && buffer[15] == 2 && (buffer[18] & 0x20) == 0;
  bool changed = false;
  if (!patch_space(s, lba, raw, buffer, uint32_t(length), changed)) return changed ? 1 : 0;
  if (form1 && !s.disc_guard_failed) patch_space(s, lba, false, buffer + 24, 2048, changed);
  return changed ? 1 : 0;
}
