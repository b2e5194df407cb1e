// The text every TOML reader gets: files that are not well-formed UTF-8 are
// refused with the line named (a bad byte inside a literal string made the
// TOML library read past its buffer), well-formed ones are read.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "config/config_loader.h"
#include "config/game_options.h"
#include "config/toml_access.h"
#include "tests/config/config_test_util.h"

namespace fs = std::filesystem;
using namespace TessarinV4;
using config_test::write_text;

namespace {

struct BadText {
  const char* name;
  std::string text;
  int line;  // the line the message names
};

// The message parse_file refuses the text with ("" when it reads it).
std::string refusal(const std::string& text) {
  const fs::path p = test_support::temp_dir() / "file.toml";
  write_text(p, text);
  try {
    toml_access::parse_file(p);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(TomlText, IllFormedUtf8IsRefusedWithItsLine) {
  const BadText cases[] = {
      // The fuzzer's finding, minimised: one byte in a literal string.
      {"0xFF in a literal string", "a = '\xff'\n", 1},
      {"in a multi-line literal string", "a = 1\nb = '''\n\xfe'''\n", 3},
      {"in a basic string", "a = \"\xc0\xaf\"\n", 1},
      {"in a comment", "# caf\xe9\na = 1\n", 1},
      {"a lone continuation byte", "a = 1\n\nb = '\x80'\n", 3},
      {"a sequence cut by the end of the file", "a = '\xe2\x82", 1},
      {"an overlong form", "a = '\xe0\x80\xaf'\n", 1},
      {"a surrogate", "a = '\xed\xa0\x80'\n", 1},
      {"past U+10FFFF", "a = '\xf4\x90\x80\x80'\n", 1},
      {"a sequence cut by the next character", "a = '\xf0\x9f\x98'\n", 1},
  };
  for (const BadText& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string why = refusal(c.text);
    EXPECT_NE(why.find("line " + std::to_string(c.line) + ": text that is not UTF-8"), std::string::npos) << why;
  }
}

TEST(TomlText, WellFormedUtf8IsRead) {
  const fs::path p = test_support::temp_dir() / "file.toml";
  // Two, three and four bytes per character, a byte order mark in front.
  write_text(p, "\xef\xbb\xbf# \xc3\xa9t\xc3\xa9\na = 'caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80'\nb = \"\xf4\x8f\xbf\xbf\"\n");
  const toml::value v = toml_access::parse_file(p);
  EXPECT_EQ(toml::find<std::string>(v, "a"), "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80");
  EXPECT_EQ(toml::find<std::string>(v, "b"), "\xf4\x8f\xbf\xbf");
}

// Each reader passes the refusal on in its own way.
TEST(TomlText, EveryReaderRefusesIllFormedText) {
  const fs::path dir = test_support::temp_dir();
  const std::string bad = "[game]\nname = '\xff'\n";
  write_text(dir / "game.toml", bad);
  EXPECT_THROW(load_game_config(dir / "game.toml"), std::runtime_error);
  write_text(dir / "bios.toml", "[program]\nname = '\xff'\n");
  EXPECT_THROW(load_bios_config(dir / "bios.toml"), std::runtime_error);
  write_text(dir / "game_options.toml", "[[option]]\nname = '\xff'\n");
  EXPECT_THROW(load_game_options(dir / "game_options.toml"), std::runtime_error);
  // settings.toml is set aside as a file that does not parse.
  write_text(dir / "settings.toml", "[video]\nrenderer = '\xff'\n");
  EXPECT_TRUE(load_user_settings(dir / "settings.toml").parse_failed);
}

}  // namespace
