// CUE sheet parsing: keywords, names, positions, and what counts as a FILE line.
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "runtime/devices/cue_sheet.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;
using TessarinV4::CueSheet;
using TessarinV4::parse_cue_sheet;

namespace {

void write(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

struct TrackWant {
  int number;
  bool audio;
  uint64_t file;
  int index01, index00;
  bool has00;
  int pregap;
};

struct SheetCase {
  const char* name;
  std::string text;
  std::vector<std::string> names;          // FILE names in order
  std::vector<bool> binary;
  std::vector<TrackWant> tracks;
};

TEST(CueSheet, ParsesTable) {
  const std::vector<SheetCase> cases = {
      {"basic lower case", "file \"My Game (Track 1).bin\" binary\n  track 01 mode2/2352\n    index 01 00:00:00\n",
       {"My Game (Track 1).bin"}, {true}, {{1, false, 0, 0, 0, false, 0}}},
      {"crlf, unquoted name, two files",
       "FILE a.bin BINARY\r\n TRACK 1 MODE2/2352\r\n INDEX 01 00:02:00\r\nFILE b.bin BINARY\r\n TRACK 2 AUDIO\r\n"
       " INDEX 00 01:00:00\r\n INDEX 01 01:02:00",
       {"a.bin", "b.bin"}, {true, true}, {{1, false, 0, 150, 0, false, 0}, {2, true, 1, 4650, 4500, true, 0}}},
      {"TITLE and REM that contain the word are not FILE lines; CDTEXTFILE is not either",
       "REM COMMENT \"see file x.bin\"\nTITLE \"PROFILE\"\nCDTEXTFILE \"x.cdt\"\nFILE \"g.bin\" BINARY\n"
       "TRACK 01 MODE2/2352\nINDEX 01 00:00:00\n",
       {"g.bin"}, {true}, {{1, false, 0, 0, 0, false, 0}}},
      {"byte-order mark before FILE", "\xEF\xBB\xBF" "FILE \"g.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n",
       {"g.bin"}, {true}, {{1, false, 0, 0, 0, false, 0}}},
      {"no type word, unclosed and empty quotes",
       "FILE \"w.wav\"\nFILE \"broken BINARY\nFILE \"\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", {"w.wav"}, {false},
       {{1, true, 0, 0, 0, false, 0}}},
      {"extra indexes ignored, index00 reset per track, track 0 and dropped track",
       "FILE \"g.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 00 00:00:00\nINDEX 01 00:02:00\nINDEX 02 00:03:00\n"
       "INDEX 01 00:04:00\nTRACK 02 AUDIO\nINDEX 01 00:10:00\nTRACK 00 AUDIO\nINDEX 01 00:20:00\n"
       "TRACK 03 AUDIO\nTRACK 04 AUDIO\nINDEX 01 00:30:00\n",
       {"g.bin"}, {true},
       {{1, false, 0, 150, 0, true, 0}, {2, true, 0, 750, 0, false, 0}, {4, true, 0, 2250, 0, false, 0}}},
      {"PREGAP is recorded for its track",
       "FILE \"g.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nPREGAP 00:02:00\n"
       "INDEX 01 00:10:00\n",
       {"g.bin"}, {true}, {{1, false, 0, 0, 0, false, 0}, {2, true, 0, 750, 0, false, 150}}},
  };
  const auto dir = test_support::temp_dir();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write(dir / "t.cue", c.text);
    const CueSheet cs = parse_cue_sheet(dir / "t.cue");
    ASSERT_TRUE(cs.ok);
    ASSERT_EQ(cs.files.size(), c.names.size());
    for (size_t i = 0; i < c.names.size(); i++) {
      EXPECT_EQ(cs.files[i].name, c.names[i]);
      EXPECT_EQ(cs.files[i].is_binary, c.binary[i]);
      EXPECT_FALSE(cs.files[i].exists);
    }
    ASSERT_EQ(cs.tracks.size(), c.tracks.size());
    for (size_t i = 0; i < c.tracks.size(); i++) {
      const auto& t = cs.tracks[i];
      const auto& w = c.tracks[i];
      EXPECT_EQ(t.number, w.number);
      EXPECT_EQ(t.audio, w.audio);
      EXPECT_EQ(t.file_index, w.file);
      EXPECT_EQ(t.index01, w.index01);
      EXPECT_EQ(t.index00, w.index00);
      EXPECT_EQ(t.has_index00, w.has00);
      EXPECT_EQ(t.pregap, w.pregap);
    }
  }
}

TEST(CueSheet, FilesMustBeRegularAndResolveCaseInsensitively) {
  const auto dir = test_support::temp_dir();
  fs::create_directories(dir / "sub");
  write(dir / "Game.BIN", "x");
  write(dir / "sub" / "t2.bin", "x");
  fs::create_directories(dir / "folder.bin");
  ASSERT_EQ(::mkfifo((dir / "pipe.bin").c_str(), 0600), 0);
  write(dir / "t.cue",
        "FILE \"game.bin\" BINARY\nFILE \"sub\\t2.bin\" BINARY\nFILE \"folder.bin\" BINARY\n"
        "FILE \"pipe.bin\" BINARY\nFILE \"missing.bin\" BINARY\n");
  const CueSheet cs = parse_cue_sheet(dir / "t.cue");
  ASSERT_EQ(cs.files.size(), 5u);
  EXPECT_TRUE(cs.files[0].exists);
  EXPECT_EQ(cs.files[0].path.filename(), "Game.BIN");
  EXPECT_TRUE(cs.files[1].exists);  // backslash separators
  EXPECT_FALSE(cs.files[2].exists);  // a directory
  EXPECT_FALSE(cs.files[3].exists);  // a FIFO would block a reader for ever
  EXPECT_FALSE(cs.files[4].exists);
  EXPECT_FALSE(cs.usable());

  write(dir / "ok.cue", "FILE \"game.bin\" BINARY\n");
  EXPECT_TRUE(parse_cue_sheet(dir / "ok.cue").usable());
  // A FIFO given as the sheet itself is not opened.
  EXPECT_FALSE(parse_cue_sheet(dir / "pipe.bin").ok);
  EXPECT_FALSE(parse_cue_sheet(dir / "none.cue").ok);
}

TEST(CueSheet, QueriesAndExtensions) {
  CueSheet cs;
  cs.ok = true;
  EXPECT_FALSE(cs.usable());
  EXPECT_FALSE(cs.has_non_binary_file());
  EXPECT_EQ(cs.data_file_index(), 0u);
  cs.files.resize(2);
  for (auto& f : cs.files) f.is_binary = f.exists = true;
  EXPECT_TRUE(cs.usable());
  cs.tracks.push_back({1, true, 0, 0, 0, false, "AUDIO", 0});
  EXPECT_EQ(cs.data_file_index(), 0u);
  cs.tracks.push_back({2, false, 1, 0, 0, false, "MODE2/2352", 0});
  EXPECT_EQ(cs.data_file_index(), 1u);
  cs.files[1].is_binary = false;
  EXPECT_TRUE(cs.has_non_binary_file());
  EXPECT_FALSE(cs.usable());

  EXPECT_TRUE(TessarinV4::path_has_extension_ci("a/GAME.CUE", ".cue"));
  EXPECT_TRUE(TessarinV4::path_has_extension_ci("x.Chd", ".chd"));
  EXPECT_FALSE(TessarinV4::path_has_extension_ci("game", ".cue"));
  EXPECT_FALSE(TessarinV4::path_has_extension_ci(".cue", ".cue"));
  EXPECT_FALSE(TessarinV4::path_has_extension_ci("game.cuex", ".cue"));
}

}  // namespace
