// The catalogue scan over packages/<id>/<version>, and state.toml.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>

#include "mods/mod_packages.h"
#include "platform/fs.h"
#include "tests/support/test_paths.h"
#include "tests/support/unprivileged.h"

namespace {

using namespace TessarinV4;
namespace fs = std::filesystem;

std::string manifest(const std::string& id, const std::string& version, const std::string& body = "") {
  return "format_version = 5\nid = \"" + id + "\"\nversion = \"" + version +
         "\"\nname = \"N\"\n\n[[target]]\ngame_id = \"QRTV-51806\"\n" + body;
}

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

std::string slurp(const fs::path& p) {
  const std::vector<uint8_t> bytes = test_support::read_file(p);
  return std::string(bytes.begin(), bytes.end());
}

const char* kFeatures = R"(
[[feature]]
id = "f"
name = "F"
default_enabled = true

[[feature]]
id = "g"
name = "G"

[[option]]
feature = "f"
id = "n"
label = "N"
type = "integer"
min = 0
max = 10
default = 0

[[resource]]
feature = "f"
id = "r"
label = "R"
)";

const char* kLegacy = R"(
[[option]]
id = "n"
label = "N"
type = "integer"
min = 0
max = 10
default = 0
)";

TEST(Catalogue, ScanKeepsValidVersionsAndSkipsTheRest) {
  const fs::path root = test_support::temp_dir();
  ModPackageManager m(root);
  std::string why = "untouched";
  EXPECT_TRUE(m.scan(&why)) << "no packages folder is no error";
  EXPECT_TRUE(m.catalog.empty());

  const fs::path packages = root / "packages";
  write(packages / "alpha" / "1.0.0" / "manifest.toml", manifest("alpha", "1.0.0"));
  write(packages / "alpha" / "1.10.0" / "manifest.toml", manifest("alpha", "1.10.0", kFeatures));
  write(packages / "alpha" / "2.0.0" / "manifest.toml", "format_version = \n");  // malformed: skipped
  fs::create_directories(packages / "alpha" / "3.0.0");                         // no manifest
  write(packages / "alpha" / "notes.txt", "a file in a package folder");
  write(packages / "README", "a file in the packages folder");
  write(packages / "beta" / "0.1.0" / "manifest.toml", manifest("beta", "0.1.0"));
  m.selections["kept"].enabled = true;
  ASSERT_TRUE(m.scan(&why)) << why;
  ASSERT_EQ(m.catalog.size(), 2u);
  ASSERT_EQ(m.catalog["alpha"].size(), 2u);
  const ModPackage& a = m.catalog["alpha"]["1.10.0"];
  EXPECT_EQ(a.directory, packages / "alpha" / "1.10.0");
  EXPECT_EQ(a.feature.size(), 2u);
  EXPECT_EQ(m.catalog["beta"].begin()->first, "0.1.0");
  EXPECT_EQ(m.selections.count("kept"), 1u) << "a scan keeps the selections";

  m.set_root(root / "other");
  EXPECT_TRUE(m.catalog.empty());
  EXPECT_TRUE(m.selections.empty());
  EXPECT_EQ(m.root, root / "other");
}

TEST(Catalogue, FolderNamesMustMatchTheManifest) {
  for (const char* wrong : {"id", "version"}) {
    const fs::path root = test_support::temp_dir();
    const fs::path bad = root / "packages" / "alpha" / "1.0.0" / "manifest.toml";
    write(bad, std::string(wrong) == "id" ? manifest("beta", "1.0.0") : manifest("alpha", "1.0.1"));
    ModPackageManager m(root);
    std::string why;
    EXPECT_FALSE(m.scan(&why));
    EXPECT_EQ(why, "package path does not match manifest id/version: " + bad.string()) << wrong;
  }

  const fs::path root = test_support::temp_dir();
  write(root / "packages", "not a folder");
  ModPackageManager m(root);
  std::string why;
  EXPECT_FALSE(m.scan(&why));
  EXPECT_EQ(why.rfind("cannot scan packages: ", 0), 0u) << why;
  EXPECT_GT(why.size(), std::string("cannot scan packages: ").size());
}

struct StateFile : ::testing::Test {
  fs::path root = test_support::temp_dir();
  ModPackageManager m{root};
  void SetUp() override {
    write(root / "packages" / "feat" / "1.0.0" / "manifest.toml", manifest("feat", "1.0.0", kFeatures));
    write(root / "packages" / "leg" / "1.0.0" / "manifest.toml", manifest("leg", "1.0.0", kLegacy));
    std::string why;
    ASSERT_TRUE(m.scan(&why)) << why;
    ASSERT_EQ(m.catalog.size(), 2u);
  }
  bool load_text(const std::string& text, std::string* why) {
    write(root / "state.toml", text);
    return m.load_state(why);
  }
};

