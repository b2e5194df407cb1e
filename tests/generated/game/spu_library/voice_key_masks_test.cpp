// Voice key on/off by mask and the reverb-on pair: the registers written,
// the keyed-on record, the dropped mask bits, the deferred path's shadow
// and pending-request clearing, and the wrappers' register indices.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace spu_voice_key_masks_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kRegs = 0x80150000u;  // a register block in RAM stands in for the SPU's
constexpr uint32_t kOnLow = kRegs + 0x188, kOnHigh = kRegs + 0x18A, kOffLow = kRegs + 0x18C, kOffHigh = kRegs + 0x18E;
constexpr uint32_t kKeyedOn = 0x800A58E4u, kDeferredKeyedOn = 0x800A590Cu, kShadowDirty = 0x800A5910u,
                   kDeferredMode = 0x800A5944u;
constexpr uint32_t kShadowOnLow = 0x800E8468u, kShadowOnHigh = 0x800E846Au, kShadowOffLow = 0x800E846Cu,
                   kShadowOffHigh = 0x800E846Eu;
constexpr uint32_t kUntouched = 0xAAAA;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/voice_key_masks"); }

void registers(HwHarness& h) {
  h.write32(kSpuRegisterBasePtr, kRegs);
  for (uint32_t a : {kOnLow, kOnHigh, kOffLow, kOffHigh, kShadowOnLow, kShadowOnHigh, kShadowOffLow, kShadowOffHigh})
    h.write16(a, kUntouched);
  h.write32(kDeferredKeyedOn, 0x5A5A5A);
  h.write32(kShadowDirty, 0x8);
}

TEST(SpuVoiceKeyMasks, DirectKeyOnAndOff) {
  struct Case {
    const char* name;
    uint32_t mode, mask, keyed_before;
    uint32_t on_low, on_high, off_low, off_high, keyed_after;
  } cases[] = {
      {"on, bit 24 dropped", 1, 0x01000001, 0x000100, 0x0001, 0x0000, kUntouched, kUntouched, 0x000101},
      {"on, every voice", 1, 0xFFFFFFFF, 0x000100, 0xFFFF, 0x00FF, kUntouched, kUntouched, 0xFFFFFF},
      {"on, high voices only", 1, 0x00810000, 0x000001, 0x0000, 0x0081, kUntouched, kUntouched, 0x810001},
      {"off, voices 16-23", 0, 0x00FF0000, 0xFF00FF, kUntouched, kUntouched, 0x0000, 0x00FF, 0x0000FF},
      {"off, bit 31 dropped", 0, 0x80000003, 0xFF00FF, kUntouched, kUntouched, 0x0003, 0x0000, 0xFF00FC},
      {"mode 2", 2, 0xFFFFFF, 0x123456, kUntouched, kUntouched, kUntouched, kUntouched, 0x123456},
      {"mode -1", 0xFFFFFFFFu, 0xFFFFFF, 0x123456, kUntouched, kUntouched, kUntouched, kUntouched, 0x123456},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    registers(h);
    h.write32(kKeyedOn, c.keyed_before);
    const HwRun run = h.call(kSpuKeyVoices, {c.mode, c.mask});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(h.read16(kOnLow), c.on_low);
    EXPECT_EQ(h.read16(kOnHigh), c.on_high);
    EXPECT_EQ(h.read16(kOffLow), c.off_low);
    EXPECT_EQ(h.read16(kOffHigh), c.off_high);
    EXPECT_EQ(h.read32(kKeyedOn), c.keyed_after);
    // The deferred path's words are left alone.
    EXPECT_EQ(h.read16(kShadowOnLow), kUntouched);
    EXPECT_EQ(h.read16(kShadowOffHigh), kUntouched);
    EXPECT_EQ(h.read32(kDeferredKeyedOn), 0x5A5A5Au);
    EXPECT_EQ(h.read32(kShadowDirty), 0x8u);
  }
}

