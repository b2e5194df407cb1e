// The console streams on the harness with the file operations stubbed as a
// console would answer them (reads from a script, writes collected): the
// console set-up by mode with its progress values, the reopening of the
// standard descriptors, one-byte read and write, the character output's
// tabs, line feeds and column, the character input, the editing line input,
// the string print, the formatted print's argument words, the print output
// routine, the program end, resumes at the standalone copies, and restarts.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "tests/generated/bios/files/file_layer_fixture.h"

namespace console_streams_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace files_fixture;
using test_support::HwHarnessOptions;

std::vector<const HwFunction*> all() { return test_support::hw_part("bios/files/console_streams"); }

constexpr uint32_t kText = 0x80150000u;
constexpr uint32_t kLine = 0x80150100u;

// A console behind the file operations: reads take the next scripted byte
// (1 byte read), writes append to `out` (for descriptor 1) and answer 1.
struct Console {
  explicit Console(HwHarnessOptions opt = {}) : h(all(), std::move(opt)) {
    h.stub(kReadFile, [this](CPUState& c) {
      reads.push_back(c.gpr[a0]);
      if (input.empty()) {
        c.gpr[v0] = 0;
        return;
      }
      c.write_byte(c.gpr[a1], input.front());
      input.pop_front();
      c.gpr[v0] = c.gpr[a2];
    });
    h.stub(kWriteFile, [this](CPUState& c) {
      if (c.gpr[a0] == 1) out.push_back(static_cast<uint8_t>(c.read_byte(c.gpr[a1])));
      c.gpr[v0] = write_result;
    });
  }
  HwHarness h;
  std::deque<uint8_t> input;
  std::vector<uint8_t> out;
  std::vector<uint32_t> reads;  // descriptors read
  uint32_t write_result = 1;
};

TEST(ConsoleStreams, SetUpRemovesTheConsoleDeviceAndInstallsOneByMode) {
  struct Case {
    uint32_t mode;
    std::vector<uint32_t> calls_made;  // the A0 calls
    std::vector<uint32_t> progress_values;
  } cases[] = {
      {0, {0x99u}, {3, 4, 5, 6}},
      {1, {0x98u}, {3, 4, 5, 6}},
      {2, {}, {3, 4}},
      {0xFFFFFFFFu, {}, {3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    HwHarness h(all());
    h.write32(kOutputColumn, 33);
    h.stub(kRemoveDevice, 1);
    h.stub(kA0CallVector, 0);
    h.stub(kCloseFile, 0);
    h.stub(kOpenFile, 0);
    const HwRun run = h.call(kConsoleSetup, {c.mode});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(h.read32(kOutputColumn), 0u);
    EXPECT_EQ(progress(run), c.progress_values);
    ASSERT_FALSE(run.calls.empty());
    EXPECT_EQ(run.calls[0].target, kRemoveDevice);
    EXPECT_EQ(run.calls[0].a[0], 0xBFC097A8u);
    EXPECT_EQ(numbers(run, kA0CallVector), c.calls_made);
    EXPECT_EQ(calls_to(run, kReopenStdStreams).size(), c.calls_made.size());
  }
}

TEST(ConsoleStreams, ReopenClosesBothAndOpensTheConsolePathTwice) {
  struct Case {
    uint32_t first, second, want;
    bool second_open;
  } cases[] = {{0, 1, 1, true}, {0xFFFFFFFFu, 1, 0xFFFFFFFFu, false}, {3, 1, 3, false}};
  for (const Case& c : cases) {
    HwHarness h(all());
    h.stub(kCloseFile, 0xFFFFFFFFu);
    int opens = 0;
    h.stub(kOpenFile, [&](CPUState& s) { s.gpr[v0] = opens++ == 0 ? c.first : c.second; });
    const HwRun run = h.call(kReopenStdStreams);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.want);
    const std::vector<HwStubCall> closes = calls_to(run, kCloseFile), open = calls_to(run, kOpenFile);
    ASSERT_EQ(closes.size(), 2u);
    EXPECT_EQ(closes[0].a[0], 0u);
    EXPECT_EQ(closes[1].a[0], 1u);
    ASSERT_EQ(open.size(), c.second_open ? 2u : 1u);
    EXPECT_EQ(open[0].a[0], 0xBFC097A0u);
    EXPECT_EQ(open[0].a[1], 1u);
    if (c.second_open) {
      EXPECT_EQ(open[1].a[0], 0xBFC097A0u);
      EXPECT_EQ(open[1].a[1], 2u);
      EXPECT_EQ(open[1].ra, HwHarness::kSentinel) << "a tail call";
    }
  }
}

// Resumed after the first close, with the frame in place: descriptor 1
// closed, the console path opened with mode 1 returning into the routine,
// then the tail-called open with mode 2; the frame is undone.
TEST(ConsoleStreams, ResumingAfterTheFirstCloseGoesOnWithTheSecondCloseAndTheOpens) {
  HwHarness h(all());
  h.stub(kCloseFile, 0xFFFFFFFFu);
  h.stub(kOpenFile, 0);
  const uint32_t frame = HwHarness::kStackTop - 24;
  h.write32(frame + 16, 0x5A5A0016u);
  h.write32(frame + 20, HwHarness::kSentinel);
  h.cpu().gpr[sp] = frame;
  h.cpu().gpr[s0] = 0;
  const HwRun run = h.run_from(0xBFC04B40u);
  ASSERT_TRUE(run.completed) << run.missing;
  ASSERT_EQ(run.calls.size(), 3u);
  EXPECT_EQ(run.calls[0].target, kCloseFile);
  EXPECT_EQ(run.calls[0].a[0], 1u);
  EXPECT_EQ(run.calls[0].ra, 0xBFC04B4Cu);
  for (uint32_t i : {1u, 2u}) {
    EXPECT_EQ(run.calls[i].target, kOpenFile);
    EXPECT_EQ(run.calls[i].a[0], 0xBFC097A0u);
    EXPECT_EQ(run.calls[i].a[1], i);
  }
  EXPECT_EQ(run.calls[1].ra, 0xBFC04B58u);
  EXPECT_EQ(run.calls[2].ra, HwHarness::kSentinel) << "a tail call";
  EXPECT_EQ(run.reg(sp), HwHarness::kStackTop);
  EXPECT_EQ(run.reg(s0), 0x5A5A0016u);
}

TEST(ConsoleStreams, OneByteReadAndWrite) {
  struct Case {
    std::vector<uint8_t> input;
    uint32_t want;
  } cases[] = {{{0x41}, 0x41}, {{0xFF}, 0xFFFFFFFFu}, {{0xC1}, 0xFFFFFFC1u}, {{}, 0xFFFFFFFFu}};
  for (const Case& c : cases) {
    Console con;
    con.input.assign(c.input.begin(), c.input.end());
    const HwRun run = con.h.call(kReadByte, {5});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.want);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].a[0], 5u);
    EXPECT_EQ(run.calls[0].a[2], 1u);
  }
  Console con;
  con.write_result = 0xFFFFFFFEu;
  const HwRun run = con.h.call(kWriteByte, {0x1234u, 1});
  EXPECT_EQ(run.reg(v0), 0xFFFFFFFEu);
  EXPECT_EQ(con.out, (std::vector<uint8_t>{0x34}));
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], 1u);
  EXPECT_EQ(run.calls[0].a[2], 1u);
}

