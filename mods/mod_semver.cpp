// Semantic versions of packages and version requirements.
#include <limits>

#include "mods/mod_packages.h"

namespace TessarinV4 {

namespace {

// One core number: non-empty decimal digits, at most 2^63 - 1.
bool parse_number(const std::string& text, size_t begin, size_t end, int64_t& value) {
  if (begin >= end) return false;
  uint64_t v = 0;
  for (size_t i = begin; i < end; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    const uint64_t digit = uint64_t(c - '0');
    if (v > (uint64_t(std::numeric_limits<int64_t>::max()) - digit) / 10) return false;
    v = v * 10 + digit;
  }
  value = int64_t(v);
  return true;
}

int three_way(const std::string& a, const std::string& b) {
  const int c = a.compare(b);  // unsigned bytes: std::char_traits<char>::compare
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

SemanticVersion parse_semver(const std::string& text) {
  SemanticVersion v;
  const size_t dash = text.find('-');
  const size_t core_end = dash == std::string::npos ? text.size() : dash;
  if (dash != std::string::npos) v.prerelease = text.substr(dash + 1);
  const size_t dot1 = text.find('.');
  if (dot1 == std::string::npos || dot1 >= core_end) return v;
  const size_t dot2 = text.find('.', dot1 + 1);
  if (dot2 == std::string::npos || dot2 >= core_end) return v;
  int64_t major = 0, minor = 0, patch = 0;
  // A third dot inside the core is a fourth part: the last part's digits reject it.
  if (!parse_number(text, 0, dot1, major) || !parse_number(text, dot1 + 1, dot2, minor) ||
      !parse_number(text, dot2 + 1, core_end, patch))
    return v;
  v.major = major;
  v.minor = minor;
  v.patch = patch;
  v.valid = true;
  return v;
}

int compare_semver(const std::string& a, const std::string& b) {
  const SemanticVersion va = parse_semver(a);
  const SemanticVersion vb = parse_semver(b);
  if (!va.valid || !vb.valid) return three_way(a, b);
  if (va.major != vb.major) return va.major < vb.major ? -1 : 1;
  if (va.minor != vb.minor) return va.minor < vb.minor ? -1 : 1;
  if (va.patch != vb.patch) return va.patch < vb.patch ? -1 : 1;
  if (va.prerelease.empty() != vb.prerelease.empty()) return va.prerelease.empty() ? 1 : -1;
  return three_way(va.prerelease, vb.prerelease);
}

bool version_satisfies(const std::string& version, const std::string& requirement) {
  const auto starts = [&](const char* prefix) { return requirement.rfind(prefix, 0) == 0; };
  if (requirement.empty() || requirement == "*") return true;
  if (starts(">=")) return compare_semver(version, requirement.substr(2)) >= 0;
  if (starts("<=")) return compare_semver(version, requirement.substr(2)) <= 0;
  if (starts(">")) return compare_semver(version, requirement.substr(1)) > 0;
  if (starts("<")) return compare_semver(version, requirement.substr(1)) < 0;
  if (starts("^")) {
    const std::string base = requirement.substr(1);
    const SemanticVersion r = parse_semver(base);
    const SemanticVersion v = parse_semver(version);
    return r.valid && v.valid && r.major == v.major && compare_semver(version, base) >= 0;
  }
  return version == requirement;
}

}  // namespace TessarinV4
