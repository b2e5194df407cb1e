// Looking a request up in the history ring: the newest record for key 0, a
// key's newest record, not finished yet (0) against overwritten (6) by the
// signed comparison with the oldest record's key, the lookup copy and the
// caller's buffer; and the queue's length.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/cd_streaming/command_queue_layout.h"
#include "generated/game/cd_streaming/event_record_layout.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/cd_streaming/streaming_test_support.h"
#include "tests/support/hw_harness.h"

namespace request_lookup_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace cd_event;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kBuffer = 0x80100000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/cd_streaming/request_lookup"); }

// A ring with the given keys (record i), codes 0x20 + i, result bytes 0x30 +
// 8i + b, tails 0xD0 + i, and the write index.
struct Ring {
  HwHarness h{all()};
  Ring(const std::vector<uint32_t>& keys, uint32_t index) {
    for (uint32_t i = 0; i < kHistoryCount; i++) {
      h.write32(history(i) + kKey, keys[i]);
      h.write8(history(i) + kCode, 0x20 + i);
      for (uint32_t b = 0; b < 8; b++) h.write8(history(i) + kResult + b, 0x30 + 8 * i + b);
      for (uint32_t b = 13; b < 16; b++) h.write8(history(i) + b, 0xD0 + i);
    }
    h.write32(kHistoryIndex, index);
    for (uint32_t b = 0; b < 8; b++) h.write8(kBuffer + b, 0xEE);
    for (uint32_t b = 0; b < 16; b++) h.write8(kLookupCopy + b, 0xCC);
    streaming_test_support::stub_copy_result(h);
    h.stub(kStreamPollCompletion, 0);
  }
};

TEST(CdRequestLookup, KeysFoundNotFinishedAndOverwritten) {
  struct Case {
    const char* what;
    std::vector<uint32_t> keys;
    uint32_t index, key;
    int record;  // reported, or -1
    uint32_t result;
  } cases[] = {
      {"key 0 right after start-up", {0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, -1, 6},
      {"key 0 after one request", {0x41, 0, 0, 0, 0, 0, 0, 0}, 1, 0, 0, 0x20},
      {"key 0: the newest, across the wrap", {9, 10, 11, 12, 13, 14, 15, 8}, 0, 0, 7, 0x27},
      {"a key still queued, the ring not full", {0x41, 0x42, 0, 0, 0, 0, 0, 0}, 2, 0x43, -1, 0},
      {"a key found", {0x41, 0x42, 0x43, 0, 0, 0, 0, 0}, 3, 0x42, 1, 0x21},
      {"its newest record of two", {0x41, 0x42, 0x41, 0, 0, 0, 0, 0}, 3, 0x41, 2, 0x22},
      {"older than the oldest: overwritten", {20, 21, 22, 23, 16, 17, 18, 19}, 4, 15, -1, 6},
      {"newer than the newest: not finished", {20, 21, 22, 23, 16, 17, 18, 19}, 4, 24, -1, 0},
      {"between, missing: not finished", {20, 21, 23, 24, 16, 17, 18, 19}, 4, 22, -1, 0},
      {"a negative key is older than every positive one", {20, 21, 22, 23, 16, 17, 18, 19}, 4, 0x80000000u, -1, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ring r(c.keys, c.index);
    const HwRun run = r.h.call(kStreamRequestResult, {c.key, kBuffer});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.result);
    // One pass of the completion wait first, for a key of its own.
    const bool polled = c.key != 0;
    ASSERT_GE(run.calls.size(), polled ? 1u : 0u);
    if (polled) {
      EXPECT_EQ(run.calls[0].target, kStreamPollCompletion);
      EXPECT_EQ(run.calls[0].a[0], 0u);
    }
    if (c.record < 0) {
      EXPECT_EQ(run.calls.size(), polled ? 1u : 0u);
      EXPECT_EQ(r.h.read8(kLookupCopy), 0xCCu);
      EXPECT_EQ(r.h.read8(kBuffer), 0xEEu);
      continue;
    }
    const uint32_t rec = history(static_cast<uint32_t>(c.record));
    for (uint32_t b = 0; b < 16; b++) EXPECT_EQ(r.h.read8(kLookupCopy + b), r.h.read8(rec + b)) << b;
    for (uint32_t b = 0; b < 8; b++) EXPECT_EQ(r.h.read8(kBuffer + b), r.h.read8(rec + kResult + b)) << b;
    ASSERT_EQ(run.calls.size(), polled ? 2u : 1u);
    EXPECT_EQ(run.calls.back().a[0], kBuffer);
    EXPECT_EQ(run.calls.back().a[1], kLookupCopy + kResult);
  }
}

TEST(CdRequestLookup, NoBufferWritesOnlyTheLookupCopy) {
  Ring r({0x41, 0x42, 0, 0, 0, 0, 0, 0}, 2);
  const HwRun run = r.h.call(kStreamRequestResult, {0x41, 0});
  EXPECT_EQ(run.reg(v0), 0x20u);
  EXPECT_EQ(r.h.read32(kLookupCopy), 0x41u);
  EXPECT_EQ(r.h.read8(kLookupCopy + 15), 0xD0u);  // the tail comes along
  EXPECT_EQ(r.h.read8(kBuffer), 0xEEu);
  const auto report = r.h.call_restarting(kStreamRequestResult, {0x42, kBuffer});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

// The completion wait may finish the request before the search: the search
// sees its record.
TEST(CdRequestLookup, ARequestFinishedByTheWaitPassIsFound) {
  Ring r({0x41, 0, 0, 0, 0, 0, 0, 0}, 1);
  r.h.stub(kStreamPollCompletion, [&r](CPUState&) {
    r.h.write32(history(1) + kKey, 0x42);
    r.h.write8(history(1) + kCode, 5);
    r.h.write32(kHistoryIndex, 2);
  });
  EXPECT_EQ(r.h.call(kStreamRequestResult, {0x42, kBuffer}).reg(v0), 5u);
}

TEST(CdRequestLookup, TheQueueLength) {
  HwHarness h(all());
  for (uint32_t count : {0u, 3u, 8u}) {
    h.write32(cd_queue::kCount, count);
    EXPECT_EQ(h.call(kStreamQueueLength).reg(v0), count);
  }
}

}  // namespace request_lookup_test
