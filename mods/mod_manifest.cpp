// The package manifest reader: manifest.toml into a ModPackage, validated in
// the same pass. Sections are read in a fixed order (header, targets,
// dependencies, conflicts, features, options, resources, constraints,
// patches, overlays, plugins, derived discs) and the first violation ends the
// read. Every failure is raised as an exception inside the reader and turned
// into "<path>: <message>" at its edge; toml11 stays inside this file.
#include <toml.hpp>

#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "config/toml_bounds.h"
#include "mods/mod_packages.h"
#include "platform/fs.h"

namespace TessarinV4 {

namespace {

// Tables as ordered maps: keys iterate byte-wise, so `when` entries and the
// first unknown key named in a message come out in a fixed order.
using Value = toml::basic_value<toml::discard_comments, std::map, std::vector>;

constexpr uint64_t kGuestSpace = uint64_t(1) << 32;

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// One table of the manifest and how messages name it ("" for the root,
// "patch #2", "patch #2 replace_from", ...).
struct Table {
  const Value& value;
  std::string where;

  const Value* find(const char* key) const {
    const auto& t = value.as_table();
    const auto it = t.find(key);
    return it == t.end() ? nullptr : &it->second;
  }
  bool has(const char* key) const { return find(key) != nullptr; }
  std::string in() const { return where.empty() ? std::string() : " in " + where; }
  [[noreturn]] void missing(const char* key) const { fail("missing key \"" + std::string(key) + "\"" + in()); }
  [[noreturn]] void wrong_type(const char* key, const char* type) const {
    fail("key \"" + std::string(key) + "\"" + in() + " must be " + type);
  }
};

// toml11 turns an integer literal outside the signed 64-bit range into the
// nearest limit without a word; a manifest value that overflows is refused
// here instead of being read as another number. Only the two limits need the
// look at the literal's own text.
void check_integer_literal(const Table& t, const char* key, const Value& v) {
  const int64_t n = v.as_integer();
  if (n != std::numeric_limits<int64_t>::max() && n != std::numeric_limits<int64_t>::min()) return;
  const toml::source_location loc = v.location();
  const std::string& line = loc.line_str();
  if (loc.column() < 1 || loc.column() - 1 + loc.region() > line.size()) return;
  std::string digits;
  for (const char c : line.substr(loc.column() - 1, loc.region()))
    if (c != '_') digits += c;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.erase(0, 1);
  }
  unsigned base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'o' || digits[1] == 'b')) {
    base = digits[1] == 'x' ? 16 : digits[1] == 'o' ? 8 : 2;
    digits.erase(0, 2);
  }
  const uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
  uint64_t magnitude = 0;
  for (const char c : digits) {
    const unsigned d = c >= '0' && c <= '9' ? unsigned(c - '0') : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
                       : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10) : base;
    if (d >= base) return;  // not a literal this check understands: keep toml11's value
    if (magnitude > (limit - d) / base) fail("key \"" + std::string(key) + "\"" + t.in() + " is out of the 64-bit integer range");
    magnitude = magnitude * base + d;
  }
}

// The three ways of reading a key: required (absent or mistyped fails),
// optional (absent gives the default, mistyped fails) and lenient (absent or
// mistyped gives the default).

std::string req_string(const Table& t, const char* key) {
  const Value* v = t.find(key);
  if (!v) t.missing(key);
  if (!v->is_string()) t.wrong_type(key, "a string");
  return v->as_string().str;
}

std::string opt_string(const Table& t, const char* key, const char* fallback) {
  const Value* v = t.find(key);
  if (!v) return fallback;
  if (!v->is_string()) t.wrong_type(key, "a string");
  return v->as_string().str;
}

std::string lenient_string(const Table& t, const char* key, const char* fallback) {
  const Value* v = t.find(key);
  return v && v->is_string() ? v->as_string().str : fallback;
}

int64_t req_int(const Table& t, const char* key) {
  const Value* v = t.find(key);
  if (!v) t.missing(key);
  if (!v->is_integer()) t.wrong_type(key, "an integer");
  check_integer_literal(t, key, *v);
  return v->as_integer();
}

int64_t lenient_int(const Table& t, const char* key, int64_t fallback) {
  const Value* v = t.find(key);
  if (!v || !v->is_integer()) return fallback;
  check_integer_literal(t, key, *v);
  return v->as_integer();
}

bool req_bool(const Table& t, const char* key) {
  const Value* v = t.find(key);
  if (!v) t.missing(key);
  if (!v->is_boolean()) t.wrong_type(key, "a boolean");
  return v->as_boolean();
}

