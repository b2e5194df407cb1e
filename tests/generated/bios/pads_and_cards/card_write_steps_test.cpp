// The card write step routine on the harness, one step per call with the
// card's answer latched in SIO0: its frame, the bytes each step sends, the
// answers it checks, the flag byte kept at step 3 and reported at step 10,
// the checksum over the sector number and the end-byte poll.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/generated/bios/pads_and_cards/sio_run.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_sio.h"

namespace card_write_steps_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace test_support;
using namespace sio_run;
using test_support::HwStubCall;

constexpr uint32_t kStepTable = 0xBFC0A358u;
constexpr uint32_t kPieces[10] = {0x2F9Cu, 0x3014u, 0x3048u, 0x30ECu, 0x3120u,
                                  0x3168u, 0x31BCu, 0x31E4u, 0x31F8u, 0x3228u};
constexpr uint32_t kFail = 0xFFFFFFFFu;

HwHarnessOptions with_table() {
  HwHarnessOptions o;
  for (uint32_t k = 0; k < 10; k++) o.rom_words[kStepTable + 4 * k] = kPieces[k];
  return o;
}

struct Transfer {
  uint32_t port = 0, step = 1, sector = 0x03FFu, channel = 0, change_ack = 0, checksum = 0;
  uint8_t flag_byte = 0;
};

struct Step {
  explicit Step(const Transfer& t, uint8_t answer, HwHarnessOptions o = with_table())
      : quiet(), h(hw_part("bios/pads_and_cards/card_write_steps"), std::move(o)) {
    h.write32(kCardTransferPort, t.port);
    h.write32(kTransferStep, t.step);
    h.write32(kPortSectorWords + 4 * t.port, t.sector);
    h.write32(kPortArgumentWords + 4 * t.port, t.channel);
    h.write32(kCardChecksumWords + 4 * t.port, t.checksum);
    h.write32(kCardTransferFlag, t.change_ack);
    h.write8(kCardFlagBytes + t.port, t.flag_byte);
    h.write8(kPortStateBytes + t.port, 4);
    h.write32(kCardQuiet, 0);
    h.write32(kCurrentPort, 0x77);
    h.stub(kA0CallVector, 0);
    h.stub(kDeliverEvent, 0);
    hw_sio_latch(answer);
  }
  HwQuietSio quiet;
  HwHarness h;
};

TEST(CardWriteSteps, EachStepSendsItsByteAndChecksItsAnswer) {
  struct Case {
    const char* name;
    uint32_t step;
    uint8_t answer;
    uint32_t result;
    uint32_t sent;
  } cases[] = {
      {"command byte whatever the answer", 2, 0x5A, 0, 0x57},
      {"0x5A", 4, 0x5A, 0, 0x00},
      {"not 0x5A", 4, 0x00, kFail, 0x00},
      {"sector MSB after a wrong answer", 5, 0x5C, kFail, 0x03},
      {"answer ignored", 8, 0x33, 0, 0x00},
      {"0x5C", 9, 0x5C, 0, 0x00},
      {"not 0x5C", 9, 0x5A, kFail, 0x00},
      {"not 0x5D before the end byte", 10, 0x5C, kFail, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Transfer t;
    t.step = c.step;
    Step s(t, c.answer);
    const HwRun run = s.h.call(kSecondTransferHandler);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());  // the frame is closed on every path
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(sent(run), (std::vector<uint32_t>{c.sent}));
    EXPECT_TRUE(calls_to(run, {kA0CallVector, kDeliverEvent}).empty());
  }
}

TEST(CardWriteSteps, StepOutsideTheTableFailsWithoutAFrame) {
  for (uint32_t step : {0u, 11u}) {
    SCOPED_TRACE(step);
    Transfer t;
    t.step = step;
    Step s(t, 0x5A);
    s.h.write32(HwHarness::kStackTop - 4, 0xCAFEF00Du);  // where a frame would keep ra
    const HwRun run = s.h.call(kSecondTransferHandler);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), kFail);
    EXPECT_EQ(run.reg(a2), 0xBFC10000u);
    EXPECT_TRUE(run.io_writes.empty());
    EXPECT_EQ(s.h.read32(HwHarness::kStackTop - 4), 0xCAFEF00Du);
  }
}

TEST(CardWriteSteps, FirstStepSelectsThePortAndSendsTheSlotsCommandByte) {
  Transfer t;
  t.port = 1;
  t.channel = 0x13;
  Step s(t, 0xFF);
  const HwRun run = s.h.call(kSecondTransferHandler);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(sent(run), (std::vector<uint32_t>{0x84}));
  EXPECT_EQ(s.h.read32(kSioPortSelect), 0x2000u);
  EXPECT_EQ(s.h.read32(kCardWatchdog), 1u);
  ASSERT_FALSE(run.io_writes.empty());
  EXPECT_EQ(run.io_writes[0].addr & 0x1FFFFFFFu, kCtrl);
  EXPECT_EQ(run.io_writes[0].value, 0x3003u);
}

