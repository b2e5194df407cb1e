// The bounds every TOML reader checks before the TOML library runs: nesting
// that would overflow the library's recursion, lines and arrays long enough to
// make it crawl, and files too large to be configuration. Strings and comments
// hide nothing from the check and trip nothing in it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "config/config_loader.h"
#include "config/toml_bounds.h"
#include "config/game_options.h"
#include "tests/config/config_test_util.h"

namespace fs = std::filesystem;
using config_test::write_text;
using TessarinV4::toml_check_bounds;

namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string items(int n) {
  std::string out = "[\n";
  for (int i = 0; i < n; ++i) out += "  \"0x" + std::to_string(80010000 + i) + "\",\n";
  return out + "]";
}

// Nested arrays of depth n, also nested inline tables.
std::string arrays(int n) { return repeat("[", n) + repeat("]", n); }
std::string tables(int n) { return repeat("{a = ", n) + "1" + repeat("}", n); }

TEST(TomlBounds, AcceptsWhatConfigurationNeedsAndNamesWhatItRefuses) {
  struct Case {
    const char* name;
    std::string text;
    const char* refusal;  // empty: accepted
  };
  const Case cases[] = {
      {"plain document",
       "[game]\nname = \"x\"\n[[recompiler.patch]]\nid = \"p\"\n[widescreen.cull]\nsites = [\"0x1\", \"0x2\"]\n"
       "langs = [{code = \"en\", label = \"English\"}]\nmatrix = [[1, 2], [3, 4]]\n",
       ""},
      {"brackets in strings and comments do not count",
       "a = \"" + repeat("[", 200) + "\"\nb = '" + repeat("{", 200) + "'\n# " + repeat("[", 200) +
           "\nc = \"\"\"\n" + repeat("[", 200) + "\n\"\"\"\nd = '''" + repeat("{", 200) + "'''\ne = \"\\\"[[\"\n",
       ""},
      {"dots in values and quoted keys do not count",
       "a = [" + repeat("1.5, ", 100) + "2.5]\n\"" + repeat("x.", 100) + "\" = 1\nt = 1979-05-27T07:32:00.999Z\n", ""},
      {"16 levels", "a = " + arrays(15) + "\n", ""},
      {"17 levels of arrays", "a = " + arrays(17) + "\n", "line 1: arrays and inline tables nested more than 16 deep"},
      {"8000 levels of arrays", "x = 1\na = " + arrays(8000) + "\n",
       "line 2: arrays and inline tables nested more than 16 deep"},
      {"4000 levels of inline tables", "a = " + tables(4000) + "\n",
       "line 1: arrays and inline tables nested more than 16 deep"},
      {"nesting across lines", "a = [\n" + repeat("[\n", 70) + repeat("]\n", 70) + "]\n",
       "line 17: arrays and inline tables nested more than 16 deep"},
      {"nesting hidden behind four closing quotes", "a = [\"\"\"x\"\"\"\", " + arrays(100) + "]\n",
       "line 1: a multi-line string closed by more than three quotes"},
      {"a one-line string ends with its line", "a = \"open\n" + arrays(100) + "\n",
       "line 2: arrays and inline tables nested more than 16 deep"},
      {"a comment ends with its line", "# [\n" + std::string("a = ") + arrays(100) + "\n",
       "line 2: arrays and inline tables nested more than 16 deep"},
      {"long line", "a = [" + repeat("\"0x80010000\", ", 10000) + "]\n",
       "line 1 is 140006 bytes long; lines longer than 1024 bytes are not accepted"},
      {"long last line without a newline", "a = 1\nb = \"" + std::string(3000, 'x') + "\"",
       "line 2 is 3006 bytes long"},
      {"1024-byte line", "a = \"" + std::string(1024 - 6, 'x') + "\"\n", ""},
      {"1025-byte line", "a = \"" + std::string(1025 - 6, 'x') + "\"\n", "line 1 is 1025 bytes long"},
      {"4096 entries", "a = " + items(4096) + "\n", ""},
      {"4097 entries", "a = " + items(4097) + "\n", "an array or inline table of more than 4096 entries"},
      {"16-part key", repeat("k.", 15) + "k = 1\n", ""},
      {"17-part key", repeat("k.", 16) + "k = 1\n", "line 1: a key or table name of more than 16 dotted parts"},
      {"17-part table name", "[" + repeat("k.", 16) + "k]\nz = 1\n", "a key or table name of more than 16"},
      {"17-part key in an inline table", "a = {x = 1, " + repeat("k.", 16) + "k = 1}\n",
       "a key or table name of more than 16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = toml_check_bounds(c.text);
    if (std::string(c.refusal).empty()) {
      EXPECT_EQ(got, "");
    } else {
      EXPECT_NE(got.find(c.refusal), std::string::npos) << got;
    }
  }
}

// Every reader refuses such text with its path and the reason (and without
// crashing), and a settings file that breaks a bound is unparsable like any
// other broken one, so it is set aside.
TEST(TomlBounds, EveryReaderChecksBeforeParsing) {
  const fs::path dir = test_support::temp_dir();
  write_text(dir / ".git", "");
  const std::string nested = "a = " + arrays(8000) + "\n";
  const std::string game = "[game]\nname = \"T\"\nexe = \"x\"\nload_address = \"0x80010000\"\ntext_size = \"0x1000\"\n"
                           "[recompiler]\nseeds = \"s\"\n";
  struct Case {
    const char* name;
    std::string text;
    const char* why;
  };
  const Case cases[] = {
      {"nested", game + nested, "nested more than 16 deep"},
      {"long line", game + "[widescreen]\nsprite_tag_funcs = [" + repeat("\"0x80010000\", ", 1000) + "]\n",
       "lines longer than 1024 bytes"},
      {"large file", game + repeat("# padding line\n", 4000), "more than the 49152 accepted here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(dir / "game.toml", c.text);
    try {
      TessarinV4::load_game_config(dir / "game.toml");
      ADD_FAILURE() << "loaded";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find((dir / "game.toml").string()), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
    write_text(dir / "settings.toml", c.text);
    EXPECT_TRUE(TessarinV4::load_user_settings(dir / "settings.toml").parse_failed);
    write_text(dir / "game_options.toml", c.text);
    EXPECT_THROW(TessarinV4::load_game_options(dir / "game_options.toml"), std::runtime_error);
  }
  write_text(dir / "game.toml", game);
  EXPECT_NO_THROW(TessarinV4::load_game_config(dir / "game.toml"));
}

// A FIFO named as a configuration file must not block its reader.
TEST(TomlBounds, SpecialFilesAreRefusedWithoutBlocking) {
  const fs::path dir = test_support::temp_dir();
  ASSERT_EQ(::mkfifo((dir / "game.toml").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((dir / "settings.toml").c_str(), 0644), 0);
  try {
    TessarinV4::load_game_config(dir / "game.toml");
    ADD_FAILURE() << "loaded";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("it is a FIFO, not a regular file"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(TessarinV4::load_user_settings(dir / "settings.toml").parse_failed);
}

}  // namespace
