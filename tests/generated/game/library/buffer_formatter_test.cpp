// The game library's formatter into a buffer: conversions, flags, widths and
// precisions against the host's printf where the guest agrees with it, the
// guest's own ways where it does not, the count store, the end of the output
// at an unknown conversion, the switch's targets entered from outside with
// the state of the jump, restarts, and the overlap-safe copy.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace buffer_formatter_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kDefaults = 0x8009D278u, kJumpTable = 0x8001140Cu, kHexA = 0x800113E4u, kHexB = 0x800113F8u;
constexpr uint32_t kDest = 0x80100000u, kFormat = 0x80110000u, kStrings = 0x80120000u, kCounts = 0x80130000u;

// The switch's targets by the character the tests' table sends to them.
struct Target {
  char c;
  uint32_t handler;
} const kTargets[] = {{'h', kFormatShort},   {'l', kFormatLong},     {'L', kFormatLongDouble}, {'d', kFormatDecimal},
                      {'i', kFormatDecimal}, {'u', kFormatUnsigned}, {'o', kFormatOctal},      {'p', kFormatPointer},
                      {'x', kFormatHex},     {'X', kFormatHexCaps},  {'c', kFormatChar},       {'s', kFormatString},
                      {'n', kFormatCountStore}};

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> v = test_support::hw_part("game/library/buffer_formatter");
  // the real callees: string length and bounded byte search
  for (const char* n : {"func_80078870", "func_80079010"}) v.push_back(test_support::hw_function(n));
  return v;
}

// An argument: a number, or a string placed in guest memory (bytes as given,
// so a length-prefixed one can be written too).
struct Arg {
  uint32_t value = 0;
  const char* text = nullptr;
  size_t text_size = 0;
  Arg(uint32_t v) : value(v) {}  // NOLINT: a table of mixed arguments
  Arg(int v) : value(static_cast<uint32_t>(v)) {}  // NOLINT
  Arg(const char* s) : text(s), text_size(std::strlen(s) + 1) {}  // NOLINT
  static Arg bytes(const char* s, size_t n) {
    Arg a(0u);
    a.text = s;
    a.text_size = n;
    return a;
  }
};

struct Formatter {
  HwHarness h{all()};
  explicit Formatter(uint32_t def_flags = 0, uint32_t def_width = 0, uint32_t def_precision = 0) {
    h.write32(kDefaults, def_flags);
    h.write32(kDefaults + 4, def_width);
    h.write32(kDefaults + 8, def_precision);
    for (uint32_t c = 'L'; c <= 'x'; c++) h.write32(kJumpTable + 4 * (c - 'L'), kFormatNotAConversion);
    for (const Target& t : kTargets) h.write32(kJumpTable + 4 * (static_cast<uint32_t>(t.c) - 'L'), t.handler);
    for (uint32_t i = 0; i < 16; i++) {
      h.write8(kHexA + i, static_cast<uint8_t>("0123456789abcdef"[i]));
      h.write8(kHexB + i, static_cast<uint8_t>("0123456789ABCDEF"[i]));
    }
    // A destination that shows any byte written past the terminator.
    for (uint32_t i = 0; i < 256; i++) h.write8(kDest + i, 0xEE);
  }
  void put(uint32_t addr, const char* s, size_t n) {
    for (size_t i = 0; i < n; i++) h.write8(addr + static_cast<uint32_t>(i), static_cast<uint8_t>(s[i]));
  }
  // Arguments as words: a2, a3, then the caller's stack from sp+16.
  std::vector<uint32_t> words(const std::vector<Arg>& args) {
    std::vector<uint32_t> w;
    uint32_t at = kStrings;
    for (const Arg& a : args) {
      if (a.text) {
        put(at, a.text, a.text_size);
        w.push_back(at);
        at += 0x100;
      } else {
        w.push_back(a.value);
      }
    }
    while (w.size() < 2) w.push_back(0);
    return w;
  }
  HwRun run(const char* fmt, const std::vector<Arg>& args) {
    put(kFormat, fmt, std::strlen(fmt) + 1);
    const std::vector<uint32_t> w = words(args);
    return h.call(kBufferFormat, {kDest, kFormat, w[0], w[1]}, std::vector<uint32_t>(w.begin() + 2, w.end()));
  }
  std::string dest(uint32_t n) {
    std::string s;
    for (uint32_t i = 0; i < n; i++) s.push_back(static_cast<char>(h.read8(kDest + i)));
    return s;
  }
};

