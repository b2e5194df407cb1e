// Text buffers: copies of bank texts (whole, with a line feed, as plain
// items), line feeds and spaces, character indices and codes to glyph items,
// each ending in 0xFF at the returned address.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace text_buffer_building_test {

using namespace game_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kBank = 0x80110000u, kDest = 0x80120000u, kSrc = 0x80130000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/presentation/text_buffer_building"); }

using Bytes = std::vector<uint32_t>;

struct Rig {
  HwHarness h{all()};
  Rig() {
    for (uint32_t i = 0; i < 64; i++) h.write8(kDest + i, 0xEE);
  }
  // Text 3 of the bank holds `text`.
  void bank_text(const Bytes& text) {
    h.write16(kBank + 4 + 2 * 3, 0x40);
    for (uint32_t i = 0; i < text.size(); i++) h.write8(kBank + 0x40 + i, text[i]);
  }
  Bytes dest(uint32_t n, uint32_t at = kDest) {
    Bytes out;
    for (uint32_t i = 0; i < n; i++) out.push_back(h.read8(at + i));
    return out;
  }
  // The code table: codes 0x21, 0x22, ... at positions 0, 1, ..., then 0.
  void code_table(uint32_t n) {
    for (uint32_t i = 0; i < n; i++) h.write8(kCharacterCodeTable + i, 0x21 + i);
    h.write8(kCharacterCodeTable + n, 0);
  }
};

TEST(GameTextBuffers, BankCopies) {
  struct Case {
    const char* what;
    uint32_t entry;
    Bytes text;
    uint32_t limit;
    Bytes want;  // the destination's bytes up to and including the 0xFF returned
  } cases[] = {
      {"copy", kCopyBankText, {0x00, 0x41, 0x82, 0xFF}, 0, {0x00, 0x41, 0x82, 0xFF}},
      {"copy, empty", kCopyBankText, {0xFF}, 0, {0xFF}},
      {"copy with line feed", kCopyBankTextLine, {0x00, 0x41, 0xFF}, 0, {0x00, 0x41, 0x82, 0xFF}},
      {"copy with line feed, empty", kCopyBankTextLine, {0xFF}, 0, {0x82, 0xFF}},
      {"plain, limit 1", kCopyBankTextPlain, {0x00, 0x41, 0x00, 0x42, 0x00, 0x43, 0xFF}, 1,
       {0x00, 0x41, 0x00, 0x42, 0xFF}},
      {"plain, controls to spaces", kCopyBankTextPlain, {0x00, 0x41, 0x82, 0x00, 0x42, 0xFF}, 5,
       {0x00, 0x41, 0x81, 0x00, 0x42, 0xFF}},
      {"plain, parameters read as items", kCopyBankTextPlain, {0x83, 0x08, 0x41, 0x00, 0x42, 0xFF}, 0x10009,
       {0x81, 0x08, 0x41, 0x00, 0x42, 0xFF}},
      {"plain, limit 0", kCopyBankTextPlain, {0x85, 0x02, 0xFF}, 0, {0x81, 0xFF}},
      {"plain, empty", kCopyBankTextPlain, {0xFF}, 3, {0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig g;
    g.bank_text(c.text);
    const HwRun run = g.h.call(c.entry, {kBank, 0x10003u, kDest, c.limit});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), kDest + static_cast<uint32_t>(c.want.size()) - 1);
    EXPECT_EQ(g.dest(static_cast<uint32_t>(c.want.size()) + 1), [&] {
      Bytes w = c.want;
      w.push_back(0xEE);
      return w;
    }());
  }
}

TEST(GameTextBuffers, LineFeedsAndSpacesContinueAText) {
  Rig g;
  g.bank_text({0x00, 0x41, 0x82, 0xFF});
  uint32_t at = g.h.call(kCopyBankText, {kBank, 3, kDest}).reg(v0);
  ASSERT_EQ(at, kDest + 3);
  at = g.h.call(kAppendSpaces, {at, 0x10002u}).reg(v0);
  EXPECT_EQ(at, kDest + 5);
  at = g.h.call(kAppendLineFeeds, {at, 1}).reg(v0);
  EXPECT_EQ(at, kDest + 6);
  EXPECT_EQ(g.h.call(kAppendLineFeeds, {at, 0}).reg(v0), kDest + 6);
  EXPECT_EQ(g.h.call(kAppendSpaces, {at, 0x10000u}).reg(v0), kDest + 6);
  EXPECT_EQ(g.dest(8), (Bytes{0x00, 0x41, 0x82, 0x81, 0x81, 0x82, 0xFF, 0xEE}));
}

