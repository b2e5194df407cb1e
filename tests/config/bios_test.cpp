// BIOS image lookup by model token and the BIOS profile reader.
#include <gtest/gtest.h>

#include "config/config_loader.h"
#include "tests/config/config_test_util.h"

namespace fs = std::filesystem;
using namespace TessarinV4;
using config_test::write_text;

namespace {

TEST(BiosLookup, ModelToken) {
  EXPECT_EQ(bios_model_token("roms/bios-a1.bin"), "A1");
  EXPECT_EQ(bios_model_token("a1.bin"), "A1");
  EXPECT_EQ(bios_model_token("x.tar.rom"), "X.TAR");
  EXPECT_EQ(bios_model_token("roms/bios-.bin"), "");
  EXPECT_EQ(bios_model_token("scph-x-7001"), "7001");
  EXPECT_EQ(bios_model_token(""), "");
}

TEST(BiosLookup, ResolutionOrder) {
  auto dir = test_support::temp_dir();
  const fs::path want = dir / "roms" / "bios-a1.bin";
  EXPECT_EQ(resolve_bios_rom(""), fs::path());
  EXPECT_EQ(resolve_bios_rom(want), want);  // nothing found: the request comes back
  write_text(dir / "roms" / "bios" / "a1.bin", "x");
  EXPECT_EQ(resolve_bios_rom(want), dir / "roms" / "bios" / "a1.bin");
  write_text(dir / "roms" / "dump-A1.ROM", "x");
  EXPECT_EQ(resolve_bios_rom(want), dir / "roms" / "dump-A1.ROM");  // the folder wins over its bios subfolder
  write_text(want, "x");
  EXPECT_EQ(resolve_bios_rom(want), want);  // an existing file is used unchanged
}

TEST(BiosLookup, WhatNeverMatches) {
  auto dir = test_support::temp_dir();
  write_text(dir / "roms" / "a1.bin.bak", "x");
  fs::create_directories(dir / "roms" / "x-a1.bin");
  write_text(dir / "roms" / "x-b1.bin", "x");
  write_text(dir / "roms" / "ab1.bin", "x");
  EXPECT_EQ(resolve_bios_rom(dir / "roms" / "bios-a1.bin"), dir / "roms" / "bios-a1.bin");
  // An empty token matches nothing, even a file whose own token is empty.
  write_text(dir / "roms" / "z-.bin", "x");
  EXPECT_EQ(resolve_bios_rom(dir / "roms" / "bios-.bin"), dir / "roms" / "bios-.bin");
  // A requested folder is treated like a missing file named by its last component.
  fs::create_directories(dir / "roms" / "want-b1.bin");
  EXPECT_EQ(resolve_bios_rom(dir / "roms" / "want-b1.bin"), dir / "roms" / "x-b1.bin");
  // A link counts as the file it points to.
  write_text(dir / "target.data", "x");
  fs::create_symlink(dir / "target.data", dir / "roms" / "link-c1.bin");
  EXPECT_EQ(resolve_bios_rom(dir / "roms" / "c1.bin"), dir / "roms" / "link-c1.bin");
}

class BiosProfile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::temp_dir();
    write_text(dir_ / ".gitignore", "");
  }
  std::string error_of(const std::string& text) {
    write_text(dir_ / "bios.toml", text);
    try {
      load_bios_config(dir_ / "bios.toml");
    } catch (const std::exception& e) {
      std::string s = e.what();
      const std::string p = (dir_ / "bios.toml").string();
      if (s.rfind(p, 0) == 0) s = "{P}" + s.substr(p.size());
      return s;
    }
    return "";
  }
  fs::path dir_;
};

const char* kProgram = "[program]\nname = \"VedoDAZU\"\nrom = \"images/bios-a1.bin\"\nload_address = \"0xBFC00000\"\ntext_size = \"0x80000\"\n";

