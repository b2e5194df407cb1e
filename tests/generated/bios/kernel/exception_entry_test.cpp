// The exception entry, its chain walk and exit, the cause reader and the
// return from exception, on a thread block, a chain and an exit buffer the
// tests lay out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"

namespace exception_entry_test {

using namespace bios_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kProcTable = 0x9100u, kTcb = 0x9200u, kOther = 0x9400u, kChain = 0x9600u;
constexpr uint32_t kNodes = 0x9700u, kKernelStack = 0x8000F000u, kBuffer = kDefaultExitBuffer;
constexpr uint32_t kExceptionStack = 0x4B84u;  // word: the kernel's exception stack
constexpr uint32_t kFirst = 0x80070000u, kSecond = 0x80070100u, kEpc = 0x80030000u;

struct Kernel {
  Kernel() : h(test_support::hw_part("bios/kernel/exception_entry")) {
    h.write32(kProcessTable, kProcTable);
    h.write32(kProcTable, kTcb);
    for (uint32_t i = 0; i < 48; i++) {
      h.write32(kTcb + 4 * i, 0xA5A50000u + i);
      h.write32(kOther + 4 * i, 0x5A5A0000u + i);
    }
    h.write32(kKernelTableDirectory, kChain);
    for (uint32_t a = kChain; a < kChain + 32; a += 4) h.write32(a, 0);
    h.write32(kExceptionStack, kKernelStack);
    h.write32(kExitBuffer, kBuffer);
    h.write32(kBuffer, HwHarness::kSentinel);  // ra
    h.write32(kBuffer + 4, HwHarness::kStackTop);
    h.write32(kBuffer + 8, 0xF0F0u);
    for (uint32_t i = 0; i < 8; i++) h.write32(kBuffer + 12 + 4 * i, 0x5000u + i);
    h.write32(kBuffer + 44, 0x6000u);
  }
  void node(uint32_t slot, uint32_t n, uint32_t first, uint32_t second) {
    const uint32_t at = kNodes + 16 * n;
    h.write32(at, h.read32(kChain + 8 * slot));
    h.write32(at + 4, second);
    h.write32(at + 8, first);
    h.write32(kChain + 8 * slot, at);
  }
  HwHarness h;
};

// The entry saves the thread (reading the cause through its reader), walks
// the chain slot by slot and node by node (a second handler only after a
// nonzero first result, with it in a0) and leaves through the exit buffer
// with v0 = 1.
TEST(KernelExceptionEntry, SavesWalksTheChainAndLeavesThroughTheExitBuffer) {
  struct Case {
    const char* what;
    uint32_t cause, word, saved_pc;
  } cases[] = {
      {"interrupt", 0x400u, 0x00000000u, kEpc},
      {"interrupt at a GTE command", 0x400u, 0x4A180001u, kEpc + 4},
      {"interrupt at 0x4B", 0x400u, 0x4B000000u, kEpc + 4},
      {"system call at a GTE-looking word", 0x20u, 0x4A180001u, kEpc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Kernel k;
    k.h.write32(kEpc, c.word);
    k.node(1, 0, kFirst, kSecond);  // slot 1: walked after slot 0
    k.node(0, 1, kFirst, 0);
    k.node(0, 2, 0, kSecond);       // no first handler: passed over
    k.node(0, 3, kSecond, kFirst);  // first result 0: no second call
    int firsts = 0;
    k.h.stub(kFirst, [&firsts](CPUState& s) { s.gpr[v0] = 0x40u + static_cast<uint32_t>(firsts++); });
    k.h.stub(kSecond, 0);
    CPUState& cpu = k.h.cpu();
    cpu.cop0[PSX_COP0_CAUSE] = c.cause;
    cpu.cop0[PSX_COP0_EPC] = kEpc;
    cpu.cop0[PSX_COP0_SR] = 0x40000404u;
    cpu.hi = 0x1111u;
    cpu.lo = 0x2222u;
    for (unsigned r = 1; r < 32; r++)
      if (r != k0 && r != sp && r != ra) cpu.gpr[r] = 0x100u * r;
    const HwRun run = k.h.call(kExceptionEntry, {0x400u, 0x500u, 0x600u, 0x700u});
    ASSERT_TRUE(run.completed);
    // the save
    EXPECT_EQ(k.h.read32(kTcb + 136), c.saved_pc);
    EXPECT_EQ(k.h.read32(kTcb + 12), 0x100u);  // at
    EXPECT_EQ(k.h.read32(kTcb + 16), 0x200u);  // v0 as interrupted
    EXPECT_EQ(k.h.read32(kTcb + 24), 0x400u);  // a0
    EXPECT_EQ(k.h.read32(kTcb + 72), 0x1000u);  // s0
    EXPECT_EQ(k.h.read32(kTcb + 124), HwHarness::kStackTop);  // sp
    EXPECT_EQ(k.h.read32(kTcb + 132), HwHarness::kSentinel);  // ra
    EXPECT_EQ(k.h.read32(kTcb + 116), 0x1B00u);  // k1
    EXPECT_EQ(k.h.read32(kTcb + 112), 0xA5A50000u + 28);  // k0's word untouched
    EXPECT_EQ(k.h.read32(kTcb + 148), 0x40000404u);
    EXPECT_EQ(k.h.read32(kTcb + 152), c.cause);
    EXPECT_EQ(k.h.read32(kTcb + 140), 0x1111u);
    EXPECT_EQ(k.h.read32(kTcb + 144), 0x2222u);
    // the cause reader, then the walk: slot 0 (node 3, its first handler only
    // as its result is... the stub's count), node 2 passed over, node 1; then
    // slot 1's node 0
    std::vector<uint32_t> targets;
    for (const auto& call : run.calls) targets.push_back(call.target);
    // node 3: first = kSecond (result 0: no second); node 1: kFirst (0x40), no
    // second handler; node 0: kFirst (0x41), then kSecond with a0 = 0x41
    EXPECT_EQ(targets, (std::vector<uint32_t>{kCauseReader, kSecond, kFirst, kFirst, kSecond}));
    ASSERT_EQ(run.calls.size(), 5u);
    EXPECT_EQ(run.calls[0].sp, HwHarness::kStackTop);  // the reader: still on the thread's stack
    EXPECT_EQ(run.calls[4].a[0], 0x41u);
    EXPECT_EQ(run.calls[1].sp, kKernelStack);
    // the exit
    EXPECT_EQ(run.reg(v0), 1u);
    EXPECT_EQ(run.reg(s0), 0x5000u);
    EXPECT_EQ(run.reg(s7), 0x5007u);
    EXPECT_EQ(run.reg(gp), 0x6000u);
    EXPECT_EQ(run.reg(fp), 0xF0F0u);
    EXPECT_EQ(run.reg(sp), HwHarness::kStackTop);
  }
}

TEST(KernelExceptionEntry, TheWalkRestartsEndTheSame) {
  Kernel k;
  k.node(0, 0, kFirst, kSecond);
  k.node(2, 1, kFirst, kSecond);
  k.h.stub(kFirst, 1);
  k.h.stub(kSecond, 0);
  k.h.cpu().cop0[PSX_COP0_CAUSE] = 0x400u;
  k.h.cpu().cop0[PSX_COP0_EPC] = kEpc;
  const auto rep = k.h.call_restarting(kExceptionEntry);
  EXPECT_GT(rep.restarts, 6u);
  for (const std::string& d : rep.differences) ADD_FAILURE() << d;
}

TEST(KernelExceptionEntry, TheCauseReaderGivesCauseAndEpc) {
  Kernel k;
  k.h.cpu().cop0[PSX_COP0_CAUSE] = 0x424u;
  k.h.cpu().cop0[PSX_COP0_EPC] = 0x80012344u;
  const HwRun run = k.h.call(kCauseReader);
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.reg(v0), 0x424u);
  EXPECT_EQ(run.reg(v1), 0x80012344u);
}

// The return restores the thread the process table names at that moment.
TEST(KernelExceptionEntry, TheReturnRestoresTheNamedThreadWithRfe) {
  for (bool switched : {false, true}) {
    SCOPED_TRACE(switched ? "after a thread change" : "the same thread");
    Kernel k;
    const uint32_t block = switched ? kOther : kTcb;
    if (switched) k.h.write32(kProcTable, kOther);
    k.h.write32(block + 136, HwHarness::kSentinel);  // saved PC
    k.h.write32(block + 148, 0x40000414u);           // saved status: IEp, KUp... and bits 4-5
    k.h.write32(block + 124, HwHarness::kStackTop);  // sp
    k.h.write32(block + 140, 0x3333u);
    k.h.write32(block + 144, 0x4444u);
    const HwRun run = k.h.call(kExceptionReturn);
    ASSERT_TRUE(run.completed);
    const uint32_t base = switched ? 0x5A5A0000u : 0xA5A50000u;
    EXPECT_EQ(run.reg(at), base + 3);
    EXPECT_EQ(run.reg(v0), base + 4);
    EXPECT_EQ(run.reg(s0), base + 18);
    EXPECT_EQ(run.reg(k1), base + 29);  // last
    EXPECT_EQ(run.reg(k0), HwHarness::kSentinel);  // the saved PC
    EXPECT_EQ(run.cpu.hi, 0x3333u);
    EXPECT_EQ(run.cpu.lo, 0x4444u);
    EXPECT_EQ(run.cpu.cop0[PSX_COP0_SR], 0x40000415u);  // popped: bits 0-3 from 2-5, 4-5 kept
  }
}

}  // namespace exception_entry_test