// The result of one call: the text, checked against the count, its terminator
// and the registers the routine must keep.
std::string formatted(Formatter& f, const char* fmt, const std::vector<Arg>& args) {
  const HwRun run = f.run(fmt, args);
  EXPECT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  const uint32_t n = run.reg(v0);
  EXPECT_LT(n, 200u);
  EXPECT_EQ(f.h.read8(kDest + n), 0u) << "no terminator after the count";
  EXPECT_EQ(f.h.read8(kDest + n + 1), 0xEEu) << "a byte written past the terminator";
  return f.dest(n < 200 ? n : 0);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
std::string host_printf(const char* fmt, const std::vector<Arg>& args) {
  // Numbers only, as ints (the format decides how they are read).
  int v[4] = {};
  for (size_t i = 0; i < args.size() && i < 4; i++) v[i] = static_cast<int>(args[i].value);
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, v[0], v[1], v[2], v[3]);
  return buf;
}
#pragma GCC diagnostic pop

TEST(GameLibBufferFormatter, ConversionsFlagsWidthsAndPrecisions) {
  struct Case {
    const char* fmt;
    std::vector<Arg> args;
    std::string want;
    bool as_host;  // the host's printf gives the same (numbers only)
  } const cases[] = {
      {"", {}, "", true},
      {"plain text", {}, "plain text", true},
      {"%d", {42}, "42", true},
      {"%i", {-7}, "-7", true},
      {"%5d", {42}, "   42", true},
      {"%-5d|", {42}, "42   |", true},
      {"%05d", {-42}, "-0042", true},
      {"%+d", {5}, "+5", true},
      {"% d", {5}, " 5", true},
      {"%+5d", {3}, "   +3", true},
      {"%+05d", {3}, "+0003", true},
      {"%-05d|", {42}, "42   |", true},
      {"%d", {0}, "0", true},
      {"%.0d", {0}, "", true},
      {"%3.0d|", {0}, "   |", true},
      {"%3.5d", {42}, "00042", true},
      {"%.*d", {-1, 7}, "7", true},
      {"%.*d", {3, 7}, "007", true},
      {"%*d", {-6, 42}, "42    ", true},
      {"%*d", {6, 42}, "    42", true},
      {"%hd", {0x00018000}, "-32768", true},
      {"%hu", {0x00012345}, "9029", true},
      {"%d", {0x80000000u}, "-2147483648", true},
      {"%u", {0xFFFFFFFFu}, "4294967295", true},
      {"%ld", {-5}, "-5", false},  // (the host would read a long)
      {"%x", {0xDEADBEEFu}, "deadbeef", true},
      {"%X", {0xDEADBEEFu}, "DEADBEEF", true},
      {"%#08x", {255}, "0x0000ff", true},
      {"%#X", {255}, "0XFF", true},
      {"%8.3x", {10}, "     00a", true},
      {"%hx", {0x12345678}, "5678", true},
      {"%#o", {8}, "010", true},
      {"%#o", {0}, "0", true},
      {"%#5o", {8}, "  010", true},
      {"%o", {0xFFFFFFFFu}, "37777777777", true},
      {"%c", {0x141}, "A", true},
      {"%3c|%-3c|", {'x', 'y'}, "  x|y  |", true},
      {"%%", {}, "%", true},
      {"a%db%uc%xd", {1, 2, 3}, "a1b2c3d", true},
      {"%s", {"hello"}, "hello", false},
      {"%7s|%-7s|", {"ab", "cd"}, "     ab|cd     |", false},
      {"%.3s", {"abcdef"}, "abc", false},
      {"%.3s", {"ab"}, "ab", false},
      // The guest's own ways.
      {"%#x", {0}, "0x0", false},          // the prefix comes even for 0
      {"%p", {0x1234}, "00001234", false},  // eight digits, no prefix
      {"%.2p", {0x1234}, "00001234", false},
      {"%#p", {0xAB}, "0p000000ab", false},  // the prefix is '0' and the selecting character
      {"%5%", {}, "%", false},              // no padding for a percent sign
      {"%05s|", {"ab"}, "   ab|", false},    // strings are never zero-filled
      {"ab%ycd", {}, "ab", false},           // an unknown conversion ends the output
      {"x%5-d", {1}, "x", false},            // a flag after the width is no flag
      {"ab%", {}, "ab", false},              // a lone '%' at the end
      {"%Ld%hhd", {-3, 0x1FFFF}, "-3-1", false},
      {"%#s", {Arg::bytes("\x03" "abcd", 6)}, "abc", false},  // length-prefixed
      {"%#.2s", {Arg::bytes("\x03" "abcd", 6)}, "ab", false},
      {"%s|", {Arg::bytes("", 1)}, "|", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fmt);
    Formatter f;
    EXPECT_EQ(formatted(f, c.fmt, c.args), c.want);
    if (c.as_host) {
      EXPECT_EQ(host_printf(c.fmt, c.args), c.want) << "the case's expectation differs from the host's printf";
    }
  }
}

