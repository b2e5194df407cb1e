// The driver lock and the master fade: the fade's set-up (steps, the zero
// tick count), the accessor, and every locked entry point of the driver: the inner call under the raised lock with the arguments as
// given (narrowed where the entry point narrows them, the fifth word passed
// on, the named return addresses), the lock's ceiling and floor, and the
// result each returns.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "tests/generated/game/sound_driver/sound_fixture.h"

namespace lock_and_master_fade_test {

using namespace sound_fixture;
using namespace hw::regs;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return parts({"lock_and_master_fade"}); }

TEST(SndMasterFade, SetUpStoresTargetTicksAndTheStepFromTheLevelNow) {
  struct Case {
    int16_t current;
    uint32_t target, ticks;
    int32_t step;
  } cases[] = {{3584, 4096, 2, 256}, {4096, 0, 60, -68}, {4096, 4096, 7, 0}, {100, 4096, 0, -1},
               {100, 100, 0, -1},    {4096, 0, 0, 1},    {0, 0x12345u, 3, 0x12345 / 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    HwHarness h(all());
    set_work(h);
    h.write16(kWork + kMasterFade + kFadeCurrent, static_cast<uint16_t>(c.current));
    const HwRun run = h.call(kSndMasterFadeSet, {c.target, c.ticks});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), static_cast<uint32_t>(c.step));
    EXPECT_EQ(h.read16(kWork + kMasterFade + kFadeCurrent), static_cast<uint16_t>(c.current));
    EXPECT_EQ(h.read16(kWork + kMasterFade + kFadeTarget), c.target & 0xFFFFu);
    EXPECT_EQ(h.read16(kWork + kMasterFade + kFadeStep), static_cast<uint32_t>(c.step) & 0xFFFFu);
    EXPECT_EQ(h.read16(kWork + kMasterFade + kFadeTicksLeft), c.ticks & 0xFFFFu);
  }
}

TEST(SndMasterFade, TheAccessorPassesThroughTheLockAndReturnsTheWorkArea) {
  for (uint32_t lock : {0u, 3u, 0x0FFFFFFFu}) {
    HwHarness h(all());
    set_work(h);
    h.write32(kWork + kLockCount, lock);
    const HwRun run = h.call(kSndWorkAddress);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), kWork);
    EXPECT_EQ(h.read32(kWork + kLockCount), lock == 0x0FFFFFFFu ? 0x0FFFFFFEu : lock);
  }
}

