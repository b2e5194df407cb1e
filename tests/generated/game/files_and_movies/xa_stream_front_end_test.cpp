// The XA stream and file-load front end: the set-up's calls; the ring's
// queueing (full at seven, an unresolved id leaving it unchanged), the
// callback's order (the chained callback, the loader's busy status, streams
// before slots, a zero-id request blocking the ring, one slot a callback, a
// finished slot released in the callback that starts the next); the slot
// registration, queries and waits; the stream controls; the status selectors.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace xa_stream_front_end_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;

constexpr uint32_t kQueue = 0x80120000u, kSlots = 0x80120100u, kStatusRecord = 0x80120200u;
constexpr uint32_t kChainedCallback = 0x80130000u;

std::vector<const HwFunction*> part() { return test_support::hw_part("game/files_and_movies/xa_stream_front_end"); }

struct FrontEnd {
  HwHarness h;
  uint32_t busy = 0;
  explicit FrontEnd(HwHarnessOptions o = {}) : h(part(), std::move(o)) {
    h.write32(kXaRequestQueuePtr, kQueue);
    h.write32(kLoadSlotTablePtr, kSlots);
    h.write32(kLoaderStatusRecordPtr, kStatusRecord);
    for (uint32_t i = 0; i < 136; i++) h.write8(kQueue + i, 0);
    for (uint32_t i = 0; i < 28; i++) h.write8(kSlots + i, 0);
    h.stub(kLoaderBusy, [this](CPUState& c) { c.gpr[v0] = busy; });
    h.stub(kStartXaStream, 0);
    h.stub(kLoadFileById, 0);
    // The index: every key has a group but 0x0F0F's; the item written as a
    // recognisable descriptor (channel, sector, count from the id).
    h.stub(kFindResourceGroup, [](CPUState& c) { c.gpr[v0] = c.gpr[a0] == 0x0F0F ? 0 : 0x80140000u; });
    h.stub(kResolveResourceElement, [this](CPUState& c) {
      const uint32_t id = c.gpr[a1];
      h.write32(c.gpr[a2], id & 0x1F);
      h.write32(c.gpr[a2] + 4, 0x1000 + id);
      h.write32(c.gpr[a2] + 8, 8);
      c.gpr[v0] = id == 0x0F0E ? 0x10000u : 0;  // only the low half counts
    });
  }
  uint32_t head() { return h.read16(kQueue + 130); }
  uint32_t tail() { return h.read16(kQueue + 132); }
  HwRun callback(uint32_t chained = 0) {
    h.cpu().gpr[v0] = chained;
    const HwRun r = h.call(kFrontEndCallback);
    EXPECT_TRUE(r.completed) << r.missing;
    EXPECT_TRUE(r.kept.empty()) << r.kept.front();
    return r;
  }
};

std::vector<uint32_t> targets(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const auto& c : run.calls) out.push_back(c.target);
  return out;
}

TEST(XaFrontEnd, SetUpClearsBothTablesAndChainsTheCallback) {
  FrontEnd f;
  f.h.stub(kClearMemory);
  f.h.stub(kIrqCallSetFrameCallback, 0x8009ABC0u);
  const HwRun run = f.h.call(kFrontEndInit);
  ASSERT_TRUE(run.completed) << run.missing;
  ASSERT_EQ(targets(run), (std::vector<uint32_t>{kClearMemory, kClearMemory, kIrqCallSetFrameCallback}));
  EXPECT_EQ(run.calls[0].a[0], kQueue);
  EXPECT_EQ(run.calls[0].a[1], 136u);
  EXPECT_EQ(run.calls[1].a[0], kSlots);
  EXPECT_EQ(run.calls[1].a[1], 28u);
  EXPECT_EQ(run.calls[2].a[0], kFrontEndCallbackEntry);
  EXPECT_EQ(f.h.read32(kFrontEndChained), 0x8009ABC0u);
}

TEST(XaFrontEnd, TheRingHoldsSevenAndRefusesUnresolvedIds) {
  FrontEnd f;
  f.h.stub(kLoaderStatusFill);
  for (uint32_t i = 0; i < 7; i++) {
    const HwRun run = f.h.call(kQueueXaStream, {0x10000u | (0x0800u + i), 3});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0u) << i;
    EXPECT_EQ(run.calls[0].a[0], 0x0800u + i);  // the id's low half
    EXPECT_EQ(run.calls[0].a[1], kQueue + 16 * i + 4);
    EXPECT_EQ(f.h.read16(kQueue + 16 * i), 0x0800u + i);
    EXPECT_EQ(f.h.read16(kQueue + 16 * i + 2), 3u);
  }
  EXPECT_EQ(f.tail(), 7u);
  EXPECT_EQ(f.h.call(kFrontEndStatus, {2}).reg(v0), 7u);
  const HwRun full = f.h.call(kQueueXaStream, {0x0900, 7});
  EXPECT_EQ(full.reg(v0), 0xFFFFFFFFu);
  EXPECT_TRUE(full.calls.empty());
  EXPECT_EQ(f.tail(), 7u);

  FrontEnd g;
  const HwRun bad = g.h.call(kQueueXaStream, {0x0F0F, 3});  // no group
  EXPECT_EQ(bad.reg(v0), 0xFFFFFFFFu);
  EXPECT_EQ(g.tail(), 0u);
  EXPECT_EQ(g.h.read16(kQueue), 0u);  // the entry's id not written
  const HwRun odd = g.h.call(kQueueXaStream, {0x0F0E, 3});  // the item resolves with a low half of 0
  EXPECT_EQ(odd.reg(v0), 0u);
  EXPECT_EQ(g.tail(), 1u);
  EXPECT_EQ(g.h.read32(kQueue + 8), 0x1000u + 0x0F0E);
}

