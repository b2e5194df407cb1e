// The system-call handler: every cause and code, natively and under the
// interpreter over the kernel's listing (assembled into a synthetic kernel
// image), with the exception return, the event delivery and the A0 call
// stubbed; its restarts, and the installer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/generated/bios/kernel/kernel_listing.h"
#include "tests/support/hw_harness.h"

namespace system_calls_test {

using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;

constexpr uint32_t kHandler = 0x1F6Cu;
constexpr uint32_t kProcTable = 0x9100u, kTcb = 0x9200u, kOtherTcb = 0x9400u;
constexpr uint32_t kSavedPc = 0x80012340u;

const char* const kNames[] = {"VedoDAZU_func_00001F6C", "VedoDAZU_func_00002000", "VedoDAZU_func_00002004",
                              "VedoDAZU_func_00002008", "VedoDAZU_func_0000200C", "VedoDAZU_func_00002010",
                              "VedoDAZU_func_00002014", "VedoDAZU_func_00002020", "VedoDAZU_func_00002030",
                              "VedoDAZU_func_0000203C", "VedoDAZU_func_00002040", "VedoDAZU_func_00002044",
                              "VedoDAZU_func_00002058", "VedoDAZU_func_00002060", "VedoDAZU_func_00002070",
                              "VedoDAZU_func_0000207C"};

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> out;
  for (const char* n : kNames) out.push_back(kernel_listing::registered(n));
  return out;
}

HwHarnessOptions listing(bool interpreted) {
  HwHarnessOptions o;
  o.rom_words = kernel_listing::rom_words(0x1F6Cu, 0x2088u);
  if (interpreted)
    for (const char* n : kNames) o.resolve.refuse.insert(n);
  return o;
}

struct Outcome {
  HwRun run;
  std::vector<uint32_t> tcb, other, table;
};

struct Case {
  const char* what;
  uint32_t cause, code, a1, sr;
};

Outcome handle(bool interpreted, const Case& c) {
  HwHarness h(all(), listing(interpreted));
  h.stub(0x29CCu, [](CPUState& s) { s.gpr[31] = HwHarness::kSentinel; });  // never comes back
  h.stub(0x2610u, 0x1u);
  h.stub(0xA0u, 0x3u);
  h.write32(0x108u, kProcTable);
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
  std::unique_ptr<kernel_listing::InterpretedKernel> code;
  if (interpreted) code = std::make_unique<kernel_listing::InterpretedKernel>();
  Outcome o;
  o.run = h.call(kHandler);
  for (uint32_t i = 0; i < 48; i++) {
    o.tcb.push_back(h.read32(kTcb + 4 * i));
    o.other.push_back(h.read32(kOtherTcb + 4 * i));
  }
  o.table.push_back(h.read32(kProcTable));
  return o;
}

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

TEST(KernelSystemCalls, EveryPieceIsRegisteredAndAcceptedAlsoAgainstTheListing) {
  for (const char* n : kNames) ASSERT_NE(kernel_listing::registered(n), nullptr) << n;
  for (bool listed : {false, true}) {
    HwHarness h(all(), listed ? listing(false) : HwHarnessOptions{});
    for (const char* n : kNames) {
      const HwVerdict& v = h.verdict(*kernel_listing::registered(n));
      EXPECT_EQ(v.status, HW_ACCEPTED) << n << (listed ? " (listing): " : ": ") << v.reason;
    }
  }
}

TEST(KernelSystemCalls, EachCauseAndCodeEndsAsTheListingDoes) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const Outcome native = handle(false, c);
    const Outcome interp = handle(true, c);
    ASSERT_TRUE(native.run.completed);
    ASSERT_TRUE(interp.run.completed);
    EXPECT_EQ(native.tcb, interp.tcb);
    EXPECT_EQ(native.other, interp.other);
    EXPECT_EQ(native.table, interp.table);
    ASSERT_EQ(native.run.calls.size(), interp.run.calls.size());
    for (size_t i = 0; i < native.run.calls.size(); i++) {
      EXPECT_EQ(native.run.calls[i].target & 0x1FFFFFu, interp.run.calls[i].target & 0x1FFFFFu);
      EXPECT_EQ(native.run.calls[i].a[0], interp.run.calls[i].a[0]);
      EXPECT_EQ(native.run.calls[i].a[1], interp.run.calls[i].a[1]);
      EXPECT_EQ(native.run.calls[i].sp, interp.run.calls[i].sp);
      EXPECT_EQ(native.run.calls[i].ra, interp.run.calls[i].ra);
    }
    for (int r : {2, 3, 4, 5, 9, 25, 29})
      EXPECT_EQ(native.run.cpu.gpr[r], interp.run.cpu.gpr[r]) << "r" << r;
  }
}

