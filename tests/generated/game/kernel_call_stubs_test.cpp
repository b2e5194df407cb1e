// The game's kernel-call stubs whose fourth word has a row of its own: the
// entry hands its call to the kernel's vector, and a resume at the no-op after
// the jump's delay slot runs on into the routine the 16 bytes end at, with
// the registers as they stand.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/hw_harness.h"

namespace kernel_call_stubs_test {

using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

struct Stub {
  uint32_t entry, vector, number;
};

// Every such stub of the game's libraries, with the call it makes.
constexpr Stub kStubs[] = {
    {0x8007E090u, 0xA0u, 0x49u}, {0x800812A0u, 0xA0u, 0x44u}, {0x8008A110u, 0xB0u, 0x08u},
    {0x8008A120u, 0xB0u, 0x0Cu}, {0x8008AC70u, 0xB0u, 0x07u}, {0x8008C260u, 0xB0u, 0x0Au},
    {0x8008C5D0u, 0xB0u, 0x0Bu}, {0x8008D4F4u, 0xA0u, 0x70u}, {0x8008D894u, 0xB0u, 0x12u},
    {0x8008D8A4u, 0xB0u, 0x13u}, {0x8008D8B4u, 0xB0u, 0x15u}, {0x8008D8C4u, 0xC0u, 0x02u},
    {0x8008D8D4u, 0xC0u, 0x03u}, {0x8008D9F4u, 0xB0u, 0x4Au}, {0x8008DA04u, 0xB0u, 0x4Bu},
    {0x8008DA14u, 0xB0u, 0x4Cu}, {0x8008F594u, 0xB0u, 0x33u}, {0x8008F5A4u, 0xB0u, 0x43u},
    {0x8008F854u, 0xB0u, 0x42u}, {0x8008F864u, 0xA0u, 0xABu}, {0x8008F874u, 0xA0u, 0xACu},
    {0x8008F8C4u, 0xB0u, 0x50u}, {0x80090094u, 0xB0u, 0x09u}, {0x80090BD4u, 0xB0u, 0x4Fu},
    {0x80090EF4u, 0xB0u, 0x45u},
};

const HwFunction* stub_function(uint32_t entry) {
  char name[16];
  std::snprintf(name, sizeof name, "func_%08X", entry);
  return test_support::hw_function(name);
}

TEST(GameKernelCallStubs, EntryCallsTheKernelAndTheFourthWordRunsOnIntoTheNextRoutine) {
  for (const Stub& s : kStubs) {
    SCOPED_TRACE(testing::Message() << std::hex << s.entry);
    const HwFunction* fn = stub_function(s.entry);
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn->end, s.entry + 16);
    EXPECT_TRUE(fn->flags & HW_FALLS_INTO_NEXT);
    {
      HwHarness h({fn});
      h.stub(s.vector, [](CPUState& cpu) { cpu.gpr[v0] = cpu.gpr[t1] ^ cpu.gpr[a0]; });
      const HwRun run = h.call(s.entry, {0x1234u, 5, 6, 7});
      ASSERT_TRUE(run.completed) << run.missing;
      ASSERT_EQ(run.calls.size(), 1u);
      EXPECT_EQ(run.calls[0].target, s.vector);
      EXPECT_EQ(run.calls[0].gpr[t2], s.vector);
      EXPECT_EQ(run.calls[0].gpr[t1], s.number);
      EXPECT_EQ(run.calls[0].ra, HwHarness::kSentinel);  // the kernel returns to the stub's caller
      EXPECT_EQ(run.reg(v0), s.number ^ 0x1234u);
    }
    // Entered at the no-op, the next routine runs with the registers as they
    // stand and returns to the caller's ra.
    HwHarness h({fn});
    ASSERT_EQ(fn->res->accepted, 1u);
    bool rowed = false;  // the resolver gave the no-op a resume row of its own
    for (uint32_t k = 0; k < fn->point_count; k++)
      rowed |= fn->points[k].kind == HW_POINT_LABEL && fn->res->at[k] == s.entry + 12 && fn->res->resume[k] != 0;
    EXPECT_TRUE(rowed);
    h.stub(s.entry + 16, [](CPUState& cpu) { cpu.gpr[v0] = cpu.gpr[a0] + 1; });
    h.cpu().gpr[a0] = 0x40;
    h.cpu().gpr[t1] = 0x99;
    h.cpu().gpr[ra] = HwHarness::kSentinel;
    const HwRun run = h.run_from(s.entry + 12);
    ASSERT_TRUE(run.completed) << run.missing;
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, s.entry + 16);
    EXPECT_EQ(run.calls[0].gpr[t1], 0x99u);  // the stub's loads are not run
    EXPECT_EQ(run.calls[0].ra, HwHarness::kSentinel);
    EXPECT_EQ(run.reg(v0), 0x41u);
  }
}

}  // namespace kernel_call_stubs_test