TEST(XaFrontEnd, CallbackChainsThenStartsStreamsBeforeSlots) {
  FrontEnd f;
  f.h.stub(kChainedCallback);
  f.h.call(kQueueXaStream, {0x0801, 7});
  f.h.call(kQueueXaStream, {0x0802, 3});
  f.h.write16(kSlots + 0, 0x0123);
  f.h.write32(kSlots + 8, 0x80150000u);

  f.busy = 1;  // busy: only the chained callback runs
  HwRun run = f.callback(kChainedCallback);
  EXPECT_EQ(targets(run), (std::vector<uint32_t>{kChainedCallback, kLoaderBusy}));
  EXPECT_EQ(run.calls[0].ra, 0x8001844Cu);
  EXPECT_EQ(f.head(), 0u);

  f.busy = 0x10000;  // only the low half counts
  run = f.callback();
  EXPECT_EQ(targets(run), (std::vector<uint32_t>{kLoaderBusy, kStartXaStream}));
  EXPECT_EQ(run.calls[1].a[0], 7u);
  EXPECT_EQ(run.calls[1].a[1], kQueue + 4);
  EXPECT_EQ(f.head(), 1u);
  run = f.callback();
  EXPECT_EQ(run.calls[1].a[1], kQueue + 16 + 4);
  EXPECT_EQ(f.head(), 2u);
  run = f.callback();  // the ring is empty: the slot
  EXPECT_EQ(targets(run), (std::vector<uint32_t>{kLoaderBusy, kLoadFileById}));
  EXPECT_EQ(run.calls[1].a[0], 0x0123u);
  EXPECT_EQ(run.calls[1].a[1], 0x80150000u);
  EXPECT_EQ(f.h.read16(kSlots + 24), 1u);
  EXPECT_EQ(f.h.read16(kSlots + 26), 0u);
  const auto report = f.h.call_restarting(kFrontEndCallback);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(XaFrontEnd, SlotsLoadLowestFirstAndAZeroIdRequestBlocksOnlyTheRing) {
  FrontEnd f;
  ASSERT_EQ(f.h.call(kRegisterFileLoad, {2, 0x0222, 0x80152000u}).reg(v0), 0u);
  ASSERT_EQ(f.h.call(kRegisterFileLoad, {0x10000u, 0x0111, 0x80151000u}).reg(v0), 0u);  // slot 0
  EXPECT_EQ(f.h.call(kRegisterFileLoad, {2, 0x0333, 0x80153000u}).reg(v0), 0xFFFFFFFFu);
  EXPECT_EQ(f.h.read32(kSlots + 16), 0x80152000u);  // the busy slot kept
  // A request with id 0 at the head: never started, the ring does not move.
  f.h.write16(kQueue + 132, 1);
  HwRun run = f.callback();
  EXPECT_EQ(targets(run), (std::vector<uint32_t>{kLoaderBusy, kLoadFileById}));
  EXPECT_EQ(run.calls[1].a[0], 0x0111u);
  EXPECT_EQ(f.h.call(kAnyLoadSlotBusy).reg(v0), 1u);
  run = f.callback();  // releases slot 0, starts slot 2
  EXPECT_EQ(f.h.read16(kSlots + 0), 0u);
  EXPECT_EQ(run.calls[1].a[0], 0x0222u);
  EXPECT_EQ(f.h.read16(kSlots + 26), 2u);
  f.busy = 1;
  f.callback();  // busy: the finished slot is not released yet
  EXPECT_EQ(f.h.read16(kSlots + 4), 0x0222u);
  f.busy = 0;
  f.callback();
  EXPECT_EQ(f.h.read16(kSlots + 4), 0u);
  EXPECT_EQ(f.h.read16(kSlots + 24), 0u);
  EXPECT_EQ(f.h.call(kAnyLoadSlotBusy).reg(v0), 0u);
  EXPECT_EQ(f.head(), 0u);

  f.h.write16(kSlots + 6, 0x9000);
  EXPECT_EQ(f.h.call(kLoadSlotFileId, {0x10003}).reg(v0), static_cast<uint32_t>(-28672));
}

TEST(XaFrontEnd, WaitsPollUntilTheSlotsAreFree) {
  FrontEnd* fp = nullptr;
  uint32_t points = 0;
  HwHarnessOptions o;
  o.on_safe_point = [&](uint32_t, uint32_t) {
    if (++points == 9 && fp) fp->h.write16(kSlots + 2, 0);
  };
  FrontEnd f(o);
  fp = &f;
  f.h.write16(kSlots + 2, 0x4000);
  const HwRun one = f.h.call(kWaitLoadSlot, {1});
  ASSERT_TRUE(one.completed) << one.missing;
  EXPECT_GT(one.calls.size(), 2u);
  for (const auto& c : one.calls) EXPECT_EQ(c.a[0], 1u);
  points = 0;
  f.h.write16(kSlots + 2, 0x4000);
  const HwRun all = f.h.call(kWaitAllLoadSlots);
  ASSERT_TRUE(all.completed) << all.missing;
  EXPECT_GT(all.calls.size(), 2u);
  EXPECT_EQ(all.calls.back().target, kAnyLoadSlotBusy);
}

TEST(XaFrontEnd, StreamControlsEmptyTheRingAndPassMaskedArguments) {
  struct Case {
    uint32_t entry;
    std::vector<uint32_t> args;
    uint32_t callee;
    std::vector<uint32_t> want_args;
    bool empties;
  } cases[] = {
      {kClearXaQueueStop, {}, kAudioFadeOutStop, {}, true},
      {kClearXaQueueFade, {0x12345}, kAudioFadeOutStopStep, {0x2345}, true},
      {kXaStopAudio, {}, kAudioFadeOutStop, {}, false},
      {kXaFadeOutStop, {0x10008}, kAudioFadeOutStopStep, {8}, false},
      {kXaSetVolume, {0xF7FFF}, kAudioSetVolume, {0x7FFF}, false},
      {kXaFadeVolume, {0x13000, 0x20004}, kAudioFadeVolume, {0x3000, 4}, false},
      {kXaSuspend, {}, kSuspendXaStream, {}, false},
      {kXaResume, {}, kResumeXaStream, {}, false},
  };
  for (const Case& c : cases) {
    FrontEnd f;
    f.h.stub(c.callee, 0x55);
    f.h.write16(kQueue + 130, 3);
    f.h.write16(kQueue + 132, 6);
    f.h.write16(kQueue + 48, 0x0777);
    HwRun run;
    if (c.args.size() == 2) run = f.h.call(c.entry, {c.args[0], c.args[1]});
    else if (c.args.size() == 1) run = f.h.call(c.entry, {c.args[0]});
    else run = f.h.call(c.entry);
    ASSERT_TRUE(run.completed) << run.missing;
    // One call of the callee (a piece run on into is recorded beside it).
    const test_support::HwStubCall* call = nullptr;
    for (const auto& k : run.calls)
      if (k.target == c.callee) call = &k;
    ASSERT_NE(call, nullptr);
    EXPECT_LE(run.calls.size(), 2u);
    for (size_t i = 0; i < c.want_args.size(); i++) EXPECT_EQ(call->a[i], c.want_args[i]);
    EXPECT_EQ(run.reg(v0), 0x55u);
    EXPECT_EQ(f.head(), c.empties ? 0u : 3u);
    EXPECT_EQ(f.tail(), c.empties ? 0u : 6u);
    EXPECT_EQ(f.h.read16(kQueue + 48), 0x0777u);  // the entries stay
  }
}

TEST(XaFrontEnd, StatusSelectorsAfterTheRecordIsFilled) {
  struct Case {
    uint32_t selector, busy, head, tail, drive, want;
  } cases[] = {
      {0, 1, 0, 0, 0, 1}, {0, 0, 2, 2, 0, 0}, {0, 0, 2, 3, 0, 1}, {0x10000, 0, 5, 5, 0, 0},
      {1, 0, 0, 0, 0x20, 1}, {1, 0, 0, 0, 0xDF, 0}, {2, 0, 6, 1, 0, 3}, {2, 0, 2, 2, 0, 0},
      {3, 1, 1, 2, 0x20, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "selector " << c.selector);
    FrontEnd f;
    f.busy = c.busy;
    f.h.stub(kLoaderStatusFill, [&](CPUState& cpu) { f.h.write16(cpu.gpr[a0], c.drive); });
    f.h.write16(kQueue + 130, c.head);
    f.h.write16(kQueue + 132, c.tail);
    const HwRun run = f.h.call(kFrontEndStatus, {c.selector});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.want);
    ASSERT_FALSE(run.calls.empty());
    EXPECT_EQ(run.calls[0].target, kLoaderStatusFill);
    EXPECT_EQ(run.calls[0].a[0], kStatusRecord);
  }
}

}  // namespace xa_stream_front_end_test
