// The command queue's primitives: emptying (the unused bytes kept), the tail
// entry across the wrap and when full (the mask left alone), the send of the
// current entry through the gate, the removal of the head request, and the
// history ring's records and wrap.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/cd_streaming/command_queue_layout.h"
#include "generated/game/cd_streaming/event_record_layout.h"
#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/cd_streaming/streaming_test_support.h"
#include "tests/support/hw_harness.h"

namespace cd_command_queue_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace cd_queue;
using test_support::HwHarness;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/cd_streaming/cd_command_queue"); }

// Every byte of the ring set to `fill`.
void fill_ring(HwHarness& h, uint8_t fill) {
  for (uint32_t a = kEntries; a < entry(kEntryCount); a++) h.write8(a, fill);
}
void put_entry(HwHarness& h, uint32_t i, uint32_t key, uint32_t command = 0x06, uint32_t ptr = 0) {
  h.write32(entry(i) + kKey, key);
  h.write8(entry(i) + kCommand, command);
  h.write32(entry(i) + kParamPtr, ptr);
}
void expect_cleared(HwHarness& h, uint32_t i, uint8_t kept) {
  SCOPED_TRACE(i);
  const uint32_t e = entry(i);
  EXPECT_EQ(h.read32(e + kKey), 0u);
  for (uint32_t b = 4; b <= 8; b++) EXPECT_EQ(h.read8(e + b), 0u) << b;
  for (uint32_t b = 9; b <= 11; b++) EXPECT_EQ(h.read8(e + b), kept) << b;
  EXPECT_EQ(h.read32(e + kParamPtr), 0u);
  EXPECT_EQ(h.read32(e + kCallback), 0u);
  EXPECT_EQ(h.read32(e + kRetries), 0u);
}

