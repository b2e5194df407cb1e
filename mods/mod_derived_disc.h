#pragma once
// Fingerprints of disc images and of their byte ranges, and the derived disc
// an external VCDIFF decoder builds from the stock image once per plan.
#include <cstdint>
#include <filesystem>
#include <string>

#include "mods/mod_runtime_state.h"

namespace TessarinV4 {

// The file holding an image's sectors: a CUE sheet's first FILE, else the
// path itself. Empty with `error` set when a sheet is unreadable or names no file.
std::filesystem::path raw_image_path(const std::filesystem::path& image, std::string& error);
// SHA-256 text of a whole image: a CHD's decoded raw sectors, a CUE sheet's
// data file, any other file's bytes. An empty path gives true and no text.
bool sha256_file(const std::filesystem::path& path, std::string& fingerprint, std::string& error);
// SHA-256 text of `length` bytes from `offset` in the stock image's raw or
// user-data space; `fingerprint` is untouched on failure.
bool sha256_disc_range(const std::filesystem::path& image, ModPatchTarget target, uint64_t offset, uint64_t length,
                       std::string& fingerprint, std::string& error);
// One argument quoted the way the Windows command-line parser undoes. Nothing
// calls it on Linux, where the decoder gets an argument list.
std::u16string quote_windows_argument(const std::u16string& argument);
// Builds, or reuses, mods/cache/<plan_id>.bin for the plan's derived disc and
// puts its path in `output`; `output` stays empty when the plan has none.
bool materialize_derived_disc(const RuntimeMods& state, const ModResolution& plan, std::filesystem::path& output,
                              std::string& error);

}  // namespace TessarinV4
