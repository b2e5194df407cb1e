// Value helpers of the manifest reader: hex bytes, encodings and predicates,
// option ranges against encodings, LUI/ORI guards and safe asset names.
#include <gtest/gtest.h>

#include <limits>

#include "mods/mod_packages.h"
#include "tests/support/test_paths.h"

namespace {

using namespace TessarinV4;

TEST(ManifestValues, ParseHexBytes) {
  struct Case {
    std::string text;
    bool ok;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"3C 08_80 0a", true, {0x3C, 0x08, 0x80, 0x0A}},
      {"DEADbeef", true, {0xDE, 0xAD, 0xBE, 0xEF}},
      {"\t00\n01\r\n02\v03\f", true, {0, 1, 2, 3}},
      {"0_0", true, {0}},
      {"", true, {}},
      {" _ ", true, {}},
      {"abc", false, {}},
      {"0x10", false, {}},
      {"zz", false, {}},
      {"-1", false, {}},
      {"0g", false, {}},
      {std::string("0\0", 2), false, {}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes{0x55};
    EXPECT_EQ(parse_hex_bytes(c.text, bytes), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(bytes, c.bytes) << c.text;
    }
  }
  // An odd digit count leaves the output alone; a bad pair keeps what came before it.
  std::vector<uint8_t> bytes{0x55};
  EXPECT_FALSE(parse_hex_bytes("123", bytes));
  EXPECT_EQ(bytes, std::vector<uint8_t>{0x55});
  EXPECT_FALSE(parse_hex_bytes("12 34 5x", bytes));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x12, 0x34}));
}

TEST(ManifestValues, EncodingAndPredicateNames) {
  struct Enc {
    const char* name;
    ModValueEncoding encoding;
    uint64_t width, max;
  };
  const Enc encodings[] = {{"u8", ModValueEncoding::u8, 1, 255},
                           {"u16le", ModValueEncoding::u16le, 2, 65535},
                           {"u32le", ModValueEncoding::u32le, 4, 4294967295u},
                           {"mips_lui_ori_u32", ModValueEncoding::mips_lui_ori_u32, 8, 4294967295u}};
  for (const Enc& e : encodings) {
    ModValueEncoding got = ModValueEncoding::u8;
    EXPECT_TRUE(parse_value_encoding(e.name, got)) << e.name;
    EXPECT_EQ(got, e.encoding);
    EXPECT_EQ(value_encoding_width(e.encoding), e.width);
    EXPECT_EQ(value_encoding_max(e.encoding), e.max);
  }
  for (const char* bad : {"U8", "u16", "u16be", "u32", "", "mips"}) {
    ModValueEncoding got = ModValueEncoding::u32le;
    EXPECT_FALSE(parse_value_encoding(bad, got)) << bad;
    EXPECT_EQ(got, ModValueEncoding::u32le);
  }
  const std::pair<const char*, ModIntegerPredicateOp> ops[] = {
      {"eq", ModIntegerPredicateOp::eq}, {"ne", ModIntegerPredicateOp::ne}, {"lt", ModIntegerPredicateOp::lt},
      {"le", ModIntegerPredicateOp::le}, {"gt", ModIntegerPredicateOp::gt}, {"ge", ModIntegerPredicateOp::ge}};
  for (const auto& [name, op] : ops) {
    ModIntegerPredicateOp got = ModIntegerPredicateOp::ne;
    EXPECT_TRUE(parse_integer_predicate_op(name, got));
    EXPECT_EQ(got, op);
  }
  for (const char* bad : {"EQ", "==", "neq", ""}) {
    ModIntegerPredicateOp got = ModIntegerPredicateOp::ge;
    EXPECT_FALSE(parse_integer_predicate_op(bad, got)) << bad;
  }
}

