// The program end to end: the real binary without a usable BIOS, and the
// start-up sequence with a synthetic BIOS back end that ends the guest run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/switches.h"
#include "runtime/core/memory.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;
using namespace frontend_test;

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  return out;
}

size_t index_of(const std::vector<std::string>& calls, const std::string& name) {
  for (size_t i = 0; i < calls.size(); ++i)
    if (calls[i] == name) return i;
  return std::string::npos;
}

const char* kGameToml =
    "[game]\nname = \"Synthetic\"\nid = \"SLUS-00000\"\nexe = \"GAME.EXE\"\nload_address = \"0x80010000\"\n"
    "text_size = \"0x1000\"\nentry_pc = \"0x80010000\"\nstack_base = \"0x801FFFF0\"\n[recompiler]\nseeds = \"s\"\n";

bool json_tool_accepts(const fs::path& file) {
  const std::string cmd = "python3 -m json.tool '" + file.string() + "' > /dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

TEST(Program, HeadlessWithoutBiosReportsItAndEndsWithStatusOne) {
  const fs::path dir = test_support::temp_dir();
  ProcResult r = run_binary(test_support::binary_dir() / "tessarin", {"--headless"}, dir);
  EXPECT_EQ(r.status, 1);
  const auto err = lines_of(r.err);
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(r.err.find("main() entered"), std::string::npos) << r.err;
  // The game's description beside the program is found without --game.
  EXPECT_NE(r.out.find("tessarin: loaded game config " + (test_support::binary_dir() / "game.toml").string() +
                       " (Vantor, QRTV-51806)"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("Bundled BIOS Missing: This build ships its own BIOS (VEDODAZU), but the bundled image is "
                       "missing or does not match."),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Expected next to the executable:\nbios/vedodazu.bin"), std::string::npos) << r.err;
  EXPECT_EQ(err.back(), "tessarin: no BIOS selected; exiting.");
  EXPECT_FALSE(fs::exists(dir / "psx_cps_exit_trace.json"));

  // PSX_HEADLESS does the same as --headless (no message box is waited for).
  ProcResult e = run_binary(test_support::binary_dir() / "tessarin", {}, dir, {"PSX_HEADLESS=1"});
  EXPECT_EQ(e.status, 1);
  EXPECT_NE(e.err.find("tessarin: no BIOS selected; exiting."), std::string::npos) << e.err;
}

class SyntheticRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::temp_dir();
    bios_ = make_synthetic_bios(dir_);
    fs::create_directories(dir_ / "cards");
  }
  ProcResult run(std::vector<std::string> extra) {
    std::vector<std::string> args = {"--headless", "--bios", bios_.image.string(), "--memcard-dir",
                                     (dir_ / "cards").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const SyntheticBios b = bios_;
    // The child reads the switches afresh: this process may have read them
    // before a test changed its environment.
    return run_startup_child(args, dir_, [b] {
      psx_switches_reload();
      register_synthetic_backend(b);
    });
  }
  fs::path dir_;
  SyntheticBios bios_;
};

TEST_F(SyntheticRun, RunsFromTheResetVectorAndExitsZeroAfterTheExitTrace) {
  ProcResult r = run({});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("main() entered"), std::string::npos) << r.err;
  // The context handed to the dispatcher holds exactly its start-up values.
  const std::string record = read_text(dir_ / "dispatch.txt");
  EXPECT_NE(record.find("entry=0xBFC00000"), std::string::npos) << record;
  EXPECT_NE(record.find("mismatch=\n"), std::string::npos) << record;
  EXPECT_NE(r.out.find("tessarin runtime: loading BIOS from " + bios_.image.string()), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("tessarin runtime: executing from PC=0xBFC00000"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("tessarin: headless frontend enabled"), std::string::npos);
  // No disc: no game function can run natively. (Kernel routines declared
  // without calls or labels may match the synthetic image's empty words; they
  // are never reached there.)
  EXPECT_NE(r.out.find(" functions native (game 0, BIOS "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("tessarin runtime: execution completed, PC=0x00000000"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("tessarin: CLI writable-state directory = " + (dir_ / "cards").string()), std::string::npos);

  const fs::path trace = dir_ / "psx_cps_exit_trace.json";
  ASSERT_TRUE(fs::exists(trace));
  EXPECT_TRUE(json_tool_accepts(trace));
  const std::string t = read_text(trace);
  EXPECT_NE(t.find("\"final_pc\": \"0x00000000\""), std::string::npos) << t;
  EXPECT_NE(t.find("\"final_ra\": \"0x80001234\""), std::string::npos) << t;
  EXPECT_NE(t.find("\"final_sp\": \"0x801FFF02\""), std::string::npos) << t;
  // The stack words are read through the memory map: the guest's own store shows.
  EXPECT_NE(t.find("{\"addr\":\"0x801FFEC0\",\"val\":\"0x12345678\"},"), std::string::npos) << t;
  EXPECT_NE(t.find("{\"addr\":\"0x801FFF5C\","), std::string::npos) << t;
  // The memory cards were created in the command line's folder.
  EXPECT_TRUE(fs::exists(dir_ / "cards" / "card1.mcd"));
}

// The test back end that boots a guest program: the program runs interpreted
// from its entry, and its end ends the run through the normal shutdown.
TEST_F(SyntheticRun, AGuestProgramBootsInPlaceOfTheBiosAndItsEndEndsTheRun) {
  const std::vector<std::string> args = {"--headless", "--bios", bios_.image.string(), "--memcard-dir",
                                         (dir_ / "cards").string()};
  const SyntheticBios b = bios_;
  const fs::path program = test_support::guest_dir() / "hello.bin";
  ProcResult r = run_startup_child(args, dir_, [b, program] {
    register_exe_boot_backend(b, program);
    // The child's exit handlers run after the shutdown: note what the program wrote.
    std::atexit([] {
      std::string words;
      for (uint32_t i = 0; i < 16; ++i) words += std::to_string(psx_read_word(0x801F0000u + 4 * i)) + "\n";
      write_text(fs::absolute("guest_out.txt"), words);
    });
  });
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("tessarin runtime: execution completed, PC=0x00000000"), std::string::npos) << r.out;
  const std::vector<std::string> words = lines_of(read_text(dir_ / "guest_out.txt"));
  ASSERT_EQ(words.size(), 16u);
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(std::stoul(words[i]), 0xC0DE0000u | (i * i)) << i;
  EXPECT_TRUE(fs::exists(dir_ / "psx_cps_exit_trace.json"));
}

TEST_F(SyntheticRun, ServicesAreCalledInStartUpOrder) {
  ProcResult r = run({});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto calls = lines_of(read_text(dir_ / "calls.txt"));
  const std::vector<std::string> order = {
      "load_user_settings", "mod_runtime_initialize", "mod_runtime_commit", "mod_runtime_activate_plugins",
      "resolve_bios_for_runtime", "validate_bios_for_launch", "machine_build", "players_and_ports",
      "memcard_init_slots", "host_setup", "cpu_state", "psx_scheduler_run",
      "write_exit_trace", "shutdown_runtime"};
  size_t last = 0;
  for (const auto& name : order) {
    const size_t at = index_of(calls, name);
    ASSERT_NE(at, std::string::npos) << name;
    EXPECT_GE(at, last) << name << " out of order";
    last = at;
  }
  // Without --disc and without a game description no disc is resolved.
  EXPECT_EQ(index_of(calls, "resolve_disc_for_runtime"), std::string::npos);
  EXPECT_EQ(index_of(calls, "load_game_config"), std::string::npos);
}

TEST_F(SyntheticRun, EarlyStopsEndWithStatusOne) {
  struct Case {
    std::vector<std::string> extra;
    std::string message;
    const char* not_reached;  // a call the stop comes before
  } cases[] = {
      // Netplay of any kind: the machine is built, then the refusal.
      {{"--netplay"}, "tessarin: netplay refused", "cpu_state"},
      {{"--net-peer", "10.0.0.2:7777"}, "tessarin: netplay refused", "cpu_state"},
      // A game description without a disc: headless cannot ask for one.
      {{"--game", "g/game.toml"}, "tessarin: no disc image selected; exiting.", "machine_build"},
      // A game description whose disc cannot be opened.
      {{"--game", "g/game.toml", "--disc", "missing.cue"}, "Disc Image Not Found", "machine_build"},
      // A game description that cannot be read.
      {{"--game", "broken.toml"}, "tessarin: failed to load --game", "resolve_bios_for_runtime"},
  };
  write_text(dir_ / "broken.toml", "[game\nname = ");
  // Not in the working folder, where start-up would find it without --game.
  fs::create_directories(dir_ / "g");
  write_text(dir_ / "g" / "game.toml", kGameToml);
  for (const auto& c : cases) {
    ProcResult r = run(c.extra);
    EXPECT_EQ(r.status, 1) << c.extra[0] << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.extra[0] << "\n" << r.err;
    const auto calls = lines_of(read_text(dir_ / "calls.txt"));
    EXPECT_EQ(index_of(calls, c.not_reached), std::string::npos) << c.extra[0];
    EXPECT_EQ(index_of(calls, "psx_scheduler_run"), std::string::npos) << c.extra[0];
  }
}

// Without a game description a disc that cannot be opened is not a stop: the
// BIOS starts with an empty drive, after one warning that names the disc. A
// FIFO or a folder given as the disc is refused the same way, without blocking.
TEST_F(SyntheticRun, WithoutAGameDescriptionAMissingDiscLeavesTheDriveEmpty) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo.cue").c_str(), 0644), 0);
  fs::create_directories(dir_ / "folder.bin");
  for (const char* disc : {"missing.cue", "fifo.cue", "folder.bin"}) {
    SCOPED_TRACE(disc);
    ProcResult r = run({"--disc", disc});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string warning = std::string("tessarin: the disc image ") + disc +
                                " could not be opened; the BIOS starts with an empty drive";
    const size_t at = r.err.find(warning);
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(warning, at + 1), std::string::npos) << "said once:\n" << r.err;
    const auto calls = lines_of(read_text(dir_ / "calls.txt"));
    EXPECT_NE(index_of(calls, "psx_scheduler_run"), std::string::npos);
  }
}

// The disc and the executable are fingerprinted at every start (for mods
// bound to them): a device or FIFO in their place must not hang start-up.
// The child is ended by an alarm if it does.
TEST_F(SyntheticRun, ADeviceOrFifoAsTheDiscOrExecutableDoesNotHangStartUp) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo.exe").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((dir_ / "fifo.bin").c_str(), 0644), 0);
  // The game description's cases have a readable disc.
  fs::create_directories(dir_ / "iso");
  write_text(dir_ / "iso" / "README.TXT", "not a game\n");
  const std::string mk = "genisoimage -quiet -o '" + (dir_ / "disc.iso").string() + "' '" + (dir_ / "iso").string() +
                         "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(mk.c_str()), 0);
  std::string game = kGameToml;
  game.insert(game.find("[recompiler]"), "discs = [\"disc.iso\"]\n");
  struct Case {
    const char* name;
    const char* exe;   // the game description's executable; null: no game description
    const char* disc;  // --disc; null: none
  } cases[] = {{"a device as the disc", nullptr, "/dev/zero"},
               {"a FIFO as the disc", nullptr, "fifo.bin"},
               {"a device as the executable", "/dev/zero", nullptr},
               {"a FIFO as the executable", "fifo.exe", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--headless", "--bios", bios_.image.string(), "--memcard-dir",
                                     (dir_ / "cards").string()};
    if (c.exe) {
      std::string text = game;
      text.replace(text.find("GAME.EXE"), 8, c.exe);
      write_text(dir_ / "game.toml", text);
      args.insert(args.end(), {"--game", "game.toml"});
    }
    if (c.disc) args.insert(args.end(), {"--disc", c.disc});
    const SyntheticBios b = bios_;
    const ProcResult r = run_startup_child(args, dir_, [b] {
      ::alarm(60);
      register_synthetic_backend(b);
    });
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const auto calls = lines_of(read_text(dir_ / "calls.txt"));
    EXPECT_NE(index_of(calls, "psx_scheduler_run"), std::string::npos) << r.err;
  }
}

