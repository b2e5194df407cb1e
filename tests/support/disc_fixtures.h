#pragma once
// Disc images generated at test time: an ISO 9660 tree built with genisoimage,
// turned into raw Mode 2 (or Mode 1) sectors, plus a short audio track, with
// CUE sheets, and CHD images made from them with chdman. Nothing is committed:
// the images are built once per build tree under <build>/test_fixtures/.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace test_support {

// Runs a program with an argument list (no shell); returns its exit status, or
// -1 when it could not be started. stdout and stderr go to `output` if given.
int run_command(const std::vector<std::string>& argv, std::string* output = nullptr);

// The files genisoimage puts on the test disc (path on disc, contents).
struct IsoFile {
  std::string path;  // e.g. "DATA/SUB/DEEP.BIN"
  std::vector<uint8_t> bytes;
};
std::vector<IsoFile> test_iso_files();

// Writes the tree and runs genisoimage; returns the .iso path (empty on failure).
std::filesystem::path make_iso(const std::filesystem::path& dir, const std::string& volume = "TESSARIN_TEST");

// 2048-byte sectors -> raw sectors with valid EDC/ECC, numbered from first_lba.
std::vector<uint8_t> to_mode2_raw(const std::vector<uint8_t>& iso, uint32_t first_lba = 0);
std::vector<uint8_t> to_mode1_raw(const std::vector<uint8_t>& iso, uint32_t first_lba = 0);
// Deterministic 16-bit stereo little-endian audio (tones with a little noise).
std::vector<uint8_t> make_audio(uint32_t sectors, uint32_t seed = 1);

struct DiscSet {
  std::filesystem::path dir;
  std::filesystem::path iso;         // the 2048-byte image
  std::filesystem::path data_bin;    // "game (Track 1).bin": raw data track
  std::filesystem::path audio_bin;   // "game (Track 2).bin": audio with a stored 2 s pregap
  std::filesystem::path cue;         // game.cue naming both
  std::filesystem::path mode1_bin;   // MODE1/2352 variant of the data track
  std::filesystem::path mode1_cue;   // single-track sheet for it
  std::filesystem::path pregap_cue;  // data + audio where the audio gap is a PREGAP line (unstored)
  std::filesystem::path pregap_audio_bin;
  uint32_t data_sectors = 0;
  uint32_t audio_sectors = 0;        // including the 150 stored pregap sectors
};

// Builds (once per build tree, safe across parallel test processes) and returns the set.
const DiscSet& disc_set();

// CHD of `cue` with the given chdman codec list ("cdlz", "cdzl,cdfl", "none"),
// cached beside the set; `hunk_bytes` 0 keeps chdman's default.
std::filesystem::path disc_chd(const std::filesystem::path& cue, const std::string& codecs, uint32_t hunk_bytes = 0);

// Small seeds for the mutation fuzzer: a CUE sheet (with its BIN files next to
// it), an ISO and a CHD of a tiny disc.
std::vector<std::filesystem::path> fuzz_seeds();

// A folder <build>/test_fixtures/NAME filled once by `build` (under a lock, so
// parallel test processes share it); later calls return it as it is.
std::filesystem::path cached_fixture(const std::string& name,
                                     const std::function<bool(const std::filesystem::path&)>& build);

}  // namespace test_support