TEST(ManifestValues, OptionRangeAgainstEncoding) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct Case {
    int64_t min, max;
    ModValueEncoding encoding;
    int64_t addend;
    bool fits;
  };
  const auto u8 = ModValueEncoding::u8, u16 = ModValueEncoding::u16le, u32 = ModValueEncoding::u32le,
             mips = ModValueEncoding::mips_lui_ori_u32;
  const Case cases[] = {
      {0, 255, u8, 0, true},
      {0, 256, u8, 0, false},
      {0, 254, u8, 1, true},
      {0, 65535, u16, 0, true},
      {0, 65535, u16, 1, false},
      {1, 10, u16, -1, true},
      {0, 10, u16, -1, false},  // 0 - 1 is negative
      {-5, 5, u8, 0, false},
      {-5, 5, u8, 5, true},
      {0, 4294967295, u32, 0, true},
      {0, 4294967296, u32, 0, false},
      {0, 4294967295, mips, 0, true},
      {0, 4294967296, mips, 0, false},
      {0, kMax, u32, 1, false},   // the sum would overflow
      {kMax - 1, kMax, u32, 1, false},
      {kMin, 0, u8, -1, false},   // the sum would underflow
      {kMin, 0, u8, kMax, false}, // min + addend = -1
      {-kMax, -kMax + 255, u8, kMax, true},
  };
  for (const Case& c : cases) {
    ModOption o;
    o.type = ModOptionType::integer;
    o.min = c.min;
    o.max = c.max;
    EXPECT_EQ(option_range_fits_encoding(o, c.encoding, c.addend), c.fits)
        << c.min << ".." << c.max << " + " << c.addend << " as encoding " << int(c.encoding);
  }
}

// Pairs assembled by mipsel-linux-gnu-as (tests/guest/mods_lui_ori.S), 8 bytes each.
TEST(ManifestValues, LinkedLuiOriPairsAsAssembled) {
  const std::vector<uint8_t> bin = test_support::guest_binary("mods_lui_ori");
  ASSERT_GE(bin.size(), 64u);
  const bool linked[] = {true, true, true, false, false, false, false, false};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(is_linked_lui_ori_pair(bin.data() + 8 * i), linked[i]) << "pair " << i;
  // The assembler never sets rs of a LUI; a word with it set (bit 24, the
  // lowest bit of the top byte) is rejected.
  uint8_t with_rs[8];
  std::copy(bin.begin(), bin.begin() + 8, with_rs);
  with_rs[3] = uint8_t(with_rs[3] | 0x01);
  EXPECT_FALSE(is_linked_lui_ori_pair(with_rs));
}

TEST(ManifestValues, SafeArchiveNames) {
  const std::pair<std::string, bool> cases[] = {
      {"a/b.bin", true},
      {"a/./b", true},
      {"./a", true},
      {"a//b", true},
      {"a/x/../b", true},
      {"a\\b.bin", true},
      {"a/b/../../c", true},
      {"1:a", true},
      {std::string(512, 'a'), true},
      {"", false},
      {std::string(513, 'a'), false},
      {"/a", false},
      {"\\a", false},
      {"C:a", false},
      {"c:\\a", false},
      {"..", false},
      {"../a", false},
      {"..\\a", false},
      {"a/..", false},     // normalises to "."
      {"a/b/..", false},   // normalises to "a/" with an empty last element
      {"a/", false},
      {"a\\", false},
      {"a/.", false},
      {".", false},
      {"./", false},
      {"x/../../a", false},
      {"a\\..\\..\\b", false},
      {std::string("a\0b", 3), false},          // the host would open "a"
      {std::string("ok.bin\0/../../x", 15), false},
      {"a\nb", false},                         // any control byte, not only NUL
      {"a\x1F", false},
      {"a\x7F", false},
      {"caf\xC3\xA9.bin", true},                // UTF-8 is no control byte
  };
  for (const auto& [name, safe] : cases) {
    std::string shown = name;
    for (char& c : shown)
      if (c == '\0') c = '@';
    EXPECT_EQ(safe_archive_name(name), safe) << shown;
  }
}

TEST(ManifestValues, AssetPathsAreTheCheckedNames) {
  // The check treats "\" as a separator and normalises lexically, so the host
  // path does too: otherwise "a\b/../../c", checked as "c", would open "../c"
  // on the host, and "sub/../x" would need (or follow) an entry "sub".
  EXPECT_TRUE(safe_archive_name("a\\b/../../c"));
  EXPECT_EQ(package_asset_path("/pkg", "a\\b/../../c"), std::filesystem::path("/pkg/c"));
  EXPECT_EQ(package_asset_path("/pkg", "./sub/../x.bin"), std::filesystem::path("/pkg/x.bin"));
  EXPECT_EQ(package_asset_path("/pkg/1.0.0", "data//x.bin"), std::filesystem::path("/pkg/1.0.0/data/x.bin"));
  EXPECT_EQ(package_asset_path("/pkg/1.0.0", "data\\x.bin"), std::filesystem::path("/pkg/1.0.0/data/x.bin"));
}

}  // namespace
