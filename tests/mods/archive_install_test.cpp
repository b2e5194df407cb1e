// Package install from ZIP archives: archives written by common tools
// install; hostile ones are refused with their message and leave no staging
// folder or package behind.
#include <gtest/gtest.h>

#include "mods/mod_packages.h"
#include "platform/process.h"
#include "tests/mods/mod_test_files.h"
#include "tests/mods/zip_writer.h"
#include "tests/support/test_paths.h"

namespace {

using namespace TessarinV4;
using namespace mod_test_files;
namespace fs = std::filesystem;
using zip_writer::Entry;

const std::string kManifest =
    "format_version = 5\nid = \"pkg\"\nversion = \"1.0.0\"\nname = \"Package\"\n\n[[target]]\ngame_id = \"G\"\n"
    "\n[[feature]]\nid = \"f\"\nname = \"F\"\n";

struct ArchiveInstall : ::testing::Test {
  fs::path dir, root;
  ModPackageManager m;
  void SetUp() override {
    dir = test_support::temp_dir();
    root = dir / "mods";
    m.set_root(root);
  }
  // Nothing of an install is left: no staging folder, no package.
  void expect_nothing_left(const std::string& what) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root / ".staging", ec))
      ADD_FAILURE() << what << ": left " << e.path();
    EXPECT_FALSE(fs::exists(root / "packages" / "pkg")) << what;
    EXPECT_TRUE(m.catalog.empty()) << what;
  }
  bool install_bytes(const std::string& bytes, std::string* error, std::string* id = nullptr) {
    write_file(dir / "in.zip", bytes);
    std::string version;
    return m.install_archive(dir / "in.zip", id, &version, error);
  }
};

int run(const std::vector<std::string>& argv) {
  int code = -1, err = 0;
  return platform_run_program(argv, &code, &err) ? code : -1;
}

// Python's zipfile writing to a stream it cannot seek, so every entry has a
// data descriptor (flag bit 3), with names that use "\" as separator.
const char* kPythonWriter = R"(
import io, sys, zipfile
class Unseekable(io.RawIOBase):
    def __init__(self, f): self.f = f
    def writable(self): return True
    def seekable(self): return False
    def write(self, b): return self.f.write(b)
src, out = sys.argv[1], sys.argv[2]
with open(out, 'wb') as f, zipfile.ZipFile(Unseekable(f), 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('manifest.toml', open(src + '/manifest.toml', 'rb').read())
    z.writestr('data\\readme.txt', open(src + '/data/readme.txt', 'rb').read())
    z.writestr('data\\big.bin', open(src + '/data/big.bin', 'rb').read())
)";

TEST_F(ArchiveInstall, ArchivesOfCommonToolsInstall) {
  const fs::path src = dir / "src";
  write_file(src / "manifest.toml", kManifest);
  write_file(src / "data" / "readme.txt", "hello\n");
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i % 97) + "\n";
  write_file(src / "data" / "big.bin", big);
  const std::string zip = (dir / "a.zip").string();
  struct Case {
    const char* name;
    std::vector<std::string> argv;
  } cases[] = {
      {"Info-ZIP deflate", {"/usr/bin/env", "-C", src.string(), "/usr/bin/zip", "-q", "-r", zip, "."}},
      {"Info-ZIP stored", {"/usr/bin/env", "-C", src.string(), "/usr/bin/zip", "-q", "-r", "-0", zip, "."}},
      {"Info-ZIP ZIP64 records", {"/usr/bin/env", "-C", src.string(), "/usr/bin/zip", "-q", "-r", "-fz", zip, "."}},
      {"Python data descriptors", {"/usr/bin/python3", "-c", kPythonWriter, src.string(), zip}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root);
    fs::remove(zip);
    m.set_root(root);
    m.selections["other"].enabled = true;
    ASSERT_EQ(run(c.argv), 0);
    std::string id, version, error = "untouched";
    ASSERT_TRUE(m.install_archive(zip, &id, &version, &error)) << error;
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(id, "pkg");
    EXPECT_EQ(version, "1.0.0");
    const fs::path dest = root / "packages" / "pkg" / "1.0.0";
    EXPECT_EQ(slurp(dest / "data" / "readme.txt"), "hello\n");
    EXPECT_EQ(slurp(dest / "data" / "big.bin"), big);
    ASSERT_EQ(m.catalog["pkg"].count("1.0.0"), 1u);
    EXPECT_EQ(m.catalog["pkg"]["1.0.0"].directory, dest);
    EXPECT_EQ(m.selections.size(), 1u) << "selections are not changed";
    EXPECT_TRUE(fs::is_empty(root / ".staging"));
    EXPECT_FALSE(fs::exists(root / "state.toml"));
  }
}

