// The CD-ROM core's interrupt decoder: against the console's controller (its
// own answers to commands written straight to it, without a disc) for the
// acknowledge, completion and error causes, and against RAM stand-ins for
// data ready, data end and the causes 6 and 7; the status bookkeeping, the
// lid count, the debug prints and the dispatch through the cause table.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/mdec_cdrom/cd_library_state.h"
#include "generated/game/mdec_cdrom/cd_result.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/mdec_cdrom/cd_fixture.h"
#include "tests/support/hw_harness.h"

namespace cd_interrupt_decoding_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace cd_fixture;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kCauseTable = 0x80011BC4u;

std::vector<const HwFunction*> decoder() { return parts({"cd_interrupt_decoding"}); }

// The executable's cause table: the five handlers by cause - 1.
void write_cause_table(HwHarness& h) {
  const uint32_t handlers[5] = {kCdCauseDataReady, kCdCauseComplete, kCdCauseAcknowledge, kCdCauseDataEnd,
                                kCdCauseError};
  for (uint32_t i = 0; i < 5; i++) h.write32(kCauseTable + 4 * i, handlers[i]);
}

void setup(HwHarness& h, bool real) {
  if (real) wire_real_ports(h);
  else wire_fake_ports(h);
  write_tables(h);
  clear_state(h);
  write_cause_table(h);
  h.stub(kGameFormattedPrint, 0);
  h.stub(kStringOutput, 0);
  for (uint32_t b = cd_result::kCommand; b < cd_result::kCommand + 24; b++) h.write8(b, 0xEE);
}

// A command written straight to the controller (index 0), so that it posts
// its first answer.
void post(HwHarness& h, uint32_t command, std::vector<uint8_t> parameters = {}) {
  h.cpu().write_byte(kCdIndex, 1);
  h.cpu().write_byte(kCdPort3, 0x1F);  // any earlier answer acknowledged
  h.cpu().write_byte(kCdIndex, 0);
  for (uint8_t p : parameters) h.cpu().write_byte(kCdPort2, p);
  h.cpu().write_byte(kCdPort1, command);
  h.write8(st::kLastCommand, command);
}
uint32_t controller_cause(HwHarness& h) {
  h.cpu().write_byte(kCdIndex, 1);
  return h.cpu().read_byte(kCdPort3) & 7u;
}

TEST(CdInterruptDecoding, NothingPendingSelectsIndexOneReadsTheCauseAndReturnsZero) {
  HwHarness h(decoder());
  setup(h, true);
  h.write32(st::kStatus, 0x02);
  const HwRun run = h.call(kCdDecodeInterrupt);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  EXPECT_EQ(run.reg(v0), 0u);
  ASSERT_EQ(run.io_writes.size(), 1u);  // no acknowledge
  EXPECT_EQ(run.io_writes[0].addr & 0x1FFFFFFFu, kCdIndex);
  EXPECT_EQ(run.io_writes[0].value, 1u);
  EXPECT_EQ(h.read8(st::kCommandState), 2u);
  EXPECT_EQ(h.read32(st::kStatus), 0x02u);
  EXPECT_EQ(h.read8(cd_result::kCommand), 0xEEu);
}

