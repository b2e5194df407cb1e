// Image fingerprints, CUE data files, argument quoting and the derived disc
// built by the trusted xdelta3 decoder (the real one, and fake decoders that
// fail).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>

#include "mods/mod_derived_disc.h"
#include "mods/mod_packages.h"
#include "mods/mod_runtime.h"
#include "platform/crash_host.h"
#include "platform/process.h"
#include "tests/mods/mod_test_files.h"
#include "tests/support/core_machine.h"
#include "tests/support/test_paths.h"

namespace {

using namespace TessarinV4;
using namespace mod_test_files;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

std::string sha(const Bytes& b) { return fingerprint_bytes(b.data(), b.size()); }

TEST(CueDataFile, TheFirstUsableFileLineNamesIt) {
  const fs::path dir = test_support::temp_dir();
  struct Case {
    const char* name;
    std::string sheet;
    std::string file;  // empty: no source file
  } cases[] = {
      {"quoted with spaces", "REM x\n  file \"my disc.bin\" BINARY\nFILE \"other.bin\" BINARY\n", "my disc.bin"},
      {"unquoted ends at a blank", "\tFILE disc.bin\tBINARY\n", "disc.bin"},
      {"keyword without a blank", "FILEdisc.bin BINARY\n", "disc.bin"},
      {"absolute name", "FILE \"/abs/d.bin\" BINARY\n", "/abs/d.bin"},
      {"unclosed quotes only", "FILE \"a.bin BINARY\nFILE \"b.bin\n", ""},
      {"bare keyword", "FILE\nFILE   \n", ""},
      {"no file line", "TRACK 01 MODE2/2352\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir / "d.CUE", c.sheet);
    std::string error;
    const fs::path got = raw_image_path(dir / "d.CUE", error);
    if (c.file.empty()) {
      EXPECT_TRUE(got.empty());
      EXPECT_EQ(error, "disc CUE has no source file: " + (dir / "d.CUE").string());
    } else {
      EXPECT_EQ(got, (dir / c.file).lexically_normal());
    }
  }
  std::string error;
  EXPECT_TRUE(raw_image_path(dir / "missing.cue", error).empty());
  EXPECT_EQ(error, "cannot open disc CUE: " + (dir / "missing.cue").string());
  EXPECT_EQ(raw_image_path(dir / "plain.iso", error), dir / "plain.iso");
}

TEST(WindowsArgumentQuoting, BackslashesDoubleOnlyBeforeQuotesAndTheEnd) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"", u""},
      {u"C:\\dir\\file.bin", u"C:\\dir\\file.bin"},
      {u"a b", u"\"a b\""},
      {u"a b\\", u"\"a b\\\\\""},
      {u"a\\\\b c", u"\"a\\\\b c\""},
      {u"\"", u"\"\\\"\""},
      {u"x\\\"y", u"\"x\\\\\\\"y\""},
      {u"tab\there", u"\"tab\there\""},
      {u"v\vt", u"\"v\vt\""},
  };
  for (const auto& [in, out] : cases) EXPECT_TRUE(quote_windows_argument(in) == out);
}

