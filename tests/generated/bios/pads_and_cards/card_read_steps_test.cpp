// The card read step routine on the harness, one step per call with the
// card's answer latched in SIO0: the bytes each step sends, the answers it
// checks, the change-flag report of step 3, the checksum, pump and buffer
// work of steps 10 to 12, and step 13's checksum and end-byte poll.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/generated/bios/pads_and_cards/sio_run.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_sio.h"

namespace card_read_steps_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace test_support;
using namespace sio_run;

constexpr uint32_t kStepTable = 0xBFC0A324u;
constexpr uint32_t kPieces[13] = {0x2BACu, 0x2C18u, 0x2C4Cu, 0x2CF8u, 0x2D2Cu, 0x2D60u, 0x2D74u,
                                  0x2D88u, 0x2DB8u, 0x2DCCu, 0x2E28u, 0x2E74u, 0x2ED0u};
constexpr uint32_t kBuffer = 0x80100000u;
constexpr uint32_t kFail = 0xFFFFFFFFu;

HwHarnessOptions with_table() {
  HwHarnessOptions o;
  for (uint32_t k = 0; k < 13; k++) o.rom_words[kStepTable + 4 * k] = kPieces[k];
  return o;
}

struct Transfer {
  uint32_t port = 0, step = 1, sector = 0x0123u, channel = 0, change_ack = 0, checksum = 0;
};

// A harness with the port's transfer set up and the card's answer latched.
struct Step {
  explicit Step(const Transfer& t, uint8_t answer, HwHarnessOptions o = with_table())
      : quiet(), h(hw_part("bios/pads_and_cards/card_read_steps"), std::move(o)) {
    h.write32(kCardTransferPort, t.port);
    h.write32(kTransferStep, t.step);
    h.write32(kPortSectorWords + 4 * t.port, t.sector);
    h.write32(kPortArgumentWords + 4 * t.port, t.channel);
    h.write32(kPortBufferWords + 4 * t.port, kBuffer);
    h.write32(kCardChecksumWords + 4 * t.port, t.checksum);
    h.write32(kCardTransferFlag, t.change_ack);
    h.write8(kPortStateBytes + t.port, 2);
    h.write32(kCardQuiet, 0);
    hw_sio_latch(answer);
  }
  HwQuietSio quiet;
  HwHarness h;
};

TEST(CardReadSteps, EachStepSendsItsByteAndChecksItsAnswer) {
  struct Case {
    const char* name;
    uint32_t step;
    uint8_t answer;
    uint32_t result;
    uint32_t sent;
  } cases[] = {
      {"command byte whatever the answer", 2, 0x00, 0, 0x52},
      {"0x5A", 4, 0x5A, 0, 0x00},
      {"not 0x5A", 4, 0x5B, kFail, 0x00},
      {"sector MSB after 0x5D", 5, 0x5D, 0, 0x01},
      {"sector MSB after a wrong answer", 5, 0x5A, kFail, 0x01},
      {"sector LSB, answer ignored", 6, 0x77, 0, 0x23},
      {"answer ignored", 7, 0x12, 0, 0x00},
      {"0x5C", 8, 0x5C, 0, 0x00},
      {"not 0x5C", 8, 0x5D, kFail, 0x00},
      {"0x5D again", 9, 0x5D, 0, 0x00},
      {"not 0x5D", 9, 0x5C, kFail, 0x00},
      {"MSB echo differs", 10, 0x02, kFail, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Transfer t;
    t.step = c.step;
    Step s(t, c.answer);
    const HwRun run = s.h.call(kFirstTransferHandler);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(sent(run), (std::vector<uint32_t>{c.sent}));
    EXPECT_TRUE(acknowledged(run));
    EXPECT_TRUE(run.calls.empty());
  }
}

TEST(CardReadSteps, StepOutsideTheTableFailsAtOnceWithNothingSent) {
  for (uint32_t step : {0u, 14u, 0x80000000u}) {
    SCOPED_TRACE(step);
    Transfer t;
    t.step = step;
    Step s(t, 0x5A);
    const HwRun run = s.h.call(kFirstTransferHandler);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), kFail);
    EXPECT_EQ(run.reg(v1), step - 1);
    EXPECT_EQ(run.reg(a1), 0xBFC10000u);
    EXPECT_TRUE(run.io_writes.empty());
  }
}

