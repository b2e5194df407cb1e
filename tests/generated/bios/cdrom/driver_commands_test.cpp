// The CD-ROM driver's entry points on the harness (all four driver files under
// test, the controller scripted, the B0 vector stubbed): the events taken back
// before an operation, the busy and status tests of each request, the
// variables and controller writes of each, the driver's own reset, the saved
// operation's resumption, and the start-up with its bounded poll.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/generated/bios/cdrom/cdrom_driver_machine.h"

namespace driver_commands_test {

using namespace cdrom_driver_machine;

TEST(CdDriverCommands, TheTakeBacksRunInTheirOrderAndTheLastIsATailCall) {
  struct Case {
    uint32_t entry;
    std::vector<TableCall> calls;
  } cases[] = {
      {kCdClearOperationEvents, take_backs({0x20u, 0x80u, 0x8000u, 0x100u, 0x200u})},
      {kCdClearAllEvents, take_backs({0x40u, 0x10u, 0x20u, 0x80u, 0x8000u, 0x100u, 0x200u})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    Machine m;
    const HwRun run = m.h.call(c.entry);
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(b0_calls(run), c.calls);
    EXPECT_EQ(run.calls.back().ra, HwHarness::kSentinel);  // the last one returns to the caller
    EXPECT_EQ(run.reg(sp), HwHarness::kStackTop);
    const auto rep = m.h.call_restarting(c.entry);
    EXPECT_GT(rep.restarts, 4u);
    EXPECT_TRUE(rep.differences.empty()) << rep.differences[0];
  }
}

TEST(CdDriverCommands, TheTakeBacksResumeAtACallReturnAsTheKernelStoresIt) {
  // Resumed at 0x730 (stored as the ROM copy's 0xBFC1E704, or as RAM 0x730)
  // with s0 = the vector and s1 = the class's high half: the next take-back.
  for (const uint32_t pc : {0x730u, 0xBFC1E704u}) {
    SCOPED_TRACE(pc);
    Machine m;
    m.h.stub(kB0CallVector, [](CPUState&) { test_support::hw_resume_at(HwHarness::kSentinel); });
    m.h.cpu().gpr[s0] = kB0CallVector;
    m.h.cpu().gpr[s1] = 0xF0000000u;
    const HwRun run = m.h.run_from(pc);
    ASSERT_TRUE(run.completed);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(b0_calls(run), take_backs({0x8000u}));
    EXPECT_EQ(run.calls[0].ra, 0x740u);
  }
}

TEST(CdDriverCommands, ABusyDriverRefusesEveryRequestAndWritesNothing) {
  const uint32_t pos = 0x80120000u, status = 0x80120010u;
  struct Case {
    const char* what;
    uint32_t entry;
    std::vector<uint32_t> args;
  } cases[] = {
      {"status", kCdStatusRequest, {status}},
      {"seek", kCdSeek, {pos}},
      {"read", kCdRead, {4, 0x80130000u, 0x80}},
      {"mode", kCdSetMode, {0x80}},
  };
  for (const Case& c : cases) {
    for (const uint32_t busy : {0x01u, 0xF2u, 0xFEu, 0xCCCu, 0x12u}) {
      SCOPED_TRACE(std::string(c.what) + " " + std::to_string(busy));
      Machine m;
      m.h.write32(kCdState, busy);
      m.h.write32(kCdMode, 0x55u);
      HwRun run = c.args.size() == 1   ? m.h.call(c.entry, {c.args[0]})
                  : c.args.size() == 3 ? m.h.call(c.entry, {c.args[0], c.args[1], c.args[2]})
                                       : m.h.call(c.entry);
      ASSERT_TRUE(run.completed);
      EXPECT_EQ(run.reg(v0), 0u);
      EXPECT_TRUE(run.calls.empty());
      EXPECT_TRUE(controller_writes(run).empty());
      EXPECT_EQ(m.h.read32(kCdState), busy);
      EXPECT_EQ(m.h.read32(kCdMode), 0x55u);
      EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    }
  }
}

TEST(CdDriverCommands, AStatusRequestGoesOutWheneverTheDriverIsIdle) {
  for (const uint32_t status : {0x18u, 0x08u}) {  // with and without room for a parameter
    SCOPED_TRACE(status);
    Machine m;
    m.cd.status = status;
    const HwRun run = m.h.call(kCdStatusRequest, {0x80120000u});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), 1u);
    EXPECT_EQ(b0_calls(run), take_backs({0x40u, 0x10u, 0x20u, 0x80u, 0x8000u, 0x100u, 0x200u}));
    EXPECT_EQ(controller_writes(run), (std::vector<std::string>{"index=00", "command=01"}));
    EXPECT_EQ(m.h.read32(kCdState), 1u);
    EXPECT_EQ(m.h.read32(kCdStatusDestination), 0x80120000u);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  }
}