TEST(ConsoleStreams, CharacterOutputExpandsTabsAndTurnsLineFeedsIntoReturns) {
  struct Case {
    uint32_t column, c;
    std::vector<uint8_t> out;
    uint32_t column_after;
  } cases[] = {
      {0, 9, std::vector<uint8_t>(8, 32), 8},
      {3, 9, std::vector<uint8_t>(5, 32), 8},
      {8, 9, std::vector<uint8_t>(8, 32), 16},
      {5, 10, {13}, 0},
      {5, 13, {13}, 6},
      {5, 0x141u, {0x41}, 6},
      {5, 7, {7}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.c);
    Console con;
    con.h.write32(kOutputColumn, c.column);
    const HwRun run = con.h.call(kConsoleOutChar, {c.c});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(con.out, c.out);
    EXPECT_EQ(con.h.read32(kOutputColumn), c.column_after);
    EXPECT_EQ(run.reg(v0), 1u) << "the last write's result";
  }
}

TEST(ConsoleStreams, CharacterInputKeepsSevenBitsAndIgnoresAFailedRead) {
  Console con;
  con.input = {0xC1};
  EXPECT_EQ(con.h.call(kConsoleInChar).reg(v0), 0x41u);
  EXPECT_EQ(con.reads, (std::vector<uint32_t>{0}));
  // Nothing read: the stack byte as it was.
  con.h.write8(HwHarness::kStackTop - 32 + 16, 0x9Au);
  EXPECT_EQ(con.h.call(kConsoleInChar).reg(v0), 0x1Au);
}