TEST_F(ArchiveInstall, HostileArchivesAreRefused) {
  const Entry manifest{"manifest.toml", kManifest};
  auto with = [&](Entry e) { return zip_writer::build({manifest, e}); };
  Entry overlapping{"b.bin", "payload"};
  overlapping.local_offset = 0;  // the manifest's local header again
  Entry larger{"a.bin", std::string(1000, 'a')};
  larger.uncompressed_size = 1001;
  Entry smaller{"a.bin", std::string(1000, 'a')};
  smaller.uncompressed_size = 999;
  Entry stored_lie{"a.bin", "abc", false};
  stored_lie.compressed_size = 2;
  Entry bad_crc{"a.bin", "abc", false};
  bad_crc.crc = 0x12345678;
  Entry past_end{"a.bin", "abc", false};
  past_end.compressed_size = past_end.uncompressed_size = 0x0F000000;
  Entry local_past_end{"a.bin", "abc"};
  local_past_end.local_offset = 0xFFFFFFF0;
  Entry encrypted{"a.bin", "abc"};
  encrypted.flags = 1;
  Entry method12{"a.bin", "abc"};
  method12.method_override = 12;
  Entry zip64{"a.bin", "abc"};
  zip64.compressed_size = zip64.uncompressed_size = 0xFFFFFFFF;
  std::vector<Entry> many(4097, Entry{"x.bin", ""});
  many[0] = manifest;
  const std::string good = zip_writer::build({manifest});
  struct Case {
    const char* name;
    std::string archive;
    std::string error;
  } cases[] = {
      {"21 bytes", std::string(21, 'P'), "not a ZIP archive"},
      {"no end record", std::string(100, 'P'), "ZIP end record is missing"},
      {"end record behind the longest comment", good + std::string(1, 'x'), ""},
      {"traversal", with({"../evil.bin", "x"}), "unsafe ZIP path: ../evil.bin"},
      {"traversal with backslashes", with({"data\\..\\..\\evil.bin", "x"}), "unsafe ZIP path: data/../../evil.bin"},
      {"absolute", with({"/etc/x", "x"}), "unsafe ZIP path: /etc/x"},
      {"drive letter", with({"C:x", "x"}), "unsafe ZIP path: C:x"},
      {"NUL in a name", with({std::string("a\0b", 3), "x"}), "unsafe ZIP path: a\\x00b"},
      {"line feed in a refused name", with({"../a\nb", "x"}), "unsafe ZIP path: ../a\\x0Ab"},
      {"line feed in a name", with({"a\nb", "x"}), "unsafe ZIP path: a\\x0Ab"},
      {"escape in a name", with({"a\x1B[2Jb", "x"}), "unsafe ZIP path: a\\x1B[2Jb"},
      {"tab in a name", with({"a\tb", "x"}), "unsafe ZIP path: a\\x09b"},
      {"DEL in a name", with({"a\x7F", "x"}), "unsafe ZIP path: a\\x7F"},
      {"a second manifest", zip_writer::build({manifest, {"manifest.toml", "format_version = 9\n"}}),
       "duplicate ZIP entry: manifest.toml"},
      {"a second manifest after normalisation", zip_writer::build({manifest, {"./x/../manifest.toml", "x"}}),
       "duplicate ZIP entry: ./x/../manifest.toml"},
      {"one name with both separators", zip_writer::build({manifest, {"data/a.bin", "x"}, {"data\\a.bin", "y"}}),
       "duplicate ZIP entry: data/a.bin"},
      {"a file and a folder of one name", zip_writer::build({manifest, {"data", "x"}, {"data/", ""}}),
       "duplicate ZIP entry: data/"},
      {"overlapping entries", with(overlapping), "ZIP entries overlap"},
      {"more bytes than declared", with(smaller), "cannot inflate ZIP entry: a.bin"},
      {"fewer bytes than declared", with(larger), "cannot inflate ZIP entry: a.bin"},
      {"stored sizes differ", with(stored_lie), "stored ZIP entry has inconsistent size"},
      {"bad CRC", with(bad_crc), "ZIP entry checksum failed: a.bin"},
      {"payload past the end", with(past_end), "ZIP entry payload is invalid"},
      {"local header past the end", with(local_past_end), "ZIP local entry is invalid"},
      {"encrypted", with(encrypted), "encrypted ZIP entries are not supported"},
      {"method 12", with(method12), "ZIP compression method is not supported"},
      {"ZIP64 sizes", with(zip64), "expanded archive exceeds the size limit"},
      {"4097 entries", zip_writer::build(many), "ZIP central directory is invalid"},
      {"no entries", zip_writer::build({}), "archive root does not contain manifest.toml"},
      {"manifest in a subfolder", zip_writer::build({{"sub/manifest.toml", kManifest}}),
       "archive root does not contain manifest.toml"},
      {"version naming another folder",
       zip_writer::build({{"manifest.toml", std::string(kManifest).replace(kManifest.find("1.0.0"), 5,
                                                                           "1.0.0-/../../../escaped")}}),
       "unsafe package version: 1.0.0-/../../../escaped"},
      {"manifest refused", zip_writer::build({{"manifest.toml", "format_version = 9\n"}}), "manifest.toml: "},
  };
  // The end record is found up to the longest comment before the end.
  const std::string longest = zip_writer::build({manifest}, std::string(65535, 'c'));
  std::string error;
  ASSERT_TRUE(install_bytes(longest, &error)) << error;
  fs::remove_all(root);
  m.catalog.clear();
  std::string beyond = longest;
  beyond.push_back('x');  // the record is one byte further from the end
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = std::string(c.name) == "end record behind the longest comment" ? beyond : c.archive;
    const std::string expected = c.error.empty() ? "ZIP end record is missing" : c.error;
    error.clear();
    EXPECT_FALSE(install_bytes(bytes, &error));
    if (expected == "manifest.toml: ")
      EXPECT_NE(error.find(expected), std::string::npos) << error;
    else
      EXPECT_EQ(error, expected);
    expect_nothing_left(c.name);
    EXPECT_FALSE(fs::exists(dir / "escaped")) << c.name;
  }
}

