// The system-call handler: every cause and code compared with the interpreter
// running the kernel's listing, with the exception return, the event delivery
// and the A0 call stubbed; the worked cases of each code, its restarts, and
// the installer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/generated/bios/kernel/kernel_listing.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_listing.h"

namespace system_calls_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace test_support;

constexpr uint32_t kProcTable = 0x9100u, kTcb = 0x9200u, kOtherTcb = 0x9400u;
constexpr uint32_t kSavedPc = 0x80012340u;
constexpr uint32_t kNode = 0x463Cu;  // the handler's chain node

std::vector<const HwFunction*> all() { return hw_part("bios/kernel/system_calls"); }

struct Case {
  const char* what;
  uint32_t cause, code, a1, sr;
};

const Case kCases[] = {
    {"interrupt", 0x400u, 0, 0, 0x404u},
    {"code 0", 0x20u, 0, 0, 0x404u},
    {"code 1, both bits", 0x20u, 1, 0, 0x405u},
    {"code 1, one bit", 0x20u, 1, 0, 0x401u},
    {"code 2", 0x20u, 2, 0, 0x1u},
    {"code 3", 0x20u, 3, kOtherTcb, 0x404u},
    {"code 4", 0x20u, 4, 0, 0x404u},
    {"code 0x1234", 0x20u, 0x1234u, 0, 0},
    {"address error", 0x10u, 0, 0, 0x404u},
};

// The callees: the exception return never comes back (its stub ends the
// run), the event delivery returns 1 and A0 call 0x40 returns 3.
void stub_callees(HwHarness& h) {
  h.stub(kExceptionReturn, [](CPUState& s) { s.gpr[ra] = HwHarness::kSentinel; });
  h.stub(kDeliverEvent, 0x1u);
  h.stub(kA0CallVector, 0x3u);
}

// The running thread's block (and another's) as the exception entry left it.
void lay_out(HwHarness& h, const Case& c) {
  h.write32(kProcessTable, kProcTable);
  h.write32(kProcTable, kTcb);
  for (uint32_t i = 0; i < 48; i++) {
    h.write32(kTcb + 4 * i, 0x100u + i);
    h.write32(kOtherTcb + 4 * i, 0x200u + i);
  }
  h.write32(kTcb + 0x98u, c.cause);
  h.write32(kTcb + 0x88u, kSavedPc);
  h.write32(kTcb + 0x18u, c.code);
  h.write32(kTcb + 0x1Cu, c.a1);
  h.write32(kTcb + 0x94u, c.sr);
}

TEST(KernelSystemCalls, EachCauseAndCodeEndsAsTheListingDoes) {
  HwListingCompare cmp{kernel_listing::kKernel, kSystemCallHandler, kHeapAllocate, all()};
  cmp.setup = stub_callees;
  std::vector<HwListingCase> listed;
  for (const Case& c : kCases) {
    HwListingCase k{c.what};
    k.setup = [c](HwHarness& h) { lay_out(h, c); };
    k.check = [](HwHarness&, const HwRun& run) { EXPECT_TRUE(run.completed); };
    listed.push_back(k);
  }
  hw_expect_listing(cmp, listed);
}

struct Outcome {
  HwRun run;
  std::vector<uint32_t> tcb;
  uint32_t table = 0;
};

Outcome handle(const Case& c) {
  HwHarness h(all());
  stub_callees(h);
  lay_out(h, c);
  Outcome o;
  o.run = h.call(kSystemCallHandler);
  for (uint32_t i = 0; i < 48; i++) o.tcb.push_back(h.read32(kTcb + 4 * i));
  o.table = h.read32(kProcTable);
  return o;
}

