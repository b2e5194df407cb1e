#pragma once
// The native-overlay machinery's start-up: where the capture store lives, which
// compile command (if any) runs in the background, and the one routine that
// configures capture, the loader, compilation and the code provider.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "overlays/overlay_bootstrap.h"

// The capture store file: PSX_OVERLAY_CAPTURES, PSX_OVERLAY_CAPTURE_ROOT,
// the same keys in .tessarin.env / .env files near the project and above the
// program, else beside the program. Creates its folder.
std::filesystem::path resolve_overlay_capture_path(const std::filesystem::path& project_root,
                                                   const std::filesystem::path& program_dir,
                                                   const std::string& game_id);

// What the tier and command selection starts from.
struct OverlayCompileInputs {
  std::filesystem::path program_dir, captures, game_toml;  // game_toml may be empty
  std::string backend_wish;
  std::string compile_cmd, compile_cmd_tcc;
  bool has_compile_cmd = false, has_compile_cmd_tcc = false;
};
// The result: a configured command line (split later), or the default
// command as an argument list, or nothing.
struct OverlayCompileChoice {
  int backend = 0;
  int gcc_toolchain = 0;
  bool has_command = false;
  std::string command_line;       // a configured command, when non-empty
  std::vector<std::string> argv;  // else the default command
};
OverlayCompileChoice overlay_choose_compile_command(const OverlayCompileInputs& in);
// The default command's argument list for the compiler "gcc" or "tcc".
std::vector<std::string> build_overlay_compile_command(const OverlayCompileInputs& in, const char* compiler);

// Configures capture, history, the loader, the native block list, background
// compilation, automatic capture and the code provider. Throws
// std::runtime_error when no capture store path is accepted.
void overlay_bootstrap(const OverlayBootstrapConfig& config);
