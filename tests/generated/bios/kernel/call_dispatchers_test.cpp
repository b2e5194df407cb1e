// The kernel call dispatchers, the default entry and the forwarder: where
// each call lands and with which registers, natively and compared with the
// interpreter running the kernel's listing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/generated/bios/kernel/kernel_listing.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_listing.h"

namespace call_dispatchers_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace test_support;

constexpr uint32_t kService = 0x80060000u;  // where the tests' table slots lead
constexpr uint32_t kListingEnd = 0x2B20u;   // the forwarder's end: its entry + 4 x 3 instructions

// The dispatchers over their listing; the places a call can land are stubs,
// which see the registers as the entry left them.
HwListingCompare comparison() {
  HwListingCompare c{kernel_listing::kKernel, kA0Dispatcher, kListingEnd, hw_part("bios/kernel/call_dispatchers")};
  c.setup = [](HwHarness& h) {
    h.stub(kService, 0);
    h.stub(kReportUnimplementedCall, 0);
    h.stub(kA0CallVector, 0);
    h.cpu().cop0[PSX_COP0_SR] = 0;  // no interrupt in between
  };
  return c;
}

TEST(KernelCallDispatchers, EachTableLeadsToItsEntryAsTheListingDoes) {
  struct Case {
    const char* what;
    uint32_t entry, number, slot, word;
    uint32_t target, t0;
  } const cases[] = {
      {"A0 0x00", kA0Dispatcher, 0x00, kA0Table, kService, kService, 0xA0u},
      {"A0 0xBF", kA0Dispatcher, 0xBF, kA0Table + 4 * 0xBF, kService, kService, 0xA0u},
      {"A0 0xC0 reads the kernel's first word", kA0Dispatcher, 0xC0, 0x500u, kService, kService, 0xA0u},
      {"A0 top bits lost", kA0Dispatcher, 0xC0000003u, kA0Table + 4 * 3, kService, kService, 0xA0u},
      {"B0 0x00", kB0Dispatcher, 0x00, kB0Table, kService, kService, 0xB0u},
      {"B0 0x3D", kB0Dispatcher, 0x3D, kB0Table + 4 * 0x3D, kService, kService, 0xB0u},
      {"C0 0x0C", kC0Dispatcher, 0x0C, kC0Table + 4 * 0x0C, kService, kService, 0xC0u},
      {"fourth 2: the exception stack word", kFourthDispatcher, 2, 0x4B84u, kService, kService, 0x4B7Cu},
      {"B0 default entry", kB0Dispatcher, 0x5B, kB0Table + 4 * 0x5B, kCallTableDefault, kReportUnimplementedCall,
       0xB0u},
  };
  std::vector<HwListingCase> listed;
  for (const Case& c : cases) {
    HwListingCase k{c.what, {0x11u, 0x22u, 0x33u}};
    k.entry = c.entry;
    k.setup = [c](HwHarness& h) {
      h.write32(c.slot, c.word);
      h.cpu().gpr[t1] = c.number;
    };
    k.check = [c](HwHarness&, const HwRun& run) {
      ASSERT_TRUE(run.completed);
      ASSERT_EQ(run.calls.size(), 1u);
      const HwStubCall& at = run.calls[0];
      EXPECT_EQ(at.target, c.target);
      EXPECT_EQ(at.gpr[t0], c.t0);
      EXPECT_EQ(at.ra, HwHarness::kSentinel);  // ra untouched: the entry returns to the caller
      if (c.target == kReportUnimplementedCall) {
        EXPECT_EQ(at.a[0], 0xB0u);                  // the vector number
        EXPECT_EQ(at.a[1], c.number);               // the call number
        EXPECT_EQ(at.a[2], HwHarness::kSentinel);   // the caller's return address
      } else {
        EXPECT_EQ(at.a[0], 0x11u);
        EXPECT_EQ(at.gpr[t2], kService);
      }
    };
    listed.push_back(k);
  }
  hw_expect_listing(comparison(), listed);
}

// The forwarder's timing is its listing's to the cycle.
TEST(KernelCallDispatchers, TheForwarderMakesA0Call3F) {
  HwListingCompare c = comparison();
  c.exact_cycles = true;
  HwListingCase k{"the forwarder", {0xBFC01234u, 7}};
  k.entry = kKernelA0Call3FForwarder;
  k.check = [](HwHarness&, const HwRun& run) {
    ASSERT_TRUE(run.completed);
    ASSERT_EQ(run.calls.size(), 1u);
    const HwStubCall& at = run.calls[0];
    EXPECT_EQ(at.target, kA0CallVector);
    EXPECT_EQ(at.gpr[t1], 0x3Fu);
    EXPECT_EQ(at.gpr[t2], 0xA0u);
    EXPECT_EQ(at.a[0], 0xBFC01234u);
    EXPECT_EQ(at.a[1], 7u);
    EXPECT_EQ(at.ra, HwHarness::kSentinel);
  };
  hw_expect_listing(c, {k});
}

}  // namespace call_dispatchers_test
