// The untextured primitive builders: every member's packet from its argument
// table, opaque and semi-transparent (the draw-mode packet, the links, the
// pointer's advance), the bits of the attribute word that matter, the
// rectangle's inclusive size, chains of two calls, the tails on their own.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace untextured_primitives_test {

using namespace game_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kBuffer = 0x80120000u, kEntry = 0x80110000u, kOldEntry = 0x12345678u;
constexpr uint8_t kFill = 0xAA;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/engine_2d/untextured_primitives"); }

// A field of the packet: offset, width in bytes, and where its value comes
// from (1-3: a1-a3, 16 and up: the stack word at that offset; 0: `value`).
struct Field {
  uint32_t offset, width, from, value;
};
struct Member {
  const char* name;
  uint32_t entry, tail, size, count, command, attribute;  // attribute: its stack offset
  std::vector<Field> fields;
};

const Member kMembers[] = {
    {"flat line", kDrawLine, kDrawLineTail, 16, 3, 0x40, 32,
     {{4, 1, 20, 0}, {5, 1, 24, 0}, {6, 1, 28, 0}, {8, 2, 1, 0}, {10, 2, 2, 0}, {12, 2, 3, 0}, {14, 2, 16, 0}}},
    {"shaded line", kDrawShadedLine, kDrawShadedLineTail, 20, 4, 0x50, 44,
     {{4, 1, 20, 0}, {5, 1, 24, 0}, {6, 1, 28, 0}, {8, 2, 1, 0}, {10, 2, 2, 0}, {12, 1, 32, 0}, {13, 1, 36, 0},
      {14, 1, 40, 0}, {16, 2, 3, 0}, {18, 2, 16, 0}}},
    {"flat rectangle", kDrawTile, kDrawTileTail, 16, 3, 0x60, 32,
     {{4, 1, 20, 0}, {5, 1, 24, 0}, {6, 1, 28, 0}, {8, 2, 1, 0}, {10, 2, 2, 0}}},
    {"flat triangle", kDrawTriangle, kDrawTriangleTail, 20, 4, 0x20, 40,
     {{4, 1, 28, 0}, {5, 1, 32, 0}, {6, 1, 36, 0}, {8, 2, 1, 0}, {10, 2, 2, 0}, {12, 2, 3, 0}, {14, 2, 16, 0},
      {16, 2, 20, 0}, {18, 2, 24, 0}}},
    {"flat quadrilateral", kDrawQuad, kDrawQuadTail, 24, 5, 0x28, 48,
     {{4, 1, 36, 0}, {5, 1, 40, 0}, {6, 1, 44, 0}, {8, 2, 1, 0}, {10, 2, 2, 0}, {12, 2, 3, 0}, {14, 2, 16, 0},
      {16, 2, 20, 0}, {18, 2, 24, 0}, {20, 2, 28, 0}, {22, 2, 32, 0}}},
};

constexpr uint32_t kA1 = 0x10011u, kA2 = 0xFFFE0022u, kA3 = 0x30133u;
// Stack words from sp+16, each wider than what is kept of it.
uint32_t stack_word(uint32_t offset) { return 0xFEED0181u + 0x13u * ((offset - 16) / 4); }

struct Rig {
  HwHarness h{all()};
  Rig() {
    h.write32(kPacketPointer, kBuffer);
    h.write32(kEntry, kOldEntry);
    h.write_bytes(kBuffer, std::vector<uint8_t>(128, kFill));
  }
  HwRun build(const Member& m, uint32_t attribute, uint32_t a3 = kA3, uint32_t y1 = 0) {
    std::vector<uint32_t> stack;
    for (uint32_t o = 16; o <= m.attribute; o += 4) stack.push_back(o == m.attribute ? attribute : stack_word(o));
    if (y1) stack[0] = y1;
    return h.call(m.entry, {kEntry, kA1, kA2, a3}, stack);
  }
};

uint32_t source(const Field& f) {
  const uint32_t regs[4] = {0, kA1, kA2, kA3};
  const uint32_t v = f.from == 0 ? f.value : f.from < 4 ? regs[f.from] : stack_word(f.from);
  return f.width == 1 ? (v & 0xFFu) : (v & 0xFFFFu);
}

