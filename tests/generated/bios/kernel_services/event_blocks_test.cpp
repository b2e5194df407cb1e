// The event control blocks: the table set-up (with its heap call and its
// failure), open over a partly used table, the status calls with handles
// whose tag is ignored, test and wait, a wait that an interrupt handler ends,
// and restarts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/generated/bios/kernel_services/rom_services.h"
#include "tests/support/hw_interrupts.h"

namespace event_blocks_test {

using namespace bios_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;

constexpr uint32_t kTable = 0x9800u;
constexpr uint32_t kHandler = 0x80060000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("bios/kernel_services/event_blocks"); }

// A table of `statuses.size()` blocks at kTable; every other word a pattern.
struct Events {
  explicit Events(const std::vector<uint32_t>& statuses, HwHarnessOptions opt = {}) : h(all(), std::move(opt)) {
    h.write32(kEventTable, kTable);
    h.write32(kEventTableSize, 28u * static_cast<uint32_t>(statuses.size()));
    for (uint32_t i = 0; i < 28u * 20u; i += 4) h.write32(kTable + i, 0xA5A50000u + i);
    for (size_t i = 0; i < statuses.size(); i++) h.write32(status_addr(static_cast<uint32_t>(i)), statuses[i]);
  }
  static uint32_t status_addr(uint32_t i) { return kTable + 28u * i + 4; }
  uint32_t status(uint32_t i) { return h.read32(status_addr(i)); }
  HwHarness h;
};

TEST(RomEventBlocks, SetUpAllocatesTheTableAndFreesEveryBlock) {
  Events e({});
  constexpr uint32_t kNew = 0xA000u;
  for (uint32_t i = 0; i < 20 * 28; i += 4) e.h.write32(kNew + i, 0xFFFFFFFFu);
  e.h.stub(kFormattedPrint, 0);
  e.h.stub(kB0CallVector, kNew);
  const HwRun run = e.h.call(kEventTableSetup, {16});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 448u);
  EXPECT_EQ(e.h.read32(kEventTable), kNew);
  EXPECT_EQ(e.h.read32(kEventTableSize), 448u);
  for (uint32_t i = 0; i < 17; i++) {
    // Only the status words of the 16 blocks; the rest as the heap gave it.
    EXPECT_EQ(e.h.read32(kNew + 28 * i + 4), i < 16 ? 0u : 0xFFFFFFFFu) << "block " << i;
    EXPECT_EQ(e.h.read32(kNew + 28 * i), 0xFFFFFFFFu) << "block " << i;
  }
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].target, kFormattedPrint);
  EXPECT_EQ(run.calls[0].a[0], 0xBFC09810u);
  EXPECT_EQ(run.calls[0].a[1], 16u);
  EXPECT_EQ(run.calls[1].target, kB0CallVector);
  EXPECT_EQ(run.calls[1].gpr[t1], 0u) << "B0 call 0x00";
  EXPECT_EQ(run.calls[1].a[0], 448u);
  EXPECT_EQ(run.calls[1].ra, 0xBFC055B4u);
}

TEST(RomEventBlocks, SetUpWithoutHeapRoomReturnsZeroAndKeepsTheOldTable) {
  Events e({0x2000u, 0x1000u});
  e.h.stub(kFormattedPrint, 0);
  e.h.stub(kB0CallVector, 0);
  const HwRun run = e.h.call(kEventTableSetup, {8});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(e.h.read32(kEventTable), kTable);
  EXPECT_EQ(e.h.read32(kEventTableSize), 56u);
  EXPECT_EQ(e.status(0), 0x2000u);
  EXPECT_EQ(e.status(1), 0x1000u);
}

TEST(RomEventBlocks, OpenTakesTheFirstFreeBlock) {
  struct Case {
    std::vector<uint32_t> statuses;
    uint32_t want;
  };
  const Case cases[] = {
      {{0x1000u, 0x4000u, 0, 0}, 0xF1000002u},
      {{0, 0x2000u}, 0xF1000000u},
      {{0x2000u, 0x1000u, 0x2000u, 0}, 0xF1000003u},
      {{0x2000u, 0x1000u, 0x4000u}, 0xFFFFFFFFu},  // all in use
      {{}, 0xFFFFFFFFu},                          // an empty table
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    Events e(c.statuses);
    std::vector<uint32_t> before;
    for (uint32_t i = 0; i < 28u * 5u; i += 4) before.push_back(e.h.read32(kTable + i));
    const HwRun search = e.h.call(kFindFreeEvent);
    ASSERT_TRUE(search.completed);
    EXPECT_EQ(search.reg(v0), c.want == 0xFFFFFFFFu ? c.want : (c.want & 0xFFFFu));
    const HwRun run = e.h.call(kOpenEvent, {0xF0000003u, 0x20u, 0x2000u, kHandler});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.want);
    // The search is open's own call.
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, kFindFreeEvent);
    for (uint32_t i = 0; i < 28u * 5u; i += 4) {
      const uint32_t block = i / 28, off = i % 28;
      uint32_t want = before[i / 4];
      if (c.want != 0xFFFFFFFFu && block == (c.want & 0xFFFFu)) {
        const uint32_t fields[] = {0xF0000003u, 0x1000u, 0x20u, 0x2000u, kHandler};
        if (off < 20) want = fields[off / 4];
      }
      EXPECT_EQ(e.h.read32(kTable + i), want) << "block " << block << " +" << off;
    }
  }
}

