// The id rule, look-ups in one package and the rules for option values.
#include <charconv>

#include "mods/mod_packages.h"

namespace TessarinV4 {

bool valid_id(const std::string& id) {
  if (id.empty() || id.size() > 96 || id.front() == '.' || id.back() == '.') return false;
  for (const char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

const ModFeature* find_feature(const ModPackage& package, const std::string& feature_id) {
  for (const ModFeature& f : package.feature)
    if (f.id == feature_id) return &f;
  return nullptr;
}

const ModOption* find_option(const ModPackage& package, const std::string& feature_id, const std::string& option_id) {
  for (const ModOption& o : package.option)
    if (o.feature == feature_id && o.id == option_id) return &o;
  return nullptr;
}

bool parse_canonical_int64(const std::string& text, int64_t& value) {
  int64_t v = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || ptr != end) return false;
  // The text must be the value's own decimal form: this rejects "+", leading
  // zeros and "-0", which from_chars would take.
  if (std::to_string(v) != text) return false;
  value = v;
  return true;
}

bool valid_option_value(const ModOption& option, const std::string& value) {
  switch (option.type) {
    case ModOptionType::boolean:
      return value == "true" || value == "false";
    case ModOptionType::choice:
      for (const ModChoice& c : option.choice)
        if (c.value == value) return true;
      return false;
    case ModOptionType::integer: {
      int64_t v = 0;
      if (!parse_canonical_int64(value, v)) return false;
      if (v < option.min || v > option.max || option.step <= 0) return false;
      // Unsigned difference: exact even when min is the smallest int64.
      return (uint64_t(v) - uint64_t(option.min)) % uint64_t(option.step) == 0;
    }
  }
  return false;
}

bool constraint_satisfied(const ModPackage& package, const ModConstraint& constraint,
                          const std::function<std::string(const std::string&)>& value_of, std::string* reason) {
  const auto label_of = [&](const std::string& id) {
    const ModOption* o = find_option(package, constraint.feature, id);
    return o ? o->label : id;
  };
  const bool nondecreasing = constraint.direction == ModConstraintDirection::nondecreasing;
  for (size_t i = 0; i + 1 < constraint.options.size(); ++i) {
    const std::string& a = constraint.options[i];
    const std::string& b = constraint.options[i + 1];
    const std::string text_a = value_of(a);
    const std::string text_b = value_of(b);
    int64_t va = 0, vb = 0;
    if (!parse_canonical_int64(text_a, va) || !parse_canonical_int64(text_b, vb)) {
      if (reason) *reason = "constraint references a non-integer value";
      return false;
    }
    if (nondecreasing ? va > vb : va < vb) {
      if (reason)
        *reason = label_of(a) + (nondecreasing ? " must be less than or equal to " : " must be greater than or equal to ") +
                  label_of(b);
      return false;
    }
  }
  return true;
}

}  // namespace TessarinV4