// The controller's own first answers: an acknowledge of one status byte
// (without a disc its lid bit is set), of five bytes, and an error.
TEST(CdInterruptDecoding, TheControllersAnswersAreDecodedAcknowledgedAndKept) {
  struct Case {
    const char* what;
    uint32_t command;
    bool ack_status, second;
    uint32_t status_before;
    uint32_t result, command_state, data_state, status_after, lid_count;
    uint32_t response_bytes, first;
  } cases[] = {
      {"an acknowledge whose command keeps no status", 0x01, false, false, 0x02, 2, 2, 0, 0x02, 0, 1, 0x10},
      {"the status kept: the lid bit opens, an error", 0x01, true, false, 0x02, 2, 5, 0, 0x10, 1, 1, 0x10},
      {"the lid seen open before: counted once", 0x01, true, false, 0x10, 2, 5, 0, 0x10, 0, 1, 0x10},
      {"a second response pending", 0x0F, false, true, 0x02, 1, 3, 0, 0x02, 0, 5, 0x10},
      {"an error answer: both sides", 0x03, false, false, 0x02, 6, 5, 5, 0x11, 1, 1, 0x11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(decoder());
    setup(h, true);
    write_tables(h, {{c.command, c.second, false, c.ack_status, 0}});
    h.write32(st::kStatus, c.status_before);
    h.write32(st::kStatusSecond, 0x77);
    post(h, c.command);
    const uint32_t cause = controller_cause(h);
    ASSERT_NE(cause, 0u);
    const HwRun run = h.call(kCdDecodeInterrupt);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(h.read8(st::kCommandState), c.command_state);
    EXPECT_EQ(h.read8(st::kDataState), c.data_state);
    EXPECT_EQ(h.read32(st::kStatus), c.status_after);
    EXPECT_EQ(h.read32(st::kLidOpenings), c.lid_count);
    // The response: the bytes the controller had, zeros after them.
    const std::vector<uint8_t> block = bytes_at(h, cd_result::kCommand);
    for (uint32_t i = c.response_bytes; i < 8; i++) EXPECT_EQ(block[i], 0u) << i;
    EXPECT_EQ(block[0], c.first);
    if (cause == 5) {
      EXPECT_EQ(bytes_at(h, cd_result::kData), block);  // both blocks alike
    } else {
      EXPECT_EQ(h.read8(cd_result::kData), 0xEEu);
    }
    // Acknowledged: the flags cleared at index 1, then the enables written.
    EXPECT_EQ(controller_cause(h), 0u);
    EXPECT_EQ(writes_to(run, kCdPort3), (std::vector<uint32_t>{7}));
    EXPECT_EQ(writes_to(run, kCdPort2), (std::vector<uint32_t>{7}));
    EXPECT_TRUE(run.calls.empty());
  }
}

TEST(CdInterruptDecoding, ControllerErrorsArePrintedFromDebugLevelThreeBeforeAnyStateChanges) {
  for (const int32_t level : {2, 3, 4}) {
    SCOPED_TRACE(level);
    HwHarness h(decoder());
    setup(h, true);
    write_tables(h, {{0x03, false, false, true, 0}});
    h.write32(st::kDebugLevel, static_cast<uint32_t>(level));
    h.write32(st::kStatusSecond, 0x44);
    uint32_t state_at_print = 0;
    h.stub(kGameFormattedPrint, [&](CPUState&) { state_at_print = h.read8(st::kCommandState); });
    post(h, 0x03);  // play without a disc: an error
    const HwRun run = h.call(kCdDecodeInterrupt);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 6u);
    const auto prints = calls_to(run, kGameFormattedPrint);
    if (level < 3) {
      EXPECT_TRUE(prints.empty());
      continue;
    }
    ASSERT_EQ(prints.size(), 2u);
    EXPECT_EQ(prints[0].a[0], 0x80011B7Cu);
    EXPECT_EQ(prints[1].a[0], 0x80011B88u);
    EXPECT_EQ(prints[1].a[1], command_name(0x03));
    EXPECT_EQ(prints[1].a[2], 0x11u);  // the status kept before the print
    EXPECT_EQ(prints[1].a[3], 0x00u);  // the one-byte answer's second byte
    EXPECT_EQ(state_at_print, 2u);
  }
}

// The answer bytes of a command, read off the controller (the command is
// then written again, so its answer waits once more).
std::vector<uint8_t> answer(HwHarness& h, uint32_t command) {
  post(h, command);
  std::vector<uint8_t> bytes;
  while (h.cpu().read_byte(kCdIndex) & 0x20) bytes.push_back(static_cast<uint8_t>(h.cpu().read_byte(kCdPort1)));
  post(h, command);
  return bytes;
}

