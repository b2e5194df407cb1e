#include "tests/state/state_program_support.h"

#include <cstdlib>

#include "platform/switches.h"
#include "runtime/core/bios_threads.h"
#include "runtime/core/hooks.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/interrupts.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;
using namespace frontend_test;

namespace state_test {

namespace {

const char* kGameToml =
    "[game]\nname = \"StateMix\"\nid = \"SLUS-00000\"\nexe = \"GAME.EXE\"\nload_address = \"0x80010000\"\n"
    "text_size = \"0x1000\"\nentry_pc = \"0x80010000\"\nstack_base = \"0x801FFFF0\"\ndiscs = [\"disc.iso\"]\n"
    "[recompiler]\nseeds = \"s\"\n";

std::function<void(uint64_t)> s_on_frame;
uint64_t s_seen_frame = ~uint64_t{0};

void observe(uint32_t, uint64_t, int) {
  if (s_frame_count == s_seen_frame) return;
  s_seen_frame = s_frame_count;
  if (s_on_frame) s_on_frame(s_frame_count);
}

}  // namespace

GuestProgramRun prepare_guest_program_run(const fs::path& dir) {
  GuestProgramRun run;
  run.dir = dir.empty() ? test_support::temp_dir() : dir;
  fs::create_directories(run.dir);
  run.bios = make_synthetic_bios(run.dir);
  fs::create_directories(run.dir / "cards");
  fs::create_directories(run.dir / "iso");
  std::string data;
  for (int i = 0; i < 40000; ++i) data += char('A' + i % 26);
  write_text(run.dir / "iso" / "DATA.BIN", data);
  const std::string mk = "genisoimage -quiet -o '" + (run.dir / "disc.iso").string() + "' '" +
                         (run.dir / "iso").string() + "' > /dev/null 2>&1";
  if (std::system(mk.c_str()) != 0) return run;
  write_text(run.dir / "game.toml", kGameToml);
  return run;
}

ProcResult run_guest_program(const GuestProgramRun& run, const std::vector<std::string>& env,
                             const std::function<void()>& setup, const char* program_name) {
  const std::vector<std::string> args = {"--headless", "--bios",       run.bios.image.string(), "--memcard-dir",
                                         (run.dir / "cards").string(), "--game", "game.toml"};
  const SyntheticBios bios = run.bios;
  const fs::path program = test_support::guest_dir() / program_name;
  return run_startup_child(args, run.dir, [bios, program, env, setup] {
    for (const std::string& e : env) {
      const size_t eq = e.find('=');
      ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    psx_switches_reload();
    psx_cycles_reload_switches();
    psx_threads_reset_for_tests();
    register_exe_boot_backend(bios, program);
    if (setup) setup();
  });
}

void on_each_frame(std::function<void(uint64_t frame)> on_frame) {
  s_on_frame = std::move(on_frame);
  s_seen_frame = ~uint64_t{0};
  g_psx_irq_check_observer = observe;
}

std::string json_refused(const std::vector<fs::path>& files) {
  if (files.empty()) return {};
  const fs::path out = fs::temp_directory_path() /
                       ("json_check_" + std::to_string(::getpid()) + "_" + std::to_string(files.size()) + ".txt");
  std::string cmd =
      "python3 -c 'import json, sys\nfor f in sys.argv[1:]:\n  try:\n    json.load(open(f))\n  except Exception as e:\n"
      "    print(f, e)' ";
  for (const fs::path& f : files) {
    cmd += '\'';
    cmd += f.string();
    cmd += "' ";
  }
  cmd += "> '";
  cmd += out.string();
  cmd += "' 2>&1";
  const int rc = std::system(cmd.c_str());
  std::string text = read_text(out);
  fs::remove(out);
  if (rc != 0 && text.empty()) text = "python3 failed\n";
  return text;
}

std::vector<std::string> lines_with(const std::string& text, const std::string& needle) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    const std::string line = text.substr(pos, nl - pos);
    if (line.find(needle) != std::string::npos) out.push_back(line);
    pos = nl + 1;
  }
  return out;
}

}  // namespace state_test
