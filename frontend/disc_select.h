#pragma once
// Choosing the disc image: the command line, the configured path, the
// remembered choice or a picked file; an image that cannot be opened is
// refused, a wrong or unrecognised one is accepted after a warning.
#include <filesystem>
#include <string>
#include <unordered_map>

extern std::unordered_map<std::string, std::string> g_disc_serials;
extern std::unordered_map<std::string, std::string> g_disc_netplay_fps;

std::string uppercase_ascii(std::string text);
std::filesystem::path normalize_disc_path_for_launch(const std::filesystem::path& path);
std::string expected_serial_for_disc(const std::filesystem::path& path, const std::string& game_id);
bool validate_disc_for_launch(const std::filesystem::path& path, const std::string& game_id);
std::filesystem::path resolve_disc_for_runtime(const std::filesystem::path& configured, const char* cli_disc,
                                               const std::string& game_id, const char* argv0);
