// tools/config-dump: valid JSON for a loaded description, the reader's
// message and a non-zero status for a broken one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>

#include "tests/config/config_test_util.h"

namespace {

struct RunResult {
  int status;
  std::string out;
};

// Runs a shell pipeline built only from paths this test created.
RunResult run(const std::string& command) {
  RunResult r{-1, ""};
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string quoted(const std::string& s) { return std::string(1, '\'').append(s).append(1, '\''); }

std::string tool() { return (test_support::binary_dir() / "tools" / "config-dump").string(); }

TEST(ConfigDump, PrintsJsonAndTheHash) {
  auto dir = test_support::temp_dir();
  config_test::write_text(dir / ".git", "");
  config_test::write_text(dir / "game.toml",
                          "[game]\nname = \"Q \\\"x\\\" \\\\ \\u0001\"\nexe = \"GAME.BIN\"\nload_address = \"0x80010000\"\n"
                          "text_size = \"0x1000\"\n[recompiler]\nseeds = \"s\"\n"
                          "[[recompiler.patch]]\nid = \"p\"\naddress = \"0x80012340\"\nexpected = \"0x1\"\nreplacement = \"0x2\"\n"
                          "[widescreen]\nsprite_tag_funcs = [\"0x80010000\"]\nsprite_anchor_addr = \"0x80020000\"\n"
                          "[[runtime.warm_cd_routes]]\narm_lba = 1\nlbas = [2, 3]\n");
  const std::string cmd = quoted(tool()) + " " + quoted((dir / "game.toml").string());
  RunResult raw = run(cmd);
  ASSERT_EQ(raw.status, 0) << raw.out;
  EXPECT_NE(raw.out.find("\"overlay_config_hash\":\"0x"), std::string::npos);
  // python3's json.tool re-reads the output as JSON and prints it back.
  RunResult pretty = run(cmd + " | python3 -m json.tool");
  ASSERT_EQ(pretty.status, 0) << pretty.out;
  for (const char* expect : {"\"name\": \"Q \\\"x\\\" \\\\ \\u0001\"", "\"replacement\": \"0x00000002\"",
                             "\"lbas\": [\n", "\"overlay_config_hash\": \"0x"})
    EXPECT_NE(pretty.out.find(expect), std::string::npos) << expect << "\n" << pretty.out;
}

TEST(ConfigDump, BrokenFileGivesTheReadersMessage) {
  auto dir = test_support::temp_dir();
  config_test::write_text(dir / "game.toml", "[game]\nname = \"T\"\n[recompiler]\nseeds = \"s\"\n");
  RunResult r = run(quoted(tool()) + " " + quoted((dir / "game.toml").string()) + " 2>&1");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find((dir / "game.toml").string() + ": [game] missing 'exe' or 'rom' field"), std::string::npos) << r.out;
}

}  // namespace

// Whatever the tool is pointed at ends with a message and status 1: never a
// crash on deep nesting, never a hang on a FIFO.
TEST(ConfigDump, SpecialAndHostileInputsEndWithAMessage) {
  auto dir = test_support::temp_dir();
  config_test::write_text(dir / ".git", "");
  config_test::write_text(dir / "nested.toml", "a = " + std::string(8000, '[') + std::string(8000, ']') + "\n");
  config_test::write_text(dir / "tables.toml", [] {
    std::string t = "a = ";
    for (int i = 0; i < 4000; ++i) t += "{b = ";
    t += "1";
    return t + std::string(4000, '}') + "\n";
  }());
  std::filesystem::create_directory(dir / "folder.toml");
  ASSERT_EQ(::mkfifo((dir / "fifo.toml").c_str(), 0644), 0);
  const struct {
    const char* file;
    const char* message;
  } cases[] = {
      {"nested.toml", "arrays and inline tables nested more than 16 deep"},
      {"tables.toml", "arrays and inline tables nested more than 16 deep"},
      {"folder.toml", "it is a folder, not a regular file"},
      {"fifo.toml", "it is a FIFO, not a regular file"},
  };
  for (const auto& c : cases) {
    RunResult r = run(quoted(tool()) + " " + quoted((dir / c.file).string()) + " 2>&1");
    EXPECT_EQ(r.status, 1) << c.file << ": " << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.file << ": " << r.out;
  }
}