TEST(SpuVoiceKeyMasks, DeferredModeFillsTheShadow) {
  struct Case {
    const char* name;
    uint32_t mode, mask;
    uint32_t on_low, on_high, off_low, off_high;  // the shadow after
    uint32_t deferred_after;
  } cases[] = {
      // The opposite pending request loses exactly these voices.
      {"on", 1, 0xFF030101, 0x0101, 0x0003, 0x0E0E, 0x00F0, 0x5B5B5B},
      {"off", 0, 0x00400202, 0x0C0C, 0x0030, 0x0202, 0x0040, 0x1A5858},
      {"on, no overlap", 1, 0x00000010, 0x0010, 0x0000, 0x0F0F, 0x00F3, 0x5A5A5A},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    registers(h);
    h.write32(kDeferredMode, 0xFFFFFFF1u);
    h.write32(kKeyedOn, 0x777777);
    h.write16(kShadowOnLow, 0x0E0E);
    h.write16(kShadowOnHigh, 0x0070);
    h.write16(kShadowOffLow, 0x0F0F);
    h.write16(kShadowOffHigh, 0x00F3);
    const HwRun run = h.call(kSpuKeyVoices, {c.mode, c.mask});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(h.read16(kShadowOnLow), c.on_low);
    EXPECT_EQ(h.read16(kShadowOnHigh), c.on_high);
    EXPECT_EQ(h.read16(kShadowOffLow), c.off_low);
    EXPECT_EQ(h.read16(kShadowOffHigh), c.off_high);
    EXPECT_EQ(h.read32(kDeferredKeyedOn), c.deferred_after);
    EXPECT_EQ(h.read32(kShadowDirty), 0x9u);
    // Neither the registers nor the direct record change.
    EXPECT_EQ(h.read16(kOnLow), kUntouched);
    EXPECT_EQ(h.read16(kOffLow), kUntouched);
    EXPECT_EQ(h.read32(kKeyedOn), 0x777777u);
  }
}

TEST(SpuVoiceKeyMasks, ReverbPairWrappers) {
  // With the pair routines themselves: a replace reads back as the mask.
  std::vector<const HwFunction*> functions = all();
  for (const HwFunction* f : test_support::hw_part("game/spu_library/voice_mask_pairs")) functions.push_back(f);
  HwHarness h(functions);
  h.write32(kSpuRegisterBasePtr, kRegs);
  h.write16(kRegs + 2 * 204, 0x1111);
  h.write16(kRegs + 2 * 205, 0xAB22);
  const HwRun set = h.call(kReverbVoicesSet, {8, 0xFF5AC3A5u});
  ASSERT_TRUE(set.completed) << set.missing;
  EXPECT_EQ(set.reg(v0), 0x5AC3A5u);
  ASSERT_EQ(set.calls.size(), 1u);
  EXPECT_EQ(set.calls[0].target, kVoicePairModify);
  EXPECT_EQ(set.calls[0].a[0], 8u);
  EXPECT_EQ(set.calls[0].a[1], 0xFF5AC3A5u);
  EXPECT_EQ(set.calls[0].a[2], 204u);
  EXPECT_EQ(set.calls[0].a[3], 205u);
  EXPECT_EQ(h.read16(kRegs + 2 * 204), 0xC3A5u);
  EXPECT_EQ(h.read16(kRegs + 2 * 205), 0x005Au);
  const HwRun get = h.call(kReverbVoicesGet, {});
  ASSERT_TRUE(get.completed) << get.missing;
  EXPECT_EQ(get.reg(v0), 0x5AC3A5u);
  ASSERT_EQ(get.calls.size(), 1u);
  EXPECT_EQ(get.calls[0].target, kVoicePairRead);
  EXPECT_EQ(get.calls[0].a[0], 204u);
  EXPECT_EQ(get.calls[0].a[1], 205u);
  // Another mode writes nothing and answers the current mask.
  const HwRun other = h.call(kReverbVoicesSet, {5, 0x000001});
  EXPECT_EQ(other.reg(v0), 0x5AC3A5u);
  EXPECT_EQ(h.read16(kRegs + 2 * 204), 0xC3A5u);
  const auto set_report = h.call_restarting(kReverbVoicesSet, {1, 0x10});
  EXPECT_TRUE(set_report.differences.empty()) << set_report.differences[0];
  const auto get_report = h.call_restarting(kReverbVoicesGet, {});
  EXPECT_TRUE(get_report.differences.empty()) << get_report.differences[0];
}

}  // namespace spu_voice_key_masks_test
