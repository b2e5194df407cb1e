// disctool over every kind of image, and its clear failure on damaged ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "tests/support/disc_fixtures.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;
using test_support::disc_chd;
using test_support::disc_set;
using test_support::run_command;

namespace {

std::string disctool() { return (test_support::binary_dir() / "tools" / "disctool").string(); }

struct ToolRun {
  int rc;
  std::string out;
};
ToolRun tool(std::vector<std::string> args) {
  args.insert(args.begin(), disctool());
  ToolRun r;
  r.rc = run_command(args, &r.out);
  return r;
}

TEST(Disctool, ListsReadsAndIdentifiesEveryKindOfImage) {
  const auto& s = disc_set();
  const auto files = test_support::test_iso_files();
  const std::string deep(files[4].bytes.begin(), files[4].bytes.end());
  std::string fingerprint;
  for (const fs::path& img : {s.cue, s.data_bin, s.iso, disc_chd(s.cue, "cdlz")}) {
    SCOPED_TRACE(img.filename().string());
    ToolRun r = tool({"info", img.string()});
    EXPECT_EQ(r.rc, 0) << r.out;
    EXPECT_NE(r.out.find("volume: TESSARIN_TEST"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("track 01:"), std::string::npos);

    r = tool({"ls", img.string(), "data/sub"});
    EXPECT_EQ(r.rc, 0);
    EXPECT_NE(r.out.find("DEEP.BIN"), std::string::npos) << r.out;

    const fs::path out = test_support::temp_dir() / "deep.bin";
    r = tool({"cat", img.string(), "DATA/SUB/DEEP.BIN;1", out.string()});
    EXPECT_EQ(r.rc, 0) << r.out;
    const auto got = test_support::read_file(out);
    EXPECT_EQ(std::string(got.begin(), got.end()), deep);

    r = tool({"identify", img.string()});
    EXPECT_EQ(r.rc, 0) << r.out;
    EXPECT_NE(r.out.find("serial=QRTV-51806"), std::string::npos) << r.out;
    const size_t f = r.out.find("fingerprint=");
    ASSERT_NE(f, std::string::npos);
    const std::string fp = r.out.substr(f + 12, 64);
    if (img != s.iso) {  // the ISO alone has no audio track
      if (fingerprint.empty()) fingerprint = fp;
      EXPECT_EQ(fp, fingerprint);
    }

    r = tool({"verify", img.string()});
    EXPECT_EQ(r.rc, 0) << r.out;
  }
  ToolRun r = tool({"toc", s.cue.string()});
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.out.rfind("tessarin-toc-v1\ntracks=2\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("fingerprint=" + fingerprint), std::string::npos);
  // A raw sector from the CHD equals the BIN's.
  const fs::path sec = test_support::temp_dir() / "s.bin";
  r = tool({"sector", disc_chd(s.cue, "cdfl").string(), std::to_string(s.data_sectors + 200), "--raw", sec.string()});
  EXPECT_EQ(r.rc, 0) << r.out;
  const auto audio = test_support::read_file(s.audio_bin);
  const auto one = test_support::read_file(sec);
  ASSERT_EQ(one.size(), 2352u);
  ASSERT_GE(audio.size(), size_t(201) * 2352);
  EXPECT_TRUE(std::equal(one.begin(), one.end(), audio.begin() + 200 * 2352));
}

TEST(Disctool, FailsClearlyOnDamagedImages) {
  const auto& s = disc_set();
  const fs::path dir = test_support::temp_dir();
  auto bytes = test_support::read_file(disc_chd(s.cue, "cdzl"));
  auto put = [&](const std::string& name, const std::vector<uint8_t>& b) {
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return (dir / name).string();
  };
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  auto half = bytes;
  half.resize(half.size() / 2);
  auto v4 = bytes;
  v4[15] = 4;
  auto bin = test_support::read_file(s.data_bin);
  bin.resize(10 * 2352 + 100);  // no volume descriptor left
  const std::vector<Case> cases = {
      {{"verify", put("half.chd", half)}, "error:"},
      {{"info", put("v4.chd", v4)}, "version 4"},
      {{"info", put("junk.chd", std::vector<uint8_t>(64, 1))}, "no CHD signature"},
      {{"ls", put("short.bin", bin)}, "no ISO 9660 file system"},
      {{"cat", s.cue.string(), "NOPE.TXT"}, "no such file"},
      {{"info", (dir / "missing.cue").string()}, "no such file"},
      {{"sector", s.iso.string(), "0", "--raw"}, "no raw form"},
  };
  for (const auto& c : cases) {
    const ToolRun r = tool(c.args);
    EXPECT_EQ(r.rc, 1) << c.args[1] << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args[1] << "\n" << r.out;
    EXPECT_NE(r.out.find("disctool: error:"), std::string::npos) << r.out;
  }
}

std::vector<uint8_t> bytes_of(const fs::path& p) { return test_support::read_file(p); }

void put_bytes(const fs::path& p, const std::vector<uint8_t>& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// An output that is one of the image's own files (by any name) is refused
// before anything is written, and a run that fails halfway leaves the old
// output file as it was.
TEST(Disctool, NeverOverwritesItsInputAndFailedRunsKeepTheOldOutput) {
  const auto& s = disc_set();
  const fs::path dir = test_support::temp_dir();
  for (const fs::path& f : {s.cue, s.data_bin, s.audio_bin, s.iso}) fs::copy_file(f, dir / f.filename());
  const fs::path cue = dir / s.cue.filename(), data = dir / s.data_bin.filename(), iso = dir / s.iso.filename();
  fs::create_symlink(data.filename(), dir / "alias.bin");
  fs::create_hard_link(iso, dir / "hard.iso");
  const auto data_before = bytes_of(data), cue_before = bytes_of(cue), iso_before = bytes_of(iso);
  const struct {
    std::vector<std::string> args;
    fs::path input;
  } cases[] = {
      {{"extract", cue.string(), data.string()}, data},
      {{"extract", cue.string(), cue.string()}, cue},
      {{"extract", cue.string(), (dir / "alias.bin").string()}, data},
      {{"cat", cue.string(), "DATA/SUB/DEEP.BIN;1", data.string()}, data},
      {{"sector", iso.string(), "16", (dir / "hard.iso").string()}, iso},
      {{"extract", (dir / "alias.bin").string(), data.string()}, dir / "alias.bin"},
  };
  for (const auto& c : cases) {
    const ToolRun r = tool(c.args);
    EXPECT_EQ(r.rc, 1) << r.out;
    EXPECT_NE(r.out.find("it is the same file as the input " + c.input.string()), std::string::npos) << r.out;
  }
  EXPECT_EQ(bytes_of(data), data_before);
  EXPECT_EQ(bytes_of(cue), cue_before);
  EXPECT_EQ(bytes_of(iso), iso_before);
  EXPECT_TRUE(fs::is_symlink(dir / "alias.bin"));

  // A truncated CHD fails partway through: the earlier output stays whole.
  auto cut = bytes_of(disc_chd(s.cue, "cdzl"));
  cut.resize(cut.size() / 2);
  put_bytes(dir / "cut.chd", cut);
  put_bytes(dir / "old.out", {'o', 'l', 'd'});
  const ToolRun r = tool({"extract", (dir / "cut.chd").string(), (dir / "old.out").string()});
  EXPECT_EQ(r.rc, 1) << r.out;
  EXPECT_EQ(bytes_of(dir / "old.out"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  // And a good run replaces it.
  EXPECT_EQ(tool({"extract", iso.string(), (dir / "old.out").string()}).rc, 0);
  EXPECT_EQ(bytes_of(dir / "old.out"), iso_before);
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// Offset of the directory record naming `name` in a 2048-byte image.
size_t record_of(const std::vector<uint8_t>& image, const std::string& name) {
  const auto it = std::search(image.begin(), image.end(), name.begin(), name.end());
  return it == image.end() ? 0 : size_t(it - image.begin()) - 33;
}

// A damaged directory claiming a huge file is refused at once (nothing of
// that size is allocated or read), and names from the image reach the
// terminal with their control characters escaped.
TEST(Disctool, DamagedDirectoriesNeitherExhaustMemoryNorReachTheTerminalRaw) {
  const auto& s = disc_set();
  const fs::path dir = test_support::temp_dir();
  auto image = bytes_of(s.iso);
  const size_t rec = record_of(image, "DEEP.BIN;1");
  ASSERT_GT(rec, 0u);
  for (int i = 0; i < 4; ++i) image[rec + 10 + i] = image[rec + 17 - i] = 0xFF;  // 4 GiB - 1, both byte orders
  put_bytes(dir / "huge.iso", image);
  const auto start = std::chrono::steady_clock::now();
  ToolRun r = tool({"cat", (dir / "huge.iso").string(), "DATA/SUB/DEEP.BIN;1", (dir / "out.bin").string()});
  EXPECT_EQ(r.rc, 1) << r.out;
  EXPECT_NE(r.out.find("is 4294967295 bytes from sector"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("past the end of the image"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir / "out.bin"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  image = bytes_of(s.iso);
  image[record_of(image, "DEEP.BIN;1") + 33] = 0x1B;  // ESC in place of the D
  put_bytes(dir / "escape.iso", image);
  r = tool({"ls", (dir / "escape.iso").string(), "DATA/SUB"});
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_NE(r.out.find("\\x1BEEP.BIN"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x1B'), std::string::npos) << "a raw escape reached the terminal";
}

}  // namespace
