// The plan's canonical text against golden files; the plan id is the file's
// SHA-256 as sha256sum prints it.
#include <gtest/gtest.h>

#include "mods/mod_packages.h"
#include "tests/support/test_paths.h"

namespace {

using namespace TessarinV4;
using Write = ModResolution::Write;

std::string golden(const char* name) {
  const std::vector<uint8_t> bytes = test_support::read_file(test_support::source_dir() / "tests/mods/plans" / name);
  return std::string(bytes.begin(), bytes.end());
}

struct Plan {
  std::vector<ModPackage> storage;
  std::vector<const ModPackage*> packages;
  std::map<std::string, ModSelection> selections;
  std::vector<Write> writes;
  std::vector<ModResolution::Overlay> overlays;
  std::vector<ModResolution::DerivedDisc> derived_discs;
  std::vector<ModResolution::Plugin> plugins;
  std::vector<ModResolution::Resource> resources;
  std::string text(const std::string& disc) const {
    return canonical_resolution(packages, selections, writes, overlays, derived_discs, plugins, resources, disc);
  }
};

ModOption option(const std::string& feature, const std::string& id, const std::string& def) {
  ModOption o;
  o.feature = feature;
  o.id = id;
  o.default_value = def;
  return o;
}

Plan full_plan() {
  Plan p;
  ModPackage legacy;
  legacy.id = "classic";
  legacy.version = "1.2.0";
  legacy.feature.resize(1);
  legacy.feature[0].id = "legacy";
  legacy.feature[0].legacy = true;
  legacy.option = {option("legacy", "speed", "1"), option("legacy", "mode", "fast")};
  ModPackage styled;
  styled.id = "hud";
  styled.version = "2.0.0-rc.1";
  styled.feature.resize(3);
  styled.feature[0].id = "wide";
  styled.feature[0].default_enabled = true;
  styled.feature[1].id = "bezel";
  styled.feature[2].id = "quiet";
  styled.feature[2].default_enabled = true;
  styled.option = {option("wide", "margin", "8"), option("bezel", "art", "none"), option("gone", "x", "1"),
                   option("quiet", "level", "2")};
  p.storage = {legacy, styled};
  p.packages = {&p.storage[0], &p.storage[1]};
  p.selections["classic"].enabled = true;
  p.selections["classic"].values["speed"] = "4";
  p.selections["hud"].features["wide"].values["margin"] = "not checked";  // enabled_set false: default state
  p.selections["hud"].features["bezel"] = {true, true, {}, {}};
  p.selections["unlisted"].enabled = true;

  Write plain;
  plain.target = ModPatchTarget::main_exe;
  plain.address = 0x80010000;
  plain.expected = {0x00, 0xab, 0x10};
  plain.replacement = {0xff, 0x01, 0x10};
  plain.package_id = "classic";
  plain.feature_id = "legacy";
  Write sparse;
  sparse.target = ModPatchTarget::disc_raw;
  sparse.address = 0;
  sparse.expected = {1, 2, 3, 4};
  sparse.fields = {{0, {9}}, {2, {8, 7}}};
  sparse.package_id = "hud";
  sparse.feature_id = "wide";
  Write empty;
  empty.target = ModPatchTarget(7);  // any other value names disc_user
  empty.address = 0x930;
  empty.package_id = "hud";
  empty.feature_id = "bezel";
  p.writes = {plain, sparse, empty};
  p.overlays = {{ModPatchTarget::disc_user, 0x8000, {1, 2, 3}, std::string(64, 'c'), "", "hud", "bezel"},
                {ModPatchTarget::disc_raw, 0, {}, std::string(64, 'e'), std::string(64, 'f'), "hud", "wide"}};
  p.derived_discs = {{"vcdiff", "/packages/classic/1.2.0/game.vcdiff", std::string(64, '1'), 737280000,
                      std::string(64, '2'), "classic"}};
  p.plugins = {{"psx.bezel", "hud", "bezel"}};
  p.resources = {{"hud", "bezel", "art", "/home/ana/b\xc3\xa9zels/./tv.png"}};
  return p;
}

TEST(PlanIdentity, EmptyPlanIsTheSourceLine) {
  const Plan p;
  EXPECT_EQ(p.text(""), "source_disc=\n");
  EXPECT_EQ(p.text(std::string(64, 'd')), "source_disc=" + std::string(64, 'd') + "\n");
}

TEST(PlanIdentity, CanonicalTextMatchesTheGoldenFile) {
  const Plan p = full_plan();
  const std::string text = p.text("5b952c604f6e269e42c6fe39d6dca14e02544b61efcbf94eec3fb7628d36beb0");
  ASSERT_EQ(text, golden("full_plan.txt"));
  // `sha256sum tests/mods/plans/full_plan.txt`
  EXPECT_EQ(fingerprint_text(text), "93c3d2fa84d2f66415783d0198ee8a1bffc131fd356a5380b0853613d2da7460");
}

TEST(PlanIdentity, WhatChangesTheId) {
  const std::string disc(64, 'd');
  const Plan base = full_plan();
  const std::string id = fingerprint_text(base.text(disc));

  Plan payload = full_plan();
  payload.overlays[0].payload = {9, 9, 9};  // the digest stands for the bytes
  payload.derived_discs[0].patch = "/elsewhere/game.vcdiff";
  payload.storage[0].name = "Renamed";
  EXPECT_EQ(fingerprint_text(payload.text(disc)), id);

  Plan swapped = full_plan();
  std::swap(swapped.packages[0], swapped.packages[1]);
  EXPECT_NE(fingerprint_text(swapped.text(disc)), id);
  Plan reordered = full_plan();
  std::swap(reordered.writes[0], reordered.writes[1]);
  EXPECT_NE(fingerprint_text(reordered.text(disc)), id);
  Plan value = full_plan();
  value.selections["classic"].values["speed"] = "5";
  EXPECT_NE(fingerprint_text(value.text(disc)), id);
  EXPECT_NE(fingerprint_text(base.text("")), id);
}

}  // namespace
