// Resolution of selections into a plan: which packages take part, their
// checks and order, their contributions, and the checks across them.
#include <gtest/gtest.h>

#include <fstream>

#include "mods/mod_packages.h"
#include "tests/support/test_paths.h"

namespace {

using namespace TessarinV4;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const std::string kGame = "QRTV-51806";
const std::string kExe(64, 'a');
const std::string kDisc(64, 'd');

ModFeature make_feature(const std::string& id, bool default_enabled = false, bool legacy = false) {
  ModFeature f;
  f.id = id;
  f.default_enabled = default_enabled;
  f.legacy = legacy;
  return f;
}

ModOption int_option(const std::string& feature, const std::string& id, int64_t min, int64_t max,
                     const std::string& def) {
  ModOption o;
  o.feature = feature;
  o.id = id;
  o.type = ModOptionType::integer;
  o.min = min;
  o.max = max;
  o.default_value = def;
  return o;
}

// A package with one feature "f", targeting the game on any image.
ModPackage package(const std::string& id, const std::string& version = "1.0.0") {
  ModPackage p;
  p.format_version = 5;
  p.id = id;
  p.version = version;
  p.target = {{kGame, "", ""}};
  p.feature = {make_feature("f")};
  p.option = {int_option("f", "n", 0, 0x7fffffff, "0")};
  return p;
}

ModPackage legacy_package(const std::string& id) {
  ModPackage p = package(id);
  p.feature = {make_feature("legacy", false, true)};
  p.option = {int_option("legacy", "n", 0, 10, "0")};
  return p;
}

ModPatch literal(uint64_t address, Bytes expected, Bytes replace, const std::string& feature = "f") {
  ModPatch patch;
  patch.feature = feature;
  patch.address = address;
  patch.expected = std::move(expected);
  patch.replace = std::move(replace);
  return patch;
}

void registered_noop() {}

struct Resolution : ::testing::Test {
  ModPackageManager m{test_support::temp_dir()};
  void SetUp() override {
    mod_clear_plugins_for_tests();
    mod_clear_builtin_resolvers_for_tests();
  }
  void TearDown() override {
    mod_clear_plugins_for_tests();
    mod_clear_builtin_resolvers_for_tests();
  }
  ModPackage& add(ModPackage p, bool enable = true) {
    p.directory = m.root / "packages" / p.id / p.version;
    const std::string id = p.id, version = p.version;
    m.catalog[id][version] = std::move(p);
    ModPackage& stored = m.catalog[id][version];
    if (enable) {
      if (stored.feature[0].legacy)
        m.selections[id].enabled = true;
      else
        m.selections[id].features["f"] = {true, true, {}, {}};
    }
    return stored;
  }
  void set_value(const std::string& id, const std::string& option, const std::string& value) {
    m.selections[id].features["f"].values[option] = value;
  }
  ModResolution resolve() { return m.resolve(kGame, kExe, kDisc); }
  static std::vector<std::string> ids(const ModResolution& r) {
    std::vector<std::string> out;
    for (const ModPackage* p : r.packages) out.push_back(p->id);
    return out;
  }
  // A payload file below the temp folder.
  fs::path payload(const std::string& name, const std::string& bytes) {
    const fs::path p = m.root / "payloads" / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    return p;
  }
  ModOverlay overlay(const std::string& name, const std::string& bytes, uint64_t offset, int64_t order = 0) {
    ModOverlay o;
    o.feature = "f";
    o.target = ModPatchTarget::disc_user;
    o.offset = offset;
    o.file = payload(name, bytes);
    o.sha256 = fingerprint_text(bytes);
    o.size = bytes.size();
    o.order = order;
    return o;
  }
};

void expect_failed(const ModResolution& r, const std::vector<std::string>& errors) {
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.errors, errors);
  EXPECT_TRUE(r.plan_id.empty());
  EXPECT_TRUE(r.packages.empty());
  EXPECT_TRUE(r.writes.empty());
  EXPECT_TRUE(r.overlays.empty());
  EXPECT_TRUE(r.plugins.empty());
  EXPECT_TRUE(r.resources.empty());
  EXPECT_TRUE(r.derived_discs.empty());
}

