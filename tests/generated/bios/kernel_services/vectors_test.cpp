// The ROM vector templates: each stub called where it lies reaches its target
// with only its own register changed; the forwarder's call returns to its
// caller; and, copied to RAM by the kernel install, the call stubs run as guest
// code into the dispatchers and the exception stub's pair leads a delivered
// interrupt to the kernel's exception entry with k0 set.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/generated/bios/kernel/kernel_listing.h"
#include "tests/generated/bios/kernel_services/rom_services.h"
#include "tests/support/hw_interrupts.h"

namespace vectors_test {

using namespace bios_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;

std::vector<const HwFunction*> vectors() { return test_support::hw_part("bios/kernel_services/vectors"); }

// The instruction words of the templates (the fourth word of each call-stub
// slot is the image's; any value does).
HwHarnessOptions templates() {
  HwHarnessOptions o;
  const uint32_t words[] = {0x3C1A0000u, 0x275A27ACu, 0x03400008u, 0x00000000u,  //
                            0x24082A80u, 0x01000008u, 0x00000000u, 0xDEADBEEFu,  //
                            0x24082AA0u, 0x01000008u, 0x00000000u, 0xDEADBEEFu,  //
                            0x24082AC0u, 0x01000008u, 0x00000000u, 0xDEADBEEFu,  //
                            0x240A00A0u, 0x01400008u, 0x2409003Fu};
  for (uint32_t i = 0; i < sizeof words / sizeof words[0]; i++) o.rom_words[kExceptionStub + 4 * i] = words[i];
  return o;
}

void set_caller(HwHarness& h) {
  for (uint32_t r = 1; r < 32; r++) h.cpu().gpr[r] = 0x01010101u * r;
  h.cpu().gpr[t1] = 0x00u;  // the call number
}

// The templates are the image's own words: the resolver matches them.
TEST(RomVectors, EveryTemplateIsAcceptedOverItsOwnWords) {
  HwHarness h(vectors(), templates());
  rom_services::expect_accepted(h, vectors());
}

TEST(RomVectors, EachStubReachesItsTargetChangingOnlyItsOwnRegister) {
  struct Case {
    uint32_t entry, target, reg, value;
  };
  const Case cases[] = {{kExceptionStub, kExceptionEntry, k0, kExceptionEntry},
                        {kA0CallStub, kA0Dispatcher, t0, kA0Dispatcher},
                        {kB0CallStub, kB0Dispatcher, t0, kB0Dispatcher},
                        {kC0CallStub, kC0Dispatcher, t0, kC0Dispatcher}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    HwHarness h(vectors(), templates());
    h.stub(c.target, 0);
    set_caller(h);
    const CPUState before = h.cpu();
    const HwRun run = h.call(c.entry, {0x44u, 0x55u, 0x66u, 0x77u});
    ASSERT_TRUE(run.completed);
    ASSERT_EQ(run.calls.size(), 1u);
    const auto& at = run.calls[0];
    EXPECT_EQ(at.target, c.target);
    for (uint32_t r = 1; r < 32; r++) {
      uint32_t want = before.gpr[r];
      if (r >= a0 && r <= a3) want = 0x44u + 0x11u * (r - a0);
      if (r == sp) want = HwHarness::kStackTop;
      if (r == ra) want = HwHarness::kSentinel;
      if (r == c.reg) want = c.value;
      EXPECT_EQ(at.gpr[r], want) << "r" << r;
    }
  }
}

TEST(RomVectors, TheForwarderMakesA0Call3FAndTheCallReturnsToItsCaller) {
  HwHarness h(vectors(), templates());
  h.stub(kA0CallVector, 0x2Au);
  set_caller(h);
  const HwRun run = h.call(kA0Call3FForwarder, {0xBFC09000u, 1, 2, 3});
  ASSERT_TRUE(run.completed) << "the kernel call's return goes straight to the forwarder's caller";
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].gpr[t1], 0x3Fu);
  EXPECT_EQ(run.calls[0].gpr[t2], kA0CallVector);
  EXPECT_EQ(run.calls[0].a[0], 0xBFC09000u);
  EXPECT_EQ(run.calls[0].ra, HwHarness::kSentinel);
  EXPECT_EQ(run.reg(v0), 0x2Au);
}

// The copies in RAM, run as guest code: the B0 stub into a dispatcher that
// answers t0, and the exception stub's pair, read by the runtime's delivery,
// into an exception entry that notes k0, acknowledges and returns with RFE.
TEST(RomVectors, TheInstalledCopiesLeadToTheDispatcherAndTheExceptionEntry) {
  std::vector<const HwFunction*> fns = vectors();
  for (const HwFunction* f : test_support::hw_part("bios/kernel_services/kernel_install")) fns.push_back(f);
  HwHarness h(fns, templates());
  rom_services::expect_accepted(h, fns);
  ASSERT_TRUE(h.call(kInstallCallVectors).completed);
  ASSERT_TRUE(h.call(kInstallExceptionVector).completed);
  for (uint32_t i = 0; i < 4; i++)
    EXPECT_EQ(h.read32(kExceptionVector + 4 * i), h.cpu().read_word(kExceptionStub + 4 * i));
  for (uint32_t i = 0; i < 12; i++) EXPECT_EQ(h.read32(kA0CallVector + 4 * i), h.cpu().read_word(kA0CallStub + 4 * i));

  const uint32_t dispatcher[] = {0x03E00008u, 0x01001025u};  // jr ra / or v0, t0, zero
  for (uint32_t i = 0; i < 2; i++) h.write32(kB0Dispatcher + 4 * i, dispatcher[i]);
  // sw k0, 0x7000(zero) / lui k1, 0x1F80 / sw zero, 0x1070(k1) / mfc0 k0, EPC / nop / jr k0 / rfe
  const uint32_t entry[] = {0xAC1A7000u, 0x3C1B1F80u, 0xAF601070u, 0x401A7000u, 0, 0x03400008u, 0x42000010u};
  for (uint32_t i = 0; i < 7; i++) h.write32(kExceptionEntry + 4 * i, entry[i]);
  kernel_listing::InterpretedKernel code;

  set_caller(h);
  const HwRun call = h.call(kB0CallVector, {1, 2, 3, 4});
  ASSERT_TRUE(call.completed);
  EXPECT_EQ(call.reg(v0), kB0Dispatcher) << "t0 as the dispatcher saw it";
  EXPECT_EQ(call.reg(t1), 0u) << "t1 untouched";
  for (uint32_t r = a0; r <= a3; r++) EXPECT_EQ(call.reg(r), r - 3);

  h.write32(0x7000u, 0);
  h.cpu().write_word(0x1F801074u, 1u);  // I_MASK: the vertical blank
  h.cpu().cop0[PSX_COP0_SR] = 0x401u;
  test_support::hw_raise_interrupt(test_support::kHwVblankLine);
  const HwRun interrupted = h.call(kB0CallVector);
  ASSERT_TRUE(interrupted.completed);
  EXPECT_EQ(h.read32(0x7000u), kExceptionEntry) << "k0 at the exception entry";
  EXPECT_EQ(h.cpu().read_word(0x1F801070u) & 1u, 0u) << "the entry ran and acknowledged";
  EXPECT_EQ(interrupted.reg(v0), kB0Dispatcher);
}

}  // namespace vectors_test
