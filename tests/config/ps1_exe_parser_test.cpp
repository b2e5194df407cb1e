// PS-X EXE header parser: sizes, magic, RAM bounds, BSS and the analysis bound.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "config/ps1_exe_parser.h"
#include "tests/config/config_test_util.h"

using namespace Tessarin;
using config_test::ExeSpec;
using config_test::make_exe;

namespace {

struct Case {
  const char* name;
  ExeSpec spec;
  bool ok;
  std::string message;  // error string after the parse ("" = untouched)
};

ExeSpec with(std::function<void(ExeSpec&)> f) {
  ExeSpec s;
  f(s);
  return s;
}

TEST(PS1ExeParser, BufferCases) {
  const Case cases[] = {
      {"plain", ExeSpec{}, true, ""},
      {"smallest", with([](ExeSpec& s) { s.text_size = 4; }), true, ""},
      {"wrong magic", with([](ExeSpec& s) { s.magic = "PS-X EXF"; }), false,
       "Invalid magic identifier. Expected 'PS-X EXE', got 'PS-X EXF'"},
      {"short magic", with([](ExeSpec& s) { s.magic = "ABC"; }), false,
       "Invalid magic identifier. Expected 'PS-X EXE', got 'ABC'"},
      {"physical load address moves to kseg0", with([](ExeSpec& s) { s.load = 0x00010000; s.entry = 0x00010000; }), true, ""},
      {"load address above 2 MiB physical", with([](ExeSpec& s) { s.load = 0x00200000; }), false,
       "Invalid load address 0x00200000. Must be in KSEG0 (0x80000000-0x9FFFFFFF)"},
      {"kseg1 load", with([](ExeSpec& s) { s.load = 0xA0010000; }), false,
       "Invalid load address 0xA0010000. Must be in KSEG0 (0x80000000-0x9FFFFFFF)"},
      {"ends exactly at ram end", with([](ExeSpec& s) { s.load = 0x801FF000; s.entry = 0x801FF000; s.text_size = 0x1000; }),
       true, ""},
      {"ends past ram end", with([](ExeSpec& s) { s.load = 0x801FF004; s.entry = 0x801FF004; s.text_size = 0x1000; }), false,
       "Load region overflows RAM: 0x801FF004-0x80200004 (beyond 0x80200000)"},
      {"kseg0 above ram", with([](ExeSpec& s) { s.load = 0x80400000; s.entry = 0x80400000; }), false,
       "Load region overflows RAM: 0x80400000-0x80401000 (beyond 0x80200000)"},
      {"bad entry", with([](ExeSpec& s) { s.entry = 0xBFC00000; }), false,
       "Invalid entry point 0xBFC00000. Must be in KSEG0"},
      {"entry outside payload warns", with([](ExeSpec& s) { s.entry = 0x80001000; }), true,
       "Warning: Entry point 0x80001000 is outside loaded range [0x80010000, 0x80011000). This may indicate "
       "overlay-based loading."},
      {"one byte too long", with([](ExeSpec& s) { s.extra_bytes = 1; }), false,
       "File size mismatch: header specifies 6144 bytes total (2048 + 4096), got 6145"},
      {"one byte short", with([](ExeSpec& s) { s.extra_bytes = -1; }), false,
       "File size mismatch: header specifies 6144 bytes total (2048 + 4096), got 6143"},
      {"bss after payload", with([](ExeSpec& s) { s.bss_address = 0x80011000; s.bss_size = 0x100; }), true, ""},
      {"bss before payload", with([](ExeSpec& s) { s.bss_address = 0x8000F000; s.bss_size = 0x100; }), false,
       "BSS section [0x8000F000, 0x8000F100) begins before code [0x80010000, 0x80011000)"},
      {"bss over data", with([](ExeSpec& s) { s.bss_address = 0x80010800; s.bss_size = 0x10; }), false,
       "BSS section [0x80010800, 0x80010810) overlaps non-zero code/data [0x80010000, 0x80011000)"},
      {"bss over zeros", with([](ExeSpec& s) { s.bss_address = 0x80010800; s.bss_size = 0x10; s.fill = 0; }), true, ""},
  };
  for (const auto& c : cases) {
    std::string error;
    auto exe = PS1ExeParser::parse_buffer(make_exe(c.spec), error);
    EXPECT_EQ(exe.has_value(), c.ok) << c.name;
    EXPECT_EQ(error, c.message) << c.name;
  }
}

TEST(PS1ExeParser, TextSizeLimits) {
  std::string error;
  std::vector<uint8_t> b = make_exe(ExeSpec{});
  config_test::put32(b, 0x1C, 0);
  EXPECT_FALSE(PS1ExeParser::parse_buffer(b, error));
  EXPECT_EQ(error, "Invalid file size: 0 bytes");
  config_test::put32(b, 0x1C, 0x200001);
  EXPECT_FALSE(PS1ExeParser::parse_buffer(b, error));
  EXPECT_EQ(error, "Suspicious file size: 2097153 bytes (> 2MB). PS1 only has 2MB RAM");
}

TEST(PS1ExeParser, NormalisedHeaderWords) {
  ExeSpec s;
  s.load = 0x00010000;
  s.entry = 0x00010010;
  s.stack_base = 0x001FFFF0;
  s.saved_sp = 0;
  std::string error;
  auto exe = PS1ExeParser::parse_buffer(make_exe(s), error);
  ASSERT_TRUE(exe);
  EXPECT_EQ(exe->header.load_address, 0x80010000u);
  EXPECT_EQ(exe->header.entry_pc, 0x80010010u);
  EXPECT_EQ(exe->header.stack_base, 0x801FFFF0u);
  EXPECT_EQ(exe->header.saved_sp, 0u);
  EXPECT_EQ(exe->payload.size(), 0x1000u);
  EXPECT_EQ(exe->payload[0], 0x11);
}

TEST(PS1ExeParser, FileSizesAreCheckedBeforeReading) {
  auto dir = test_support::temp_dir();
  std::string error;
  EXPECT_FALSE(PS1ExeParser::parse_file(dir / "none.exe", error));
  EXPECT_EQ(error, "Failed to open file: " + (dir / "none.exe").string());

  ExeSpec s;
  s.text_size = 4;
  std::vector<uint8_t> exact = make_exe(s);
  ASSERT_EQ(exact.size(), 2052u);
  config_test::write_bytes(dir / "exact.exe", exact);
  EXPECT_TRUE(PS1ExeParser::parse_file(dir / "exact.exe", error)) << error;

  std::vector<uint8_t> short_file(exact.begin(), exact.end() - 1);
  config_test::write_bytes(dir / "short.exe", short_file);
  EXPECT_FALSE(PS1ExeParser::parse_file(dir / "short.exe", error));
  EXPECT_EQ(error, "File too small: 2051 bytes (minimum 2052 bytes)");
  EXPECT_FALSE(PS1ExeParser::parse_buffer(short_file, error));
  EXPECT_EQ(error, "Buffer too small: 2051 bytes (minimum 2052 bytes)");

  // A huge file whose header claims a small payload is refused from the
  // header alone (the payload is never read).
  s.text_size = 0x1000;
  std::vector<uint8_t> head = make_exe(s);
  config_test::write_bytes(dir / "huge.exe", head);
  std::filesystem::resize_file(dir / "huge.exe", uint64_t(1) << 32);
  EXPECT_FALSE(PS1ExeParser::parse_file(dir / "huge.exe", error));
  EXPECT_EQ(error, "File size mismatch: header specifies 6144 bytes total (2048 + 4096), got 4294967296");

  EXPECT_FALSE(PS1ExeParser::parse_file(dir, error));
  EXPECT_EQ(error, "Failed to open file: " + dir.string());

  // The executable a game.toml names is looked at to fill in its header
  // facts: a FIFO or device there must not block the load.
  ASSERT_EQ(::mkfifo((dir / "fifo.exe").c_str(), 0644), 0);
  for (const std::filesystem::path& p : {dir / "fifo.exe", std::filesystem::path("/dev/zero")}) {
    EXPECT_FALSE(PS1ExeParser::parse_file(p, error));
    EXPECT_EQ(error, "Failed to open file: " + p.string());
  }
}

TEST(PS1ExeParser, StaticAnalysisBound) {
  ExeSpec s;
  s.text_size = 0x3000;
  s.entry = 0x80010000;
  std::string error;
  auto parsed = PS1ExeParser::parse_buffer(make_exe(s), error);
  ASSERT_TRUE(parsed);
  struct Case {
    uint32_t bound;
    bool ok;
    uint32_t text_after;
    std::string message;
  } cases[] = {
      {0, false, 0x3000, "game.text_size must be nonzero"},
      {0x1002, false, 0x3000, "game.text_size 0x1002 is not instruction-aligned"},
      {0x200000, false, 0x3000, "game.text_size 0x200000 extends past PS1 RAM"},
      {0x3000, true, 0x3000, ""},
      {0x4000, false, 0x3000, "game.text_size 0x4000 exceeds PS-X EXE size 0x3000 and is not its canonical page-rounded reservation"},
      {0x1004, false, 0x3000, "truncated game.text_size 0x1004 must be 4 KiB page-aligned"},
      {0x1000, true, 0x1000, ""},
  };
  for (const auto& c : cases) {
    Tessarin::PS1Executable exe = *parsed;
    error.clear();
    EXPECT_EQ(apply_static_analysis_bound(exe, c.bound, error), c.ok) << std::hex << c.bound;
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(exe.header.text_size, c.text_after);
    EXPECT_EQ(exe.payload.size(), c.text_after);
  }
  // The page-rounded reservation of an odd size is accepted unchanged.
  s.text_size = 0x2804;
  auto odd = PS1ExeParser::parse_buffer(make_exe(s), error);
  ASSERT_TRUE(odd);
  EXPECT_TRUE(apply_static_analysis_bound(*odd, 0x3000, error));
  EXPECT_EQ(odd->header.text_size, 0x2804u);
  // A bound that cuts the entry point out.
  s.text_size = 0x3000;
  s.entry = 0x80012000;
  auto far = PS1ExeParser::parse_buffer(make_exe(s), error);
  ASSERT_TRUE(far);
  EXPECT_FALSE(apply_static_analysis_bound(*far, 0x1000, error));
  EXPECT_EQ(error, "game.text_size 0x1000 excludes entry_pc 0x80012000");
}

}  // namespace
