#pragma once
// The controller mapping: for each of the 24 console inputs the SDL game
// controller sources that press it, read from input.ini beside the program
// (written with commented defaults when missing), with per-controller maps
// keyed by SDL GUID string and a global deadzone.
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

struct PlayerInput;

struct PsxInputSource {
  int32_t kind;   // 1 button, 2 axis positive side, 3 axis negative side
  int32_t index;  // SDL game-controller button or axis number
  bool operator==(const PsxInputSource& o) const { return kind == o.kind && index == o.index; }
};

struct PsxButtonMap {
  uint16_t mask;  // bit of the active-low button word; 0 for stick directions
  const char* name;
  std::vector<PsxInputSource> sources;
  uint16_t dpad_mask;  // left-stick directions: the d-pad bit they press on a digital pad
};

constexpr int kPsxInputCount = 24;
using PsxControllerMap = PsxButtonMap[kPsxInputCount];

// Exported variables here without the g_ prefix keep the names the rest of the
// system knows them by.
extern PsxButtonMap controller_map[kPsxInputCount];
extern std::unordered_map<std::string, std::vector<PsxButtonMap>> controller_maps_by_guid;
extern int controller_deadzone;

// The exact file written when input.ini is missing.
extern const char kDefaultInputIni[];

// input.ini beside the program, then the keyboard bindings.
void load_input_config(const char* argv0);
// The maps from the defaults and the given input.ini (written when missing).
void input_config_load_path(const std::filesystem::path& path);
std::vector<PsxInputSource> parse_source_list(const char* list);
void apply_sources_to_map(const char* input_name, const char* list);
// The controller's own map when its GUID has one, else the general map.
const PsxButtonMap* controller_map_for(const PlayerInput& p);
