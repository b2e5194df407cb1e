// The low-level SPU library's start-up: its calls and the state it leaves by
// mode, the event opened once, the kernel-call stubs, and the register and
// address writes.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace spu_start_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kRegs = 0x80124000u;  // the register block, in RAM for the test
constexpr uint32_t kVoiceWords = 0x800A5914u, kEventDescriptor = 0x800A58E0u, kEventReady = 0x800A5948u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/spu_start"); }

void prepare(HwHarness& h) {
  h.write32(kSpuRegisterBasePtr, kRegs);
  h.write32(0x800A5EE8u, 0xF6C0);
  for (uint32_t a = 0x800A58E4u; a < 0x800A5948u; a += 4) h.write32(a, 0x5A5A5A5Au);
  for (uint32_t a = 0x800A59B8u; a <= 0x800A59C0u; a += 4) h.write32(a, 0x5A5A5A5Au);
  h.write32(0x800A5980u, 3);
  for (uint32_t t : {kIrqCallStart, kSpuReset, kEnterCritical, kExitCritical, kSetSpuDmaCallback, kB0Call0C}) h.stub(t, 0);
  h.stub(kB0Call08, 0xF1000004u);
}

TEST(SpuStart, StartUpByModeAndTheEventOnce) {
  for (uint32_t mode : {0u, 1u}) {
    SCOPED_TRACE(mode);
    HwHarness h(all());
    prepare(h);
    const HwRun run = mode == 0 ? h.call(kSpuLibraryStart) : h.call(kSpuLibraryStartMode, {mode});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    std::vector<uint32_t> targets;
    for (const auto& c : run.calls) targets.push_back(c.target);
    std::vector<uint32_t> want = {kIrqCallStart,  kSpuReset,  kSpuEventSetUp, kEnterCritical, kSetSpuDmaCallback,
                                  kB0Call08,      kB0Call0C,  kExitCritical,  kSpuWriteRegister};
    if (mode == 0) want.insert(want.begin(), kSpuLibraryStartMode);
    EXPECT_EQ(targets, want);
    const size_t o = mode == 0 ? 1 : 0;
    EXPECT_EQ(run.calls[o].a[0], mode);
    EXPECT_EQ(run.calls[o + 1].a[0], mode);
    EXPECT_EQ(run.calls[o + 4].a[0], kSpuTransferDone);
    EXPECT_EQ(run.calls[o + 5].a[0], 0xF0000009u);
    EXPECT_EQ(run.calls[o + 5].a[1], 0x20u);
    EXPECT_EQ(run.calls[o + 5].a[2], 0x2000u);
    EXPECT_EQ(run.calls[o + 5].a[3], 0u);
    EXPECT_EQ(run.calls[o + 6].a[0], 0xF1000004u);
    EXPECT_EQ(h.read32(kEventDescriptor), 0xF1000004u);
    EXPECT_EQ(h.read32(kEventReady), 1u);
    for (uint32_t v = 0; v < 24; v++) EXPECT_EQ(h.read16(kVoiceWords + 2 * v), mode == 0 ? 0xC000u : 0x5A5Au) << v;
    EXPECT_EQ(h.read16(kRegs + 2 * 209), 0xF6C0u);  // unconverted: already in units
    EXPECT_EQ(h.read32(0x800A58F4u), 0xF6C0u);
    for (uint32_t a : {0x800A58ECu, 0x800A58F0u, 0x800A58FCu, 0x800A5900u, 0x800A5904u, 0x800A5908u, 0x800A59B8u,
                       0x800A59BCu, 0x800A59C0u, 0x800A58E8u, 0x800A5974u, 0x800A58E4u, 0x800A5910u, 0x800A590Cu,
                       0x800A5944u})
      EXPECT_EQ(h.read32(a), 0u) << std::hex << a;
    // A second start-up opens no second event.
    h.write32(kEventDescriptor, 0x77);
    const HwRun again = h.call(kSpuLibraryStartMode, {mode});
    for (const auto& c : again.calls) EXPECT_NE(c.target, kB0Call08);
    EXPECT_EQ(h.read32(kEventDescriptor), 0x77u);
  }
  HwHarness h(all());
  prepare(h);
  const auto report = h.call_restarting(kSpuLibraryStart);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SpuStart, KernelCallStubs) {
  for (auto [entry, number] : {std::pair{kB0Call08, 0x08u}, std::pair{kB0Call0C, 0x0Cu}}) {
    HwHarness h(all());
    h.stub(0xB0u, 0x1234);
    const HwRun run = h.call(entry, {0xF0000009u});
    ASSERT_TRUE(run.completed) << run.missing;
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, 0xB0u);
    EXPECT_EQ(run.calls[0].gpr[t1], number);
    EXPECT_EQ(run.calls[0].ra, HwHarness::kSentinel);
  }
}

TEST(SpuStart, RegisterAndAddressWrites) {
  HwHarness h(all());
  h.write32(kSpuRegisterBasePtr, kRegs);
  h.write32(0x800A597Cu, 2);
  h.write32(0x800A5980u, 3);
  h.write32(0x800A5984u, 8);
  h.write32(0x800A5988u, 7);
  h.call(kSpuWriteRegister, {209, 0x1234, 1});
  EXPECT_EQ(h.read16(kRegs + 418), 0x246u);
  h.call(kSpuWriteRegister, {209, 0x1234, 0});
  EXPECT_EQ(h.read16(kRegs + 418), 0x1234u);
  struct Case {
    uint32_t index, address, result;
  } cases[] = {{0xFFFFFFFFu, 0x1011, 0x203}, {0xFFFFFFFFu, 0x1018, 0x203}, {0xFFFFFFFEu, 0x1011, 0x1018},
               {0xFFFFFFFFu, 0x7FFF9, 0}, {3, 0x2001, 0x2008}};
  for (const Case& c : cases) {
    h.write16(kRegs + 6, 0xEEEE);
    EXPECT_EQ(h.call(kSpuWriteAddress, {c.index, c.address}).reg(v0), c.result) << std::hex << c.address;
    EXPECT_EQ(h.read16(kRegs + 6), c.index == 3 ? 0x401u : 0xEEEEu);
  }
  h.write32(0x800A597Cu, 0);  // no rounding: the shift drops the low bits
  EXPECT_EQ(h.call(kSpuWriteAddress, {0xFFFFFFFFu, 0x1017}).reg(v0), 0x202u);
}

}  // namespace spu_start_test
