#include "frontend/overlay_startup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "frontend/runtime_paths.h"
#include "overlays/overlay_autocompile.h"
#include "overlays/overlay_capture.h"
#include "overlays/overlay_loader.h"
#include "overlays/overlay_provider.h"
#include "platform/switches.h"
#include "runtime/core/cpu_state.h"

namespace fs = std::filesystem;

namespace {

std::string trim(const std::string& s) {
  const char* ws = " \t\n\v\f\r";
  const size_t a = s.find_first_not_of(ws);
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

// Reads the two keys of one env file; false when it cannot be opened.
bool read_env_file(const fs::path& file, std::string* captures, std::string* root, fs::path* base) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = trim(line.substr(0, eq));
    std::string value = trim(line.substr(eq + 1));
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
      value = value.substr(1, value.size() - 2);
    if (key == "PSX_OVERLAY_CAPTURES") *captures = value;
    else if (key == "PSX_OVERLAY_CAPTURE_ROOT") *root = value;
    else continue;
    *base = file.parent_path();
  }
  return true;
}

bool env_on(const std::string& v) { return !v.empty() && v[0] != '0'; }

}  // namespace

fs::path resolve_overlay_capture_path(const fs::path& project_root, const fs::path& program_dir,
                                      const std::string& game_id) {
  const PsxSwitches& sw = psx_switches();
  std::string captures = sw.overlay_captures, root = sw.overlay_capture_root;
  fs::path base = project_root;
  if (captures.empty() && root.empty()) {
    std::vector<fs::path> files = {project_root / ".tessarin.env", project_root / ".env"};
    fs::path dir = program_dir;
    for (int i = 0; i < 8; ++i) {
      files.push_back(dir / ".tessarin.env");
      const fs::path up = dir.parent_path();
      if (up == dir || up.empty()) break;
      dir = up;
    }
    for (const fs::path& f : files) {
      if (!read_env_file(f, &captures, &root, &base)) continue;
      if (!captures.empty() || !root.empty()) break;
    }
  }
  auto resolve = [&](const std::string& v) { return fs::path(v).is_absolute() ? fs::path(v) : base / v; };
  fs::path result;
  if (!captures.empty()) result = resolve(captures);
  else if (!root.empty()) result = resolve(root) / game_id / "overlay_captures.json";
  else result = program_dir / "overlay_captures.json";
  std::error_code ec;
  const fs::path parent = result.parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);
  if (ec) {
    std::fprintf(stderr, "tessarin: cannot create overlay capture store %s: %s\n", parent.string().c_str(),
                 ec.message().c_str());
    return program_dir / "overlay_captures.json";
  }
  return result.lexically_normal();
}

std::vector<std::string> build_overlay_compile_command(const OverlayCompileInputs& in, const char* compiler) {
  const fs::path tools = in.program_dir / "overlay_toolchain";
  std::vector<std::string> argv = {
      (tools / "python" / "python3").string(),
      (tools / "compile_overlays.py").string(),
      "--captures", in.captures.string(),
      "--game-toml", in.game_toml.empty() ? std::string("game.toml") : in.game_toml.string(),
      "--recompiler", (tools / "tessarin-game").string(),
      "--runtime-include", (tools / "include").string(),
      "--out-dir", (in.program_dir / "cache").string(),
  };
  if (g_psx_cps_mode) argv.push_back("--cps");
  argv.push_back("--compiler");
  argv.push_back(compiler);
  if (std::strcmp(compiler, "tcc") == 0) {
    argv.push_back("--tcc");
    argv.push_back((tools / "tcc" / "tcc").string());
  }
  return argv;
}