TEST_F(StateFile, AbsentFileAndEmptySelections) {
  std::string why;
  m.selections["x"];
  EXPECT_TRUE(m.load_state(&why));
  EXPECT_TRUE(m.selections.empty());
  ASSERT_TRUE(m.save_state(&why)) << why;
  EXPECT_EQ(slurp(root / "state.toml"), "format_version = 2\n");
  EXPECT_FALSE(fs::exists(root / "state.toml.tmp"));
}

TEST_F(StateFile, WritesTheDocumentedLayout) {
  std::string why;
  ASSERT_TRUE(m.set_enabled("leg", true, &why)) << why;
  ASSERT_TRUE(m.set_option("leg", "n", "4", &why)) << why;
  ASSERT_TRUE(m.set_feature_option("feat", "f", "n", "7", &why)) << why;  // f's entry: enabled_set false
  ASSERT_TRUE(m.set_feature_enabled("feat", "g", true, &why)) << why;
  m.selections["gone"].version = "9.9.9";
  m.selections["gone"].enabled = true;  // not installed: no package-level keys
  m.selections["gone"].values["n"] = "1";
  ASSERT_TRUE(m.save_state(&why)) << why;
  EXPECT_EQ(slurp(root / "state.toml"),
            "format_version = 2\n"
            "\n[[package]]\nid = \"feat\"\n"
            "\n[[package]]\nid = \"gone\"\nversion = \"9.9.9\"\n"
            "\n[[package]]\nid = \"leg\"\nenabled = true\n[package.values]\n\"n\" = \"4\"\n"
            "\n[[feature]]\npackage_id = \"feat\"\nid = \"f\"\nenabled = true\n[feature.values]\n\"n\" = \"7\"\n"
            "\n[[feature]]\npackage_id = \"feat\"\nid = \"g\"\nenabled = true\n");

  ModPackageManager back(root);
  ASSERT_TRUE(back.scan(&why)) << why;
  ASSERT_TRUE(back.load_state(&why)) << why;
  EXPECT_TRUE(back.selections["feat"].features["f"].enabled_set) << "the default was written out";
  EXPECT_TRUE(back.feature_enabled("feat", "f"));
  EXPECT_EQ(back.feature_option_value("feat", "f", "n"), "7");
  EXPECT_TRUE(back.feature_enabled("leg", "legacy"));
  EXPECT_EQ(back.selections["gone"].version, "9.9.9");
  EXPECT_FALSE(back.selections["gone"].enabled);
}

TEST_F(StateFile, AwkwardTextsRoundTrip) {
  // Every byte from 1 to 127 and some UTF-8, in an id-keyed value, a
  // dotted option id and a resource path.
  std::string all;
  for (int c = 1; c < 128; ++c) all += char(c);
  all += "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xae";
  ModFeatureSelection f;
  f.enabled = true;
  f.enabled_set = true;
  f.values["a.b"] = all;
  f.values["q"] = "say \"hi\" \\ back\r\n";
  f.resources["r"] = "/tmp/x\ty\x01z\x7f/\"q\"\\w";
  m.selections["feat"].features["f"] = f;
  m.selections["feat"].version = all;  // never a valid version, but any text survives
  m.selections["leg"].values["n"] = "\x1b[0m";
  std::string why;
  ASSERT_TRUE(m.save_state(&why)) << why;
  const std::map<std::string, ModSelection> saved = m.selections;
  ASSERT_TRUE(m.load_state(&why)) << why << "\n" << slurp(root / "state.toml");
  ASSERT_EQ(m.selections.size(), saved.size());
  EXPECT_EQ(m.selections["feat"].version, all);
  EXPECT_EQ(m.selections["feat"].features["f"].values, f.values);
  EXPECT_EQ(m.selections["feat"].features["f"].resources, f.resources);
  EXPECT_EQ(m.selections["leg"].values, saved.at("leg").values) << "an installed legacy package keeps its values";
}

TEST_F(StateFile, ReadsLenientScalarsAndFormatOne) {
  std::string why;
  ASSERT_TRUE(load_text("format_version = 1\n[[package]]\nid = \"leg\"\nenabled = 1\nversion = 5\n"
                        "[package.values]\nb = true\nn = -12\ns = \"text\"\n"
                        "[[feature]]\npackage_id = \"feat\"\nid = \"f\"\nenabled = true\n",
                        &why))
      << why;
  ASSERT_EQ(m.selections.size(), 1u) << "format 1 ignores feature tables";
  const ModSelection& s = m.selections["leg"];
  EXPECT_FALSE(s.enabled) << "an integer enabled reads as false";
  EXPECT_EQ(s.version, "") << "a version of another type reads as empty";
  EXPECT_EQ(s.values, (std::map<std::string, std::string>{{"b", "true"}, {"n", "-12"}, {"s", "text"}}));

  ASSERT_TRUE(load_text("format_version = 2\n[[feature]]\npackage_id = \"new\"\nid = \"f\"\nenabled = false\n"
                        "[[package]]\nid = \"leg\"\nenabled = true\n"
                        "[[feature]]\npackage_id = \"leg\"\nid = \"x\"\nenabled = true\n",
                        &why))
      << why;
  EXPECT_FALSE(m.selections["new"].enabled);
  EXPECT_EQ(m.selections["new"].version, "");
  EXPECT_TRUE(m.selections["new"].features["f"].enabled_set);
  EXPECT_TRUE(m.selections["leg"].enabled);
  EXPECT_TRUE(m.selections["leg"].features["x"].enabled);
}