bool lenient_bool(const Table& t, const char* key, bool fallback) {
  const Value* v = t.find(key);
  return v && v->is_boolean() ? v->as_boolean() : fallback;
}

// A present key that must hold a table.
Table sub_table(const Table& t, const char* key) {
  const Value* v = t.find(key);
  if (!v) t.missing(key);
  if (!v->is_table()) t.wrong_type(key, "a table");
  return Table{*v, (t.where.empty() ? std::string() : t.where + " ") + key};
}

// An array of tables: each element is checked to be a table only when it is
// reached, so an earlier element's violation is reported first.
template <typename Fn>
void for_each_table(const Table& t, const char* key, const char* element_name, Fn&& fn) {
  const Value* v = t.find(key);
  if (!v) return;
  if (!v->is_array()) t.wrong_type(key, "an array of tables");
  const auto& items = v->as_array();
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i].is_table()) t.wrong_type(key, "an array of tables");
    const std::string where = (t.where.empty() ? std::string() : t.where + " ") + element_name + " #" +
                              std::to_string(i + 1);
    fn(Table{items[i], where}, i);
  }
}

size_t array_size(const Table& t, const char* key) {
  const Value* v = t.find(key);
  return v && v->is_array() ? v->as_array().size() : 0;
}

std::vector<std::string> string_array(const Table& t, const char* key, bool required) {
  std::vector<std::string> out;
  const Value* v = t.find(key);
  if (!v) {
    if (required) t.missing(key);
    return out;
  }
  if (!v->is_array()) t.wrong_type(key, "an array of strings");
  for (const Value& e : v->as_array()) {
    if (!e.is_string()) t.wrong_type(key, "an array of strings");
    out.push_back(e.as_string().str);
  }
  return out;
}

// Sub-tables that name their keys: the first unknown key in byte order is
// reported.
void reject_unknown_keys(const Table& t, std::initializer_list<const char*> known, const std::string& message) {
  for (const auto& [key, value] : t.value.as_table()) {
    bool ok = false;
    for (const char* k : known) ok = ok || key == k;
    if (!ok) fail(message + key);
  }
}

