// The ROM read layer on the harness, with the kernel's tables stubbed: the
// A0 calls answer as a scripted drive (the requests accepted or refused, the
// status byte, the reports kept), and the B0 event tests report the events a
// case delivers, in order. Covered: the BCD position, the read's attempts and
// its failure reports, the status wait, the event set-up and shutdown, the
// drive's start-up with its delay, the accessors and the chain records.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"

namespace sector_reading_test {

using namespace bios_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;
using test_support::HwStubCall;

constexpr uint32_t kEventClass = 0xF0000003u;
constexpr uint32_t kDest = 0x80140000u;
// The handles the set-up would have stored, by spec.
constexpr uint32_t kTransferHandle = 0xF1000010u, kCompleteHandle = 0xF1000020u, kDataHandle = 0xF1000040u,
                   kDataEndHandle = 0xF1000080u, kErrorHandle = 0xF1008000u;

struct Report {
  uint32_t letter, code;
  bool operator==(const Report& o) const { return letter == o.letter && code == o.code; }
};

// The drive behind the A0 calls and the events behind the B0 tests.
struct Drive {
  explicit Drive(HwHarness& h) : h(h) {
    h.write32(kCdTransferEvent, kTransferHandle);
    h.write32(kCdCompleteEvent, kCompleteHandle);
    h.write32(kCdDataEvent, kDataHandle);
    h.write32(kCdDataEndEvent, kDataEndHandle);
    h.write32(kCdErrorEvent, kErrorHandle);
    h.stub(kA0CallVector, [this](CPUState& c) { a0_call(c); });
    h.stub(kB0CallVector, [this](CPUState& c) { b0_call(c); });
    h.stub(kC0CallVector, 0u);
  }
  void a0_call(CPUState& c) {
    const uint32_t n = c.gpr[t1];
    uint32_t result = 0;
    if (n == 0x78u) {
      positions.push_back({uint8_t(c.read_byte(c.gpr[a0])), uint8_t(c.read_byte(c.gpr[a0] + 1)),
                           uint8_t(c.read_byte(c.gpr[a0] + 2))});
      result = take(seek_answers);
    } else if (n == 0x7Eu) {
      reads.push_back({c.gpr[a0], c.gpr[a1], c.gpr[a2]});
      result = take(read_answers);
    } else if (n == 0x7Cu) {
      status_calls++;
      result = take(status_answers);
      if (result) c.write_byte(c.gpr[a0], status);
    } else if (n == 0xA1u) {
      reports.push_back({c.gpr[a0], c.gpr[a1]});
    }
    c.gpr[v0] = result;
  }
  void b0_call(CPUState& c) {
    uint32_t result = 0;
    if (c.gpr[t1] == 0x0Bu) {
      tests++;
      if (tests > idle_tests && !ready.empty() && ready.front() == c.gpr[a0]) {
        ready.pop_front();
        result = 1;
      }
    }
    c.gpr[v0] = result;
  }
  static uint32_t take(std::deque<uint32_t>& q) {
    if (q.empty()) return 1;  // accepted once the script is over
    const uint32_t v = q.front();
    q.pop_front();
    return v;
  }
  HwHarness& h;
  std::deque<uint32_t> seek_answers, read_answers, status_answers;
  std::deque<uint32_t> ready;  // the handles that report ready, in order
  uint8_t status = 0;
  std::vector<std::vector<uint8_t>> positions;
  std::vector<std::vector<uint32_t>> reads;
  std::vector<Report> reports;
  uint32_t status_calls = 0, tests = 0;
  uint32_t idle_tests = 0;  // event tests that find nothing ready before the script begins
};

std::vector<const HwFunction*> all() { return test_support::hw_part("bios/cdrom/sector_reading"); }

TEST(CdSectorReading, TheLogicalSectorGoesToTheDriveAsABcdPosition) {
  struct Case {
    uint32_t sector;
    std::vector<uint8_t> position;
  } cases[] = {
      {0, {0x00, 0x02, 0x00}},    {16, {0x00, 0x02, 0x16}},    {4349, {0x00, 0x59, 0x74}},
      {4350, {0x01, 0x00, 0x00}}, {269849, {0x59, 0x59, 0x74}}, {74 - 150 + 4500, {0x01, 0x00, 0x74}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sector);
    HwHarness h(all());
    Drive d(h);
    d.ready = {kCompleteHandle, kCompleteHandle};
    const HwRun run = h.call(kCdReadSectors, {1, c.sector, kDest});
    ASSERT_TRUE(run.completed);
    ASSERT_EQ(d.positions.size(), 1u);
    EXPECT_EQ(d.positions[0], c.position);
  }
}

TEST(CdSectorReading, AReadSeeksWaitsReadsAndReturnsItsCount) {
  HwHarness h(all());
  Drive d(h);
  d.seek_answers = {0, 0, 1};  // refused twice first
  d.read_answers = {0, 1};
  d.ready = {kCompleteHandle, kCompleteHandle};
  const HwRun run = h.call(kCdReadSectors, {3, 4350, kDest});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 3u);
  EXPECT_EQ(d.positions.size(), 3u);
  EXPECT_EQ(d.reads, (std::vector<std::vector<uint32_t>>{{3, kDest, 0x80}, {3, kDest, 0x80}}));
  EXPECT_TRUE(d.reports.empty());
  EXPECT_EQ(h.read32(HwHarness::kStackTop + 8), kDest);  // the destination in the caller's argument word
  // The calls in order: seeks, the seek's wait (one test), reads, the read's wait.
  std::vector<uint32_t> order;
  for (const HwStubCall& c : run.calls) order.push_back(c.gpr[t1]);
  EXPECT_EQ(order, (std::vector<uint32_t>{0x78, 0x78, 0x78, 0x0B, 0x7E, 0x7E, 0x0B}));
}

