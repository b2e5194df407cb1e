// The library's start (nothing while enabled; the hooks, records, queue and
// history keys emptied, the hook-up, the four slots, the read monitor
// detached) and restart (stopped first, the same emptying, enabled last, the
// slots and the key counter kept, queued requests dropped silently).
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/cd_streaming/command_queue_layout.h"
#include "generated/game/cd_streaming/event_record_layout.h"
#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace library_start_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace cd_state;
using test_support::HwHarness;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/cd_streaming/library_start"); }

// Every word the start empties, and the history ring, set to non-zero bytes.
void dirty(HwHarness& h) {
  for (uint32_t a = cd_event::kLookupCopy; a < cd_event::history(8) + 4; a++) h.write8(a, 0x5C);
  for (uint32_t a = kEventHook; a < kCommandHook + 4; a++) h.write8(a, 0x5C);
  h.write32(cd_queue::kKeyCounter, 0x4321);
  for (uint32_t n = 0; n < 4; n++) h.write32(kSlot0 + 4 * n, 0x80140000u + n);
}
// The card library's entry clearing, as it clears: not bytes 9 to 11.
void stub_clear_entry(HwHarness& h) {
  h.stub(kClearQueueEntry, [&h](CPUState& cpu) {
    const uint32_t e = cpu.gpr[a0];
    h.write32(e, 0);
    for (uint32_t b = 4; b <= 8; b++) h.write8(e + b, 0);
    for (uint32_t w = 12; w <= 20; w += 4) h.write32(e + w, 0);
  });
}
void expect_emptied(HwHarness& h) {
  for (uint32_t hook : {kEventHook, kDataHook, kCommandHook}) EXPECT_EQ(h.read32(hook), 0u);
  for (uint32_t rec : {cd_event::kLastEvent, cd_event::kDataEvent, cd_event::kDataEndEvent}) {
    SCOPED_TRACE(rec);
    for (uint32_t b = 0; b < 13; b++) EXPECT_EQ(h.read8(rec + b), 0u) << b;
    for (uint32_t b = 13; b < 16; b++) EXPECT_EQ(h.read8(rec + b), 0x5Cu) << b;
  }
  for (uint32_t i = 0; i < 8; i++) {
    EXPECT_EQ(h.read32(cd_queue::entry(i) + cd_queue::kKey), 0u);
    EXPECT_EQ(h.read8(cd_queue::entry(i) + 9), 0x5Cu);
    // The keys go; codes and result bytes stay.
    EXPECT_EQ(h.read32(cd_event::history(i) + cd_event::kKey), 0u);
    EXPECT_EQ(h.read8(cd_event::history(i) + cd_event::kCode), 0x5Cu);
    EXPECT_EQ(h.read8(cd_event::history(i) + cd_event::kResult), 0x5Cu);
  }
  EXPECT_EQ(h.read32(cd_queue::kHead), 0u);
  EXPECT_EQ(h.read32(cd_queue::kCurrent), 0u);
  EXPECT_EQ(h.read32(cd_queue::kCount), 0u);
  EXPECT_EQ(h.read32(cd_event::kHistoryIndex), 0u);
  EXPECT_EQ(h.read32(cd_queue::kKeyCounter), 0x4321u);
  EXPECT_EQ(h.read32(cd_event::kLookupCopy), 0x5C5C5C5Cu);  // the lookup's copy is not the start's
}

TEST(CdLibraryStart, TheStartEmptiesHooksUpAndFillsTheSlots) {
  HwHarness h(all());
  dirty(h);
  stub_clear_entry(h);
  h.stub(kStreamEnabled, 0);
  h.stub(kStreamHookUp, [&h](CPUState&) {
    // The queue is empty before the library is hooked in.
    EXPECT_EQ(h.read32(cd_queue::kCount), 0u);
    EXPECT_EQ(h.read32(kDataHook), 0u);
  });
  for (uint32_t setter : {kStreamSetSlot0, kStreamSetSlot1, kStreamSetSlot2, kStreamSetSlot3}) h.stub(setter, 0);
  h.stub(kStreamDetachMonitor, [&h](CPUState&) { h.write32(kDataHook, 0x80150000u); });  // a monitor put back
  h.stub(kStreamSetMonitorMode, 1);
  const HwRun run = h.call(kStreamStart);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 1u);
  std::vector<uint32_t> targets, args;
  for (const auto& c : run.calls) {
    targets.push_back(c.target);
    args.push_back(c.a[0]);
  }
  std::vector<uint32_t> want = {kStreamEnabled};
  for (uint32_t i = 0; i < 8; i++) want.push_back(kClearQueueEntry);
  for (uint32_t t : {kStreamHookUp, kStreamSetSlot1, kStreamSetSlot2, kStreamSetSlot3, kStreamSetSlot0,
                     kStreamDetachMonitor, kStreamSetMonitorMode})
    want.push_back(t);
  ASSERT_EQ(targets, want);
  for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(args[1 + i], cd_queue::entry(i));
  EXPECT_EQ(args[10], kStreamQueueCompletion);
  EXPECT_EQ(args[11], kStreamNotifyData);
  EXPECT_EQ(args[12], kStreamNotifyCommand);
  EXPECT_EQ(args[13], kStreamQueueFrame);
  EXPECT_EQ(args[15], 0u);
  EXPECT_EQ(h.read32(kDataHook), 0x80150000u);  // emptied before the monitor put its routine back
  h.write32(kDataHook, 0);
  expect_emptied(h);
  const auto report = h.call_restarting(kStreamStart);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CdLibraryStart, AStartWhileEnabledChangesNothing) {
  HwHarness h(all());
  dirty(h);
  h.write32(cd_queue::kCount, 3);
  h.stub(kStreamEnabled, 1);
  const HwRun run = h.call(kStreamStart);
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(h.read32(cd_queue::kCount), 3u);
  EXPECT_EQ(h.read32(kEventHook), 0x5C5C5C5Cu);
  EXPECT_EQ(h.read32(cd_event::history(3)), 0x5C5C5C5Cu);
}

TEST(CdLibraryStart, TheRestartStopsEmptiesAndEnablesAgain) {
  HwHarness h(all());
  dirty(h);
  h.write32(cd_queue::kCount, 2);
  h.write32(cd_queue::entry(0) + cd_queue::kCallback, 0x80160000u);  // dropped, not called
  stub_clear_entry(h);
  h.stub(kStreamHalt, 0);
  h.stub(kStreamDetachMonitor, 0);
  h.stub(kStreamSetMonitorMode, 0);
  h.stub(kStreamEnable, [&h](CPUState&) { EXPECT_EQ(h.read32(cd_queue::kCount), 0u); });
  const HwRun run = h.call(kStreamRestart);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 1u);
  ASSERT_EQ(run.calls.size(), 12u);
  EXPECT_EQ(run.calls.front().target, kStreamHalt);
  EXPECT_EQ(run.calls[9].target, kStreamDetachMonitor);
  EXPECT_EQ(run.calls[10].target, kStreamSetMonitorMode);
  EXPECT_EQ(run.calls[10].a[0], 0u);
  EXPECT_EQ(run.calls.back().target, kStreamEnable);
  expect_emptied(h);
  for (uint32_t n = 0; n < 4; n++) EXPECT_EQ(h.read32(kSlot0 + 4 * n), 0x80140000u + n);
  const auto report = h.call_restarting(kStreamRestart);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace library_start_test