TEST_F(Resolution, ActivePackagesAndTargets) {
  ModPackage by_default = package("dflt");
  by_default.feature[0].default_enabled = true;
  add(by_default, false);
  add(package("off"), false);  // its only feature defaults to off: skipped silently
  ModPackage elsewhere = package("elsewhere");
  elsewhere.target = {{"OTHER-00000", "", ""}};
  add(elsewhere, false);  // disabled and not targeting: no message
  ModPackage any = package("any");
  any.target = {{"*", "", ""}};
  add(any);
  ModResolution r = resolve();
  ASSERT_TRUE(r.ok) << (r.errors.empty() ? "" : r.errors[0]);
  EXPECT_EQ(ids(r), (std::vector<std::string>{"any", "dflt"}));
  EXPECT_EQ(r.plan_id, fingerprint_text(canonical_resolution(r.packages, m.selections, r.writes, r.overlays,
                                                             r.derived_discs, r.plugins, r.resources, kDisc)));
  EXPECT_NE(r.plan_id, m.resolve(kGame, kExe, "").plan_id) << "the source disc is part of the identity";

  ModPackage upper = package("upper");
  std::string upper_hash = kExe;
  for (char& c : upper_hash) c = char(toupper(c));
  upper.target = {{kGame, upper_hash, ""}, {"*", "", std::string(64, 'e')}};
  add(upper);
  add(elsewhere);
  m.selections["pinned"].version = "9.0.0";
  add(package("pinned"), false);
  m.selections["pinned"].version = "9.0.0";
  expect_failed(resolve(), {"package does not target this game/image: elsewhere",
                            "selected package/version is not installed: pinned",
                            "package does not target this game/image: upper"});
}

TEST_F(Resolution, PackageChecksAndDependencyOrder) {
  ModPackage a = package("a"), b = package("b"), c = package("c", "2.0.0");
  b.dependency = {{"a", "*"}};
  c.dependency = {{"b", ">=1.0.0"}};
  add(c);
  add(a);
  add(b);
  add(package("y"));
  add(package("x"));
  ModResolution r = resolve();
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(ids(r), (std::vector<std::string>{"a", "b", "c", "x", "y"}));

  m.catalog["c"]["2.0.0"].dependency = {{"b", ">=1.5.0"}, {"gone", "*"}, {"off", "*"}};
  add(package("off"), false);
  m.catalog["x"]["1.0.0"].conflicts = {"y", "nothing"};
  expect_failed(resolve(), {"c requires b >=1.5.0", "c requires enabled package gone",
                            "c requires enabled package off", "x conflicts with y"});
}

TEST_F(Resolution, CyclesConstraintsValuesAndResolvers) {
  ModPackage a = package("a"), b = package("b");
  a.dependency = {{"b", "*"}};
  b.dependency = {{"a", "*"}};
  add(a);
  add(b);
  expect_failed(resolve(), {"dependency cycle includes a"});

  m.catalog.clear();
  m.selections.clear();
  ModPackage p = package("p");
  p.feature.push_back(make_feature("g"));
  ModConstraint needs;
  needs.feature = "f";
  needs.kind = ModConstraintKind::requires_feature;
  needs.requires_feature = "g";
  p.constraint = {needs};
  p.resolver = "builtin:nothing";
  add(p);
  set_value("p", "n", "-1");
  m.selections["p"].features["g"].values["n"] = "bad";  // g is off: not checked
  expect_failed(resolve(), {"p/f: requires g to be enabled", "p/f: invalid value for n",
                            "p: built-in resolver is unavailable: nothing"});
}