TEST_F(BiosProfile, ReadsAProfile) {
  write_text(dir_ / "images" / "x-A1.rom", "x");
  write_text(dir_ / "bios.toml", std::string(kProgram) +
                                     "[program.image]\nsha256 = \"ab\"\nredistributable = true\n"
                                     "[recompiler]\nseeds = \"bios_seeds.txt\"\n"
                                     "[[recompiler.bios_vectors]]\nram_addr = \"0xA0\"\nindex_reg = 9\ntable_rom_addr = \"0xBFC10000\"\ntable_count = 192\n"
                                     "[[recompiler.bios_aliases]]\nram_addr = \"0x500\"\ntarget_key = \"0xBFC00500\"\n"
                                     "[[recompiler.install_slots]]\nram_addr = \"0x600\"\n"
                                     "[recompiler.address_model]\nnormalize_mask = \"0x1FFFFFFF\"\n"
                                     "[[recompiler.address_model.copy]]\nname = \"kernel\"\nrom_lo = \"0xBFC10000\"\nrom_hi = \"0xBFC20000\"\n"
                                     "ram_lo = \"0x500\"\nruntime_base = \"0x0\"\ndispatch_key = \"ram\"\nkernel_bless = true\n"
                                     "[recompiler.runtime_exports]\nshell_entry_phys = \"0x30000\"\n");
  BiosConfig b = load_bios_config(dir_ / "bios.toml");
  EXPECT_EQ(b.name, "VedoDAZU");
  EXPECT_EQ(b.image_path, dir_ / "images" / "x-A1.rom");
  EXPECT_EQ(b.entry_pc, 0xBFC00000u);
  EXPECT_TRUE(b.strict);
  EXPECT_EQ(b.out_dir, dir_ / "generated");
  EXPECT_EQ(b.out_stem, "bios-a1");
  EXPECT_EQ(b.sha256, "ab");
  EXPECT_TRUE(b.redistributable);
  ASSERT_EQ(b.bios_vectors.size(), 1u);
  EXPECT_EQ(b.bios_vectors[0].table_ram_addr, 0u);
  EXPECT_EQ(b.bios_vectors[0].table_count, 192);
  EXPECT_EQ(b.bios_aliases[0].target_key, 0xBFC00500u);
  EXPECT_EQ(b.install_slots, (std::vector<uint32_t>{0x600}));
  ASSERT_EQ(b.copies.size(), 1u);
  EXPECT_TRUE(b.copies[0].dispatch_ram);
  EXPECT_TRUE(b.copies[0].kernel_bless);
  EXPECT_EQ(b.shell_entry_phys, 0x30000u);
  EXPECT_EQ(b.deliver_event_ret, 0u);
}

TEST_F(BiosProfile, Refusals) {
  const std::string rec = "[recompiler]\nseeds = \"s\"\n";
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {std::string(kProgram) + rec + "[runtime]\nfast_boot = true\n",
       "{P}: a BIOS profile has no [runtime] block \u2014 it describes an image, not a preference. Runtime options belong "
       "in game.toml / settings.toml. (The BIOS-dependent HLE gating is expressed by [recompiler.runtime_exports]: "
       "shell_entry_phys enables the boot-skip, deliver_event_ret enables the kernel-call HLE tier.)"},
      {rec, "{P}: missing [program] (or [game]) block"},
      {"[game]\nname = \"x\"\n" + rec, "{P}: [program] missing 'rom' or 'exe' field"},
      {std::string(kProgram), "{P}: missing [recompiler] block"},
      {std::string(kProgram) + "[recompiler]\nstrict = true\n", "{P}: [recompiler] missing 'seeds' field"},
      {std::string(kProgram) + rec + "[recompiler.address_model]\nnormalize_mask = \"0x0FFFFFFF\"\n",
       "{P}: address_model.normalize_mask must be 0x1FFFFFFF"},
      {std::string(kProgram) + rec +
           "[[recompiler.address_model.copy]]\nname = \"k\"\nrom_lo = \"0\"\nrom_hi = \"0\"\nram_lo = \"0\"\nruntime_base = \"0\"\n"
           "dispatch_key = \"RAM\"\n",
       "{P}: address_model.copy 'k': dispatch_key must be \"ram\" or \"rom\", got 'RAM'"},
      {"[program]\nname = \"x\"\nexe = \"b.bin\"\nload_address = \"q\"\ntext_size = \"0x1\"\n" + rec,
       "config field 'program.load_address': expected hex string, got 'q' (stoul)"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.message);
  fs::path missing = dir_ / "none.toml";
  try {
    load_bios_config(missing);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "config file not found: " + missing.string());
  }
}

}  // namespace
