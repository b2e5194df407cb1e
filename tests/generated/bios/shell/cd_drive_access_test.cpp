// The shell's CD-ROM access: the three queries, the register protocol of the
// drive init and the sector DMA start, the poll routine's order (found state,
// ending DMA, retry wait, flags), the steps' states and commands, and the
// whole sequence against the real drive: with a genisoimage disc it reaches
// state 14, without one it counts GetID's errors and starts again after the
// 21st.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "tests/generated/bios/shell/shell_cd_fixture.h"
#include "tests/support/disc_fixtures.h"
#include "tests/support/hw_disc.h"

namespace cd_drive_access_test {

using namespace shell_cd_fixture;
using test_support::HwIoWrite;

constexpr uint32_t kDmaChcr3 = 0x1F8010B8u, kDmaControl = 0x1F8010F0u, kDmaInterrupt = 0x1F8010F4u;

bool same_io(const HwIoWrite& w, uint32_t addr, uint32_t value, uint32_t width) {
  return (w.addr & 0x1FFFFFFFu) == (addr & 0x1FFFFFFFu) && w.value == value && w.width == width;
}

TEST(ShellCdDrive, QueriesAnswerFromTheStateAndTheErrorCount) {
  struct Case {
    uint32_t state, errors, finished, found, state15;
  } cases[] = {
      {0, 0, 1, 0, 0},  {0, 3, 1, 0, 0},   {1, 0, 0, 0, 0},  {7, 9, 0, 0, 0},   {7, 10, 1, 0, 0},
      {7, 11, 1, 0, 0}, {13, 0, 0, 0, 0},  {14, 0, 0, 1, 0}, {15, 0, 0, 1, 1},  {16, 0, 0, 0, 0},
      {2, 0xFFFFFFFFu, 1, 0, 0},
  };
  HwHarness h(cd_functions());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << ", errors " << c.errors);
    h.write32(kShellCdState, c.state);
    h.write32(kShellCdErrorCount, c.errors);
    EXPECT_EQ(h.call(kShellCdFinished).reg(v0), c.finished);
    const HwRun found = h.call(kShellCdFound, {}, {});
    EXPECT_EQ(found.reg(v0), c.found);
    EXPECT_EQ(h.call(kShellCdState15).reg(v0), c.state15);
  }
}

TEST(ShellCdDrive, DriveInitAndSectorDmaStartWriteTheirRegistersInOrder) {
  HwHarness h(cd_functions());
  h.write32(kShellCdErrorCount, 7);
  h.write32(kShellCdRetryWait, 3);
  const HwRun init = h.call(kShellCdInit);
  ASSERT_TRUE(init.completed);
  const std::vector<HwIoWrite> want_init = {{0x1F801800u, 1, 1}, {0x1F801803u, 0x1F, 1}, {0x1F801800u, 1, 1},
                                            {0x1F801802u, 0x1F, 1}, {0x1F801800u, 0, 1}, {0x1F801801u, 0x0A, 1}};
  ASSERT_EQ(init.io_writes.size(), want_init.size());
  for (size_t i = 0; i < want_init.size(); i++)
    EXPECT_TRUE(same_io(init.io_writes[i], want_init[i].addr, want_init[i].value, 1)) << i;
  EXPECT_EQ(state(h), 1u);
  EXPECT_EQ(h.read32(kShellCdErrorCount), 7u);  // neither is cleared
  EXPECT_EQ(h.read32(kShellCdRetryWait), 3u);

  const HwRun dma = h.call(kShellCdSectorDma);
  ASSERT_TRUE(dma.completed);
  ASSERT_EQ(dma.io_writes.size(), 13u);
  EXPECT_TRUE(same_io(dma.io_writes[0], 0x1F801018u, 0x00020943u, 4));
  EXPECT_TRUE(same_io(dma.io_writes[1], 0x1F801020u, 0x0000132Cu, 4));
  EXPECT_TRUE(same_io(dma.io_writes[2], 0x1F801800u, 0, 1));
  EXPECT_TRUE(same_io(dma.io_writes[3], 0x1F801803u, 0, 1));
  EXPECT_TRUE(same_io(dma.io_writes[4], 0x1F801800u, 0, 1));
  EXPECT_TRUE(same_io(dma.io_writes[5], 0x1F801803u, 0x80, 1));
  EXPECT_EQ(dma.io_writes[6].addr & 0x1FFFFFFFu, kDmaInterrupt);  // channel 3's and the master enable
  EXPECT_EQ(dma.io_writes[6].value & 0xFF880000u, 0x00880000u);
  EXPECT_EQ(dma.io_writes[7].addr & 0x1FFFFFFFu, kDmaControl);
  EXPECT_EQ(dma.io_writes[7].value & 0x8000u, 0x8000u);
  EXPECT_TRUE(same_io(dma.io_writes[8], 0x1F8010B0u, kShellCdSector, 4));
  EXPECT_TRUE(same_io(dma.io_writes[9], 0x1F8010B4u, 0x00010200u, 4));
  EXPECT_TRUE(same_io(dma.io_writes[10], kDmaChcr3, 0x11000000u, 4));
  EXPECT_TRUE(same_io(dma.io_writes[11], 0x1F801800u, 0, 1));
  EXPECT_TRUE(same_io(dma.io_writes[12], 0x1F801801u, 0x09, 1));
}