TEST(GameTextBuffers, IndicesToGlyphItems) {
  Rig g;
  const Bytes indices = {0, 24, 25, 255, 100};
  for (uint32_t i = 0; i < indices.size(); i++) g.h.write8(kSrc + i, indices[i]);
  const HwRun run = g.h.call(kIndicesToGlyphs, {kSrc, 0x10004u, kDest});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.reg(v0), kDest + 8);
  EXPECT_EQ(g.dest(10), (Bytes{0x00, 0xC0, 0x00, 0xD8, 0x00, 0xE0, 0x02, 0x05, 0xFF, 0xEE}));
  // Index 100: row 10, column 0.
  EXPECT_EQ(g.h.call(kIndicesToGlyphs, {kSrc + 4, 1, kDest}).reg(v0), kDest + 2);
  EXPECT_EQ(g.dest(3), (Bytes{0x01, 0x40, 0xFF}));
}

TEST(GameTextBuffers, CodesToGlyphItems) {
  struct Case {
    uint32_t table, code, want;
  } cases[] = {
      {40, 0x21 + 30, 0xFFFFE500u},  // position 30: row 7, column 5
      {40, 0x21, 0xFFFFC000u},       // position 0: row 6, column 0
      {40, 0x121, 0xFFFFC000u},      // only the code's low byte
      {40, 0x21 + 39, 0xFFFFEE00u},  // the last position: row 7, column 14
      {40, 0x21 + 40, 0},            // not in the table
      {40, 0, 0},                    // the terminator is never found
      {0, 0x21, 0},                  // an empty table
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Rig g;
    g.code_table(c.table);
    const HwRun run = g.h.call(kCodeToGlyph, {c.code});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.want);
  }
  Rig g;
  g.code_table(40);
  const Bytes codes = {0x21 + 30, 0x7F, 0x21, 0};
  for (uint32_t i = 0; i < codes.size(); i++) g.h.write8(kSrc + i, codes[i]);
  const HwRun run = g.h.call(kCodesToGlyphs, {kSrc, kDest});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), kDest + 6);
  EXPECT_EQ(g.dest(9), (Bytes{0x00, 0xE5, 0x00, 0x00, 0x00, 0xC0, 0xFF, 0x00, 0xEE}));
  const auto report = g.h.call_restarting(kCodesToGlyphs, {kSrc, kDest});
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

// The code-to-glyph routine's labels, each entered at its own address with
// the routine's registers (code in a0, position's address in a1, table in a2,
// multiplier in a3, position in v1), as the routine's own loop enters them.
TEST(GameTextBuffers, CodeToGlyphLabelsRunOnTheRoutinesRegisters) {
  struct Case {
    const char* what;
    uint32_t entry, code, position, want;
  } cases[] = {
      {"compare, a match", kCodeToGlyphCompare, 0x21 + 30, 30, 0xFFFFE500u},
      {"compare, no match: on to the next position", kCodeToGlyphCompare, 0x21 + 31, 30, 0xFFFFE600u},
      {"next position", kCodeToGlyphNext, 0x21 + 30, 29, 0xFFFFE500u},
      {"next position past the table's end", kCodeToGlyphNext, 0x21 + 30, 39, 0},
      {"not found", kCodeToGlyphNotFound, 0x21, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig g;
    g.code_table(40);
    CPUState& cpu = g.h.cpu();
    cpu.gpr[a0] = c.code;
    cpu.gpr[a1] = kCharacterCodeTable + c.position;
    cpu.gpr[a2] = kCharacterCodeTable;
    cpu.gpr[a3] = 0x51EB851Fu;
    cpu.gpr[v1] = c.position;
    cpu.gpr[v0] = 0x5555u;
    cpu.gpr[ra] = HwHarness::kSentinel;
    const HwRun run = g.h.run_from(c.entry);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.want);
  }
}

}  // namespace text_buffer_building_test
