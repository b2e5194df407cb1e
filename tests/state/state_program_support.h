#pragma once
// The program with the device-exercising guest program booted in place of the
// BIOS (tests/guest/state_mix.c), a game description and a small data disc:
// save states are configured, so slots, the self-check and the diagnostics
// run as they do for the game.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"

namespace state_test {

struct GuestProgramRun {
  std::filesystem::path dir;  // working folder of the child: reports, cards/, disc.iso, game.toml
  frontend_test::SyntheticBios bios;
};

// A working folder (the test's fresh temporary folder, or `dir`, created)
// with the BIOS image, the disc and the game description.
GuestProgramRun prepare_guest_program_run(const std::filesystem::path& dir = {});

// Runs the program in a forked child. `setup` runs in the child before
// start-up (after the guest program's back end is registered); `env` entries
// ("NAME=value") are set in the child only. `program` names the guest program
// in the guest folder (soak_mix.bin runs without end).
frontend_test::ProcResult run_guest_program(const GuestProgramRun& run, const std::vector<std::string>& env,
                                            const std::function<void()>& setup = {},
                                            const char* program = "state_mix.bin");

// Calls `on_frame(frame)` in the child once per emulated frame, at the first
// safe point after the host frame counter moved (set up in `setup`).
void on_each_frame(std::function<void(uint64_t frame)> on_frame);

// The files that Python's json module (what `python3 -m json.tool` uses)
// refuses, one line each with the reason; empty when it accepts them all.
// One interpreter for all of them: it is slow to start.
std::string json_refused(const std::vector<std::filesystem::path>& files);
std::vector<std::string> lines_with(const std::string& text, const std::string& needle);

}  // namespace state_test
