#pragma once
// Where the program's runtime files are: beside the executable, in the
// current folder, or in one of the executable folder's ancestors.
#include <filesystem>
#include <vector>

// The running executable's folder; never empty ("." as the last resort).
std::filesystem::path exe_dir_from_argv(const char* argv0);
// The first folder from `start` upwards (a file starts at its folder) in which
// `rel` exists; empty when none.
std::filesystem::path find_upward(std::filesystem::path start, const std::filesystem::path& rel);
// Absolute path of an existing runtime file: as given, beside the executable,
// then above it. Empty when not found (an absolute name is not searched for).
std::filesystem::path resolve_existing_runtime_path(const char* name, const char* argv0);
// A path to try as the BIOS image (the input itself when nothing better was
// found; the caller tests existence). Empty only for an empty name.
std::filesystem::path resolve_bios_path(const char* name, const char* argv0);
// Every place resolve_bios_path looks for `name`, in its order: the working
// folder, the executable's folder and each folder above it, then the same
// with "tessarin-v4" between (an absolute name: itself only).
std::vector<std::filesystem::path> bios_search_places(const char* name, const char* argv0);
