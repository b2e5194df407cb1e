// The master volume and reverb depth entries: the request records they hand
// on (mask, scaled levels, only the low 16 bits of each argument) and the
// depth's division by 127 across the split routine.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace master_volume_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/master_volume"); }

struct Request {
  uint32_t mask = 0, a = 0, b = 0;
};

TEST(SpuMasterVolume, MainVolumeRequest) {
  struct Case {
    uint32_t left, right, l, r;
  } cases[] = {{127, 127, 0x3FFF, 0x3FFF}, {0, 127, 0, 0x3FFF}, {255, 1, 0x807F, 129}, {0x10040, 0xFFFF, 8256, 0xFF7F}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    HwHarness h(all());
    h.write32(HwHarness::kStackTop - 64 + 24, 0xDEADBEEFu);  // a field the request does not select
    Request got;
    h.stub(kSetSpuCommonAttributes, [&](CPUState& cpu) {
      got = {h.read32(cpu.gpr[a0]), h.read16(cpu.gpr[a0] + 4), h.read16(cpu.gpr[a0] + 6)};
      EXPECT_EQ(h.read32(cpu.gpr[a0] + 8), 0xDEADBEEFu);
    });
    const HwRun run = h.call(kSpuSetMasterVolume, {c.left, c.right});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].a[0], HwHarness::kStackTop - 64 + 16);
    EXPECT_EQ(got.mask, 3u);
    EXPECT_EQ(got.a, c.l);
    EXPECT_EQ(got.b, c.r);
  }
}

TEST(SpuMasterVolume, ReverbDepthDividesBy127) {
  struct Case {
    uint32_t left, right, l, r;
  } cases[] = {{0, 1, 0, 258},           {48, 48, 12384, 12384}, {64, 127, 16512, 32767},
               {128, 0xFFFF, 0x8101, 0xFEFE}, {0x8000, 0x10040, 0, 16512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    HwHarness h(all());
    Request got;
    h.stub(kSetReverbOutputVolume, [&](CPUState& cpu) {
      got = {h.read32(cpu.gpr[a0]), h.read16(cpu.gpr[a0] + 8), h.read16(cpu.gpr[a0] + 10)};
    });
    const HwRun run = h.call(kSetReverbDepth, {c.left, c.right});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].a[0], HwHarness::kStackTop - 48 + 16);
    EXPECT_EQ(got.mask, 6u);
    const int32_t want_l = static_cast<int32_t>(static_cast<int16_t>(c.left)) * 32767 / 127;
    EXPECT_EQ(got.a, static_cast<uint32_t>(want_l) & 0xFFFFu);
    EXPECT_EQ(got.b, c.r);
    if (c.left < 0x8000) {  // the worked examples
      EXPECT_EQ(got.a, c.l);
    }
  }
}

}  // namespace master_volume_test