TEST(KernelSystemCalls, TheWorkedCasesOfEachCode) {
  {
    const Outcome o = handle(false, kCases[0]);  // an interrupt: 0 back to the walk, no frame
    EXPECT_EQ(o.run.cpu.gpr[2], 0u);
    EXPECT_EQ(o.run.cpu.gpr[29], HwHarness::kStackTop);
    EXPECT_TRUE(o.run.calls.empty());
    EXPECT_EQ(o.tcb[0x88 / 4], kSavedPc);
  }
  {
    const Outcome o = handle(false, kCases[1]);  // code 0
    EXPECT_EQ(o.tcb[0x88 / 4], kSavedPc + 4);
    ASSERT_EQ(o.run.calls.size(), 1u);
    EXPECT_EQ(o.run.calls[0].target & 0x1FFFFFu, 0x29CCu);
    EXPECT_EQ(o.tcb[0x10 / 4], 0x104u);
  }
  {
    const Outcome both = handle(false, kCases[2]), one = handle(false, kCases[3]);
    EXPECT_EQ(both.tcb[0x10 / 4], 1u);
    EXPECT_EQ(both.tcb[0x94 / 4], 0x1u);
    EXPECT_EQ(one.tcb[0x10 / 4], 0u);
    EXPECT_EQ(one.tcb[0x94 / 4], 0x1u);
  }
  {
    const Outcome o = handle(false, kCases[4]);  // code 2
    EXPECT_EQ(o.tcb[0x94 / 4], 0x405u);
    EXPECT_EQ(o.tcb[0x10 / 4], 0x104u);
  }
  {
    const Outcome o = handle(false, kCases[5]);  // code 3
    EXPECT_EQ(o.table[0], kOtherTcb);
    EXPECT_EQ(o.tcb[0x10 / 4], 1u);
    EXPECT_EQ(o.tcb[0x88 / 4], kSavedPc + 4);
  }
  {
    const Outcome o = handle(false, kCases[6]);  // code 4: the event, then the exception return
    ASSERT_EQ(o.run.calls.size(), 2u);
    EXPECT_EQ(o.run.calls[0].target & 0x1FFFFFu, 0x2610u);
    EXPECT_EQ(o.run.calls[0].a[0], 0xF0000010u);
    EXPECT_EQ(o.run.calls[0].a[1], 0x4000u);
    EXPECT_EQ(o.run.calls[1].target & 0x1FFFFFu, 0x29CCu);
    EXPECT_EQ(o.tcb[0x88 / 4], kSavedPc + 4);
  }
  {
    const Outcome o = handle(false, kCases[8]);  // another exception: the event, then A0 call 0x40
    ASSERT_EQ(o.run.calls.size(), 2u);
    EXPECT_EQ(o.run.calls[0].a[0], 0xF0000010u);
    EXPECT_EQ(o.run.calls[0].a[1], 0x1000u);
    EXPECT_EQ(o.run.calls[1].target & 0x1FFFFFu, 0xA0u);
    EXPECT_EQ(o.run.calls[1].ra, HwHarness::kSentinel);
    EXPECT_EQ(o.run.calls[1].sp, HwHarness::kStackTop);
    EXPECT_EQ(o.run.cpu.gpr[2], 3u);  // A0's result goes back to the walk
    EXPECT_EQ(o.tcb[0x88 / 4], kSavedPc);
  }
}

TEST(KernelSystemCalls, RestartsAtEverySafePointEndTheSame) {
  for (const Case& c : {kCases[2], kCases[5], kCases[6]}) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    h.stub(0x29CCu, [](CPUState& s) { s.gpr[31] = HwHarness::kSentinel; });
    h.stub(0x2610u, 0x1u);
    h.write32(0x108u, kProcTable);
    h.write32(kProcTable, kTcb);
    h.write32(kTcb + 0x98u, c.cause);
    h.write32(kTcb + 0x18u, c.code);
    h.write32(kTcb + 0x1Cu, c.a1);
    h.write32(kTcb + 0x94u, c.sr);
    const auto rep = h.call_restarting(kHandler);
    EXPECT_GT(rep.restarts, 3u);
    for (const std::string& d : rep.differences) ADD_FAILURE() << d;
  }
}

TEST(KernelSystemCalls, TheInstallerEnqueuesTheKernelsNode) {
  HwHarness h(all());
  h.stub(0x1EB8u, 0);
  const HwRun run = h.call(0x207Cu, {2});
  ASSERT_TRUE(run.completed);
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], 2u);
  EXPECT_EQ(run.calls[0].a[1], 0x463Cu);
  EXPECT_EQ(run.calls[0].ra, HwHarness::kSentinel);
}

}  // namespace system_calls_test
