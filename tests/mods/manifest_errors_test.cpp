// The manifest reader's refusals: each fixture manifest maps to its exact
// error line, "<manifest path>: <message>". Messages of the TOML layer are our
// own too (missing keys, wrong types, integers out of range), except syntax
// errors, where only our prefix is compared.
#include <gtest/gtest.h>

#include <set>

#include "mods/mod_packages.h"
#include "tests/mods/manifest_fixtures.h"
#include "tests/support/test_paths.h"

namespace {

using namespace TessarinV4;
using namespace manifest_fixtures;
namespace fs = std::filesystem;

struct Case {
  std::string name;
  std::string manifest;
  std::string message;  // "{dir}" stands for the package folder
};

std::string fpatch(const std::string& keys) { return "\n[[patch]]\nfeature = \"f\"\n" + keys + "\n"; }
std::string lpatch(const std::string& keys) { return "\n[[patch]]\n" + keys + "\n"; }
std::string main_exe(const std::string& expected, const std::string& rest) {
  return fpatch("target = \"main_exe\"\naddress = 0x80010000\nexpected = \"" + expected + "\"\n" + rest);
}
std::string overlay(const std::string& keys) { return "\n[[overlay]]\nfeature = \"f\"\n" + keys + "\n"; }
const std::string kOverlayOk = std::string("target = \"disc_raw\"\noffset = 0\nfile = \"payload.bin\"\nsha256 = \"") +
                               kPayloadSha + "\"\n";
std::string disc(const std::string& keys) {
  return std::string("\n[[derived_disc]]\npatch = \"game.vcdiff\"\npatch_sha256 = \"") + kDiscSha +
         "\"\noutput_size = 1000\noutput_sha256 = \"" + kOtherSha + "\"\n" + keys + "\n";
}

std::string repeat(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

std::vector<Case> header_cases() {
  const std::string h = "id = \"pkg\"\nversion = \"1.0.0\"\nname = \"Package\"\n";
  const std::string t = "\n[[target]]\ngame_id = \"QRTV-51806\"\n";
  return {
      {"fv0", "format_version = 0\n" + h + t, "unsupported format_version"},
      {"fv6", "format_version = 6\n" + h + t, "unsupported format_version"},
      {"fv_huge", "format_version = 4294967297\n" + h + t, "unsupported format_version"},
      {"fv_text", "format_version = \"1\"\n" + h + t, "key \"format_version\" must be an integer"},
      {"fv_missing", h + t, "missing key \"format_version\""},
      {"fv9_ftp_link", "format_version = 9\n" + h + "author_link = [{ name = \"A\", url = \"ftp://a\" }]\n" + t,
       "author link URL must use http or https"},
      {"fv9_no_name", "format_version = 9\nid = \"pkg\"\nversion = \"1.0.0\"\n" + t, "missing key \"name\""},
      {"id_upper", head(1, "").replace(head(1, "").find("\"pkg\""), 5, "\"Pkg\""), "invalid package id"},
      {"id_dot_first", "format_version = 1\nid = \".pkg\"\nversion = \"1.0.0\"\nname = \"P\"\n" + t, "invalid package id"},
      {"id_dot_last", "format_version = 1\nid = \"pkg.\"\nversion = \"1.0.0\"\nname = \"P\"\n" + t, "invalid package id"},
      {"id_97", "format_version = 1\nid = \"" + std::string(97, 'a') + "\"\nversion = \"1.0.0\"\nname = \"P\"\n" + t,
       "invalid package id"},
      {"id_integer", "format_version = 1\nid = 5\nversion = \"1.0.0\"\nname = \"P\"\n" + t,
       "key \"id\" must be a string"},
      {"version_two_parts", "format_version = 1\nid = \"pkg\"\nversion = \"1.2\"\nname = \"P\"\n" + t,
       "invalid semantic version"},
      {"version_build", "format_version = 1\nid = \"pkg\"\nversion = \"1.2.3+b\"\nname = \"P\"\n" + t,
       "invalid semantic version"},
      {"name_empty", "format_version = 1\nid = \"pkg\"\nversion = \"1.0.0\"\nname = \"\"\n" + t, "package name is empty"},
      {"source_caps", head(1, "source_url = \"HTTPS://example.org\"\n"), "source URL must use http or https"},
      {"source_ftp", head(1, "source_url = \"ftp://example.org\"\n"), "source URL must use http or https"},
      {"link_duplicate",
       head(1, "author_link = [{ name = \"A\", url = \"https://a\" }, { name = \"A\", url = \"https://b\" }]\n"),
       "empty or duplicate author link name"},
      {"link_empty_name", head(1, "author_link = [{ name = \"\", url = \"https://a\" }]\n"),
       "empty or duplicate author link name"},
      {"link_empty_url", head(1, "author_link = [{ name = \"A\", url = \"\" }]\n"),
       "author link URL must use http or https"},
      {"link_missing_url", head(1, "author_link = [{ name = \"A\" }]\n"),
       "missing key \"url\" in author_link #1"},
      {"link_not_table", head(1, "author_link = [\"A\"]\n"), "key \"author_link\" must be an array of tables"},
      {"resolver_caps", head(1, "resolver = \"Builtin:x\"\n"), "resolver must be declarative or builtin:<id>"},
      {"resolver_blank", head(1, "resolver = \"declarative \"\n"), "resolver must be declarative or builtin:<id>"},
      {"save_compat", head(1, "save_compatibility = \"private\"\n"), "save_compatibility must be shared or isolated"},
      {"no_target", "format_version = 1\n" + h, "package has no [[target]] entries"},
      {"empty_target", "format_version = 1\n" + h + "target = []\n", "package has no [[target]] entries"},
      {"target_type_before_rule",
       "format_version = 1\n" + h + "\n[[target]]\ngame_id = \"\"\nexe_sha256 = 5\n",
       "key \"exe_sha256\" in target #1 must be a string"},
      {"target_game_empty", "format_version = 1\n" + h + "\n[[target]]\ngame_id = \"\"\n", "target game_id is empty"},
      {"target_second_empty",
       "format_version = 1\n" + h + "\n[[target]]\ngame_id = \"A\"\n[[target]]\ngame_id = \"\"\n",
       "target game_id is empty"},
      {"dependency_upper", head(1) + "\n[[dependency]]\nid = \"Other\"\n", "invalid dependency id"},
      {"dependency_no_id", head(1) + "\n[[dependency]]\nversion = \"1.0.0\"\n", "missing key \"id\" in dependency #1"},
      {"conflict_second_upper", head(1, "conflicts = [\"ok\", \"Bad\", 5]\n"), "invalid conflict id"},
      {"conflict_string", head(1, "conflicts = \"other\"\n"), "key \"conflicts\" must be an array of strings"},
      {"conflict_integer", head(1, "conflicts = [\"ok\", 5]\n"), "key \"conflicts\" must be an array of strings"},
      // Bounded before toml11 sees the text: its recursion overflows the stack
      // a few thousand levels down, its time grows with the square of a
      // line's entries, and it reads past the end of its copy of a literal
      // string that is not UTF-8.
      {"deep_arrays", head(1, "deep = " + std::string(20000, '[') + std::string(20000, ']') + "\n"),
       "line 5: arrays and inline tables nested more than 16 deep are not accepted"},
      {"deep_17_arrays", head(1, "deep = " + std::string(17, '[') + std::string(17, ']') + "\n"),
       "line 5: arrays and inline tables nested more than 16 deep are not accepted"},
      {"deep_inline_tables", head(1, "deep = " + repeat("{ a = ", 17) + "1" + std::string(17, '}') + "\n"),
       "line 5: arrays and inline tables nested more than 16 deep are not accepted"},
      {"deep_mixed_multiline", head(1, "deep = [\n" + repeat("[ # a comment ]\n { a = ", 9) + "1" + "\n"),
       "line 14: arrays and inline tables nested more than 16 deep are not accepted"},
      {"dotted_key_17", head(1, "x" + repeat(".x", 16) + " = 1\n"),
       "line 5: a key or table name of more than 16 dotted parts is not accepted"},
      {"dotted_key_quoted_parts", head(1, "\"a.b\"" + repeat(".'c.d'", 16) + " = 1\n"),
       "line 5: a key or table name of more than 16 dotted parts is not accepted"},
      {"dotted_header_17", head(1) + "\n[x" + repeat(".x", 16) + "]\n",
       "line 10: a key or table name of more than 16 dotted parts is not accepted"},
      {"dotted_inline_key_17", head(1, "t = { y = 1, x" + repeat(".x", 16) + " = 1 }\n"),
       "line 5: a key or table name of more than 16 dotted parts is not accepted"},
      {"line_of_8193_bytes", head(1, "author = \"" + std::string(8193 - 11, 'x') + "\"\n"),
       "line 5 is 8193 bytes long; lines longer than 8192 bytes are not accepted (split long arrays over several lines)"},
      {"array_of_4097_entries", head(1, "list = [\n" + repeat("1,\n", 4097) + "]\n"),
       "line 4102: an array or inline table of more than 4096 entries is not accepted"},
      {"utf8_fuzz_literal_key", std::string("'\xe0when_value ='il A y \xdb" "aB"),
       "line 1: text that is not UTF-8 is not accepted"},
      {"utf8_literal_string", head(1, "author = 'caf\xe9'\n"), "line 5: text that is not UTF-8 is not accepted"},
      {"utf8_multiline_literal", head(1, "description = '''\nline\n\xff'''\n"),
       "line 7: text that is not UTF-8 is not accepted"},
      {"integer_overflow", head(1, "author = \"x\"\n").replace(0, 18, "format_version = 9223372036854775808"),
       "key \"format_version\" is out of the 64-bit integer range"},
  };
}

std::vector<Case> feature_cases() {
  const std::string f = "\n[[feature]]\nid = \"f\"\nname = \"F\"\n";
  const std::string io = "\n[[option]]\nfeature = \"f\"\nid = \"i\"\nlabel = \"I\"\ntype = \"integer\"\n";
  const std::string lo = "\n[[option]]\nid = \"i\"\nlabel = \"I\"\ntype = \"integer\"\nmin = 0\nmax = 9\ndefault = 0\n";
  return {
      {"feature_empty", head(1, "feature = []\n"), "package has no [[feature]] entries"},
      {"feature_string", head(1, "feature = \"f\"\n"), "key \"feature\" must be an array of tables"},
      {"feature_duplicate", head(1) + f + f, "invalid or duplicate feature id"},
      {"feature_bad_id_empty_name", head(1) + "\n[[feature]]\nid = \"F\"\nname = \"\"\n",
       "invalid or duplicate feature id"},
      {"feature_empty_name", head(1) + "\n[[feature]]\nid = \"f\"\nname = \"\"\n", "feature name is empty"},
      {"feature_no_name", head(1) + "\n[[feature]]\nid = \"f\"\n", "missing key \"name\" in feature #1"},
      {"option_unknown_feature", head(1) + f + "\n[[option]]\nfeature = \"g\"\nid = \"o\"\nlabel = \"\"\ntype = \"boolean\"\n",
       "option references unknown feature"},
      {"option_no_feature_key", head(1) + f + "\n[[option]]\nid = \"o\"\nlabel = \"\"\ntype = \"boolean\"\n",
       "missing key \"feature\" in option #1"},
      {"option_duplicate", head(1) + f + io + "min = 0\nmax = 1\ndefault = 0\n" + io + "min = 0\nmax = 1\ndefault = 0\n",
       "invalid or duplicate option id"},
      {"option_bad_id", head(1) + f + "\n[[option]]\nfeature = \"f\"\nid = \"O\"\nlabel = \"\"\ntype = \"boolean\"\n",
       "invalid or duplicate option id"},
      {"option_type", head(1) + f + "\n[[option]]\nfeature = \"f\"\nid = \"o\"\nlabel = \"\"\ntype = \"float\"\n",
       "unknown option type"},
      {"option_no_label", head(1) + f + "\n[[option]]\nfeature = \"f\"\nid = \"o\"\ntype = \"boolean\"\n",
       "missing key \"label\" in option #1"},
      {"boolean_caps",
       head(1) + f + "\n[[option]]\nfeature = \"f\"\nid = \"o\"\nlabel = \"\"\ntype = \"boolean\"\ndefault = \"TRUE\"\n",
       "boolean default must be true or false"},
      {"choice_undeclared",
       head(1) + f +
           "\n[[option]]\nfeature = \"f\"\nid = \"o\"\nlabel = \"\"\ntype = \"choice\"\ndefault = \"x\"\n"
           "choice = [{ value = \"a\", label = \"A\" }]\n",
       "choice default is not declared"},
      {"choice_empty",
       head(1) + f + "\n[[option]]\nfeature = \"f\"\nid = \"o\"\nlabel = \"\"\ntype = \"choice\"\ndefault = \"\"\nchoice = []\n",
       "choice default is not declared"},
      {"choice_missing",
       head(1) + f + "\n[[option]]\nfeature = \"f\"\nid = \"o\"\nlabel = \"\"\ntype = \"choice\"\ndefault = \"a\"\n",
       "missing key \"choice\" in option #1"},
      {"choice_no_label",
       head(1) + f +
           "\n[[option]]\nfeature = \"f\"\nid = \"o\"\nlabel = \"\"\ntype = \"choice\"\ndefault = \"a\"\n"
           "choice = [{ value = \"a\" }]\n",
       "missing key \"label\" in option #1 choice #1"},
      {"integer_off_step", head(1) + f + io + "min = 0\nmax = 10\nstep = 3\ndefault = 10\n", "invalid integer bounds/default"},
      {"integer_step0", head(1) + f + io + "min = 0\nmax = 10\nstep = 0\ndefault = 0\n", "invalid integer bounds/default"},
      {"integer_min_over_max", head(1) + f + io + "min = 5\nmax = 4\ndefault = 5\n", "invalid integer bounds/default"},
      {"integer_default_below", head(1) + f + io + "min = 5\nmax = 9\ndefault = 4\n", "invalid integer bounds/default"},
      {"integer_default_text", head(1) + f + io + "min = 0\nmax = 9\ndefault = \"3\"\n",
       "key \"default\" in option #1 must be an integer"},
      {"integer_no_max", head(1) + f + io + "min = 0\ndefault = 0\n", "missing key \"max\" in option #1"},
      {"integer_full_range_step",
       head(1) + f + io + "min = -9223372036854775808\nmax = 9223372036854775807\nstep = 3\ndefault = 9223372036854775806\n",
       "invalid integer bounds/default"},
      {"disabled_by_self",
       head(1) + f + "\n[[option]]\nfeature = \"f\"\nid = \"o\"\nlabel = \"\"\ntype = \"boolean\"\ndisabled_by = \"o\"\n",
       "option disabled_by references itself"},
      {"disabled_by_integer",
       head(1) + f + io + "min = 0\nmax = 1\ndefault = 0\n" +
           "\n[[option]]\nfeature = \"f\"\nid = \"o\"\nlabel = \"\"\ntype = \"boolean\"\ndisabled_by = \"i\"\n",
       "option disabled_by must name a boolean option in the same feature"},
      {"disabled_by_other_feature",
       head(1) + f + "\n[[feature]]\nid = \"g\"\nname = \"G\"\n" +
           "\n[[option]]\nfeature = \"g\"\nid = \"x\"\nlabel = \"\"\ntype = \"boolean\"\n" +
           "\n[[option]]\nfeature = \"f\"\nid = \"o\"\nlabel = \"\"\ntype = \"boolean\"\ndisabled_by = \"x\"\n",
       "option disabled_by must name a boolean option in the same feature"},
      {"disabled_by_missing",
       head(1) + f + "\n[[option]]\nfeature = \"f\"\nid = \"o\"\nlabel = \"\"\ntype = \"boolean\"\ndisabled_by = \"zz\"\n",
       "option disabled_by must name a boolean option in the same feature"},
      {"resource_fv4_empty", head(4, "resource = []\n") + f, "resources require format_version 5"},
      {"resource_unknown_feature", head(5) + f + "\n[[resource]]\nfeature = \"g\"\nid = \"r\"\nlabel = \"R\"\n",
       "resource references unknown feature"},
      {"resource_duplicate",
       head(5) + f + "\n[[resource]]\nfeature = \"f\"\nid = \"r\"\nlabel = \"R\"\n" +
           "\n[[resource]]\nfeature = \"f\"\nid = \"r\"\nlabel = \"R2\"\n",
       "invalid or duplicate resource id"},
      {"resource_label_empty", head(5) + f + "\n[[resource]]\nfeature = \"f\"\nid = \"r\"\nlabel = \"\"\n",
       "resource label is empty"},
      {"resource_format_caps",
       head(5) + f + "\n[[resource]]\nfeature = \"f\"\nid = \"r\"\nlabel = \"R\"\nformat = \"Directory\"\n",
       "resource format must be file or directory"},
      {"constraint_fv2", head(2, "constraint = []\n") + f, "constraints require format_version 3"},
      {"constraint_legacy_feature",
       head(3) + lo + "\n[[constraint]]\nfeature = \"f\"\nkind = \"ordered_integer\"\n",
       "constraint references unknown feature"},
      {"constraint_legacy_no_feature", head(3) + lo + "\n[[constraint]]\nkind = \"ordered_integer\"\n",
       "missing key \"feature\" in constraint #1"},
      {"requires_feature_fv3",
       head(3) + f + "\n[[constraint]]\nfeature = \"f\"\nkind = \"requires_feature\"\nrequires_feature = \"f\"\n",
       "requires_feature constraints require format_version 4"},
      {"constraint_kind", head(3) + f + "\n[[constraint]]\nfeature = \"f\"\nkind = \"exclusive\"\n",
       "unknown constraint kind"},
  };
}

std::vector<Case> constraint_cases() {
  const std::string base = feature_style(4, "");
  const auto ordered = [](const std::string& direction, const std::string& options) {
    return "\n[[constraint]]\nfeature = \"f\"\nkind = \"ordered_integer\"\ndirection = \"" + direction +
           "\"\noptions = " + options + "\n";
  };
  const auto requires_ = [](const std::string& keys) {
    return "\n[[constraint]]\nfeature = \"f\"\nkind = \"requires_feature\"\n" + keys + "\n";
  };
  const std::string defaults53 = feature_style(
      3, "\n[[option]]\nfeature = \"f\"\nid = \"lo\"\nlabel = \"Low\"\ntype = \"integer\"\nmin = 0\nmax = 9\ndefault = 5\n"
         "\n[[option]]\nfeature = \"f\"\nid = \"hi\"\nlabel = \"High\"\ntype = \"integer\"\nmin = 0\nmax = 9\ndefault = 3\n");
  return {
      {"ordered_direction", base + ordered("up", "[\"n\", \"wide\"]"),
       "ordered_integer direction must be nondecreasing or nonincreasing"},
      {"ordered_one", base + ordered("nondecreasing", "[\"n\"]"), "ordered_integer requires at least two options"},
      {"ordered_boolean", base + ordered("nondecreasing", "[\"n\", \"b\"]"),
       "ordered_integer must reference same-feature integer options"},
      {"ordered_other_feature", base + ordered("nondecreasing", "[\"n\", \"gn\"]"),
       "ordered_integer must reference same-feature integer options"},
      {"ordered_duplicate", base + ordered("nondecreasing", "[\"n\", \"wide\", \"n\"]"),
       "ordered_integer contains a duplicate option"},
      {"ordered_not_strings", base + ordered("nondecreasing", "[\"n\", 2]"),
       "key \"options\" in constraint #1 must be an array of strings"},
      {"ordered_defaults", defaults53 + ordered("nondecreasing", "[\"lo\", \"hi\"]"),
       "constraint defaults are invalid: Low must be less than or equal to High"},
      {"ordered_defaults_down", defaults53 + ordered("nonincreasing", "[\"hi\", \"lo\"]"),
       "constraint defaults are invalid: High must be greater than or equal to Low"},
      {"requires_unknown_feature", base + requires_("requires_feature = \"zz\""),
       "requires_feature references unknown feature"},
      {"requires_option_alone", base + requires_("requires_feature = \"g\"\nrequires_option = \"gn\""),
       "requires_feature option constraint requires both requires_option and requires_value"},
      {"requires_value_alone", base + requires_("requires_feature = \"g\"\nrequires_value = \"1\""),
       "requires_feature option constraint requires both requires_option and requires_value"},
      {"requires_invalid_value", base + requires_("requires_feature = \"g\"\nrequires_option = \"gn\"\nrequires_value = \"11\""),
       "requires_feature references invalid option value"},
      {"requires_own_feature_option", base + requires_("requires_feature = \"g\"\nrequires_option = \"n\"\nrequires_value = \"1\""),
       "requires_feature references unknown option"},
  };
}

std::vector<Case> patch_cases() {
  const std::string guard4 = "00 00 00 00";
  const std::string linked = lui_ori_hex(0);
  const auto rf = [](const std::string& inline_table) { return "replace_from = { " + inline_table + " }"; };
  return {
      {"patch_unknown_feature", feature_style(1, "\n[[patch]]\nfeature = \"zz\"\ntarget = \"main_exe\"\n"),
       "patch references unknown feature"},
      {"patch_target_caps", feature_style(1, fpatch("target = \"DISC_RAW\"\noffset = 0")),
       "patch target must be main_exe, disc_raw, or disc_user"},
      {"patch_address_negative", feature_style(1, fpatch("target = \"main_exe\"\naddress = -4")), "patch address is negative"},
      {"patch_address_missing", feature_style(1, fpatch("target = \"main_exe\"\noffset = 4")),
       "missing key \"address\" in patch #1"},
      {"patch_offset_negative", feature_style(1, fpatch("target = \"disc\"\noffset = -1")), "patch offset is negative"},
      {"patch_expected_odd", feature_style(1, main_exe("abc", "replace = \"abc\"")), "patch expected must be non-empty hex"},
      {"patch_expected_0x", feature_style(1, main_exe("0x10", "replace = \"0x10\"")), "patch expected must be non-empty hex"},
      {"patch_expected_empty", feature_style(1, main_exe("", "replace = \"\"")), "patch expected must be non-empty hex"},
      {"patch_two_forms", feature_style(4, main_exe(guard4, "replace = \"01020304\"\nfields = [{ replace = \"01\" }]")),
       "patch requires exactly one of replace, replace_from, or fields"},
      {"patch_no_form", feature_style(1, main_exe(guard4, "")),
       "patch requires exactly one of replace, replace_from, or fields"},
      {"patch_replace_short", feature_style(1, main_exe(guard4, "replace = \"010203\"")),
       "patch expected/replace must be equal-length non-empty hex"},
      {"patch_replace_empty", feature_style(1, main_exe(guard4, "replace = \"\"")),
       "patch expected/replace must be equal-length non-empty hex"},
      {"main_exe_past_end",
       feature_style(1, fpatch("target = \"main_exe\"\naddress = 0xFFFFFFFC\nexpected = \"0000000000\"\nreplace = \"0000000000\"")),
       "main_exe patch exceeds 32-bit guest address space"},
      {"main_exe_above",
       feature_style(1, fpatch("target = \"main_exe\"\naddress = 0x100000000\nexpected = \"00\"\nreplace = \"00\"")),
       "main_exe patch exceeds 32-bit guest address space"},
      {"disc_user_crosses",
       feature_style(1, fpatch("target = \"disc_user\"\noffset = 2046\nexpected = \"000000\"\nreplace = \"000000\"")),
       "disc patch may not cross a sector boundary"},
      {"disc_raw_crosses",
       feature_style(1, fpatch("target = \"disc_raw\"\noffset = 2351\nexpected = \"0000\"\nreplace = \"0000\"")),
       "disc patch may not cross a sector boundary"},
      {"disc_user_lba",
       feature_style(1, fpatch("target = \"disc_user\"\noffset = 8796093022208\nexpected = \"00\"\nreplace = \"00\"")),
       "disc patch LBA exceeds runtime index range"},
      {"disc_raw_lba",
       feature_style(1, fpatch("target = \"disc\"\noffset = 10101763080192\nexpected = \"00\"\nreplace = \"00\"")),
       "disc patch LBA exceeds runtime index range"},
      {"replace_from_fv1_malformed", feature_style(1, main_exe(guard4, "replace_from = 5")),
       "replace_from requires format_version 2"},
      {"replace_from_not_table", feature_style(2, main_exe(guard4, "replace_from = 5")),
       "key \"replace_from\" in patch #1 must be a table"},
      {"replace_from_unknown", feature_style(2, main_exe(guard4, rf("option = \"n\", encoding = \"u8\", ofset = 1, zz = 2"))),
       "replace_from has unknown field: ofset"},
      {"replace_from_no_encoding", feature_style(2, main_exe(guard4, rf("option = \"n\""))),
       "missing key \"encoding\" in patch #1 replace_from"},
      {"replace_from_negative", feature_style(2, main_exe(guard4, rf("option = \"n\", encoding = \"u8\", offset = -1"))),
       "replace_from offset must not be negative"},
      {"replace_from_encoding", feature_style(2, main_exe(guard4, rf("option = \"n\", encoding = \"u64\""))),
       "replace_from encoding is unsupported"},
      {"replace_from_mips_fv2", feature_style(2, main_exe(linked, rf("option = \"n\", encoding = \"mips_lui_ori_u32\""))),
       "typed MIPS encodings and omit_when_default require format_version 3"},
      {"replace_from_omit_fv2",
       feature_style(2, main_exe(guard4, rf("option = \"n\", encoding = \"u8\", omit_when_default = true"))),
       "typed MIPS encodings and omit_when_default require format_version 3"},
      {"replace_from_boolean", feature_style(2, main_exe(guard4, rf("option = \"b\", encoding = \"u8\""))),
       "replace_from must reference a same-feature integer option"},
      {"replace_from_other_feature", feature_style(2, main_exe(guard4, rf("option = \"gn\", encoding = \"u8\""))),
       "replace_from must reference a same-feature integer option"},
      {"replace_from_past_guard", feature_style(2, main_exe(guard4, rf("option = \"n\", encoding = \"u16le\", offset = 3"))),
       "replace_from value exceeds expected byte range"},
      {"replace_from_offset_beyond", feature_style(2, main_exe(guard4, rf("option = \"n\", encoding = \"u8\", offset = 5"))),
       "replace_from value exceeds expected byte range"},
      {"replace_from_u32_in_2", feature_style(2, main_exe("0000", rf("option = \"n\", encoding = \"u32le\""))),
       "replace_from value exceeds expected byte range"},
      {"replace_from_u8_too_wide", feature_style(2, main_exe(guard4, rf("option = \"wide\", encoding = \"u8\""))),
       "replace_from option range/addend does not fit encoding"},
      {"replace_from_u16_addend", feature_style(2, main_exe(guard4, rf("option = \"wide\", encoding = \"u16le\", addend = 1"))),
       "replace_from option range/addend does not fit encoding"},
      {"replace_from_negative_sum", feature_style(2, main_exe(guard4, rf("option = \"n\", encoding = \"u8\", addend = -1"))),
       "replace_from option range/addend does not fit encoding"},
      {"mips_addend", feature_style(3, main_exe(linked, rf("option = \"n\", encoding = \"mips_lui_ori_u32\", addend = 4"))),
       "typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero without an addend"},
      {"mips_unaligned",
       feature_style(3, fpatch("target = \"main_exe\"\naddress = 0x80010002\nexpected = \"" + linked + "\"\n" +
                               rf("option = \"n\", encoding = \"mips_lui_ori_u32\""))),
       "typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero without an addend"},
      {"mips_disc",
       feature_style(3, fpatch("target = \"disc_raw\"\noffset = 16\nexpected = \"" + linked + "\"\n" +
                               rf("option = \"n\", encoding = \"mips_lui_ori_u32\""))),
       "typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero without an addend"},
      {"mips_long_guard", feature_style(3, main_exe(linked + "00000000", rf("option = \"n\", encoding = \"mips_lui_ori_u32\""))),
       "typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero without an addend"},
      {"mips_other_register", feature_style(3, main_exe(lui_ori_hex(3), rf("option = \"n\", encoding = \"mips_lui_ori_u32\""))),
       "typed MIPS encoding guard is not a linked LUI/ORI register pair"},
      {"mips_other_source", feature_style(3, main_exe(lui_ori_hex(4), rf("option = \"n\", encoding = \"mips_lui_ori_u32\""))),
       "typed MIPS encoding guard is not a linked LUI/ORI register pair"},
      {"mips_zero_register", feature_style(3, main_exe(lui_ori_hex(5), rf("option = \"n\", encoding = \"mips_lui_ori_u32\""))),
       "typed MIPS encoding guard is not a linked LUI/ORI register pair"},
      {"mips_addiu", feature_style(3, main_exe(lui_ori_hex(6), rf("option = \"n\", encoding = \"mips_lui_ori_u32\""))),
       "typed MIPS encoding guard is not a linked LUI/ORI register pair"},
      {"fields_fv3", feature_style(3, main_exe(guard4, "fields = []")), "sparse patch fields require format_version 4"},
      {"fields_empty", feature_style(4, main_exe(guard4, "fields = []")), "sparse patch fields must not be empty"},
      {"fields_not_array", feature_style(4, main_exe(guard4, "fields = 1")),
       "key \"fields\" in patch #1 must be an array of tables"},
      {"field_unknown", feature_style(4, main_exe(guard4, "fields = [{ replace = \"01\", bogus = 1 }]")),
       "sparse patch field has unknown field: bogus"},
      {"field_negative", feature_style(4, main_exe(guard4, "fields = [{ offset = -1, replace = \"01\" }]")),
       "sparse patch field offset must not be negative"},
      {"field_both", feature_style(4, main_exe(guard4, "fields = [{ replace = \"01\", addend = 1 }]")),
       "sparse patch field requires exactly one of literal replace or option encoding"},
      {"field_neither", feature_style(4, main_exe(guard4, "fields = [{ offset = 1 }]")),
       "sparse patch field requires exactly one of literal replace or option encoding"},
      {"field_only_addend", feature_style(4, main_exe(guard4, "fields = [{ addend = 1 }]")),
       "sparse dynamic field requires option and encoding"},
      {"field_literal_empty", feature_style(4, main_exe(guard4, "fields = [{ replace = \"\" }]")),
       "sparse patch literal field must be non-empty hex"},
      {"field_literal_odd", feature_style(4, main_exe(guard4, "fields = [{ replace = \"123\" }]")),
       "sparse patch literal field must be non-empty hex"},
      {"field_literal_past", feature_style(4, main_exe(guard4, "fields = [{ offset = 3, replace = \"0102\" }]")),
       "sparse patch field exceeds expected guard"},
      {"field_encoding", feature_style(4, main_exe(guard4, "fields = [{ option = \"n\", encoding = \"u24le\" }]")),
       "sparse dynamic field encoding is unsupported"},
      {"field_boolean", feature_style(4, main_exe(guard4, "fields = [{ option = \"b\", encoding = \"u8\" }]")),
       "sparse dynamic field must reference a same-feature integer option"},
      {"field_range", feature_style(4, main_exe(guard4, "fields = [{ option = \"wide\", encoding = \"u8\" }]")),
       "sparse dynamic field option range/addend does not fit encoding"},
      {"field_mips_addend",
       feature_style(4, main_exe(linked, "fields = [{ option = \"n\", encoding = \"mips_lui_ori_u32\", addend = 1 }]")),
       "sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without an addend"},
      {"field_mips_unaligned",
       feature_style(4, main_exe("0000" + linked, "fields = [{ offset = 2, option = \"n\", encoding = \"mips_lui_ori_u32\" }]")),
       "sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without an addend"},
      {"field_mips_short",
       feature_style(4, main_exe(linked, "fields = [{ offset = 4, option = \"n\", encoding = \"mips_lui_ori_u32\" }]")),
       "sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without an addend"},
      {"field_mips_unlinked",
       feature_style(4, main_exe(lui_ori_hex(7), "fields = [{ option = \"n\", encoding = \"mips_lui_ori_u32\" }]")),
       "sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without an addend"},
      {"field_mips_disc",
       feature_style(4, fpatch("target = \"disc_user\"\noffset = 0\nexpected = \"" + linked + "\"\n" +
                               "fields = [{ option = \"n\", encoding = \"mips_lui_ori_u32\" }]")),
       "sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without an addend"},
      {"field_u32_past", feature_style(4, main_exe(guard4, "fields = [{ offset = 2, option = \"n\", encoding = \"u32le\" }]")),
       "sparse patch field exceeds expected guard"},
      {"fields_overlap",
       feature_style(4, main_exe(guard4, "fields = [{ option = \"wide\", encoding = \"u16le\" }, "
                                        "{ offset = 1, option = \"n\", encoding = \"u8\" }]")),
       "sparse patch fields overlap"},
      {"fields_overlap_mips_immediate",
       feature_style(4, main_exe(linked, "fields = [{ option = \"n\", encoding = \"mips_lui_ori_u32\" }, "
                                         "{ offset = 5, replace = \"ff\" }]")),
       "sparse patch fields overlap"},
      {"when_integer_fv3", feature_style(3, main_exe(guard4, "replace = \"01020304\"\nwhen_integer = 1")),
       "when_integer requires format_version 4"},
      {"when_integer_unknown",
       feature_style(4, main_exe(guard4, "replace = \"01020304\"\nwhen_integer = { option = \"n\", op = \"eq\", value = 1, x = 1 }")),
       "when_integer has unknown field: x"},
      {"when_integer_op",
       feature_style(4, main_exe(guard4, "replace = \"01020304\"\nwhen_integer = { option = \"n\", op = \"==\", value = 1 }")),
       "when_integer op must be eq, ne, lt, le, gt, or ge"},
      {"when_integer_boolean",
       feature_style(4, main_exe(guard4, "replace = \"01020304\"\nwhen_integer = { option = \"b\", op = \"eq\", value = 1 }")),
       "when_integer must reference a same-feature integer option"},
      {"when_integer_bounds",
       feature_style(4, main_exe(guard4, "replace = \"01020304\"\nwhen_integer = { option = \"n\", op = \"lt\", value = 11 }")),
       "when_integer value is outside option bounds"},
      {"when_integer_not_selectable",
       feature_style(4, main_exe(guard4, "replace = \"01020304\"\nwhen_integer = { option = \"even\", op = \"eq\", value = 3 }")),
       "when_integer equality value is not selectable"},
      {"when_integer_no_value",
       feature_style(4, main_exe(guard4, "replace = \"01020304\"\nwhen_integer = { option = \"n\", op = \"eq\" }")),
       "missing key \"value\" in patch #1 when_integer"},
      {"patch_when_half", feature_style(1, main_exe(guard4, "replace = \"01020304\"\nwhen_option = \"b\"\nwhen_value = \"\"")),
       "patch condition requires both when_option and when_value"},
      {"patch_when_unknown", feature_style(1, main_exe(guard4, "replace = \"01020304\"\nwhen = { gn = \"1\" }")),
       "patch references unknown option"},
      {"patch_when_invalid", feature_style(1, main_exe(guard4, "replace = \"01020304\"\nwhen = { even = \"3\" }")),
       "patch condition has invalid option value"},
      {"patch_when_integer_value", feature_style(1, main_exe(guard4, "replace = \"01020304\"\nwhen = { n = 3 }")),
       "key \"when\" in patch #1 must be a table of strings"},
      {"patch_when_value_integer",
       feature_style(1, main_exe(guard4, "replace = \"01020304\"\nwhen_option = \"n\"\nwhen_value = 3")),
       "key \"when_value\" in patch #1 must be a string"},
      {"patch_order_overflow", feature_style(1, main_exe(guard4, "replace = \"01020304\"\norder = 99999999999999999999")),
       "key \"order\" in patch #1 is out of the 64-bit integer range"},
      {"patch_address_overflow",
       feature_style(1, fpatch("target = \"main_exe\"\naddress = 0x1_0000_0000_0000_0000\nexpected = \"00\"\nreplace = \"00\"")),
       "key \"address\" in patch #1 is out of the 64-bit integer range"},
      {"legacy_patch_second_bad",
       legacy(1, lpatch("target = \"main_exe\"\naddress = 0\nexpected = \"00\"\nreplace = \"01\"") +
                     lpatch("target = \"main_exe\"\naddress = 0\nexpected = \"00\"\nreplace = \"01\"\nwhen = { q = \"1\" }")),
       "patch references unknown option"},
  };
}

std::vector<Case> overlay_cases() {
  return {
      {"overlay_legacy_empty", legacy(5, "", "overlay = []\n"), "disc overlays require explicit [[feature]] ownership"},
      {"derived_feature_style_empty", feature_style(5, "", "derived_disc = []\n"),
       "derived_disc is a legacy conversion artifact and may not be used by feature-style packages"},
      {"plugin_fv4_empty", feature_style(4, "", "plugin = []\n"), "plugins require format_version 5"},
      {"plugin_legacy", legacy(4, "", "plugin = []\n"), "plugins require explicit [[feature]] ownership"},
      {"overlay_unknown_feature", feature_style(4, "\n[[overlay]]\nfeature = \"zz\"\n"), "overlay references unknown feature"},
      {"overlay_target_disc", feature_style(4, overlay("target = \"disc\"")), "overlay target must be disc_raw or disc_user"},
      {"overlay_target_exe", feature_style(4, overlay("target = \"main_exe\"")), "overlay target must be disc_raw or disc_user"},
      {"overlay_offset_negative", feature_style(4, overlay("target = \"disc_user\"\noffset = -2048")), "overlay offset is negative"},
      {"overlay_file_up", feature_style(4, overlay("target = \"disc_raw\"\noffset = 0\nfile = \"../payload.bin\"")),
       "overlay file path is unsafe"},
      {"overlay_file_absolute", feature_style(4, overlay("target = \"disc_raw\"\noffset = 0\nfile = \"/etc/passwd\"")),
       "overlay file path is unsafe"},
      {"overlay_file_nul", feature_style(4, overlay("target = \"disc_raw\"\noffset = 0\nfile = \"payload.bin\\u0000.txt\"")),
       "overlay file path is unsafe"},
      {"overlay_sha_upper_before_open",
       feature_style(4, overlay("target = \"disc_raw\"\noffset = 0\nfile = \"missing.bin\"\nsha256 = \"" +
                                std::string(kPayloadSha).replace(0, 1, "B") + "\"")),
       "overlay hashes must be lowercase SHA-256"},
      {"overlay_sha_all_upper",
       [] {
         std::string upper = kPayloadSha;
         for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
         return feature_style(4, overlay("target = \"disc_raw\"\noffset = 0\nfile = \"payload.bin\"\nsha256 = \"" + upper + "\""));
       }(),
       "overlay hashes must be lowercase SHA-256"},
      {"overlay_expected_short", feature_style(4, overlay(kOverlayOk + "expected_sha256 = \"abc\"")),
       "overlay hashes must be lowercase SHA-256"},
      {"overlay_missing_payload",
       feature_style(4, overlay("target = \"disc_raw\"\noffset = 0\nfile = \"missing.bin\"\nsha256 = \"" +
                                std::string(kPayloadSha) + "\"")),
       "cannot open {dir}/missing.bin"},
      {"overlay_payload_folder",
       feature_style(4, overlay("target = \"disc_raw\"\noffset = 0\nfile = \"data\"\nsha256 = \"" + std::string(kPayloadSha) + "\"")),
       "cannot open {dir}/data"},
      {"overlay_empty_payload",
       feature_style(4, overlay("target = \"disc_raw\"\noffset = 0\nfile = \"empty.bin\"\nsha256 = \"" +
                                std::string("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855") + "\"")),
       "overlay payload is empty"},
      {"overlay_checksum",
       feature_style(4, overlay("target = \"disc_raw\"\noffset = 0\nfile = \"payload2.bin\"\nsha256 = \"" +
                                std::string(kPayloadSha) + "\"")),
       "overlay payload checksum failed"},
      {"overlay_when_feature_fv3",
       feature_style(3, overlay(kOverlayOk + "when_feature = { package = \"other\", feature = \"x\", enabled = true }")),
       "overlay when_feature requires format_version 4"},
      {"overlay_when_feature_unknown",
       feature_style(4, overlay(kOverlayOk + "when_feature = { package = \"other\", feature = \"x\", enabled = true, on = 1 }")),
       "overlay when_feature has unknown field: on"},
      {"overlay_when_feature_caps",
       feature_style(4, overlay(kOverlayOk + "when_feature = { package = \"other\", feature = \"Extra\", enabled = true }")),
       "overlay when_feature references an invalid id"},
      {"overlay_when_feature_no_enabled",
       feature_style(4, overlay(kOverlayOk + "when_feature = { package = \"other\", feature = \"x\" }")),
       "missing key \"enabled\" in overlay #1 when_feature"},
      {"overlay_conflicting", feature_style(4, overlay(kOverlayOk + "when_option = \"n\"\nwhen_value = \"1\"\nwhen = { n = \"2\" }")),
       "overlay has conflicting conditions for n"},
      {"overlay_condition_other_feature", feature_style(4, overlay(kOverlayOk + "when = { gn = \"1\" }")),
       "overlay references unknown option"},
      {"overlay_condition_off_step", feature_style(4, overlay(kOverlayOk + "when = { even = \"5\" }")),
       "overlay condition has invalid option value"},
      {"overlay_target_without_disc_sha",
       feature_style(4, overlay(kOverlayOk) + "\n[[target]]\ngame_id = \"QRTV-51807\"\n"),
       "feature disc overlays require an exact disc_sha256 on every [[target]]"},
      {"overlay_target_upper_disc_sha",
       feature_style(4, overlay(kOverlayOk) + "\n[[target]]\ngame_id = \"QRTV-51807\"\ndisc_sha256 = \"" +
                            std::string(64, 'A') + "\"\n"),
       "feature disc overlays require an exact disc_sha256 on every [[target]]"},
      {"plugin_unknown_feature", feature_style(5, "\n[[plugin]]\nfeature = \"zz\"\nid = \"psx.pgxp\"\n"),
       "plugin references unknown feature"},
      {"plugin_bad_id", feature_style(5, "\n[[plugin]]\nfeature = \"f\"\nid = \"PSX.pgxp\"\n"), "invalid plugin id"},
      {"plugin_condition", feature_style(5, "\n[[plugin]]\nfeature = \"f\"\nid = \"psx.pgxp\"\nwhen_option = \"gn\"\nwhen_value = \"1\"\n"),
       "plugin references unknown option"},
      {"plugin_when_half", feature_style(5, "\n[[plugin]]\nfeature = \"f\"\nid = \"psx.pgxp\"\nwhen_value = \"1\"\n"),
       "plugin condition requires both when_option and when_value"},
      {"derived_kind", legacy(1, disc("kind = \"xdelta\"")), "derived_disc kind must be vcdiff"},
      {"derived_unsafe", legacy(1, "\n[[derived_disc]]\npatch = \"a/../../game.vcdiff\"\npatch_sha256 = \"\"\n"
                                   "output_size = 1\noutput_sha256 = \"\"\n"),
       "derived_disc patch path is unsafe"},
      {"derived_hash_upper", legacy(1, "\n[[derived_disc]]\npatch = \"game.vcdiff\"\npatch_sha256 = \"" + std::string(64, 'F') +
                                       "\"\noutput_size = 1\noutput_sha256 = \"" + std::string(kOtherSha) + "\"\n"),
       "derived_disc hashes must be lowercase SHA-256"},
      {"derived_output_size", legacy(1, "\n[[derived_disc]]\npatch = \"game.vcdiff\"\npatch_sha256 = \"" + std::string(kDiscSha) +
                                        "\"\noutput_size = 0\noutput_sha256 = \"" + std::string(kOtherSha) + "\"\n"),
       "derived_disc output_size must be positive"},
      {"derived_condition", legacy(1, disc("when = { zz = \"1\" }")), "derived_disc references unknown option"},
      {"derived_condition_value", legacy(1, disc("when_option = \"b\"\nwhen_value = \"yes\"")),
       "derived_disc condition has invalid option value"},
      {"derived_folder", legacy(1, disc("").replace(disc("").find("game.vcdiff"), 11, "data")),
       "derived_disc patch asset is missing: data"},
      {"derived_missing", legacy(1, disc("").replace(disc("").find("game.vcdiff"), 11, "sub\\\\missing.vcdiff")),
       "derived_disc patch asset is missing: sub\\missing.vcdiff"},
  };
}

void run_cases(const std::vector<Case>& cases) {
  const fs::path root = test_support::temp_dir();
  std::set<std::string> names;
  for (const Case& c : cases) {
    ASSERT_TRUE(names.insert(c.name).second) << c.name << " twice";
    const fs::path dir = package_dir(root / c.name, c.manifest);
    const fs::path manifest = dir / "manifest.toml";
    std::string expected = c.message;
    for (size_t at = expected.find("{dir}"); at != std::string::npos; at = expected.find("{dir}"))
      expected.replace(at, 5, dir.string());
    ModPackage out;
    out.id = "before";
    std::string error;
    EXPECT_FALSE(ModPackageManager::read_manifest(manifest, out, &error)) << c.name;
    EXPECT_EQ(error, manifest.string() + ": " + expected) << c.name;
    EXPECT_FALSE(ModPackageManager::read_manifest(manifest, out, nullptr)) << c.name << ": a null error pointer";
  }
}

TEST(ManifestErrors, HeaderTargetsDependenciesConflicts) { run_cases(header_cases()); }
TEST(ManifestErrors, FeaturesOptionsResourcesConstraints) { run_cases(feature_cases()); }
TEST(ManifestErrors, ConstraintRules) { run_cases(constraint_cases()); }
TEST(ManifestErrors, PatchesFieldsEncodingsConditions) { run_cases(patch_cases()); }
TEST(ManifestErrors, OverlaysPluginsDerivedDiscs) { run_cases(overlay_cases()); }

TEST(ManifestErrors, FilesThatCannotBeRead) {
  const fs::path dir = test_support::temp_dir();
  ModPackage out;
  out.id = "kept";
  std::string error;
  // A folder named manifest.toml: refused before any allocation.
  fs::create_directories(dir / "folder" / "manifest.toml");
  const fs::path folder = dir / "folder" / "manifest.toml";
  EXPECT_FALSE(ModPackageManager::read_manifest(folder, out, &error));
  EXPECT_EQ(error, folder.string() + ": cannot read " + folder.string() + ": it is a folder, not a regular file");
  const fs::path missing = dir / "none" / "manifest.toml";
  EXPECT_FALSE(ModPackageManager::read_manifest(missing, out, &error));
  EXPECT_EQ(error, missing.string() + ": cannot read " + missing.string() + ": No such file or directory");
  // At most 1 MiB, whatever it holds (a comment here); the size is checked
  // before the file is read.
  std::string full = head(1);
  while (full.size() + 64 <= 1024 * 1024) full += "#" + std::string(62, ' ') + "\n";
  full += "#" + std::string(1024 * 1024 - full.size() - 2, ' ') + "\n";
  package_dir(dir / "at_limit", full);
  ASSERT_EQ(fs::file_size(dir / "at_limit" / "manifest.toml"), 1024u * 1024u);
  EXPECT_TRUE(ModPackageManager::read_manifest(dir / "at_limit" / "manifest.toml", out, &error)) << error;
  package_dir(dir / "over_limit", full + "\n");
  const fs::path over = dir / "over_limit" / "manifest.toml";
  out.id = "kept";
  EXPECT_FALSE(ModPackageManager::read_manifest(over, out, &error));
  EXPECT_EQ(error, over.string() + ": cannot read " + over.string() + ": it is 1048577 bytes, more than the 1048576 accepted here");
  // A syntax error: our prefix and the line; the rest is the TOML library's.
  package_dir(dir / "syntax", "format_version = 1\nid = \"pkg\"\nversion = \n");
  const fs::path syntax = dir / "syntax" / "manifest.toml";
  EXPECT_FALSE(ModPackageManager::read_manifest(syntax, out, &error));
  EXPECT_EQ(error.rfind(syntax.string() + ": TOML syntax error at line 3: ", 0), 0u) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
  package_dir(dir / "dup", "format_version = 1\nformat_version = 2\n");
  const fs::path dup = dir / "dup" / "manifest.toml";
  EXPECT_FALSE(ModPackageManager::read_manifest(dup, out, &error));
  EXPECT_EQ(error.rfind(dup.string() + ": TOML syntax error at line 2: ", 0), 0u) << error;
  // Failures before the file is parsed leave the output alone.
  EXPECT_EQ(out.id, "kept");
}

}  // namespace
