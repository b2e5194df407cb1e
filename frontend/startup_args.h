#pragma once
// The program's command line and the environment switches start-up reads itself.
#include <cstdint>
#include <string>
#include <vector>

#include "state/psx_netplay.h"

// Start-up values filled from the command line.
struct StartupArgs {
  std::string bios_path = "bios/SCPH1001.BIN";
  bool bios_given = false;
  bool has_game = false;
  std::string game_path;
  bool has_disc = false;
  std::string disc_path;
  bool has_memcard_dir = false;
  std::string memcard_dir;
  bool has_window_title = false;
  std::string window_title;
  int renderer = -1;  // 0 software, 1 OpenGL, 2 Vulkan; -1 not given
  int debug_port = 0; // 1 to 65535 starts the debug server on 127.0.0.1; 0 starts nothing
  bool headless = false;
  bool netplay_requested = false;
  // Positional words after the BIOS path, reported and ignored.
  std::vector<std::string> ignored_positionals;
  // Option values, reserved for argc entries so the texts stay put for the run.
  std::vector<std::string> values;
};

// Reads the command line (argv[0] is the program). `net` receives the
// netplay options; it should already hold the defaults and the environment.
// Unexpected positional words are reported on standard error.
void startup_parse_command_line(int argc, char** argv, StartupArgs& out, NetplayConfig& net);

// The value of a path option at argv[i]: the longest run of following words,
// joined with single blanks and stopping before a word that begins with "--",
// that names an existing file-system entry; else the single next word.
// `last` receives the index of the last word taken. Requires i + 1 < argc.
std::string startup_join_path_value(int argc, char** argv, int i, int* last);
