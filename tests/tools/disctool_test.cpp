// disctool over every kind of image, and its clear failure on damaged ones.
#include <gtest/gtest.h>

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

}  // namespace
