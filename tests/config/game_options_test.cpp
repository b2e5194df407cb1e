// Game options: the game_options.toml reader and the persistence module over guest RAM.
#include <gtest/gtest.h>

#include <climits>

#include "config/game_options.h"
#include "platform/fs.h"
#include "runtime/core/memory.h"
#include "tests/config/config_test_util.h"

namespace fs = std::filesystem;
using namespace TessarinV4;
using config_test::read_text;
using config_test::write_text;

namespace {

std::string load_error(const std::string& text) {
  fs::path p = test_support::temp_dir() / "game_options.toml";
  write_text(p, text);
  try {
    load_game_options(p);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(GameOptionsReader, ReadsOptionsInOrder) {
  auto dir = test_support::temp_dir();
  EXPECT_TRUE(load_game_options("").empty());
  EXPECT_TRUE(load_game_options(dir / "none.toml").empty());
  write_text(dir / "o.toml", "[other]\nx = 1\n");
  EXPECT_TRUE(load_game_options(dir / "o.toml").empty());
  write_text(dir / "g.toml",
             "[[option]]\nname = \"volume\"\naddr = \"0x800A0000\"\nsize = 1\nmax = 127\n"
             "[[option]]\nname = \"speed\"\naddr = \"0x800A0002\"\nsize = 2\ninit_store_pc = \"0x80012340\"\nmin = 5\n"
             "[[option]]\nname = \"wide\"\naddr = \"0x800A0004\"\nsize = 2\nmin = -3\nmax = 8589934592\n");
  auto opts = load_game_options(dir / "g.toml");
  ASSERT_EQ(opts.size(), 3u);
  EXPECT_EQ(opts[0].name, "volume");
  EXPECT_TRUE(opts[0].has_max);
  EXPECT_EQ(opts[0].min, 0);
  EXPECT_EQ(opts[0].max, 127);
  EXPECT_FALSE(opts[1].has_max);  // a min without max is ignored
  EXPECT_EQ(opts[1].min, 0);
  EXPECT_EQ(opts[1].init_store_pc, 0x80012340u);
  EXPECT_EQ(opts[2].min, -3);
  EXPECT_EQ(opts[2].max, 8589934592LL);  // kept in 64 bits
}

TEST(GameOptionsReader, Refusals) {
  EXPECT_EQ(load_error("[[option]]\nname = \"v\"\naddr = \"0x1\"\nsize = 3\n"), "game_options [[option]] 'v' size must be 1 or 2: 3");
  EXPECT_EQ(load_error("[[option]]\nname = \"v\"\naddr = \"0x1\"\nsize = 4294967297\n"),
            "game_options [[option]] 'v' size must be 1 or 2: 4294967297");
  EXPECT_EQ(load_error("[[option]]\nname = \"v\"\naddr = \"0x1\"\nsize = 1\nmin = 5\nmax = 4\n"), "game_options 'v' max (4) < min (5)");
  EXPECT_EQ(load_error("[[option]]\nname = \"v\"\naddr = \"q\"\nsize = 1\n"),
            "config field 'game_options [[option]] 'v' addr': expected hex string, got 'q' (stoul)");
  EXPECT_EQ(load_error("[[option]]\nname = \"v\"\naddr = \"0x1\"\nsize = 1\ninit_store_pc = \"z\"\n"),
            "config field 'game_options 'v' init_store_pc': expected hex string, got 'z' (stoul)");
  EXPECT_NE(load_error("[[option]]\naddr = \"0x1\"\nsize = 1\n"), "");  // name required
  EXPECT_NE(load_error("[[option]]\nname = \"v\"\naddr = 1\nsize = 1\n"), "");  // hex as integer
  EXPECT_NE(load_error("[[option\n"), "");
}

TEST(GameOptionsFile, IdsNeverLeaveTheFolder) {
  const fs::path dir = "/state";
  EXPECT_EQ(game_options_file_path(dir, ""), fs::path("/state/game.options"));
  EXPECT_EQ(game_options_file_path(dir, "QRTV-51806"), fs::path("/state/QRTV-51806.options"));
  EXPECT_EQ(game_options_file_path(dir, "../../etc/passwd"), fs::path("/state/.._.._etc_passwd.options"));
  EXPECT_EQ(game_options_file_path(dir, "a\\b:c\nd"), fs::path("/state/a_b_c_d.options"));
  EXPECT_EQ(game_options_file_path(dir, "..").parent_path(), dir);
  EXPECT_EQ(game_options_file_path(dir, "/abs").parent_path(), dir);
}

class GameOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<uint8_t> bios(512 * 1024, 0);
    ASSERT_TRUE(memory_init_from_image(bios.data(), bios.size()));
    dir_ = test_support::temp_dir();
    path_ = (dir_ / "QRTV.options").string();
  }
  void TearDown() override { game_options_configure(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0); }
  // Two fields: volume (1 byte at 0x800A0000, 0..100), pair (2 bytes at 0x800A0002, no limit).
  int configure() {
    static const uint32_t addrs[] = {0x800A0000, 0x800A0002};
    static const uint8_t sizes[] = {1, 2};
    static const char* const names[] = {"volume", "pair"};
    static const int64_t mins[] = {0, INT32_MIN};
    static const int64_t maxs[] = {100, INT32_MAX};
    return game_options_configure(path_.c_str(), addrs, sizes, names, mins, maxs, 2);
  }
  std::string report() {
    char buf[4096];
    int n = game_options_debug_json(buf, sizeof buf);
    EXPECT_LT(n, int(sizeof buf));
    return std::string(buf);
  }
  fs::path dir_;
  std::string path_;
};

TEST_F(GameOptions, FirstRunWritesOnlyWhenSomethingIsSet) {
  EXPECT_EQ(configure(), 0);
  EXPECT_EQ(psx_game_option_store(0x800A0000, 9), 9u);
  game_options_save_now();
  EXPECT_FALSE(fs::exists(path_));  // all fields zero, no old file
  psx_write_byte(0x800A0002, 0x34);
  psx_write_byte(0x800A0003, 0x12);
  game_options_save_now();
  EXPECT_EQ(read_text(path_),
            "# Persistent game options (issue #5). Written by the runtime on exit.\nformat_version=1\nvolume=0\npair=4660\n");
}

TEST_F(GameOptions, LoadRulesOfTheOptionsFile) {
  write_text(path_, "format_version=1\nvolume=0x20\n#volume=9\nvolume =5\npair=-7\npair=0777\nunknown=3\nnovalue\n");
  EXPECT_EQ(configure(), 0);
  EXPECT_EQ(psx_game_option_store(0x800A0000, 1), 32u);
  EXPECT_EQ(psx_game_option_store(0x000A0000, 1), 32u);  // any segment alias of the field
  EXPECT_EQ(psx_game_option_store(0xA00A0002, 1), 0777u);  // the later line wins
  EXPECT_EQ(psx_game_option_store(0x800A0004, 1), 1u);
  const std::string r = report();
  EXPECT_NE(r.find("\"matched\":3"), std::string::npos) << r;
  EXPECT_NE(r.find("\"have_file\":1"), std::string::npos);
}

TEST_F(GameOptions, RangeAndVersionRefusals) {
  write_text(path_, "volume=101\nvolume=100\npair=99999999999\n");
  configure();
  EXPECT_EQ(psx_game_option_store(0x800A0000, 1), 100u);  // max itself is accepted
  EXPECT_EQ(psx_game_option_store(0x800A0002, 1), uint32_t(INT32_MAX));  // clamped to the 32-bit limit
  EXPECT_NE(report().find("\"rejected\":1"), std::string::npos);

  write_text(path_, "format_version=2\nvolume=5\n");
  configure();
  EXPECT_EQ(psx_game_option_store(0x800A0000, 1), 1u);
  EXPECT_NE(report().find("\"version_rejected\":1"), std::string::npos);

  // Limits beyond 32 bits are compared in 64 bits, not narrowed.
  static const uint32_t addrs[] = {0x800A0000};
  static const uint8_t sizes[] = {1};
  static const char* const names[] = {"volume"};
  static const int64_t mins[] = {0};
  static const int64_t maxs[] = {int64_t(1) << 32};
  write_text(path_, "volume=7\n");
  game_options_configure(path_.c_str(), addrs, sizes, names, mins, maxs, 1);
  EXPECT_EQ(psx_game_option_store(0x800A0000, 1), 7u);
}

TEST_F(GameOptions, CapacityAndNames) {
  std::vector<uint32_t> addrs(40);
  std::vector<uint8_t> sizes(40, 1);
  std::vector<std::string> names(40);
  std::vector<const char*> name_ptrs(40);
  for (int i = 0; i < 40; i++) {
    addrs[size_t(i)] = 0x800A0000 + uint32_t(i);
    names[size_t(i)] = std::string("f").append(std::to_string(i));
    name_ptrs[size_t(i)] = names[size_t(i)].c_str();
  }
  name_ptrs[0] = nullptr;
  name_ptrs[1] = "format_version";
  write_text(path_, "format_version=1\nf=3\nf39=1\n");
  EXPECT_EQ(game_options_configure(path_.c_str(), addrs.data(), sizes.data(), name_ptrs.data(), nullptr, nullptr, 40), 0);
  const std::string r = report();
  EXPECT_NE(r.find("\"count\":32"), std::string::npos);
  EXPECT_NE(r.find("\"name\":\"f\""), std::string::npos);
  EXPECT_EQ(psx_game_option_store(0x800A0000, 0), 3u);
  EXPECT_EQ(psx_game_option_store(0x800A0001, 0), 0u);  // a field named format_version never loads
  EXPECT_EQ(game_options_configure(nullptr, addrs.data(), sizes.data(), name_ptrs.data(), nullptr, nullptr, 40), 40);
  EXPECT_EQ(game_options_configure(path_.c_str(), addrs.data(), sizes.data(), name_ptrs.data(), nullptr, nullptr, -2), -2);
}

TEST_F(GameOptions, SaveIsAtomicAndReportIsBounded) {
  write_text(path_, "volume=5\n");
  configure();
  psx_write_byte(0x800A0000, 9);
  platform_atomic_replace_fail_after(3);
  game_options_save_now();
  EXPECT_EQ(read_text(path_), "volume=5\n");
  game_options_save_now();
  EXPECT_NE(read_text(path_).find("volume=9\n"), std::string::npos);

  const std::string full = report();
  char small[64];
  int n = game_options_debug_json(small, sizeof small);
  EXPECT_GT(n, int(sizeof small));  // too small: the length exceeds the buffer
  EXPECT_EQ(std::string(small), full.substr(0, sizeof small - 1));
  EXPECT_NE(full.find("{\"name\":\"volume\",\"addr\":\"0x800A0000\",\"size\":1,\"min\":0,\"max\":100,\"loaded\":5,\"valid\":1,\"cur\":9}"),
            std::string::npos)
      << full;
}

}  // namespace