TEST(GameLibBufferFormatter, NullStringsAndTheDefaultsRecord) {
  // A null string: empty without a precision; with one, that many bytes from guest address 0.
  {
    Formatter f;
    EXPECT_EQ(formatted(f, "[%s]", {0u}), "[]");
  }
  {
    Formatter f;
    f.h.write32(0, 0x44434241u);  // "ABCD"
    EXPECT_EQ(formatted(f, "[%.3s]", {0u}), "[ABC]");
  }
  // Every conversion starts from the defaults; width and precision digits add onto them.
  struct Case {
    uint32_t flags, width, precision;
    const char* fmt;
    std::vector<Arg> args;
    std::string want;
  } const cases[] = {
      {0x01, 0, 0, "%3d|%3d|", {5, 6}, "5  |6  |"},  // left-justified unless told otherwise
      {0, 1, 0, "%2d|", {5}, "           5|"},       // width 1, then the digit 2: 12
      {0, 4, 0, "%d|", {5}, "   5|"},
      {0, 0, 3, "%d|%s|%.s|", {5, "abcdef", "abcdef"}, "005|abcdef|abc|"},  // a '.' makes it a given one
      {0x08, 6, 0, "%d", {-5}, "-00005"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fmt);
    Formatter f(c.flags, c.width, c.precision);
    EXPECT_EQ(formatted(f, c.fmt, c.args), c.want);
  }
}

TEST(GameLibBufferFormatter, CountStoreWritesAWordOrAHalfword) {
  Formatter f;
  f.h.write32(kCounts, 0xAAAAAAAAu);
  f.h.write32(kCounts + 4, 0xBBBBBBBBu);
  EXPECT_EQ(formatted(f, "ab%ncde%hnf", {kCounts, kCounts + 4}), "abcdef");
  EXPECT_EQ(f.h.read32(kCounts), 2u);
  EXPECT_EQ(f.h.read32(kCounts + 4), 0xBBBB0005u);
}