TEST_F(Resolution, BuiltinResolversAndTheirWrites) {
  ModPackage p = package("p");
  p.resolver = "builtin:maker";
  add(p);
  int calls = 0;
  bool result = true;
  ModResolution::Write short_write;
  short_write.address = 0x80010000;
  short_write.expected = {1, 2};
  short_write.replacement = {3};
  short_write.package_id = "p";
  short_write.feature_id = "f";
  bool emit_short = false;
  ASSERT_TRUE(mod_register_builtin_resolver(
      "maker", [&](const ModPackage& pkg, const ModSelection&, const ModBuiltinResolverContext& ctx,
                   std::vector<ModResolution::Write>& writes, std::vector<std::string>&) {
        ++calls;
        EXPECT_EQ(pkg.id, "p");
        EXPECT_EQ(ctx.packages->count("p"), 1u);
        EXPECT_EQ(ctx.selections, &m.selections);
        if (emit_short) writes.push_back(short_write);
        return result;
      }));
  EXPECT_FALSE(mod_register_builtin_resolver("maker", [](auto&&...) { return true; })) << "first one stays";
  EXPECT_FALSE(mod_register_builtin_resolver("Maker", [](auto&&...) { return true; }));
  EXPECT_FALSE(mod_register_builtin_resolver("other", nullptr));

  EXPECT_TRUE(resolve().ok);
  result = false;
  expect_failed(resolve(), {"p: built-in resolver failed"});
  result = true;
  emit_short = true;
  ModResolution r = resolve();
  expect_failed(r, {"p/f: resolver emitted invalid write"});
  EXPECT_TRUE(r.diagnostics.empty());
  EXPECT_EQ(calls, 3);
}

TEST_F(Resolution, PatchesBecomeGuardedWritesInOrder) {
  ModPackage p = package("p");
  p.option.push_back(int_option("f", "m", 0, 9, "1"));
  ModPatch first = literal(0x20, {1}, {2});
  first.order = 5;
  ModPatch second = literal(0x10, {1}, {3});
  second.order = 1;
  ModPatch early = literal(0x30, {7}, {7});  // equal bytes: still a write
  early.order = -1;
  ModPatch same_order = literal(0x40, {1}, {4});
  same_order.order = 5;
  ModPatch off = literal(0x50, {1}, {5}, "ghost");  // unknown feature: dropped silently
  ModPatch when = literal(0x60, {1}, {6});
  when.when = {{"m", "2"}};
  when.order = 6;
  ModPatch below = literal(0x70, {1}, {8});
  below.has_when_integer = true;
  below.when_integer_option = "m";
  below.when_integer_op = ModIntegerPredicateOp::lt;
  below.when_integer_value = 3;
  below.order = 9;
  p.patch = {first, second, early, same_order, off, when, below};
  add(p);

  struct Case {
    std::string m;
    std::vector<uint64_t> addresses;
  };
  const Case cases[] = {
      {"1", {0x30, 0x10, 0x20, 0x40, 0x70}},
      {"2", {0x30, 0x10, 0x20, 0x40, 0x60, 0x70}},
      {"3", {0x30, 0x10, 0x20, 0x40}},
  };
  for (const Case& c : cases) {
    set_value("p", "m", c.m);
    const ModResolution r = resolve();
    ASSERT_TRUE(r.ok) << c.m;
    std::vector<uint64_t> addresses;
    for (const auto& w : r.writes) addresses.push_back(w.address);
    EXPECT_EQ(addresses, c.addresses) << "m = " << c.m;
    EXPECT_EQ(r.writes[0].replacement, Bytes{7});
    EXPECT_EQ(r.writes[0].package_id, "p");
    EXPECT_EQ(r.writes[0].feature_id, "f");
  }
  // A stored value that is not canonical drops the integer-conditioned patch;
  // it is out of range too, so the package checks refuse it first.
  set_value("p", "m", "01");
  expect_failed(resolve(), {"p/f: invalid value for m"});
  m.selections["p"].features["f"].enabled = false;
  ModResolution r = resolve();
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.writes.empty()) << "a disabled feature contributes nothing";
}