TEST(CdQueuePrimitives, EmptyingClearsEveryEntryButBytesNineToEleven) {
  HwHarness h(all());
  fill_ring(h, 0xAA);
  h.write32(kHead, 5);
  h.write32(kCurrent, 6);
  h.write32(kCount, 3);
  const HwRun run = h.call(kStreamQueueEmpty);
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(h.read32(kHead), 0u);
  EXPECT_EQ(h.read32(kCurrent), 0u);
  EXPECT_EQ(h.read32(kCount), 0u);
  for (uint32_t i = 0; i < kEntryCount; i++) expect_cleared(h, i, 0xAA);
  fill_ring(h, 0xAA);
  const auto report = h.call_restarting(kStreamQueueEmpty);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CdQueuePrimitives, TheTailEntryWrapsAndAFullQueueLeavesTheMaskAlone) {
  struct Case {
    uint32_t head, count;
    uint32_t tail;  // entry index, or 8 for none
  } cases[] = {{6, 3, 1}, {0, 0, 0}, {7, 1, 0}, {2, 5, 7}, {3, 7, 2}, {0, 8, 8}, {4, 9, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "head " << c.head << " count " << c.count);
    HwHarness h(all());
    h.write32(kHead, c.head);
    h.write32(kCount, c.count);
    std::vector<uint32_t> counts_seen;
    h.stub(kIrqSetMask, [&](CPUState& cpu) {
      counts_seen.push_back(h.read32(kCount));
      cpu.gpr[v0] = cpu.gpr[a0] == 0 ? 0x0055u : 0;
    });
    const HwRun run = h.call(kStreamQueueTail);
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(h.read32(kCount), c.count);  // the caller counts the entry
    if (c.tail == kEntryCount) {
      EXPECT_EQ(run.reg(v0), 0u);
      EXPECT_TRUE(run.calls.empty());
    } else {
      EXPECT_EQ(run.reg(v0), entry(c.tail));
      ASSERT_EQ(run.calls.size(), 2u);
      EXPECT_EQ(run.calls[0].a[0], 0u);
      EXPECT_EQ(run.calls[1].a[0], 0x55u);  // the mask as it was
    }
  }
  HwHarness h(all());
  h.write32(kHead, 6);
  h.write32(kCount, 3);
  h.stub(kIrqSetMask, 0);
  const auto report = h.call_restarting(kStreamQueueTail);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CdQueuePrimitives, TheCurrentEntryGoesToTheGateOnlyWhileTheDriveIsReady) {
  struct Case {
    uint32_t drive_state, key, gate_result;
    bool offered;
    uint32_t result;
  } cases[] = {{1, 0x41, 1, true, 1}, {1, 0x41, 0, true, 0}, {1, 0x41, 7, true, 1},
               {2, 0x41, 1, false, 0}, {3, 0x41, 1, false, 0}, {1, 0, 1, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.drive_state << " key " << c.key << " gate " << c.gate_result);
    HwHarness h(all());
    h.write32(kCurrent, 5);
    put_entry(h, 5, c.key, 0x9F, entry(5) + kParams);
    h.stub(kStreamDriveWord, c.drive_state);
    h.stub(kStreamQueueGate, c.gate_result);
    const HwRun run = h.call(kStreamQueueSend);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.result);
    ASSERT_EQ(run.calls.size(), c.offered ? 2u : 1u);
    EXPECT_EQ(run.calls[0].a[0], 0u);
    if (c.offered) {
      EXPECT_EQ(run.calls[1].target, kStreamQueueGate);
      EXPECT_EQ(run.calls[1].a[0], 0x9Fu);  // zero-extended
      EXPECT_EQ(run.calls[1].a[1], entry(5) + kParams);
    }
  }
  HwHarness h(all());
  h.write32(kCurrent, 5);
  put_entry(h, 5, 0x41);
  h.stub(kStreamDriveWord, 1);
  h.stub(kStreamQueueGate, 1);
  const auto report = h.call_restarting(kStreamQueueSend);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CdQueuePrimitives, RemovingTheHeadRequestClearsItsRunOfEntries) {
  struct Case {
    const char* what;
    uint32_t head, count;
    std::vector<uint32_t> keys;  // from the head on
    uint32_t removed;
  } cases[] = {
      {"three K then L, across the wrap", 6, 4, {0x20, 0x20, 0x20, 0x21}, 3},
      {"the last request", 2, 2, {0x30, 0x30}, 2},
      {"one entry, another request behind", 0, 3, {0x40, 0x41, 0x41}, 1},
      {"count 0", 3, 0, {0x50}, 0},
      {"a full ring of one key", 1, 8, {7, 7, 7, 7, 7, 7, 7, 7}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    fill_ring(h, 0xAA);
    for (uint32_t i = 0; i < kEntryCount; i++) h.write32(entry(i) + kKey, 0);
    for (size_t n = 0; n < c.keys.size(); n++) h.write32(entry((c.head + n) % 8) + kKey, c.keys[n]);
    h.write32(kHead, c.head);
    h.write32(kCurrent, (c.head + 1) % 8);
    h.write32(kCount, c.count);
    const HwRun run = h.call(kStreamQueueRemoveHead);
    ASSERT_TRUE(run.completed);
    const uint32_t head = (c.head + c.removed) % 8;
    EXPECT_EQ(run.reg(v0), head);
    EXPECT_EQ(h.read32(kHead), head);
    EXPECT_EQ(h.read32(kCurrent), head);
    EXPECT_EQ(h.read32(kCount), c.count - c.removed);
    for (uint32_t n = 0; n < c.removed; n++) expect_cleared(h, (c.head + n) % 8, 0xAA);
    for (size_t n = c.removed; n < c.keys.size(); n++) {
      EXPECT_EQ(h.read32(entry((c.head + n) % 8) + kKey), c.keys[n]) << n;
      EXPECT_EQ(h.read8(entry((c.head + n) % 8) + kCommand), 0xAAu) << n;
    }
  }
  HwHarness h(all());
  for (uint32_t i = 0; i < kEntryCount; i++) h.write32(entry(i) + kKey, i < 3 ? 0x20 : 0x21);
  h.write32(kHead, 0);
  h.write32(kCount, 5);
  const auto report = h.call_restarting(kStreamQueueRemoveHead);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CdQueuePrimitives, FinishedRequestsGoIntoTheHistoryRingInTurn) {
  HwHarness h(all());
  constexpr uint32_t kResult = 0x80100000u;
  for (uint32_t i = 0; i < 8; i++) h.write8(kResult + i, 0xC0 + i);
  for (uint32_t a = cd_event::kHistory; a < cd_event::history(8); a++) h.write8(a, 0xEE);
  h.write32(cd_event::kHistoryIndex, 0);
  streaming_test_support::stub_copy_result(h);
  for (uint32_t n = 0; n < 9; n++) {
    SCOPED_TRACE(n);
    const uint32_t source = n == 8 ? 0 : kResult;
    const HwRun run = h.call(kStreamHistoryRecord, {0x100 + n, 0x702u + n % 2 * 3, source});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    const uint32_t rec = cd_event::history(n % 8);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].a[0], rec + cd_event::kResult);
    EXPECT_EQ(run.calls[0].a[1], source);
    EXPECT_EQ(h.read32(rec + cd_event::kKey), 0x100 + n);
    EXPECT_EQ(h.read8(rec + cd_event::kCode), (0x702u + n % 2 * 3) & 0xFFu);
    EXPECT_EQ(h.read32(cd_event::kHistoryIndex), (n + 1) % 8);
  }
  // The ninth overwrote record 0 without a source: only its first result byte.
  EXPECT_EQ(h.read8(cd_event::history(0) + cd_event::kResult), 0u);
  for (uint32_t i = 1; i < 8; i++) EXPECT_EQ(h.read8(cd_event::history(0) + cd_event::kResult + i), 0xC0 + i);
  EXPECT_EQ(h.read8(cd_event::history(1) + 13), 0xEEu);  // the unused tail
  const auto report = h.call_restarting(kStreamHistoryRecord, {0x200, 2, kResult});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace cd_command_queue_test
