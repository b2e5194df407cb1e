// Bulk sound requests: each request's driver calls in order with their
// arguments, the group and flag tests on a0, the slots left alone.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace bulk_sound_requests_test {

using namespace game_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/sound_requests/bulk_sound_requests"); }

struct Call {
  uint32_t target, a0, a1, a2;
};

TEST(GameBulkSoundRequests, EachRequestsDriverCalls) {
  constexpr uint32_t kAny = 0xFFFFFFFFu;  // an argument the driver does not read
  struct Case {
    const char* what;
    uint32_t entry, a0;
    std::vector<Call> calls;
  } cases[] = {
      {"stop a key", kStopKeySounds, 0x1234, {{kSndStopId, 0x1234, 0x2222, 0x3333}}},
      {"stop group 5", kStopGroupSounds, 0x10005, {{kSndStopGroup, 5, kAny, kAny}}},
      {"groups 1 and 2: 0", kStopGroupOneOrTwo, 0, {{kStopGroupSounds, 1, kAny, kAny}, {kSndStopGroup, 1, kAny, kAny}}},
      {"groups 1 and 2: 1", kStopGroupOneOrTwo, 1, {{kStopGroupSounds, 2, kAny, kAny}, {kSndStopGroup, 2, kAny, kAny}}},
      {"groups 1 and 2: 3", kStopGroupOneOrTwo, 3, {{kStopGroupSounds, 2, kAny, kAny}, {kSndStopGroup, 2, kAny, kAny}}},
      {"stop slot 1", kStopSlotOne, 9, {{kSndStopBank, 1, kAny, kAny}}},
      {"stop all slots but 1",
       kStopSlotsButOne,
       9,
       {{kSndStopBank, 0, kAny, kAny},
        {kSndStopBank, 2, kAny, kAny},
        {kSndStopBank, 3, kAny, kAny},
        {kSndStopBank, 4, kAny, kAny},
        {kSndStopBank, 5, kAny, kAny},
        {kSndStopBank, 6, kAny, kAny}}},
      {"stop all", kStopAllSounds, 9, {{kSndStopAll, kAny, kAny, kAny}}},
      {"fade slot 1", kFadeSlotOne, 9, {{kSndFadeBank, 1, 0, 60}}},
      {"fade slot 0", kFadeSlotZero, 9, {{kSndFadeBank, 0, 0, 60}}},
      {"fade a key", kFadeKeySounds, 0x44, {{kSndFadeId, 0x44, 0, 60}}},
      {"fade a group", kFadeGroupSounds, 0x30007, {{kSndFadeGroup, 7, 0, 60}}},
      {"fade slots 1 and 0",
       kFadeSlotsOneAndZero,
       9,
       {{kFadeSlotOne, kAny, kAny, kAny}, {kSndFadeBank, 1, 0, 60}, {kFadeSlotZero, kAny, kAny, kAny},
        {kSndFadeBank, 0, 0, 60}}},
      {"pause with 2", kPauseAllSounds, 2, {{kSndPauseAll, kAny, kAny, kAny}}},
      {"resume with 0", kPauseAllSounds, 0, {{kSndResumeAll, kAny, kAny, kAny}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    for (uint32_t t : {kSndStopId, kSndStopGroup, kSndStopBank, kSndStopAll, kSndFadeBank, kSndFadeId, kSndFadeGroup,
                       kSndPauseAll, kSndResumeAll})
      h.stub(t);
    const HwRun run = h.call(c.entry, {c.a0, 0x2222, 0x3333, 0x4444});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    ASSERT_EQ(run.calls.size(), c.calls.size());
    for (size_t i = 0; i < c.calls.size(); i++) {
      EXPECT_EQ(run.calls[i].target, c.calls[i].target) << i;
      const uint32_t want[3] = {c.calls[i].a0, c.calls[i].a1, c.calls[i].a2};
      for (int k = 0; k < 3; k++) {
        if (want[k] != kAny) {
          EXPECT_EQ(run.calls[i].a[k], want[k]) << i << " a" << k;
        }
      }
    }
  }
  HwHarness h(all());
  h.stub(kSndStopBank);
  const auto report = h.call_restarting(kStopSlotsButOne);
  EXPECT_GE(report.restarts, 6u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace bulk_sound_requests_test