TEST(CdSectorReading, ReadFailuresAreReportedAndRetriedAsTheirEventsSay) {
  struct Case {
    const char* what;
    std::deque<uint32_t> ready;
    uint32_t seeks, reads;
    std::vector<Report> reports;
  } cases[] = {
      {"the seek fails", {kErrorHandle}, 1, 0, {{0x44, 12}}},
      {"the end of the data", {kCompleteHandle, kDataEndHandle}, 1, 1, {{0x44, 23}}},
      {"one error, then success", {kCompleteHandle, kErrorHandle, kCompleteHandle, kCompleteHandle}, 2, 2, {{0x44, 22}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    Drive d(h);
    d.ready = c.ready;
    const HwRun run = h.call(kCdReadSectors, {1, 16, kDest});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), c.reports.back().code == 22 ? 1u : 0xFFFFFFFFu);
    EXPECT_EQ(d.positions.size(), c.seeks);
    EXPECT_EQ(d.reads.size(), c.reads);
    EXPECT_EQ(d.reports, c.reports);
  }
  // Ten errors in a row: ten seeks, ten reads, ten reports 22 and one 12.
  HwHarness h(all());
  Drive d(h);
  for (int i = 0; i < 10; i++) d.ready.insert(d.ready.end(), {kCompleteHandle, kErrorHandle});
  const HwRun run = h.call(kCdReadSectors, {2, 16, kDest});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
  EXPECT_EQ(d.positions.size(), 10u);
  EXPECT_EQ(d.reads.size(), 10u);
  std::vector<Report> reports(10, {0x44, 22});
  reports.push_back({0x44, 12});
  EXPECT_EQ(d.reports, reports);
}

TEST(CdSectorReading, ARequestRefused99999TimesEndsTheReadEachPassCostingItsInstructions) {
  struct Case {
    const char* what;
    uint32_t count;
    bool refuse_seek;
    Report report;
  } cases[] = {{"the seek", 1, true, {0x44, 11}}, {"the read", 1, false, {0x44, 12}},
               {"a read of no sector (the driver refuses it)", 0, false, {0x44, 12}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    Drive d(h);
    (c.refuse_seek ? d.seek_answers : d.read_answers) = std::deque<uint32_t>(99999, 0);
    (c.refuse_seek ? d.seek_answers : d.read_answers).push_back(1);  // never reached
    d.ready = {kCompleteHandle};
    const HwRun run = h.call(kCdReadSectors, {c.count, 16, kDest});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), 0xFFFFFFFFu);
    EXPECT_EQ(c.refuse_seek ? d.positions.size() : d.reads.size(), 99999u);
    EXPECT_EQ(d.reports, std::vector<Report>{c.report});
    // A pass of the guest loop is eight instructions besides its call.
    EXPECT_GE(run.cycles / 99999, 8u);
  }
}