TEST_F(Resolution, OptionValuesAreEncodedIntoWrites) {
  ModPackage p = package("p");
  p.option[0].max = 0xffffffff;
  p.option.push_back(int_option("f", "d", 0, 255, "4"));
  p.option.push_back(int_option("f", "w", 0, 65535, "0"));
  ModPatch sparse;
  sparse.feature = "f";
  sparse.address = 0x1000;
  sparse.expected = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x11, 0x22};
  sparse.fields = {{0, {0xAA}, "", ModValueEncoding::u8, 0},  // equals the guard: dropped
                   {6, {}, "w", ModValueEncoding::u16le, 0},
                   {1, {0x99}, "", ModValueEncoding::u8, 0}};
  ModPatch lui;
  lui.feature = "f";
  lui.address = 0x2000;
  lui.expected = {0x00, 0x00, 0x01, 0x3c, 0xff, 0xff, 0x21, 0x34};  // the ORI half already holds 0xffff
  lui.fields = {{0, {}, "n", ModValueEncoding::mips_lui_ori_u32, 0}};
  ModPatch computed;
  computed.feature = "f";
  computed.address = 0x3000;
  computed.expected = {1, 2, 3, 4};
  computed.replace_from_option = "d";
  computed.replace_from_offset = 2;
  computed.replace_from_addend = 3;
  ModPatch omitted = computed;
  omitted.address = 0x4000;
  omitted.omit_when_default = true;
  ModPatch unchanged = computed;  // encodes to the guard: dropped
  unchanged.address = 0x5000;
  unchanged.expected = {1, 2, 7, 4};
  p.patch = {sparse, lui, computed, omitted, unchanged};
  add(p);

  set_value("p", "n", std::to_string(0x8001ffff));
  set_value("p", "w", "65535");
  ModResolution r = resolve();
  ASSERT_TRUE(r.ok) << r.errors[0];
  ASSERT_EQ(r.writes.size(), 3u);
  EXPECT_TRUE(r.writes[0].replacement.empty());
  ASSERT_EQ(r.writes[0].fields.size(), 2u);
  EXPECT_EQ(r.writes[0].fields[0].offset, 1u) << "fields sorted by offset";
  EXPECT_EQ(r.writes[0].fields[1].bytes, (Bytes{0xff, 0xff}));
  ASSERT_EQ(r.writes[1].fields.size(), 1u) << "the ORI piece equal to the guard is left out";
  EXPECT_EQ(r.writes[1].fields[0].offset, 0u);
  EXPECT_EQ(r.writes[1].fields[0].bytes, (Bytes{0x01, 0x80}));
  EXPECT_EQ(r.writes[2].address, 0x3000u);
  EXPECT_EQ(r.writes[2].replacement, (Bytes{1, 2, 7, 4})) << "default 4 plus addend 3 at offset 2";

  set_value("p", "n", std::to_string(0x1234));
  set_value("p", "w", std::to_string(0x1234));
  set_value("p", "d", "0");  // not the default: the omitted patch is back, and 3 at offset 2 equals its guard
  r = resolve();
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.writes.size(), 4u);
  EXPECT_EQ(r.writes[0].fields[1].bytes, (Bytes{0x34, 0x12}));
  EXPECT_EQ(r.writes[2].address, 0x4000u);
  EXPECT_EQ(r.writes[2].replacement, r.writes[2].expected) << "kept with omit_when_default";
  EXPECT_EQ(r.writes[3].address, 0x5000u);
  EXPECT_EQ(r.writes[3].replacement, (Bytes{1, 2, 3, 4}));

  // Values the encoding cannot hold.
  m.catalog["p"]["1.0.0"].option[0].max = int64_t(1) << 40;
  set_value("p", "n", std::to_string(int64_t(1) << 33));
  set_value("p", "d", "300");
  m.catalog["p"]["1.0.0"].option[1].max = 1000;
  expect_failed(resolve(), {"p/f: could not encode sparse field option n",
                            "p/f: could not encode replace_from option d",
                            "p/f: could not encode replace_from option d",
                            "p/f: could not encode replace_from option d"});
}

