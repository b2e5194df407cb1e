#pragma once
// Running the program: the real binary as a child process, or the start-up
// sequence in a forked child with a synthetic BIOS back end registered.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "runtime/core/cpu_state.h"

namespace frontend_test {

struct ProcResult {
  int status = -1;  // exit status; -1 when the child did not exit normally
  std::string out, err;
};

// Runs `program` with `args` in `cwd` with extra environment entries ("NAME=value").
ProcResult run_binary(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& cwd, const std::vector<std::string>& env = {});

// Forks; the child changes to `cwd`, runs `setup`, then SDL_main with
// {"tessarin", args...} and exits with its status (atexit handlers run). The
// child writes the start-up call log to cwd/"calls.txt". Without "--game" in
// `args` the child runs without a game description (--game "").
ProcResult run_startup_child(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                             const std::function<void()>& setup = {});

std::string read_text(const std::filesystem::path& p);
void write_text(const std::filesystem::path& p, const std::string& text);

// A synthetic 512 KiB BIOS image and a selectable back end for exactly its
// bytes, whose entry records what it found and ends the guest run.
struct SyntheticBios {
  std::filesystem::path image;
  uint32_t crc = 0;
};
// Writes the image into `dir`; the returned back end matches it.
SyntheticBios make_synthetic_bios(const std::filesystem::path& dir);
// Registers the synthetic back end (call in the child's setup). Its entry
// writes cwd/"dispatch.txt": the entry PC and any field of the context that
// differs from its start-up value; then it stores 0x12345678 at 0x801FFEC0,
// sets sp = 0x801FFF02, ra = 0x80001234 and leaves nothing to continue at.
void register_synthetic_backend(const SyntheticBios& bios);

// Registers a back end for the synthetic image whose entry boots a guest
// program instead of a BIOS (call in the child's setup): a PS-X EXE, or a raw
// binary loaded at `raw_load_address`, goes into RAM (its BSS cleared), gp and
// sp are set from the header (sp 0x801FFF00 by default) and the program runs
// interpreted from its entry. The status register is left at 0: no BIOS means
// no exception vectors. crt0's spin at _exit becomes a jump to 0, so the
// program's end ends the guest run and the program shuts down normally.
void register_exe_boot_backend(const SyntheticBios& bios, const std::filesystem::path& program,
                               uint32_t raw_load_address = 0x80010000u);

}  // namespace frontend_test
