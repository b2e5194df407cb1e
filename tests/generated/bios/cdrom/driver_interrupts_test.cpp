// The CD-ROM driver at interrupt level on the harness (all four driver files,
// the image's tables, the controller scripted): the test routine's checks and
// acknowledges, the state machine of the five causes, the follow-up that ends
// the interrupt, and resumes at the points whose effects the kernel's copies
// spell out.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/generated/bios/cdrom/cdrom_driver_machine.h"

namespace driver_interrupts_test {

using namespace cdrom_driver_machine;

constexpr uint32_t kDestination = 0x80120000u;

// An interrupt whose handler ran to the epilogue: v0 = 1, the frame gone, the
// registers the chain walk relies on kept.
void expect_handled(const HwRun& run) {
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.reg(v0), 1u);
  EXPECT_EQ(run.reg(sp), HwHarness::kStackTop);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
}

TEST(CdDriverInterrupts, TheTestRoutineLooksAtTheLineThenAcknowledgesEachFlagGroup) {
  struct Case {
    const char* what;
    uint32_t mask, status, flags;
    uint32_t result;
    std::vector<uint8_t> acknowledges;
    uint32_t word0;  // guest word 0 after the four stores that follow an acknowledge
  } cases[] = {
      {"line not enabled", 0, kCdLine, 3, 0, {}, 0x12345678u},
      {"line not pending", kCdLine, kDmaLine, 3, 0, {}, 0x12345678u},
      {"no cause", kCdLine, kCdLine, 0, 1, {}, 0x12345678u},
      {"cause 6", kCdLine, kCdLine, 6, 1, {7}, 0},
      {"cause 7", kCdLine, kCdLine, 7, 1, {7}, 0},
      {"only bits 3 and 4", kCdLine, kCdLine, 0x18, 1, {0x18}, 0},
      {"cause 3 and bits 3 and 4", kCdLine, kCdLine, 0x1B, 1, {7, 0x18}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Machine m;
    m.h.write32(kCdState, 0);  // an acknowledge of code 0 only returns
    m.h.write32(0, 0x12345678u);
    test_support::hw_set_interrupt_mask(c.mask);
    test_support::hw_set_interrupt_status(c.status);
    m.cd.flags = c.flags;
    m.cd.responses = {0x22};
    const HwRun run = m.h.call(kCdIrqTest);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(run.reg(sp), HwHarness::kStackTop);
    EXPECT_EQ(m.cd.acknowledges, c.acknowledges);
    EXPECT_EQ(m.h.read32(0), c.word0);
    EXPECT_TRUE(run.calls.empty());
    if (c.result) {
      EXPECT_EQ(m.h.read8(kCdIrqFlags), c.flags | 0xE0u);
    }
    EXPECT_EQ(test_support::hw_interrupt_status(), c.status);  // the line is the follow-up's to acknowledge
  }
}

struct StateCase {
  const char* what;
  uint32_t state, saved;
  std::vector<TableCall> events;
  uint32_t state_after, saved_after;
};

void run_cause(uint32_t cause, const StateCase& c, const std::vector<uint8_t>& responses,
               const std::function<void(Machine&)>& more = {}) {
  SCOPED_TRACE(c.what);
  Machine m;
  m.h.write32(kCdState, c.state);
  m.h.write32(kCdNextState, c.saved);
  if (more) more(m);
  const HwRun run = m.interrupt(cause, responses);
  expect_handled(run);
  EXPECT_EQ(b0_calls(run), c.events);
  EXPECT_EQ(m.h.read32(kCdState), c.state_after);
  EXPECT_EQ(m.h.read32(kCdNextState), c.saved_after);
}

TEST(CdDriverInterrupts, DataReadyDeliversOrTransfersAndChangesNoCode) {
  const StateCase cases[] = {
      {"idle", kIdle, kIdle, deliveries({0x200u}), kIdle, kIdle},
      {"read without transfer 0xE6", 0xE6, kIdle, deliveries({0x40u}), 0xE6, kIdle},
      {"read without transfer 0xEB", 0xEB, kIdle, deliveries({0x40u}), 0xEB, kIdle},
      {"a seek over a saved read 0xE6", 0x15, 0xE6, deliveries({0x40u}), 0x15, 0xE6},
      {"read with transfer after its last sector", 0xFFF, kIdle, deliveries({0x200u}), 0xFFF, kIdle},
      {"track count", 0x13, kIdle, deliveries({0x200u}), 0x13, kIdle},
  };
  for (const StateCase& c : cases) run_cause(1, c, {0x22});
}

TEST(CdDriverInterrupts, DataReadyOfAReadWithTransferStartsTheSectorsTransfer) {
  struct Case {
    const char* what;
    uint32_t state, saved;
  } cases[] = {{"0xF6", 0xF6, kIdle}, {"0xFB", 0xFB, kIdle}, {"saved 0xFB under a seek", 0x15, 0xFB}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Machine m;
    m.h.write32(kCdState, c.state);
    m.h.write32(kCdNextState, c.saved);
    m.h.write32(kCdSectorsLeft, 3);
    m.h.write32(kCdBlockWords, 0x200);
    m.h.write32(kCdDmaAddress, 0x80140000u);
    const HwRun run = m.interrupt(1, {0x22});
    expect_handled(run);
    EXPECT_TRUE(b0_calls(run).empty());
    EXPECT_EQ(m.cd.requests, (std::vector<uint8_t>{0x00, 0x80}));
    EXPECT_EQ(m.h.read32(kCdSectorsLeft), 2u);
    EXPECT_EQ(m.h.read32(kCdDmaAddress), 0x80140800u);
    EXPECT_EQ(m.h.read32(kCdState), c.state);
  }
}

TEST(CdDriverInterrupts, DataReadyOfAPlayStoresTheReportInArrivalOrder) {
  for (const uint32_t code : {3u, 4u, 5u}) {
    SCOPED_TRACE(code);
    Machine m;
    m.h.write32(kCdState, code);
    const HwRun run = m.interrupt(1, {0x22, 1, 2, 3, 4, 5, 6, 7, 8});
    expect_handled(run);
    EXPECT_EQ(b0_calls(run), deliveries({0x40u}));
    EXPECT_EQ(m.h.read_bytes(kCdPlayReport, 8), (std::vector<uint8_t>{0x22, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(m.cd.responses.size(), 1u);
    EXPECT_EQ(m.h.read32(kCdState), code);
  }
}

TEST(CdDriverInterrupts, CompleteFinishesResetsOrStepsOn) {
  const StateCase cases[] = {
      {"idle", kIdle, kIdle, deliveries({0x200u}), kIdle, kIdle},
      {"a read's closing command", 0xFFF, kIdle, deliveries({0x20u}), kIdle, kIdle},
      {"status request", 0x01, kIdle, deliveries({0x20u}), kIdle, kIdle},
      {"command 8 keeps a saved play", 0x08, 3, deliveries({0x20u}), kIdle, 3},
      {"command 9", 0x09, 0xE6, deliveries({0x20u}), kIdle, 0xE6},
      {"the seek's 0x15 keeps a saved read", 0x15, 0xE6, deliveries({0x20u}), kIdle, 0xE6},
      {"0x16", 0x16, 0xEB, deliveries({0x20u}), kIdle, 0xEB},
      {"set mode drops a saved play", 0x0E, 3, deliveries({0x20u}), kIdle, kIdle},
      {"drops a saved 5", 0x0E, 5, deliveries({0x20u}), kIdle, kIdle},
      {"drops a saved read without transfer", 0x13, 0xEB, deliveries({0x20u}), kIdle, kIdle},
      {"keeps a saved read with transfer", 0x0E, 0xF6, deliveries({0x20u}), kIdle, 0xF6},
      {"above 0x1A", 0x50, 0xE6, deliveries({0x20u}), kIdle, 0xE6},
      {"the driver's own reset", 0xDDD, kIdle, deliveries({0x8000u}), kIdle, kIdle},
      {"the start-up reset: no event", 0xCCC, kIdle, {}, kIdle, kIdle},
  };
  for (const StateCase& c : cases)
    run_cause(2, c, {0x22}, [](Machine& m) {
      m.h.write32(kCdResetFlag, 1);
      m.h.write32(kCdStartupResult, 0);
    });
  Machine m;
  m.h.write32(kCdState, 0xDDDu);
  m.h.write32(kCdResetFlag, 1);
  expect_handled(m.interrupt(2, {0x22}));
  EXPECT_EQ(m.h.read32(kCdResetFlag), 0u);
  EXPECT_TRUE(m.cd.responses.empty());  // the status byte read and dropped
  m.h.write32(kCdState, 0xCCCu);
  expect_handled(m.interrupt(2, {0x22}));
  EXPECT_EQ(m.h.read32(kCdStartupResult), 1u);
}

TEST(CdDriverInterrupts, CompleteOfCommand12AsksForTrackZeroOrResets) {
  for (const uint32_t status : {0x18u, 0x08u}) {
    SCOPED_TRACE(status);
    Machine m;
    m.h.write32(kCdState, 0x12u);
    m.cd.status = status;
    const HwRun run = m.interrupt(2, {0x22});
    expect_handled(run);
    EXPECT_TRUE(b0_calls(run).empty());
    if (status == 0x18u) {
      EXPECT_EQ(m.h.read32(kCdState), 0xF14u);
      EXPECT_EQ(m.cd.parameters, (std::vector<uint8_t>{0}));
      EXPECT_EQ(m.cd.commands, (std::vector<uint8_t>{0x14}));
    } else {
      EXPECT_EQ(m.h.read32(kCdState), 0xDDDu);
      EXPECT_EQ(m.h.read32(kCdResetFlag), 1u);
      EXPECT_TRUE(m.cd.parameters.empty());
      EXPECT_EQ(m.cd.commands, (std::vector<uint8_t>{0x0A}));
    }
  }
}

TEST(CdDriverInterrupts, AcknowledgeStepsEachOperationOn) {
  struct Case {
    const char* what;
    uint32_t state, saved, mode;
    std::vector<TableCall> events;
    uint32_t state_after, saved_after, acknowledged;
    std::vector<uint8_t> commands;
  } cases[] = {
      {"code 0", 0, kIdle, 0, {}, 0, kIdle, 0, {}},
      {"status request", 0x01, kIdle, 0, deliveries({0x20u}), kIdle, kIdle, 0, {}},
      {"resume the saved read", 0x50, 0xEB, 0, deliveries({0x20u}), 0xEB, kIdle, 0, {}},
      {"seek 0xE2", 0xE2, kIdle, 0, {}, 0x16, kIdle, 0, {0x16}},
      {"seek 0xF2", 0xF2, kIdle, 0, {}, 0x15, kIdle, 0, {0x15}},
      {"read with transfer, mode bit 8", 0xFE, kIdle, 0x180, {}, 0xFB, kIdle, 0, {0x1B}},
      {"read with transfer", 0xFE, kIdle, 0x80, {}, 0xF6, kIdle, 0, {0x06}},
      {"read without transfer, mode bit 8", 0xEE, kIdle, 0x100, {}, 0xEB, kIdle, 0, {0x1B}},
      {"read without transfer", 0xEE, kIdle, 0x20, {}, 0xE6, kIdle, 0, {0x06}},
      {"the read 0xE6", 0xE6, kIdle, 0, {}, 0xE6, kIdle, 1, {}},
      {"the read 0xEB", 0xEB, kIdle, 0, {}, 0xEB, kIdle, 1, {}},
      {"the read 0xF6", 0xF6, kIdle, 0, {}, 0xF6, kIdle, 1, {}},
      {"the read 0xFB", 0xFB, kIdle, 0, {}, 0xFB, kIdle, 1, {}},
      {"through the table to the read flag", 0x0E, kIdle, 0, deliveries({0x20u}), 0x0E, kIdle, 1, {}},
      {"0xE7: neither mask", 0xE7, kIdle, 0, {}, 0xE7, kIdle, 0, {}},
      {"between 0x1A and 0xE6", 0x60, kIdle, 0, {}, 0x60, kIdle, 0, {}},
      {"0xFFF", 0xFFF, kIdle, 0, {}, 0xFFF, kIdle, 0, {}},
      {"idle", kIdle, kIdle, 0, deliveries({0x200u}), kIdle, kIdle, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Machine m;
    m.h.write32(kCdState, c.state);
    m.h.write32(kCdNextState, c.saved);
    m.h.write32(kCdMode, c.mode);
    m.h.write32(kCdStatusDestination, kDestination);
    m.h.write8(kDestination, 0);
    m.cd.status = 0;  // the second commands go out without a status test
    const HwRun run = m.interrupt(3, {0x22});
    expect_handled(run);
    EXPECT_EQ(b0_calls(run), c.events);
    EXPECT_EQ(m.h.read32(kCdState), c.state_after);
    EXPECT_EQ(m.h.read32(kCdNextState), c.saved_after);
    EXPECT_EQ(m.h.read32(kCdReadAcknowledged), c.acknowledged);
    EXPECT_EQ(m.cd.commands, c.commands);
    if (!c.commands.empty()) {
      EXPECT_EQ(controller_writes(run).end()[-2], "index=00");
    }
    EXPECT_EQ(m.h.read8(kDestination), c.state == 0x01 ? 0x22u : 0u);
    EXPECT_TRUE(m.cd.responses.empty());
  }
}

TEST(CdDriverInterrupts, DataEndEndsReadsAndPlays) {
  struct Case {
    StateCase c;
    uint32_t outstanding;
  } cases[] = {
      {{"read with transfer, two outstanding", 0xF6, kIdle, deliveries({0x80u, 0x200u}), kIdle, kIdle}, 2},
      {{"read with transfer, none outstanding", 0xFB, kIdle, deliveries({0x200u}), kIdle, kIdle}, 0},
      {{"read with transfer over a saved read", 0xF6, 0xE6, deliveries({0x80u, 0x200u}), kIdle, kIdle}, 1},
      {{"a saved read with transfer under a seek", 0x15, 0xF6, deliveries({0x80u, 0x200u}), 0x15, kIdle}, 1},
      {{"a saved read with transfer under a read", 0xE6, 0xFB, deliveries({0x80u, 0x200u}), kIdle, kIdle}, 1},
      {{"read without transfer", 0xE6, kIdle, deliveries({0x200u}), kIdle, kIdle}, 3},
      {{"a play", 4, kIdle, deliveries({0x80u}), kIdle, kIdle}, 0},
      {{"a play over a saved read", 5, 0xEB, deliveries({0x80u}), kIdle, kIdle}, 0},
      {{"a seek over a saved read", 0x15, 0xE6, deliveries({0x200u}), 0x15, kIdle}, 0},
      {{"idle", kIdle, kIdle, deliveries({0x200u}), kIdle, kIdle}, 0},
  };
  for (const Case& k : cases)
    run_cause(4, k.c, {}, [&k](Machine& m) { m.h.write32(kCdBlocksLeft, k.outstanding); });
}

TEST(CdDriverInterrupts, AnErrorResetsTheDriveOnceThenGivesUp) {
  struct Case {
    StateCase c;
    uint32_t reset_flag, reset_after, startup_after;
    std::vector<uint8_t> commands;
  } cases[] = {
      {{"during the start-up reset", 0xCCC, kIdle, {}, 0xCCC, kIdle}, 0, 0, 2, {}},
      {{"a read fails", 0xF6, 0xE6, {}, 0xDDD, kIdle}, 0, 1, 7, {0x0A}},
      {{"during the driver's reset", 0xDDD, 0xE6, deliveries({0x8000u}), kIdle, kIdle}, 1, 0, 7, {}},
  };
  for (const Case& k : cases) {
    run_cause(5, k.c, {0x11, 0x22}, [&k](Machine& m) {
      m.h.write32(kCdResetFlag, k.reset_flag);
      m.h.write32(kCdStartupResult, 7);
      m.cd.status = 0;
    });
  }
  // The report bytes and the writes of the reset, on one machine.
  Machine m;
  m.h.write32(kCdState, 0xF6u);
  m.cd.status = 0;
  expect_handled(m.interrupt(5, {0x11, 0x22}));
  EXPECT_EQ(m.h.read8(kCdErrorStatus), 0x11u);
  EXPECT_EQ(m.h.read8(kCdErrorCode), 0x22u);
  EXPECT_EQ(m.h.read32(kCdResetFlag), 1u);
  EXPECT_EQ(m.cd.commands, (std::vector<uint8_t>{0x0A}));
  // A second error during that reset: spec 0x8000, idle, the flag back to 0.
  const HwRun second = m.interrupt(5, {0x33, 0x44});
  expect_handled(second);
  EXPECT_EQ(b0_calls(second), deliveries({0x8000u}));
  EXPECT_EQ(m.h.read32(kCdState), kIdle);
  EXPECT_EQ(m.h.read32(kCdResetFlag), 0u);
  EXPECT_EQ(m.h.read8(kCdErrorCode), 0x44u);
  m.h.write32(kCdState, 0xCCCu);
  m.h.write32(kCdStartupResult, 0);
  expect_handled(m.interrupt(5, {0x11, 0x22}));
  EXPECT_EQ(m.h.read32(kCdStartupResult), 2u);
  EXPECT_EQ(m.h.read32(kCdState), 0xCCCu);
}

TEST(CdDriverInterrupts, TheFollowUpEndsTheInterruptOnlyWithItsExitFlag) {
  for (const uint32_t flag : {0u, 1u}) {
    SCOPED_TRACE(flag);
    Machine m;
    m.h.write32(kCdIrqExitFlag, flag);
    test_support::hw_set_interrupt_status(0x0Fu);
    const HwRun run = m.h.call(kCdIrqFollowUp, {1});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(test_support::hw_interrupt_status(), flag ? 0x0Bu : 0x0Fu);
    const std::vector<TableCall> end = {{0x17u, run.calls.empty() ? 0 : run.calls[0].a[0],
                                         run.calls.empty() ? 0 : run.calls[0].a[1]}};
    EXPECT_EQ(b0_calls(run), flag ? end : std::vector<TableCall>());
    if (flag) {
      EXPECT_EQ(run.calls[0].ra, 0xA48u);
    }
  }
}

// Where a resumed piece went on, and with which v0 and t1: its jump, seen as
// a call of a stub in the piece's place.
struct Went {
  uint32_t pc = 0, v0 = 0, t1 = 0;
};
Went went(const HwRun& run, std::initializer_list<uint32_t> places) {
  for (const HwStubCall& c : run.calls)
    for (uint32_t p : places)
      if (c.target == p) return {p, c.gpr[v0], c.gpr[t1]};
  return {};
}

TEST(CdDriverInterrupts, TheCompletionsOperationTestGoesOnAsItsCopiesSay) {
  struct Case {
    uint32_t v0_in, went, v0_out;
  } cases[] = {{18, kCdCompleteTest, 0}, {9, kCdCompleteTest, 1}, {8, kCdCompleteTest, 1}, {19, 0xD1Cu, 19}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v0_in);
    HwHarness h({test_support::hw_function("VedoDAZU_func_00000CCC")});
    h.stub(kCdCompleteTest, 0u);
    h.stub(0xD1Cu, 0u);
    h.cpu().gpr[v0] = c.v0_in;
    h.cpu().gpr[ra] = HwHarness::kSentinel;
    const HwRun run = h.run_from(0xCECu);
    ASSERT_TRUE(run.completed);
    const Went w = went(run, {kCdCompleteTest, 0xD1Cu});
    EXPECT_EQ(w.pc, c.went);
    EXPECT_EQ(w.v0, c.v0_out);
  }
}

TEST(CdDriverInterrupts, TheComparisonAfterTheTrackCodeGoesOnAsItsCopiesSay) {
  struct Case {
    uint32_t v0_in, v1_in, went;
  } cases[] = {{0xF14, 0xF14, 0xBE4}, {0x14, 0xF14, kCdHandlerExit}};
  for (const Case& c : cases) {
    HwHarness h({test_support::hw_function("VedoDAZU_func_00000F10")});
    h.stub(0xBE4u, 0u);
    h.stub(kCdHandlerExit, 0u);
    h.cpu().gpr[v0] = c.v0_in;
    h.cpu().gpr[v1] = c.v1_in;
    h.cpu().gpr[ra] = HwHarness::kSentinel;
    const HwRun run = h.run_from(0xF18u);
    ASSERT_TRUE(run.completed);
    const Went w = went(run, {0xBE4u, kCdHandlerExit});
    EXPECT_EQ(w.pc, c.went);
    EXPECT_EQ(w.t1, 7u);
  }
}

TEST(CdDriverInterrupts, TheDeliveryEntriesTakeWhatTheirCallerSet) {
  struct Case {
    uint32_t pc, a1_in, t1_in;
    TableCall call;
  } cases[] = {
      {kCdDeliver, 0x8000u, 0x55u, {7u, kEventClass, 0x40u}},
      {0xC28u, 0x8000u, 0x55u, {0x55u, kEventClass, 0x40u}},
      {0xC2Cu, 0x8000u, 7u, {7u, kEventClass, 0x8000u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pc);
    Machine m;
    // The dispatch frame the epilogue releases, returning to the sentinel.
    const uint32_t frame = HwHarness::kStackTop - 32;
    m.h.write32(frame + 28, HwHarness::kSentinel);
    m.h.cpu().gpr[sp] = frame;
    m.h.cpu().gpr[a1] = c.a1_in;
    m.h.cpu().gpr[t1] = c.t1_in;
    const HwRun run = m.h.run_from(c.pc);
    expect_handled(run);
    EXPECT_EQ(b0_calls(run), std::vector<TableCall>{c.call});
    for (const HwStubCall& k : run.calls)
      if (k.target == kB0CallVector) {
        EXPECT_EQ(k.ra, kCdDeliverReturn);
      }
  }
}

TEST(CdDriverInterrupts, RestartsOfTheHandlersEndTheSame) {
  struct Case {
    uint32_t cause, state, saved, outstanding;
    std::vector<uint8_t> responses;
  } cases[] = {
      {4, 0xF6, kIdle, 2, {}},  {3, 0xFE, kIdle, 0, {0x22}}, {3, 0x50, 0xE6, 0, {0x22}},
      {2, 0x0E, 3, 0, {0x22}},  {5, 0xF6, kIdle, 0, {1, 2}}, {1, 3, kIdle, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cause << " " << std::hex << c.state);
    const std::unique_ptr<Machine> m(rewinding_machine(c.cause, c.responses));
    m->h.write32(kCdState, c.state);
    m->h.write32(kCdNextState, c.saved);
    m->h.write32(kCdBlocksLeft, c.outstanding);
    const auto rep = m->h.call_restarting(0xA0000000u | kRewind);
    EXPECT_GT(rep.restarts, 2u);
    EXPECT_TRUE(rep.differences.empty()) << rep.differences[0];
  }
}

}  // namespace driver_interrupts_test