TEST(CdSectorReading, TheStatusWaitTriesNineTimesThenWaitsForTheAnswer) {
  struct Case {
    const char* what;
    std::deque<uint32_t> answers, ready;
    uint32_t idle, result, calls, tests;
    std::vector<Report> reports;
  } cases[] = {
      // Each pass of the wait tests the completion, then the error.
      {"answered", {0, 1}, {kCompleteHandle}, 0, 0xFF, 2, 1, {}},
      {"answered after three passes", {1}, {kCompleteHandle}, 6, 0xFF, 1, 7, {}},
      {"refused nine times", std::deque<uint32_t>(9, 0), {}, 0, 0xFFFFFFFFu, 9, 0, {{0x44, 0x1F}}},
      {"an error in the third pass", {1}, {kErrorHandle}, 5, 0xFFFFFFFFu, 1, 6, {{0x44, 0x20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    Drive d(h);
    d.status = 0xFF;
    d.status_answers = c.answers;
    d.ready = c.ready;
    d.idle_tests = c.idle;
    const HwRun run = h.call(kCdStatusWait);
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(d.status_calls, c.calls);
    EXPECT_EQ(d.reports, c.reports);
    EXPECT_EQ(d.tests, c.tests);
  }
}

TEST(CdSectorReading, TheSetUpOpensAndEnablesTheFiveEventsThenLeavesTheCriticalSection) {
  HwHarness h(all());
  Drive d(h);
  uint32_t next = 0x100;
  h.stub(kB0CallVector, [&next](CPUState& c) { c.gpr[v0] = c.gpr[t1] == 8u ? next++ : 1u; });
  h.write8(kIsoCurrentDir, 'X');
  h.cpu().cop0[PSX_COP0_SR] = 0;
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    const HwRun run = h.call(kCdEventSetup);
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0u);
    ASSERT_EQ(run.calls.size(), 11u);
    EXPECT_EQ(run.calls[0].target, kA0CallVector);
    EXPECT_EQ(run.calls[0].gpr[t1], 0xA2u);
    const uint32_t specs[5] = {0x10, 0x20, 0x40, 0x80, 0x8000};
    const uint32_t words[5] = {kCdTransferEvent, kCdCompleteEvent, kCdDataEvent, kCdDataEndEvent, kCdErrorEvent};
    const uint32_t first = 0x100u + 5u * round;
    for (int i = 0; i < 5; i++) {
      const HwStubCall& open = run.calls[1 + i];
      EXPECT_EQ(open.gpr[t1], 8u);
      EXPECT_EQ(open.a[0], kEventClass);
      EXPECT_EQ(open.a[1], specs[i]);
      EXPECT_EQ(open.a[2], 0x2000u);
      EXPECT_EQ(open.a[3], 0u);
      const HwStubCall& enable = run.calls[6 + i];
      EXPECT_EQ(enable.gpr[t1], 0x0Cu);
      EXPECT_EQ(enable.a[0], first + i);
      EXPECT_EQ(h.read32(words[i]), first + i);
    }
    EXPECT_EQ(h.read8(kIsoCurrentDir), 0u);
    EXPECT_EQ(h.cpu().cop0[PSX_COP0_SR] & 0x401u, 0x401u);
  }
}

TEST(CdSectorReading, ShutdownClosesTheFiveEventsInsideACriticalSectionItKeeps) {
  HwHarness h(all());
  Drive d(h);
  h.cpu().cop0[PSX_COP0_SR] = 0x401u;
  const HwRun run = h.call(kCdShutdown);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  ASSERT_EQ(run.calls.size(), 6u);
  const uint32_t handles[5] = {kTransferHandle, kCompleteHandle, kDataHandle, kDataEndHandle, kErrorHandle};
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(run.calls[i].target, kB0CallVector);
    EXPECT_EQ(run.calls[i].gpr[t1], 9u);
    EXPECT_EQ(run.calls[i].a[0], handles[i]);
  }
  EXPECT_EQ(run.calls[5].target, kA0CallVector);
  EXPECT_EQ(run.calls[5].gpr[t1], 0xA3u);
  EXPECT_EQ(run.calls[5].ra, HwHarness::kSentinel);  // a tail call
  EXPECT_EQ(h.cpu().cop0[PSX_COP0_SR] & 1u, 0u);
}