TEST_F(ArchiveInstall, AnInstalledVersionOrALeftoverStagingFolderIsNotTouched) {
  const std::string archive = zip_writer::build({{"manifest.toml", kManifest}, {"a.bin", "new"}});
  write_file(root / "packages" / "pkg" / "1.0.0" / "a.bin", "old");
  std::string error;
  EXPECT_FALSE(install_bytes(archive, &error));
  EXPECT_EQ(error, "package version is already installed");
  EXPECT_EQ(slurp(root / "packages" / "pkg" / "1.0.0" / "a.bin"), "old");
  EXPECT_TRUE(fs::is_empty(root / ".staging"));

  fs::remove_all(root / "packages");
  const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(archive.data()), uInt(archive.size())));
  const fs::path leftover = root / ".staging" / ("install-" + std::to_string(crc));
  write_file(leftover / "x", "partial");
  EXPECT_FALSE(install_bytes(archive, &error));
  EXPECT_EQ(error, "install staging path already exists; remove " + leftover.string());
  EXPECT_EQ(slurp(leftover / "x"), "partial");
  EXPECT_FALSE(fs::exists(root / "packages" / "pkg"));
}

TEST_F(ArchiveInstall, AnInstalledPackageResolvesInTheSameProcess) {
  const std::string patch = "VCDIFF patch bytes";
  const std::string manifest =
      "format_version = 2\nid = \"pkg\"\nversion = \"1.0.0\"\nname = \"P\"\n\n[[target]]\ngame_id = \"G\"\n"
      "\n[[derived_disc]]\npatch = \"game.vcdiff\"\npatch_sha256 = \"" + fingerprint_text(patch) +
      "\"\noutput_size = 4\noutput_sha256 = \"" + std::string(64, 'a') + "\"\n";
  std::string error;
  ASSERT_TRUE(install_bytes(zip_writer::build({{"manifest.toml", manifest}, {"game.vcdiff", patch}}), &error)) << error;
  ASSERT_TRUE(m.set_enabled("pkg", true, &error)) << error;
  const ModResolution plan = m.resolve("G", "", "");
  ASSERT_TRUE(plan.ok) << (plan.errors.empty() ? "" : plan.errors[0]);
  ASSERT_EQ(plan.derived_discs.size(), 1u);
  EXPECT_EQ(plan.derived_discs[0].patch, root / "packages" / "pkg" / "1.0.0" / "game.vcdiff");
  EXPECT_EQ(slurp(plan.derived_discs[0].patch), patch);
}

TEST(Inflate, ExactSizeOnly) {
  const std::string data(5000, 'z');
  const std::string packed = zip_writer::raw_deflate(data);
  const auto* p = reinterpret_cast<const uint8_t*>(packed.data());
  std::vector<uint8_t> out;
  EXPECT_TRUE(inflate_deflate(p, packed.size(), 5000, out));
  EXPECT_EQ(std::string(out.begin(), out.end()), data);
  EXPECT_FALSE(inflate_deflate(p, packed.size(), 4999, out));
  EXPECT_FALSE(inflate_deflate(p, packed.size(), 5001, out));
  EXPECT_FALSE(inflate_deflate(p, packed.size() - 1, 5000, out)) << "a stream cut short";
  const uint8_t type3[] = {0x07};
  EXPECT_FALSE(inflate_deflate(type3, 1, 0, out));
  const std::string empty = zip_writer::raw_deflate("");
  EXPECT_TRUE(inflate_deflate(reinterpret_cast<const uint8_t*>(empty.data()), empty.size(), 0, out));
  EXPECT_TRUE(out.empty());
}

}  // namespace
