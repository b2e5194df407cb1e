// Text buffers: copies of bank texts (whole, with a line feed, as plain
// items), line feeds and spaces, character indices and codes to glyph items,
// each ending in 0xFF at the returned address.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "handwritten/registry.h"
#include "tests/support/hw_harness.h"

namespace text_buffer_building_test {

using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kBank = 0x80110000u, kDest = 0x80120000u, kSrc = 0x80130000u, kCodeTable = 0x80099600u;
constexpr uint32_t kCopy = 0x8001A3A4u, kCopyLine = 0x8001A3F4u, kCopyPlain = 0x8001A450u, kLineFeeds = 0x8001A4F4u,
                   kSpaces = 0x8001A52Cu, kIndices = 0x8001A5F8u, kCodeToGlyph = 0x8001A690u, kCodes = 0x8001A738u;

const HwFunction* registered(const char* name) {
  uint32_t count = 0;
  const HwPart* const* parts = hw_generated_parts(&count);
  for (const HwFunction* f : hw_functions_of(parts, count))
    if (std::strcmp(f->name, name) == 0) return f;
  return nullptr;
}

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> v;
  for (const char* n : {"func_8001A3A4", "func_8001A3F4", "func_8001A450", "func_8001A4F4", "func_8001A52C",
                        "func_8001A5F8", "func_8001A690", "func_8001A6B8", "func_8001A718", "func_8001A730",
                        "func_8001A738"})
    v.push_back(registered(n));
  return v;
}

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
    for (uint32_t i = 0; i < n; i++) h.write8(kCodeTable + i, 0x21 + i);
    h.write8(kCodeTable + n, 0);
  }
};

TEST(GameTextBuffers, EveryFunctionIsRegisteredAndAccepted) {
  const auto fns = all();
  for (const HwFunction* f : fns) ASSERT_NE(f, nullptr);
  HwHarness h(fns);
  for (const HwFunction* f : fns) EXPECT_EQ(h.verdict(*f).status, HW_ACCEPTED) << f->name << ": " << h.verdict(*f).reason;
}

TEST(GameTextBuffers, BankCopies) {
  struct Case {
    const char* what;
    uint32_t entry;
    Bytes text;
    uint32_t limit;
    Bytes want;  // the destination's bytes up to and including the 0xFF returned
  } cases[] = {
      {"copy", kCopy, {0x00, 0x41, 0x82, 0xFF}, 0, {0x00, 0x41, 0x82, 0xFF}},
      {"copy, empty", kCopy, {0xFF}, 0, {0xFF}},
      {"copy with line feed", kCopyLine, {0x00, 0x41, 0xFF}, 0, {0x00, 0x41, 0x82, 0xFF}},
      {"copy with line feed, empty", kCopyLine, {0xFF}, 0, {0x82, 0xFF}},
      {"plain, limit 1", kCopyPlain, {0x00, 0x41, 0x00, 0x42, 0x00, 0x43, 0xFF}, 1, {0x00, 0x41, 0x00, 0x42, 0xFF}},
      {"plain, controls to spaces", kCopyPlain, {0x00, 0x41, 0x82, 0x00, 0x42, 0xFF}, 5,
       {0x00, 0x41, 0x81, 0x00, 0x42, 0xFF}},
      {"plain, parameters read as items", kCopyPlain, {0x83, 0x08, 0x41, 0x00, 0x42, 0xFF}, 0x10009,
       {0x81, 0x08, 0x41, 0x00, 0x42, 0xFF}},
      {"plain, limit 0", kCopyPlain, {0x85, 0x02, 0xFF}, 0, {0x81, 0xFF}},
      {"plain, empty", kCopyPlain, {0xFF}, 3, {0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig g;
    g.bank_text(c.text);
    const HwRun run = g.h.call(c.entry, {kBank, 0x10003u, kDest, c.limit});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.cpu.gpr[2], kDest + static_cast<uint32_t>(c.want.size()) - 1);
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
  uint32_t at = g.h.call(kCopy, {kBank, 3, kDest}).cpu.gpr[2];
  ASSERT_EQ(at, kDest + 3);
  at = g.h.call(kSpaces, {at, 0x10002u}).cpu.gpr[2];
  EXPECT_EQ(at, kDest + 5);
  at = g.h.call(kLineFeeds, {at, 1}).cpu.gpr[2];
  EXPECT_EQ(at, kDest + 6);
  EXPECT_EQ(g.h.call(kLineFeeds, {at, 0}).cpu.gpr[2], kDest + 6);
  EXPECT_EQ(g.h.call(kSpaces, {at, 0x10000u}).cpu.gpr[2], kDest + 6);
  EXPECT_EQ(g.dest(8), (Bytes{0x00, 0x41, 0x82, 0x81, 0x81, 0x82, 0xFF, 0xEE}));
}

TEST(GameTextBuffers, IndicesToGlyphItems) {
  Rig g;
  const Bytes indices = {0, 24, 25, 255, 100};
  for (uint32_t i = 0; i < indices.size(); i++) g.h.write8(kSrc + i, indices[i]);
  const HwRun run = g.h.call(kIndices, {kSrc, 0x10004u, kDest});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.cpu.gpr[2], kDest + 8);
  EXPECT_EQ(g.dest(10), (Bytes{0x00, 0xC0, 0x00, 0xD8, 0x00, 0xE0, 0x02, 0x05, 0xFF, 0xEE}));
  // Index 100: row 10, column 0.
  EXPECT_EQ(g.h.call(kIndices, {kSrc + 4, 1, kDest}).cpu.gpr[2], kDest + 2);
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
    EXPECT_EQ(run.cpu.gpr[2], c.want);
  }
  Rig g;
  g.code_table(40);
  const Bytes codes = {0x21 + 30, 0x7F, 0x21, 0};
  for (uint32_t i = 0; i < codes.size(); i++) g.h.write8(kSrc + i, codes[i]);
  const HwRun run = g.h.call(kCodes, {kSrc, kDest});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.cpu.gpr[2], kDest + 6);
  EXPECT_EQ(g.dest(9), (Bytes{0x00, 0xE5, 0x00, 0x00, 0x00, 0xC0, 0xFF, 0x00, 0xEE}));
  const auto report = g.h.call_restarting(kCodes, {kSrc, kDest});
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace text_buffer_building_test