TEST_F(StateFile, RefusedFilesNameThePathAndTheReason) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;  // after "<path>: "; empty: only checked to be non-empty
  };
  const Case cases[] = {
      {"format3", "format_version = 3\n", "unsupported state format_version"},
      {"bad_id", "format_version = 2\n[[package]]\nid = \"Bad\"\n", "invalid state package id"},
      {"float_value", "format_version = 2\n[[package]]\nid = \"a\"\n[package.values]\nx = 1.5\n",
       "state option values must be scalar"},
      {"array_value", "format_version = 2\n[[package]]\nid = \"a\"\n[package.values]\nx = [1]\n",
       "state option values must be scalar"},
      {"feature_identity", "format_version = 2\n[[feature]]\npackage_id = \"a\"\nid = \"B\"\nenabled = true\n",
       "invalid state feature identity"},
      {"feature_value", "format_version = 2\n[[feature]]\npackage_id = \"a\"\nid = \"b\"\nenabled = true\n"
                        "[feature.values]\nx = 2020-01-01\n",
       "state feature option values must be scalar"},
      {"resource_id", "format_version = 2\n[[feature]]\npackage_id = \"a\"\nid = \"b\"\nenabled = true\n"
                      "[feature.resources]\nR = \"/x\"\n",
       "invalid state feature resource id"},
      {"resource_int", "format_version = 2\n[[feature]]\npackage_id = \"a\"\nid = \"b\"\nenabled = true\n"
                       "[feature.resources]\nr = 3\n",
       "state feature resource paths must be strings"},
      {"feature_no_enabled", "format_version = 2\n[[feature]]\npackage_id = \"a\"\nid = \"b\"\n", ""},
      {"no_format", "[[package]]\nid = \"a\"\n", ""},
      {"syntax", "format_version = = 2\n", ""},
      {"raw_control", "format_version = 2\n[[package]]\nid = \"a\"\nversion = \"x\x01y\"\n", ""},
      {"not_utf8", "format_version = 2\n[[package]]\nid = \"a\"\nversion = \"caf\xe9\"\n", ""},
  };
  const std::string prefix = (root / "state.toml").string() + ": ";
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(load_text(c.text, &why)) << c.name;
    ASSERT_EQ(why.rfind(prefix, 0), 0u) << c.name << ": " << why;
    if (*c.message)
      EXPECT_EQ(why.substr(prefix.size()), c.message) << c.name;
    else
      EXPECT_GT(why.size(), prefix.size()) << c.name;
    EXPECT_EQ(why.find('\n'), std::string::npos) << c.name << ": one line";
  }
}

TEST_F(StateFile, AFailedPublishKeepsTheOldFile) {
  std::string why;
  ASSERT_TRUE(m.set_enabled("leg", true, &why)) << why;
  ASSERT_TRUE(m.save_state(&why)) << why;
  const std::string old = slurp(root / "state.toml");
  ASSERT_TRUE(m.set_enabled("leg", false, &why)) << why;

  // A mods folder the user may not write to (the suite may run as root, who
  // could write anyway: the check runs as an unprivileged user).
  ASSERT_EQ(::chmod(root.c_str(), 0555), 0);
  const test_support::UnprivilegedRun run = test_support::run_unprivileged([&]() -> std::string {
    std::string error;
    if (m.save_state(&error)) return "the publish succeeded";
    if (error.rfind("cannot publish state: ", 0) != 0) return "wrong message: " + error;
    return {};
  });
  ::chmod(root.c_str(), 0755);
  if (run.ran) {
    EXPECT_EQ(run.result, "") << run.err;
  } else {
    std::cout << "read-only folder case not run: " << run.skip_reason << "\n";
  }
  EXPECT_EQ(slurp(root / "state.toml"), old);

  // A failure while the new text is written leaves the old file and no temporary.
  platform_atomic_replace_fail_after(10);
  EXPECT_FALSE(m.save_state(&why));
  platform_atomic_replace_fail_after(-1);
  EXPECT_EQ(why.rfind("cannot publish state: ", 0), 0u) << why;
  EXPECT_EQ(slurp(root / "state.toml"), old);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(root)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"packages", "state.toml"}));

  // A mods folder that cannot be made.
  ModPackageManager blocked(root / "state.toml" / "sub");
  EXPECT_FALSE(blocked.save_state(&why));
  EXPECT_EQ(why.rfind("cannot create mods directory: ", 0), 0u) << why;
}

}  // namespace
