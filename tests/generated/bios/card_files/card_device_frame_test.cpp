// The card device's shared routines on the harness: the card check over
// every outcome of its header read (refused, each wait result, with and
// without "MC" and auto-format), the close on a busy and an idle port, the
// auto-format setter, and the stop routine's prints and spin.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/bios/card_files/card_operation_layout.h"
#include "generated/bios/pads_and_cards/card_directory_cache_layout.h"
#include "generated/bios/symbols.h"
#include "tests/generated/bios/card_files/card_kernel.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_machine.h"

namespace card_device_frame_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace test_support;
namespace co = card_operation;
namespace cd = card_directory;
using card_kernel::Kernel;

constexpr uint32_t kFcb = 0x80120000u;

std::vector<const HwFunction*> all() { return hw_part("bios/card_files/card_device_frame"); }

TEST(CardCheck, EveryOutcomeOfTheHeaderRead) {
  struct Case {
    const char* name;
    bool refused, header;
    uint32_t wait, auto_format, tail_result;
    uint32_t result, tail;  // tail: the routine jumped to, 0 none
  } cases[] = {
      {"formatted", false, true, 0, 0, 0, 1, 0},
      {"refused", true, true, 0, 0, 0, 0, 0},
      {"no MC", false, false, 0, 0, 0, 0, 0},
      {"no MC, auto-format, formatted", false, false, 0, 1, 1, 1, kCardFormat},
      {"no MC, auto-format, failed", false, false, 0, 7, 0, 0, kCardFormat},
      {"failed", false, true, 1, 1, 0, 0, 0},
      {"timed out", false, true, 2, 0, 0, 0, 0},
      {"new card, loaded", false, false, 3, 0, 1, 1, kCardLoadInfo},
      {"new card, not loaded", false, true, 3, 0, 0, 0, kCardLoadInfo},
      {"fourth flag", false, true, 4, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    for (uint32_t port : {0u, 1u}) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(port);
      HwHarness h(all());
      Kernel k(h);
      k.format();
      if (!c.header) k.frame(0)[0] = 0;
      if (c.refused) k.refuse.insert(0);
      h.stub(kCardWaitCode, c.wait);
      h.stub(kCardFormat, c.tail_result);
      h.stub(kCardLoadInfo, c.tail_result);
      h.write32(cd::kCardAutoFormat, c.auto_format);
      for (uint32_t p = 0; p < 2; p++) {
        for (uint32_t b = 0; b < 480; b++) h.write8(cd::dir_cache(p) + b, 0x5A);
        for (uint32_t b = 0; b < 80; b++) h.write8(cd::remap_table(p) + b, 0x11);
      }
      const HwRun run = h.call(kCardCheck, {port * 16});
      ASSERT_TRUE(run.completed) << run.missing;
      EXPECT_TRUE(run.kept.empty());
      EXPECT_EQ(run.reg(v0), c.result);
      ASSERT_EQ(k.requests.size(), 1u);
      EXPECT_EQ(k.requests[0].channel, port * 16);
      EXPECT_EQ(k.requests[0].sector, 0u);
      EXPECT_EQ(k.requests[0].buffer, cd::frame_buffer(port));
      const HwStubCall& last = run.calls.back();
      if (c.tail) {
        EXPECT_EQ(last.target, c.tail);
        EXPECT_EQ(last.a[0], port * 16);
        EXPECT_EQ(last.ra, HwHarness::kSentinel);
      } else {
        EXPECT_NE(last.target, kCardFormat);
        EXPECT_NE(last.target, kCardLoadInfo);
      }
      for (uint32_t p = 0; p < 2; p++) {
        const bool emptied = c.refused && p == port;
        EXPECT_EQ(h.read8(cd::dir_cache(p) + 479), emptied ? 0u : 0x5Au);
        EXPECT_EQ(h.read8(cd::dir_cache(p)), emptied ? 0u : 0x5Au);
        EXPECT_EQ(h.read32(cd::remap_table(p) + 76), emptied ? 0xFFFFFFFFu : 0x11111111u);
        EXPECT_EQ(h.read32(cd::remap_table(p)), emptied ? 0xFFFFFFFFu : 0x11111111u);
      }
    }
  }
  HwHarness h(all());
  Kernel k(h);
  k.refuse.insert(0);
  const auto report = h.call_restarting(kCardCheck, {0x10});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CardDeviceClose, RefusedWhileBusyElseTheResultsCleared) {
  for (uint32_t state : {0u, 2u}) {
    SCOPED_TRACE(state);
    HwHarness h(all());
    h.stub(kCardClearResults, 0x99);
    h.write32(kFcb + 4, 0x10);
    h.write32(kFcb + 24, 0x2B);
    h.write32(co::op_state(1), state);
    const HwRun run = h.call(kCardDeviceClose, {kFcb});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), state ? 1u : 0u);
    EXPECT_EQ(run.calls.size(), state ? 0u : 1u);
    EXPECT_EQ(h.read32(kFcb + 24), 0x2Bu);
  }
}

TEST(CardSetAutoFormat, ReturnsTheOldValue) {
  HwHarness h(all());
  h.write32(cd::kCardAutoFormat, 0);
  EXPECT_EQ(h.call(kCardSetAutoFormat, {5}).reg(v0), 0u);
  EXPECT_EQ(h.read32(cd::kCardAutoFormat), 5u);
  EXPECT_EQ(h.call(kCardSetAutoFormat, {0}).reg(v0), 5u);
  EXPECT_EQ(h.read32(cd::kCardAutoFormat), 0u);
}

TEST(CardDeviceStop, PrintsTheCallerAndSpins) {
  uint32_t loops = 0;
  HwHarnessOptions o;
  o.on_safe_point = [&](uint32_t, uint32_t pc) {
    if (pc == 0xBFC01A7Cu && ++loops == 4) test_support::hw_resume_at(HwHarness::kSentinel);
  };
  HwHarness h(all(), o);
  h.stub(kDebugPrint, 0);
  const HwRun run = h.call(kCardDeviceStop);
  ASSERT_TRUE(run.completed) << run.missing;
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].a[0], 0xBFC09690u);
  EXPECT_EQ(run.calls[0].a[1], 0xBFC09684u);
  EXPECT_EQ(run.calls[0].a[2], HwHarness::kSentinel);  // the caller's return address
  EXPECT_EQ(run.calls[1].a[0], 0xBFC09670u);
  EXPECT_EQ(loops, 4u);
  ASSERT_FALSE(run.io_writes.empty());
  EXPECT_EQ(run.io_writes.back().addr & 0x1FFFFFFFu, co::kDebugBreak);
  EXPECT_EQ(run.io_writes.back().width, 1u);
  EXPECT_EQ(h.read32(HwHarness::kStackTop - 24 + 20), HwHarness::kSentinel);
}

}  // namespace card_device_frame_test
