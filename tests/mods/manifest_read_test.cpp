// Manifests the reader accepts, and the records it makes of them: every key
// of the fixtures, the defaults it fills in, and the same package from a file
// with CRLF line ends.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "mods/mod_packages.h"
#include "tests/mods/manifest_fixtures.h"
#include "tests/support/disc_fixtures.h"
#include "tests/support/test_paths.h"

namespace {

using namespace TessarinV4;
using namespace manifest_fixtures;
namespace fs = std::filesystem;

std::string fixture(const std::string& name) {
  std::ifstream in(test_support::source_dir() / "tests/mods/manifests" / name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_FALSE(s.str().empty()) << name;
  return s.str();
}

// Reads `text` as the manifest of a fresh package folder; fails the test
// when it is refused.
ModPackage read_ok(const std::string& name, const std::string& text, fs::path* dir_out = nullptr) {
  const fs::path dir = package_dir(test_support::temp_dir() / name, text);
  if (dir_out) *dir_out = dir;
  ModPackage p;
  std::string error;
  EXPECT_TRUE(ModPackageManager::read_manifest(dir / "manifest.toml", p, &error)) << name << ": " << error;
  return p;
}

std::string hex(const std::vector<uint8_t>& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (const uint8_t b : bytes) out += {kHex[b >> 4], kHex[b & 15]};
  return out;
}

std::string conditions(const ModConditionMap& when) {
  std::string out;
  for (const auto& [k, v] : when) out += k + "=" + v + ";";
  return out;
}

// Every field of a package as text, for comparing two reads.
std::string describe(const ModPackage& p) {
  std::ostringstream o;
  o << p.format_version << '|' << p.id << '|' << p.version << '|' << p.name << '|' << p.author << '|' << p.description
    << '|' << p.license << '|' << p.source_name << '|' << p.source_url << '|' << p.resolver << '|'
    << p.save_compatibility << '|' << p.directory << '\n';
  for (const auto& l : p.author_link) o << "link " << l.name << ' ' << l.url << '\n';
  for (const auto& t : p.target) o << "target " << t.game_id << ' ' << t.exe_sha256 << ' ' << t.disc_sha256 << '\n';
  for (const auto& d : p.dependency) o << "dep " << d.id << ' ' << d.version << '\n';
  for (const auto& c : p.conflicts) o << "conflict " << c << '\n';
  for (const auto& f : p.feature)
    o << "feature " << f.id << '|' << f.name << '|' << f.author << '|' << f.description << '|' << f.group << '|'
      << f.default_enabled << f.hidden << f.legacy << '\n';
  for (const auto& x : p.option) {
    o << "option " << x.feature << '|' << x.id << '|' << x.label << '|' << x.description << '|' << x.group << '|'
      << int(x.type) << '|' << x.default_value << '|' << x.min << '|' << x.max << '|' << x.step << '|' << x.disabled_by;
    for (const auto& c : x.choice) o << '|' << c.value << ':' << c.label;
    o << '\n';
  }
  for (const auto& c : p.constraint) {
    o << "constraint " << c.feature << '|' << int(c.kind) << '|' << int(c.direction) << '|' << c.requires_feature << '|'
      << c.requires_option << '|' << c.requires_value;
    for (const auto& id : c.options) o << '|' << id;
    o << '\n';
  }
  for (const auto& x : p.patch) {
    o << "patch " << x.feature << '|' << int(x.target) << '|' << x.address << '|' << hex(x.expected) << '|'
      << hex(x.replace) << '|' << x.replace_from_option << '|' << int(x.replace_from_encoding) << '|'
      << x.replace_from_offset << '|' << x.replace_from_addend << '|' << x.omit_when_default << '|' << x.when_option
      << '|' << x.when_value << '|' << conditions(x.when) << '|' << x.has_when_integer << '|' << x.when_integer_option
      << '|' << int(x.when_integer_op) << '|' << x.when_integer_value << '|' << x.order;
    for (const auto& f : x.fields)
      o << "|field " << f.offset << ' ' << hex(f.replace) << ' ' << f.option << ' ' << int(f.encoding) << ' ' << f.addend;
    o << '\n';
  }
  for (const auto& x : p.overlay)
    o << "overlay " << x.feature << '|' << int(x.target) << '|' << x.offset << '|' << x.file << '|' << x.sha256 << '|'
      << x.expected_sha256 << '|' << x.size << '|' << conditions(x.when) << '|' << x.has_when_feature << '|'
      << x.when_feature_package << '|' << x.when_feature_id << '|' << x.when_feature_enabled << '|' << x.order << '\n';
  for (const auto& x : p.plugin) o << "plugin " << x.feature << '|' << x.id << '|' << conditions(x.when) << '|' << x.order << '\n';
  for (const auto& x : p.resource)
    o << "resource " << x.feature << '|' << x.id << '|' << x.label << '|' << x.description << '|' << x.file_patterns << '|'
      << x.file_description << '|' << x.format << '|' << x.required << '\n';
  for (const auto& x : p.derived_disc)
    o << "disc " << x.kind << '|' << x.patch << '|' << x.patch_sha256 << '|' << x.output_size << '|' << x.output_sha256
      << '|' << x.when_option << '|' << x.when_value << '|' << conditions(x.when) << '\n';
  return o.str();
}

TEST(ManifestRead, FeatureStyleVersion5) {
  fs::path dir;
  const ModPackage p = read_ok("feature_v5", fixture("feature_v5.toml"), &dir);
  EXPECT_EQ(p.format_version, 5);
  EXPECT_EQ(p.id, "tessarin.widescreen-hud");
  EXPECT_EQ(p.version, "2.1.0-rc.1");
  EXPECT_EQ(p.author, "Ada");
  EXPECT_EQ(p.license, "MIT");
  EXPECT_EQ(p.source_name, "Project page") << "a URL without a label gets the default label";
  EXPECT_EQ(p.resolver, "builtin:hud");
  EXPECT_EQ(p.save_compatibility, "isolated");
  EXPECT_EQ(p.directory, dir);
  ASSERT_EQ(p.author_link.size(), 2u);
  EXPECT_EQ(p.author_link[1].url, "http://example.org/bo");
  ASSERT_EQ(p.target.size(), 2u);
  EXPECT_EQ(p.target[0].exe_sha256, "not checked here");
  EXPECT_EQ(p.target[1].exe_sha256, "");
  ASSERT_EQ(p.dependency.size(), 2u);
  EXPECT_EQ(p.dependency[0].version, "^1.2.0");
  EXPECT_EQ(p.dependency[1].version, "*");
  EXPECT_EQ(p.conflicts, (std::vector<std::string>{"old-hud", "hud.classic"}));

  ASSERT_EQ(p.feature.size(), 3u);
  EXPECT_EQ(p.feature[0].group, "Display");
  EXPECT_TRUE(p.feature[0].default_enabled);
  EXPECT_FALSE(p.feature[1].default_enabled) << "a string reads as false";
  EXPECT_FALSE(p.feature[1].hidden) << "an integer reads as false";
  EXPECT_EQ(p.feature[1].group, "General");
  EXPECT_EQ(p.feature[2].id, "legacy");
  EXPECT_FALSE(p.feature[2].legacy) << "a declared feature named legacy is an ordinary feature";
  EXPECT_TRUE(p.feature[2].hidden);

  ASSERT_EQ(p.option.size(), 8u);
  const ModOption& margin = p.option[0];
  EXPECT_EQ(margin.type, ModOptionType::integer);
  EXPECT_EQ(margin.default_value, "-5");
  EXPECT_EQ(margin.min, -10);
  EXPECT_EQ(margin.max, 10);
  EXPECT_EQ(margin.step, 5);
  EXPECT_EQ(margin.group, "Layout");
  EXPECT_EQ(p.option[1].step, 1) << "step defaults to 1";
  EXPECT_EQ(p.option[1].group, "General");
  const ModOption& style = *find_option(p, "hud", "style");
  EXPECT_EQ(style.type, ModOptionType::choice);
  EXPECT_EQ(style.default_value, "round");
  EXPECT_EQ(style.disabled_by, "plain") << "disabled_by may name an option declared later";
  ASSERT_EQ(style.choice.size(), 3u);
  EXPECT_EQ(style.choice[1].label, "");
  EXPECT_EQ(style.min, 0);
  EXPECT_EQ(style.step, 1);
  EXPECT_EQ(find_option(p, "hud", "plain")->default_value, "false") << "a TOML boolean default counts as absent";
  EXPECT_EQ(find_option(p, "speed", "margin")->label, "Factor") << "option ids are unique per feature only";
  const ModOption& turbo = *find_option(p, "speed", "turbo");
  EXPECT_EQ(turbo.default_value, "true");
  EXPECT_EQ(turbo.min, 0) << "keys of another type are ignored";

  ASSERT_EQ(p.resource.size(), 2u);
  EXPECT_EQ(p.resource[0].format, "folder") << "stored as written";
  EXPECT_TRUE(p.resource[0].required);
  EXPECT_EQ(p.resource[1].id, "margin");
  EXPECT_EQ(p.resource[1].file_patterns, "*.ttf;*.otf");
  EXPECT_EQ(p.resource[1].file_description, "Fonts");
  EXPECT_EQ(p.resource[1].format, "file") << "lenient: a number gives the default";
  EXPECT_FALSE(p.resource[1].required);

  ASSERT_EQ(p.constraint.size(), 3u);
  EXPECT_EQ(p.constraint[0].kind, ModConstraintKind::ordered_integer);
  EXPECT_EQ(p.constraint[0].direction, ModConstraintDirection::nondecreasing);
  EXPECT_EQ(p.constraint[0].options, (std::vector<std::string>{"limit", "top"})) << "equal defaults pass";
  EXPECT_EQ(p.constraint[1].kind, ModConstraintKind::requires_feature);
  EXPECT_EQ(p.constraint[1].requires_feature, "speed");
  EXPECT_EQ(p.constraint[1].requires_option, "margin");
  EXPECT_EQ(p.constraint[1].requires_value, "4");
  EXPECT_TRUE(p.constraint[1].options.empty());
  EXPECT_EQ(p.constraint[2].requires_feature, "speed") << "a feature may require itself";
  EXPECT_EQ(p.constraint[2].requires_option, "");

  ASSERT_EQ(p.patch.size(), 8u);
  const ModPatch& literal = p.patch[0];
  EXPECT_EQ(literal.target, ModPatchTarget::main_exe);
  EXPECT_EQ(literal.address, 0x80012340u);
  EXPECT_EQ(hex(literal.expected), "3c08800a");
  EXPECT_EQ(hex(literal.replace), "3c088011");
  EXPECT_EQ(literal.order, 0);
  EXPECT_TRUE(literal.when.empty());
  EXPECT_EQ(literal.when_option, "");
  const ModPatch& disc = p.patch[1];
  EXPECT_EQ(disc.target, ModPatchTarget::disc_raw) << "\"disc\" means disc_raw";
  EXPECT_EQ(disc.address, 47040u);
  EXPECT_EQ(disc.order, 1) << "an order of another type gives the position";
  EXPECT_EQ(conditions(disc.when), "plain=false;style=round;");
  EXPECT_EQ(disc.when_option, "plain");
  EXPECT_EQ(disc.when_value, "false");
  const ModPatch& u16 = p.patch[2];
  EXPECT_EQ(u16.target, ModPatchTarget::disc_user);
  EXPECT_EQ(u16.replace_from_option, "limit");
  EXPECT_EQ(u16.replace_from_encoding, ModValueEncoding::u16le);
  EXPECT_EQ(u16.order, -7);
  EXPECT_TRUE(u16.replace.empty());
  const ModPatch& u32 = p.patch[3];
  EXPECT_EQ(u32.replace_from_encoding, ModValueEncoding::u32le);
  EXPECT_EQ(u32.replace_from_offset, 4);
  EXPECT_EQ(u32.replace_from_addend, -1);
  EXPECT_TRUE(u32.omit_when_default);
  EXPECT_TRUE(u32.has_when_integer);
  EXPECT_EQ(u32.when_integer_option, "margin");
  EXPECT_EQ(u32.when_integer_op, ModIntegerPredicateOp::gt);
  EXPECT_EQ(u32.when_integer_value, 3) << "gt needs no selectable value";
  const ModPatch& mips = p.patch[4];
  EXPECT_EQ(hex(mips.expected), lui_ori_hex(0)) << "the fixture's guard is what the assembler makes of "
                                                   "lui $a0, 0x8001; ori $a0, $a0, 0x2345";
  EXPECT_EQ(mips.replace_from_encoding, ModValueEncoding::mips_lui_ori_u32);
  EXPECT_EQ(mips.when_integer_op, ModIntegerPredicateOp::ne);
  EXPECT_EQ(mips.when_integer_value, -10);
  const ModPatch& sparse = p.patch[5];
  ASSERT_EQ(sparse.fields.size(), 5u);
  EXPECT_EQ(sparse.fields[0].encoding, ModValueEncoding::mips_lui_ori_u32);
  EXPECT_EQ(sparse.fields[0].option, "top");
  EXPECT_EQ(sparse.fields[1].offset, 2);
  EXPECT_EQ(hex(sparse.fields[1].replace), "0000") << "beside the MIPS field's immediates";
  EXPECT_EQ(sparse.fields[1].encoding, ModValueEncoding::u8);
  EXPECT_EQ(sparse.fields[3].addend, 10);
  EXPECT_EQ(sparse.fields[4].offset, 9) << "touching spans do not overlap";
  EXPECT_EQ(p.patch[6].address, 0xFFFFFFFCu) << "ends exactly at the top of the guest space";
  EXPECT_EQ(p.patch[7].address, 2046u);
  EXPECT_EQ(p.patch[7].expected.size(), 3u) << "inside one 2352-byte sector";

  ASSERT_EQ(p.overlay.size(), 2u);
  const ModOverlay& o1 = p.overlay[0];
  EXPECT_EQ(o1.target, ModPatchTarget::disc_raw);
  EXPECT_EQ(o1.offset, 2352u);
  EXPECT_EQ(o1.file, dir / "payload.bin");
  EXPECT_EQ(o1.sha256, kPayloadSha);
  std::string sum;
  ASSERT_EQ(test_support::run_command({"sha256sum", o1.file.string()}, &sum), 0) << sum;
  EXPECT_EQ(sum.substr(0, 64), o1.sha256) << "the digest the reader checked is sha256sum's";
  EXPECT_EQ(o1.size, std::string(kPayload).size());
  EXPECT_EQ(o1.order, 0);
  EXPECT_TRUE(o1.has_when_feature);
  EXPECT_EQ(o1.when_feature_package, "fonts") << "not looked up: it may be another package's";
  EXPECT_EQ(o1.when_feature_id, "extra");
  EXPECT_FALSE(o1.when_feature_enabled);
  const ModOverlay& o2 = p.overlay[1];
  EXPECT_EQ(o2.target, ModPatchTarget::disc_user);
  EXPECT_EQ(o2.offset, 0x7FFFFFFFFFFFFF00u);
  EXPECT_EQ(o2.file, dir / "payload2.bin") << "the checked, normalised name";
  EXPECT_EQ(o2.size, 32u);
  EXPECT_EQ(o2.expected_sha256, kOtherSha);
  EXPECT_EQ(o2.order, 9);
  EXPECT_EQ(conditions(o2.when), "margin=3;") << "checked against the overlay's own feature";
  EXPECT_FALSE(o2.has_when_feature);
  EXPECT_TRUE(o2.when_feature_enabled);

  ASSERT_EQ(p.plugin.size(), 2u);
  EXPECT_EQ(p.plugin[0].id, "psx.cd-speed");
  EXPECT_EQ(p.plugin[0].order, 0);
  EXPECT_EQ(conditions(p.plugin[0].when), "turbo=true;");
  EXPECT_EQ(p.plugin[1].order, 3);
  EXPECT_TRUE(p.derived_disc.empty());
}

TEST(ManifestRead, LegacyPackages) {
  fs::path dir;
  const ModPackage p = read_ok("legacy_v2", fixture("legacy_v2.toml"), &dir);
  EXPECT_EQ(p.format_version, 2);
  EXPECT_EQ(p.id, "0ld_mod..x");
  EXPECT_EQ(p.version, "01.2.3-beta+exp.sha.5114f85");
  EXPECT_EQ(p.source_name, "Forum thread") << "a given label stays";
  EXPECT_EQ(p.target[0].exe_sha256, "ABC") << "target digests are stored as written";
  EXPECT_TRUE(p.conflicts.empty());
  ASSERT_EQ(p.feature.size(), 1u);
  const ModFeature& f = p.feature[0];
  EXPECT_EQ(f.id, "legacy");
  EXPECT_EQ(f.name, "Old Mod");
  EXPECT_EQ(f.author, "Cy");
  EXPECT_EQ(f.description, "From before features");
  EXPECT_EQ(f.group, "General");
  EXPECT_TRUE(f.legacy);
  EXPECT_FALSE(f.default_enabled || f.hidden);
  ASSERT_EQ(p.option.size(), 3u);
  for (const ModOption& o : p.option) EXPECT_EQ(o.feature, "legacy") << o.id << ": a feature key is ignored";
  EXPECT_EQ(p.option[0].default_value, "3");
  EXPECT_EQ(p.option[1].label, "") << "labels may be empty";
  EXPECT_EQ(p.option[2].default_value, "false") << "no default: false";
  ASSERT_EQ(p.patch.size(), 3u);
  EXPECT_EQ(p.patch[0].feature, "legacy");
  EXPECT_EQ(p.patch[0].replace_from_option, "lives");
  EXPECT_EQ(p.patch[1].when_option, "mode") << "the smallest option id of the conditions";
  EXPECT_EQ(p.patch[1].when_value, "easy");
  EXPECT_EQ(p.patch[2].order, 7);
  ASSERT_EQ(p.derived_disc.size(), 1u);
  const ModDerivedDisc& d = p.derived_disc[0];
  EXPECT_EQ(d.kind, "vcdiff") << "a number gives the default kind";
  EXPECT_EQ(d.patch, dir / "game.vcdiff");
  EXPECT_EQ(d.output_size, 741268992);
  EXPECT_EQ(conditions(d.when), "lives=3;mode=hard;");
  EXPECT_EQ(d.when_option, "lives");
  EXPECT_EQ(d.when_value, "3");

  const ModPackage m = read_ok("legacy_v1", fixture("legacy_v1.toml"));
  EXPECT_EQ(m.format_version, 1);
  EXPECT_EQ(m.resolver, "declarative");
  EXPECT_EQ(m.save_compatibility, "shared");
  EXPECT_EQ(m.author, "");
  EXPECT_EQ(m.source_name, "");
  EXPECT_TRUE(m.author_link.empty() && m.dependency.empty() && m.option.empty() && m.patch.empty());
  ASSERT_EQ(m.feature.size(), 1u);
  EXPECT_EQ(m.feature[0].name, "Minimal");
}

TEST(ManifestRead, CrlfLineEndsReadTheSame) {
  for (const char* name : {"feature_v5.toml", "legacy_v2.toml"}) {
    const std::string lf = fixture(name);
    std::string crlf;
    for (const char c : lf) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    fs::path dir_lf, dir_crlf;
    const std::string a = describe(read_ok(std::string("lf_") + name, lf, &dir_lf));
    std::string b = describe(read_ok(std::string("crlf_") + name, crlf, &dir_crlf));
    // Only the folders differ.
    for (size_t at = b.find(dir_crlf.string()); at != std::string::npos; at = b.find(dir_crlf.string()))
      b.replace(at, dir_crlf.string().size(), dir_lf.string());
    EXPECT_EQ(a, b) << name;
  }
}

TEST(ManifestRead, ReadingReplacesTheWholeRecord) {
  ModPackage p;
  p.id = "stale";
  p.conflicts = {"stale"};
  p.patch.resize(3);
  p.resolver = "builtin:x";
  fs::path dir = package_dir(test_support::temp_dir() / "pkg", fixture("legacy_v1.toml"));
  std::string error;
  ASSERT_TRUE(ModPackageManager::read_manifest(dir / "manifest.toml", p, &error)) << error;
  EXPECT_EQ(p.id, "min");
  EXPECT_TRUE(p.conflicts.empty());
  EXPECT_TRUE(p.patch.empty());
  EXPECT_EQ(p.resolver, "declarative");
}

// Root keys nested as deep as the reader allows, and brackets where they do
// not nest anything.
std::string nesting_at_the_bounds() {
  std::string key = "x", header = "t";
  for (int i = 1; i < 16; ++i) {
    key += ".x";
    header += ".t";
  }
  const std::string brackets(70, '[');
  return "deep = " + std::string(16, '[') + std::string(16, ']') + "\n" + key + " = 1\n" +
         "inline = { " + key + " = 1 }\n" +
         "text = \"" + brackets + " \\\" " + brackets + "\" # " + brackets + "\n" +
         "literal = '" + brackets + "'\n" +
         "multi = \"\"\"\n" + brackets + "\n\"\"\"\n" +
         "multi_literal = '''" + brackets + "\n'''\n" +
         "[" + header + "]\n";
}

// A guard of a whole raw sector in hex, a blank between byte pairs, on one line.
std::string raw_sector_guard() {
  std::string hex;
  for (int i = 0; i < 2352; ++i) hex += i ? " a5" : "a5";
  return "\n[[patch]]\nfeature = \"f\"\ntarget = \"disc_raw\"\noffset = 2352\nexpected = \"" + hex +
         "\"\nreplace = \"" + hex + "\"\n";
}

// Small manifests that pass, each with the field that shows the rule.
TEST(ManifestRead, AcceptedEdges) {
  const auto io = [](const std::string& keys) {
    return "\n[[option]]\nfeature = \"f\"\nid = \"i\"\nlabel = \"I\"\ntype = \"integer\"\n" + keys + "\n";
  };
  struct Case {
    std::string name;
    std::string manifest;
    std::function<void(const ModPackage&)> check;
  };
  const std::vector<Case> cases = {
      {"integer_step3_default9", feature_style(1, io("min = 0\nmax = 10\nstep = 3\ndefault = 9")),
       [](const ModPackage& p) { EXPECT_EQ(find_option(p, "f", "i")->default_value, "9"); }},
      {"integer_negative_default", feature_style(1, io("min = -10\nmax = 10\nstep = 5\ndefault = -5")),
       [](const ModPackage& p) { EXPECT_EQ(find_option(p, "f", "i")->default_value, "-5"); }},
      {"integer_step_string", feature_style(1, io("min = 0\nmax = 10\nstep = \"2\"\ndefault = 3")),
       [](const ModPackage& p) { EXPECT_EQ(find_option(p, "f", "i")->step, 1) << "lenient step"; }},
      {"integer_extremes",
       feature_style(1, io("min = -9223372036854775808\nmax = 9223372036854775807\nstep = 3\ndefault = 9223372036854775807")),
       [](const ModPackage& p) {
         EXPECT_EQ(find_option(p, "f", "i")->default_value, "9223372036854775807");
         EXPECT_EQ(find_option(p, "f", "i")->min, std::numeric_limits<int64_t>::min());
       }},
      {"ids", head(1, "conflicts = [\"a..b\", \"-x\", \"_y\", \"9z\"]\n") + "\n[[dependency]]\nid = \"" + std::string(96, 'd') + "\"\n",
       [](const ModPackage& p) { EXPECT_EQ(p.conflicts.size(), 4u); }},
      {"resolver_bare_builtin", head(1, "resolver = \"builtin:\"\n"),
       [](const ModPackage& p) { EXPECT_EQ(p.resolver, "builtin:"); }},
      {"https_alone", head(1, "source_url = \"https://\"\nsource_name = \"Home\"\n"),
       [](const ModPackage& p) { EXPECT_EQ(p.source_name, "Home"); }},
      {"empty_source_url_keeps_name", head(1, "source_url = \"\"\nsource_name = \"Kept\"\n"),
       [](const ModPackage& p) { EXPECT_EQ(p.source_name, "Kept"); }},
      {"disc_user_end_of_sector",
       feature_style(1, "\n[[patch]]\nfeature = \"f\"\ntarget = \"disc_user\"\noffset = 2046\nexpected = \"0000\"\nreplace = \"0101\"\n"),
       [](const ModPackage& p) { EXPECT_EQ(p.patch[0].target, ModPatchTarget::disc_user); }},
      {"disc_lba_max",
       feature_style(1, "\n[[patch]]\nfeature = \"f\"\ntarget = \"disc_user\"\noffset = 8796093020160\nexpected = \"00\"\nreplace = \"01\"\n"),
       [](const ModPackage& p) { EXPECT_EQ(p.patch[0].address / 2048, 0xFFFFFFFFu); }},
      {"u16_addend_minus_one",
       feature_style(2, io("min = 1\nmax = 10\ndefault = 1") +
                            "\n[[patch]]\nfeature = \"f\"\ntarget = \"main_exe\"\naddress = 0\nexpected = \"0000\"\n"
                            "replace_from = { option = \"i\", encoding = \"u16le\", addend = -1 }\n"),
       [](const ModPackage& p) { EXPECT_EQ(p.patch[0].replace_from_addend, -1); }},
      {"u8_full_range",
       feature_style(2, io("min = 0\nmax = 255\ndefault = 0") +
                            "\n[[patch]]\nfeature = \"f\"\ntarget = \"main_exe\"\naddress = 0\nexpected = \"00\"\n"
                            "replace_from = { option = \"i\", encoding = \"u8\" }\n"),
       [](const ModPackage& p) { EXPECT_EQ(p.patch[0].replace_from_encoding, ModValueEncoding::u8); }},
      {"u32_full_range",
       feature_style(2, io("min = 0\nmax = 4294967295\ndefault = 0") +
                            "\n[[patch]]\nfeature = \"f\"\ntarget = \"disc_raw\"\noffset = 2348\nexpected = \"00000000\"\n"
                            "replace_from = { option = \"i\", encoding = \"u32le\" }\n"),
       [](const ModPackage& p) { EXPECT_EQ(p.patch[0].address, 2348u); }},
      {"when_integer_gt_off_step",
       feature_style(4, "\n[[patch]]\nfeature = \"f\"\ntarget = \"main_exe\"\naddress = 0\nexpected = \"00\"\nreplace = \"01\"\n"
                        "when_integer = { option = \"even\", op = \"gt\", value = 3 }\n"),
       [](const ModPackage& p) { EXPECT_TRUE(p.patch[0].has_when_integer); }},
      {"third_patch_order",
       feature_style(1, std::string() +
                            "\n[[patch]]\nfeature = \"f\"\ntarget = \"main_exe\"\naddress = 0\nexpected = \"00\"\nreplace = \"01\"\n"
                            "\n[[patch]]\nfeature = \"f\"\ntarget = \"main_exe\"\naddress = 1\nexpected = \"00\"\nreplace = \"01\"\n"
                            "\n[[patch]]\nfeature = \"f\"\ntarget = \"main_exe\"\naddress = 2\nexpected = \"00\"\nreplace = \"01\"\norder = \"x\"\n"),
       [](const ModPackage& p) { EXPECT_EQ(p.patch[2].order, 2); }},
      {"overlay_same_condition_twice",
       feature_style(4, std::string("\n[[overlay]]\nfeature = \"f\"\ntarget = \"disc_raw\"\noffset = 0\nfile = \"payload.bin\"\n") +
                            "sha256 = \"" + kPayloadSha + "\"\nwhen_option = \"n\"\nwhen_value = \"1\"\nwhen = { n = \"1\" }\n"),
       [](const ModPackage& p) { EXPECT_EQ(conditions(p.overlay[0].when), "n=1;"); }},
      {"overlay_key_without_entries", feature_style(4, "", "overlay = []\n") + "\n[[target]]\ngame_id = \"X\"\n",
       [](const ModPackage& p) { EXPECT_EQ(p.target.size(), 2u) << "no overlay, so no disc digest needed"; }},
      {"utf8_text_in_every_string_form",
       head(1, "author = 'Zo\u00eb \u2713 \U0001d11e'\nlicense = \"\u00e9\xf4\x8f\xbf\xbf\"\n"
               "description = '''\n\xe4\xb8\xad\n'''  # \xc3\xa9\n"),
       [](const ModPackage& p) {
         EXPECT_EQ(p.author, "Zo\u00eb \u2713 \U0001d11e");
         EXPECT_EQ(p.license, "\u00e9\xf4\x8f\xbf\xbf") << "U+10FFFF is the last code point";
         EXPECT_EQ(p.description, "\xe4\xb8\xad\n");
       }},
      {"nesting_at_the_bounds", head(1, nesting_at_the_bounds()),
       [](const ModPackage& p) { EXPECT_EQ(p.id, "pkg") << "16 levels pass; brackets in strings and comments do not count"; }},
      {"raw_sector_guard_on_one_line", feature_style(1, raw_sector_guard()),
       [](const ModPackage& p) { EXPECT_EQ(p.patch[0].expected, std::vector<uint8_t>(2352, 0xA5)); }},
      {"line_of_8192_bytes", head(1, "author = \"" + std::string(8192 - 11, 'x') + "\"\n"),
       [](const ModPackage& p) { EXPECT_EQ(p.author.size(), 8181u); }},
      {"derived_disc_kind_number", legacy(1, std::string("\n[[derived_disc]]\nkind = 3\npatch = \"game.vcdiff\"\npatch_sha256 = \"") +
                                                 kDiscSha + "\"\noutput_size = 1\noutput_sha256 = \"" + kDiscSha + "\"\n"),
       [](const ModPackage& p) { EXPECT_EQ(p.derived_disc[0].kind, "vcdiff"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ModPackage p = read_ok(c.name, c.manifest);
    if (c.check) c.check(p);
  }
}

}  // namespace
