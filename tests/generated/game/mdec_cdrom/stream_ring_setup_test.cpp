// The stream ring's set-up: the ring's area and reset (every header word of
// the ring cleared, none beyond it; none for N = 0), a range of slots freed,
// a stream prepared (mode bit 0, the searching, start and end words, the
// callbacks; the slots untouched), and the stop by whichever library holds
// the callbacks.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/mdec_cdrom/stream_ring.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/mdec_cdrom/stream_fixture.h"
#include "tests/support/hw_harness.h"

namespace stream_ring_setup_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace stream_fixture;
using test_support::HwHarness;
using test_support::HwRun;

std::vector<const HwFunction*> setup_part() { return parts({"stream_ring_setup"}); }

void dirty(HwHarness& h) {
  for (uint32_t a = sr::kBase; a < sr::kBase + 0x68; a += 4) h.write32(a, 0x11110000u + (a & 0xFF));
  for (uint32_t i = 0; i < 50; i++) h.write32(header(kRing, i), 0x00030160u);
}

TEST(StreamRingSetup, TheRingIsSetAndEveryHeaderWordOfItCleared) {
  for (const uint32_t n : {48u, 5u, 0u}) {
    SCOPED_TRACE(n);
    HwHarness h(setup_part());
    dirty(h);
    const HwRun run = h.call(kStreamSetRing, {kRing, n});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(h.read32(sr::kRingBase), kRing);
    EXPECT_EQ(h.read32(sr::kRingSectors), n);
    for (uint32_t i = 0; i < 50; i++) EXPECT_EQ(h.read32(header(kRing, i)), i < n ? 0u : 0x00030160u) << i;
    for (const uint32_t w : {sr::kReadIndex, sr::kFrameStart, sr::kWriteIndex, sr::kLastDmaBusy,
                             sr::kSectorDeferred, sr::kCurFrame})
      EXPECT_EQ(h.read32(w), 0u) << std::hex << w;
    EXPECT_EQ(h.read16(sr::kNextSector), 0u);
    EXPECT_EQ(h.read16(sr::kNextSector + 2), 0x1111u);  // a halfword store
    EXPECT_EQ(h.read32(sr::kSearching), 0x11110000u + (sr::kSearching & 0xFF));  // untouched
    ASSERT_EQ(run.calls.size(), 2u);
    EXPECT_EQ(run.calls[0].target, kStreamReset);
    EXPECT_EQ(run.calls[1].target, kStreamClearSlots);
    EXPECT_EQ(run.calls[1].a[0], 0u);
    EXPECT_EQ(run.calls[1].a[1], n);
  }
}

TEST(StreamRingSetup, ARangeOfSlotsIsFreedWithWordStores) {
  HwHarness h(setup_part());
  dirty(h);
  h.write32(sr::kRingBase, kRing);
  h.write32(header(kRing, 3) + 4, 0x00030160u);
  const HwRun run = h.call(kStreamClearSlots, {3, 2});
  ASSERT_TRUE(run.completed) << run.missing;
  for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(h.read32(header(kRing, i)), i == 3 || i == 4 ? 0u : 0x00030160u) << i;
  EXPECT_EQ(h.read32(header(kRing, 3) + 4), 0x00030160u);  // only the first word of a slot
}