TEST(ImageFingerprints, RangesFollowTheTargetSpace) {
  const fs::path dir = test_support::temp_dir();
  const Bytes image = raw_image(4);
  write_bytes(dir / "d.bin", image);
  write_file(dir / "d.cue", "FILE \"d.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
  write_bytes(dir / "empty.bin", {});
  auto span = [&](size_t from, size_t n) { return Bytes(image.begin() + from, image.begin() + from + n); };
  Bytes crossing = span(2352 + 24 + 2000, 48);
  const Bytes next = span(2 * 2352 + 24, 52);
  crossing.insert(crossing.end(), next.begin(), next.end());
  struct Case {
    const char* name;
    fs::path image;
    ModPatchTarget target;
    uint64_t offset, length;
    std::string sha;  // empty: the error below
    const char* error;
  } cases[] = {
      {"raw", dir / "d.bin", ModPatchTarget::disc_raw, 2350, 10, sha(span(2350, 10)), ""},
      {"user data skips the 304 bytes between sectors", dir / "d.bin", ModPatchTarget::disc_user, 2048 + 2000, 100,
       sha(crossing), ""},
      {"through a sheet", dir / "d.cue", ModPatchTarget::disc_user, 2048 + 2000, 100, sha(crossing), ""},
      {"zero length of an empty file", dir / "empty.bin", ModPatchTarget::disc_raw, 5, 0, sha({}), ""},
      {"past the end", dir / "d.bin", ModPatchTarget::disc_raw, 4 * 2352 - 4, 5, "",
       "overlay expected range exceeds stock image"},
      {"far past the end", dir / "d.bin", ModPatchTarget::disc_user, ~uint64_t(0) - 10, 5, "",
       "overlay expected range exceeds stock image"},
      {"missing", dir / "none.bin", ModPatchTarget::disc_raw, 0, 1, "",
       "cannot open stock image range: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string got = "untouched", error;
    const bool ok = sha256_disc_range(c.image, c.target, c.offset, c.length, got, error);
    EXPECT_EQ(ok, !c.sha.empty()) << error;
    if (ok) {
      EXPECT_EQ(got, c.sha);
    } else {
      EXPECT_EQ(got, "untouched");
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
  }
  std::string whole, error;
  ASSERT_TRUE(sha256_file(dir / "d.cue", whole, error)) << error;
  EXPECT_EQ(whole, sha(image)) << "a sheet's fingerprint is its data file's";
  EXPECT_TRUE(sha256_file(fs::path(), whole, error));
  EXPECT_EQ(whole, "");
  EXPECT_FALSE(sha256_file(dir / "none.bin", whole, error));
  EXPECT_EQ(error, "cannot fingerprint image: " + (dir / "none.bin").string());
}

// A device or FIFO is no image to hash (/dev/zero would never end, a FIFO
// would block), and the quit request (SIGTERM) ends a long hash. The quit
// handler is installed in a child only.
TEST(ImageFingerprints, DevicesFifosAndTheQuitRequestEndTheHash) {
  const fs::path dir = test_support::temp_dir();
  ASSERT_EQ(::mkfifo((dir / "fifo.bin").c_str(), 0600), 0);
  for (const fs::path& p : {fs::path("/dev/zero"), dir / "fifo.bin"}) {
    std::string got = "untouched", error;
    EXPECT_FALSE(sha256_file(p, got, error)) << p;
    EXPECT_EQ(error, "cannot fingerprint image: " + p.string());
  }
  // 4 GiB of holes: seconds of hashing unless the request ends it.
  const fs::path big = dir / "big.bin";
  { std::ofstream(big.string()).close(); }
  fs::resize_file(big, uint64_t(4) << 30);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform_install_quit_signals();
    std::raise(SIGTERM);
    std::string got, error;
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = sha256_file(big, got, error);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    const bool said = error == "fingerprinting interrupted by the quit request: " + big.string();
    ::_exit(!ok && said && ms < 1000 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// chdman from the stock BIN's sheet: its exit code, or -1 when it could not run.
int make_chd(const fs::path& cue, const fs::path& chd) {
  int code = -1, err = 0;
  if (!platform_run_program({"/usr/bin/chdman", "createcd", "-f", "-i", cue.string(), "-o", chd.string(), "-c",
                             "none"},
                            &code, &err))
    return -1;
  return code;
}

struct DerivedDisc : ::testing::Test {
  fs::path dir, root, stock;
  Bytes image, derived;
  std::string plan_id;
  void SetUp() override {
    test_support::reset_core();
    mod_runtime_state() = RuntimeMods();
    dir = test_support::temp_dir();
    root = dir / "mods";
    stock = dir / "stock.bin";
    image = raw_image(24);
    write_bytes(stock, image);
    derived = image;
    for (size_t i = 3000; i < 3100; ++i) derived[i] ^= 0x5A;
    derived.insert(derived.end(), 2352, 0x42);
    write_bytes(dir / "derived.bin", derived);
    const fs::path package = root / "packages" / "p" / "1.0.0";
    fs::create_directories(package);
    int code = -1, err = 0;
    ASSERT_TRUE(platform_run_program({"/usr/bin/xdelta3", "-e", "-f", "-s", stock.string(), (dir / "derived.bin").string(),
                                      (package / "game.vcdiff").string()},
                                     &code, &err))
        << "xdelta3 is not installed (scripts/dev.sh installs it): error " << err;
    ASSERT_EQ(code, 0);
    write_file(package / "manifest.toml",
               "format_version = 2\nid = \"p\"\nversion = \"1.0.0\"\nname = \"P\"\n\n[[target]]\ngame_id = \"G\"\n"
               "disc_sha256 = \"" + sha(image) + "\"\n\n[[derived_disc]]\npatch = \"game.vcdiff\"\npatch_sha256 = \"" +
                   sha256_of(package / "game.vcdiff") + "\"\noutput_size = " + std::to_string(derived.size()) +
                   "\noutput_sha256 = \"" + sha(derived) + "\"\n");
    write_file(root / "state.toml", "format_version = 2\n\n[[package]]\nid = \"p\"\nenabled = true\n");
    fs::create_symlink("/usr/bin/xdelta3", dir / "xdelta3");
  }
  void TearDown() override { mod_runtime_state() = RuntimeMods(); }
  static std::string sha256_of(const fs::path& p) {
    const std::string text = slurp(p);
    return fingerprint_text(text);
  }
  // Initialise and commit with the disc; stdout and the error text.
  bool commit(const fs::path& disc, std::string& why, std::string* out = nullptr) {
    testing::internal::CaptureStdout();
    const bool ok = mod_runtime_initialize(root, "G", 0x80010000, fs::path(), why) && mod_runtime_commit(disc, why);
    const std::string printed = testing::internal::GetCapturedStdout();
    if (out) *out = printed;
    return ok;
  }
  std::vector<std::string> cache_files() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root / "cache", ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(DerivedDisc, TheFirstCommitBuildsTheCacheAndTheNextReusesIt) {
  std::string why, out;
  ASSERT_TRUE(commit(stock, why, &out)) << why;
  const fs::path cache = mod_runtime_effective_disc_path();
  ASSERT_FALSE(cache.empty());
  EXPECT_EQ(cache, root / "cache" / (mod_runtime_fingerprint() + ".bin"));
  EXPECT_EQ(slurp(cache), std::string(derived.begin(), derived.end()));
  EXPECT_EQ(out, "tessarin: building derived disc for p...\ntessarin: cached derived disc " + cache.string() + "\n");
  EXPECT_EQ(cache_files(), std::vector<std::string>{cache.filename().string()}) << "no temporary is left";

  // The intact cache is used as it is.
  ASSERT_TRUE(commit(stock, why, &out)) << why;
  EXPECT_EQ(out, "");
  EXPECT_EQ(mod_runtime_effective_disc_path(), cache);
  // A cache file of the right size but other bytes (damaged, replaced), or of
  // another size, is not the disc the manifest describes: it is built again.
  for (const std::string& bad : {std::string(derived.size(), 'x'), std::string("short")}) {
    write_file(cache, bad);
    ASSERT_TRUE(commit(stock, why, &out)) << why;
    EXPECT_EQ(out, "tessarin: building derived disc for p...\ntessarin: cached derived disc " + cache.string() + "\n");
    EXPECT_EQ(mod_runtime_effective_disc_path(), cache);
    EXPECT_EQ(slurp(cache), std::string(derived.begin(), derived.end()));
  }
}

TEST_F(DerivedDisc, AChangedPatchFailsEvenWithACache) {
  std::string why;
  ASSERT_TRUE(commit(stock, why)) << why;
  std::ofstream(root / "packages" / "p" / "1.0.0" / "game.vcdiff", std::ios::app) << "x";
  EXPECT_FALSE(commit(stock, why));
  EXPECT_EQ(why, "p: derived-disc patch checksum failed");
}

TEST_F(DerivedDisc, FailingDecodersLeaveNoTemporary) {
  struct Case {
    const char* name;
    const char* script;  // empty: no decoder at the configured path
    std::string error;
  } cases[] = {
      {"exit 3", "#!/bin/sh\nfor a; do last=$a; done\necho partial > \"$last\"\nexit 3\n",
       "trusted xdelta3 decoder failed with exit code 3"},
      {"killed by a signal", "#!/bin/sh\nfor a; do last=$a; done\necho partial > \"$last\"\nkill -9 $$\n",
       "trusted xdelta3 decoder failed with exit code 137"},
      {"wrong size", "#!/bin/sh\nfor a; do last=$a; done\necho partial > \"$last\"\n",
       "p: derived disc has the wrong output size"},
      // Stopped while it runs, long before its 25 MiB (over two seconds) are written.
      {"growing past the size",
       "#!/bin/sh\nfor a; do last=$a; done\ni=0\nwhile [ $i -lt 400 ]; do head -c 65536 /dev/zero; sleep 0.005; "
       "i=$((i+1)); done > \"$last\"\n",
       "p: derived disc grows past its stated output size"},
      {"missing", "", "this mod needs the trusted xdelta3 decoder, but it is missing: "},
      {"not executable", "-", "cannot start trusted xdelta3 decoder (error 13)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path decoder = dir / (std::string("decoder-") + c.name);
    if (*c.script) {
      write_file(decoder, c.script);
      if (std::string(c.script) != "-") fs::permissions(decoder, fs::perms::owner_all);
    }
    test_support::ScopedEnv env("TESSARIN_XDELTA3", decoder.c_str());
    std::string why;
    EXPECT_FALSE(commit(stock, why));
    EXPECT_EQ(why.rfind(c.error, 0), 0u) << why;
    if (!*c.script) {
      EXPECT_EQ(why, c.error + decoder.string());
    }
    EXPECT_TRUE(fs::is_directory(root / "cache"));
    EXPECT_EQ(cache_files(), std::vector<std::string>{}) << "a temporary or a partial image was left";
    EXPECT_TRUE(mod_runtime_effective_disc_path().empty());
  }
}

TEST_F(DerivedDisc, ACompressedStockImageYieldsTheSameDisc) {
  write_file(dir / "stock.cue", "FILE \"stock.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
  if (!fs::exists("/usr/bin/chdman")) GTEST_SKIP() << "chdman is not installed (scripts/dev.sh installs mame-tools)";
  ASSERT_EQ(make_chd(dir / "stock.cue", dir / "stock.chd"), 0);
  std::string fingerprint, why;
  ASSERT_TRUE(sha256_file(dir / "stock.chd", fingerprint, why)) << why;
  EXPECT_EQ(fingerprint, sha(image)) << "a CHD's fingerprint is its raw sectors'";
  std::string range;
  ASSERT_TRUE(sha256_disc_range(dir / "stock.chd", ModPatchTarget::disc_user, 2048 + 2000, 100, range, why)) << why;
  std::string expected;
  ASSERT_TRUE(sha256_disc_range(stock, ModPatchTarget::disc_user, 2048 + 2000, 100, expected, why)) << why;
  EXPECT_EQ(range, expected);

  ASSERT_TRUE(commit(dir / "stock.chd", why)) << why;
  EXPECT_EQ(slurp(mod_runtime_effective_disc_path()), std::string(derived.begin(), derived.end()));
  EXPECT_EQ(cache_files().size(), 1u) << "the decoded CHD was not removed";
}

}  // namespace
