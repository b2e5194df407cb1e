#pragma once
// Package code shared by the manifest reader, the catalogue, the selections
// and the resolution: the id rule, semantic versions, look-ups and value
// rules over one package, whole-file reading and digests, and the manifest
// reader with its value helpers.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "mods/mod_package.h"
#include "mods/mod_resolution.h"

namespace TessarinV4 {

// Installed package versions by id and version text (byte-wise key order, not
// version precedence).
using ModCatalog = std::map<std::string, std::map<std::string, ModPackage>>;

// Everything known about installed packages and the player's choices, below
// one mods folder: packages/<id>/<version>/manifest.toml and state.toml.
class ModPackageManager {
 public:
  std::filesystem::path root;
  ModCatalog catalog;
  std::map<std::string, ModSelection> selections;

  ModPackageManager() = default;
  explicit ModPackageManager(std::filesystem::path root_path) : root(std::move(root_path)) {}

  // Reads and validates one manifest.toml into `out`, stopping at the first
  // violation. On failure returns false with "<path>: <message>" in `error`;
  // `out` is then unspecified (untouched when the file could not be read or
  // parsed). Never throws.
  static bool read_manifest(const std::filesystem::path& manifest, ModPackage& out, std::string* error);

  // New root; catalogue and selections emptied.
  void set_root(std::filesystem::path root_path);
  // Rebuilds the catalogue from root/packages; selections are kept. A version
  // folder without a readable manifest is skipped; folder names that differ
  // from the manifest's id or version fail the scan.
  bool scan(std::string* error);

  // state.toml: replaces the selections (no file: none), or writes them all.
  bool load_state(std::string* error);
  bool save_state(std::string* error) const;

  // Effective state of one package under its selection (a default selection
  // when it has none). Null / false / empty when nothing is designated.
  const ModPackage* selected_package(const std::string& package_id) const;
  const ModFeature* selected_feature(const std::string& package_id, const std::string& feature_id) const;
  bool feature_enabled(const std::string& package_id, const std::string& feature_id) const;
  std::string feature_option_value(const std::string& package_id, const std::string& feature_id,
                                   const std::string& option_id) const;
  std::filesystem::path feature_resource_path(const std::string& package_id, const std::string& feature_id,
                                              const std::string& resource_id) const;

  // Editing: all or nothing; false with a one-line reason when refused.
  bool set_enabled(const std::string& package_id, bool enabled, std::string* error);
  bool select_version(const std::string& package_id, const std::string& version, std::string* error);
  bool set_option(const std::string& package_id, const std::string& option_id, const std::string& value,
                  std::string* error);
  bool set_feature_enabled(const std::string& package_id, const std::string& feature_id, bool enabled,
                           std::string* error);
  bool set_feature_option(const std::string& package_id, const std::string& feature_id,
                          const std::string& option_id, const std::string& value, std::string* error);
  bool set_feature_resource_path(const std::string& package_id, const std::string& feature_id,
                                 const std::string& resource_id, const std::filesystem::path& path,
                                 std::string* error);
  // Installs one package version from a ZIP archive into
  // root/packages/<id>/<version> and adds it to the catalogue; all or
  // nothing: on failure one message in `error` and no staging folder left.
  // Selections and state.toml are not touched.
  bool install_archive(const std::filesystem::path& archive, std::string* installed_id,
                       std::string* installed_version, std::string* error);

  // Deletes one installed version's folder and takes it out of the catalogue.
  bool remove_version(const std::string& package_id, const std::string& version, std::string* error);

