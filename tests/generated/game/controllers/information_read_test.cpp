// The second pass's step reply: modes and actuator entries accepted on the
// second agreeing read, the blocks packed after their descriptors, a full
// area giving up the block read, and the last block ending the read.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/game/controllers/pad_test_support.h"
#include "tests/support/hw_harness.h"

namespace information_read_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace pad_record;
using namespace pad_test_support;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kRx = 0x800EB080u, kWritePosition = 0x800EB110u;
constexpr uint32_t kT1 = kRecord0 + 100, kT2 = kRecord0 + 108, kT3 = kRecord0 + 120;

struct Read {
  Read() : h(test_support::hw_part("game/controllers/information_read")) {
    fill_record(h, kRecord0, 0);
    h.write32(kRecord0 + kReplyBuffer, kRx);
    h.write32(kRecord0 + kTable1, kT1);
    h.write32(kRecord0 + kTable2, kT2);
    h.write32(kRecord0 + kTable3, kT3);
    h.write8(kRecord0 + kModeCount, 2);
    h.write8(kRecord0 + kActuatorEntries, 2);
    h.write8(kRecord0 + kBlockEntries, 2);
    h.write8(kRx, 0xF3);
  }
  uint32_t reply(uint32_t phase, const std::vector<uint8_t>& data) {
    h.write8(kRecord0 + kPhase, phase);
    h.write_bytes(kRx + 2, data);
    const HwRun run = h.call(kPadLibReadStepReply, {kRecord0});
    EXPECT_TRUE(run.completed) << run.missing;
    return run.reg(v0);
  }
  HwHarness h;
};

TEST(PadLibInformationRead, ModesAndActuatorsNeedTwoAgreeingReads) {
  Read r;
  EXPECT_EQ(r.reply(2, {0, 0, 0x00, 0x00}), 0u);  // 0 after the first pass's 0: accepted at once
  EXPECT_EQ(r.h.read8(kRecord0 + kInfoIndex), 1u);
  EXPECT_EQ(r.reply(2, {0, 0, 0x12, 0x34}), 0u);
  EXPECT_EQ(r.h.read16(kRecord0 + kLastAnswer), 0x1234u);
  EXPECT_EQ(r.reply(2, {1, 0, 0x12, 0x34}), 0u);  // a status byte set: ignored
  EXPECT_EQ(r.h.read8(kRecord0 + kInfoIndex), 1u);
  EXPECT_EQ(r.reply(2, {0, 0, 0x12, 0x34}), 1u);  // the last mode: on to phase 3
  EXPECT_EQ(r.h.read16(kT1 + 2), 0x1234u);
  EXPECT_EQ(r.h.read8(kRecord0 + kInfoIndex), 0u);
  EXPECT_EQ(r.h.read16(kRecord0 + kLastAnswer), 0u);
  // Actuators: the entry stored at each read, accepted when it was already there.
  EXPECT_EQ(r.reply(3, {0, 0, 0x01, 0x82, 0x03, 0x04}), 0u);
  EXPECT_EQ(r.h.read_bytes(kT2, 5), (std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04, 0x01}));
  EXPECT_EQ(r.h.read16(kRecord0 + kLastAnswer), 0xFFFFu);
  EXPECT_EQ(r.reply(3, {0, 0, 0x01, 0x82, 0x03, 0x04}), 0u);
  EXPECT_EQ(r.h.read8(kRecord0 + kInfoIndex), 1u);
  r.h.write8(kRecord0 + kBlockRemaining, 9);
  EXPECT_EQ(r.reply(3, {0, 0, 0, 0, 0, 0}), 1u);  // entry 1 already zero: accepted, the last one
  EXPECT_EQ(r.h.read8(kRecord0 + kInfoIndex), 0u);
  EXPECT_EQ(r.h.read8(kRecord0 + kBlockRemaining), 0u);
  EXPECT_EQ(r.reply(5, {1, 1, 1, 1}), 1u);
}

// Blocks of 5 and 2 bytes: placed at 0 and 8 after the two descriptors;
// every block read twice; the last one ends the read.
TEST(PadLibInformationRead, BlocksArePackedAfterTheirDescriptors) {
  Read r;
  for (uint32_t i = 0; i < 16; i++) r.h.write8(kT3 + 16 + i, 0xEE);
  const uint32_t data0 = kT3 + 16, data1 = data0 + 8;
  for (int pass = 0; pass < 2; pass++) {
    SCOPED_TRACE(pass);
    EXPECT_EQ(r.reply(4, {0, 0, 5, 0xA1, 0xA2, 0xA3}), 0u);
    EXPECT_EQ(r.h.read8(kRecord0 + kBlockRemaining), 2u);
    EXPECT_EQ(r.reply(4, {0, 0xA4, 0xA5, 0x77, 0x77, 0x77}), 0u);
    EXPECT_EQ(r.h.read8(kRecord0 + kInfoIndex), pass == 0 ? 0u : 1u);
  }
  EXPECT_EQ(r.h.read8(kT3), 5u);
  EXPECT_EQ(r.h.read32(kT3 + 4), data0);
  EXPECT_EQ(r.h.read_bytes(data0, 6), (std::vector<uint8_t>{0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xEE}));
  EXPECT_EQ(r.reply(4, {0, 0, 2, 0xB1, 0xB2, 0x99}), 0u);
  EXPECT_EQ(r.h.read32(kT3 + 12), data1);
  EXPECT_EQ(r.reply(4, {0, 0, 2, 0xB1, 0xB2, 0x99}), 0u);
  EXPECT_EQ(r.h.read_bytes(data1, 3), (std::vector<uint8_t>{0xB1, 0xB2, 0xEE}));
  EXPECT_EQ(r.h.read8(kRecord0 + kPhase), kPhaseLeave);
  EXPECT_EQ(r.h.read8(kRecord0 + kDeviceState), 6u);
  EXPECT_EQ(r.h.read8(kRecord0 + kInfoIndex), 2u);
}

TEST(PadLibInformationRead, BlockEdges) {
  {
    Read r;  // a length of 0 completes the block with its first reply
    r.h.write8(kRecord0 + kBlockEntries, 5);
    EXPECT_EQ(r.reply(4, {0, 0, 0, 1, 2, 3}), 0u);
    EXPECT_EQ(r.h.read8(kRecord0 + kInfoIndex), 1u);
  }
  {
    Read r;  // a status byte restarts the block
    r.h.write8(kRecord0 + kBlockRemaining, 3);
    EXPECT_EQ(r.reply(4, {1, 0, 5, 1, 2, 3}), 0u);
    EXPECT_EQ(r.h.read8(kRecord0 + kBlockRemaining), 0u);
  }
  {
    Read r;  // the write position reaches the record's byte +227
    r.h.write8(kRecord0 + kInfoIndex, 1);
    r.h.write8(kT3 + 8 - 8, 90);
    r.h.write32(kT3 + 4, kRecord0 + kModeCount - 94);
    EXPECT_EQ(r.reply(4, {0, 0, 9, 1, 2, 3}), 0u);
    EXPECT_EQ(r.h.read8(kRecord0 + kInfoIndex), 0u);
    EXPECT_EQ(r.h.read8(kRecord0 + kBlockRemaining), 0u);
    EXPECT_EQ(r.h.read32(kWritePosition), kRecord0 + kModeCount);
  }
}

}  // namespace information_read_test
