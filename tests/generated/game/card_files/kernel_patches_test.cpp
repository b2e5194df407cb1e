// The kernel patches: each asks for its call table, writes its words at the
// offsets from the routine it finds there and flushes; the critical sections
// each leaves or keeps; the hook copies; the relocatable routines; the card
// service stubs. The one-word patch is kept interpreted and tested here from a
// copy of its declaration that may run natively.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "generated/bios/symbols.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace kernel_patches_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;

constexpr uint32_t kB0Table = 0x00001000u, kC0Table = 0x00001200u;
constexpr uint32_t kE = 0x00003000u;  // B0 call 0x5B's routine
constexpr uint32_t kH = 0x00005000u;  // the exception handler
constexpr uint32_t kHookArea = 0x0000DF80u, kHookResume = 0x0000DFFCu;
constexpr uint32_t kCardSavedRa = 0x800E84B0u;

// The one-word patch runs from the player's bytes in the game; here a copy of
// its declaration without that flag lets the harness run it natively.
std::vector<const HwFunction*> all() { return test_support::hw_part_native("game/card_files/kernel_patches"); }

std::vector<uint32_t> targets(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const auto& c : run.calls) out.push_back(c.target);
  return out;
}

// The kernel's two tables and a record of what the flush saw.
struct Kernel {
  std::unique_ptr<HwHarness> h;
  std::shared_ptr<std::vector<uint32_t>> at_flush = std::make_shared<std::vector<uint32_t>>();
  explicit Kernel(uint32_t watch = 0, HwHarnessOptions options = {}) {
    h = std::make_unique<HwHarness>(all(), std::move(options));
    h->write32(kB0Table + 0x16C, kE);
    h->write32(kC0Table + 0x18, kH);
    h->stub(kB0CallVector, [](CPUState& c) { c.gpr[v0] = c.gpr[t1] == 0x57 ? kB0Table : kC0Table; });
    HwHarness* hp = h.get();
    auto seen = at_flush;
    h->stub(kA0Call44, [hp, seen, watch](CPUState&) { seen->push_back(hp->read32(watch)); });
    h->stub(kEnterCritical, 1);
    h->stub(kExitCritical, 0);
  }
};

