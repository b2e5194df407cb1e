// Text translation: tables loaded from a temporary translations folder,
// messages in guest RAM translated through the dispatch hook, in-place
// rewrites, VRAM patches through the software renderer and the status view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "mods/gpu_mod_hooks.h"
#include "mods/mod_hooks.h"
#include "mods/text_xlate.h"
#include "mods/text_xlate_internal.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/cpu_state.h"
#include "runtime/core/hooks.h"
#include "runtime/core/memory.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "tests/support/core_machine.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using nlohmann::json;

Bytes hex(const std::string& s) { return xlate::hex_to_bytes(s); }

constexpr uint32_t kMsg = 0x80100000u;  // where the tests put a game message
constexpr uint32_t kSp = 0x801FF000u;
constexpr uint32_t kCopy = (kSp - 0x900) & ~7u;  // the first translated copy

class Xlate : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::reset_core(&ctx_);
    xlate::reset_for_tests();
    base_ = test_support::temp_dir();
    fs::create_directories(base_ / "translations");
    ram_ = memory_get_ram_ptr();
    ctx_.gpr[29] = kSp;
  }
  void TearDown() override { xlate::reset_for_tests(); }

  void table(const std::string& name, const std::string& text) {
    std::ofstream(base_ / "translations" / name, std::ios::binary) << text;
  }
  // Loads the tables and returns what the load printed.
  std::string load(const char* lang = "en") {
    testing::internal::CaptureStderr();
    text_xlate_init(base_.string().c_str(), lang);
    return testing::internal::GetCapturedStderr();
  }
  void put(uint32_t a, const Bytes& b) {
    for (size_t i = 0; i < b.size(); ++i) ram_[(a + i) & 0x1FFFFF] = b[i];
  }
  Bytes get(uint32_t a, size_t n) const {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = ram_[(a + i) & 0x1FFFFF];
    return out;
  }
  void dispatch(uint32_t a0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0) {
    ctx_.gpr[4] = a0;
    ctx_.gpr[5] = a1;
    ctx_.gpr[6] = a2;
    ctx_.gpr[7] = a3;
    text_xlate_on_dispatch(&ctx_, 0x80012340u);
  }
  // Enough dispatches that the in-place passes have run once more.
  void run_passes() {
    const uint64_t calls = xlate::g_calls;
    const uint64_t to_next = (512 - calls % 512) % 512 + 1;
    for (uint64_t i = 0; i < to_next; ++i) dispatch(0);
  }
  json status(const char* cmd) {
    std::vector<char> buf(1 << 20);
    const int n = text_xlate_debug_json(cmd, buf.data(), int(buf.size()));
    EXPECT_LT(n, int(buf.size()));
    return json::parse(std::string(buf.data()));
  }

  CPUState ctx_{};
  fs::path base_;
  uint8_t* ram_ = nullptr;
};

// あいう: three hiragana, a message the capture accepts.
const char* kAiu = "82a082a282a4";