TEST(CdSectorReading, TheDriveStartsAtBootThenTheVolumeIsRead) {
  HwHarness h(all());
  Drive d(h);
  uint32_t starts = 0;
  h.stub(kA0CallVector, [&starts](CPUState& c) {
    if (c.gpr[t1] == 0x95u) c.gpr[v0] = ++starts >= 4 ? 1u : 0u;  // three refusals
  });
  h.stub(kIsoVolumeRead, 1u);
  h.cpu().cop0[PSX_COP0_SR] = 0;
  const HwRun run = h.call(kCdDriveStartup);
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 1u);
  EXPECT_EQ(starts, 4u);
  ASSERT_FALSE(run.calls.empty());
  EXPECT_EQ(run.calls.back().target, kIsoVolumeRead);
  EXPECT_EQ(run.calls.back().ra, HwHarness::kSentinel);  // by a jump: its result is the boot's
  EXPECT_EQ(run.calls[0].target, kCdEventSetup);
  // The delay: 49,999 passes of a decrement, a branch and its delay slot.
  EXPECT_EQ(run.loop_points, 49998u);
  EXPECT_GE(run.cycles / 49999, 3u);
}

TEST(CdSectorReading, TheAccessorsReadAndExchangeTheDriversWords) {
  HwHarness h(all());
  h.write8(kCdErrorStatus, 0x11);
  h.write8(kCdErrorCode, 0x22);
  const HwRun bytes = h.call(kCdErrorBytes, {0x80120000u, 0x80120005u});
  EXPECT_EQ(bytes.reg(v0), 0x22u);
  EXPECT_EQ(h.read8(0x80120000u), 0x11u);
  EXPECT_EQ(h.read8(0x80120005u), 0x22u);
  struct Case {
    uint32_t index, word;
  } cases[] = {{0, kCdIrqExitFlag}, {1, kCdDmaExitFlag}, {2, kCdIrqFlags}};  // nothing bounds the index
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    h.write32(c.word, 0x55u + c.index);
    const HwRun run = h.call(kCdExchangeExitFlag, {c.index, 0x99u});
    EXPECT_EQ(run.reg(v0), 0x55u + c.index);
    EXPECT_EQ(h.read32(c.word), 0x99u);
  }
}

TEST(CdSectorReading, TheChainRecordsAreFilledAndLinkedThenUnlinked) {
  HwHarness h(all());
  h.stub(kC0CallVector, 0x77u);
  for (uint32_t a = kCdDmaIrqRecord; a < kCdDmaIrqRecord + 32; a += 4) h.write32(a, 0xEEEEEEEEu);
  const HwRun link = h.call(kCdLinkIrqRecords);
  ASSERT_TRUE(link.completed);
  EXPECT_EQ(link.reg(v0), 0x77u);
  ASSERT_EQ(link.calls.size(), 2u);
  const uint32_t records[2] = {kCdIrqRecord, kCdDmaIrqRecord};
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(link.calls[i].gpr[t1], 2u);
    EXPECT_EQ(link.calls[i].a[0], 0u);
    EXPECT_EQ(link.calls[i].a[1], records[i]);
  }
  EXPECT_EQ(link.calls[1].ra, HwHarness::kSentinel);
  EXPECT_EQ(h.read32(kCdIrqRecord), 0u);
  EXPECT_EQ(h.read32(kCdIrqRecord + 4), kCdIrqFollowUp);
  EXPECT_EQ(h.read32(kCdIrqRecord + 8), kCdIrqTest);
  EXPECT_EQ(h.read32(kCdIrqRecord + 12), 0xEEEEEEEEu);  // the fourth word is not written
  EXPECT_EQ(h.read32(kCdDmaIrqRecord + 4), kCdDmaFollowUp);
  EXPECT_EQ(h.read32(kCdDmaIrqRecord + 8), kCdDmaTest);
  const HwRun unlink = h.call(kCdUnlinkIrqRecords);
  ASSERT_TRUE(unlink.completed);
  ASSERT_EQ(unlink.calls.size(), 2u);
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(unlink.calls[i].gpr[t1], 3u);
    EXPECT_EQ(unlink.calls[i].a[0], 0u);
    EXPECT_EQ(unlink.calls[i].a[1], records[i]);
  }
  EXPECT_EQ(unlink.calls[1].ra, HwHarness::kSentinel);
  EXPECT_TRUE(unlink.kept.empty()) << unlink.kept[0];
}

