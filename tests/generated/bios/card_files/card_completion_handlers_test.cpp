// The card transfer completion handlers on the harness, with the image's
// state table in the synthetic ROM and a kernel behind the B0 calls: an
// asynchronous read and write carried on sector by sector to their events,
// the remap of a sector, a card request's end, refused starts, states out of
// the table's range, the three abort handlers with and without an operation
// under way, and the stop piece's prints.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/bios/card_files/card_operation_layout.h"
#include "generated/bios/symbols.h"
#include "tests/generated/bios/card_files/card_kernel.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_machine.h"

namespace card_completion_handlers_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace test_support;
namespace co = card_operation;
using card_kernel::Event;
using card_kernel::Kernel;

constexpr uint32_t kFcb = 0x80120000u, kBuffer = 0x80121000u, kFileClass = 0xF0001234u;

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> f = hw_part("bios/card_files/card_completion_handlers");
  for (const char* t : {"bios/card_files/card_events", "bios/card_files/card_information_async"})
    for (const HwFunction* g : hw_part(t)) f.push_back(g);
  return f;
}

// An operation under way on `port`: its record and its file control block.
void operation(HwHarness& h, uint32_t port, uint32_t state, uint32_t left, uint32_t file_sector) {
  h.write32(co::op_state(port), state);
  h.write32(co::op_fcb(port), kFcb);
  h.write32(co::op_buffer(port), kBuffer);
  h.write32(co::op_left(port), left);
  h.write32(co::op_file_sector(port), file_sector);
  h.write32(co::op_card_sector(port), 0x999);
  h.write32(kFcb + 16, file_sector * 128);
  h.write32(kFcb + 36, 3);
  h.write32(kFcb + 40, kFileClass);
}

// The mapping: entry 3's chain as consecutive card sectors; sector 300 has
// the spare 38.
void mapping(HwHarness& h, std::vector<uint32_t>* mapped) {
  h.stub(kCardFileSector, [mapped](CPUState& c) {
    mapped->push_back(c.gpr[a2]);
    c.gpr[v0] = c.gpr[a2] == 44 ? 300u : (c.gpr[a1] + 1) * 64 + c.gpr[a2];
  });
  h.stub(kCardRemapLookup, [](CPUState& c) { c.gpr[v0] = c.gpr[a1] == 300 ? 38u : 0xFFFFFFFFu; });
}

TEST(CardCompletion, AsynchronousReadGoesOnSectorBySectorToItsEvents) {
  for (uint32_t port : {0u, 1u}) {
    SCOPED_TRACE(port);
    HwHarness h(all(), card_kernel::state_table_options());
    Kernel k(h);
    k.channel = port * 16;
    std::vector<uint32_t> mapped;
    mapping(h, &mapped);
    operation(h, port, co::kAsyncRead, 3, 42);
    for (uint32_t n = 1; n <= 3; n++) {
      SCOPED_TRACE(n);
      const HwRun run = h.call(kCardTransferFinished);
      ASSERT_TRUE(run.completed) << run.missing;
      EXPECT_TRUE(run.kept.empty());
      EXPECT_EQ(h.read32(kCardOpDone), 1u);
      EXPECT_EQ(h.read32(co::op_left(port)), 3 - n);
    }
    // Sectors 43 (256 + 43) and 44 (300, remapped to 38) were started.
    ASSERT_EQ(k.requests.size(), 2u);
    EXPECT_EQ(k.requests[0].call, co::kReadSector);
    EXPECT_EQ(k.requests[0].channel, port * 16);
    EXPECT_EQ(k.requests[0].sector, 256u + 43);
    EXPECT_EQ(k.requests[0].buffer, kBuffer + 128);
    EXPECT_EQ(k.requests[1].sector, 38u);
    EXPECT_EQ(k.requests[1].buffer, kBuffer + 256);
    EXPECT_EQ(mapped, (std::vector<uint32_t>{43, 44}));
    EXPECT_EQ(h.read32(kFcb + 16), 44u * 128);  // the last completion adds nothing
    EXPECT_EQ(h.read32(co::op_state(port)), 0u);
    EXPECT_EQ(k.events, (std::vector<Event>{{co::kSoftwareClass, 4}, {kFileClass, 4}}));
    EXPECT_EQ(h.read32(co::op_state(1 - port)), 0u);
  }
}

