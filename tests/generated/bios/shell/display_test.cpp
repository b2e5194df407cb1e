// The shell's video layer: the display set-up's port words in order (PAL on
// any non-zero a0), the screen clear (the colour's top byte ignored) and its
// swap mode from each buffer index, the field wait on the real GPU's
// interlace bits (alternate fields, no idle call when the field already
// shows) and on the vertical-blank request (the mask restored, only bit 0
// acknowledged), and the vertex word.
#include <gtest/gtest.h>

#include <vector>

#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_interrupts.h"

namespace display_test {

using namespace hw::regs;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwIoWrite;
using test_support::HwRun;

constexpr uint32_t kGp0 = 0x1F801810u, kGp1 = 0x1F801814u;
constexpr uint32_t kIStat = 0x1F801070u, kIMask = 0x1F801074u;
constexpr uint32_t kFieldParity = 0x80044D98u, kFbIndex = 0x80044D9Cu;
constexpr uint32_t kIdle = 0x80031DACu;  // the idle routine the intro hands over

std::vector<const HwFunction*> part() { return test_support::hw_part("bios/shell/display"); }

struct Port {
  char port;  // '0' GP0, '1' GP1
  uint32_t value;
  bool operator==(const Port&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Port& p) { return o << "GP" << p.port << ":" << std::hex << p.value; }

// The GPU port words a run wrote, in order.
std::vector<Port> gpu_words(const HwRun& run) {
  std::vector<Port> out;
  for (const HwIoWrite& w : run.io_writes) {
    const uint32_t a = w.addr & 0x1FFFFFFFu;
    if (a == kGp0 || a == kGp1) out.push_back({a == kGp0 ? '0' : '1', w.value});
  }
  return out;
}

TEST(ShellDisplay, SetUpWritesTheModeRangesStartAndDrawingArea) {
  struct Case {
    uint32_t a0, mode;
  } cases[] = {{0, 0x08000027u}, {1, 0x0800002Fu}, {0x100, 0x0800002Fu}, {0x80000000u, 0x0800002Fu}};
  for (const Case& c : cases) {
    HwHarness h(part());
    const HwRun run = h.call(kShellDisplaySetup, {c.a0});
    ASSERT_TRUE(run.completed);
    const std::vector<Port> want = {{'1', 0},           {'1', c.mode},      {'1', 0x06C60260u}, {'1', 0x0703FC10u},
                                    {'1', 0x05000800u}, {'0', 0xE3000000u}, {'0', 0xE4077E7Fu}, {'0', 0xE5000000u}};
    EXPECT_EQ(gpu_words(run), want) << c.a0;
  }
  HwHarness h(part());
  const auto report = h.call_restarting(kShellDisplaySetup, {1});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(ShellDisplay, ReadyWaitReturnsTheBitAndKeepsTheCallersRegisters) {
  HwHarness h(part());
  CPUState& c = h.cpu();
  c.gpr[a1] = 0x11u, c.gpr[a2] = 0x22u, c.gpr[a3] = 0x33u, c.gpr[t0] = 0x44u, c.gpr[t1] = 0x55u;
  c.gpr[ra] = HwHarness::kSentinel;
  const HwRun run = h.run_from(kShellGpuReadyWait);
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.reg(v0), 0x04000000u);
  EXPECT_EQ(run.reg(a1), 0x11u);
  EXPECT_EQ(run.reg(a2), 0x22u);
  EXPECT_EQ(run.reg(a3), 0x33u);
  EXPECT_EQ(run.reg(t0), 0x44u);
  EXPECT_EQ(run.reg(t1), 0x55u);
}

TEST(ShellDisplay, ScreenClearAndSwapWriteTheirWordsFromEachBufferIndex) {
  constexpr uint32_t kColour = 0x00123456u;
  struct Case {
    uint32_t swap, colour, index_before, index_after;
    std::vector<Port> words;
  } cases[] = {
      {0, kColour, 0, 0, {{'0', 0x02123456u}, {'0', 0}, {'0', 0x01E00280u}}},
      {0, 0xFF000000u | kColour, 5, 5, {{'0', 0x02123456u}, {'0', 0}, {'0', 0x01E00280u}}},  // top byte ignored
      {1, kColour, 0, 1,
       {{'1', 0x05000280u}, {'0', 0xE3000000u}, {'0', 0xE4077E7Fu}, {'0', 0xE5000000u},
        {'0', 0x02123456u}, {'0', 0}, {'0', 0x01E00280u}}},
      {1, kColour, 1, 0,
       {{'1', 0x05000000u}, {'0', 0xE3000280u}, {'0', 0xE4077CFFu}, {'0', 0xE5000280u},
        {'0', 0x02123456u}, {'0', 0x280u}, {'0', 0x01E00280u}}},
      {0x40, 0xAB000000u | kColour, 2, 3,  // any index but 1: as from 0
       {{'1', 0x05000280u}, {'0', 0xE3000000u}, {'0', 0xE4077E7Fu}, {'0', 0xE5000000u},
        {'0', 0x02123456u}, {'0', 0}, {'0', 0x01E00280u}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "swap " << c.swap << ", index " << c.index_before);
    HwHarness h(part());
    h.write32(kFbIndex, c.index_before);
    const HwRun run = h.call(kShellScreenClear, {c.swap, c.colour});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(gpu_words(run), c.words);
    EXPECT_EQ(h.read32(kFbIndex), c.index_after);
  }
  HwHarness h(part());
  const auto report = h.call_restarting(kShellScreenClear, {1, kColour});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

uint32_t gpustat(HwHarness& h) { return h.cpu().read_word(0xBF801814u); }

TEST(ShellDisplay, FieldWaitEndsOnAlternateInterlaceFields) {
  HwHarness h(part());
  ASSERT_TRUE(h.call(kShellDisplaySetup, {0}).completed);  // interlaced
  uint32_t idles = 0;
  h.stub(kIdle, [&](CPUState&) { idles++; });
  for (uint32_t n = 0; n < 4; n++) {
    SCOPED_TRACE(n);
    const uint32_t parity = h.read32(kFieldParity);
    idles = 0;
    const HwRun run = h.call(kShellFieldWait, {1, kIdle});
    ASSERT_TRUE(run.completed);
    const uint32_t s = gpustat(h);
    // Parity 0 waits for bit 31 set with the field bit clear, parity 1 for the reverse.
    EXPECT_EQ(s >> 31, parity == 0 ? 1u : 0u);
    EXPECT_EQ((s >> 13) & 1u, parity == 0 ? 0u : 1u);
    EXPECT_EQ(h.read32(kFieldParity), parity ^ 1u);
    if (n > 0) {
      EXPECT_GT(idles, 0u);  // the next field had to come
    }
    for (const auto& call : run.calls) EXPECT_EQ(call.target, kIdle);
  }
  // Entered while the awaited field already shows: back at once, no idle call.
  h.write32(kFieldParity, h.read32(kFieldParity) ^ 1u);
  idles = 0;
  const HwRun again = h.call(kShellFieldWait, {1, kIdle});
  ASSERT_TRUE(again.completed);
  EXPECT_EQ(idles, 0u);
}

TEST(ShellDisplay, FieldWaitOnTheBlankRequestRestoresTheMaskAndAcknowledgesBitZeroOnly) {
  HwHarness h(part());
  h.cpu().cop0[12] &= ~1u;  // interrupts off, as inside the intro's critical section
  h.cpu().write_word(kIMask | 0xA0000000u, 0x4u);
  uint32_t idles = 0;
  h.stub(kIdle, [&](CPUState&) {
    if (++idles == 3) {
      test_support::hw_raise_interrupt(test_support::kHwVblankLine);
      test_support::hw_raise_interrupt(static_cast<test_support::HwInterruptLine>(2));
    }
  });
  const HwRun run = h.call(kShellFieldWait, {0, kIdle});
  ASSERT_TRUE(run.completed);
  EXPECT_GE(idles, 3u);
  EXPECT_EQ(h.cpu().read_word(kIMask | 0xA0000000u) & 0xFFFFu, 0x4u);
  const uint32_t stat = h.cpu().read_word(kIStat | 0xA0000000u);
  EXPECT_EQ(stat & 1u, 0u);
  EXPECT_EQ(stat & 4u, 4u);
  // The mask's bit 0 was on while it waited.
  bool enabled = false;
  for (const HwIoWrite& w : run.io_writes)
    if ((w.addr & 0x1FFFFFFFu) == kIMask && (w.value & 1u)) enabled = true;
  EXPECT_TRUE(enabled);
}

// The field path's end depends on the GPU's clock, which a restart does not
// rewind; the blank-request path ends at the first idle call here.
TEST(ShellDisplay, FieldWaitRestartsEndTheSame) {
  HwHarness h(part());
  h.cpu().cop0[12] &= ~1u;
  h.stub(kIdle, [](CPUState&) { test_support::hw_raise_interrupt(test_support::kHwVblankLine); });
  const auto report = h.call_restarting(kShellFieldWait, {0, kIdle});
  EXPECT_GT(report.restarts, 2u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(ShellDisplay, VertexOutputCentresThePointOnTheScreen) {
  constexpr uint32_t kPoint = 0x80100000u;
  struct Case {
    int32_t x, y;  // 17 fraction bits
    uint32_t word;
  } cases[] = {
      {-320 * 0x20000, 0, 0x00F00000u},
      {-0x20000 * 400, 0, 0x00F0FFB0u},             // X = -80 in the low half
      {0, 0, 0x00F00140u},
      {0x20000 * 319 + 0x1FFFF, -0x20000 * 240, 0x0000027Fu},
      {-1, -1, 0x00EF013Fu},                         // the shifts are arithmetic
      {0, -0x20000 * 1000, 0xFD080140u},             // Y = -760: its upper bits shifted out
  };
  HwHarness h(part());
  for (const Case& c : cases) {
    h.write32(kPoint, static_cast<uint32_t>(c.x));
    h.write32(kPoint + 4, static_cast<uint32_t>(c.y));
    const HwRun run = h.call(kShellVertexOutput, {kPoint});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(gpu_words(run), (std::vector<Port>{{'0', c.word}})) << c.x << "," << c.y;
  }
}

}  // namespace display_test
