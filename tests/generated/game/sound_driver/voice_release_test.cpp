// Voice reset and release: the idle values and what the reset keeps; the
// release's key-off, its bit out of the three masks (others kept), the
// detach and the reset, in that order; the note release over a channel's
// list, each voice's next taken before the voice goes.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/game/sound_driver/sound_fixture.h"

namespace voice_release_test {

using namespace sound_fixture;
using namespace hw::regs;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return parts({"voice_release"}); }

TEST(SndVoiceReset, WritesTheIdleValuesAndKeepsLinksNumberAndPriority) {
  HwHarness h(all());
  const uint32_t vo = voice(4);
  for (uint32_t i = 0; i < kVoiceSize; i++) h.write8(vo + i, 0xEE);
  const HwRun run = h.call(kSndVoiceReset, {vo});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(h.read32(vo + kPrev), 0xEEEEEEEEu);
  EXPECT_EQ(h.read32(vo + kNext), 0xEEEEEEEEu);
  EXPECT_EQ(h.read32(vo + kVoChannel), 0u);
  EXPECT_EQ(h.read32(vo + kVoDuration), 0u);
  EXPECT_EQ(h.read16(vo + kVoBend), 64u);
  EXPECT_EQ(h.read8(vo + kVoNote), 0xFFu);
  EXPECT_EQ(h.read8(vo + kVoVelocity), 0u);
  EXPECT_EQ(h.read8(vo + kVoVolLeft), 0u);
  EXPECT_EQ(h.read8(vo + kVoVolRight), 0u);
  EXPECT_EQ(h.read8(vo + kVoNumber), 0xEEu);
  EXPECT_EQ(h.read8(vo + kVoPriority), 0xEEu);
  EXPECT_EQ(h.read8(vo + kVoSrcBank), 0xFFu);
  EXPECT_EQ(h.read8(vo + kVoSrcProgram), 0xFFu);
  EXPECT_EQ(h.read8(vo + kVoSrcTone), 0xFFu);
  EXPECT_EQ(h.read8(vo + 27), 0xEEu);
}

TEST(SndVoiceRelease, KeysOffClearsTheThreeMaskBitsDetachesAndResets) {
  HwHarness h(all());
  set_work(h);
  const uint32_t ch = channel(3, 2), vo = voice(5);
  h.write32(ch + kChPlayer, player(3));
  h.write32(kWork + kVoiceMask, 0x00A0F0u);
  h.write32(player(3) + kPlayerVoiceMask, 0x000021u);
  h.write32(ch + kChVoiceMask, 0x800020u);
  h.write32(vo + kVoChannel, ch);
  h.write8(vo + kVoNumber, 5);
  h.write8(vo + kVoNote, 60);
  h.write8(vo + kVoPriority, 9);
  std::vector<uint32_t> masks_at_detach;
  h.stub(kSpuKeyOffVoice, 0);
  h.stub(kSndVoiceDetach, [&](CPUState&) {
    masks_at_detach = {h.read32(kWork + kVoiceMask), h.read32(player(3) + kPlayerVoiceMask),
                       h.read32(ch + kChVoiceMask)};
  });
  const HwRun run = h.call(kSndVoiceRelease, {vo});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  ASSERT_EQ(run.calls.size(), 3u);
  EXPECT_EQ(run.calls[0].target, kSpuKeyOffVoice);
  EXPECT_EQ(run.calls[0].a[0], 5u);
  EXPECT_EQ(run.calls[1].target, kSndVoiceDetach);
  EXPECT_EQ(run.calls[1].a[0], ch);
  EXPECT_EQ(run.calls[1].a[1], vo);
  EXPECT_EQ(run.calls[2].target, kSndVoiceReset);
  EXPECT_EQ(masks_at_detach, (std::vector<uint32_t>{0x00A0D0u, 0x000001u, 0x800000u}));
  EXPECT_EQ(h.read8(vo + kVoNote), 0xFFu);
  EXPECT_EQ(h.read8(vo + kVoNumber), 5u);
  EXPECT_EQ(h.read8(vo + kVoPriority), 9u);
  const auto report = h.call_restarting(kSndVoiceRelease, {vo});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SndNoteRelease, ReleasesEveryVoiceOfTheNoteAndKeepsTheOthers) {
  struct Case {
    uint32_t note;
    std::vector<uint32_t> released;
  } cases[] = {{0x13C, {voice(1), voice(7)}}, {61, {voice(2)}}, {62, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    HwHarness h({test_support::hw_function("func_80071A28"), test_support::hw_function("func_80071A84")});
    const uint32_t ch = channel(0, 0);
    link(h, ch + kChVoiceList, {voice(1), voice(2), voice(7)});
    h.write8(voice(1) + kVoNote, 60);
    h.write8(voice(2) + kVoNote, 61);
    h.write8(voice(7) + kVoNote, 60);
    // The real release takes the voice off the list: its next becomes 0.
    h.stub(kSndVoiceRelease, [&](CPUState& cpu) { h.write32(cpu.gpr[a0] + kNext, 0); });
    const HwRun run = h.call(kSndNoteRelease, {ch, c.note});
    ASSERT_TRUE(run.completed) << run.missing;
    std::vector<uint32_t> released;
    for (const auto& call : run.calls)
      if (call.target == kSndVoiceRelease) released.push_back(call.a[0]);
    EXPECT_EQ(released, c.released);
    EXPECT_EQ(run.calls[0].target, kSndNoteReleaseInner);
    EXPECT_EQ(run.calls[0].a[1], c.note & 0xFFu);
  }
  HwHarness h({test_support::hw_function("func_80071A28")});
  const uint32_t ch = channel(0, 0);
  link(h, ch + kChVoiceList, {voice(1), voice(2), voice(7)});
  h.write8(voice(7) + kVoNote, 60);
  h.stub(kSndVoiceRelease, 0);
  const auto report = h.call_restarting(kSndNoteReleaseInner, {ch, 60});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace voice_release_test
