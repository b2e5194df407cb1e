// A guest program booted by the program's start-up with a mod plan whose
// guarded write must be in guest memory when the game's entry point is first
// dispatched. The mods folder is looked up beside the running executable, so
// the test runs a hard-linked copy of this test binary from a folder of its
// own; the copy's child test does the start-up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/fs.h"
#include "runtime/core/memory.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;
using namespace frontend_test;

namespace {

const char* kGameToml =
    "[game]\nname = \"Synthetic\"\nid = \"SLUS-00000\"\nexe = \"GAME.EXE\"\nload_address = \"0x80010000\"\n"
    "text_size = \"0x1000\"\nentry_pc = \"0x80010000\"\nstack_base = \"0x801FFFF0\"\ndiscs = [\"disc.iso\"]\n"
    "[recompiler]\nseeds = \"s\"\n";

std::string plan(const char* expected) {
  return "format_version = 5\nid = \"p\"\nversion = \"1.0.0\"\nname = \"P\"\n\n[[target]]\ngame_id = \"SLUS-00000\"\n"
         "\n[[feature]]\nid = \"f\"\nname = \"F\"\n\n[[patch]]\nfeature = \"f\"\ntarget = \"main_exe\"\n"
         "address = 0x80100000\nexpected = \"" +
         std::string(expected) + "\"\nreplace = \"78563412\"\n";
}

TEST(ModsGuest, ThePlanIsInMemoryAtTheFirstDispatchOfTheEntryPoint) {
  struct Case {
    const char* name;
    const char* expected;  // the guard
    uint32_t word;         // what the program read
    const char* line;
  } cases[] = {
      {"guard matches", "00000000", 0x12345678u, "tessarin: applied mod plan "},
      {"guard mismatch", "00000001", 0u, "(expected-byte guard failed; booting unmodified)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = test_support::temp_dir();
    const fs::path prog = dir / "prog";
    fs::create_directories(prog / "mods" / "packages" / "p" / "1.0.0");
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe");
    fs::create_hard_link(self, prog / self.filename(), ec);
    if (ec) fs::copy_file(self, prog / self.filename());
    write_text(prog / "mods" / "packages" / "p" / "1.0.0" / "manifest.toml", plan(c.expected));
    write_text(prog / "mods" / "state.toml",
               "format_version = 2\n\n[[feature]]\npackage_id = \"p\"\nid = \"f\"\nenabled = true\n");
    write_text(dir / "game.toml", kGameToml);
    fs::create_directories(dir / "iso");
    write_text(dir / "iso" / "README.TXT", "not a game\n");
    ASSERT_EQ(std::system(("genisoimage -quiet -o '" + (dir / "disc.iso").string() + "' '" + (dir / "iso").string() +
                           "' > /dev/null 2>&1")
                              .c_str()),
              0);
    const ProcResult r =
        run_binary(prog / self.filename(), {"--gtest_filter=ModsGuest.StartUpChild"}, dir);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
    const std::string child = read_text(dir / "stdout.txt") + read_text(dir / "stderr.txt");
    EXPECT_NE(child.find(c.line), std::string::npos) << child;
    const std::string words = read_text(dir / "guest_out.txt");
    EXPECT_EQ(words, std::to_string(c.word) + "\n" + std::to_string(0x600Du) + "\n") << child;
  }
}

// Runs only from the hard-linked copy, beside which the mods folder exists.
TEST(ModsGuest, StartUpChild) {
  if (!fs::exists(platform_exe_dir() / "mods")) GTEST_SKIP() << "runs inside the test above";
  const fs::path dir = fs::current_path();
  const SyntheticBios bios = make_synthetic_bios(dir);
  fs::create_directories(dir / "cards");
  const fs::path program = test_support::guest_dir() / "mods_entry.bin";
  const ProcResult r = run_startup_child(
      {"--headless", "--bios", bios.image.string(), "--memcard-dir", (dir / "cards").string(), "--game", "game.toml"},
      dir, [bios, program] {
        register_exe_boot_backend(bios, program);
        std::atexit([] {
          write_text(fs::absolute("guest_out.txt"), std::to_string(psx_read_word(0x801F0000u)) + "\n" +
                                                        std::to_string(psx_read_word(0x801F0004u)) + "\n");
        });
      });
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

}  // namespace