// Every locked entry point, its inner stubbed: what the inner saw and what
// the entry point returned.
TEST(SndDriverLock, EveryLockedEntryPointWrapsItsInnerOperation) {
  enum Result { kPlain, kValue, kValue16 };
  struct Entry {
    const char* topic;  // where it is written
    uint32_t entry, inner;
    Result result;
    uint32_t a0_mask;
    bool fifth;
    uint32_t args;  // the argument registers the inner reads
    uint32_t ret = 0;  // the call's named return address, where there is one
  } entries[] = {
      {"lock_and_master_fade", kSndMasterFade, kSndMasterFadeSet, kPlain, 0xFFFFFFFFu, false, 2},
      {"player_fade_requests", kSndFadeRequest, kSndFadeRequestInner, kPlain, 0xFFFFFFFFu, true, 4},
      {"player_fade_requests", kSndFadeBank, kSndFadeBankInner, kPlain, 0xFFFFFFFFu, false, 3},
      {"player_fade_requests", kSndFadeId, kSndFadeIdInner, kPlain, 0xFFFFFFFFu, false, 3},
      {"player_fade_requests", kSndFadeAll, kSndFadeAllInner, kPlain, 0xFFFFFFFFu, false, 2},
      {"player_fade_requests", kSndFadeGroup, kSndFadeGroupInner, kPlain, 0xFFFFu, false, 3},
      {"sound_banks", kSndEntryGroup, kSndEntryGroupInner, kValue16, 0xFFFFFFFFu, false, 2},
      {"sound_banks", kSndRegisterBank, kSndRegisterBankInner, kValue, 0xFFFFFFFFu, false, 2},
      {"sound_banks", kSndFindSoundId, kSndFindSoundIdInner, kValue, 0xFFFFFFFFu, false, 2},
      {"sound_pause", kSndPauseRequest, kSndPauseRequestInner, kPlain, 0xFFFFFFFFu, false, 3},
      {"sound_pause", kSndPauseBank, kSndPauseBankInner, kPlain, 0xFFFFFFFFu, false, 1},
      {"sound_pause", kSndPauseAll, kSndPauseAllInner, kPlain, 0xFFFFFFFFu, false, 0},
      {"sound_pause", kSndResumeRequest, kSndResumeRequestInner, kPlain, 0xFFFFFFFFu, false, 3},
      {"sound_pause", kSndResumeBank, kSndResumeBankInner, kPlain, 0xFFFFFFFFu, false, 1},
      {"sound_pause", kSndResumeAll, kSndResumeAllInner, kPlain, 0xFFFFFFFFu, false, 0},
      {"sound_slots", kSndRequestPlaying, kSndRequestPlayingInner, kValue, 0xFFFFFFFFu, false, 3},
      {"sound_start", kSndPlayRequest, kSndPlayRequestInner, kPlain, 0xFFFFFFFFu, false, 4},
      {"sound_stop", kSndStopRequest, kSndStopRequestInner, kPlain, 0xFFFFFFFFu, false, 3},
      {"sound_stop", kSndStopBank, kSndStopBankInner, kPlain, 0xFFFFFFFFu, false, 1},
      {"sound_stop", kSndStopMask, kSndStopMaskInner, kPlain, 0xFFFFFFFFu, false, 1},
      {"sound_stop", kSndStopId, kSndStopIdInner, kPlain, 0xFFFFFFFFu, false, 1},
      {"sound_stop", kSndStopAll, kSndStopAllInner, kPlain, 0xFFFFFFFFu, false, 0},
      {"sound_stop", kSndStopGroup, kSndStopGroupInner, kPlain, 0xFFFFu, false, 1},
      {"player_stop_and_fade", kSndPlayerStop, kSndPlayerStopInner, kValue, 0xFFFFFFFFu, false, 1},
      {"locked_wrappers", kSndPlayerSetUpLocked, kSndPlayerStopAndSetUp, kValue, 0xFFFFFFFFu, true, 4, 0x80074138u},
      {"locked_wrappers", kSndPlayerPause, kSndPlayerPauseInner, kValue, 0xFFFFFFFFu, false, 1},
      {"locked_wrappers", kSndPlayerResume, kSndPlayerResumeInner, kValue, 0xFFFFFFFFu, false, 1},
      {"locked_wrappers", kSndReleasePlayerVoicesLocked, kSndReleasePlayerVoices, kPlain, 0xFFFFFFFFu, false, 1},
      {"locked_wrappers", kSndReleaseAllVoices, kSndReleaseAllVoicesInner, kPlain, 0xFFFFFFFFu, false, 0},
      {"locked_wrappers", kSndPlayerStart, kSndPlayerStartInner, kValue, 0xFFFFFFFFu, false, 1},
      {"locked_wrappers", kSndPlayerSilence, kSndPlayerSilenceInner, kValue, 0xFFFFFFFFu, false, 1},
      {"spu_setup_and_output", kSndSetMono, kSndSetMonoInner, kPlain, 0xFFFFFFFFu, false, 0, 0x80075840u},
      {"spu_setup_and_output", kSndSetStereo, kSndSetStereoInner, kPlain, 0xFFFFFFFFu, false, 0, 0x800759C0u},
      // The bank slot's low 16 bits, sign-extended (0x11 stays 0x11).
      {"spu_setup_and_output", kSndRegisterToneBank, kSndRegisterToneBankInner, kValue, 0xFFFFFFFFu, false, 3,
       0x80075AECu},
      {"spu_setup_and_output", kSndReleaseToneBank, kSndReleaseToneBankInner, kPlain, 0xFFFFu, false, 1, 0x80075B94u},
  };
  // Counts before the call, the count the inner sees, the count after.
  struct Lock {
    uint32_t before, inside, after;
  } locks[] = {{0, 1, 0}, {7, 8, 7}, {0x0FFFFFFEu, 0x0FFFFFFFu, 0x0FFFFFFEu}, {0x0FFFFFFFu, 0x0FFFFFFFu, 0x0FFFFFFEu}};
  for (const Entry& e : entries) {
    for (const Lock& l : locks) {
      SCOPED_TRACE(testing::Message() << std::hex << e.entry << " lock " << l.before);
      char name[16];
      std::snprintf(name, sizeof name, "func_%08X", e.entry);
      HwHarness h({test_support::hw_function(name)});
      set_work(h);
      h.write32(kWork + kLockCount, l.before);
      uint32_t seen_lock = 0;
      h.stub(e.inner, [&](CPUState& c) {
        seen_lock = h.read32(kWork + kLockCount);
        c.gpr[v0] = 0xCAFE8765u;
      });
      const HwRun run = h.call(e.entry, {0x00050003u, 0x11u, 0x22u, 0x33u}, {0x44u});
      ASSERT_TRUE(run.completed) << run.missing;
      EXPECT_TRUE(run.kept.empty()) << run.kept[0];
      ASSERT_EQ(run.calls.size(), 1u);
      const auto& call = run.calls[0];
      EXPECT_EQ(call.target, e.inner);
      const uint32_t given[4] = {0x00050003u & e.a0_mask, 0x11u, 0x22u, 0x33u};
      for (uint32_t k = 0; k < e.args; k++) EXPECT_EQ(call.a[k], given[k]) << "a" << k;
      if (e.fifth) {
        EXPECT_EQ(call.stack[0], 0x44u);
      }
      if (e.ret != 0) {
        EXPECT_EQ(call.ra, e.ret);
      }
      EXPECT_EQ(seen_lock, l.inside);
      EXPECT_EQ(h.read32(kWork + kLockCount), l.after);
      const uint32_t want = e.result == kPlain ? l.inside - 1 : e.result == kValue ? 0xCAFE8765u : 0x8765u;
      EXPECT_EQ(run.reg(v0), want);
    }
  }
}

TEST(SndDriverLock, ALowerAtZeroStaysAtZero) {
  // An inner operation that drops the lock to 0 leaves it there; v0 is -1.
  HwHarness h(all());
  set_work(h);
  h.stub(kSndMasterFadeSet, [&](CPUState&) { h.write32(kWork + kLockCount, 0); });
  const HwRun run = h.call(kSndMasterFade, {0, 60});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
  EXPECT_EQ(h.read32(kWork + kLockCount), 0u);
  const auto report = h.call_restarting(kSndMasterFade, {0, 60});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace lock_and_master_fade_test