TEST(ConsoleStreams, LineInputEditsEchoesAndEndsWithAZero) {
  struct Case {
    const char* what;
    std::vector<uint8_t> keys;
    std::vector<uint8_t> stored;
    std::vector<uint8_t> echo;
  } cases[] = {
      {"erase", {'a', 'b', 8, 'c', 13}, {'a', 'c'}, {'a', 'b', 8, 32, 8, 'c', 13}},
      {"delete erases too", {'a', 127, 10}, {}, {'a', 8, 32, 8, 13}},
      {"backspace at the start", {8, 'x', 13}, {'x'}, {7, 'x', 13}},
      {"delete at the start", {127, 13}, {127}, {127, 13}},
      {"literal next", {22, 3, 22, 13, 13}, {3, 13}, {3, 13, 13}},
      {"tab is a space", {9, 'z', 10}, {' ', 'z'}, {' ', 'z', 13}},
      {"control characters ring", {1, 27, 'q', 13}, {'q'}, {7, 7, 'q', 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Console con;
    for (uint32_t i = 0; i < 130; i += 4) con.h.write32(kLine + i, 0xEEEEEEEEu);
    con.input.assign(c.keys.begin(), c.keys.end());
    con.h.write32(kOutputColumn, 9);
    const HwRun run = con.h.call(kConsoleInLine, {kLine});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), kLine);
    std::vector<uint8_t> want = c.stored;
    want.push_back(0);
    EXPECT_EQ(con.h.read_bytes(kLine, static_cast<uint32_t>(want.size())), want);
    EXPECT_EQ(con.out, c.echo);
    EXPECT_EQ(con.h.read32(kOutputColumn), 0u);
    EXPECT_TRUE(con.input.empty());
  }
}

TEST(ConsoleStreams, LineInputStoresAtMost125Characters) {
  Console con;
  for (int i = 0; i < 127; i++) con.input.push_back(static_cast<uint8_t>('A' + i % 26));
  con.input.push_back(22);
  con.input.push_back('!');
  con.input.push_back(13);
  const HwRun run = con.h.call(kConsoleInLine, {kLine});
  ASSERT_TRUE(run.completed) << run.missing;
  for (int i = 0; i < 125; i++) ASSERT_EQ(con.h.read8(kLine + i), static_cast<uint32_t>('A' + i % 26)) << i;
  EXPECT_EQ(con.h.read8(kLine + 125), 0u);
  // 125 echoes, the bell for the two ordinary characters and the literal one, the return.
  ASSERT_EQ(con.out.size(), 129u);
  EXPECT_EQ(std::vector<uint8_t>(con.out.begin() + 125, con.out.end()), (std::vector<uint8_t>{7, 7, 7, 13}));
}

TEST(ConsoleStreams, StringPrintGoesThroughTheCharacterOutput) {
  HwHarnessOptions opt;
  const char null_text[8] = "(null)";
  for (uint32_t i = 0; i < 8; i += 4) {
    uint32_t w = 0;
    for (uint32_t k = 0; k < 4; k++) w |= static_cast<uint32_t>(static_cast<uint8_t>(null_text[i + k])) << (8 * k);
    opt.rom_words[0xBFC097ACu + i] = w;
  }
  Console con(opt);
  con.h.write_string(kText, "a\tb\n");
  const HwRun run = con.h.call(kConsoleOutString, {kText});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(std::string(con.out.begin(), con.out.end()), "a       b\r");
  con.out.clear();
  con.h.call(kConsoleOutString, {0});
  EXPECT_EQ(std::string(con.out.begin(), con.out.end()), "(null)");
  con.out.clear();
  con.h.write_string(kText, "");
  con.h.call(kConsoleOutString, {kText});
  EXPECT_TRUE(con.out.empty());
}

TEST(ConsoleStreams, FormattedPrintHandsTheEngineConsecutiveValueWords) {
  HwHarness h(all());
  std::vector<uint32_t> values;
  h.stub(kLibPrintEngine, [&](CPUState& c) {
    for (uint32_t i = 0; i < 5; i++) values.push_back(c.read_word(c.gpr[a3] + 4 * i));
    c.gpr[v0] = 42;
  });
  const HwRun run = h.call(kFormattedPrint, {kText, 11, 22, 33}, {44, 55});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 42u);
  EXPECT_EQ(values, (std::vector<uint32_t>{11, 22, 33, 44, 55}));
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], kConsolePrintOutput);
  EXPECT_EQ(run.calls[0].a[1], 0u);
  EXPECT_EQ(run.calls[0].a[2], kText);
  EXPECT_EQ(run.calls[0].a[3], HwHarness::kStackTop + 4) << "the caller's a1 word";
  EXPECT_EQ(run.calls[0].stack[0], HwHarness::kStackTop + 4) << "also the engine's first stack word";
}

TEST(ConsoleStreams, TheOutputRoutineSendsEachByteSignedThroughB0Call3D) {
  HwHarness h(all());
  h.stub(kB0CallVector, 9);
  h.write_bytes(kText, {0x41, 0xC2, 0x00});
  const HwRun run = h.call(kConsolePrintOutput, {kText, 3, 0x77});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  ASSERT_EQ(run.calls.size(), 3u);
  const uint32_t want[] = {0x41u, 0xFFFFFFC2u, 0u};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(run.calls[i].gpr[t1], 0x3Du);
    EXPECT_EQ(run.calls[i].a[0], want[i]);
  }
  EXPECT_EQ(run.reg(v0), 9u);
  EXPECT_TRUE(h.call(kConsolePrintOutput, {kText, 0, 0}).calls.empty());
}

