#pragma once
// Choosing the BIOS image: the shipped image, a given path, the remembered
// choice or a picked file, proven by size and CRC-32 against the compiled
// BIOS back ends, and the cached-path files bios.cfg / disc.cfg.
#include <cstdint>
#include <filesystem>
#include <string>

#include "runtime/core/psx_bios_backend.h"

// Exported variables here without the g_ prefix keep the names the rest of the
// system knows them by.
extern bool s_vedodazu_allowed;
extern std::string s_bundled_bios_rel;
extern std::string s_picker_game_name;

// A file is read only when it is a regular file of at most kBiosFileLimit
// bytes; `why` (optional) says why a file could not be read.
constexpr uint64_t kBiosFileLimit = 4u << 20;
const PsxBiosBackend* bios_backend_for_file(const std::filesystem::path& path, uint32_t* crc_out, uint64_t* size_out,
                                            std::string* why = nullptr);
std::string bios_accepted_images();
bool validate_bios_for_launch(const std::filesystem::path& path);
std::filesystem::path resolve_bios_for_runtime(const char* path, const char* argv0, bool given);

std::filesystem::path read_cached_path(const char* argv0, const char* file_name);
void write_cached_path(const char* argv0, const char* file_name, const std::filesystem::path& path);

// Open-file picker. Headless: prints how to supply the file and returns false.
enum class PickerKind { bios, disc };
bool pick_runtime_file(const std::string& title, PickerKind filter, std::filesystem::path& out,
                       const char* option_name);