TEST(RomEventBlocks, StatusCallsUseOnlyTheLowHalfOfTheHandle) {
  struct Case {
    const char* what;
    uint32_t entry, handle, before, after, result;
  };
  const Case cases[] = {
      {"enable disabled", kEnableEvent, 0xF1000003u, 0x1000u, 0x2000u, 1},
      {"enable ready", kEnableEvent, 0xF1010003u, 0x4000u, 0x2000u, 1},
      {"enable free", kEnableEvent, 0x00000003u, 0, 0, 1},
      {"disable enabled", kDisableEvent, 0xF1000003u, 0x2000u, 0x1000u, 1},
      {"disable ready", kDisableEvent, 0xFFFF0003u, 0x4000u, 0x1000u, 1},
      {"disable free", kDisableEvent, 0xF1000003u, 0, 0, 1},
      {"close ready", kCloseEvent, 0xF1010003u, 0x4000u, 0, 1},
      {"close free", kCloseEvent, 0xF1000003u, 0, 0, 1},
      {"test ready", kTestEvent, 0xF1010003u, 0x4000u, 0x2000u, 1},
      {"test enabled", kTestEvent, 0xF1000003u, 0x2000u, 0x2000u, 0},
      {"test disabled", kTestEvent, 0xF1000003u, 0x1000u, 0x1000u, 0},
      {"wait ready", kWaitEvent, 0xF1010003u, 0x4000u, 0x2000u, 1},
      {"wait disabled", kWaitEvent, 0xF1000003u, 0x1000u, 0x1000u, 0},
      {"wait free", kWaitEvent, 0xF1000003u, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Events e({0x2000u, 0x2000u, 0x2000u, c.before, 0x2000u});
    const HwRun run = e.h.call(c.entry, {c.handle});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(e.status(3), c.after);
    for (uint32_t i : {0u, 1u, 2u, 4u}) EXPECT_EQ(e.status(i), 0x2000u) << "block " << i;
    EXPECT_EQ(e.h.read32(kTable + 28 * 3), 0xA5A50000u + 28 * 3) << "class untouched";
  }
}

TEST(RomEventBlocks, ATestConsumesOneDelivery) {
  Events e({0x4000u});
  EXPECT_EQ(e.h.call(kTestEvent, {0xF1000000u}).reg(v0), 1u);
  EXPECT_EQ(e.h.call(kTestEvent, {0xF1000000u}).reg(v0), 0u);
  EXPECT_EQ(e.status(0), 0x2000u);
}

// An enabled block: the wait polls until the interrupt handler (which only
// marks it ready at its third delivery, acknowledging then) delivers the event.
uint32_t s_handler_runs = 0;
void handler_fn(CPUState* c) {
  c->pc = 0;
  if (++s_handler_runs == 3) {
    c->write_word(Events::status_addr(1), 0x4000u);
    c->write_word(0x1F801070u, 0);
  }
  rom_services::return_from_exception(c, c->cop0[PSX_COP0_EPC]);
}

TEST(RomEventBlocks, AWaitEndsWhenAnInterruptHandlerDeliversTheEvent) {
  HwHarnessOptions opt;
  opt.extra_rows = {{kHandler & 0x1FFFFFu, handler_fn}};
  Events e({0x2000u, 0x2000u}, opt);
  rom_services::install_vector(e.h, kHandler);
  s_handler_runs = 0;
  e.h.cpu().write_word(0x1F801074u, 1u);  // I_MASK: the vertical blank
  e.h.cpu().cop0[PSX_COP0_SR] = 0x401u;
  test_support::hw_raise_interrupt(test_support::kHwVblankLine);
  const HwRun run = e.h.call(kWaitEvent, {0xF1000001u});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(s_handler_runs, 3u);
  EXPECT_EQ(run.reg(v0), 1u);
  EXPECT_EQ(e.status(1), 0x2000u) << "consumed";
  EXPECT_EQ(e.status(0), 0x2000u);
  EXPECT_GE(run.safe_points, 3u);
}

TEST(RomEventBlocks, RestartsAtEverySafePointEndTheSame) {
  struct Case {
    uint32_t entry;
    std::vector<uint32_t> args;
  };
  const Case cases[] = {{kEventTableSetup, {5}},
                        {kFindFreeEvent, {}},
                        {kOpenEvent, {1, 2, 3, 4}},
                        {kEnableEvent, {0xF1000002u}},
                        {kDisableEvent, {0xF1000001u}},
                        {kTestEvent, {0xF1000003u}},
                        {kWaitEvent, {0xF1000003u}},
                        {kWaitEvent, {0xF1000001u}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    Events e({0x2000u, 0x1000u, 0, 0x4000u});
    e.h.stub(kFormattedPrint, 0);
    e.h.stub(kB0CallVector, 0xA000u);
    std::initializer_list<uint32_t> none{};
    const auto rep = c.args.size() == 4   ? e.h.call_restarting(c.entry, {c.args[0], c.args[1], c.args[2], c.args[3]})
                     : c.args.size() == 1 ? e.h.call_restarting(c.entry, {c.args[0]})
                                          : e.h.call_restarting(c.entry, none);
    EXPECT_GT(rep.restarts, 0u);
    for (const std::string& d : rep.differences) ADD_FAILURE() << d;
  }
}

}  // namespace event_blocks_test