bool has_prefix(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool web_url(const std::string& url) { return has_prefix(url, "https://") || has_prefix(url, "http://"); }

// The option conditions of one entry: when_option/when_value and the `when`
// table merged, then checked against the options of the entry's feature.
void read_conditions(const Table& t, const std::vector<ModOption>& options, const std::string& feature,
                     ModConditionMap& when, const std::string& subject) {
  const std::string option = opt_string(t, "when_option", "");
  const std::string value = opt_string(t, "when_value", "");
  if (option.empty() != value.empty()) fail(subject + " condition requires both when_option and when_value");
  if (!option.empty()) when[option] = value;
  if (const Value* w = t.find("when")) {
    if (!w->is_table()) t.wrong_type("when", "a table of strings");
    for (const auto& [key, v] : w->as_table())
      if (!v.is_string()) t.wrong_type("when", "a table of strings");
    for (const auto& [key, v] : w->as_table()) {
      const auto it = when.find(key);
      if (it != when.end() && it->second != v.as_string().str) fail(subject + " has conflicting conditions for " + key);
      when[key] = v.as_string().str;
    }
  }
  for (const auto& [key, required] : when) {
    const ModOption* found = nullptr;
    for (const ModOption& o : options)
      if (o.feature == feature && o.id == key) {
        found = &o;
        break;
      }
    if (!found) fail(subject + " references unknown option");
    if (!valid_option_value(*found, required)) fail(subject + " condition has invalid option value");
  }
}

class ManifestReader {
 public:
  ManifestReader(const Value& root, const std::filesystem::path& manifest, ModPackage& out)
      : root_{root, ""}, manifest_(manifest), p_(out) {}

  void read() {
    p_ = ModPackage{};
    header();
    targets();
    dependencies();
    features();
    options();
    resources();
    constraints();
    patches();
    overlays();
    plugins();
    derived_discs();
  }

 private:
  Table root_;
  const std::filesystem::path& manifest_;
  ModPackage& p_;
  int64_t format_version_ = 0;
  bool feature_style_ = false;

  bool legacy() const { return !feature_style_; }

  // The owning feature of an option, resource, patch, overlay or plugin entry.
  std::string owner(const Table& t) const { return feature_style_ ? req_string(t, "feature") : "legacy"; }

  void header() {
    format_version_ = req_int(root_, "format_version");
    p_.id = req_string(root_, "id");
    p_.version = req_string(root_, "version");
    p_.name = req_string(root_, "name");
    p_.author = opt_string(root_, "author", "");
    for_each_table(root_, "author_link", "author_link", [&](const Table& t, size_t) {
      ModAuthorLink link;
      link.name = req_string(t, "name");
      link.url = req_string(t, "url");
      bool duplicate = false;
      for (const ModAuthorLink& earlier : p_.author_link) duplicate = duplicate || earlier.name == link.name;
      if (link.name.empty() || duplicate) fail("empty or duplicate author link name");
      if (!web_url(link.url)) fail("author link URL must use http or https");
      p_.author_link.push_back(std::move(link));
    });
    p_.description = opt_string(root_, "description", "");
    p_.license = opt_string(root_, "license", "");
    p_.source_name = opt_string(root_, "source_name", "");
    p_.source_url = opt_string(root_, "source_url", "");
    if (!p_.source_url.empty() && !web_url(p_.source_url)) fail("source URL must use http or https");
    if (p_.source_name.empty() && !p_.source_url.empty()) p_.source_name = "Project page";
    p_.resolver = opt_string(root_, "resolver", "declarative");
    p_.save_compatibility = opt_string(root_, "save_compatibility", "shared");
    p_.directory = manifest_.parent_path();

    if (format_version_ < 1 || format_version_ > 5) fail("unsupported format_version");
    p_.format_version = int32_t(format_version_);
    if (!valid_id(p_.id)) fail("invalid package id");
    if (!parse_semver(p_.version).valid) fail("invalid semantic version");
    if (p_.name.empty()) fail("package name is empty");
    if (p_.resolver != "declarative" && !has_prefix(p_.resolver, "builtin:"))
      fail("resolver must be declarative or builtin:<id>");
    if (p_.save_compatibility != "shared" && p_.save_compatibility != "isolated")
      fail("save_compatibility must be shared or isolated");
  }

  void targets() {
    for_each_table(root_, "target", "target", [&](const Table& t, size_t) {
      ModTarget target;
      target.game_id = req_string(t, "game_id");
      target.exe_sha256 = opt_string(t, "exe_sha256", "");
      target.disc_sha256 = opt_string(t, "disc_sha256", "");
      if (target.game_id.empty()) fail("target game_id is empty");
      p_.target.push_back(std::move(target));
    });
    if (p_.target.empty()) fail("package has no [[target]] entries");
  }

  void dependencies() {
    for_each_table(root_, "dependency", "dependency", [&](const Table& t, size_t) {
      ModRequirement dependency;
      dependency.id = req_string(t, "id");
      dependency.version = opt_string(t, "version", "*");
      if (!valid_id(dependency.id)) fail("invalid dependency id");
      p_.dependency.push_back(std::move(dependency));
    });
    if (const Value* v = root_.find("conflicts")) {
      if (!v->is_array()) root_.wrong_type("conflicts", "an array of strings");
      for (const Value& e : v->as_array()) {
        if (!e.is_string()) root_.wrong_type("conflicts", "an array of strings");
        if (!valid_id(e.as_string().str)) fail("invalid conflict id");
        p_.conflicts.push_back(e.as_string().str);
      }
    }
  }

  void features() {
    feature_style_ = root_.has("feature");
    if (!feature_style_) {
      ModFeature legacy;
      legacy.id = "legacy";
      legacy.name = p_.name;
      legacy.author = p_.author;
      legacy.description = p_.description;
      legacy.legacy = true;
      p_.feature.push_back(std::move(legacy));
      return;
    }
    // Present with another type than an array is a type error, not "no features".
    for_each_table(root_, "feature", "feature", [&](const Table& t, size_t) {
      ModFeature f;
      f.id = req_string(t, "id");
      f.name = req_string(t, "name");
      f.author = opt_string(t, "author", "");
      f.description = opt_string(t, "description", "");
      f.group = opt_string(t, "group", "General");
      f.default_enabled = lenient_bool(t, "default_enabled", false);
      f.hidden = lenient_bool(t, "hidden", false);
      if (!valid_id(f.id) || find_feature(p_, f.id)) fail("invalid or duplicate feature id");
      if (f.name.empty()) fail("feature name is empty");
      p_.feature.push_back(std::move(f));
    });
    if (p_.feature.empty()) fail("package has no [[feature]] entries");
  }

  void options() {
    if (!root_.has("option")) return;
    for_each_table(root_, "option", "option", [&](const Table& t, size_t) {
      ModOption o;
      o.feature = owner(t);
      o.id = req_string(t, "id");
      o.label = req_string(t, "label");
      o.description = opt_string(t, "description", "");
      o.group = opt_string(t, "group", "General");
      o.disabled_by = opt_string(t, "disabled_by", "");
      const std::string type = req_string(t, "type");
      if (!find_feature(p_, o.feature)) fail("option references unknown feature");
      if (!valid_id(o.id) || find_option(p_, o.feature, o.id)) fail("invalid or duplicate option id");
      if (type == "boolean") {
        o.type = ModOptionType::boolean;
        o.default_value = lenient_string(t, "default", "false");
        if (o.default_value != "true" && o.default_value != "false") fail("boolean default must be true or false");
      } else if (type == "choice") {
        o.type = ModOptionType::choice;
        o.default_value = req_string(t, "default");
        if (!t.has("choice")) t.missing("choice");
        for_each_table(t, "choice", "choice", [&](const Table& c, size_t) {
          ModChoice choice;
          choice.value = req_string(c, "value");
          choice.label = req_string(c, "label");
          o.choice.push_back(std::move(choice));
        });
        bool declared = false;
        for (const ModChoice& c : o.choice) declared = declared || c.value == o.default_value;
        if (!declared) fail("choice default is not declared");
      } else if (type == "integer") {
        o.type = ModOptionType::integer;
        const int64_t min = req_int(t, "min");
        const int64_t max = req_int(t, "max");
        const int64_t step = lenient_int(t, "step", 1);
        const int64_t value = req_int(t, "default");
        // The difference is taken unsigned: exact for any pair with min <= value.
        if (min > max || step < 1 || value < min || value > max ||
            (uint64_t(value) - uint64_t(min)) % uint64_t(step) != 0)
          fail("invalid integer bounds/default");
        o.min = min;
        o.max = max;
        o.step = step;
        o.default_value = std::to_string(value);
      } else {
        fail("unknown option type");
      }
      p_.option.push_back(std::move(o));
    });
    // After the whole section, so disabled_by may name an option declared later.
    for (const ModOption& o : p_.option) {
      if (o.disabled_by.empty()) continue;
      if (o.disabled_by == o.id) fail("option disabled_by references itself");
      const ModOption* by = find_option(p_, o.feature, o.disabled_by);
      if (!by || by->type != ModOptionType::boolean)
        fail("option disabled_by must name a boolean option in the same feature");
    }
  }

  void resources() {
    if (!root_.has("resource")) return;
    if (format_version_ < 5) fail("resources require format_version 5");
    for_each_table(root_, "resource", "resource", [&](const Table& t, size_t) {
      ModResource r;
      r.feature = owner(t);
      r.id = req_string(t, "id");
      r.label = req_string(t, "label");
      r.description = lenient_string(t, "description", "");
      r.file_patterns = lenient_string(t, "file_patterns", "");
      r.file_description = lenient_string(t, "file_description", "");
      r.format = lenient_string(t, "format", "file");
      r.required = lenient_bool(t, "required", false);
      if (!find_feature(p_, r.feature)) fail("resource references unknown feature");
      bool duplicate = false;
      for (const ModResource& earlier : p_.resource)
        duplicate = duplicate || (earlier.feature == r.feature && earlier.id == r.id);
      if (!valid_id(r.id) || duplicate) fail("invalid or duplicate resource id");
      if (r.label.empty()) fail("resource label is empty");
      if (r.format != "file" && r.format != "directory" && r.format != "folder")
        fail("resource format must be file or directory");
      p_.resource.push_back(std::move(r));
    });
  }

  void constraints() {
    if (!root_.has("constraint")) return;
    if (format_version_ < 3) fail("constraints require format_version 3");
    for_each_table(root_, "constraint", "constraint", [&](const Table& t, size_t) {
      ModConstraint c;
      c.feature = req_string(t, "feature");
      const std::string kind = req_string(t, "kind");
      if (!find_feature(p_, c.feature)) fail("constraint references unknown feature");
      if (kind == "ordered_integer") {
        c.kind = ModConstraintKind::ordered_integer;
        const std::string direction = req_string(t, "direction");
        const std::vector<std::string> options = string_array(t, "options", true);
        if (direction == "nondecreasing") c.direction = ModConstraintDirection::nondecreasing;
        else if (direction == "nonincreasing") c.direction = ModConstraintDirection::nonincreasing;
        else fail("ordered_integer direction must be nondecreasing or nonincreasing");
        if (options.size() < 2) fail("ordered_integer requires at least two options");
        for (const std::string& id : options) {
          const ModOption* o = find_option(p_, c.feature, id);
          if (!o || o->type != ModOptionType::integer) fail("ordered_integer must reference same-feature integer options");
          for (const std::string& earlier : c.options)
            if (earlier == id) fail("ordered_integer contains a duplicate option");
          c.options.push_back(id);
        }
        std::string reason;
        const auto default_of = [&](const std::string& id) { return find_option(p_, c.feature, id)->default_value; };
        if (!constraint_satisfied(p_, c, default_of, &reason)) fail("constraint defaults are invalid: " + reason);
      } else if (kind == "requires_feature") {
        c.kind = ModConstraintKind::requires_feature;
        if (format_version_ < 4) fail("requires_feature constraints require format_version 4");
        c.requires_feature = req_string(t, "requires_feature");
        if (!find_feature(p_, c.requires_feature)) fail("requires_feature references unknown feature");
        c.requires_option = lenient_string(t, "requires_option", "");
        c.requires_value = lenient_string(t, "requires_value", "");
        if (c.requires_option.empty() != c.requires_value.empty())
          fail("requires_feature option constraint requires both requires_option and requires_value");
        if (!c.requires_option.empty()) {
          const ModOption* o = find_option(p_, c.requires_feature, c.requires_option);
          if (!o) fail("requires_feature references unknown option");
          if (!valid_option_value(*o, c.requires_value)) fail("requires_feature references invalid option value");
        }
      } else {
        fail("unknown constraint kind");
      }
      p_.constraint.push_back(std::move(c));
    });
  }

  // ---- patches --------------------------------------------------------------

  const ModOption* integer_option(const std::string& feature, const std::string& id) const {
    const ModOption* o = find_option(p_, feature, id);
    return o && o->type == ModOptionType::integer ? o : nullptr;
  }

  void patches() {
    for_each_table(root_, "patch", "patch", [&](const Table& t, size_t index) {
      ModPatch patch;
      patch.feature = owner(t);
      if (!find_feature(p_, patch.feature)) fail("patch references unknown feature");
      const std::string target = req_string(t, "target");
      if (target == "main_exe") {
        patch.target = ModPatchTarget::main_exe;
        const int64_t address = req_int(t, "address");
        if (address < 0) fail("patch address is negative");
        patch.address = uint64_t(address);
      } else if (target == "disc_raw" || target == "disc" || target == "disc_user") {
        patch.target = target == "disc_user" ? ModPatchTarget::disc_user : ModPatchTarget::disc_raw;
        const int64_t offset = req_int(t, "offset");
        if (offset < 0) fail("patch offset is negative");
        patch.address = uint64_t(offset);
      } else {
        fail("patch target must be main_exe, disc_raw, or disc_user");
      }
      if (!parse_hex_bytes(req_string(t, "expected"), patch.expected) || patch.expected.empty())
        fail("patch expected must be non-empty hex");
      const int forms = int(t.has("replace")) + int(t.has("replace_from")) + int(t.has("fields"));
      if (forms != 1) fail("patch requires exactly one of replace, replace_from, or fields");
      if (t.has("replace")) literal_form(t, patch);
      else if (t.has("replace_from")) option_form(t, patch);
      else sparse_form(t, patch);

      const uint64_t n = patch.expected.size();
      if (patch.target == ModPatchTarget::main_exe) {
        if (patch.address >= kGuestSpace || n > kGuestSpace - patch.address)
          fail("main_exe patch exceeds 32-bit guest address space");
      } else {
        const uint64_t sector = patch.target == ModPatchTarget::disc_raw ? 2352 : 2048;
        if (patch.address % sector + n > sector) fail("disc patch may not cross a sector boundary");
        if (patch.address / sector > 0xFFFFFFFFu) fail("disc patch LBA exceeds runtime index range");
      }
      patch.order = lenient_int(t, "order", int64_t(index));
      read_conditions(t, p_.option, patch.feature, patch.when, "patch");
      if (!patch.when.empty()) {
        patch.when_option = patch.when.begin()->first;
        patch.when_value = patch.when.begin()->second;
      }
      if (t.has("when_integer")) when_integer(t, patch);
      p_.patch.push_back(std::move(patch));
    });
  }

  void literal_form(const Table& t, ModPatch& patch) {
    if (!parse_hex_bytes(req_string(t, "replace"), patch.replace) || patch.replace.size() != patch.expected.size())
      fail("patch expected/replace must be equal-length non-empty hex");
  }

  void option_form(const Table& t, ModPatch& patch) {
    if (format_version_ < 2) fail("replace_from requires format_version 2");
    const Table r = sub_table(t, "replace_from");
    reject_unknown_keys(r, {"option", "encoding", "offset", "addend", "omit_when_default"},
                        "replace_from has unknown field: ");
    patch.replace_from_option = req_string(r, "option");
    const std::string encoding = req_string(r, "encoding");
    patch.replace_from_offset = lenient_int(r, "offset", 0);
    if (patch.replace_from_offset < 0) fail("replace_from offset must not be negative");
    patch.replace_from_addend = lenient_int(r, "addend", 0);
    patch.omit_when_default = lenient_bool(r, "omit_when_default", false);
    if (!parse_value_encoding(encoding, patch.replace_from_encoding)) fail("replace_from encoding is unsupported");
    const bool mips = patch.replace_from_encoding == ModValueEncoding::mips_lui_ori_u32;
    if ((mips || patch.omit_when_default) && format_version_ < 3)
      fail("typed MIPS encodings and omit_when_default require format_version 3");
    const ModOption* o = integer_option(patch.feature, patch.replace_from_option);
    if (!o) fail("replace_from must reference a same-feature integer option");
    const uint64_t n = patch.expected.size();
    const uint64_t offset = uint64_t(patch.replace_from_offset);
    if (offset > n || n - offset < value_encoding_width(patch.replace_from_encoding))
      fail("replace_from value exceeds expected byte range");
    if (!option_range_fits_encoding(*o, patch.replace_from_encoding, patch.replace_from_addend))
      fail("replace_from option range/addend does not fit encoding");
    if (mips) {
      if (patch.target != ModPatchTarget::main_exe || n != 8 || patch.address % 4 != 0 ||
          patch.replace_from_addend != 0 || offset != 0)
        fail("typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero "
             "without an addend");
      if (!is_linked_lui_ori_pair(patch.expected.data()))
        fail("typed MIPS encoding guard is not a linked LUI/ORI register pair");
    }
  }

  void sparse_form(const Table& t, ModPatch& patch) {
    if (format_version_ < 4) fail("sparse patch fields require format_version 4");
    if (array_size(t, "fields") == 0) {
      const Value* v = t.find("fields");
      if (!v->is_array()) t.wrong_type("fields", "an array of tables");
      fail("sparse patch fields must not be empty");
    }
    const uint64_t n = patch.expected.size();
    struct Span {
      uint64_t begin, end;
    };
    std::vector<Span> owned;
    for_each_table(t, "fields", "field", [&](const Table& f, size_t) {
      reject_unknown_keys(f, {"offset", "replace", "option", "encoding", "addend"},
                          "sparse patch field has unknown field: ");
      ModPatchField field;
      field.offset = lenient_int(f, "offset", 0);
      if (field.offset < 0) fail("sparse patch field offset must not be negative");
      const uint64_t offset = uint64_t(field.offset);
      const bool literal = f.has("replace");
      const bool dynamic = f.has("option") || f.has("encoding") || f.has("addend");
      if (literal == dynamic) fail("sparse patch field requires exactly one of literal replace or option encoding");
      std::vector<Span> spans;
      if (literal) {
        if (!parse_hex_bytes(req_string(f, "replace"), field.replace) || field.replace.empty())
          fail("sparse patch literal field must be non-empty hex");
        if (offset > n || n - offset < field.replace.size()) fail("sparse patch field exceeds expected guard");
        spans.push_back({offset, offset + field.replace.size()});
      } else {
        if (!f.has("option") || !f.has("encoding")) fail("sparse dynamic field requires option and encoding");
        field.option = req_string(f, "option");
        if (!parse_value_encoding(req_string(f, "encoding"), field.encoding))
          fail("sparse dynamic field encoding is unsupported");
        field.addend = lenient_int(f, "addend", 0);
        const ModOption* o = integer_option(patch.feature, field.option);
        if (!o) fail("sparse dynamic field must reference a same-feature integer option");
        if (!option_range_fits_encoding(*o, field.encoding, field.addend))
          fail("sparse dynamic field option range/addend does not fit encoding");
        const bool mips = field.encoding == ModValueEncoding::mips_lui_ori_u32;
        if (mips && (patch.target != ModPatchTarget::main_exe || field.addend != 0 ||
                     (patch.address + offset) % 4 != 0 || offset > n || n - offset < 8 ||
                     !is_linked_lui_ori_pair(patch.expected.data() + offset)))
          fail("sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without an addend");
        if (offset > n || n - offset < value_encoding_width(field.encoding))
          fail("sparse patch field exceeds expected guard");
        if (mips) {
          // Only the two immediates are written: opcode and register bytes stay.
          spans.push_back({offset, offset + 2});
          spans.push_back({offset + 4, offset + 6});
        } else {
          spans.push_back({offset, offset + value_encoding_width(field.encoding)});
        }
      }
      for (const Span& s : spans)
        for (const Span& earlier : owned)
          if (s.begin < earlier.end && earlier.begin < s.end) fail("sparse patch fields overlap");
      owned.insert(owned.end(), spans.begin(), spans.end());
      patch.fields.push_back(std::move(field));
    });
  }

  void when_integer(const Table& t, ModPatch& patch) {
    if (format_version_ < 4) fail("when_integer requires format_version 4");
    const Table w = sub_table(t, "when_integer");
    reject_unknown_keys(w, {"option", "op", "value"}, "when_integer has unknown field: ");
    patch.has_when_integer = true;
    patch.when_integer_option = req_string(w, "option");
    if (!parse_integer_predicate_op(req_string(w, "op"), patch.when_integer_op))
      fail("when_integer op must be eq, ne, lt, le, gt, or ge");
    patch.when_integer_value = req_int(w, "value");
    const ModOption* o = integer_option(patch.feature, patch.when_integer_option);
    if (!o) fail("when_integer must reference a same-feature integer option");
    const int64_t value = patch.when_integer_value;
    if (value < o->min || value > o->max) fail("when_integer value is outside option bounds");
    const bool equality = patch.when_integer_op == ModIntegerPredicateOp::eq ||
                          patch.when_integer_op == ModIntegerPredicateOp::ne;
    if (equality && (o->step <= 0 || (uint64_t(value) - uint64_t(o->min)) % uint64_t(o->step) != 0))
      fail("when_integer equality value is not selectable");
  }

  // ---- overlays, plugins, derived discs ---------------------------------------

  void overlays() {
    if (!root_.has("overlay")) return;
    if (legacy()) fail("disc overlays require explicit [[feature]] ownership");
    for_each_table(root_, "overlay", "overlay", [&](const Table& t, size_t index) {
      ModOverlay overlay;
      overlay.feature = req_string(t, "feature");
      if (!find_feature(p_, overlay.feature)) fail("overlay references unknown feature");
      const std::string target = req_string(t, "target");
      if (target == "disc_raw") overlay.target = ModPatchTarget::disc_raw;
      else if (target == "disc_user") overlay.target = ModPatchTarget::disc_user;
      else fail("overlay target must be disc_raw or disc_user");
      const int64_t offset = req_int(t, "offset");
      if (offset < 0) fail("overlay offset is negative");
      overlay.offset = uint64_t(offset);
      const std::string file = req_string(t, "file");
      if (!safe_archive_name(file)) fail("overlay file path is unsafe");
      overlay.file = package_asset_path(p_.directory, file);
      overlay.sha256 = req_string(t, "sha256");
      overlay.expected_sha256 = opt_string(t, "expected_sha256", "");
      if (!is_lowercase_sha256(overlay.sha256) ||
          (!overlay.expected_sha256.empty() && !is_lowercase_sha256(overlay.expected_sha256)))
        fail("overlay hashes must be lowercase SHA-256");
      {
        std::vector<uint8_t> payload;
        std::string why;
        if (!read_file(overlay.file, payload, &why)) fail(why);
        if (payload.empty()) fail("overlay payload is empty");
        if (fingerprint_bytes(payload.data(), payload.size()) != overlay.sha256) fail("overlay payload checksum failed");
        overlay.size = payload.size();
      }
      if (overlay.offset > std::numeric_limits<uint64_t>::max() - overlay.size) fail("overlay range overflows");
      overlay.order = lenient_int(t, "order", int64_t(index));
      read_conditions(t, p_.option, overlay.feature, overlay.when, "overlay");
      if (t.has("when_feature")) {
        if (format_version_ < 4) fail("overlay when_feature requires format_version 4");
        const Table w = sub_table(t, "when_feature");
        reject_unknown_keys(w, {"package", "feature", "enabled"}, "overlay when_feature has unknown field: ");
        overlay.has_when_feature = true;
        overlay.when_feature_package = req_string(w, "package");
        overlay.when_feature_id = req_string(w, "feature");
        overlay.when_feature_enabled = req_bool(w, "enabled");
        if (!valid_id(overlay.when_feature_package) || !valid_id(overlay.when_feature_id))
          fail("overlay when_feature references an invalid id");
      }
      p_.overlay.push_back(std::move(overlay));
    });
    if (!p_.overlay.empty())
      for (const ModTarget& target : p_.target)
        if (!is_lowercase_sha256(target.disc_sha256))
          fail("feature disc overlays require an exact disc_sha256 on every [[target]]");
  }

  void plugins() {
    if (!root_.has("plugin")) return;
    if (legacy()) fail("plugins require explicit [[feature]] ownership");
    if (format_version_ < 5) fail("plugins require format_version 5");
    for_each_table(root_, "plugin", "plugin", [&](const Table& t, size_t index) {
      ModPlugin plugin;
      plugin.feature = req_string(t, "feature");
      if (!find_feature(p_, plugin.feature)) fail("plugin references unknown feature");
      plugin.id = req_string(t, "id");
      if (!valid_id(plugin.id)) fail("invalid plugin id");
      plugin.order = lenient_int(t, "order", int64_t(index));
      read_conditions(t, p_.option, plugin.feature, plugin.when, "plugin");
      p_.plugin.push_back(std::move(plugin));
    });
  }

  void derived_discs() {
    if (!root_.has("derived_disc")) return;
    if (feature_style_)
      fail("derived_disc is a legacy conversion artifact and may not be used by feature-style packages");
    for_each_table(root_, "derived_disc", "derived_disc", [&](const Table& t, size_t) {
      ModDerivedDisc disc;
      disc.kind = lenient_string(t, "kind", "vcdiff");
      const std::string patch = req_string(t, "patch");
      disc.patch_sha256 = req_string(t, "patch_sha256");
      disc.output_size = req_int(t, "output_size");
      disc.output_sha256 = req_string(t, "output_sha256");
      if (disc.kind != "vcdiff") fail("derived_disc kind must be vcdiff");
      if (!safe_archive_name(patch)) fail("derived_disc patch path is unsafe");
      if (!is_lowercase_sha256(disc.patch_sha256) || !is_lowercase_sha256(disc.output_sha256))
        fail("derived_disc hashes must be lowercase SHA-256");
      if (disc.output_size <= 0) fail("derived_disc output_size must be positive");
      read_conditions(t, p_.option, "legacy", disc.when, "derived_disc");
      if (!disc.when.empty()) {
        disc.when_option = disc.when.begin()->first;
        disc.when_value = disc.when.begin()->second;
      }
      disc.patch = package_asset_path(p_.directory, patch);
      std::error_code ec;
      if (!std::filesystem::is_regular_file(disc.patch, ec)) fail("derived_disc patch asset is missing: " + patch);
      p_.derived_disc.push_back(std::move(disc));
    });
  }
};

// A manifest is untrusted input (archives install it), so it is held to the
// bounds every TOML text here is checked against before toml11 parses it, with
// room for what packages need: a raw sector's guard in hex, a blank between
// byte pairs, fits on one line (a longer guard can span the lines of a
// multi-line string), and the file holds some 4,000 patches. toml11's time
// grows with the square of a line's entries and its memory many times the
// file's size.
TomlLimits manifest_limits() {
  TomlLimits limits;
  limits.max_file_bytes = 1024 * 1024;
  limits.max_line_bytes = 8192;
  return limits;
}

// toml11's syntax messages span several lines (an excerpt of the file); the
// error line keeps the line number and the first line of the text.
std::string syntax_message(const toml::syntax_error& e) {
  std::string first = e.what();
  first = first.substr(0, first.find('\n'));
  if (has_prefix(first, "[error] ")) first.erase(0, 8);
  if (has_prefix(first, "toml::")) {
    const size_t colon = first.find(": ");
    if (colon != std::string::npos) first.erase(0, colon + 2);
  }
  while (!first.empty() && first.back() == ' ') first.pop_back();
  return "TOML syntax error at line " + std::to_string(e.location().line()) + ": " + first;
}

}  // namespace