TEST(CardCompletion, AsynchronousWriteEndsWithTheClosingRequest) {
  HwHarness h(all(), card_kernel::state_table_options());
  Kernel k(h);
  k.channel = 0x10;
  std::vector<uint32_t> mapped;
  mapping(h, &mapped);
  std::vector<uint32_t> probes;
  h.stub(kCardProbe, [&](CPUState& c) {
    probes.push_back(c.gpr[a0]);
    c.write_word(co::op_state(1), co::kRequest);
    c.gpr[v0] = 1;
  });
  operation(h, 1, co::kAsyncWrite, 2, 10);
  HwRun run = h.call(kCardTransferFinished);  // the first sector written: the second started
  ASSERT_TRUE(run.completed) << run.missing;
  ASSERT_EQ(k.requests.size(), 1u);
  EXPECT_EQ(k.requests[0].call, co::kWriteSector);
  EXPECT_EQ(k.requests[0].sector, 256u + 11);
  EXPECT_EQ(h.read32(co::op_card_sector(1)), 256u + 11);
  EXPECT_EQ(h.read32(kFcb + 16), 11u * 128);
  EXPECT_EQ(h.read32(co::op_state(1)), co::kAsyncWrite);

  run = h.call(kCardTransferFinished);  // the last one: the closing request
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(probes, (std::vector<uint32_t>{0x10}));
  EXPECT_EQ(h.read32(kCardOpDone), 0u);
  EXPECT_EQ(h.read32(co::op_state(1)), co::kClosingRequest);
  EXPECT_TRUE(k.events.empty());

  run = h.call(kCardTransferFinished);  // the request ended
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(k.events, (std::vector<Event>{{kFileClass, 4}, {co::kSoftwareClass, 4}}));
  EXPECT_EQ(h.read32(kFcb + 16), 12u * 128);
  EXPECT_EQ(h.read32(co::op_state(1)), 0u);
  EXPECT_EQ(h.read32(kCardOpDone), 1u);
}

TEST(CardCompletion, RefusalsAndStrayStatesEndThroughTheFailureExit) {
  struct Case {
    const char* name;
    uint32_t state, left;
    bool refuse_sector, refuse_probe;
    uint32_t state_after, done_after;
  } cases[] = {
      {"read start refused", co::kAsyncRead, 2, true, false, 0, 0},
      {"write start refused", co::kAsyncWrite, 2, true, false, 0, 0},
      {"state 9", 9, 2, false, false, 0, 0},
      {"state -1", 0xFFFFFFFFu, 2, false, false, 0, 0},
      {"closing request refused", co::kAsyncWrite, 1, false, true, co::kClosingRequest, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all(), card_kernel::state_table_options());
    Kernel k(h);
    std::vector<uint32_t> mapped;
    mapping(h, &mapped);
    h.stub(kCardProbe, [&](CPUState& cpu) { cpu.gpr[v0] = c.refuse_probe ? 0u : 1u; });
    if (c.refuse_sector) k.refuse.insert(256 + 6);
    operation(h, 0, c.state, c.left, 5);
    const HwRun run = h.call(kCardTransferFinished);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(h.read32(co::result_flag(0)), 1u);
    EXPECT_EQ(h.read32(kCardOpDone), c.done_after);
    EXPECT_EQ(h.read32(co::op_state(0)), c.state_after);
    EXPECT_EQ(k.events, (std::vector<Event>{{co::kSoftwareClass, co::kSpecFailed}}));
  }
}

