// The game library's console output: tab stops, newlines as CR LF, the
// column, the 32-byte buffer's write-outs, the flushing variant, and the
// bounded byte search's count and null edges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace console_output_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kColumn = 0x8009D268u, kFill = 0x8009D26Cu, kBuffer = 0x800E1070u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/library/console_output"); }

// A console with a class table where printable ASCII advances the column,
// and a write stub that records what reached the kernel.
struct Console {
  HwHarness h{all()};
  std::vector<std::string> writes;
  explicit Console(uint32_t column = 0, uint32_t fill = 0) {
    for (uint32_t c = 0; c < 256; c++) h.write8(kGameCharClass + c, c >= 0x20 && c < 0x7F ? 0x01 : 0x20);
    h.write32(kColumn, column);
    h.write32(kFill, fill);
    h.stub(kFileWrite, [this](CPUState& cpu) {
      std::string s;
      EXPECT_EQ(cpu.gpr[a0], 1u);
      EXPECT_EQ(cpu.gpr[a1], kBuffer);
      for (uint32_t i = 0; i < cpu.gpr[a2]; i++) s.push_back(static_cast<char>(h.read8(kBuffer + i)));
      writes.push_back(s);
      cpu.gpr[v0] = cpu.gpr[a2];
    });
  }
  std::string buffered() {
    std::string s;
    for (uint32_t i = 0; i < h.read32(kFill); i++) s.push_back(static_cast<char>(h.read8(kBuffer + i)));
    return s;
  }
  void put(uint32_t entry, uint32_t c) {
    const HwRun run = h.call(entry, {c});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  }
};

TEST(GameLibConsole, CharactersMoveTheColumnByClassAndTabsStopAtMultiplesOfEight) {
  struct Case {
    uint32_t column, ch;
    std::string stored;
    uint32_t column_after;
  } cases[] = {{0, '\t', "        ", 8},  {3, '\t', "     ", 8},  {8, '\t', "        ", 16},
               {5, '\n', "\r\n", 0},       {5, '\r', "\r", 5},      {5, 'A', "A", 6},
               {5, 0x101, "\x01", 5},      {5, 0x1C1, "\xC1", 5}};  // high bits of a0 ignored
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "column " << c.column << " char " << c.ch);
    Console con(c.column);
    con.put(kConsolePutChar, c.ch);
    EXPECT_EQ(con.buffered(), c.stored);
    EXPECT_EQ(con.h.read32(kColumn), c.column_after);
    EXPECT_TRUE(con.writes.empty());
  }
}

TEST(GameLibConsole, TheThirtyThirdCharacterWritesOutTheFirstThirtyTwo) {
  Console con;
  std::string text;
  for (uint32_t i = 0; i < 32; i++) {
    text.push_back(static_cast<char>('a' + i % 26));
    con.put(kConsolePutChar, static_cast<uint8_t>(text.back()));
  }
  EXPECT_TRUE(con.writes.empty());
  EXPECT_EQ(con.buffered(), text);
  con.put(kConsolePutChar, 'Z');
  ASSERT_EQ(con.writes.size(), 1u);
  EXPECT_EQ(con.writes[0], text);
  EXPECT_EQ(con.buffered(), "Z");
}

TEST(GameLibConsole, FlushWritesOnlyWhatWaitsAndAlwaysEmptiesTheBuffer) {
  struct Case {
    uint32_t fill;
    size_t writes;
  } cases[] = {{0, 0}, {3, 1}, {32, 1}, {0xFFFFFFFFu, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fill);
    Console con(0, c.fill);
    const HwRun run = con.h.call(kConsoleFlush);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(con.writes.size(), c.writes);
    if (c.writes) {
      EXPECT_EQ(con.writes[0].size(), c.fill);
    }
    if (c.fill == 0 || c.writes) {
      EXPECT_EQ(con.h.read32(kFill), 0u);
    }
  }
}

TEST(GameLibConsole, TheFlushingVariantLeavesTheBufferEmptyAfterEveryCharacter) {
  struct Case {
    uint32_t column, ch;
    std::vector<std::string> writes;
  } cases[] = {{0, 'x', {"x"}}, {6, '\t', {"  "}}, {4, '\n', {"\r\n"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ch);
    Console con(c.column);
    con.put(kConsolePutCharFlushed, c.ch);
    EXPECT_EQ(con.writes, c.writes);
    EXPECT_EQ(con.h.read32(kFill), 0u);
  }
}

TEST(GameLibConsole, OutputSurvivesARestartAtEverySafePoint) {
  for (uint32_t entry : {kConsolePutChar, kConsolePutCharFlushed}) {
    SCOPED_TRACE(entry);
    Console con(2);
    const auto report = con.h.call_restarting(entry, {'\t'});
    EXPECT_GE(report.restarts, 3u);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

TEST(GameLibConsole, ByteSearchLooksAtExactlyCountBytes) {
  constexpr uint32_t kData = 0x80100000u;
  struct Case {
    uint32_t start, byte, count, result;
  } cases[] = {{kData, 'e', 5, kData + 4},   {kData, 'e', 4, 0},         {kData, 'a', 0, 0},
               {kData, 'a', 0xFFFFFFFFu, 0}, {0, 'a', 5, 0},             {kData, 0x161, 5, kData},
               {kData, 0xE9, 6, kData + 5},   {kData, 'z', 6, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.start << " " << c.byte << " " << c.count);
    HwHarness h(all());
    const uint8_t bytes[] = {'a', 'b', 'c', 'd', 'e', 0xE9, 'z'};
    for (uint32_t i = 0; i < sizeof bytes; i++) h.write8(kData + i, bytes[i]);
    const HwRun run = h.call(kByteSearch, {c.start, c.byte, c.count});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.result);
  }
}

}  // namespace console_output_test