TEST(StreamRingSetup, AStreamIsPreparedAndTheSlotsStayAsTheyAre) {
  struct Case {
    uint32_t mode, stored;
  } cases[] = {{1, 1}, {3, 1}, {2, 0}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    HwHarness h(setup_part());
    dirty(h);
    const HwRun run = h.call(kStreamPrepare, {c.mode, 0x1234, 0xFFFFFFFFu, 0x80018000u}, {0x80019000u});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(h.read32(sr::kMode), c.stored);
    EXPECT_EQ(h.read32(sr::kSearching), 1u);
    EXPECT_EQ(h.read32(sr::kStartFrame), 0x1234u);
    EXPECT_EQ(h.read32(sr::kEndFrame), 0xFFFFFFFFu);
    EXPECT_EQ(h.read32(sr::kFrameCallback), 0x80018000u);
    EXPECT_EQ(h.read32(sr::kEndCallback), 0x80019000u);
    for (const uint32_t w : {sr::kEmuSource, sr::kChannel, sr::kNextChannel, sr::kCurFrame})
      EXPECT_EQ(h.read32(w), 0u) << std::hex << w;
    EXPECT_EQ(h.read16(sr::kNextSector), 0u);
    for (const uint32_t w : {sr::kWriteIndex, sr::kReadIndex, sr::kFrameStart, sr::kEmuSector})
      EXPECT_EQ(h.read32(w), 0x11110000u + (w & 0xFF)) << std::hex << w;
    EXPECT_EQ(h.read32(header(kRing, 0)), 0x00030160u);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, kStreamSetSearch);
  }
}

// Only the value 1 at 0x800A42C0 selects the streaming library's setters.
TEST(StreamRingSetup, TheStopUnhooksThroughWhicheverLibraryHoldsTheCallbacks) {
  constexpr uint32_t kIndexWord = 0x800A41C8u, kRequestWord = 0x800A41D4u;
  constexpr uint32_t kIndex = 0x80124100u, kRequest = 0x80124104u;
  struct Case {
    uint32_t installed, dma_setter, ready_setter;
  } cases[] = {{1, kCdStreamSetDmaCallback, kCdStreamSetDataHook},
               {0, kSetCdDmaCallback, kSetCdCallback},
               {2, kSetCdDmaCallback, kSetCdCallback}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.installed);
    HwHarness h(setup_part());
    h.write32(kCdStreamInstalled, c.installed);
    h.write32(kIndexWord, kIndex);
    h.write32(kRequestWord, kRequest);
    h.write32(kIndex, 0xFFFFFFFFu);
    h.write32(kRequest, 0xFFFFFFFFu);
    uint32_t request_at_exit = 0;
    for (const uint32_t s : {kEnterCritical, kCdStreamSetDmaCallback, kCdStreamSetDataHook, kSetCdDmaCallback,
                             kSetCdCallback})
      h.stub(s, 0x80017000u);
    h.stub(kExitCritical, [&](CPUState&) { request_at_exit = h.read32(kRequest); });
    const HwRun run = h.call(kStreamStop);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    ASSERT_EQ(run.calls.size(), 4u);
    EXPECT_EQ(run.calls[0].target, kEnterCritical);
    EXPECT_EQ(run.calls[1].target, c.dma_setter);
    EXPECT_EQ(run.calls[1].a[0], 0u);
    EXPECT_EQ(run.calls[2].target, c.ready_setter);
    EXPECT_EQ(run.calls[2].a[0], 0u);
    EXPECT_EQ(run.calls[3].target, kExitCritical);
    EXPECT_EQ(h.read32(kIndex), 0xFFFFFF00u);  // byte stores
    EXPECT_EQ(request_at_exit, 0xFFFFFF00u);   // stored before the exit's call
  }
}

TEST(StreamRingSetup, RestartsEndAsTheFirstRun) {
  HwHarness h(setup_part());
  dirty(h);
  auto report = h.call_restarting(kStreamSetRing, {kRing, 12});
  EXPECT_GE(report.restarts, 1u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  report = h.call_restarting(kStreamPrepare, {1, 9, 20, 0}, {0});
  EXPECT_GE(report.restarts, 1u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  h.stub(kEnterCritical, 0);
  h.stub(kExitCritical, 0);
  h.stub(kSetCdDmaCallback, 0);
  h.stub(kSetCdCallback, 0);
  h.write32(0x800A41C8u, 0x80124100u);
  h.write32(0x800A41D4u, 0x80124104u);
  report = h.call_restarting(kStreamStop);
  EXPECT_GE(report.restarts, 1u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace stream_ring_setup_test
