// Semantic versions: parsing, ordering with the byte-order fallback, and
// requirement checks.
#include <gtest/gtest.h>

#include "mods/mod_packages.h"

namespace {

using namespace TessarinV4;

struct ParseCase {
  const char* text;
  bool valid;
  int64_t major, minor, patch;
  const char* prerelease;
};

TEST(Semver, Parse) {
  const ParseCase cases[] = {
      {"1.2.3", true, 1, 2, 3, ""},
      {"01.2.3", true, 1, 2, 3, ""},
      {"0.0.0", true, 0, 0, 0, ""},
      {"1.2.3-", true, 1, 2, 3, ""},
      {"1.0.0-alpha.1", true, 1, 0, 0, "alpha.1"},
      {"1.0.0-rc-2+build.5", true, 1, 0, 0, "rc-2+build.5"},
      {"9223372036854775807.0.1", true, 9223372036854775807, 0, 1, ""},
      {"9223372036854775808.0.0", false, 0, 0, 0, ""},
      {"1.2", false, 0, 0, 0, ""},
      {"1.2.3.4", false, 0, 0, 0, ""},
      {"1.2.3.", false, 0, 0, 0, ""},
      {"1..3", false, 0, 0, 0, ""},
      {"v1.2.3", false, 0, 0, 0, ""},
      {"1.2.3+build", false, 0, 0, 0, ""},
      {"1.2.x", false, 0, 0, 0, ""},
      {" 1.2.3", false, 0, 0, 0, ""},
      {"1.2.-3", false, 0, 0, 0, ""},
      {"", false, 0, 0, 0, ""},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    const SemanticVersion v = parse_semver(c.text);
    EXPECT_EQ(v.valid, c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(v.major, c.major);
    EXPECT_EQ(v.minor, c.minor);
    EXPECT_EQ(v.patch, c.patch);
    EXPECT_EQ(v.prerelease, c.prerelease);
  }
}

TEST(Semver, CompareOrdersVersionsAndFallsBackToBytes) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"1.0.0-alpha", "1.0.0", -1},
      {"1.0.0", "1.0.0-alpha", 1},
      {"1.0.0-alpha.10", "1.0.0-alpha.9", -1},  // whole texts, byte by byte
      {"1.0.0-rc.10", "1.0.0-rc.9", -1},
      {"1.10.0", "1.9.0", 1},
      {"2.0.0", "10.0.0", -1},                  // numeric, not byte-wise
      {"01.2.3", "1.2.3", 0},
      {"1.2.3-", "1.2.3", 0},
      {"1.2.3", "1.2.4", -1},
      {"1.3.0", "1.2.9", 1},
      {"1.2.3-beta", "1.2.3-alpha", 1},
      {"9223372036854775807.0.0", "1.0.0", 1},
      // An invalid side: the whole texts compare as unsigned bytes.
      {"1.2", "1.10", 1},
      {"1.2.3.4", "1.2.3", 1},
      {"1.2", "1.2.3", -1},                     // a proper prefix orders first
      {"1..3", "1.0.3", -1},
      {"a1.0.0", "1.0.0", 1},
      {"1.2.3+b", "1.2.3+a", 1},
      {"9223372036854775808.0.0", "9.0.0", 1},
      {"\xC3" "1.0.0", "z1.0.0", 1},            // 0xC3 above 'z' as unsigned
      {"x", "x", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    const int r = compare_semver(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
    const int back = compare_semver(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign);
  }
}

TEST(Semver, RequirementsTable) {
  struct Case {
    const char* version;
    const char* requirement;
    bool satisfied;
  };
  const Case cases[] = {
      {"1.0.0", "", true},
      {"not a version", "*", true},
      {"not a version", "", true},
      {"1.2.0", ">=1.2.0", true},
      {"1.1.9", ">=1.2.0", false},
      {"1.2.0-rc1", ">=1.2.0", false},
      {"1.2.0", "<=1.2.0", true},
      {"1.2.1", "<=1.2.0", false},
      {"1.2.1", ">1.2.0", true},
      {"1.2.0", ">1.2.0", false},
      {"2.0.0-rc1", "<2.0.0", true},
      {"2.0.0", "<2.0.0", false},
      {"1.2.0", "^1.2.0", true},
      {"1.9.9", "^1.2.0", true},
      {"2.0.0", "^1.2.0", false},
      {"1.1.9", "^1.2.0", false},
      {"0.9.0", "^0.2.0", true},               // no special case for major 0
      {"1.2.0", "^1.2", false},                // the base must parse
      {"1.2", "^1.0.0", false},                // and so must the version
      {"1.0.0", "1.0.0", true},
      {"01.0.0", "1.0.0", false},              // exact text, not equal order
      {"1.0.0-", "1.0.0", false},
      {"1.0.0", "=1.0.0", false},              // no "=" operator: exact text
      {"=1.0.0", "=1.0.0", true},
      {"1.0.0", "<= 1.0.0", false},            // not trimmed: " 1.0.0" is invalid, bytes say "1" > " "
      {"1.0.0", "~1.0.0", false},
      {"1.2", ">=1.10", true},                 // invalid texts: byte-wise
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " against " + c.requirement);
    EXPECT_EQ(version_satisfies(c.version, c.requirement), c.satisfied);
  }
}

}  // namespace