TEST(CardKernelPatches, TheZeroPatchesWriteTheirWordsAndNoMore) {
  struct Case {
    uint32_t entry, first, words;
    bool leaves;
  } cases[] = {{kPatchPadSlots, kE + 0x594, 11, false}, {kPatchPadZeros, kE + 0x62C, 9, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    Kernel k;
    for (uint32_t a = c.first - 8; a < c.first + 4 * c.words + 8; a += 4) k.h->write32(a, 0xCCCCCCCCu);
    const HwRun run = k.h->call(c.entry);
    ASSERT_TRUE(run.completed) << run.missing;
    std::vector<uint32_t> want = {kEnterCritical, kB0CallVector, kA0Call44};
    if (c.leaves) want.push_back(kExitCritical);
    EXPECT_EQ(targets(run), want);  // the patches of the slots leave the section to their callers
    EXPECT_EQ(run.calls[1].gpr[t1], 0x57u);
    EXPECT_EQ(run.calls[1].gpr[t2], kB0CallVector);
    for (uint32_t a = c.first - 8; a < c.first + 4 * c.words + 8; a += 4)
      EXPECT_EQ(k.h->read32(a), a >= c.first && a < c.first + 4 * c.words ? 0u : 0xCCCCCCCCu) << std::hex << a;
    const auto report = k.h->call_restarting(c.entry);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
  Kernel k;
  k.h->call(kPatchPadSlots);
  EXPECT_EQ(k.h->read32(kKernelRoutineSlot1), kE + 0x884);
  EXPECT_EQ(k.h->read32(kKernelRoutineSlot2), kE + 0x894);
  EXPECT_EQ(k.h->read32(0x800E8490u), HwHarness::kSentinel);  // its return address, kept in its own word
}

TEST(CardKernelPatches, TheOneWordPatchStoresBeforeItsFlushWithoutACriticalSection) {
  Kernel k(kE + 0x1988);
  k.h->write32(kE + 0x1988, 0xCCCCCCCCu);
  k.h->write32(kE + 0x198C, 0xCCCCCCCCu);
  const HwRun run = k.h->call(kPatchCardWord);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(targets(run), (std::vector<uint32_t>{kB0CallVector, kA0Call44}));
  EXPECT_EQ(*k.at_flush, (std::vector<uint32_t>{0u}));
  EXPECT_EQ(k.h->read32(kE + 0x198C), 0xCCCCCCCCu);
  EXPECT_EQ(k.h->read32(kCardSavedRa), HwHarness::kSentinel);
  // In the game it is kept out of native code.
  bool declared_kept = false;
  for (const HwFunction* f : test_support::hw_part("game/card_files/kernel_patches"))
    declared_kept |= f->entry == kPatchCardWord && (f->flags & HW_KEEP_INTERPRETED);
  EXPECT_TRUE(declared_kept);
}

TEST(CardKernelPatches, TheCopiesLandWhereTheTablesPoint) {
  // The handler's words at +0x70 and +0x74: lui 0x0001 and a low half of 0x8000,
  // which is added unsigned.
  constexpr uint32_t kA = 0x00018000u;
  struct Case {
    uint32_t entry, src, words, dst;
    bool leaves;
  } cases[] = {{kPatchHandlerHook, kHandlerHookJump, 5, kA + 0x28, false},
               {kPatchCardCopy, 0x8008DAECu, 5, kE + 0x9C8, false},
               {kPatchHandlerRestore, 0x8008DCB4u, 3, kH + 0x70, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    Kernel k(kHookResume);
    k.h->write32(kH + 0x70, 0x3C1A0001u);
    k.h->write32(kH + 0x74, 0x375A8000u);
    std::vector<uint32_t> src;
    for (uint32_t i = 0; i < c.words; i++) src.push_back(k.h->read32(c.src + 4 * i));
    k.h->write32(c.dst + 4 * c.words, 0xCCCCCCCCu);
    const HwRun run = k.h->call(c.entry);
    ASSERT_TRUE(run.completed) << run.missing;
    std::vector<uint32_t> want = {kEnterCritical, kB0CallVector, kA0Call44};
    if (c.leaves) want.push_back(kExitCritical);
    EXPECT_EQ(targets(run), want);
    for (uint32_t i = 0; i < c.words; i++) EXPECT_EQ(k.h->read32(c.dst + 4 * i), src[i]) << i;
    if (c.dst != kH + 0x70) {
      EXPECT_EQ(k.h->read32(c.dst + 4 * c.words), 0xCCCCCCCCu);
    }
    if (c.entry == kPatchHandlerHook) {
      EXPECT_EQ(run.calls[1].gpr[t1], 0x56u);
      EXPECT_EQ(*k.at_flush, (std::vector<uint32_t>{kA + 0x3C}));  // the resume word, before the flush
    }
    const auto report = k.h->call_restarting(c.entry);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
  // The hook copy: 28 words from the port hook to 0xDF80; the three after stay.
  Kernel k;
  std::vector<uint32_t> src;
  for (uint32_t i = 0; i < 28; i++) src.push_back(k.h->read32(kPortControlHook + 4 * i));
  for (uint32_t i = 28; i < 31; i++) k.h->write32(kHookArea + 4 * i, 0xCCCCCCCCu);
  const HwRun run = k.h->call(kCopyKernelHooks);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.calls.empty());
  for (uint32_t i = 0; i < 28; i++) EXPECT_EQ(k.h->read32(kHookArea + 4 * i), src[i]) << i;
  for (uint32_t i = 28; i < 31; i++) EXPECT_EQ(k.h->read32(kHookArea + 4 * i), 0xCCCCCCCCu) << i;
}

TEST(CardKernelPatches, ThePortControlHookSetsItsBitsAndDelaysFortyPasses) {
  constexpr uint32_t kBlock = 0x80110000u;
  Kernel k;
  k.h->write32(kBlock + 8, 0x01018888u);
  k.h->cpu().gpr[v0] = 0x0400;
  k.h->cpu().gpr[v1] = kBlock;
  k.h->cpu().gpr[ra] = HwHarness::kSentinel;
  const HwRun run = k.h->run_from(kPortControlHook);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(k.h->read32(kBlock + 8), 0x05138888u);  // kept bits, v0's and 0x12; the low half untouched
  EXPECT_EQ(run.reg(t0), 0u);
  EXPECT_GE(run.cycles, 80u);  // 40 passes of two instructions
}

TEST(CardKernelPatches, ThePortWaitHookReturnsOrWaitsThenResumesTheKernel) {
  constexpr uint32_t kBase = 0x80110000u, kResume = 0x80120000u;
  // The interrupt mask's bit 7 clear: straight back, nothing else read.
  {
    Kernel k;
    k.h->write32(kBase + 0x1074, 0xFFFFFF7Fu);
    k.h->cpu().gpr[v1] = kBase;
    k.h->cpu().gpr[ra] = HwHarness::kSentinel;
    const HwRun run = k.h->run_from(kPortWaitHook);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.calls.empty());
  }
  // Set: the status word is polled until its bit 7 clears; each pass costs its loop at least.
  uint64_t cycles[2] = {};
  const uint32_t passes[2] = {2, 10};
  for (int i = 0; i < 2; i++) {
    auto hp = std::make_shared<HwHarness*>(nullptr);
    HwHarnessOptions o;
    const uint32_t n = passes[i];
    o.on_loop_point = [hp, n](uint32_t pass) {
      if (pass == n) (*hp)->write32(kBase + 0x1044, 0);
    };
    Kernel k(0, o);
    *hp = k.h.get();
    k.h->write32(kBase + 0x1074, 0x80u);
    k.h->write32(kBase + 0x1044, 0x80u);
    k.h->write32(kHookResume, kResume);
    k.h->stub(kResume, 0);
    k.h->cpu().gpr[v1] = kBase;
    k.h->cpu().gpr[ra] = HwHarness::kSentinel;
    const HwRun run = k.h->run_from(kPortWaitHook);
    ASSERT_TRUE(run.completed) << run.missing;
    ASSERT_EQ(targets(run), (std::vector<uint32_t>{kResume}));
    EXPECT_EQ(run.loop_points, n);
    cycles[i] = run.cycles;
  }
  EXPECT_GE(cycles[1] - cycles[0], 8u * 5u);
  // The jump copied into the handler goes to the wait hook's uncached copy.
  Kernel k;
  k.h->stub(0xA000DFACu, 0);
  const HwRun run = k.h->call(kHandlerHookJump);
  ASSERT_EQ(targets(run), (std::vector<uint32_t>{0xA000DFACu}));
  EXPECT_EQ(run.calls[0].gpr[v0], 0xA000DFACu);
}

TEST(CardKernelPatches, TheCardServiceStubs) {
  struct Case {
    uint32_t stub, number;
  } cases[] = {{kB0Call4A, 0x4A}, {kB0Call4B, 0x4B}, {kB0Call4C, 0x4C}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stub);
    Kernel k;
    const HwRun run = k.h->call(c.stub, {7, 8, 9, 10});
    ASSERT_TRUE(run.completed) << run.missing;
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].gpr[t1], c.number);
    EXPECT_EQ(run.calls[0].ra, HwHarness::kSentinel);
    for (unsigned i = 0; i < 4; i++) EXPECT_EQ(run.calls[0].a[i], 7u + i);
  }
}

TEST(CardKernelPatches, TheCopiesAndHooksSurviveRestarts) {
  Kernel k;
  auto report = k.h->call_restarting(kCopyKernelHooks);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  k.h->write32(0x80110008u, 0);
  report = k.h->call_restarting(kPortControlHook);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace kernel_patches_test
