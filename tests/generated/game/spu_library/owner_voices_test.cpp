// Owner-wide key-off and pitch bend: which voices they reach, the reserved
// mask, the selection first, and the bend's count.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/spu_library/voice_tables.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace spu_owner_voices_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace voice_tables;
using test_support::HwHarness;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/owner_voices"); }

TEST(SpuOwnerVoices, KeyOffReachesTheOwnersUnreservedVoices) {
  HwHarness h(all());
  h.write8(kCtxVoiceCount, 8);
  h.write32(kReservedVoices, 1u << 5);
  for (uint32_t v = 0; v < 24; v++) h.write16(state(v) + kOwner, v % 2 ? 33 : 0x0102);
  std::vector<uint32_t> keyed;
  h.stub(kVoiceKeyOff, [&](CPUState& c) {
    keyed.push_back(h.read16(kCtxVoice));
    EXPECT_EQ(c.gpr[a0], 0u);
  });
  HwRun run = h.call(kReleaseOwnerVoices, {0x10021u});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(keyed, (std::vector<uint32_t>{1, 3, 7}));
  keyed.clear();
  h.call(kReleaseOwnerVoices, {0x0777});
  EXPECT_TRUE(keyed.empty());
  h.write8(kCtxVoiceCount, 0xFF);
  h.call(kReleaseOwnerVoices, {33});
  EXPECT_TRUE(keyed.empty());
  h.write8(kCtxVoiceCount, 4);
  const auto report = h.call_restarting(kReleaseOwnerVoices, {33});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SpuOwnerVoices, BendCountsTheMatches) {
  HwHarness h(all());
  h.write8(kCtxVoiceCount, 5);
  h.stub(kSelectBankProgram, 0xFFFFFFFFu);  // a refused selection does not stop the loop
  h.stub(kVoicePitchBend, [&](CPUState& c) { c.gpr[v0] = (c.gpr[a0] == 1 || c.gpr[a0] == 3) ? 0xFFFF0001u : 0; });
  const HwRun run = h.call(kOwnerVoicesPitchBend, {0x10203u, 0xFFFF0005u, 0x20007u, 0xABCD0050u});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 2u);
  ASSERT_EQ(run.calls.size(), 6u);
  EXPECT_EQ(run.calls[0].target, kSelectBankProgram);
  EXPECT_EQ(run.calls[0].a[0], 5u);
  EXPECT_EQ(run.calls[0].a[1], 7u);
  EXPECT_EQ(h.read16(kCtxOwner), 0x203u);
  for (uint32_t v = 0; v < 5; v++) {
    const auto& c = run.calls[1 + v];
    EXPECT_EQ(c.a[0], v);
    EXPECT_EQ(c.a[1], 0x203u);
    EXPECT_EQ(c.a[2], 5u);
    EXPECT_EQ(c.a[3], 7u);
    EXPECT_EQ(c.stack[0], 0x50u);
  }
}

}  // namespace spu_owner_voices_test
