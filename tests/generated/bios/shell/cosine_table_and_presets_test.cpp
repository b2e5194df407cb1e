// The shell's cosine table (the recurrence's own values, not the nearest
// cosines, and the forced zero at the right angle) and the five animation
// presets: every channel's start, target, progress and step after each, with
// the fields a preset leaves alone kept.
#include <gtest/gtest.h>

#include <vector>

#include "generated/bios/shell/shell_anim_channel.h"
#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"

namespace cosine_table_and_presets_test {

using namespace hw::regs;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwRun;
namespace ch = shell_anim_channel;

std::vector<const HwFunction*> part() { return test_support::hw_part("bios/shell/cosine_table_and_presets"); }

TEST(ShellCosTable, HoldsTheRecurrenceWithItsCheckValuesAndEndsAtZero) {
  HwHarness h(part());
  for (uint32_t i = 0; i < 512; i++) h.write32(kShellCosTable + 4 * i, 0xDEAD0000u + i);
  h.write32(kShellCosTable + 2048, 0x5A5A5A5Au);
  const HwRun run = h.call(kShellBuildCosTable);
  ASSERT_TRUE(run.completed);
  const struct {
    uint32_t n, value;
  } checks[] = {{0, 0x01000000u}, {1, 0x00FFFFB1u}, {2, 0x00FFFEC4u}, {128, 0x00EC7474u},
                {256, 0x00B4C541u}, {384, 0x00616DD5u}, {510, 0x0000B2B8u}, {511, 0}};
  for (const auto& c : checks) EXPECT_EQ(h.read32(kShellCosTable + 4 * c.n), c.value) << c.n;
  for (uint32_t n = 1; n < 511; n++) {
    const int32_t here = static_cast<int32_t>(h.read32(kShellCosTable + 4 * n));
    ASSERT_GT(here, 0) << n;
    ASSERT_LT(here, static_cast<int32_t>(h.read32(kShellCosTable + 4 * (n - 1)))) << n;
  }
  EXPECT_EQ(h.read32(kShellCosTable + 2048), 0x5A5A5A5Au);  // the word after the table
  const auto report = h.call_restarting(kShellBuildCosTable);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

constexpr uint32_t kVariables = 0x80100000u;  // the driven variables, one word per channel
constexpr uint32_t kStep = 0x00111111u;       // the 60 Hz frame step
constexpr uint32_t kKept = 0xC0DE0000u;       // fields a preset must not write: kKept | channel << 8 | field

// Seven channels whose fields all hold recognisable values; channel k drives
// the word kVariables + 4k, which holds 0x100 + k.
void lay_out(HwHarness& h) {
  h.write32(kShellFrameStep, kStep);
  for (uint32_t k = 0; k < ch::kCount; k++) {
    for (uint32_t f = 0; f < ch::kSize; f += 4) h.write32(ch::channel(k) + f, kKept | k << 8 | f);
    h.write32(ch::channel(k) + ch::kVariable, kVariables + 4 * k);
    h.write32(kVariables + 4 * k, 0x100u + k);
  }
}

TEST(ShellAnimPreset, RestartsTheChannelsWithEachPresetsTargetsAndSteps) {
  constexpr uint32_t K = ~0u;  // kept
  struct Case {
    uint32_t preset;
    uint32_t target[6];  // colour targets of channels 0-2 are 24-bit; their byte +3 is kept
    uint32_t step[7];
  } cases[] = {
      {0, {0x5B4000, 0xDADC9C, K, 0x3000, 0x2AAA, 0x2000}, {kStep, kStep, K, kStep, kStep, kStep, K}},
      {7, {0x5B4000, 0xDADC9C, K, 0x3000, 0x2AAA, 0x2000}, {kStep, kStep, K, kStep, kStep, kStep, K}},
      {0xFFFFFFFFu, {0x5B4000, 0xDADC9C, K, 0x3000, 0x2AAA, 0x2000}, {kStep, kStep, K, kStep, kStep, kStep, K}},
      {1, {0x005B24, 0x9BE098, K, 0x3000, 0x2AAA, 0x2000}, {kStep, kStep, K, kStep, kStep, kStep, K}},
      {2, {0x00123C, 0x9C9CDC, K, 0, 0x0AAA, 0}, {kStep, kStep, K, kStep, kStep, kStep, K}},
      {3, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, K, K, K}, {kStep >> 2, kStep >> 2, kStep >> 2, 0, 0, 0, kStep >> 2}},
      {4, {0, 0, 0, K, K, K}, {kStep >> 2, kStep >> 2, kStep >> 2, kStep, kStep, kStep, K}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "preset " << c.preset);
    HwHarness h(part());
    lay_out(h);
    for (uint32_t k = 0; k < 7; k++) h.write32(kVariables + 4 * k, 0x100u + k);
    const HwRun run = h.call(kShellAnimPreset, {c.preset});
    ASSERT_TRUE(run.completed);
    for (uint32_t k = 0; k < ch::kCount; k++) {
      SCOPED_TRACE(testing::Message() << "channel " << k);
      const uint32_t base = ch::channel(k);
      const bool restarted = k < 6;
      EXPECT_EQ(h.read32(base + ch::kStart), restarted ? 0x100u + k : (kKept | k << 8 | ch::kStart));
      EXPECT_EQ(h.read32(base + ch::kProgress), restarted ? 0u : (kKept | k << 8 | ch::kProgress));
      const uint32_t kept_target = kKept | k << 8 | ch::kTarget;
      uint32_t target = kept_target;
      if (k < 6 && c.target[k] != K) target = k < 3 ? (kept_target & 0xFF000000u) | c.target[k] : c.target[k];
      EXPECT_EQ(h.read32(base + ch::kTarget), target);
      EXPECT_EQ(h.read32(base + ch::kStep), c.step[k] == K ? (kKept | k << 8 | ch::kStep) : c.step[k]);
      EXPECT_EQ(h.read32(base + ch::kVariable), kVariables + 4 * k);
      EXPECT_EQ(h.read32(base + ch::kKind), kKept | k << 8 | ch::kKind);
      EXPECT_EQ(h.read32(kVariables + 4 * k), 0x100u + k);  // the variables themselves stay
    }
  }
}

TEST(ShellAnimPreset, FourAfterThreeRunsTheWordChannelsAgainTowardsTheirTargets) {
  HwHarness h(part());
  lay_out(h);
  ASSERT_TRUE(h.call(kShellAnimPreset, {3}).completed);
  ASSERT_TRUE(h.call(kShellAnimPreset, {4}).completed);
  for (uint32_t k = 3; k < 6; k++) {
    EXPECT_EQ(h.read32(ch::channel(k) + ch::kStep), kStep) << k;
    EXPECT_EQ(h.read32(ch::channel(k) + ch::kTarget), kKept | k << 8 | ch::kTarget) << k;
  }
  for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(h.read32(ch::channel(k) + ch::kTarget) & 0xFFFFFFu, 0u) << k;
  EXPECT_EQ(h.read32(ch::channel(6) + ch::kStep), kStep >> 2);  // from preset 3
  const auto report = h.call_restarting(kShellAnimPreset, {2});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace cosine_table_and_presets_test
