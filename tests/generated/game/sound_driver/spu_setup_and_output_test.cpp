// The SPU set-up's calls in order inside the lock, the bank slot's
// registration and release (the row written before the library is asked,
// the slot's low 16 bits, nothing written outside the table), and the output
// modes (the library's mode, the flag, every held voice's channel refreshed).
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/game/sound_driver/sound_fixture.h"

namespace spu_setup_and_output_test {

using namespace sound_fixture;
using namespace hw::regs;
using test_support::HwRun;

constexpr uint32_t kHeader = 0x80120000u, kSpuAddress = 0x1010u;

std::vector<const HwFunction*> all() { return parts({"spu_setup_and_output"}); }

TEST(SndSpuSetUp, RunsTheReverbSetUpInsideTheLock) {
  HwHarness h(all());
  set_work(h);
  h.write32(kWork + kLockCount, 2);
  std::vector<uint32_t> locks;
  for (uint32_t t : {kSpuReverbOff, kSetReverbDepth, kSpuReverbDepth, kSpuReverbType, kClearReverbWorkArea, kSpuReverbOn})
    h.stub(t, [&](CPUState& c) {
      locks.push_back(h.read32(kWork + kLockCount));
      c.gpr[v0] = 0xFFFFFFFFu;
    });
  const HwRun run = h.call(kSndSpuSetUp, {0x10004u});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(h.read32(kWork + kLockCount), 2u);
  EXPECT_EQ(locks, std::vector<uint32_t>(6, 3));
  ASSERT_EQ(run.calls.size(), 6u);
  const uint32_t order[] = {kSpuReverbOff, kSetReverbDepth, kSpuReverbDepth, kSpuReverbType, kClearReverbWorkArea,
                            kSpuReverbOn};
  for (int i = 0; i < 6; i++) EXPECT_EQ(run.calls[i].target, order[i]);
  EXPECT_EQ(run.calls[1].a[0], 0u);
  EXPECT_EQ(run.calls[1].a[1], 0u);
  EXPECT_EQ(run.calls[3].a[0], 4u) << "the type as a signed halfword";
  EXPECT_EQ(run.calls[4].a[0], 0x10004u) << "the whole word";
}

TEST(SndToneBanks, RegistrationAndReleaseOfASlot) {
  for (uint32_t library : {3u, 0xFFFFFFFFu}) {
    HwHarness h(all());
    set_work(h);
    h.stub(kSpuOpenBank, [&](CPUState& c) { c.gpr[v0] = library == 3 ? c.gpr[a1] | 0xABCD0000u : 0xFFFFu; });
    h.stub(kSpuCloseBank, 0);
    HwRun run = h.call(kSndRegisterToneBank, {kHeader, 0x10003u, kSpuAddress});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), library) << "the library's id, sign-extended";
    EXPECT_EQ(h.read32(kWork + 17856), kHeader) << "kept even when the library refuses";
    EXPECT_EQ(h.read32(kWork + 17860), kSpuAddress);
    EXPECT_EQ(run.calls.back().a[1], 3u);
    EXPECT_EQ(h.read32(kWork + kLockCount), 0u);
    run = h.call(kSndReleaseToneBank, {3});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(h.read32(kWork + 17856), 0u);
    EXPECT_EQ(h.read32(kWork + 17860), 0u);
    EXPECT_EQ(run.calls.back().target, kSpuCloseBank);
    EXPECT_EQ(run.calls.back().a[0], 3u);
  }
}

TEST(SndToneBanks, ASlotOutsideTheTableWritesNothing) {
  // Slots 8 and -1 would land on the previous callback and the bank rows.
  for (uint32_t slot_arg : {8u, 0xFFFFu, 0x7FFFu}) {
    SCOPED_TRACE(slot_arg);
    HwHarness h(all());
    set_work(h);
    for (uint32_t o = kBanks; o < kMasterFade; o += 4) h.write32(kWork + o, 0x5A5A5A5Au);
    h.stub(kSpuOpenBank, 0xFFFFFFFFu);
    h.stub(kSpuCloseBank, 0);
    const HwRun run = h.call(kSndRegisterToneBank, {kHeader, slot_arg, kSpuAddress});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.calls.back().a[1], hw_sext16(slot_arg)) << "the library is still asked";
    ASSERT_TRUE(h.call(kSndReleaseToneBank, {slot_arg}).completed);
    for (uint32_t o = kBanks; o < kLockCount; o += 4) EXPECT_EQ(h.read32(kWork + o), 0x5A5A5A5Au) << o;
  }
}

TEST(SndOutputMode, SetsTheModeAndRefreshesEveryHeldVoicesChannel) {
  struct Case {
    uint32_t entry, library, flag;
  } cases[] = {{kSndSetMono, kSpuSetMonoOutput, 1}, {kSndSetStereo, kSpuSetStereoOutput, 0}};
  for (const Case& c : cases) {
    HwHarness h(all());
    set_work(h);
    h.write8(kWork + kMonoOutput, 1 - c.flag);
    h.write32(voice(2) + kVoChannel, channel(1, 3));
    h.write32(voice(9) + kVoChannel, channel(1, 3));
    h.write32(voice(20) + kVoChannel, channel(4, 0));
    h.write8(channel(1, 3) + kChPan, 20);
    h.write8(channel(4, 0) + kChPan, 100);
    h.stub(c.library, 0);
    h.stub(kSndSetChannelPan, 0);
    const HwRun run = h.call(c.entry);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(h.read8(kWork + kMonoOutput), c.flag);
    std::vector<std::vector<uint32_t>> refreshed;
    for (const auto& call : run.calls)
      if (call.target == kSndSetChannelPan) refreshed.push_back({call.a[0], call.a[1]});
    EXPECT_EQ(refreshed, (std::vector<std::vector<uint32_t>>{
                             {channel(1, 3), 20}, {channel(1, 3), 20}, {channel(4, 0), 100}}));
    EXPECT_EQ(run.calls[1].target, c.library) << "after the lock's raise, before the refreshes";
    EXPECT_EQ(h.read32(kWork + kLockCount), 0u);
  }
}

}  // namespace spu_setup_and_output_test
