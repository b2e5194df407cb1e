// End to end: `tessarin` boots a guest program through the test back end; the
// program reads pad 1 through the real controller port every frame and logs
// its button word. Presses of a virtual game controller, made between frames,
// reach the log in order.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/settings_api.h"
#include "platform/switches.h"
#include "runtime/core/hooks.h"
#include "runtime/core/memory.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;
using namespace frontend_test;

namespace {

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    const size_t nl = text.find('\n', start);
    out.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

// ---- in the child ---------------------------------------------------------------

SDL_Joystick* s_joy = nullptr;
uint64_t s_first_frame = 0;

struct Step {
  uint64_t frame;
  SDL_GameControllerButton button;
  bool down;
};
constexpr Step kScript[] = {
    {20, SDL_CONTROLLER_BUTTON_A, true},        {30, SDL_CONTROLLER_BUTTON_A, false},
    {40, SDL_CONTROLLER_BUTTON_DPAD_UP, true},  {45, SDL_CONTROLLER_BUTTON_START, true},
    {55, SDL_CONTROLLER_BUTTON_DPAD_UP, false}, {60, SDL_CONTROLLER_BUTTON_START, false},
};

void frame_hook() {
  if (!s_joy) {
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.name = "Test Pad";
    const int index = SDL_JoystickAttachVirtualEx(&d);
    s_joy = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    s_first_frame = s_frame_count;
    if (!s_joy) psx_write_word(0x801F0000u, 1);
    return;
  }
  const uint64_t f = s_frame_count - s_first_frame;
  for (const Step& s : kScript)
    if (s.frame == f) SDL_JoystickSetVirtualButton(s_joy, s.button, s.down ? 1 : 0);
  if (f == 80) psx_write_word(0x801F0000u, 1);  // the guest program returns
}

void dump_log() {
  std::string text;
  const uint32_t n = psx_read_word(0x801F0004u);
  for (uint32_t i = 0; i < n && i < 64; ++i) {
    char line[48];
    std::snprintf(line, sizeof line, "%u %04X\n", psx_read_word(0x801F0008u + 8 * i),
                  psx_read_word(0x801F000Cu + 8 * i) & 0xFFFF);
    text += line;
  }
  write_text(fs::absolute("pad_log.txt"), text);
}

// ---- in the test ------------------------------------------------------------------

TEST(PadRun, ControllerPressesReachTheGuestInOrder) {
  const fs::path dir = test_support::temp_dir();
  const SyntheticBios bios = make_synthetic_bios(dir);
  fs::create_directories(dir / "cards");
  const std::vector<std::string> args = {"--bios", bios.image.string(), "--memcard-dir", (dir / "cards").string(),
                                         "--renderer", "software"};
  const fs::path program = test_support::guest_dir() / "pad_log.bin";
  ProcResult r = run_startup_child(args, dir, [=] {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::setenv("TESSARIN_NO_DIALOGS", "1", 1);
    ::setenv("PSX_DEV_INPUT", "1", 1);  // every controller drives player 1
    psx_switches_reload();
    register_exe_boot_backend(bios, program);
    std::atexit(dump_log);
    mod_register_frame_hook(frame_hook);
  });
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::string> lines = split_lines(read_text(dir / "pad_log.txt"));
  std::vector<std::string> words;
  for (const std::string& l : lines) words.push_back(l.substr(l.find(' ') + 1));
  // Released; cross; released; up; up and start; start; released.
  EXPECT_EQ(words, (std::vector<std::string>{"FFFF", "BFFF", "FFFF", "FFEF", "FFE7", "FFF7", "FFFF"}))
      << read_text(dir / "pad_log.txt") << r.out;
  // Frames only ever increase.
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_LT(std::stoul(lines[i - 1]), std::stoul(lines[i])) << i;
}

}  // namespace
