// Package and selection records: construction defaults, deep copies and moves.
#include <gtest/gtest.h>

#include "mods/mod_packages.h"

namespace {

using namespace TessarinV4;

TEST(ModRecords, DefaultsOfEveryRecord) {
  const ModPackage p;
  EXPECT_EQ(p.format_version, 0);
  EXPECT_EQ(p.resolver, "declarative");
  EXPECT_EQ(p.save_compatibility, "shared");
  EXPECT_TRUE(p.id.empty() && p.version.empty() && p.name.empty() && p.source_name.empty());
  EXPECT_TRUE(p.directory.empty());
  EXPECT_TRUE(p.target.empty() && p.feature.empty() && p.patch.empty() && p.derived_disc.empty());

  EXPECT_EQ(ModFeature{}.group, "General");
  EXPECT_FALSE(ModFeature{}.default_enabled || ModFeature{}.hidden || ModFeature{}.legacy);
  const ModOption o;
  EXPECT_EQ(o.type, ModOptionType::boolean);
  EXPECT_EQ(o.step, 1);
  EXPECT_EQ(o.min, 0);
  EXPECT_EQ(o.max, 0);
  EXPECT_TRUE(o.group.empty());
  const ModOverlay ov;
  EXPECT_EQ(ov.target, ModPatchTarget::disc_raw);
  EXPECT_TRUE(ov.when_feature_enabled);
  EXPECT_FALSE(ov.has_when_feature);
  const ModPatch pa;
  EXPECT_EQ(pa.target, ModPatchTarget::main_exe);
  EXPECT_EQ(pa.replace_from_encoding, ModValueEncoding::u8);
  EXPECT_EQ(pa.when_integer_op, ModIntegerPredicateOp::eq);
  EXPECT_EQ(ModResource{}.format, "file");
  EXPECT_EQ(ModDerivedDisc{}.kind, "vcdiff");
  EXPECT_EQ(ModConstraint{}.kind, ModConstraintKind::ordered_integer);
  EXPECT_EQ(ModConstraint{}.direction, ModConstraintDirection::nondecreasing);
  EXPECT_EQ(ModPatchField{}.encoding, ModValueEncoding::u8);

  const ModSelection s;
  EXPECT_FALSE(s.enabled);
  EXPECT_TRUE(s.version.empty() && s.values.empty() && s.features.empty());
  const ModFeatureSelection f;
  EXPECT_FALSE(f.enabled || f.enabled_set);
  EXPECT_TRUE(f.values.empty() && f.resources.empty());
}

TEST(ModRecords, StoredValuesOfTheEnumerations) {
  EXPECT_EQ(int(ModPatchTarget::disc_user), 2);
  EXPECT_EQ(int(ModValueEncoding::mips_lui_ori_u32), 3);
  EXPECT_EQ(int(ModIntegerPredicateOp::ge), 5);
  EXPECT_EQ(int(ModOptionType::integer), 2);
  EXPECT_EQ(int(ModConstraintKind::requires_feature), 1);
  EXPECT_EQ(int(ModConstraintDirection::nonincreasing), 1);
}

ModPackage sample() {
  ModPackage p;
  p.format_version = 5;
  p.id = "pkg";
  p.directory = "/mods/packages/pkg/1.0.0";
  p.feature.push_back({"f", "F", "", "", "General", true, false, false});
  ModPatch patch;
  patch.feature = "f";
  patch.expected = {1, 2};
  patch.when = {{"b", "2"}, {"a", "1"}};
  p.patch.push_back(patch);
  ModOverlay ov;
  ov.file = "/mods/packages/pkg/1.0.0/x.bin";
  p.overlay.push_back(ov);
  return p;
}

TEST(ModRecords, CopiesAreDeep) {
  const ModPackage original = sample();
  ModPackage copy = original;
  copy.id = "other";
  copy.feature[0].name = "changed";
  copy.patch[0].expected[0] = 9;
  copy.patch[0].when["a"] = "7";
  copy.overlay[0].file = "/elsewhere";
  copy.directory = "/x";
  EXPECT_EQ(original.id, "pkg");
  EXPECT_EQ(original.feature[0].name, "F");
  EXPECT_EQ(original.patch[0].expected[0], 1);
  EXPECT_EQ(original.patch[0].when.at("a"), "1");
  EXPECT_EQ(original.overlay[0].file, "/mods/packages/pkg/1.0.0/x.bin");
  EXPECT_EQ(original.directory, "/mods/packages/pkg/1.0.0");
  // The condition map iterates in byte-wise option-id order.
  EXPECT_EQ(original.patch[0].when.begin()->first, "a");

  ModPackage assigned;
  assigned = original;
  assigned.patch[0].when.clear();
  EXPECT_EQ(original.patch[0].when.size(), 2u);

  ModSelection s;
  s.features["f"].values["o"] = "1";
  ModSelection t = s;
  t.features["f"].values["o"] = "2";
  EXPECT_EQ(s.features.at("f").values.at("o"), "1");
}

TEST(ModRecords, MovesEmptyTheSource) {
  ModPackage source = sample();
  ModPackage moved(std::move(source));
  EXPECT_EQ(moved.id, "pkg");
  EXPECT_EQ(moved.patch.size(), 1u);
  EXPECT_TRUE(source.id.empty());               // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(source.patch.empty());            // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(source.directory.empty());        // NOLINT(bugprone-use-after-move)

  ModPackage target;
  target = std::move(moved);
  EXPECT_EQ(target.directory, "/mods/packages/pkg/1.0.0");
  EXPECT_TRUE(moved.feature.empty());           // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(moved.directory.empty());         // NOLINT(bugprone-use-after-move)

  ModPatch patch = target.patch[0];
  ModPatch taken(std::move(patch));
  EXPECT_EQ(taken.when.size(), 2u);
  EXPECT_TRUE(patch.when.empty());              // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(patch.expected.empty());          // NOLINT(bugprone-use-after-move)

  // The reader move-assigns a fresh package over its output: defaults come back.
  target = ModPackage{};
  EXPECT_EQ(target.resolver, "declarative");
  EXPECT_TRUE(target.patch.empty());
}

}  // namespace