// The switch's targets entered by the dispatcher from outside: a first run
// stops at the jump (the table sends the conversion to a recording stub), a
// second one goes on from the target's entry function with the registers and
// memory of the jump; together they give what one run through the entry gives.
TEST(GameLibBufferFormatter, EachTargetEnteredWithTheJumpsStateFinishesTheRun) {
  constexpr uint32_t kCatch = 0x80140000u;
  struct Case {
    const char* fmt;
    char target;
    std::vector<Arg> args;
  } const cases[] = {{"<%-6d>", 'd', {-12}},      {"<%05u>", 'u', {77}},   {"<%#o>", 'o', {8}},
                     {"<%p>", 'p', {0xBEEF}},     {"<%#6x>", 'x', {0xAB}}, {"<%#X>", 'X', {0xAB}},
                     {"<%3c>", 'c', {'q'}},       {"<%.2s>", 's', {"xyz"}}, {"<%hd>", 'h', {0xFFFF}},
                     {"<%ld>", 'l', {9}},         {"<%Ld>", 'L', {9}},     {"<%n>", 'n', {kCounts}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fmt);
    uint32_t handler = 0;
    for (const Target& t : kTargets)
      if (t.c == c.target) handler = t.handler;
    Formatter whole;
    const std::string want = formatted(whole, c.fmt, c.args);
    // The harnesses share the guest's memory: what the whole run stored, before the next one starts.
    const uint32_t stored = whole.h.read32(kCounts);

    Formatter split;
    const uint32_t slot = kJumpTable + 4 * (static_cast<uint32_t>(c.target) - 'L');
    split.h.write32(slot, kCatch);
    split.h.stub(kCatch, [](CPUState& cpu) { cpu.gpr[ra] = HwHarness::kSentinel; });
    const HwRun first = split.run(c.fmt, c.args);
    ASSERT_TRUE(first.completed);
    ASSERT_FALSE(first.calls.empty());
    const test_support::HwStubCall& jump = first.calls.back();
    ASSERT_EQ(jump.target, kCatch);
    EXPECT_EQ(jump.gpr[a1], static_cast<uint32_t>(c.target)) << "a1 holds the selecting character";
    split.h.write32(slot, handler);
    for (int r = 1; r < 32; r++) split.h.cpu().gpr[r] = jump.gpr[r];
    const HwRun second = split.h.run_from(handler);
    ASSERT_TRUE(second.completed);
    EXPECT_EQ(second.reg(v0), want.size());
    EXPECT_EQ(split.dest(static_cast<uint32_t>(want.size()) + 1), want + std::string(1, '\0'));
    EXPECT_EQ(second.reg(sp), HwHarness::kStackTop);
    EXPECT_EQ(split.h.read32(kCounts), stored);
  }
}

TEST(GameLibBufferFormatter, AnEntryThatIsNoTargetReturnsAtOnce) {
  const HwFunction* body = test_support::hw_function("psx_alias_body_800792CC");
  ASSERT_NE(body, nullptr);
  ASSERT_NE(body->body, nullptr);
  CPUState cpu{};
  cpu.gpr[sp] = HwHarness::kStackTop;
  cpu.pc = 0;
  const CPUState before = cpu;
  body->body(&cpu, 0x80079584u);  // inside the routine, but none of its entries
  EXPECT_EQ(cpu.pc, 0u);
  EXPECT_EQ(std::memcmp(cpu.gpr, before.gpr, sizeof cpu.gpr), 0);
}

TEST(GameLibBufferFormatter, SurvivesARestartAtEverySafePoint) {
  Formatter f;
  const char* fmt = "a%5d|%-4s|%#x|%hn|%c%%";
  f.put(kFormat, fmt, std::strlen(fmt) + 1);
  const std::vector<uint32_t> w = f.words({-3, "st", 0x2F, kCounts, 'z'});
  const auto report = f.h.call_restarting(kBufferFormat, {kDest, kFormat, w[0], w[1]}, {w.begin() + 2, w.end()});
  EXPECT_GE(report.restarts, 8u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  EXPECT_EQ(f.dest(21), std::string("a   -3|st  |0x2f||z%\0", 21));
}

TEST(GameLibBufferFormatter, CopyIsSafeForOverlapsInBothDirections) {
  constexpr uint32_t kBase = 0x80150000u;
  struct Case {
    uint32_t dst, src;
    uint32_t count;
    std::string want;  // the ten bytes from kBase afterwards
  } const cases[] = {
      {kBase, kBase + 2, 5, "cdefgfghij"},       // forward over an overlap
      {kBase + 2, kBase, 5, "ababcdehij"},       // backward over an overlap
      {kBase + 8, kBase, 2, "abcdefghab"},       // apart
      {kBase, kBase, 4, "abcdefghij"},           // onto itself
      {kBase, kBase + 5, 0, "abcdefghij"},       // nothing
      {kBase + 5, kBase, 0xFFFFFFFFu, "abcdefghij"},  // a negative count: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    HwHarness h(all());
    for (uint32_t i = 0; i < 10; i++) h.write8(kBase + i, 'a' + i);
    const HwRun run = h.call(kOverlapCopy, {c.dst, c.src, c.count});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.dst);
    std::string got;
    for (uint32_t i = 0; i < 10; i++) got.push_back(static_cast<char>(h.read8(kBase + i)));
    EXPECT_EQ(got, c.want);
  }
}

}  // namespace buffer_formatter_test