TEST_F(SyntheticRun, AGameDescriptionWithADiscRunsWithTheDiscMounted) {
  fs::create_directories(dir_ / "iso");
  write_text(dir_ / "iso" / "README.TXT", "not a game\n");
  const std::string mk = "genisoimage -quiet -o '" + (dir_ / "disc.iso").string() + "' '" + (dir_ / "iso").string() +
                         "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(mk.c_str()), 0);
  write_text(dir_ / "game.toml", std::string(kGameToml).replace(std::string(kGameToml).find("[recompiler]"), 0,
                                                                "discs = [\"disc.iso\"]\n"));
  ProcResult r = run({"--game", "game.toml"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("tessarin: loaded game config " + (dir_ / "game.toml").string() + " (Synthetic, SLUS-00000)"),
            std::string::npos)
      << r.out;
  // The game's code image ends at 0x80011000.
  EXPECT_NE(r.out.find("tessarin: overlay_region_floor = 0x11000 (game text end), text_image_lo = 0x10000"),
            std::string::npos)
      << r.out;
  // A readable image without the game's ID is accepted after a warning.
  EXPECT_NE(r.err.find("Disc Image Warning: "), std::string::npos) << r.err;
  const auto calls = lines_of(read_text(dir_ / "calls.txt"));
  EXPECT_LT(index_of(calls, "load_game_config"), index_of(calls, "load_user_settings"));
  EXPECT_LT(index_of(calls, "resolve_bios_for_runtime"), index_of(calls, "resolve_disc_for_runtime"));
  EXPECT_LT(index_of(calls, "resolve_disc_for_runtime"), index_of(calls, "machine_build"));
}

TEST_F(SyntheticRun, VulkanBecomesOpenGlAndTheRendererFollowsTheCommandLine) {
  struct Case {
    const char* word;
    const char* backend;
    bool vulkan_notice;
  } cases[] = {{"vulkan", "opengl", true}, {"software", "software", false}, {"opengl", "opengl", false}};
  for (const auto& c : cases) {
    ProcResult r = run({"--renderer", c.word});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("tessarin: renderer backend requested: ") + c.backend + "\n"),
              std::string::npos)
        << c.word << "\n" << r.out;
    EXPECT_EQ(r.out.find("Vulkan renderer is not available in this build") != std::string::npos, c.vulkan_notice)
        << c.word;
  }
}

TEST_F(SyntheticRun, ExitHaltTurnsTheEndIntoAFatalStop) {
  ::setenv("PSX_EXIT_HALT", "1", 1);
  ProcResult halted = run({});
  ::setenv("PSX_EXIT_HALT", "0", 1);
  ProcResult normal = run({});
  ::unsetenv("PSX_EXIT_HALT");
  EXPECT_EQ(halted.status, 1);
  EXPECT_TRUE(fs::exists(dir_ / "psx_cps_exit_trace.json")) << "the trace is written before the stop";
  EXPECT_EQ(halted.out.find("execution completed"), std::string::npos);
  EXPECT_EQ(normal.status, 0);
  EXPECT_NE(normal.out.find("execution completed"), std::string::npos);
}

}  // namespace
