// The id rule, look-ups in one package and the value rules of options.
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "mods/mod_packages.h"

namespace {

using namespace TessarinV4;

TEST(PackageRules, ValidId) {
  const std::pair<std::string, bool> cases[] = {
      {"a", true},
      {"my-mod_2.x", true},
      {"a..b", true},
      {"-lead", true},
      {"_lead", true},
      {"9lives", true},
      {std::string(96, 'a'), true},
      {std::string(97, 'a'), false},
      {"", false},
      {".a", false},
      {"a.", false},
      {"Upper", false},
      {"a b", false},
      {"a/b", false},
      {"a+b", false},
      {"\xC3\xA9t\xC3\xA9", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& [id, ok] : cases) EXPECT_EQ(valid_id(id), ok) << id;
}

ModOption integer_option(const std::string& feature, const std::string& id, int64_t min, int64_t max, int64_t step,
                         const std::string& label = "") {
  ModOption o;
  o.feature = feature;
  o.id = id;
  o.label = label.empty() ? id : label;
  o.type = ModOptionType::integer;
  o.min = min;
  o.max = max;
  o.step = step;
  o.default_value = std::to_string(min);
  return o;
}

TEST(PackageRules, FindFeatureAndOptionMatchBothIds) {
  ModPackage p;
  p.feature.resize(2);
  p.feature[0].id = "a";
  p.feature[1].id = "b";
  p.option.push_back(integer_option("a", "x", 0, 1, 1));
  p.option.push_back(integer_option("b", "y", 0, 1, 1));
  p.option.push_back(integer_option("b", "x", 0, 9, 1));
  EXPECT_EQ(find_feature(p, "b"), &p.feature[1]);
  EXPECT_EQ(find_feature(p, "c"), nullptr);
  EXPECT_EQ(find_option(p, "b", "x"), &p.option[2]);
  EXPECT_EQ(find_option(p, "a", "y"), nullptr) << "y belongs to another feature";
  EXPECT_EQ(find_option(p, "c", "x"), nullptr);
}

TEST(PackageRules, CanonicalIntegers) {
  const std::pair<const char*, bool> cases[] = {
      {"0", true},       {"7", true},     {"-7", true},   {"-9223372036854775808", true}, {"9223372036854775807", true},
      {"+7", false},     {"007", false},  {" 7", false},  {"7 ", false},                  {"-0", false},
      {"", false},       {"-", false},    {"0x10", false}, {"9223372036854775808", false}, {"-9223372036854775809", false},
      {"1e3", false},    {"--1", false},
  };
  for (const auto& [text, ok] : cases) {
    int64_t v = 42;
    EXPECT_EQ(parse_canonical_int64(text, v), ok) << text;
    if (ok) {
      EXPECT_EQ(std::to_string(v), text);
    } else {
      EXPECT_EQ(v, 42) << text << ": the output is left alone on failure";
    }
  }
}

TEST(PackageRules, AllowedOptionValues) {
  ModOption boolean;
  boolean.type = ModOptionType::boolean;
  ModOption choice;
  choice.type = ModOptionType::choice;
  choice.choice = {{"low", "Low"}, {"high", "High"}};
  const ModOption step5 = integer_option("f", "n", 0, 10, 5);
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  const ModOption wide = integer_option("f", "w", kMin, std::numeric_limits<int64_t>::max(), 3);
  ModOption zero_step = integer_option("f", "z", 0, 10, 0);

  struct Case {
    const ModOption* option;
    std::string value;
    bool allowed;
  };
  const Case cases[] = {
      {&boolean, "true", true},   {&boolean, "false", true},  {&boolean, "TRUE", false}, {&boolean, "1", false},
      {&boolean, "", false},      {&choice, "low", true},     {&choice, "high", true},   {&choice, "Low", false},
      {&choice, "", false},       {&step5, "0", true},        {&step5, "5", true},       {&step5, "10", true},
      {&step5, "3", false},       {&step5, "05", false},      {&step5, "+5", false},     {&step5, "11", false},
      {&step5, "-5", false},
      // From the smallest int64 the difference is computed without overflow.
      {&wide, std::to_string(kMin), true},
      {&wide, std::to_string(kMin + 3), true},
      {&wide, std::to_string(kMin + 4), false},
      // 2^64 - 1 from the bottom is a multiple of 3; 2^64 - 2 is not.
      {&wide, "9223372036854775807", true},
      {&wide, "9223372036854775806", false},
      {&zero_step, "0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(valid_option_value(*c.option, c.value), c.allowed);
  }
}

struct ConstraintFixture {
  ModPackage package;
  ModConstraint constraint;
  std::map<std::string, std::string> values;

  ConstraintFixture() {
    package.option.push_back(integer_option("f", "x", 0, 10, 1, "Low bound"));
    package.option.push_back(integer_option("f", "y", 0, 10, 1, "High bound"));
    package.option.push_back(integer_option("g", "z", 0, 10, 1, "Other feature"));
    constraint.feature = "f";
  }
  bool check(std::string* reason) {
    return constraint_satisfied(package, constraint, [&](const std::string& id) { return values[id]; }, reason);
  }
};

TEST(PackageRules, OrderedConstraints) {
  struct Case {
    ModConstraintDirection direction;
    std::vector<std::string> options;
    std::map<std::string, std::string> values;
    bool holds;
    const char* reason;
  };
  const auto up = ModConstraintDirection::nondecreasing;
  const auto down = ModConstraintDirection::nonincreasing;
  const Case cases[] = {
      {up, {"x", "y"}, {{"x", "3"}, {"y", "4"}}, true, ""},
      {up, {"x", "y"}, {{"x", "4"}, {"y", "4"}}, true, ""},
      {up, {"x", "y"}, {{"x", "4"}, {"y", "3"}}, false, "Low bound must be less than or equal to High bound"},
      {down, {"x", "y"}, {{"x", "3"}, {"y", "4"}}, false, "Low bound must be greater than or equal to High bound"},
      {down, {"x", "y"}, {{"x", "4"}, {"y", "3"}}, true, ""},
      // A non-integer value fails even though the order would hold.
      {up, {"x", "y"}, {{"x", "1"}, {"y", "02"}}, false, "constraint references a non-integer value"},
      {up, {"x", "y"}, {{"x", "abc"}, {"y", "4"}}, false, "constraint references a non-integer value"},
      // Ids without an option of the constraint's feature are named by id.
      {up, {"x", "z", "y"}, {{"x", "1"}, {"z", "0"}, {"y", "5"}}, false, "Low bound must be less than or equal to z"},
      // The first pair out of order is the one named.
      {up, {"x", "y", "q"}, {{"x", "1"}, {"y", "0"}, {"q", "-1"}}, false,
       "Low bound must be less than or equal to High bound"},
      {up, {"x"}, {{"x", "nonsense"}}, true, ""},
  };
  for (const Case& c : cases) {
    ConstraintFixture fx;
    fx.constraint.direction = c.direction;
    fx.constraint.options = c.options;
    fx.values = c.values;
    std::string reason = "untouched";
    EXPECT_EQ(fx.check(&reason), c.holds) << c.reason;
    EXPECT_EQ(reason, c.holds ? "untouched" : c.reason);
    EXPECT_EQ(fx.check(nullptr), c.holds) << "a null reason pointer is allowed";
  }
}

}  // namespace