TEST(ShellCdDrive, PollLeavesAFoundSequenceAlone) {
  HwHarness h(cd_functions());
  set_up(h);
  test_support::HwDisc disc(test_support::disc_set().cue.string());
  ASSERT_TRUE(h.call(kShellCdInit).completed);  // a reply on its way: flags that would be read
  h.write32(kShellCdState, 14);
  h.write32(kShellCdRetryWait, 2);
  for (int i = 0; i < 3000; i++) {
    const HwRun run = h.call(kShellCdPoll, {5});
    ASSERT_TRUE(run.completed);
    ASSERT_TRUE(run.io_writes.empty()) << "call " << i;
  }
  EXPECT_EQ(state(h), 14u);
  EXPECT_EQ(h.read32(kShellCdRetryWait), 2u);
}

TEST(ShellCdDrive, RetryWaitCountsPollCallsAndRetriesByState) {
  struct Case {
    const char* what;
    uint32_t state, wait, limit, calls;
    uint32_t wait_after, state_after;
    std::vector<uint32_t> commands;  // of the last call
  } cases[] = {
      {"no limit: the wait stays", 3, 2, 0, 4, 2, 3, {}},
      {"wait 1, limit 1: the retry runs at once", 3, 1, 1, 1, 0, 3, {0x13}},
      {"wait 1, limit 3: not yet after two calls", 3, 1, 3, 2, 3, 3, {}},
      {"wait 1, limit 3: the third call retries", 3, 1, 3, 3, 0, 3, {0x13}},
      {"state 4 reissues 0x1A", 4, 5, 2, 1, 0, 4, {0x1A}},
      {"state 1 starts again from the drive init", 1, 1, 1, 1, 0, 1, {0x0A}},
      {"state 2 too", 2, 1, 1, 1, 0, 1, {0x0A}},
      {"state 0 reissues nothing", 0, 1, 1, 1, 0, 0, {}},
      {"state 5 reissues nothing", 5, 1, 1, 1, 0, 5, {}},
      {"state 11 reissues nothing", 11, 1, 1, 1, 0, 11, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(cd_functions());
    set_up(h);
    h.write32(kShellCdState, c.state);
    h.write32(kShellCdRetryWait, c.wait);
    HwRun run;
    for (uint32_t i = 0; i < c.calls; i++) {
      run = h.call(kShellCdPoll, {c.limit});
      ASSERT_TRUE(run.completed) << run.missing;
      EXPECT_TRUE(run.kept.empty()) << run.kept.front();
    }
    EXPECT_EQ(h.read32(kShellCdRetryWait), c.wait_after);
    EXPECT_EQ(state(h), c.state_after);
    EXPECT_EQ(commands(run), c.commands);
    // While a retry waits, the controller is not touched at all.
    if (c.commands.empty()) {
      EXPECT_TRUE(run.io_writes.empty());
    }
  }
}

TEST(ShellCdDrive, AnEndedSectorDmaMovesTheStateOnBeforeTheWaitIsLookedAt) {
  struct Case {
    uint32_t state;
    bool busy;
    uint32_t state_after;
  } cases[] = {{8, false, 9}, {12, false, 13}, {8, true, 8}, {12, true, 12}, {9, false, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << (c.busy ? ", busy" : ""));
    HwHarness h(cd_functions());
    set_up(h);
    // A transfer the controller holds back (the channel is not enabled):
    // its busy bit stays set.
    h.write32(kDmaControl, 0);
    h.write32(kDmaChcr3, c.busy ? 0x01000000u : 0);
    h.write32(kShellCdState, c.state);
    h.write32(kShellCdRetryWait, 4);  // a pending retry, never counted down (limit 0)
    const HwRun run = h.call(kShellCdPoll, {0});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(state(h), c.state_after);
    EXPECT_EQ(h.read32(kShellCdRetryWait), 4u);
    const bool acknowledged = !run.io_writes.empty();
    EXPECT_EQ(acknowledged, c.state_after != c.state);
    if (acknowledged) {
      ASSERT_EQ(run.io_writes.size(), 1u);
      EXPECT_EQ(run.io_writes[0].addr & 0x1FFFFFFFu, kDmaInterrupt);
      EXPECT_EQ(run.io_writes[0].value & 0xFF000000u, 0x88000000u);  // channel 3's flag and the master flag
    }
  }
}

TEST(ShellCdDrive, FlagPollWithNothingPendingRunsNoStep) {
  HwHarness h(cd_functions());
  set_up(h);
  h.write32(kShellCdState, 3);
  const HwRun run = h.call(kShellCdPoll, {1});
  ASSERT_TRUE(run.completed);
  ASSERT_EQ(run.io_writes.size(), 1u);  // index 1 selected, nothing acknowledged
  EXPECT_TRUE(same_io(run.io_writes[0], 0x1F801800u, 1, 1));
  EXPECT_EQ(state(h), 3u);
}

TEST(ShellCdDrive, ErrorStepCountsAndStartsAgainOnlyAfterTheTwentyFirstError) {
  struct Case {
    uint32_t before, state_after;
  } cases[] = {{0, 4}, {9, 4}, {19, 4}, {20, 1}, {21, 4}, {40, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    HwHarness h(cd_functions());
    set_up(h);
    h.write32(kShellCdState, 4);
    h.write32(kShellCdErrorCount, c.before);
    const HwRun run = run_piece(h, kShellCdErrorStep);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(h.read32(kShellCdErrorCount), c.before + 1);
    EXPECT_EQ(state(h), c.state_after);
    EXPECT_EQ(h.read32(kShellCdRetryWait), 1u);
    EXPECT_EQ(run.reg(sp), HwHarness::kStackTop);  // through the common exit
  }
}

TEST(ShellCdDrive, TableStepsStoreTheirStateAndIssueTheirCommand) {
  struct Case {
    const char* what;
    uint32_t entry, state_before, state_after;
    std::vector<uint32_t> commands, parameters;
    bool clears_errors;
  } cases[] = {
      {"state 2, 0x0A", kShellCdStep2, 1, 2, {0x0A}, {}, true},
      {"state 3, 0x13", kShellCdStep3, 2, 3, {0x13}, {}, true},
      {"0x0E with 0x00, state 5", kShellCdStep5, 4, 5, {0x0E}, {0x00}, false},
      {"a reply byte only", kShellCdStepPop, 6, 6, {}, {}, false},
      {"state 4, 0x1A", kShellCdStep4, 3, 4, {0x1A}, {}, false},
      {"to sector 16, state 6", kShellCdStep6, 5, 6, {0x02}, {0x00, 0x02, 0x16}, false},
      {"state 7, 0x06", kShellCdStep7, 6, 7, {0x06}, {}, false},
      {"state 11, 0x06", kShellCdStep11, 10, 11, {0x06}, {}, false},
      {"state 0", kShellCdStep0, 9, 0, {}, {}, false},
      {"data ready in another state: nothing", kShellCdDataReady, 5, 5, {}, {}, false},
      {"table a from state 14: nothing", kShellCdDispatchA, 14, 14, {}, {}, false},
      {"table b from state 11: nothing", kShellCdDispatchB, 11, 11, {}, {}, false},
      {"table b in state 5: the sector 16 step", kShellCdDispatchB, 5, 6, {0x02}, {0x00, 0x02, 0x16}, false},
      {"table a in state 2: the state 3 step", kShellCdDispatchA, 2, 3, {0x13}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(cd_functions());
    set_up(h);
    h.write32(kShellCdState, c.state_before);
    h.write32(kShellCdErrorCount, 5);
    const HwRun run = run_piece(h, c.entry);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(state(h), c.state_after);
    EXPECT_EQ(commands(run), c.commands);
    EXPECT_EQ(parameters(run), c.parameters);
    EXPECT_EQ(h.read32(kShellCdErrorCount), c.clears_errors ? 0u : 5u);
    EXPECT_EQ(run.reg(sp), HwHarness::kStackTop);
  }
}

TEST(ShellCdDrive, ReadsTheVolumeAndFindsTheFileOnARealDisc) {
  const auto& discs = test_support::disc_set();
  // The root directory's position as the disc's volume descriptor gives it.
  std::ifstream iso(discs.iso, std::ios::binary);
  std::vector<uint8_t> pvd(2048);
  iso.seekg(16 * 2048);
  iso.read(reinterpret_cast<char*>(pvd.data()), 2048);
  const uint32_t root = pvd[0x9E] | pvd[0x9F] << 8 | pvd[0xA0] << 16 | pvd[0xA1] << 24;
  const uint32_t n = root + 150, m = n / 4500, r = n % 4500;
  const std::vector<uint32_t> root_position = {(m / 10) << 4 | m % 10, (r / 750) << 4 | (r / 75) % 10,
                                               ((r % 75) / 10) << 4 | (r % 75) % 10};

  HwHarness h(cd_functions());
  set_up(h);
  test_support::HwDisc disc(discs.cue.string());
  ASSERT_TRUE(disc.loaded());
  HwRun run = h.call(kShellCdInit);
  std::vector<uint32_t> states = {state(h)}, issued = commands(run);
  bool volume_seen = false;
  for (int i = 0; i < 200000 && state(h) != 14; i++) {
    run = h.call(kShellCdPoll, {60});
    ASSERT_TRUE(run.completed) << run.missing;
    for (uint32_t c : commands(run)) issued.push_back(c);
    if (state(h) != states.back()) {
      states.push_back(state(h));
      if (state(h) == 9) volume_seen = h.read_bytes(kShellCdSector + 1, 6) == std::vector<uint8_t>{'C', 'D', '0', '0', '1', 1};
      if (state(h) == 10) {
        EXPECT_EQ(parameters(run), root_position);
      }
    }
  }
  EXPECT_EQ(states, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
  EXPECT_EQ(issued, (std::vector<uint32_t>{0x0A, 0x0A, 0x13, 0x1A, 0x0E, 0x02, 0x06, 0x09, 0x02, 0x06, 0x09}));
  EXPECT_TRUE(volume_seen) << "sector 16 in the buffer when its DMA ended";
  EXPECT_EQ(h.read32(kShellCdErrorCount), 0u);
  // The buffer holds the root directory's first sector: a record named SYSTEM.CNF;1.
  const std::vector<uint8_t> sector = h.read_bytes(kShellCdSector, 2048);
  const std::string text(sector.begin(), sector.end());
  EXPECT_NE(text.find(std::string("\x0C") + "SYSTEM.CNF;1"), std::string::npos);
  EXPECT_EQ(h.call(kShellCdFound).reg(v0), 1u);
  // Found is final: the next polls change nothing.
  EXPECT_TRUE(h.call(kShellCdPoll, {60}).io_writes.empty());
}

TEST(ShellCdDrive, AnEmptyDriveCountsErrorsAndStartsAgainAfterTheTwentyFirst) {
  HwHarness h(cd_functions());
  set_up(h);
  test_support::HwDisc disc("");
  ASSERT_TRUE(h.call(kShellCdInit).completed);
  uint32_t errors = 0, finished_from = 0;
  bool restarted = false;
  for (int i = 0; i < 60000 && !restarted; i++) {
    ASSERT_TRUE(h.call(kShellCdPoll, {1}).completed);
    const uint32_t e = h.read32(kShellCdErrorCount);
    if (e != errors) {
      ASSERT_EQ(e, errors + 1) << "one error at a time";
      errors = e;
      if (!finished_from && h.call(kShellCdFinished).reg(v0) == 1) finished_from = e;
      if (e < 21) {
        EXPECT_EQ(state(h), 4u) << e;  // GetID fails without a disc and is retried
      }
      restarted = e == 21;
    }
  }
  ASSERT_TRUE(restarted);
  EXPECT_EQ(state(h), 1u);
  EXPECT_EQ(finished_from, 10u);
  EXPECT_EQ(h.read32(kShellCdRetryWait), 1u);
}

TEST(ShellCdDrive, PollRestartsEndTheSame) {
  struct Case {
    const char* what;
    uint32_t state, wait, limit;
  } cases[] = {{"a retry of 0x13", 3, 1, 1}, {"an ended DMA", 8, 0, 1}, {"the drive init's tail call", 2, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(cd_functions());
    set_up(h);
    h.write32(kShellCdState, c.state);
    h.write32(kShellCdRetryWait, c.wait);
    const auto rep = h.call_restarting(kShellCdPoll, {c.limit});
    EXPECT_GT(rep.restarts, 1u);
    EXPECT_TRUE(rep.differences.empty()) << rep.differences.front();
  }
}

}  // namespace cd_drive_access_test