// Data ready and data end, which a controller without a disc never raises:
// the cause from a stand-in for port 3, the response from the controller's
// own FIFO (the answer of a command written to it), so the status port's
// bit 5 ends the read after as many bytes as the answer has.
TEST(CdInterruptDecoding, DataSideCausesTakeTheResponseTheFifoHolds) {
  struct Case {
    const char* what;
    uint32_t cause, command;
    uint32_t data_state;
  } cases[] = {
      {"data ready, five bytes with the lid bit: an error", 1, 0x0F, 5},
      {"data ready, one byte: never an error", 1, 0x01, 1},
      {"data ready, eight bytes, no error bit", 1, 0x10, 1},
      {"data end", 4, 0x01, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(decoder());
    setup(h, true);
    const std::vector<uint8_t> response = answer(h, c.command);
    ASSERT_FALSE(response.empty());
    h.write32(st::kPort3, kFakePort3);
    h.write32(kFakePort3, 0xE0u | c.cause);
    const HwRun run = h.call(kCdDecodeInterrupt);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 4u);
    EXPECT_EQ(h.read8(st::kDataState), c.data_state);
    EXPECT_EQ(h.read8(st::kDataEndState), c.cause == 4 ? 4u : 0u);
    EXPECT_EQ(h.read8(st::kCommandState), 2u);
    std::vector<uint8_t> expect(8, 0);
    for (size_t i = 0; i < response.size() && i < 8; i++) expect[i] = response[i];
    EXPECT_EQ(bytes_at(h, cd_result::kData), expect);
    if (c.cause == 4) {
      EXPECT_EQ(bytes_at(h, cd_result::kDataEnd), expect);
    } else {
      EXPECT_EQ(h.read8(cd_result::kDataEnd), 0xEEu);
    }
    EXPECT_EQ(h.read8(cd_result::kCommand), 0xEEu);
    EXPECT_EQ(h.read32(st::kStatus), response[0]);
    // Data ready ends on index 0 with the request register 0; data end on
    // the acknowledge's index 1.
    EXPECT_EQ(h.read32(kFakePort3), c.cause == 1 ? 0u : 7u);
    const std::vector<uint32_t> index = writes_to(run, kCdIndex);
    ASSERT_FALSE(index.empty());
    EXPECT_EQ(index.back(), c.cause == 1 ? 0u : 1u);
  }
}

TEST(CdInterruptDecoding, CausesSixAndSevenAreReportedAndChangeNoStateByte) {
  for (const uint32_t cause : {6u, 7u}) {
    SCOPED_TRACE(cause);
    HwHarness h(decoder());
    setup(h, false);
    h.write32(kFakePort3, 0xE0u | cause);
    h.write32(kFakePort1, 0x12);
    h.write32(kFakeIndex, 0);  // no response bytes
    h.write8(st::kDataState, 1);
    const HwRun run = h.call(kCdDecodeInterrupt);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(run.reg(v0), 0u);
    ASSERT_EQ(run.calls.size(), 2u);
    EXPECT_EQ(run.calls[0].target, kStringOutput);
    EXPECT_EQ(run.calls[0].a[0], 0x80011BA4u);
    EXPECT_EQ(run.calls[1].target, kGameFormattedPrint);
    EXPECT_EQ(run.calls[1].a[0], 0x80011BB8u);
    EXPECT_EQ(run.calls[1].a[1], cause);
    EXPECT_EQ(h.read8(st::kCommandState), 2u);
    EXPECT_EQ(h.read8(st::kDataState), 1u);
    EXPECT_EQ(h.read8(cd_result::kCommand), 0xEEu);
    // Still acknowledged, and the (empty) status kept.
    EXPECT_EQ(h.read32(kFakePort3), 7u);
    EXPECT_EQ(h.read32(st::kStatus), 0u);
  }
}

TEST(CdInterruptDecoding, TheCauseDispatchGoesThroughTheExecutablesTable) {
  HwHarness h(decoder());
  setup(h, false);
  constexpr uint32_t kElsewhere = 0x80127000u;
  h.stub(kElsewhere, 0x99);
  h.write32(kCauseTable + 4 * 1, kElsewhere);  // cause 2's entry
  h.write32(kFakePort3, 0xE2u);
  const HwRun run = h.call(kCdDecodeInterrupt);
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].target, kElsewhere);
  EXPECT_EQ(h.read8(st::kCommandState), 2u);
  EXPECT_EQ(h.read8(cd_result::kCommand), 0xEEu);
}

TEST(CdInterruptDecoding, RestartsEndAsTheFirstRun) {
  struct Case {
    const char* what;
    uint32_t port3;
    int32_t debug;
  } cases[] = {{"an error with its prints", 0xE5, 3}, {"a completion", 0xE2, 0}, {"cause 7", 0xE7, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(decoder());
    setup(h, false);
    h.write32(kFakePort3, c.port3);
    h.write32(kFakeIndex, cd_library_state::kResponseWaiting);
    h.write32(kFakePort1, 0x35);
    h.write32(st::kDebugLevel, static_cast<uint32_t>(c.debug));
    const auto report = h.call_restarting(kCdDecodeInterrupt);
    EXPECT_GE(report.restarts, 1u);
    EXPECT_TRUE(report.differences.empty()) << report.differences[0];
  }
}

}  // namespace cd_interrupt_decoding_test
