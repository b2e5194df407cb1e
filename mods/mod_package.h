#pragma once
// Records of installed mod packages (one per manifest.toml) and of the
// player's choices about them. Plain values: public fields, member-wise copy
// and move. The manifest reader is the only place that validates them; the
// comments give what holds for a package it accepted.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace TessarinV4 {

// Option conditions of an entry: option id -> required value text, in
// byte-wise option-id order (that order fixes evaluation and output order).
using ModConditionMap = std::map<std::string, std::string>;

// The manifest spells each member as its name; the numbers are stored values.
enum class ModPatchTarget : int32_t {
  main_exe = 0,   // guest addresses in the game's main executable image in RAM
  disc_raw = 1,   // byte offsets in the raw image of 2352-byte sectors
  disc_user = 2,  // byte offsets in the user-data view of 2048-byte sectors
};

enum class ModValueEncoding : int32_t {
  u8 = 0,
  u16le = 1,
  u32le = 2,
  // A 32-bit value in the two 16-bit immediates of a LUI/ORI pair that loads
  // one register: 8 bytes, the opcode and register fields kept.
  mips_lui_ori_u32 = 3,
};

enum class ModIntegerPredicateOp : int32_t { eq = 0, ne = 1, lt = 2, le = 3, gt = 4, ge = 5 };

enum class ModOptionType : int32_t { boolean = 0, choice = 1, integer = 2 };

enum class ModConstraintKind : int32_t { ordered_integer = 0, requires_feature = 1 };

enum class ModConstraintDirection : int32_t { nondecreasing = 0, nonincreasing = 1 };

struct ModAuthorLink {
  std::string name;  // non-empty, unique among the package's links
  std::string url;   // begins "http://" or "https://"
};

struct ModTarget {
  std::string game_id;      // non-empty
  std::string exe_sha256;   // as written; empty when not given
  std::string disc_sha256;  // as written; empty when not given
};

struct ModRequirement {
  std::string id;
  std::string version;  // requirement text; "*" when the manifest gives none
};

struct ModFeature {
  std::string id;
  std::string name;
  std::string author;
  std::string description;
  std::string group = "General";
  bool default_enabled = false;
  bool hidden = false;  // kept and copied; nothing in the mod system consults it
  // The feature made up for a package that declares none ("legacy"): it has
  // no selection of its own and is on exactly when the package is enabled.
  bool legacy = false;
};

struct ModChoice {
  std::string value;
  std::string label;
};

struct ModOption {
  std::string feature;  // owning feature ("legacy" in a package without features)
  std::string id;       // unique within its feature
  std::string label;
  std::string description;
  std::string group;  // the reader stores "General" when the manifest gives none
  ModOptionType type = ModOptionType::boolean;
  // "true"/"false", a choice value, or the canonical decimal integer.
  std::string default_value;
  int64_t min = 0;  // integer options only
  int64_t max = 0;
  int64_t step = 1;  // selectable: min, min + step, ... up to max
  std::vector<ModChoice> choice;
  std::string disabled_by;  // a boolean option of the same feature; empty for none
};

struct ModConstraint {
  std::string feature;
  ModConstraintKind kind = ModConstraintKind::ordered_integer;
  ModConstraintDirection direction = ModConstraintDirection::nondecreasing;  // ordered_integer
  std::vector<std::string> options;  // ordered_integer: two or more integer options, in order
  std::string requires_feature;      // requires_feature: the feature that must be on
  std::string requires_option;       // optional option of that feature...
  std::string requires_value;        // ...and the value it must hold (both or neither)
};

struct ModPatchField {
  int64_t offset = 0;            // inside the patch's expected bytes
  std::vector<uint8_t> replace;  // literal field
  std::string option;            // option-driven field: an integer option of the feature
  ModValueEncoding encoding = ModValueEncoding::u8;
  int64_t addend = 0;
};

