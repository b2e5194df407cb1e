// The cache flush: the status register comes back as it was, the kernel's low
// RAM survives the isolated stores, the cache control register ends at
// 0x0001E988, the instruction count is the listing's, and a pending interrupt
// waits for the restore.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/generated/bios/kernel_services/rom_services.h"
#include "tests/support/hw_interrupts.h"

namespace cache_flush_test {

using namespace bios_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;

constexpr uint32_t kHandler = 0x80060000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("bios/kernel_services/cache_flush"); }

void fill_low_ram(HwHarness& h) {
  for (uint32_t a = 0; a < 0x1000u; a += 4) h.write32(a, 0x5A000000u | a);
}

TEST(RomCacheFlush, KeepsTheStatusAndLowRamAndLeavesTheCacheControlSet) {
  for (uint32_t sr : {0x00000401u, 0u, 0x40000000u}) {
    SCOPED_TRACE(sr);
    HwHarness h(all());
    fill_low_ram(h);
    h.cpu().cop0[PSX_COP0_SR] = sr;
    const HwRun run = h.call(kFlushCache);
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.cpu.cop0[PSX_COP0_SR], sr);
    EXPECT_EQ(h.cpu().read_word(0xFFFE0130u), 0x0001E988u);
    for (uint32_t a = 0; a < 0x1000u; a += 4) ASSERT_EQ(h.read32(a), 0x5A000000u | a) << std::hex << a;
    EXPECT_EQ(run.reg(t3), 0x1000u) << "t3 ends past the last line";
    EXPECT_EQ(run.reg(t0), sr) << "t0 holds the entry status";
  }
}

TEST(RomCacheFlush, ChargesTheListingsInstructions) {
  HwHarness h(all());
  h.call(kFlushCache);  // a first run warms up whatever a first dispatch does
  const HwRun run = h.call(kFlushCache);
  ASSERT_TRUE(run.completed);
  // 336 instruction steps; the stores are not timed beyond their instruction.
  EXPECT_GE(run.cycles, 336u);
  EXPECT_LT(run.cycles, 336u + 64u);
}

uint32_t s_handler_runs = 0, s_handler_sr = 0, s_handler_epc = 0;
void handler_fn(CPUState* c) {
  c->pc = 0;
  s_handler_runs++;
  s_handler_sr = c->cop0[PSX_COP0_SR];
  s_handler_epc = c->cop0[PSX_COP0_EPC];
  c->write_word(0x1F801070u, 0);
  rom_services::return_from_exception(c, c->cop0[PSX_COP0_EPC]);
}

TEST(RomCacheFlush, APendingInterruptIsTakenOnlyAfterTheStatusIsRestored) {
  HwHarnessOptions opt;
  opt.extra_rows = {{kHandler & 0x1FFFFFu, handler_fn}};
  HwHarness h(all(), opt);
  fill_low_ram(h);
  rom_services::install_vector(h, kHandler);
  s_handler_runs = 0;
  h.cpu().write_word(0x1F801074u, 1u);  // I_MASK: the vertical blank
  h.cpu().cop0[PSX_COP0_SR] = 0x401u;
  test_support::hw_raise_interrupt(test_support::kHwVblankLine);
  const HwRun run = h.call(kFlushCache);
  ASSERT_TRUE(run.completed);
  ASSERT_EQ(s_handler_runs, 1u);
  EXPECT_EQ(s_handler_epc, HwHarness::kSentinel) << "taken as the routine returns";
  EXPECT_EQ(s_handler_sr & 0x00010000u, 0u) << "never while the cache is isolated";
  // The vector words were written before the call: the isolated stores did not reach them either.
  for (uint32_t a = 0x100; a < 0x1000u; a += 4) ASSERT_EQ(h.read32(a), 0x5A000000u | a) << std::hex << a;
}

TEST(RomCacheFlush, RestartsAtEverySafePointEndTheSame) {
  HwHarness h(all());
  fill_low_ram(h);
  h.cpu().cop0[PSX_COP0_SR] = 0x401u;
  const auto rep = h.call_restarting(kFlushCache);
  EXPECT_GE(rep.restarts, 32u);
  for (const std::string& d : rep.differences) ADD_FAILURE() << d;
}

}  // namespace cache_flush_test