TEST(CdDriverCommands, ASeekGoesOutWhenIdleOrOverAnAcknowledgedReadWithoutTransfer) {
  const uint32_t pos = 0x80120000u;
  struct Case {
    const char* what;
    uint32_t state, acknowledged, status, result, state_after, saved_after;
  } cases[] = {
      {"idle", kIdle, 0, 0x18, 1, 0xF2, kIdle},
      {"idle, no room", kIdle, 0, 0x08, 0, kIdle, kIdle},
      {"read 0xE6, not acknowledged", 0xE6, 0, 0x18, 0, 0xE6, kIdle},
      {"read 0xE6, acknowledged", 0xE6, 1, 0x18, 1, 0xF2, 0xE6},
      {"read 0xEB, acknowledged", 0xEB, 1, 0x18, 1, 0xF2, 0xEB},
      {"read 0xEB, acknowledged, no room", 0xEB, 1, 0x08, 0, 0xEB, kIdle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Machine m;
    m.h.write_bytes(pos, {0x01, 0x23, 0x45});
    m.h.write32(kCdState, c.state);
    m.h.write32(kCdReadAcknowledged, c.acknowledged);
    m.cd.status = c.status;
    const HwRun run = m.h.call(kCdSeek, {pos});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(m.h.read32(kCdState), c.state_after);
    EXPECT_EQ(m.h.read32(kCdNextState), c.saved_after);
    if (c.result) {
      EXPECT_EQ(b0_calls(run), take_backs({0x20u, 0x80u, 0x8000u, 0x100u, 0x200u}));  // not 0x40, 0x10
      EXPECT_EQ(controller_writes(run), (std::vector<std::string>{"index=00", "parameter=01", "parameter=23",
                                                                  "parameter=45", "command=02"}));
    } else {
      EXPECT_TRUE(run.calls.empty());
      EXPECT_TRUE(controller_writes(run).empty());
    }
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  }
}

TEST(CdDriverCommands, AReadStoresItsVariablesBeforeTheStatusTest) {
  const uint32_t dest = 0x80130000u;
  struct Case {
    uint32_t count, mode, status;
    uint32_t result, words;
  } cases[] = {
      {3, 0x80, 0x18, 1, 0x200},   {1, 0x20, 0x18, 1, 0x249},  {2, 0x30, 0x18, 1, 0x246},
      {5, 0x10, 0x18, 1, 0x246},   {1, 0x1A0, 0x18, 1, 0x249}, {7, 0x80, 0x08, 0, 0x200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " " << std::hex << c.mode);
    Machine m;
    m.cd.status = c.status;
    const HwRun run = m.h.call(kCdRead, {c.count, dest, c.mode});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(b0_calls(run), take_backs({0x40u, 0x10u, 0x20u, 0x80u, 0x8000u, 0x100u, 0x200u}));
    EXPECT_EQ(m.h.read32(kCdBlockWords), c.words);
    EXPECT_EQ(m.h.read32(kCdSectorsLeft), c.count);
    EXPECT_EQ(m.h.read32(kCdBlocksLeft), c.count);
    EXPECT_EQ(m.h.read32(kCdDmaAddress), dest);
    EXPECT_EQ(m.h.read32(kCdMode), c.mode);
    EXPECT_EQ(m.h.read32(kCdReadAcknowledged), 0u);
    EXPECT_EQ(m.h.read32(kCdState), c.result ? 0xFEu : kIdle);
    if (c.result) {
      char parameter[16];
      std::snprintf(parameter, sizeof parameter, "parameter=%02X", c.mode & 0xFFu);
      EXPECT_EQ(controller_writes(run), (std::vector<std::string>{"index=00", parameter, "command=0E"}));
    } else {
      EXPECT_TRUE(controller_writes(run).empty());
    }
    // The count and the destination in the caller's argument words.
    EXPECT_EQ(m.h.read32(HwHarness::kStackTop), c.count);
    EXPECT_EQ(m.h.read32(HwHarness::kStackTop + 4), dest);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  }
}

TEST(CdDriverCommands, AReadOfNoSectorIsRefusedBeforeAnythingElse) {
  for (const uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u}) {
    SCOPED_TRACE(count);
    Machine m;
    m.h.write32(kCdBlockWords, 0x77u);
    const HwRun run = m.h.call(kCdRead, {count, 0x80130000u, 0x80});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_TRUE(run.calls.empty());
    EXPECT_EQ(m.h.read32(kCdBlockWords), 0x77u);
    EXPECT_EQ(m.h.read32(kCdState), kIdle);
    EXPECT_EQ(run.reg(sp), HwHarness::kStackTop);
  }
}

