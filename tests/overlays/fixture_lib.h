#pragma once
// Test overlay libraries: small C sources written per guest routine against
// the library-side ABI header (overlays/overlay_library_abi.h), built with cc
// or tcc, with the ".ranges" manifest of the guest bytes they were written
// for. Each native function does what the interpreter does for the same
// words, cycle for cycle: instruction-cache fetches, load-delay windows,
// nested guest calls through the host callback table.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace overlay_test {

struct Routine {
  uint32_t entry = 0;  // KSEG0
  std::vector<uint32_t> words;
  bool check_at_return = false;  // interrupt check at the return PC (slot 2)
  bool check_after_call = false;  // interrupt check after each nested call (slot 1)
};

enum class Compiler { kGcc, kTcc };

struct LibraryOptions {
  int abi = 21;
  bool manifest_pair = true;  // the manifest has a P line
  bool export_pair = true;    // the library exports overlay_pair_id
  uint64_t pair_id = 0x0123456789ABCDEFull;
  uint64_t exported_pair_id = 0x0123456789ABCDEFull;
  bool lowercase_exports = false;
  bool export_init = true;
  bool export_flush = true;
  int wrong_register = -1;  // this register is one too high when the function returns
  std::vector<uint32_t> unexported;    // routines whose function is left out
  std::vector<uint32_t> extra_exports; // func_ exports without a manifest record
  std::string provenance = "hosted-v1";  // empty: no provenance line
  bool resident = false;  // writes the ".resident" marker
  bool physical_ranges = false;  // R lines in physical form
};

// The guest routines of tests/guest/overlay_routines.h.
Routine routine_sum();
Routine routine_call();
Routine routine_self();
Routine routine_rec();
std::vector<Routine> all_routines();

// CRC-32 of a routine's words as the loader computes it over RAM.
uint32_t routine_crc(const Routine& r);
// The C source of a library for the routines.
std::string library_source(const std::vector<Routine>& routines, const LibraryOptions& opt);
std::string manifest_text(const std::vector<Routine>& routines, const LibraryOptions& opt);
// Writes the source, builds `dir/name` with the compiler and writes the
// manifest (and marker) beside it. Returns the library path, or an empty path
// with `error` set.
std::filesystem::path build_library(const std::filesystem::path& dir, const std::string& name,
                                    const std::vector<Routine>& routines, Compiler compiler,
                                    const LibraryOptions& opt, std::string* error);
// The loader's library folder for a cache root, game id, tier and config hash.
std::filesystem::path cache_folder(const std::filesystem::path& root, const std::string& game, const char* tier,
                                   uint32_t config_hash);
// A folder only this user can write (the loader refuses others).
void make_private_dir(const std::filesystem::path& dir);
// Whether tcc is installed.
bool have_tcc();

}  // namespace overlay_test