TEST(ConsoleStreams, ProgramEndClosesEveryDescriptorThenSetsUpTheConsoleAgain) {
  HwHarness h(all());
  h.write32(kConsoleMode, 1);
  h.stub(kCloseFile, 0xFFFFFFFFu);
  h.stub(kConsoleSetup, 0);
  h.stub(kA0CallVector, 0x66u);
  const HwRun run = h.call(kFileProgramEnd, {0x2Au});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0x66u);
  ASSERT_EQ(run.calls.size(), 18u);
  for (uint32_t d = 0; d < 16; d++) {
    EXPECT_EQ(run.calls[d].target, kCloseFile);
    EXPECT_EQ(run.calls[d].a[0], d);
  }
  EXPECT_EQ(run.calls[16].target, kConsoleSetup);
  EXPECT_EQ(run.calls[16].a[0], 1u);
  EXPECT_EQ(run.calls[17].gpr[t1], 0x3Au);
  EXPECT_EQ(run.calls[17].a[0], 0x2Au);
  EXPECT_EQ(run.calls[17].ra, HwHarness::kSentinel) << "a tail call";
  EXPECT_EQ(run.reg(sp), HwHarness::kStackTop);
}

// The resume points that end a routine, entered with the frame in place.
TEST(ConsoleStreams, ResumingAtTheEndsOfTheByteRoutinesReturnsTheirResults) {
  struct Case {
    uint32_t pc, byte, v0_before, want;
  } cases[] = {
      {0xBFC04CE0u, 0x41, 0xFFFFFFFFu, 0xFFFFFFFFu},  // the -1 set before the branch
      {0xBFC04CDCu, 0xC1, 1, 0xFFFFFFC1u},
      {0xBFC04DB8u, 0xC1, 1, 0x41u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pc);
    HwHarness h(all());
    const uint32_t sp0 = HwHarness::kStackTop - 32;
    h.write32(sp0 + 28, HwHarness::kSentinel);
    h.write8(sp0 + 16, c.byte);
    h.stub(kReadFile, 0);
    h.cpu().gpr[sp] = sp0;
    h.cpu().gpr[v0] = c.v0_before;
    h.cpu().gpr[ra] = 0;
    const HwRun run = h.run_from(c.pc);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.want);
    EXPECT_EQ(run.reg(sp), HwHarness::kStackTop);
    EXPECT_TRUE(run.calls.empty());
  }
}

TEST(ConsoleStreams, RestartsAtEverySafePointEndTheSame) {
  struct Case {
    uint32_t entry, a0, a1;
  } cases[] = {{kConsoleSetup, 1, 0}, {kReopenStdStreams, 0, 0}, {kFileProgramEnd, 7, 0},
               {kConsolePrintOutput, kText, 3}, {kFormattedPrint, kText, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    HwHarness h(all());
    h.stub(kRemoveDevice, 1);
    h.stub(kA0CallVector, 0);
    h.stub(kCloseFile, 0xFFFFFFFFu);
    h.stub(kOpenFile, 0);
    h.stub(kB0CallVector, 0);
    h.stub(kLibPrintEngine, 3);
    if (c.entry != kConsoleSetup) h.stub(kConsoleSetup, 0);
    h.write_string(kText, "xyz");
    const auto rep = h.call_restarting(c.entry, {c.a0, c.a1});
    EXPECT_GT(rep.restarts, 0u);
    EXPECT_TRUE(rep.differences.empty()) << rep.differences.front();
  }
  // Scripted input is consumed by each run: the stubs answer from guest memory.
  HwHarness h(all());
  constexpr uint32_t kKeys = 0x80158000u, kCursor = 0x80157FFCu;
  h.write_bytes(kKeys, {'h', 9, 'x', 8, 22, 1, 127, 'i', 13});
  h.write32(kCursor, kKeys);
  h.stub(kReadFile, [](CPUState& c) {
    const uint32_t at = c.read_word(kCursor);
    c.write_byte(c.gpr[a1], c.read_byte(at));
    c.write_word(kCursor, at + 1);
    c.gpr[v0] = 1;
  });
  h.stub(kWriteFile, 1);
  h.write_string(kText, "t\ta\n");
  for (uint32_t entry : {kConsoleInLine, kConsoleOutString, kConsoleOutChar, kReadByte, kWriteByte}) {
    SCOPED_TRACE(entry);
    const auto rep = h.call_restarting(entry, {entry == kConsoleOutChar ? 9u : kText, 1});
    EXPECT_GT(rep.restarts, 0u);
    EXPECT_TRUE(rep.differences.empty()) << rep.differences.front();
  }
}

}  // namespace console_streams_test