// A guarded byte replacement: literal (replace), option-driven
// (replace_from_option) or sparse (fields), exactly one of them.
struct ModPatch {
  std::string feature;
  ModPatchTarget target = ModPatchTarget::main_exe;
  // main_exe: guest address of the first byte (key "address"); disc targets:
  // byte offset (key "offset"). An accepted main_exe patch ends at or below
  // 2^32; a disc patch stays inside one sector whose number fits 32 bits.
  uint64_t address = 0;
  std::vector<uint8_t> expected;  // the guard; non-empty
  std::vector<uint8_t> replace;   // as long as expected
  std::string replace_from_option;
  ModValueEncoding replace_from_encoding = ModValueEncoding::u8;
  int64_t replace_from_offset = 0;
  int64_t replace_from_addend = 0;
  bool omit_when_default = false;
  std::string when_option;  // first entry of `when` (smallest option id)
  std::string when_value;
  ModConditionMap when;
  bool has_when_integer = false;
  std::string when_integer_option;
  ModIntegerPredicateOp when_integer_op = ModIntegerPredicateOp::eq;
  int64_t when_integer_value = 0;
  std::vector<ModPatchField> fields;  // non-overlapping sub-writes inside the guard
  int64_t order = 0;                  // default: position among the package's patches
};

// A disc byte range replaced by the contents of a payload file.
struct ModOverlay {
  std::string feature;
  ModPatchTarget target = ModPatchTarget::disc_raw;  // disc_raw or disc_user
  uint64_t offset = 0;
  std::filesystem::path file;   // package directory joined with the manifest's name
  std::string sha256;           // of the payload, lowercase hex
  std::string expected_sha256;  // of the stock bytes replaced; empty when not given
  uint64_t size = 0;            // payload length, measured when the manifest is read
  ModConditionMap when;
  bool has_when_feature = false;
  std::string when_feature_package;
  std::string when_feature_id;
  bool when_feature_enabled = true;
  int64_t order = 0;
};

struct ModPlugin {
  std::string feature;
  std::string id;  // the id a trusted plugin registers under
  ModConditionMap when;
  int64_t order = 0;
};

// A file or folder that the player chooses.
struct ModResource {
  std::string feature;
  std::string id;  // unique among the resources of its feature
  std::string label;
  std::string description;
  std::string file_patterns;
  std::string file_description;
  std::string format = "file";  // "file", "directory" or "folder"
  bool required = false;
};

// A whole new disc image made from the stock image by a VCDIFF patch.
struct ModDerivedDisc {
  std::string kind = "vcdiff";
  std::filesystem::path patch;  // package directory joined with the manifest's name
  std::string patch_sha256;
  int64_t output_size = 0;
  std::string output_sha256;
  std::string when_option;  // first entry of `when`
  std::string when_value;
  ModConditionMap when;  // conditions on options of the "legacy" feature
};

// One installed version of one package.
struct ModPackage {
  int32_t format_version = 0;  // 1 to 5 when accepted
  std::string id;
  std::string version;
  std::string name;
  std::string author;
  std::vector<ModAuthorLink> author_link;
  std::string description;
  std::string license;
  std::string source_name;  // "Project page" when a URL is given without a label
  std::string source_url;
  std::string resolver = "declarative";  // or "builtin:<id>"
  std::string save_compatibility = "shared";  // or "isolated"
  std::filesystem::path directory;  // the folder holding manifest.toml
  std::vector<ModTarget> target;
  std::vector<ModRequirement> dependency;
  std::vector<std::string> conflicts;
  std::vector<ModFeature> feature;
  std::vector<ModOption> option;
  std::vector<ModConstraint> constraint;
  std::vector<ModPatch> patch;
  std::vector<ModOverlay> overlay;
  std::vector<ModPlugin> plugin;
  std::vector<ModResource> resource;
  std::vector<ModDerivedDisc> derived_disc;
};

// The player's choices for one feature of a feature-style package.
struct ModFeatureSelection {
  bool enabled = false;
  bool enabled_set = false;  // false: the feature's default_enabled applies
  std::map<std::string, std::string> values;     // option id -> value text
  std::map<std::string, std::string> resources;  // resource id -> chosen path text
};

// The player's choices for one package id. A legacy package uses `enabled`
// and `values` (its options belong to "legacy"); a feature-style package
// uses `features`.
struct ModSelection {
  bool enabled = false;
  std::string version;  // pinned version; empty: the highest installed
  std::map<std::string, std::string> values;
  std::map<std::string, ModFeatureSelection> features;
};

}  // namespace TessarinV4
