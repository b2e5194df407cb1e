// The sequence operations' locked wrappers: each calls its one operation
// under the raised lock with its arguments (the open's fifth word passed on,
// returning to its named address), lowers the lock and returns the
// operation's result where it passes one back.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "tests/generated/game/sound_driver/sound_fixture.h"

namespace locked_wrappers_test {

using namespace sound_fixture;
using namespace hw::regs;
using test_support::HwRun;

TEST(SndLockedWrappers, EachWrapsItsOperation) {
  struct Entry {
    uint32_t entry, inner;
    bool value;
    uint32_t args;
  } entries[] = {{kSndPlayerSetUpLocked, kSndPlayerStopAndSetUp, true, 4},
                 {kSndPlayerPause, kSndPlayerPauseInner, true, 1},
                 {kSndPlayerResume, kSndPlayerResumeInner, true, 1},
                 {kSndReleasePlayerVoicesLocked, kSndReleasePlayerVoices, false, 1},
                 {kSndReleaseAllVoices, kSndReleaseAllVoicesInner, false, 0},
                 {kSndPlayerStart, kSndPlayerStartInner, true, 1},
                 {kSndPlayerSilence, kSndPlayerSilenceInner, true, 1}};
  struct Lock {
    uint32_t before, inside, after;
  } locks[] = {{0, 1, 0}, {1, 2, 1}, {0x0FFFFFFFu, 0x0FFFFFFFu, 0x0FFFFFFEu}, {0xFFFFFFFEu, 0xFFFFFFFFu, 0xFFFFFFFFu}};
  for (const Entry& e : entries) {
    for (const Lock& l : locks) {
      SCOPED_TRACE(testing::Message() << std::hex << e.entry << " lock " << l.before);
      char name[16];
      std::snprintf(name, sizeof name, "func_%08X", e.entry);
      HwHarness h({test_support::hw_function(name)});
      set_work(h);
      h.write32(kWork + kLockCount, l.before);
      uint32_t seen = 0;
      h.stub(e.inner, [&](CPUState& c) {
        seen = h.read32(kWork + kLockCount);
        c.gpr[v0] = 1;
      });
      const HwRun run = h.call(e.entry, {3, 0x80115000u, 0x1203u, 0x2204u}, {0x77u});
      ASSERT_TRUE(run.completed) << run.missing;
      EXPECT_TRUE(run.kept.empty()) << run.kept[0];
      ASSERT_EQ(run.calls.size(), 1u);
      const uint32_t given[4] = {3, 0x80115000u, 0x1203u, 0x2204u};
      for (uint32_t k = 0; k < e.args; k++) EXPECT_EQ(run.calls[0].a[k], given[k]);
      if (e.entry == kSndPlayerSetUpLocked) {
        EXPECT_EQ(run.calls[0].stack[0], 0x77u);
        EXPECT_EQ(run.calls[0].ra, 0x80074138u);
      }
      EXPECT_EQ(seen, l.inside);
      EXPECT_EQ(h.read32(kWork + kLockCount), l.after);
      if (e.value) {
        EXPECT_EQ(run.reg(v0), 1u);
      }
    }
  }
}

}  // namespace locked_wrappers_test