TEST_F(Resolution, WriteConflicts) {
  ModPackage a = package("a"), b = package("b"), c = package("c"), d = package("d");
  a.patch = {literal(0x100, {0x11, 0x22, 0x33, 0x44}, {0x55, 0x66, 0x77, 0x88})};
  b.patch = {literal(0x100, {0x11, 0x22, 0x33, 0x44}, {0x55, 0x66, 0x77, 0x88})};  // identical: dropped
  c.patch = {literal(0x102, {0x44, 0x55}, {0, 0})};
  d.patch = {literal(0x103, {0x44}, {0x99})};
  add(a);
  add(b);
  ModResolution r = resolve();
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.writes.size(), 1u);
  EXPECT_TRUE(r.diagnostics.empty());

  add(c);
  add(d);
  r = resolve();
  expect_failed(r, {"c/f has an incompatible guard at main_exe:0x102-0x103 with a/f",
                    "d/f collides at main_exe:0x103-0x104 with a/f"});
  ASSERT_EQ(r.diagnostics.size(), 2u);
  EXPECT_EQ(r.diagnostics[0].resource, "main_exe:0x102-0x103");
  EXPECT_EQ(r.diagnostics[0].package_id, "c");
  EXPECT_EQ(r.diagnostics[0].other_package_id, "a");
  EXPECT_EQ(r.diagnostics[1].other_feature_id, "f");

  // Sparse bytes 0-1 and 4-5 do not meet a write of bytes 2-3 of an agreeing
  // guard; the same target number on the disc is never compared.
  m.catalog.clear();
  m.selections.clear();
  ModPatch sparse;
  sparse.feature = "f";
  sparse.address = 0x200;
  sparse.expected = {1, 2, 3, 4, 5, 6};
  sparse.fields = {{0, {9, 9}, "", ModValueEncoding::u8, 0}, {4, {8, 8}, "", ModValueEncoding::u8, 0}};
  ModPackage s = package("s"), t = package("t");
  s.patch = {sparse};
  t.patch = {literal(0x202, {3, 4}, {7, 7})};
  ModPatch disc = literal(0x200, {0xEE}, {0xEF});
  disc.target = ModPatchTarget::disc_raw;
  t.patch.push_back(disc);
  add(s);
  add(t);
  r = resolve();
  ASSERT_TRUE(r.ok) << r.errors[0];
  EXPECT_EQ(r.writes.size(), 3u);
}

TEST_F(Resolution, OverlaysArePayloadsReadAgainAndChecked) {
  ModPackage p = package("p");
  p.overlay = {overlay("two.bin", "22", 0x820, 2), overlay("zero.bin", "00", 0x800, 0), overlay("one.bin", "11", 0x810, 1)};
  add(p);
  ModResolution r = resolve();
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.overlays.size(), 3u);
  EXPECT_EQ(r.overlays[0].payload, (Bytes{'0', '0'}));
  EXPECT_EQ(r.overlays[2].offset, 0x820u);

  payload("one.bin", "xx");  // same length, other bytes
  fs::remove(m.root / "payloads" / "zero.bin");
  expect_failed(resolve(), {"p/f: cannot open " + (m.root / "payloads" / "zero.bin").string(),
                            "p/f: overlay payload changed after installation"});
}

