#pragma once
// Game options: RAM fields named by a game's game_options.toml whose values
// are kept across runs in a small options file.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace TessarinV4 {

// One [[option]] table of game_options.toml.
struct GameOption {
  std::string name;
  uint32_t addr = 0;
  int32_t size = 1;  // 1 or 2 bytes
  uint32_t init_store_pc = 0;
  bool has_max = false;
  int64_t min = 0;
  int64_t max = 0;
};

// Reads game_options.toml; an empty or missing path gives an empty list.
// Throws (std::runtime_error or the TOML library's error) on a bad file.
std::vector<GameOption> load_game_options(const std::filesystem::path& path);

// The options file for a game id: `folder` / (id or "game") + ".options".
// Path separators, drive colons and control characters in the id become "_",
// so an id can never name a file outside `folder`.
std::filesystem::path game_options_file_path(const std::filesystem::path& folder, const std::string& game_id);

}  // namespace TessarinV4

// Persistence module (fixed capacity 32 fields). Sets the fields up and reads
// the options file; returns `count` unchanged when nothing is set up, else 0.
// `mins` / `maxs` may be null (no limit); limits are compared in 64 bits.
int game_options_configure(const char* path, const uint32_t* addrs, const uint8_t* sizes, const char* const* names,
                           const int64_t* mins, const int64_t* maxs, int count);
// The value a guest store should write at `addr`: the loaded option value of
// that field when there is one, else `value`.
uint32_t psx_game_option_store(uint32_t addr, uint32_t value);
// Writes the options file from guest RAM (registered to run at exit).
void game_options_save_now(void);
// JSON report into `buf`; returns the length the whole text needs.
int game_options_debug_json(char* buf, int size);