TEST(GameUntexturedBuilders, WritePacketsAndLinkThemOpaqueOrSemiTransparent) {
  struct Attr {
    uint32_t word;
    bool semi;
    uint32_t blend;
  } attrs[] = {{0, false, 0},          {0x2000, true, 0},    {0x2020, true, 0x20},
               {0x2060, true, 0x60},   {0x60, false, 0},     {0xFFFFDF9Fu, false, 0},
               {0xFFFFFFFFu, true, 0x60}, {0x2040 | 0x10000u, true, 0x40}};
  for (const Member& m : kMembers) {
    for (const Attr& a : attrs) {
      SCOPED_TRACE(testing::Message() << m.name << " attribute 0x" << std::hex << a.word);
      Rig g;
      const HwRun run = g.build(m, a.word);
      ASSERT_TRUE(run.completed) << run.missing;
      EXPECT_TRUE(run.kept.empty()) << run.kept[0];
      // The packet: every byte is a field, the count, the command, the tag's link, or untouched.
      std::vector<uint8_t> want(m.size, kFill);
      want[3] = static_cast<uint8_t>(m.count);
      want[7] = static_cast<uint8_t>(m.command | (a.semi ? 2 : 0));
      want[0] = 0x78;
      want[1] = 0x56;
      want[2] = 0x34;
      auto put = [&](uint32_t offset, uint32_t width, uint32_t v) {
        for (uint32_t b = 0; b < width; b++) want[offset + b] = static_cast<uint8_t>(v >> (8 * b));
      };
      for (const Field& f : m.fields) put(f.offset, f.width, source(f));
      if (m.entry == kDrawTile) {
        put(12, 2, kA3 - kA1 + 1);
        put(14, 2, stack_word(16) - kA2 + 1);
      }
      EXPECT_EQ(g.h.read_bytes(kBuffer, m.size), want);
      const uint32_t first = a.semi ? kBuffer + m.size : kBuffer;
      EXPECT_EQ(g.h.read32(kEntry), 0x12000000u | (first & 0xFFFFFFu)) << "the top byte survives";
      if (a.semi) {
        EXPECT_EQ(g.h.read32(kBuffer + m.size), 0x02000000u | (kBuffer & 0xFFFFFFu));
        EXPECT_EQ(g.h.read32(kBuffer + m.size + 4), 0xE1000000u | a.blend);
        EXPECT_EQ(g.h.read32(kBuffer + m.size + 8), 0u);
        EXPECT_EQ(g.h.read32(kPacketPointer), kBuffer + m.size + 12);
      } else {
        EXPECT_EQ(g.h.read_bytes(kBuffer + m.size, 12), std::vector<uint8_t>(12, kFill));
        EXPECT_EQ(g.h.read32(kPacketPointer), kBuffer + m.size);
      }
    }
  }
}

TEST(GameUntexturedBuilders, ASecondCallOnTheEntryComesFirst) {
  for (const Member& m : kMembers) {
    for (uint32_t attribute : {0u, 0x2000u}) {
      SCOPED_TRACE(testing::Message() << m.name << " " << attribute);
      Rig g;
      ASSERT_TRUE(g.build(m, attribute).completed);
      const uint32_t first = g.h.read32(kEntry) & 0xFFFFFFu;
      const uint32_t second_packet = g.h.read32(kPacketPointer);
      ASSERT_TRUE(g.build(m, attribute).completed);
      const uint32_t head = g.h.read32(kEntry);
      EXPECT_EQ(head >> 24, 0x12u);
      // Walk the chain from the entry: the second call's packets, then the first's, then the old link.
      std::vector<uint32_t> chain;
      uint32_t link = head & 0xFFFFFFu;
      while (link != 0x345678u && chain.size() < 6) {
        chain.push_back(link);
        link = g.h.read32(0x80000000u | link) & 0xFFFFFFu;
      }
      const uint32_t size = m.size + (attribute ? 12 : 0);
      EXPECT_EQ(chain.size(), attribute ? 4u : 2u);
      EXPECT_EQ(chain[attribute ? 1 : 0], second_packet & 0xFFFFFFu);
      EXPECT_EQ(chain[attribute ? 2 : 1], first);
      EXPECT_EQ(g.h.read32(kPacketPointer), kBuffer + 2 * size);
    }
  }
}

TEST(GameUntexturedBuilders, RectangleSizeIsInclusiveAndUnchecked) {
  struct Case {
    uint32_t x1, y1, width, height;
  } cases[] = {{kA1, kA2, 1, 1}, {kA1 - 1, kA2 - 1, 0, 0}, {kA1 - 2, kA2 + 9, 0xFFFF, 10}, {kA1 + 0x10000u, kA2, 1, 1}};
  for (const Case& c : cases) {
    Rig g;
    ASSERT_TRUE(g.build(kMembers[2], 0, c.x1, c.y1).completed);
    EXPECT_EQ(g.h.read16(kBuffer + 12), c.width);
    EXPECT_EQ(g.h.read16(kBuffer + 14), c.height);
  }
}

TEST(GameUntexturedBuilders, TailsAdvanceThePointerAloneAndBuildersSurviveRestarts) {
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.name);
    Rig g;
    const HwRun run = g.h.call(m.tail);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(g.h.read32(kPacketPointer), kBuffer + m.size);
    EXPECT_EQ(g.h.read32(kEntry), kOldEntry);
    for (uint32_t attribute : {0u, 0x2020u}) {
      Rig r;
      std::vector<uint32_t> stack;
      for (uint32_t o = 16; o <= m.attribute; o += 4) stack.push_back(o == m.attribute ? attribute : stack_word(o));
      const auto report = r.h.call_restarting(m.entry, {kEntry, kA1, kA2, kA3}, stack);
      EXPECT_GT(report.restarts, 0u);
      EXPECT_TRUE(report.differences.empty()) << report.differences[0];
    }
  }
}

}  // namespace untextured_primitives_test