TEST_F(Resolution, OverlayCollisions) {
  ModPackage p = package("p"), q = package("q"), w = package("w");
  p.overlay = {overlay("p.bin", "ABCD", 0x100)};
  q.overlay = {overlay("q.bin", "ABCD", 0x100)};  // identical: one overlay kept
  ModPatch same = literal(0x101, {0}, {'B'});
  same.target = ModPatchTarget::disc_user;
  w.patch = {same};
  add(p);
  add(q);
  add(w);
  ModResolution r = resolve();
  ASSERT_TRUE(r.ok) << r.errors[0];
  EXPECT_EQ(r.overlays.size(), 1u);
  EXPECT_EQ(r.overlays[0].package_id, "p");

  m.catalog["q"]["1.0.0"].overlay[0].expected_sha256 = std::string(64, '1');
  r = resolve();
  ASSERT_TRUE(r.ok) << "another expected digest keeps both";
  EXPECT_EQ(r.overlays.size(), 2u);

  m.catalog["w"]["1.0.0"].patch[0].replace = {'Z'};
  ModPackage x = package("x");
  x.overlay = {overlay("x.bin", "ABXD", 0x0FF)};
  add(x);
  r = resolve();
  expect_failed(r, {"p/f collides at disc_user:0x101-0x102 with w/f", "q/f collides at disc_user:0x101-0x102 with w/f",
                    "x/f collides at disc_user:0x101-0x102 with w/f"});
}

TEST_F(Resolution, DerivedDiscsPluginsAndResources) {
  ModPackage l1 = legacy_package("l1"), l2 = legacy_package("l2");
  ModDerivedDisc disc;
  disc.patch_sha256 = std::string(64, '3');
  disc.output_size = 1234;
  disc.when = {{"n", "1"}};
  l1.derived_disc = {disc};
  l2.derived_disc = {disc};
  add(l1);
  add(l2);
  ModResolution r = resolve();
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.derived_discs.empty()) << "conditions read the package-level values";
  m.selections["l1"].values["n"] = "1";
  r = resolve();
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.derived_discs.size(), 1u);
  EXPECT_EQ(r.derived_discs[0].output_size, 1234u);
  m.selections["l2"].values["n"] = "1";
  expect_failed(resolve(), {"more than one derived-disc provider is active: l1, l2"});

  m.catalog.clear();
  m.selections.clear();
  ModPackage p = package("p"), q = package("q");
  p.feature.push_back(make_feature("g"));
  ModPlugin plugin;
  plugin.feature = "f";
  plugin.id = "test.plugin";
  p.plugin = {plugin, plugin};  // twice by one feature: once in the plan
  ModResource required;
  required.feature = "f";
  required.id = "art";
  required.required = true;
  ModResource optional = required;
  optional.id = "extra";
  optional.required = false;
  p.resource = {required, optional};
  add(p);
  m.selections["p"].features["f"].resources["art"] = "/art/b\xc3\xa9zel.png";
  expect_failed(resolve(), {"p/f: trusted plugin is unavailable: test.plugin",
                            "p/f: trusted plugin is unavailable: test.plugin"});
  ASSERT_TRUE(mod_register_vblank_plugin("test.plugin", registered_noop));
  r = resolve();
  ASSERT_TRUE(r.ok) << r.errors[0];
  ASSERT_EQ(r.plugins.size(), 1u);
  EXPECT_EQ(r.plugins[0].feature_id, "f");
  ASSERT_EQ(r.resources.size(), 1u);
  EXPECT_EQ(r.resources[0].path, fs::path("/art/b\xc3\xa9zel.png"));

  m.selections["p"].features["f"].resources["art"] = "";
  expect_failed(resolve(), {"p/f: required resource not selected: art"});
  m.selections["p"].features["f"].resources["art"] = "/a";

  plugin.feature = "g";
  m.catalog["p"]["1.0.0"].plugin.push_back(plugin);
  m.selections["p"].features["g"] = {true, true, {}, {}};
  q.plugin = {plugin};
  q.plugin[0].feature = "f";
  add(q);
  r = resolve();
  expect_failed(r, {"p/g collides at plugin:test.plugin with p/f", "q/f collides at plugin:test.plugin with p/f"});
  EXPECT_EQ(r.diagnostics[1].resource, "plugin:test.plugin");
}

}  // namespace