TEST(CdSectorReading, ResumedInsideShutdownAndUnlinkTheyGoOnWithTheirFrames) {
  // A frame as the two routines leave it: s0 at +16, the caller's ra at +20.
  const uint32_t frame = HwHarness::kStackTop - 24;
  {
    HwHarness h(all());
    Drive d(h);
    h.write32(frame + 16, 0x5050u);
    h.write32(frame + 20, HwHarness::kSentinel);
    h.cpu().gpr[sp] = frame;
    h.cpu().gpr[s0] = kB0CallVector;
    const HwRun run = h.run_from(0xBFC02E18u);  // after the first close
    ASSERT_TRUE(run.completed);
    std::vector<std::pair<uint32_t, uint32_t>> closes;
    for (const HwStubCall& c : run.calls)
      if (c.target == kB0CallVector) closes.push_back({c.a[0], c.ra});
    EXPECT_EQ(closes, (std::vector<std::pair<uint32_t, uint32_t>>{{kCompleteHandle, 0xBFC02E28u},
                                                                   {kDataHandle, 0xBFC02E38u},
                                                                   {kDataEndHandle, 0xBFC02E48u},
                                                                   {kErrorHandle, 0xBFC02E58u}}));
    EXPECT_EQ(run.calls.back().target, kA0CallVector);
    EXPECT_EQ(run.calls.back().gpr[t1], 0xA3u);
    EXPECT_EQ(run.calls.back().ra, HwHarness::kSentinel);
    EXPECT_EQ(run.reg(s0), 0x5050u);
    EXPECT_EQ(run.reg(sp), HwHarness::kStackTop);
  }
  {
    HwHarness h(all());
    h.stub(kC0CallVector, 0u);
    h.write32(frame + 20, HwHarness::kSentinel);
    h.cpu().gpr[sp] = frame;
    const HwRun run = h.run_from(0xBFC03DC0u);  // after the first unlink
    ASSERT_TRUE(run.completed);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, kC0CallVector);
    EXPECT_EQ(run.calls[0].gpr[t1], 3u);
    EXPECT_EQ(run.calls[0].a[0], 0u);
    EXPECT_EQ(run.calls[0].a[1], kCdDmaIrqRecord);
    EXPECT_EQ(run.calls[0].ra, HwHarness::kSentinel);
    EXPECT_EQ(run.reg(sp), HwHarness::kStackTop);
  }
}

TEST(CdSectorReading, RestartsEndTheSame) {
  struct Case {
    uint32_t entry;
    std::vector<uint32_t> args;
  } cases[] = {{kCdReadSectors, {2, 16, kDest}}, {kCdStatusWait, {}}, {kCdEventSetup, {}}, {kCdShutdown, {}},
               {kCdLinkIrqRecords, {}}, {kCdUnlinkIrqRecords, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    HwHarness h(all());
    // The events and answers are fixed: each test of an event reports what the
    // handle's word says, so every restart run sees the same.
    h.stub(kA0CallVector, [](CPUState& c) {
      if (c.gpr[t1] == 0x7Cu) c.write_byte(c.gpr[a0], 0x42);
      c.gpr[v0] = 1;
    });
    h.stub(kB0CallVector, [](CPUState& c) { c.gpr[v0] = c.gpr[a0] == kCompleteHandle ? 1u : 0u; });
    h.stub(kC0CallVector, 0u);
    h.write32(kCdCompleteEvent, kCompleteHandle);
    h.write32(kCdErrorEvent, kErrorHandle);
    h.write32(kCdDataEndEvent, kDataEndHandle);
    const auto rep = c.args.empty() ? h.call_restarting(c.entry) : h.call_restarting(c.entry, {c.args[0], c.args[1], c.args[2]});
    EXPECT_GT(rep.restarts, 1u);
    EXPECT_TRUE(rep.differences.empty()) << rep.differences[0];
  }
}

}  // namespace sector_reading_test