TEST(CdDriverCommands, SetModeKeepsTheModeWordEvenWhenItCannotSendIt) {
  for (const uint32_t status : {0x18u, 0x08u}) {
    SCOPED_TRACE(status);
    Machine m;
    m.cd.status = status;
    const HwRun run = m.h.call(kCdSetMode, {0x1A0u});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), status == 0x18u ? 1u : 0u);
    EXPECT_EQ(m.h.read32(kCdMode), 0x1A0u);
    EXPECT_EQ(m.h.read32(kCdState), status == 0x18u ? 0x0Eu : kIdle);
    const std::vector<std::string> sent = {"index=00", "parameter=A0", "command=0E"};
    EXPECT_EQ(controller_writes(run), status == 0x18u ? sent : std::vector<std::string>());
    EXPECT_EQ(b0_calls(run).size(), 7u);
  }
}

TEST(CdDriverCommands, TheDriversOwnResetMarksItselfWithoutTestingOrTakingBack) {
  Machine m;
  m.cd.status = 0;  // not looked at
  m.h.write32(kCdState, 0xF6u);
  m.h.write32(kCdNextState, 0xE6u);
  const HwRun run = m.h.call(kCdDriverReset);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.calls.empty());
  EXPECT_EQ(controller_writes(run), (std::vector<std::string>{"index=00", "command=0A"}));
  EXPECT_EQ(m.h.read32(kCdState), 0xDDDu);
  EXPECT_EQ(m.h.read32(kCdNextState), kIdle);
  EXPECT_EQ(m.h.read8(kCdErrorStatus), 1u);
  EXPECT_EQ(m.h.read8(kCdErrorCode), 0x80u);
  EXPECT_EQ(m.h.read32(kCdResetFlag), 1u);
}

TEST(CdDriverCommands, TheSavedOperationBecomesCurrentWithSpec20) {
  Machine m;
  m.h.write32(kCdState, 0x15u);
  m.h.write32(kCdNextState, 0xEBu);
  const HwRun run = m.h.call(kCdResumeSaved);
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(b0_calls(run), deliveries({0x20u}));
  EXPECT_EQ(run.calls[0].ra, HwHarness::kSentinel);  // a jump to the vector: the delivery returns to the caller
  EXPECT_EQ(m.h.read32(kCdState), 0xEBu);
  EXPECT_EQ(m.h.read32(kCdNextState), kIdle);
}

// The start-up with the drive's answer: the fake controller stands in for the
// interrupt handlers and writes the start-up result when the reset goes out.
struct Startup {
  Startup() { m.h.cpu().cop0[PSX_COP0_SR] = 1; }
  HwRun run(int answer) {
    m.cd.on_command = [this, answer](uint8_t command) {
      if (command == 0x0A && answer) m.h.write32(kCdStartupResult, static_cast<uint32_t>(answer));
    };
    // Lines 2 and 3 pending (they are acknowledged), no other line enabled,
    // so nothing is delivered once the critical section ends.
    test_support::hw_set_interrupt_mask(0x04u);
    test_support::hw_set_interrupt_status(0x0Cu);
    m.h.cpu().write_word(0x1F8010F4u, 0x00830000u);
    return m.h.call(kCdStartup);
  }
  Machine m;
};

