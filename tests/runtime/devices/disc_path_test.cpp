// Disc path resolution: which file to mount, which holds the data track, and
// the sentence that explains a substitution.
#include <gtest/gtest.h>

#include <fstream>

#include "runtime/devices/disc_path.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;
using TessarinV4::resolve_disc_path;

namespace {

void touch(const fs::path& p, const std::string& s = "x") {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}

const std::string kTwoTracks =
    "FILE \"game.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
    "FILE \"game2.bin\" BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n";

struct PathCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // relative path, content
  std::string chosen;
  std::string mount, data;  // relative; empty = the chosen path itself
  bool used_cue, redirected, fell_back;
  std::string message;  // empty = no message
};

TEST(DiscPath, ResolutionTable) {
  const std::vector<PathCase> cases = {
      {"chd untouched", {{"g.chd", "x"}}, "g.chd", "", "", false, false, false, ""},
      {"no extension untouched", {{"game", "x"}}, "game", "", "", false, false, false, ""},
      {"usable cue", {{"game.cue", kTwoTracks}, {"game.bin", "x"}, {"game2.bin", "x"}}, "game.cue", "game.cue",
       "game.bin", true, false, false, ""},
      {"audio-only cue gives file 0",
       {{"a.cue", "FILE \"t1.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"}, {"t1.bin", "x"}}, "a.cue", "a.cue",
       "t1.bin", true, false, false, ""},
      {"bare bin redirected to its two-track cue",
       {{"game.cue", kTwoTracks}, {"game.bin", "x"}, {"game2.bin", "x"}}, "game.bin", "game.cue", "game.bin", true,
       true, false,
       "Mounting \"game.cue\" instead of \"game.bin\" so the disc's 2 tracks (including CD audio) are available."},
      {"upper-case extensions",
       {{"g.CUE", "FILE \"G.BIN\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"}, {"G.BIN", "x"}}, "G.BIN",
       "g.CUE", "G.BIN", true, true, false, ""},
      {"bare bin found through another sheet's name",
       {{"other.cue", kTwoTracks}, {"game.bin", "x"}, {"game2.bin", "x"}}, "game2.bin", "other.cue", "game.bin", true,
       true, false,
       "Mounting \"other.cue\" instead of \"game2.bin\" so the disc's 2 tracks (including CD audio) are available."},
      {"single-track cue redirect has no message",
       {{"g.cue", "FILE \"g.img\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"}, {"g.img", "x"}}, "g.img",
       "g.cue", "g.img", true, true, false, ""},
      {"sheet with a missing audio file is not taken",
       {{"game.cue", kTwoTracks}, {"game.bin", "x"}}, "game.bin", "", "", false, false, false, ""},
      {"missing data file falls back to sibling image",
       {{"game.cue", "FILE \"gone.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"}, {"game.img", "x"}},
       "game.cue", "game.img", "game.img", false, false, true,
       "The cue sheet \"game.cue\" does not resolve to a usable BINARY payload; falling back to \"game.img\". CD audio "
       "tracks described by the cue will not be available."},
      {"missing data file falls back to existing audio file",
       {{"game.cue", kTwoTracks}, {"game2.bin", "x"}}, "game.cue", "game2.bin", "game2.bin", false, false, true,
       "The cue sheet \"game.cue\" does not resolve to a usable BINARY payload; falling back to \"game2.bin\". CD "
       "audio tracks described by the cue will not be available."},
      {"wave file, nothing next to it",
       {{"w.cue", "FILE \"w.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"}, {"w.wav", "x"}}, "w.cue", "", "", false,
       false, false,
       "The cue sheet \"w.cue\" references a non-BINARY track payload (WAVE/MP3), which has no fixed sector geometry "
       "and cannot be mounted."},
      {"missing sheet", {}, "none.cue", "", "", false, false, false, "The cue sheet \"none.cue\" could not be read."},
      {"sheet without FILE", {{"e.cue", "REM x\n"}}, "e.cue", "", "", false, false, false,
       "The cue sheet \"e.cue\" names no FILE."},
      {"two missing files listed",
       {{"m.cue", "FILE \"a b.bin\" BINARY\nFILE \"c.bin\" BINARY\n"}}, "m.cue", "", "", false, false, false,
       "The cue sheet \"m.cue\" references files that are not next to it: \"a b.bin\", \"c.bin\"."},
      {"car extension is an image",
       {{"x.cue", "FILE \"x.car\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"}, {"x.car", "x"}}, "x.car",
       "x.cue", "x.car", true, true, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = test_support::temp_dir();
    for (const auto& [rel, text] : c.files) touch(dir / rel, text);
    const auto r = resolve_disc_path(dir / c.chosen);
    EXPECT_EQ(r.requested, dir / c.chosen);
    EXPECT_EQ(r.mount_path, c.mount.empty() ? dir / c.chosen : dir / c.mount);
    EXPECT_EQ(r.data_path, c.data.empty() ? dir / c.chosen : dir / c.data);
    EXPECT_EQ(r.used_cue, c.used_cue);
    EXPECT_EQ(r.redirected_to_owning_cue, c.redirected);
    EXPECT_EQ(r.fell_back_to_image, c.fell_back);
    EXPECT_EQ(r.message, c.message);
  }
}

TEST(DiscPath, EmptyAndRelativePaths) {
  const auto r = resolve_disc_path("");
  EXPECT_TRUE(r.requested.empty());
  EXPECT_TRUE(r.mount_path.empty());
  EXPECT_TRUE(r.message.empty());
  const auto rel = resolve_disc_path("some/where.chd");
  EXPECT_TRUE(rel.requested.is_absolute());
  EXPECT_EQ(rel.mount_path, rel.requested);
}

}  // namespace
