#pragma once
// What start-up hands the overlay machinery (frontend/overlay_startup.h), and
// the shutdown steps of background compilation and capture.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct OverlayBootstrapConfig {
  std::filesystem::path project_root;
  std::vector<uint32_t> native_block;
  uint32_t codegen_hash = 0;
  std::string backend, compile_cmd, compile_cmd_tcc, capture_dir;
  bool has_compile_cmd = false, has_compile_cmd_tcc = false, capture_history = false;
  std::string program_path;
  std::string game_id;
  std::string game_toml;  // the game description loaded; empty when none
};

void autocompile_shutdown(void);
// Why background compilation gave up for this run; null while it works.
const char* autocompile_degraded_reason(void);
void overlay_autocapture_shutdown(void);
void overlay_capture_wait_pending(void);
void overlay_capture_write_json(void);