bool ModPackageManager::read_manifest(const std::filesystem::path& manifest, ModPackage& out, std::string* error) {
  try {
    // Only a regular file within the size bound is read: a folder named
    // manifest.toml is refused with the reason, before anything is allocated.
    const TomlLimits limits = manifest_limits();
    std::vector<uint8_t> bytes;
    std::string why;
    if (!platform_read_file(manifest, bytes, limits.max_file_bytes, &why)) fail(why);
    Value root;
    {
      std::string text(bytes.begin(), bytes.end());
      std::vector<uint8_t>().swap(bytes);
      const std::string refused = toml_check_bounds(text, limits);
      if (!refused.empty()) fail(refused);
      std::istringstream in(std::move(text));
      // toml11 copies the source name into every region it makes: a short
      // one stays in the string's own buffer. Messages carry our path.
      root = toml::parse<toml::discard_comments, std::map, std::vector>(in, "manifest.toml");
    }
    ManifestReader(root, manifest, out).read();
    return true;
  } catch (const toml::syntax_error& e) {
    if (error) *error = manifest.string() + ": " + syntax_message(e);
  } catch (const std::exception& e) {
    if (error) *error = manifest.string() + ": " + e.what();
  } catch (...) {
    if (error) *error = manifest.string() + ": unexpected failure";
  }
  return false;
}

}  // namespace TessarinV4