TEST(CardCompletion, RequestAndSynchronousTransfersKeepTheCompletionWord) {
  struct Case {
    uint32_t state;
    std::vector<Event> events;
  } cases[] = {{co::kIdle, {}}, {co::kRequest, {{co::kSoftwareClass, 4}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    HwHarness h(all(), card_kernel::state_table_options());
    Kernel k(h);
    k.channel = 0x10;
    h.write32(co::op_state(1), c.state);
    h.write32(co::load_phase(1), 5);
    const HwRun run = h.call(kCardTransferFinished);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(h.read32(kCardOpDone), 1u);
    EXPECT_EQ(h.read32(co::op_state(1)), 0u);
    EXPECT_EQ(h.read32(co::load_phase(1)), c.state ? 0u : 5u);
    EXPECT_EQ(k.events, c.events);
  }
  HwHarness h(all(), card_kernel::state_table_options());
  Kernel k(h);
  h.write32(co::op_state(0), co::kRequest);
  const auto report = h.call_restarting(kCardTransferFinished);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CardAbortHandlers, SetTheirFlagAndEndOnlyAnOperationUnderWay) {
  struct Case {
    uint32_t entry, flag, spec;
  } cases[] = {{kCardTransferFailed, 0, co::kSpecFailed},
               {kCardTransferTimedOut, 1, co::kSpecTimedOut},
               {kCardNewCard, 2, co::kSpecNewCard}};
  for (const Case& c : cases) {
    for (uint32_t state : {0u, 2u}) {
      SCOPED_TRACE(c.entry);
      SCOPED_TRACE(state);
      HwHarness h(all(), card_kernel::state_table_options());
      Kernel k(h);
      k.channel = 0x10;
      h.write32(co::op_state(1), state);
      h.write32(co::op_state(0), 3);
      h.write32(kCardOpDone, 1);
      const HwRun run = h.call(c.entry);
      ASSERT_TRUE(run.completed) << run.missing;
      EXPECT_TRUE(run.kept.empty());
      for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(h.read32(co::result_flag(i)), i == c.flag ? 1u : 0u) << i;
      EXPECT_EQ(h.read32(kCardOpDone), 1u);
      EXPECT_EQ(h.read32(co::op_state(1)), 0u);
      EXPECT_EQ(h.read32(co::op_state(0)), 3u);
      if (state == 0) {
        EXPECT_TRUE(k.events.empty());
        EXPECT_EQ(run.reg(v0), 0u);
      } else {
        EXPECT_EQ(k.events, (std::vector<Event>{{co::kSoftwareClass, c.spec}}));
      }
    }
  }
  HwHarness h(all(), card_kernel::state_table_options());
  Kernel k(h);
  h.write32(co::op_state(0), 2);
  const auto report = h.call_restarting(kCardTransferTimedOut);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CardCompletion, StopPiecePrintsTwiceAndSpins) {
  uint32_t loops = 0;
  HwHarnessOptions o = card_kernel::state_table_options();
  // The loop never ends by itself: after some passes the test leaves it.
  o.on_safe_point = [&](uint32_t, uint32_t pc) {
    if (pc == 0xBFC01568u && ++loops == 5) test_support::hw_resume_at(HwHarness::kSentinel);
  };
  HwHarness h(all(), o);
  Kernel k(h);
  h.stub(kDebugPrint, 0);
  h.write32(co::op_state(0), 8);
  const HwRun run = h.call(kCardTransferFinished);
  std::vector<HwStubCall> prints;
  for (const HwStubCall& c : run.calls)
    if (c.target == kDebugPrint) prints.push_back(c);
  ASSERT_EQ(prints.size(), 2u);
  EXPECT_EQ(prints[0].a[0], 0xBFC09638u);
  EXPECT_EQ(prints[0].a[1], 0xBFC09620u);
  EXPECT_EQ(prints[0].a[2], 5u);
  EXPECT_EQ(prints[1].a[0], 0xBFC09670u);
  EXPECT_GE(loops, 5u);
  ASSERT_FALSE(run.io_writes.empty());
  EXPECT_EQ(run.io_writes.back().addr & 0x1FFFFFFFu, co::kDebugBreak);
  EXPECT_EQ(run.io_writes.back().value, 0u);
  EXPECT_EQ(run.io_writes.back().width, 1u);
}

}  // namespace card_completion_handlers_test
