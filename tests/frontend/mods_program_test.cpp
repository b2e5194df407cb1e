// The program with a mods folder beside it: the committed plan's plugins
// report their choices at start-up, and a plan that cannot be honoured ends
// the launch. No BIOS is given, so each run stops right after the mods.
#include <gtest/gtest.h>

#include "tests/support/program_runner.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;
using namespace frontend_test;

namespace {

const char* kGameToml =
    "[game]\nname = \"Synthetic\"\nid = \"SLUS-00000\"\nexe = \"GAME.EXE\"\nload_address = \"0x80010000\"\n"
    "text_size = \"0x1000\"\nentry_pc = \"0x80010000\"\nstack_base = \"0x801FFFF0\"\n[recompiler]\nseeds = \"s\"\n";

std::string package(const std::string& id, const std::string& game, const std::string& body) {
  return "format_version = 5\nid = \"" + id + "\"\nversion = \"1.0.0\"\nname = \"P\"\n\n[[target]]\ngame_id = \"" +
         game + "\"\n" + body;
}

struct ModsProgram : ::testing::Test {
  fs::path dir, prog;
  void SetUp() override {
    dir = test_support::temp_dir();
    prog = dir / "prog";
    fs::create_directories(prog);
    // The mods folder is looked up beside the running program.
    std::error_code ec;
    fs::create_hard_link(test_support::binary_dir() / "tessarin", prog / "tessarin", ec);
    if (ec) fs::copy_file(test_support::binary_dir() / "tessarin", prog / "tessarin");
    write_text(dir / "game.toml", kGameToml);
  }
  void add(const std::string& id, const std::string& manifest) {
    fs::create_directories(prog / "mods" / "packages" / id / "1.0.0");
    write_text(prog / "mods" / "packages" / id / "1.0.0" / "manifest.toml", manifest);
  }
  ProcResult run() { return run_binary(prog / "tessarin", {"--headless", "--game", "game.toml"}, dir); }
};

TEST_F(ModsProgram, PluginsOfTheCommittedPlanReportTheirChoice) {
  add("psx.enhancement.fast-loading",
      package("psx.enhancement.fast-loading", "SLUS-00000",
              "\n[[feature]]\nid = \"fast-loading\"\nname = \"Fast loading\"\n\n[[option]]\nfeature = \"fast-loading\"\n"
              "id = \"multiplier\"\nlabel = \"M\"\ntype = \"integer\"\nmin = 1\nmax = 64\ndefault = 8\n"));
  add("speedy", package("speedy", "SLUS-00000",
                        "\n[[feature]]\nid = \"f\"\nname = \"F\"\n\n[[plugin]]\nfeature = \"f\"\nid = \"psx.fast-loading\"\n"));
  write_text(prog / "mods" / "state.toml",
             "format_version = 2\n\n[[feature]]\npackage_id = \"speedy\"\nid = \"f\"\nenabled = true\n");
  const ProcResult r = run();
  EXPECT_NE(r.out.find("tessarin: mod selected 8x load acceleration (0 release frames)\n"), std::string::npos)
      << r.out << r.err;
  EXPECT_EQ(r.err.find("cannot launch with selected mods"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("tessarin: no BIOS selected; exiting."), std::string::npos) << r.err;
}

TEST_F(ModsProgram, APlanThatCannotBeHonouredEndsTheLaunch) {
  add("other", package("other", "SLUS-99999", "\n[[feature]]\nid = \"f\"\nname = \"F\"\n"));
  write_text(prog / "mods" / "state.toml",
             "format_version = 2\n\n[[feature]]\npackage_id = \"other\"\nid = \"f\"\nenabled = true\n");
  const ProcResult r = run();
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("tessarin: cannot launch with selected mods: package does not target this game/image: other\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("no BIOS selected"), std::string::npos) << "start-up stopped at the mods";
}

}  // namespace