TEST(CardWriteSteps, FlagByteIsKeptAndACardChangeReported) {
  struct Case {
    uint8_t flag;
    uint32_t change_ack;
    bool reported;
  } cases[] = {{0x04, 0, false}, {0x08, 0, true}, {0x0C, 0, true}, {0x08, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    Transfer t;
    t.port = 1;
    t.step = 3;
    t.change_ack = c.change_ack;
    Step s(t, c.flag);
    const HwRun run = s.h.call(kSecondTransferHandler);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(sent(run), (std::vector<uint32_t>{0x00}));
    EXPECT_EQ(s.h.read8(kCardFlagBytes + 1), c.flag);
    EXPECT_EQ(s.h.read8(kCardFlagBytes), 0u);
    if (!c.reported) {
      EXPECT_EQ(run.reg(v0), 0u);
      EXPECT_TRUE(calls_to(run, {kA0CallVector, kDeliverEvent}).empty());
      EXPECT_EQ(s.h.read8(kPortStateBytes + 1), 4u);
      continue;
    }
    EXPECT_EQ(run.reg(v0), kFail);
    const std::vector<HwStubCall> calls = calls_to(run, {kA0CallVector, kDeliverEvent});
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].target, kA0CallVector);
    EXPECT_EQ(calls[0].gpr[t1], 0xAAu);
    EXPECT_EQ(calls[1].target, kDeliverEvent);
    EXPECT_EQ(calls[1].a[0], 0xF0000011u);
    EXPECT_EQ(calls[1].a[1], 0x2000u);
    EXPECT_EQ(s.h.read8(kPortStateBytes + 1), 1u);
    EXPECT_EQ(s.h.read32(kCurrentPort), 1u);
    EXPECT_EQ(s.h.read32(kCardQuiet), 1u);
  }
}

TEST(CardWriteSteps, SectorBytesStartTheChecksumAndStepSevenSendsIt) {
  Transfer t;
  t.step = 5;
  t.checksum = 0x12345678u;
  Step s5(t, 0x5D);
  HwRun run = s5.h.call(kSecondTransferHandler);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(sent(run), (std::vector<uint32_t>{0x03}));
  EXPECT_EQ(s5.h.read32(kCardChecksumWords), 3u);

  t.step = 6;
  t.checksum = 3;
  Step s6(t, 0x99);
  s6.h.write32(kCardPumpActive, 0);
  run = s6.h.call(kSecondTransferHandler);
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(sent(run), (std::vector<uint32_t>{0xFF}));
  EXPECT_EQ(s6.h.read32(kCardChecksumWords), 0xFCu);
  EXPECT_EQ(s6.h.read32(kCardPumpActive), 1u);

  t.step = 7;
  t.checksum = 0x1A5u;  // only the low byte goes out
  Step s7(t, 0x00);
  run = s7.h.call(kSecondTransferHandler);
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(sent(run), (std::vector<uint32_t>{0xA5}));
}

// Step 10: 0x5D, the end byte polled for, the recorded error flag reported
// in between unless the change is acknowledged; the end byte decides.
TEST(CardWriteSteps, LastStepReportsTheErrorFlagAndTheEndByteDecides) {
  struct Case {
    const char* name;
    uint8_t flag_byte;
    uint32_t change_ack;
    uint8_t end_byte;
    uint32_t result;
    bool reported;
  } cases[] = {
      {"clean, 0x47", 0x00, 0, 0x47, 1, false},
      {"clean, 0x4E", 0x00, 0, 0x4E, kFail, false},
      {"error flag, 0x47", 0x04, 0, 0x47, 1, true},
      {"error flag, 0x4E", 0x04, 0, 0x4E, kFail, true},
      {"error flag acknowledged", 0x04, 1, 0x47, 1, false},
      {"change flag only", 0x08, 0, 0x47, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t polls = 0;
    HwHarnessOptions o = with_table();
    o.on_safe_point = [&polls, &c](uint32_t, uint32_t pc) {
      if (is_kernel_pc(pc, 0x325Cu) && ++polls == 2) hw_sio_latch(c.end_byte);
    };
    Transfer t;
    t.step = 10;
    t.flag_byte = c.flag_byte;
    t.change_ack = c.change_ack;
    Step s(t, 0x5D, std::move(o));
    const HwRun run = s.h.call(kSecondTransferHandler);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(polls, 2u);
    EXPECT_EQ(sent(run), (std::vector<uint32_t>{0x00}));
    EXPECT_EQ(s.h.read32(kCardQuiet), c.reported ? 1u : 0u);
    const std::vector<HwStubCall> calls = calls_to(run, {kA0CallVector, kDeliverEvent});
    if (!c.reported) {
      EXPECT_TRUE(calls.empty());
      continue;
    }
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].target, kA0CallVector);
    EXPECT_EQ(calls[0].gpr[t1], 0xAAu);
    EXPECT_EQ(calls[1].target, kDeliverEvent);
    EXPECT_EQ(calls[1].a[0], 0xF0000011u);
    EXPECT_EQ(calls[1].a[1], 0x8001u);
    EXPECT_EQ(s.h.read8(kPortStateBytes), 1u);
    EXPECT_EQ(s.h.read32(kCurrentPort), 0u);
  }
}

TEST(CardWriteSteps, ReportsRestartAlike) {
  {
    Transfer t;
    t.step = 3;
    Step s(t, 0x08);
    const HwRestartReport report = s.h.call_restarting(kSecondTransferHandler);
    EXPECT_GT(report.restarts, 0u);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
  {
    HwHarnessOptions o = with_table();
    // The harness rewinds memory and registers, not SIO0: each restart
    // finds the answer its point expects.
    o.on_safe_point = [](uint32_t, uint32_t pc) {
      if (is_kernel_pc(pc, 0x3228u)) hw_sio_latch(0x5D);
      if (is_kernel_pc(pc, 0x325Cu)) hw_sio_latch(0x47);
    };
    Transfer t;
    t.step = 10;
    t.flag_byte = 0x04;
    Step s(t, 0x5D, std::move(o));
    const HwRestartReport report = s.h.call_restarting(kSecondTransferHandler);
    EXPECT_GT(report.restarts, 0u);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

}  // namespace card_write_steps_test