OverlayCompileChoice overlay_choose_compile_command(const OverlayCompileInputs& in) {
  OverlayCompileChoice out;
  const fs::path tools = in.program_dir / "overlay_toolchain";
  // An existence test that fails for another reason than absence throws.
  const bool interpreter = fs::exists(tools / "python" / "python3");
  if ((in.has_compile_cmd || interpreter) && autocompile_toolchain_available()) out.gcc_toolchain = 1;
  const char* wish = in.backend_wish.empty() ? nullptr : in.backend_wish.c_str();
  out.backend = overlay_backend_resolve(wish, out.gcc_toolchain);
  if (out.backend == OVERLAY_BACKEND_TCC) {
    if (in.has_compile_cmd_tcc) {
      out.command_line = in.compile_cmd_tcc;
      out.has_command = true;
    } else if (interpreter) {
      out.argv = build_overlay_compile_command(in, "tcc");
      out.has_command = true;
      std::printf("tessarin: tcc tier using bundled toolchain (%s)\n", tools.string().c_str());
    } else {
      std::printf("tessarin: tcc tier active but no bundled toolchain at %s (overlay gaps -> interpreter)\n",
                  tools.string().c_str());
    }
  } else {
    if (in.has_compile_cmd) {
      out.command_line = in.compile_cmd;
      out.has_command = true;
    } else if (interpreter) {
      out.argv = build_overlay_compile_command(in, "gcc");
      out.has_command = true;
      std::printf("tessarin: gcc tier using bundled toolchain (%s) with gcc from PATH\n", tools.string().c_str());
    }
  }
  const PsxSwitches& sw = psx_switches();
  if (!sw.overlay_autocompile_cmd.empty()) {
    out.command_line = sw.overlay_autocompile_cmd;
    out.argv.clear();
    out.has_command = true;
    std::printf("tessarin: overlay autocompile command overridden by environment\n");
  }
  if (env_on(sw.overlay_autocompile_off)) {
    std::printf("tessarin: overlay autocompile disabled by environment\n");
    out.has_command = false;
    out.command_line.clear();
    out.argv.clear();
  }
  return out;
}

void overlay_bootstrap(const OverlayBootstrapConfig& config) {
  const fs::path program_dir = exe_dir_from_argv(config.program_path.c_str());
  const std::string cache_root = (program_dir / "cache").string();

  std::string captures = resolve_overlay_capture_path(config.project_root, program_dir, config.game_id).string();
  if (!overlay_capture_set_path(captures.c_str())) {
    captures = (program_dir / "overlay_captures.json").string();
    if (!overlay_capture_set_path(captures.c_str()))
      throw std::runtime_error("overlay capture path exceeds runtime limit");
  }
  overlay_capture_set_enabled(1);
  std::printf("tessarin: additive overlay capture store = %s (+ .d history)\n", captures.c_str());

  std::string history_dir;
  if (config.capture_history && !config.capture_dir.empty()) {
    const fs::path dir = config.project_root / config.capture_dir;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec)
      std::fprintf(stderr, "tessarin: cannot create overlay capture history %s: %s\n", dir.string().c_str(),
                   ec.message().c_str());
    else
      history_dir = dir.string();
  }
  overlay_capture_configure_history(config.capture_history ? 1 : 0, history_dir.empty() ? nullptr : history_dir.c_str(),
                                    config.game_id.c_str());

  overlay_loader_init(cache_root.c_str(), config.game_id.c_str(), config.codegen_hash);
  for (uint32_t a : config.native_block) overlay_loader_native_block_add(a);
  if (!config.native_block.empty())
    std::printf("tessarin: overlay native blocklist seeded with %zu entr%s\n", config.native_block.size(),
                config.native_block.size() == 1 ? "y" : "ies");
  overlay_autocapture_set_enabled(0);

  OverlayCompileInputs in;
  in.program_dir = program_dir;
  in.captures = captures;
  in.game_toml = config.game_toml;
  in.backend_wish = config.backend;
  in.compile_cmd = config.compile_cmd;
  in.compile_cmd_tcc = config.compile_cmd_tcc;
  in.has_compile_cmd = config.has_compile_cmd;
  in.has_compile_cmd_tcc = config.has_compile_cmd_tcc;
  const OverlayCompileChoice choice = overlay_choose_compile_command(in);
  if (choice.has_command) {
    autocompile_set_cache_paths(cache_root.c_str(), captures.c_str());
    std::string cwd = config.project_root.string();
    if (!psx_switches().overlay_autocompile_cwd.empty()) cwd = psx_switches().overlay_autocompile_cwd;
    if (!choice.command_line.empty()) autocompile_configure(choice.command_line.c_str(), cwd.c_str());
    else autocompile_configure_argv(choice.argv, cwd.c_str());
    overlay_autocapture_set_enabled(1);
    std::printf("tessarin: overlay autocompile enabled (%s); cache=%s; captures=%s\n",
                overlay_backend_name(choice.backend), cache_root.c_str(), captures.c_str());
  }
  code_provider_init(config.backend.empty() ? nullptr : config.backend.c_str(), choice.gcc_toolchain);
}
