// Selections over a catalogue: which version is designated, what is in
// effect, and the edits that change them (all or nothing).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "mods/mod_packages.h"
#include "tests/support/test_paths.h"

namespace {

using namespace TessarinV4;
namespace fs = std::filesystem;

ModOption int_option(const std::string& feature, const std::string& id, int64_t min, int64_t max,
                     const std::string& def, const std::string& label = "") {
  ModOption o;
  o.feature = feature;
  o.id = id;
  o.label = label;
  o.type = ModOptionType::integer;
  o.min = min;
  o.max = max;
  o.default_value = def;
  return o;
}

ModFeature feature(const std::string& id, const std::string& name = "", bool default_enabled = false) {
  ModFeature f;
  f.id = id;
  f.name = name;
  f.default_enabled = default_enabled;
  return f;
}

ModConstraint requires_(const std::string& owner, const std::string& required, const std::string& option = "",
                        const std::string& value = "") {
  ModConstraint c;
  c.feature = owner;
  c.kind = ModConstraintKind::requires_feature;
  c.requires_feature = required;
  c.requires_option = option;
  c.requires_value = value;
  return c;
}

ModPackage legacy_package(const std::string& id, const std::string& version) {
  ModPackage p;
  p.id = id;
  p.version = version;
  ModFeature f = feature("legacy");
  f.legacy = true;
  p.feature.push_back(f);
  p.option.push_back(int_option("legacy", "n", 0, 10, "3"));
  return p;
}

// Features a, b ("Bee"), c, d (on by default) and e; c's option speed (1..4,
// "Speed"), a's options lo and hi (0..9) and n.
ModPackage feature_package(const std::string& id, const std::string& version) {
  ModPackage p;
  p.id = id;
  p.version = version;
  p.feature = {feature("a"), feature("b", "Bee"), feature("c"), feature("d", "", true), feature("e")};
  p.option = {int_option("c", "speed", 1, 4, "1", "Speed"), int_option("a", "lo", 0, 9, "2"),
              int_option("a", "hi", 0, 9, "5"), int_option("a", "n", 0, 10, "0")};
  return p;
}

struct Fixture : ::testing::Test {
  ModPackageManager m{test_support::temp_dir()};
  void add(ModPackage p) {
    p.directory = m.root / "packages" / p.id / p.version;
    fs::create_directories(p.directory);
    std::ofstream(p.directory / "manifest.toml") << "# stand-in\n";
    m.catalog[p.id][p.version] = std::move(p);
  }
  ModPackage& pkg(const std::string& id, const std::string& version) { return m.catalog.at(id).at(version); }
};

using SelectionQueries = Fixture;

TEST_F(SelectionQueries, DesignatedVersionIsTheHighestOrThePinnedOneWithoutFallback) {
  for (const char* v : {"1.2.0", "1.10.0", "1.9.9"}) add(legacy_package("p", v));
  ASSERT_NE(m.selected_package("p"), nullptr);
  EXPECT_EQ(m.selected_package("p")->version, "1.10.0") << "precedence, not byte order";
  m.selections["p"].version = "2.0.0";
  EXPECT_EQ(m.selected_package("p"), nullptr) << "a pinned version that is not installed designates nothing";
  m.selections["p"].version = "1.2.0";
  EXPECT_EQ(m.selected_package("p")->version, "1.2.0");
  EXPECT_EQ(m.selected_package("absent"), nullptr);

  // Equal precedence: the first in byte order wins.
  add(legacy_package("q", "1.2.3"));
  add(legacy_package("q", "01.2.3"));
  EXPECT_EQ(m.selected_package("q")->version, "01.2.3");
}

TEST_F(SelectionQueries, EffectiveEnablementValuesAndResources) {
  add(feature_package("p", "1.0.0"));
  add(legacy_package("l", "1.0.0"));
  EXPECT_TRUE(m.feature_enabled("p", "d")) << "default_enabled";
  EXPECT_FALSE(m.feature_enabled("p", "a"));
  EXPECT_FALSE(m.feature_enabled("p", "zz"));
  ModFeatureSelection values_only;
  values_only.values["lo"] = "7";
  m.selections["p"].features["d"] = values_only;
  EXPECT_TRUE(m.feature_enabled("p", "d")) << "an entry holding only values keeps the default";
  m.selections["p"].features["d"].enabled_set = true;
  EXPECT_FALSE(m.feature_enabled("p", "d")) << "an explicit off beats the default";
  EXPECT_FALSE(has_enabled_feature(pkg("p", "1.0.0"), m.selections["p"]));

  // Legacy: the package's enabled flag and package-level values.
  EXPECT_FALSE(m.feature_enabled("l", "legacy"));
  EXPECT_EQ(m.feature_option_value("l", "legacy", "n"), "3");
  m.selections["l"].enabled = true;
  m.selections["l"].values["n"] = "9";
  EXPECT_TRUE(m.feature_enabled("l", "legacy"));
  EXPECT_EQ(m.feature_option_value("l", "legacy", "n"), "9");

  m.selections["p"].features["a"].values["lo"] = "4";
  m.selections["p"].features["a"].values["ghost"] = "x";
  EXPECT_EQ(m.feature_option_value("p", "a", "lo"), "4");
  EXPECT_EQ(m.feature_option_value("p", "a", "hi"), "5") << "default value";
  EXPECT_EQ(m.feature_option_value("p", "a", "ghost"), "x") << "a recorded value of an unknown option";
  EXPECT_EQ(m.feature_option_value("p", "zz", "q"), "");
  EXPECT_EQ(m.feature_option_value("nope", "a", "lo"), "");

  const ModPackage& p = pkg("p", "1.0.0");
  EXPECT_TRUE(conditions_match(p, m.selections["p"], "a", {}));
  EXPECT_TRUE(conditions_match(p, m.selections["p"], "a", {{"hi", "5"}, {"lo", "4"}}));
  EXPECT_FALSE(conditions_match(p, m.selections["p"], "a", {{"hi", "5"}, {"lo", "04"}}));

  EXPECT_EQ(m.feature_resource_path("p", "a", "r"), fs::path()) << "nothing chosen: no default path";
  m.selections["p"].features["a"].resources["r"] = "/x/y";
  EXPECT_EQ(m.feature_resource_path("p", "a", "r"), fs::path("/x/y"));
  m.selections["l"].features["legacy"].resources["r"] = "/x/y";
  EXPECT_EQ(m.feature_resource_path("l", "legacy", "r"), fs::path()) << "legacy features have no resources";
}

TEST_F(SelectionQueries, ConstraintsUnderASelection) {
  ModPackage p = feature_package("p", "1.0.0");
  p.constraint = {requires_("a", "b"), requires_("a", "c", "speed", "2"), requires_("e", "ghost"),
                  requires_("e", "c")};
  ModSelection s;
  std::string why;
  for (const ModConstraint& c : p.constraint)
    EXPECT_TRUE(runtime_constraint_satisfied(p, s, c, &why)) << "owner disabled: nothing applies";

  s.features["a"] = {true, true, {}, {}};
  EXPECT_FALSE(runtime_constraint_satisfied(p, s, p.constraint[0], &why));
  EXPECT_EQ(why, "requires Bee to be enabled") << "display name of the required feature";
  EXPECT_FALSE(runtime_constraint_satisfied(p, s, p.constraint[1], &why));
  EXPECT_EQ(why, "requires c to be enabled") << "a feature without a name shows its id";
  s.features["c"] = {true, true, {}, {}};
  EXPECT_FALSE(runtime_constraint_satisfied(p, s, p.constraint[1], &why));
  EXPECT_EQ(why, "requires c Speed = 2");
  s.features["c"].values["speed"] = "2";
  EXPECT_TRUE(runtime_constraint_satisfied(p, s, p.constraint[1], &why));

  s.features["e"] = {true, true, {}, {}};
  EXPECT_FALSE(runtime_constraint_satisfied(p, s, p.constraint[2], &why));
  EXPECT_EQ(why, "requires ghost to be enabled");

  // The first failure in declaration order is reported.
  std::string feature_id, reason;
  EXPECT_FALSE(package_constraints_satisfied(p, s, &feature_id, &reason));
  EXPECT_EQ(feature_id, "a");
  EXPECT_EQ(reason, "requires Bee to be enabled");
  s.features["b"] = {true, true, {}, {}};
  EXPECT_FALSE(package_constraints_satisfied(p, s, &feature_id, &reason));
  EXPECT_EQ(feature_id, "e");
  EXPECT_EQ(reason, "requires ghost to be enabled");
  p.constraint.erase(p.constraint.begin() + 2);
  feature_id = reason = "kept";
  EXPECT_TRUE(package_constraints_satisfied(p, s, &feature_id, &reason));
  EXPECT_EQ(feature_id + reason, "keptkept");
}

using SelectionEditing = Fixture;

TEST_F(SelectionEditing, LegacyAndVersionEditsCheckTheirArguments) {
  add(legacy_package("l", "1.0.0"));
  add(legacy_package("l", "1.1.0"));
  add(feature_package("f", "1.0.0"));
  std::string why;
  struct Refusal {
    std::function<bool(std::string*)> edit;
    const char* reason;
  };
  const Refusal refusals[] = {
      {[&](std::string* e) { return m.set_enabled("zz", true, e); }, "package is not installed"},
      {[&](std::string* e) { return m.set_enabled("f", true, e); }, "feature-style packages must be enabled per feature"},
      {[&](std::string* e) { return m.select_version("l", "2.0.0", e); }, "package version is not installed"},
      {[&](std::string* e) { return m.select_version("zz", "1.0.0", e); }, "package version is not installed"},
      {[&](std::string* e) { return m.set_option("f", "n", "1", e); }, "feature-style package options must name a feature"},
      {[&](std::string* e) { return m.set_option("l", "zz", "1", e); }, "unknown package option"},
      {[&](std::string* e) { return m.set_option("l", "n", "11", e); }, "invalid option value"},
      {[&](std::string* e) { return m.set_option("zz", "n", "1", e); }, "package/version is not installed"},
  };
  for (const Refusal& r : refusals) {
    why.clear();
    EXPECT_FALSE(r.edit(&why));
    EXPECT_EQ(why, r.reason);
    EXPECT_FALSE(r.edit(nullptr)) << "a null reason pointer is allowed";
  }
  EXPECT_TRUE(m.selections.empty()) << "refused edits create no selection";

  ASSERT_TRUE(m.set_option("l", "n", "7", &why)) << why;
  ASSERT_TRUE(m.select_version("l", "1.0.0", &why)) << why;
  ASSERT_TRUE(m.set_enabled("l", true, &why)) << why;
  EXPECT_EQ(m.selections["l"].values["n"], "7") << "values survive a version change";
  EXPECT_TRUE(m.feature_enabled("l", "legacy"));

  m.selections["l"].version = "0.9.0";
  EXPECT_FALSE(m.set_enabled("l", false, &why));
  EXPECT_EQ(why, "package/version is not installed");
}

TEST_F(SelectionEditing, EnablingPullsInRequirementsDepthFirst) {
  ModPackage p = feature_package("p", "1.0.0");
  p.constraint = {requires_("a", "b"), requires_("b", "c", "speed", "2"), requires_("e", "a"), requires_("a", "e")};
  add(p);
  std::string why;
  ASSERT_TRUE(m.set_feature_enabled("p", "a", true, &why)) << why;
  for (const char* f : {"a", "b", "c", "e"}) {
    EXPECT_TRUE(m.feature_enabled("p", f)) << f;
    EXPECT_TRUE(m.selections["p"].features[f].enabled_set) << f;
  }
  EXPECT_EQ(m.feature_option_value("p", "c", "speed"), "2");
}

TEST_F(SelectionEditing, AnInvalidRequirementChangesNothing) {
  for (const char* bad : {"ghost", "legacy"}) {
    m.catalog.clear();
    m.selections.clear();
    ModPackage p = feature_package("p", "1.0.0");
    ModFeature legacy = feature("legacy");
    legacy.legacy = true;
    p.feature.push_back(legacy);
    p.constraint = {requires_("a", "b"), requires_("b", bad)};
    add(p);
    std::string why;
    EXPECT_FALSE(m.set_feature_enabled("p", "a", true, &why));
    EXPECT_EQ(why, "b: has an invalid feature requirement") << bad;
    ASSERT_EQ(m.selections.count("p"), 1u) << "the default selection made before the trial stays";
    EXPECT_TRUE(m.selections["p"].features.empty()) << bad;
  }
}

TEST_F(SelectionEditing, DisablingCascadesThroughRequirements) {
  // x requires a (declared first) and a requires b: switching b off takes
  // a off in the first pass and x in the second.
  ModPackage p = feature_package("p", "1.0.0");
  p.feature.push_back(feature("x"));
  p.constraint = {requires_("x", "a"), requires_("a", "b")};
  add(p);
  std::string why;
  ASSERT_TRUE(m.set_feature_enabled("p", "x", true, &why)) << why;
  ASSERT_TRUE(m.feature_enabled("p", "b"));
  ASSERT_TRUE(m.set_feature_enabled("p", "b", false, &why)) << why;
  for (const char* f : {"x", "a", "b"}) {
    EXPECT_FALSE(m.feature_enabled("p", f)) << f;
    EXPECT_TRUE(m.selections["p"].features[f].enabled_set) << f;
  }
}

TEST_F(SelectionEditing, OptionEditsCascadeOrFailWholly) {
  ModPackage p = feature_package("p", "1.0.0");
  ModConstraint ordered;
  ordered.feature = "a";
  ordered.kind = ModConstraintKind::ordered_integer;
  ordered.options = {"lo", "hi"};
  p.constraint = {requires_("a", "c", "speed", "2"), ordered};
  add(p);
  std::string why;
  ASSERT_TRUE(m.set_feature_enabled("p", "a", true, &why)) << why;
  EXPECT_EQ(m.feature_option_value("p", "c", "speed"), "2");

  // A value that breaks another feature's requirement switches that feature off.
  ASSERT_TRUE(m.set_feature_option("p", "c", "speed", "3", &why)) << why;
  EXPECT_FALSE(m.feature_enabled("p", "a"));
  EXPECT_TRUE(m.feature_enabled("p", "c"));

  ASSERT_TRUE(m.set_feature_enabled("p", "a", true, &why)) << why;
  const ModSelection before = m.selections["p"];
  ASSERT_TRUE(m.set_feature_option("p", "a", "lo", "9", nullptr) == false);
  EXPECT_FALSE(m.set_feature_option("p", "a", "lo", "9", &why));
  std::string expected;
  constraint_satisfied(pkg("p", "1.0.0"), ordered,
                       [](const std::string& o) { return std::string(o == "lo" ? "9" : "5"); }, &expected);
  EXPECT_EQ(why, "p/a: " + expected);
  EXPECT_EQ(m.selections["p"].features["a"].values, before.features.at("a").values);

  struct Refusal {
    const char* feature;
    const char* option;
    const char* value;
    const char* reason;
  };
  for (const Refusal& r : {Refusal{"a", "zz", "1", "unknown feature option"}, Refusal{"zz", "lo", "1", "unknown feature option"},
                           Refusal{"a", "lo", "10", "invalid feature option value"}}) {
    EXPECT_FALSE(m.set_feature_option("p", r.feature, r.option, r.value, &why));
    EXPECT_EQ(why, r.reason);
  }
  EXPECT_FALSE(m.set_feature_enabled("p", "zz", true, &why));
  EXPECT_EQ(why, "unknown package feature");
}

TEST_F(SelectionEditing, ResourcePathsAreCheckedAgainstTheirFormat) {
  ModPackage p = feature_package("p", "1.0.0");
  ModResource file_res, dir_res;
  file_res.feature = dir_res.feature = "a";
  file_res.id = "file";
  dir_res.id = "dir";
  dir_res.format = "folder";
  p.resource = {file_res, dir_res};
  add(p);
  const fs::path dir = test_support::temp_dir() / "chosen";
  fs::create_directories(dir);
  std::ofstream(dir / "bezel.png") << "png";
  std::string why;
  struct Case {
    const char* feature;
    const char* resource;
    fs::path path;
    const char* reason;
  };
  const Case refusals[] = {
      {"a", "zz", dir / "bezel.png", "unknown feature resource"},
      {"b", "file", dir / "bezel.png", "unknown feature resource"},
      {"a", "file", fs::path(), "resource path is empty"},
      {"a", "file", dir, "selected resource path is not a file"},
      {"a", "file", dir / "missing", "selected resource path is not a file"},
      {"a", "dir", dir / "missing", "selected resource path is not a directory"},
      {"a", "dir", dir / "bezel.png", "selected resource path is not a directory"},
      {"a", "file", dir / "caf\xe9.png", "selected resource path is not valid UTF-8"},
  };
  std::ofstream(dir / "caf\xe9.png") << "latin-1 name";
  for (const Case& c : refusals) {
    EXPECT_FALSE(m.set_feature_resource_path("p", c.feature, c.resource, c.path, &why)) << c.path;
    EXPECT_EQ(why, c.reason) << c.path;
  }
  EXPECT_TRUE(m.selections.empty());
  ASSERT_TRUE(m.set_feature_resource_path("p", "a", "file", dir / "." / "bezel.png", &why)) << why;
  ASSERT_TRUE(m.set_feature_resource_path("p", "a", "dir", dir, &why)) << why;
  EXPECT_EQ(m.feature_resource_path("p", "a", "file"), dir / "." / "bezel.png") << "stored unchanged";
  EXPECT_FALSE(m.selections["p"].features["a"].enabled_set);
}

TEST_F(SelectionEditing, RemoveVersionDeletesExactlyThatFolder) {
  ModPackage base1 = legacy_package("base", "1.0.0");
  ModPackage base2 = legacy_package("base", "2.0.0");
  ModPackage user = legacy_package("user", "1.0.0");
  user.dependency = {{"base", "^1.0.0"}};
  add(base1);
  add(base2);
  add(user);
  std::string why;
  m.selections["base"].enabled = true;  // designates 2.0.0
  EXPECT_FALSE(m.remove_version("base", "2.0.0", &why));
  EXPECT_EQ(why, "cannot remove an active package version");
  m.selections["user"].enabled = true;
  EXPECT_FALSE(m.remove_version("base", "1.0.0", &why));
  EXPECT_EQ(why, "cannot remove a version required by user");
  EXPECT_FALSE(m.remove_version("base", "1.5.0", &why)) << "not installed, but required";
  EXPECT_EQ(why, "cannot remove a version required by user");
  EXPECT_FALSE(m.remove_version("base", "3.0.0", &why));
  EXPECT_EQ(why, "package version is not installed");

  m.selections["user"].enabled = false;
  const fs::path packages = m.root / "packages";
  ASSERT_TRUE(m.remove_version("base", "1.0.0", &why)) << why;
  EXPECT_FALSE(fs::exists(packages / "base" / "1.0.0"));
  EXPECT_TRUE(fs::exists(packages / "base" / "2.0.0" / "manifest.toml"));
  EXPECT_TRUE(fs::exists(packages / "user" / "1.0.0" / "manifest.toml"));
  EXPECT_EQ(m.catalog.at("base").count("1.0.0"), 0u);

  // The last version takes the id out of the catalogue; the selection stays.
  m.selections["user"].version = "1.0.0";
  ASSERT_TRUE(m.remove_version("user", "1.0.0", &why)) << why;
  EXPECT_EQ(m.catalog.count("user"), 0u);
  EXPECT_EQ(m.selections.count("user"), 1u);
}

}  // namespace
