// The shell's module tempo (the tick length by video mode and region byte,
// read at each call) and the channel count from the module's signature.
#include <gtest/gtest.h>

#include <vector>

#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"

namespace module_tempo_test {

using namespace hw::regs;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;

constexpr uint32_t kGp1 = 0x1F801814u;
constexpr uint32_t kModule = 0x80110000u;

std::vector<const HwFunction*> part() { return test_support::hw_part("bios/shell_music/module_tempo"); }

// A ROM whose region byte (0xBFC7FF52) is `region`.
HwHarnessOptions region_rom(uint32_t region) {
  HwHarnessOptions o;
  o.rom_words[0xBFC7FF50u] = 0x11000022u | (region << 16);
  return o;
}

TEST(ShellModuleTempo, DividesTheRetraceConstantOfTheModeAndRegion) {
  struct Case {
    bool pal;
    uint32_t region, tempo, lines;
  } cases[] = {
      {true, 0x45, 125, 312},   {false, 0x4A, 125, 314},  {false, 0x4A, 255, 154},
      {true, 0x4A, 125, 0x99FE / 125}, {false, 0x45, 125, 0x9841 / 125}, {false, 0xC5, 32, 0x99A8 / 32},
      {true, 0x45, 1, 0x9896},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.pal ? "PAL" : "NTSC") << " region " << c.region << " tempo " << c.tempo);
    HwHarness h(part(), region_rom(c.region));
    h.write32(kGp1, c.pal ? 0x08000008u : 0x08000000u);
    h.cpu().gpr[t0] = 0x7070;
    const HwRun run = h.call(kShellSndTempo, {c.tempo});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(h.read32(kShellSndTempoValue), c.tempo);
    EXPECT_EQ(h.read32(kShellSndTickLines), c.lines);
    EXPECT_EQ(run.reg(a0), c.tempo);  // a0 and the t registers kept
    EXPECT_EQ(run.reg(t0), 0x7070u);
  }
  // The mode is read at each call.
  HwHarness h(part(), region_rom(0x45));
  h.write32(kGp1, 0x08000008u);
  ASSERT_TRUE(h.call(kShellSndTempo, {125}).completed);
  EXPECT_EQ(h.read32(kShellSndTickLines), 312u);
  h.write32(kGp1, 0x08000000u);
  ASSERT_TRUE(h.call(kShellSndTempo, {125}).completed);
  EXPECT_EQ(h.read32(kShellSndTickLines), 0x9841u / 125u);
  const auto report = h.call_restarting(kShellSndTempo, {200});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(ShellModuleTempo, ChannelCountReadsTheSignature) {
  struct Case {
    const char sig[5];
    uint32_t want;
  } cases[] = {
      {"HIT4", 4}, {"HM08", 8}, {"HM12", 12}, {"M.K.", 0}, {"HIX4", 0}, {"HITA", 17},
      {"HM99", 99}, {"HIT\x2F", 0xFFFFFFFFu}, {"HQ12", 0}, {"hIT4", 0}, {"HM1A", 27},
  };
  HwHarness h(part());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sig);
    for (uint32_t i = 0; i < 4; i++) h.write8(kModule + 1080 + i, static_cast<uint8_t>(c.sig[i]));
    h.cpu().gpr[t0] = 0xAAAA;
    h.cpu().gpr[t1] = 0xBBBB;
    const HwRun run = h.call(kShellSndChannelCount, {kModule});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.want);
    EXPECT_EQ(run.reg(a0), kModule);
    EXPECT_EQ(run.reg(t0), 0xAAAAu);  // the set-up relies on t0 and t1
    EXPECT_EQ(run.reg(t1), 0xBBBBu);
  }
  const auto report = h.call_restarting(kShellSndChannelCount, {kModule});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace module_tempo_test