TEST(CardReadSteps, FirstStepSelectsThePortAndSendsTheSlotsCommandByte) {
  struct Case {
    uint32_t port, channel, select, byte;
  } cases[] = {{0, 0x00, 0x0000, 0x81}, {0, 0x01, 0x0000, 0x82}, {1, 0x11, 0x2000, 0x82}, {1, 0x1F, 0x2000, 0x90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    Transfer t;
    t.port = c.port;
    t.channel = c.channel;
    Step s(t, 0xFF);
    s.h.write32(kCardWatchdog, 0);
    const HwRun run = s.h.call(kFirstTransferHandler);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(sent(run), (std::vector<uint32_t>{c.byte}));
    EXPECT_EQ(s.h.read32(kSioPortSelect), c.select);
    EXPECT_EQ(s.h.read32(kCardWatchdog), 1u);
    ASSERT_FALSE(run.io_writes.empty());
    EXPECT_EQ(run.io_writes[0].addr & 0x1FFFFFFFu, kCtrl);  // selected before the byte
    EXPECT_EQ(run.io_writes[0].value, 0x1003u | c.select);
    EXPECT_TRUE(acknowledged(run));
  }
}

TEST(CardReadSteps, FlagByteReportsACardChangeOnlyWhileNotAcknowledged) {
  struct Case {
    uint8_t flag;
    uint32_t change_ack;
    bool reported;
  } cases[] = {{0x08, 0, true}, {0x0C, 0, true}, {0x08, 1, false}, {0x04, 0, false}, {0x00, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    SCOPED_TRACE(c.change_ack);
    Transfer t;
    t.port = 1;
    t.step = 3;
    t.change_ack = c.change_ack;
    Step s(t, c.flag);
    s.h.write32(kCurrentPort, 0);
    s.h.stub(kA0CallVector, 0);
    s.h.stub(kDeliverEvent, 0);
    const HwRun run = s.h.call(kFirstTransferHandler);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(sent(run), (std::vector<uint32_t>{0x00}));
    if (!c.reported) {
      EXPECT_EQ(run.reg(v0), 0u);
      EXPECT_TRUE(run.calls.empty());
      EXPECT_EQ(s.h.read8(kPortStateBytes + 1), 2u);
      EXPECT_EQ(s.h.read32(kCardQuiet), 0u);
      continue;
    }
    EXPECT_EQ(run.reg(v0), kFail);
    ASSERT_EQ(run.calls.size(), 2u);
    EXPECT_EQ(run.calls[0].target, kA0CallVector);
    EXPECT_EQ(run.calls[0].gpr[t1], 0xAAu);
    EXPECT_EQ(run.calls[1].target, kDeliverEvent);
    EXPECT_EQ(run.calls[1].a[0], 0xF0000011u);
    EXPECT_EQ(run.calls[1].a[1], 0x2000u);
    EXPECT_EQ(s.h.read8(kPortStateBytes + 1), 1u);
    EXPECT_EQ(s.h.read32(kCurrentPort), 1u);
    EXPECT_EQ(s.h.read32(kCardQuiet), 1u);
  }
}

TEST(CardReadSteps, ChangeFlagReportAndEndBytePollRestartAlike) {
  {
    Transfer t;
    t.step = 3;
    Step s(t, 0x08);
    s.h.stub(kA0CallVector, 0);
    s.h.stub(kDeliverEvent, 0);
    const HwRestartReport report = s.h.call_restarting(kFirstTransferHandler);
    EXPECT_GT(report.restarts, 0u);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
  // The harness rewinds memory and registers, not SIO0: each restart finds
  // the answer its point expects.
  HwHarnessOptions o = with_table();
  o.on_safe_point = [](uint32_t, uint32_t pc) {
    if (is_kernel_pc(pc, 0x2ED0u)) hw_sio_latch(0x3C);
    if (is_kernel_pc(pc, 0x2F14u)) hw_sio_latch(0x47);
  };
  Transfer t;
  t.step = 13;
  t.checksum = 0x3C;
  Step s(t, 0x3C, std::move(o));
  const HwRestartReport report = s.h.call_restarting(kFirstTransferHandler);
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CardReadSteps, SectorEchoesStartTheChecksumAndHandOverToThePump) {
  // Step 10: MSB echo 0x02 of sector 0x0200; the checksum starts as MSB ^ LSB.
  {
    Transfer t;
    t.step = 10;
    t.sector = 0x0200u;
    t.checksum = 0xABCD0000u;
    Step s(t, 0x02);
    s.h.write8(kCardReadFillBytes, 0x33);
    const HwRun run = s.h.call(kFirstTransferHandler);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(s.h.read32(kCardChecksumWords), 0x02u);
    EXPECT_EQ(s.h.read8(kCardReadFillBytes), 0u);
  }
  // Step 10 on port 1 with sector 0x0123: checksum 0x22 in port 1's word.
  {
    Transfer t;
    t.port = 1;
    t.step = 10;
    Step s(t, 0x01);
    s.h.write32(kCardChecksumWords, 0x5555u);
    const HwRun run = s.h.call(kFirstTransferHandler);
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(s.h.read32(kCardChecksumWords + 4), 0x22u);
    EXPECT_EQ(s.h.read32(kCardChecksumWords), 0x5555u);
  }
  // Step 11: the LSB echo; the fill byte goes out and the pump is switched on.
  for (uint8_t echo : {uint8_t{0x23}, uint8_t{0x24}}) {
    SCOPED_TRACE(echo);
    Transfer t;
    t.step = 11;
    Step s(t, echo);
    s.h.write8(kCardReadFillBytes, 0x00);
    s.h.write32(kCardPumpActive, 0);
    const HwRun run = s.h.call(kFirstTransferHandler);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(sent(run), (std::vector<uint32_t>{0x00}));
    EXPECT_EQ(run.reg(v0), echo == 0x23 ? 0u : kFail);
    EXPECT_EQ(s.h.read32(kCardPumpActive), echo == 0x23 ? 1u : 0u);
  }
}

TEST(CardReadSteps, StepTwelveStoresTheLastDataByteItself) {
  Transfer t;
  t.step = 12;
  t.checksum = 0x0000005Au;
  Step s(t, 0xC3);
  s.h.write8(kBuffer + 126, 0x11);
  s.h.write8(kBuffer + 127, 0x00);
  s.h.write8(kBuffer + 128, 0x99);
  const HwRun run = s.h.call(kFirstTransferHandler);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(s.h.read8(kBuffer + 127), 0xC3u);
  EXPECT_EQ(s.h.read8(kBuffer + 126), 0x11u);
  EXPECT_EQ(s.h.read8(kBuffer + 128), 0x99u);
  EXPECT_EQ(s.h.read32(kCardChecksumWords), 0x5Au ^ 0xC3u);
}

// Step 13: the checksum byte, then the end byte polled for: it is read only
// once the status shows it, however many polls that takes.
TEST(CardReadSteps, LastStepChecksTheChecksumThenPollsForTheEndByte) {
  struct Case {
    const char* name;
    uint8_t checksum_answer;
    uint8_t end_byte;
    uint32_t result;
  } cases[] = {{"checksum and 0x47", 0x3C, 0x47, 1},
               {"checksum and 0x4E", 0x3C, 0x4E, kFail},
               {"checksum differs", 0x3D, 0x47, kFail}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t polls = 0;
    HwHarnessOptions o = with_table();
    o.on_safe_point = [&polls, &c](uint32_t, uint32_t pc) {
      if (!is_kernel_pc(pc, 0x2F14u)) return;
      if (++polls == 3) hw_sio_latch(c.end_byte);
    };
    Transfer t;
    t.step = 13;
    t.checksum = 0x3C;
    Step s(t, c.checksum_answer, std::move(o));
    s.h.stub(kA0CallVector, 0);
    const HwRun run = s.h.call(kFirstTransferHandler);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(sent(run), (std::vector<uint32_t>{0x00}));  // the end byte is not answered
    if (c.checksum_answer == 0x3C) {
      EXPECT_EQ(polls, 3u);
      EXPECT_EQ(run.reg(a0), c.end_byte);
    } else {
      EXPECT_EQ(polls, 0u);
    }
  }
}

}  // namespace card_read_steps_test