  // The selections as one plan for the running game (its id and the
  // SHA-256 texts of its executable and stock disc). Never throws: every
  // problem is an error of the plan, which then has ok false and nothing else.
  ModResolution resolve(const std::string& game_id, const std::string& exe_sha256,
                        const std::string& disc_sha256) const;
};

// ---- selection queries ------------------------------------------------------

// The catalogued version a selection designates: the pinned version exactly
// (no fallback), else the highest by compare_semver.
const ModPackage* find_selected(const ModCatalog& catalog, const std::string& package_id,
                                const ModSelection& selection);
// A designated version whose only feature is the made-up "legacy" one.
bool is_legacy_package(const ModPackage& package);
bool is_feature_enabled(const ModPackage& package, const ModSelection& selection, const ModFeature& feature);
bool has_enabled_feature(const ModPackage& package, const ModSelection& selection);
std::string effective_option_value(const ModPackage& package, const ModSelection& selection,
                                   const std::string& feature_id, const std::string& option_id);
// The path recorded for a resource of a non-legacy feature; empty otherwise.
std::filesystem::path effective_resource_path(const ModPackage& package, const ModSelection& selection,
                                              const std::string& feature_id, const std::string& resource_id);
bool conditions_match(const ModPackage& package, const ModSelection& selection, const std::string& feature_id,
                      const ModConditionMap& conditions);
bool runtime_constraint_satisfied(const ModPackage& package, const ModSelection& selection,
                                  const ModConstraint& constraint, std::string* reason);
// The first failing constraint's feature and reason, in declaration order.
bool package_constraints_satisfied(const ModPackage& package, const ModSelection& selection,
                                   std::string* failed_feature, std::string* reason);

// A TOML basic string of `text`: control bytes as \uXXXX (or \n, \r), quote
// and backslash escaped, every other byte copied.
std::string quote_toml(const std::string& text);
// Whether `text` is well-formed UTF-8 (no overlongs, surrogates or code
// points past U+10FFFF).
bool valid_utf8(const std::string& text);

// The one id rule for packages, dependencies, conflicts, features, options,
// resources and plugins: 1 to 96 bytes of a-z 0-9 - . _, not starting or
// ending with ".".
bool valid_id(const std::string& id);

// ---- semantic versions ------------------------------------------------------

struct SemanticVersion {
  int64_t major = 0;
  int64_t minor = 0;
  int64_t patch = 0;
  std::string prerelease;  // everything after the first "-", possibly empty
  bool valid = false;
};

// MAJOR.MINOR.PATCH of decimal digits (leading zeros allowed, each at most
// 2^63 - 1), optionally "-" and any pre-release text. No build metadata.
SemanticVersion parse_semver(const std::string& text);
// Sign gives the order. Valid versions compare numerically, a pre-release
// orders before its release and pre-releases compare byte-wise as whole
// texts; if either text is invalid the two whole texts compare byte-wise.
int compare_semver(const std::string& a, const std::string& b);
// Requirement forms: "" or "*", ">=V", "<=V", ">V", "<V", "^V" (same major and
// not older), anything else the exact text.
bool version_satisfies(const std::string& version, const std::string& requirement);

// ---- look-ups and value rules -----------------------------------------------

const ModFeature* find_feature(const ModPackage& package, const std::string& feature_id);
const ModOption* find_option(const ModPackage& package, const std::string& feature_id, const std::string& option_id);
// Whether `value` is an allowed value text of the option.
bool valid_option_value(const ModOption& option, const std::string& value);
// A decimal int64 written in its one canonical form (no "+", no leading
// zeros, no blanks, no "-0").
bool parse_canonical_int64(const std::string& text, int64_t& value);
// Whether an ordered_integer constraint holds with each option's value text
// given by `value_of`; on failure `reason` (may be null) says why.
bool constraint_satisfied(const ModPackage& package, const ModConstraint& constraint,
                          const std::function<std::string(const std::string&)>& value_of, std::string* reason);

// ---- archives -----------------------------------------------------------------

// Raw DEFLATE data expanded to exactly `expected_size` bytes; false when the
// data are broken or expand to any other size.
bool inflate_deflate(const uint8_t* data, uint64_t size, uint64_t expected_size, std::vector<uint8_t>& out);

// ---- whole files and digests ------------------------------------------------

// Largest file read_file accepts (256 MiB).
constexpr uint64_t kModReadFileLimit = 0x10000000;

// Reads a whole regular file into `out`. Failures: "cannot open <path>",
// "archive is too large" (over kModReadFileLimit), "cannot read <path>".
bool read_file(const std::filesystem::path& path, std::vector<uint8_t>& out, std::string* error);
// SHA-256 of the text's bytes as 64 lowercase hex digits.
std::string fingerprint_text(const std::string& text);
// The same for raw bytes (payloads read with read_file).
std::string fingerprint_bytes(const void* data, uint64_t size);
// Exactly 64 characters of 0-9 a-f.
bool is_lowercase_sha256(const std::string& text);

// ---- manifest values --------------------------------------------------------

// Hex digit pairs, "_" and white space ignored; an odd digit count or any
// other character fails. An empty text gives no bytes and true.
bool parse_hex_bytes(const std::string& text, std::vector<uint8_t>& bytes);
bool parse_value_encoding(const std::string& name, ModValueEncoding& encoding);
bool parse_integer_predicate_op(const std::string& name, ModIntegerPredicateOp& op);
// Bytes the encoding covers and the largest value it holds.
uint64_t value_encoding_width(ModValueEncoding encoding);
uint64_t value_encoding_max(ModValueEncoding encoding);
// Whether every value of the integer option plus `addend` fits the encoding.
bool option_range_fits_encoding(const ModOption& option, ModValueEncoding encoding, int64_t addend);
// Whether 8 bytes hold LUI rt,imm followed by ORI rt,rt,imm (rt not $zero).
bool is_linked_lui_ori_pair(const uint8_t* bytes);
// Whether a relative asset or archive entry name stays inside its folder:
// not empty, at most 512 bytes, no control byte (below 0x20, or 0x7F), not
// absolute, no drive prefix, and
// after lexical normalisation ("/" and "\" alike) no empty, "." or ".."
// element.
bool safe_archive_name(const std::string& name);
// The host path of a name that passed safe_archive_name, inside `directory`:
// "\" separates elements as it did in the check, and the name is normalised
// the same way before it is joined.
std::filesystem::path package_asset_path(const std::filesystem::path& directory, const std::string& name);

}  // namespace TessarinV4