TEST(CdDriverCommands, StartupProgramsTheRegistersAndReportsTheResetsOutcome) {
  struct Case {
    int answer;
    uint32_t result;
  } cases[] = {{1, 1}, {2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Startup s;
    const HwRun run = s.run(c.answer);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(controller_writes(run),
              (std::vector<std::string>{"index=01", "request=1F", "index=01", "parameter=1F", "index=00", "command=0A"}));
    EXPECT_EQ(s.m.cd.acknowledges, (std::vector<uint8_t>{0x1F}));
    EXPECT_EQ(s.m.cd.enable, 0x1Fu);
    EXPECT_EQ(s.m.h.read32(0), 3u);  // the last of the four stores after the acknowledge
    EXPECT_EQ(test_support::hw_interrupt_mask(), 0x0Cu);  // lines 2 and 3 masked, then enabled
    EXPECT_EQ(test_support::hw_interrupt_status(), 0u);    // and acknowledged
    EXPECT_EQ(s.m.h.cpu().read_word(0x1F8010F0u), 0x00009099u);
    EXPECT_EQ(s.m.h.read32(kCdIrqExitFlag), 1u);
    EXPECT_EQ(s.m.h.read32(kCdDmaExitFlag), 1u);
    EXPECT_EQ(s.m.h.read32(kCdNextState), kIdle);
    EXPECT_EQ(s.m.h.read32(kCdState), 0xCCCu);  // the completion handler makes it idle, not the start-up
    EXPECT_EQ(s.m.h.read32(kCdResetFlag), 0u);
    EXPECT_EQ(s.m.h.cpu().cop0[PSX_COP0_SR] & 0x401u, 0x401u);  // the critical section left
  }
}

TEST(CdDriverCommands, StartupGivesUpAfterThirtyThousandPollsEachCostingItsInstructions) {
  // One machine at a time: the answered run's figures first.
  uint32_t once_points = 0;
  uint64_t once_cycles = 0;
  {
    Startup answered;
    const HwRun once = answered.run(1);
    ASSERT_TRUE(once.completed);
    once_points = once.safe_points;
    once_cycles = once.cycles;
  }
  Startup silent;
  const HwRun never = silent.run(0);
  ASSERT_TRUE(never.completed);
  EXPECT_EQ(never.reg(v0), 0u);
  EXPECT_EQ(silent.m.h.read32(kCdState), 0xCCCu);
  // Each poll passes the loop's three block heads; the answered run polls once
  // and leaves from the second, the silent one polls to the end of its count.
  const uint32_t polls = (never.safe_points - once_points + 1) / 3;
  EXPECT_EQ(polls, 30000u);
  // A poll is nine instructions (the load and the three blocks' other eight).
  EXPECT_GE((never.cycles - once_cycles) / (polls - 1), 9u);
}

TEST(CdDriverCommands, RestartsOfTheRequestsEndTheSame) {
  const uint32_t pos = 0x80120000u;
  struct Case {
    uint32_t entry;
    std::vector<uint32_t> args;
  } cases[] = {{kCdSeek, {pos}}, {kCdStatusRequest, {pos}}, {kCdRead, {2, 0x80130000u, 0x80}}, {kCdSetMode, {0x80}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    Machine m;
    m.h.write_bytes(pos, {0, 2, 0x16});
    const auto rep = c.args.size() == 1 ? m.h.call_restarting(c.entry, {c.args[0]})
                                        : m.h.call_restarting(c.entry, {c.args[0], c.args[1], c.args[2]});
    EXPECT_GT(rep.restarts, 5u);
    EXPECT_TRUE(rep.differences.empty()) << rep.differences[0];
  }
  Startup s;
  s.m.cd.on_command = [&s](uint8_t command) {
    if (command == 0x0A) s.m.h.write32(kCdStartupResult, 1u);
  };
  const auto rep = s.m.h.call_restarting(kCdStartup);
  EXPECT_GT(rep.restarts, 3u);
  EXPECT_TRUE(rep.differences.empty()) << rep.differences[0];
}

}  // namespace driver_commands_test