TEST(KernelSystemCalls, TheWorkedCasesOfEachCode) {
  {
    const Outcome o = handle(kCases[0]);  // an interrupt: 0 back to the walk, no frame
    EXPECT_EQ(o.run.reg(v0), 0u);
    EXPECT_EQ(o.run.reg(sp), HwHarness::kStackTop);
    EXPECT_TRUE(o.run.calls.empty());
    EXPECT_EQ(o.tcb[0x88 / 4], kSavedPc);
  }
  {
    const Outcome o = handle(kCases[1]);  // code 0
    EXPECT_EQ(o.tcb[0x88 / 4], kSavedPc + 4);
    ASSERT_EQ(o.run.calls.size(), 1u);
    EXPECT_EQ(o.run.calls[0].target, kExceptionReturn);
    EXPECT_EQ(o.tcb[0x10 / 4], 0x104u);
  }
  {
    const Outcome both = handle(kCases[2]), one = handle(kCases[3]);
    EXPECT_EQ(both.tcb[0x10 / 4], 1u);
    EXPECT_EQ(both.tcb[0x94 / 4], 0x1u);
    EXPECT_EQ(one.tcb[0x10 / 4], 0u);
    EXPECT_EQ(one.tcb[0x94 / 4], 0x1u);
  }
  {
    const Outcome o = handle(kCases[4]);  // code 2
    EXPECT_EQ(o.tcb[0x94 / 4], 0x405u);
    EXPECT_EQ(o.tcb[0x10 / 4], 0x104u);
  }
  {
    const Outcome o = handle(kCases[5]);  // code 3
    EXPECT_EQ(o.table, kOtherTcb);
    EXPECT_EQ(o.tcb[0x10 / 4], 1u);
    EXPECT_EQ(o.tcb[0x88 / 4], kSavedPc + 4);
  }
  {
    const Outcome o = handle(kCases[6]);  // code 4: the event, then the exception return
    ASSERT_EQ(o.run.calls.size(), 2u);
    EXPECT_EQ(o.run.calls[0].target, kDeliverEvent);
    EXPECT_EQ(o.run.calls[0].a[0], 0xF0000010u);
    EXPECT_EQ(o.run.calls[0].a[1], 0x4000u);
    EXPECT_EQ(o.run.calls[1].target, kExceptionReturn);
    EXPECT_EQ(o.tcb[0x88 / 4], kSavedPc + 4);
  }
  {
    // Another exception: the event, then A0 call 0x40 from the piece at
    // 0x2060 that the delivery returns into (an entry the harness records).
    const Outcome o = handle(kCases[8]);
    ASSERT_EQ(o.run.calls.size(), 3u);
    EXPECT_EQ(o.run.calls[0].target, kDeliverEvent);
    EXPECT_EQ(o.run.calls[0].a[0], 0xF0000010u);
    EXPECT_EQ(o.run.calls[0].a[1], 0x1000u);
    EXPECT_EQ(o.run.calls[1].target, 0x2060u);
    EXPECT_EQ(o.run.calls[1].ra, 0x2060u);
    EXPECT_EQ(o.run.calls[2].target, kA0CallVector);
    EXPECT_EQ(o.run.calls[2].ra, HwHarness::kSentinel);
    EXPECT_EQ(o.run.calls[2].sp, HwHarness::kStackTop);
    EXPECT_EQ(o.run.reg(v0), 3u);  // A0's result goes back to the walk
    EXPECT_EQ(o.tcb[0x88 / 4], kSavedPc);
  }
}

TEST(KernelSystemCalls, RestartsAtEverySafePointEndTheSame) {
  for (const Case& c : {kCases[2], kCases[5], kCases[6]}) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    stub_callees(h);
    lay_out(h, c);
    const auto rep = h.call_restarting(kSystemCallHandler);
    EXPECT_GT(rep.restarts, 3u);
    for (const std::string& d : rep.differences) ADD_FAILURE() << d;
  }
}

TEST(KernelSystemCalls, TheInstallerEnqueuesTheKernelsNode) {
  HwHarness h(all());
  h.stub(kChainEnqueue, 0);
  const HwRun run = h.call(kInstallSystemCallHandler, {2});
  ASSERT_TRUE(run.completed);
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], 2u);
  EXPECT_EQ(run.calls[0].a[1], kNode);
  EXPECT_EQ(run.calls[0].ra, HwHarness::kSentinel);
}

}  // namespace system_calls_test