TEST(XlateHex, DecodesPairsAndRefusesAnythingElse) {
  struct Case {
    const char* text;
    Bytes bytes;
  } cases[] = {
      {"", {}},
      {"00ff", {0x00, 0xFF}},
      {"aBcD", {0xAB, 0xCD}},
      {"abc", {0xAB}},  // a last unpaired digit is dropped
      {"0x12", {}},
      {"12 34", {}},
      {"12-34", {}},
      {"1g", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(xlate::hex_to_bytes(c.text), c.bytes) << c.text;
  EXPECT_EQ(xlate::hex_to_halfwords("3412cdab"), (std::vector<uint16_t>{0x1234, 0xABCD}));
  EXPECT_TRUE(xlate::hex_to_halfwords("341256").empty());
  EXPECT_TRUE(xlate::hex_to_halfwords("").empty());
}

TEST(XlateHash, StartsFromItsOwnBasisAndSeesEveryByte) {
  EXPECT_EQ(xlate::msg_hash(nullptr, 0), 0x14650FB0739D0383ull);
  const Bytes a = {1, 2, 3}, b = {1, 2, 4}, c = {1, 2, 3, 0};
  EXPECT_NE(xlate::msg_hash(a.data(), 3), xlate::msg_hash(b.data(), 3));
  EXPECT_NE(xlate::msg_hash(a.data(), 3), xlate::msg_hash(c.data(), 4));
  EXPECT_EQ(xlate::msg_hash(a.data(), 1), (0x14650FB0739D0383ull ^ 1) * 0x100000001B3ull);
}

TEST_F(Xlate, LoadPrintsItsSummaryAndArmsTranslation) {
  table("a.toml", R"(
[[entry]]
src_hex = "82a082a282a4"
en = "Hi!"
[[entry]]
src_hex = "82a682a8"
en = "Yes"
ram_addr = 0x80120000
[[glyph_label]]
addr = 0x80130000
src_hex = "82a082a2"
en = "Go"
[[vram_patch]]
x = 10
y = 20
w = 1
h = 2
src_hex = "01000200"
en_hex = "03000400"
[[msg_sep]]
addr = 0x80140000
)");
  table("notes.txt", "not a table");
  const std::string line = load("en");
  EXPECT_EQ(line, "[xlate] loaded 2 entries + 1 glyph-labels + 1 vram-patches + 1 msg-inplace from 1 file(s) in " +
                      (base_ / "translations").string() + " (lang=en apply=on)\n");
  const json s = status("stats");
  EXPECT_EQ(s["table_entries"], 2);
  EXPECT_EQ(s["apply"], true);
  EXPECT_EQ(s["glyph_pending"], 1);
  EXPECT_EQ(s["msg_inplace_pending"], 1);
}

// One row per case: which counts of the status view it adds to.
TEST_F(Xlate, RowRules) {
  struct Case {
    const char* what;
    std::string row;
    int entries, glyphs, vram, inplace;
  } cases[] = {
      {"plain entry", "[[entry]]\nsrc_hex='82a0'\nen='A'", 1, 0, 0, 0},
      {"entry with ram_addr", "[[entry]]\nsrc_hex='82a0'\nen='A'\nram_addr=0x80100000", 1, 0, 0, 1},
      {"entry ram_addr 0", "[[entry]]\nsrc_hex='82a0'\nen='A'\nram_addr=0", 1, 0, 0, 0},
      {"hex with spaces", "[[entry]]\nsrc_hex='82 a0'\nen='A'", 0, 0, 0, 0},
      {"hex with prefix", "[[entry]]\nsrc_hex='0x82a0'\nen='A'", 0, 0, 0, 0},
      {"no src_hex", "[[entry]]\nen='A'", 0, 0, 0, 0},
      {"language key empty wins over en", "[[entry]]\nsrc_hex='82a0'\nen='A'\nfr=''", 0, 0, 0, 0},
      {"language key used", "[[entry]]\nsrc_hex='82a0'\nfr='B'", 1, 0, 0, 0},
      {"no text", "[[entry]]\nsrc_hex='82a0'", 0, 0, 0, 0},
      {"entry not a table", "entry = [1, 2]", 0, 0, 0, 0},
      {"glyph without width", "[[glyph_label]]\naddr=0x80100000\nsrc_hex='82a0'\nen='A'", 0, 1, 0, 0},
      {"glyph width below source", "[[glyph_label]]\naddr=0x80100000\nsrc_hex='82a082a0'\nen='A'\nwidth=3", 0, 0, 0,
       0},
      {"glyph width 4096", "[[glyph_label]]\naddr=0x80100000\nsrc_hex='82a0'\nen='A'\nwidth=4096", 0, 1, 0, 0},
      {"glyph width 4097", "[[glyph_label]]\naddr=0x80100000\nsrc_hex='82a0'\nen='A'\nwidth=4097", 0, 0, 0, 0},
      {"glyph width 2^32-1", "[[glyph_label]]\naddr=0x80100000\nsrc_hex='82a0'\nen='A'\nwidth=0xFFFFFFFF", 0, 0, 0,
       0},
      {"glyph addr 0", "[[glyph_label]]\naddr=0\nsrc_hex='82a0'\nen='A'", 0, 0, 0, 0},
      {"vram at the right edge", "[[vram_patch]]\nx=1000\ny=0\nw=24\nh=1\nsrc_hex='" + std::string(96, '0') +
                                     "'\nen_hex='" + std::string(96, '1') + "'",
       0, 0, 1, 0},
      {"vram past the right edge", "[[vram_patch]]\nx=1000\ny=0\nw=25\nh=1\nsrc_hex='" + std::string(100, '0') +
                                       "'\nen_hex='" + std::string(100, '1') + "'",
       0, 0, 0, 0},
      {"vram x near 2^31", "[[vram_patch]]\nx=2147483647\ny=0\nw=1\nh=1\nsrc_hex='0000'\nen_hex='1111'", 0, 0, 0, 0},
      {"vram y near 2^31", "[[vram_patch]]\nx=0\ny=2147483647\nw=1\nh=1\nsrc_hex='0000'\nen_hex='1111'", 0, 0, 0, 0},
      {"vram w near 2^31", "[[vram_patch]]\nx=1\ny=0\nw=2147483647\nh=1\nsrc_hex='0000'\nen_hex='1111'", 0, 0, 0, 0},
      {"vram odd source bytes", "[[vram_patch]]\nx=0\ny=0\nw=1\nh=1\nsrc_hex='000'\nen_hex='1111'", 0, 0, 0, 0},
      {"vram without replacement", "[[vram_patch]]\nx=0\ny=0\nw=1\nh=1\nsrc_hex='0000'", 0, 0, 0, 0},
      {"vram language replacement", "[[vram_patch]]\nx=0\ny=0\nw=1\nh=1\nsrc_hex='0000'\nfr_hex='1111'", 0, 0, 1,
       0},
      {"vram wrong count", "[[vram_patch]]\nx=0\ny=0\nw=2\nh=1\nsrc_hex='0000'\nen_hex='1111'", 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    xlate::reset_for_tests();
    table("t.toml", c.row);
    load("fr");
    const json s = status("stats");
    EXPECT_EQ(s["table_entries"], c.entries);
    EXPECT_EQ(s["glyph_labels"], c.glyphs);
    EXPECT_EQ(s["vram_patches"], c.vram);
    EXPECT_EQ(s["msg_inplace"], c.inplace);
  }
}

TEST_F(Xlate, LaterRowWinsAndBothAreCounted) {
  table("a.toml", "[[entry]]\nsrc_hex='82a082a282a4'\nen='One'\n[[entry]]\nsrc_hex='82a082a282a4'\nen='Two'\n");
  EXPECT_NE(load().find("loaded 2 entries"), std::string::npos);
  put(kMsg, hex(std::string(kAiu) + "00"));
  dispatch(kMsg);
  EXPECT_EQ(ctx_.gpr[4], kCopy);
  EXPECT_EQ(get(kCopy, 7), hex("82738297828f00"));
}

TEST_F(Xlate, TranslationOffLanguagesLoadEntriesOnly) {
  table("a.toml",
        "[[entry]]\nsrc_hex='82a0'\nen='A'\nram_addr=0x80100000\n[[glyph_label]]\naddr=0x80100000\nsrc_hex='82a0'\n"
        "en='A'\n[[msg_sep]]\naddr=0x80100000\n");
  for (const char* lang : {"jp", "off", ""}) {
    SCOPED_TRACE(lang);
    xlate::reset_for_tests();
    xlate::g_lang = "x";  // so that the empty language is taken
    testing::internal::CaptureStderr();
    text_xlate_set_language(lang);
    text_xlate_init(base_.string().c_str(), nullptr);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("loaded 1 entries + 0 glyph-labels + 0 vram-patches + 1 msg-inplace"), std::string::npos) << out;
    EXPECT_NE(out.find("apply=off"), std::string::npos);
  }
  xlate::reset_for_tests();
  EXPECT_NE(load("JP").find("1 glyph-labels"), std::string::npos);  // only the exact words turn it off
}

TEST_F(Xlate, SetLanguageReloadsOnlyOnChange) {
  table("a.toml", "[[entry]]\nsrc_hex='82a0'\nen='A'\n");
  load("en");
  testing::internal::CaptureStderr();
  text_xlate_set_language("en");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  text_xlate_set_language(nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("(lang= apply=off)"), std::string::npos);
  EXPECT_FALSE(xlate::g_apply_armed);
}

TEST_F(Xlate, LanguageSwitchOverridesTheConfiguredOne) {
  table("a.toml", "[[entry]]\nsrc_hex='82a0'\nen='A'\nde='B'\n");
  test_support::ScopedEnv env("PSX_LANG", "de");
  EXPECT_NE(load("en").find("lang=de"), std::string::npos);
}

TEST_F(Xlate, CaptureSwitchGoesByItsFirstCharacter) {
  struct Case {
    const char* value;
    bool before, after;
  } cases[] = {{"1", false, true}, {"10", false, true}, {"0", true, false}, {"01", true, false},
               {"yes", true, true}, {"yes", false, false}, {nullptr, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    test_support::ScopedEnv env("PSX_XLATE_CAPTURE", c.value);
    xlate::g_capture_on = c.before;
    load();
    EXPECT_EQ(xlate::g_capture_on, c.after);
  }
}

TEST_F(Xlate, MissingFolderLoadsNothingQuietly) {
  fs::remove_all(base_ / "translations");
  EXPECT_EQ(load(), "");
  EXPECT_FALSE(xlate::g_apply_armed);
}

TEST_F(Xlate, BrokenFileIsNamedAndAddsNothing) {
  // Its first row is fine: a file either loads whole or not at all.
  table("a.toml", "[[entry]]\nsrc_hex='82a0'\nen='A'\n[[entry]]\nsrc_hex = \n");
  table("b.toml", "[[entry]]\nsrc_hex='82a2'\nen='B'\n");
  const std::string out = load();
  EXPECT_NE(out.find("[xlate] skipped " + (base_ / "translations" / "a.toml").string() + ": "), std::string::npos)
      << out;
  EXPECT_NE(out.find("loaded 1 entries + 0 glyph-labels + 0 vram-patches + 0 msg-inplace from 1 file(s)"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find('\n'), out.rfind('\n', out.size() - 2));  // one line per skipped file, one summary
}

TEST(XlateShiftJis, FirstByteAndCaptureRules) {
  const std::pair<uint8_t, bool> edges[] = {{0x00, false}, {0x1F, false}, {0x20, true}, {0x7E, true},
                                             {0x7F, false}, {0x80, false}, {0x81, true}, {0x9F, true},
                                             {0xA0, false}, {0xA1, true}, {0xDF, true}, {0xE0, true},
                                             {0xFC, true}, {0xFD, false}, {0xFF, false}};
  for (const auto& [b, textish] : edges) EXPECT_EQ(xlate::sj_first_byte_textish(b), textish) << int(b);
  struct Case {
    const char* hex;
    bool worthy;
  } cases[] = {
      {"82a082a282a4", true},          // three hiragana
      {"8abf8e9a", false},             // two kanji, no kana
      {"82a082a2", true},              // two kana fill the whole length
      {"82a082a24141414141", false},  // ASCII makes up more than half
      {"8341834283438344", true},      // katakana
      {"82a082a2fc40fc40fc40", false}, // too few Japanese double-byte characters
  };
  for (const auto& c : cases) {
    const Bytes b = hex(c.hex);
    EXPECT_EQ(xlate::sj_capture_worthy(b.data(), uint32_t(b.size())), c.worthy) << c.hex;
  }
}

TEST(XlateShiftJis, TranscodesLettersDigitsAndPunctuation) {
  test_support::reset_core();
  xlate::reset_for_tests();
  struct Case {
    const char* text;
    const char* sjis;
  } cases[] = {
      {"Hi!", "8267828981 49"},
      {"Az09", "8260829a824f8258"},
      {"#\\^ ", "8140814081408140"},
      {"\xEF\xBC\xA1", "8260"},           // full-width A
      {"\xE3\x81\x82", "8140"},           // kana have no code here
      {"\xF0\x9F\x98\x80", "8140814081408140"},  // four bytes it cannot decode
      {"a\nb\x0c\x0d", "82810a82820c0d"},
      {"()[]_@", "8169816a816d816e81518197"},
  };
  for (const auto& c : cases) {
    std::string h = c.sjis;
    h.erase(std::remove(h.begin(), h.end(), ' '), h.end());
    Bytes out;
    xlate::sj_transcode(c.text, out);
    EXPECT_EQ(out, hex(h)) << c.text;
  }
}

TEST_F(Xlate, TranslatesHiByteForByte) {
  table("a.toml", std::string("[[entry]]\nsrc_hex='") + kAiu + "'\nen='Hi!'\n");
  load();
  put(kMsg - 1, hex(std::string("00") + kAiu + "00"));
  dispatch(kMsg);
  EXPECT_EQ(ctx_.gpr[4], kCopy);
  EXPECT_EQ(get(kCopy, 7), hex("82678289814900"));
  EXPECT_EQ(xlate::g_hits, 1u);
  EXPECT_EQ(get(kMsg, 6), hex(kAiu));  // the game's own text stays
}

TEST_F(Xlate, TrailByteFirstWithTheSwitch) {
  test_support::ScopedEnv env("PSX_XLATE_LE", "1");
  xlate::reset_for_tests();
  table("a.toml", std::string("[[entry]]\nsrc_hex='") + kAiu + "'\nen='Hi!'\n");
  load();
  put(kMsg, hex(std::string(kAiu) + "00"));
  dispatch(kMsg);
  EXPECT_EQ(get(kCopy, 7), hex("67828982498100"));
}

TEST_F(Xlate, TerminatorsAndLineBreaks) {
  struct Case {
    const char* what;
    const char* term;        // the entry's term key, or null
    const char* msg_end;     // how the game's message ends
    const char* copy;        // the copy with its terminator
  } cases[] = {
      {"break in a 0xFFFF message", nullptr, "ffff", "8260feff8261ffff"},
      {"break in a 0x00 message is dropped", nullptr, "00", "8260826100"},
      {"entry ffff makes a 0xFFFF message", "ffff", "00", "8260feff8261ffff"},
      {"entry none ends with 0x00", "none", "ffff", "8260826100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    xlate::reset_for_tests();
    std::string row = std::string("[[entry]]\nsrc_hex='") + kAiu + "'\nen=\"A\\nB\"\n";
    if (c.term) row += std::string("term='") + c.term + "'\n";
    table("a.toml", row);
    load();
    put(kCopy, Bytes(16, 0xEE));
    put(kMsg, hex(std::string(kAiu) + c.msg_end));
    dispatch(kMsg);
    ASSERT_EQ(ctx_.gpr[4], kCopy);
    const Bytes want = hex(c.copy);
    EXPECT_EQ(get(kCopy, want.size()), want);
  }
}

TEST_F(Xlate, ControlBytesNeedTheSwitchOrAFFFFEnd) {
  const std::string src = std::string(kAiu) + "01";
  table("a.toml", "[[entry]]\nsrc_hex='" + src + "'\nen='A'\n");
  load();
  put(kMsg, hex(src + "00"));
  dispatch(kMsg);
  EXPECT_EQ(ctx_.gpr[4], kMsg);
  put(kMsg, hex(src + "ffff"));
  dispatch(kMsg);
  EXPECT_EQ(ctx_.gpr[4], kCopy);

  test_support::ScopedEnv env("PSX_XLATE_ALLOW_NUL", "1");
  xlate::reset_for_tests();
  load();
  put(kMsg, hex(src + "00"));
  dispatch(kMsg);
  EXPECT_EQ(ctx_.gpr[4], kCopy);
}

TEST_F(Xlate, RefusedCopiesLeaveTheRegister) {
  table("a.toml", std::string("[[entry]]\nsrc_hex='") + kAiu + "'\nen='Hi'\n[[entry]]\nsrc_hex='82a682a882aa'\nen='" +
                      std::string(257, 'x') + "'\n[[entry]]\nsrc_hex='82ae82b082b2'\nen='" + std::string(256, 'x') +
                      "'\n");
  load();
  put(kMsg, hex(std::string(kAiu) + "00"));
  ctx_.gpr[29] = 0x80000FF8;  // too low for a copy below it
  dispatch(kMsg);
  EXPECT_EQ(ctx_.gpr[4], kMsg);
  ctx_.gpr[29] = kSp;
  put(kMsg, hex("82a682a882aa00"));  // 514 bytes translated: too long
  dispatch(kMsg);
  EXPECT_EQ(ctx_.gpr[4], kMsg);
  put(kMsg, hex("82ae82b082b200"));  // 512 bytes: the largest copy
  dispatch(kMsg);
  EXPECT_EQ(ctx_.gpr[4], kCopy);
}

TEST_F(Xlate, CaptureNeedsAMessageStartAndJapaneseText) {
  test_support::ScopedEnv env("PSX_XLATE_CAPTURE", "1");
  table("a.toml", "[[entry]]\nsrc_hex='82a282a4'\nen='Hi'\n");
  load();
  put(kMsg - 1, hex(std::string("41") + kAiu + "00"));  // "A" then the kana: v points one byte in
  dispatch(kMsg);
  EXPECT_EQ(status("stats")["distinct_captured"], 0);
  dispatch(kMsg + 2);  // translated though not captured
  EXPECT_EQ(ctx_.gpr[4], kCopy);
  EXPECT_EQ(status("stats")["distinct_captured"], 0);

  put(kMsg + 0x100, hex("008abf8e9a00"));  // two kanji: read, not worthy
  dispatch(kMsg + 0x101);
  EXPECT_EQ(status("stats")["distinct_captured"], 0);

  put(kMsg + 0x200, hex("ffff" + std::string(kAiu) + "ffff"));
  for (int i = 0; i < 3; ++i) dispatch(kMsg + 0x202);
  const json all = status("all");
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]["hex"], kAiu);
  EXPECT_EQ(all[0]["count"], 3);
  EXPECT_EQ(all[0]["term"], "ffff");
  EXPECT_EQ(all[0]["xl"], false);
  EXPECT_EQ(all[0]["addr"], "80100202");
  EXPECT_EQ(status("todo").size(), 1u);
  EXPECT_EQ(status("Stats").size(), 1u);  // not a command: the list
}

TEST_F(Xlate, CapturedSetStopsGrowingAtItsLimit) {
  test_support::ScopedEnv env("PSX_XLATE_CAPTURE", "1");
  load();
  uint32_t made = 0;
  for (uint32_t a = 0; made <= xlate::kMaxCaptured; ++a) {
    put(kMsg, {0x82, uint8_t(0xA0 + a % 80), 0x82, uint8_t(0xA0 + a / 80 % 80), 0x82, uint8_t(0xA0 + a / 6400), 0});
    dispatch(kMsg);
    ++made;
  }
  EXPECT_EQ(xlate::g_inv.size(), xlate::kMaxCaptured);
  put(kMsg, {0x82, 0xA0, 0x82, 0xA0, 0x82, 0xA0, 0});  // the first one, seen again
  dispatch(kMsg);
  const uint64_t h = xlate::msg_hash(get(kMsg, 6).data(), 6);
  EXPECT_EQ(xlate::g_inv.at(h).count, 2u);
}

TEST_F(Xlate, TwoArgumentsGetTwoCopies) {
  table("a.toml", std::string("[[entry]]\nsrc_hex='") + kAiu + "'\nen='One'\n[[entry]]\nsrc_hex='82a682a882aa'\nen='Two'\n");
  load();
  put(kMsg, hex(std::string(kAiu) + "00"));
  put(kMsg + 0x40, hex("82a682a882aa00"));
  dispatch(kMsg, kMsg + 0x40);
  ASSERT_NE(ctx_.gpr[4], kMsg);
  ASSERT_NE(ctx_.gpr[5], kMsg + 0x40);
  EXPECT_NE(ctx_.gpr[4], ctx_.gpr[5]);
  EXPECT_EQ(get(ctx_.gpr[4], 7), hex("826e828e828500"));
  EXPECT_EQ(get(ctx_.gpr[5], 7), hex("82738297828f00"));
  EXPECT_LT(ctx_.gpr[5] + 7, ctx_.gpr[4] + 1);
}

TEST_F(Xlate, CopyAcrossTheMirrorBoundaryWrapsInRam) {
  table("a.toml", std::string("[[entry]]\nsrc_hex='") + kAiu + "'\nen='Hello'\n");
  load();
  put(kMsg, hex(std::string(kAiu) + "00"));
  ctx_.gpr[29] = 0x80200000u + 0x900 - 4;  // the copy starts 8 bytes below 2 MiB
  dispatch(kMsg);
  ASSERT_EQ(ctx_.gpr[4], 0x801FFFF8u);
  EXPECT_EQ(get(0x801FFFF8u, 8), hex("82678285828c828c"));
  EXPECT_EQ(get(0x80000000u, 3), hex("828f00"));
}

TEST_F(Xlate, GlyphLabels) {
  struct Case {
    const char* text;
    uint32_t width;
    const char* field;  // the bytes after the pass, width long
  } cases[] = {
      {"Abcdefghij", 7, "60828282838200"},
      {"A", 7, "60824081408100"},
      {"A", 6, "608240814081"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    xlate::reset_for_tests();
    table("a.toml", "[[glyph_label]]\naddr=0x80130000\nsrc_hex='82a082a2'\nen='" + std::string(c.text) +
                        "'\nwidth=" + std::to_string(c.width) + "\n");
    load();
    put(0x80130000, Bytes(c.width, 0xEE));
    put(0x80130000, hex("82a082a2"));
    if (c.width == 7) put(0x80130006, {0x00});
    run_passes();
    EXPECT_EQ(get(0x80130000, c.width), hex(c.field));
    EXPECT_EQ(xlate::g_glyph_pending, 0);
  }
}

TEST_F(Xlate, GlyphLabelWaitsForItsSourceBytes) {
  table("a.toml", "[[glyph_label]]\naddr=0x80130000\nsrc_hex='82a082a2'\nen='A'\n");
  load();
  run_passes();
  EXPECT_EQ(xlate::g_glyph_pending, 1);
  EXPECT_EQ(get(0x80130000, 4), Bytes(4, 0));
  put(0x80130000, hex("82a082a2"));
  run_passes();
  EXPECT_EQ(get(0x80130000, 4), hex("60824081"));
  EXPECT_EQ(status("glyph")[0]["patched"], true);
  put(0x80130000, hex("82a082a2"));  // the game writes it again: left alone
  run_passes();
  EXPECT_EQ(get(0x80130000, 4), hex("82a082a2"));
}

TEST_F(Xlate, RewritesCountAsTheGamesOwnCode) {
  // A rewrite inside the executable's text must update the reference image,
  // or the core would stop trusting compiled code for that page.
  static uint8_t image[0x100];
  std::memset(image, 0, sizeof image);
  image[0] = 0x82;
  image[1] = 0xA0;
  dirty_ram_register_text_image(0x1F0000, image, sizeof image);
  table("a.toml", "[[glyph_label]]\naddr=0x801F0000\nsrc_hex='82a0'\nen='A'\n");
  load();
  put(0x801F0000, hex("82a0"));
  run_passes();
  EXPECT_EQ(get(0x801F0000, 2), hex("6082"));
  EXPECT_EQ(image[0], 0x60);
  EXPECT_EQ(image[1], 0x82);
}

TEST_F(Xlate, InPlaceMessages) {
  struct Case {
    const char* what;
    const char* src;
    const char* term;
    const char* text;
    const char* after;  // RAM from the address on, source length + 2 bytes
  } cases[] = {
      {"shorter, padded, nul", "82a082a282a482a682a8", "nul", "AB", "6082618240814081408100ee"},
      {"shorter, padded, ffff", "82a082a282a482a682a8", "ffff", "AB", "60826182408140814081ffff"},
      {"shorter, none: no pad", "82a082a282a482a682a8", "none", "AB", "6082618282a482a682a8eeee"},
      {"longer is cut", "82a082a2", "nul", "ABCD", "6082618200ee"},
      {"odd source cut to even", "82a082a241", "nul", "ABCD", "6082618200eeee"},
      {"line break codes", "82a082a282a4", "none", "A\\n\\f", "6082feff30fceeee"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    xlate::reset_for_tests();
    table("a.toml", std::string("[[entry]]\nsrc_hex='") + c.src + "'\nram_addr=0x80120000\nterm='" + c.term +
                        "'\nen=\"" + c.text + "\"\n");
    load();
    const Bytes src = hex(c.src);
    put(0x80120000, Bytes(src.size() + 2, 0xEE));
    put(0x80120000, src);
    run_passes();
    EXPECT_EQ(get(0x80120000, src.size() + 2), hex(c.after));
    EXPECT_EQ(status("stats")["msg_inplace_patched"], 1);
  }
}

TEST_F(Xlate, InPlaceAcrossTheMirrorBoundary) {
  table("a.toml", "[[entry]]\nsrc_hex='82a082a282a482a6'\nram_addr=0x801FFFFC\nen='ABCD'\n");
  load();
  put(0x801FFFFC, hex("82a082a282a482a600"));
  run_passes();
  EXPECT_EQ(get(0x801FFFFC, 9), hex("608261826282638200"));
}

TEST_F(Xlate, Separators) {
  table("a.toml", "[[msg_sep]]\naddr=0x80140000\n[[msg_sep]]\naddr=0x80140010\n");
  load();
  put(0x80140000, {0x40, 0x81});
  put(0x80140010, {0x81, 0x40});  // lead byte first: not the game's space
  run_passes();
  EXPECT_EQ(get(0x80140000, 2), hex("ffff"));
  EXPECT_EQ(get(0x80140010, 2), hex("8140"));
  EXPECT_EQ(xlate::g_msg_sep_pending, 1);
}

TEST_F(Xlate, NothingIsRewrittenWithTranslationOff) {
  table("a.toml", "[[entry]]\nsrc_hex='82a082a2'\nram_addr=0x80120000\nen='AB'\n");
  load("jp");
  put(0x80120000, hex("82a082a2"));
  run_passes();
  EXPECT_EQ(get(0x80120000, 4), hex("82a082a2"));
}

class XlateVram : public Xlate {
 protected:
  void fill(int x, int y, int w, int h, uint16_t v) {
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) gr_vram_write(x + c, y + r, v);
  }
  void SetUp() override {
    Xlate::SetUp();
    table("v.toml",
          "[[vram_patch]]\nx=100\ny=50\nw=2\nh=2\nsrc_hex='0100010001000100'\nen_hex='0200030004000500'\n");
    load();
  }
};

TEST_F(XlateVram, UploadOfThePatchWritesItEveryTime) {
  fill(100, 50, 2, 2, 1);
  text_xlate_vram_upload(100, 50, 2, 2);
  EXPECT_EQ(gr_vram_read(100, 50), 2);
  EXPECT_EQ(gr_vram_read(101, 51), 5);
  fill(100, 50, 2, 2, 1);
  text_xlate_vram_upload(0, 0, 1024, 512);
  EXPECT_EQ(gr_vram_read(101, 50), 3);
  EXPECT_EQ(status("vpatch")["patches"][0]["applied"], 2);
}

TEST_F(XlateVram, PartialOrDifferentUploadLeavesIt) {
  struct Case {
    int x, y, w, h;
    uint16_t corner;
  } cases[] = {
      {100, 50, 1, 2, 1},        // covers half
      {101, 50, 4, 4, 1},        // overlaps
      {100, 50, 2, 2, 0x8001},   // one pixel differs in its top bit
  };
  for (const auto& c : cases) {
    fill(100, 50, 2, 2, 1);
    gr_vram_write(100, 50, c.corner);
    text_xlate_vram_upload(c.x, c.y, c.w, c.h);
    EXPECT_EQ(gr_vram_read(101, 51), 1) << c.x << "," << c.w;
  }
}

TEST_F(XlateVram, ThroughTheGpusUpload) {
  mods_install_hooks();
  gpu_write_gp0(0xA0000000u);
  gpu_write_gp0(50u << 16 | 100u);
  gpu_write_gp0(2u << 16 | 2u);
  gpu_write_gp0(0x00010001u);
  gpu_write_gp0(0x00010001u);
  EXPECT_EQ(gr_vram_read(100, 50), 2);
  EXPECT_EQ(gr_vram_read(101, 51), 5);
  g_psx_hooks.text_xlate_vram_upload = [](int, int, int, int) {};
}

TEST_F(XlateVram, VpatchCommandWritesWhereverThePixelsMatch) {
  fill(100, 50, 2, 2, 1);
  const json j = status("vpatch");
  EXPECT_EQ(j["applied_now"], 1);
  EXPECT_EQ(gr_vram_read(100, 50), 2);
  fill(100, 50, 2, 2, 1);
  load("jp");
  EXPECT_EQ(status("vpatch")["applied_now"], 0);
  EXPECT_EQ(gr_vram_read(100, 50), 1);
}

TEST_F(Xlate, StatusViewBuffersAndEscapes) {
  table("a.toml", "[[glyph_label]]\naddr=0x80130000\nsrc_hex='82a0'\nen=\"q\\\"b\\\\s\\u0001\"\n");
  load();
  char small[8];
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(text_xlate_debug_json("stats", small, 0), 0);
  EXPECT_EQ(text_xlate_debug_json("stats", nullptr, 100), 0);
  const int full = text_xlate_debug_json(nullptr, small, sizeof small);
  EXPECT_GT(full, 100);
  EXPECT_EQ(small[7], '\0');
  EXPECT_EQ(std::string(small), "{\"lang\"");
  const json g = status("glyph");
  EXPECT_EQ(g[0]["en"], "q\"b\\s\x01");
  EXPECT_EQ(g[0]["addr"], "80130000");
  const json r = status("reload");
  EXPECT_EQ(r["reloaded"], true);
  EXPECT_EQ(r["entries"], 0);
}

TEST_F(Xlate, LongListsStayValidJsonWhenCut) {
  test_support::ScopedEnv env("PSX_XLATE_CAPTURE", "1");
  load();
  for (uint32_t a = 0; a < 200; ++a) {
    put(kMsg, {0x82, uint8_t(0xA0 + a % 80), 0x82, uint8_t(0xA0 + a / 80), 0x82, 0xA4, 0});
    dispatch(kMsg);
  }
  std::vector<char> buf(4096);
  const int n = text_xlate_debug_json("all", buf.data(), int(buf.size()));
  EXPECT_LT(n, int(buf.size()));
  const json j = json::parse(std::string(buf.data()));
  EXPECT_GT(j.size(), 5u);
  EXPECT_LT(j.size(), 200u);
}

}  // namespace
