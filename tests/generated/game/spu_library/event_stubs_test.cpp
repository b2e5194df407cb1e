// The event stubs: each hands its call number and the caller's arguments to
// the kernel's B0 vector and lets the kernel return straight to the caller.
#include <gtest/gtest.h>

#include <vector>

#include "generated/bios/symbols.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_listing.h"

namespace spu_event_stubs_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwListing;
using test_support::HwListingCase;
using test_support::HwListingCompare;
using test_support::HwRun;

const HwListing kStubs{"generated/game/spu_library/event_stubs", HW_AREA_GAME, kB0Call0A};

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/event_stubs"); }

TEST(SpuEventStubs, EachStubHandsItsCallToTheKernel) {
  struct Case {
    uint32_t stub, number;
  } cases[] = {{kB0Call0A, 0x0A}, {kB0Call0B, 0x0B}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    HwHarness h(all());
    // The kernel's answer depends on the call and the descriptor it was given.
    h.stub(kB0CallVector, [](CPUState& cpu) { cpu.gpr[v0] = cpu.gpr[t1] * 0x100 + (cpu.gpr[a0] & 0xFF); });
    const HwRun run = h.call(c.stub, {0xF1000007u, 2, 3, 4});
    ASSERT_TRUE(run.completed) << run.missing;
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, kB0CallVector);
    EXPECT_EQ(run.calls[0].gpr[t2], kB0CallVector);
    EXPECT_EQ(run.calls[0].gpr[t1], c.number);
    EXPECT_EQ(run.calls[0].ra, HwHarness::kSentinel);  // the kernel returns to the stub's caller
    EXPECT_EQ(run.calls[0].a[0], 0xF1000007u);
    for (unsigned i = 1; i < 4; i++) EXPECT_EQ(run.calls[0].a[i], i + 1);
    EXPECT_EQ(run.reg(v0), c.number * 0x100 + 7);
  }
}

TEST(SpuEventStubs, BothStubsAsTheirInstructions) {
  for (const uint32_t stub : {kB0Call0A, kB0Call0B}) {
    SCOPED_TRACE(stub);
    HwListingCompare c{kStubs, stub, stub + 16, all()};
    c.setup = [](HwHarness& h) {
      h.stub(kB0CallVector, [](CPUState& cpu) { cpu.gpr[v0] = cpu.gpr[t1] + cpu.gpr[a0]; });
    };
    c.exact_cycles = true;
    test_support::hw_expect_listing(c, {HwListingCase("delivered", {0xF1000002u, 5, 6, 7}),
                                        HwListingCase("descriptor 0", {0, 0, 0, 0})});
  }
}

// The test stub's fourth word is reached by no transfer of control; entered
// there, it runs on into the transfer flag's setter.
TEST(SpuEventStubs, TheFourthWordRunsOnIntoTheNextRoutine) {
  std::vector<const HwFunction*> fns = all();
  for (const HwFunction* f : test_support::hw_part("game/spu_library/transfer_control")) fns.push_back(f);
  HwHarness h(fns);
  h.write32(0x800A598Cu, 0x5A5A5A5Au);
  h.cpu().gpr[a0] = 1;
  h.cpu().gpr[sp] = HwHarness::kStackTop;
  h.cpu().gpr[ra] = HwHarness::kSentinel;
  const HwRun run = h.run_from(kB0Call0B + 12);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.calls.empty());
  EXPECT_EQ(run.reg(v0), 1u);
  EXPECT_EQ(h.read32(0x800A598Cu), 0u);  // marked outstanding
}

}  // namespace spu_event_stubs_test
