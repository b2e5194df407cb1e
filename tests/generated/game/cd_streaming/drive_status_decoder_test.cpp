// The status decoder (which response byte, by the event and the game's
// position table, and its bits) and the library's data callback (recovery on
// an open lid, slot 2 only while enabled).
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/cd_streaming/streaming_test_support.h"
#include "tests/support/hw_harness.h"

namespace drive_status_decoder_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace cd_state;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kCommandBlock = kGameCdResults, kDataBlock = kGameCdResults + 8, kSlotRoutine = 0x80132000u;

std::vector<const HwFunction*> all() { return test_support::hw_part("game/cd_streaming/drive_status_decoder"); }

TEST(CdStatusDecoder, TheStatusByteAndItsBits) {
  struct Case {
    const char* what;
    uint32_t event, position;
    uint8_t status_at;  // the response byte taken
  } cases[] = {
      {"table 3: the third byte", kComplete, 3, 2},
      {"table 1: the first byte", kComplete, 1, 0},
      {"table 0: the first byte", kComplete, 0, 0},
      {"an error: the first byte, whatever the table", kError, 3, 0},
      {"0x105 is an error", 0x105, 3, 0},
      {"table 9: past the block into what follows", kDataReady, 9, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    streaming_test_support::stub_copy_result(h);
    h.write8(kCommand, 0x13);
    h.write32(kStatusPositions + 4 * 0x13, c.position);
    const std::vector<uint8_t> bytes = {0x10, 0x55, 0xE2, 0x44, 0x33, 0x22, 0x11, 0x66, 0xA2};
    h.write_bytes(kCommandBlock, bytes);
    const HwRun run = h.call(kStreamDecodeStatus, {c.event, kCommandBlock});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    const uint8_t s = bytes[c.status_at];
    EXPECT_EQ(h.read8(kStatus), s);
    EXPECT_EQ(h.read_bytes(kBit7, 4),
              (std::vector<uint8_t>{uint8_t(s >> 7 & 1), uint8_t(s >> 6 & 1), uint8_t(s >> 5 & 1), uint8_t(s >> 1 & 1)}));
    EXPECT_EQ(h.read_bytes(kResponse, 8), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8));
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].a[0], kResponse);
    EXPECT_EQ(run.calls[0].a[1], kCommandBlock);
  }
  // 0xE2: every bit byte 1; 0x10: every one 0.
  HwHarness h(all());
  streaming_test_support::stub_copy_result(h);
  h.write8(kCommandBlock, 0xE2);
  h.call(kStreamDecodeStatus, {kError, kCommandBlock});
  EXPECT_EQ(h.read32(kBit7), 0x01010101u);
  h.write8(kCommandBlock, 0x10);
  h.call(kStreamDecodeStatus, {kError, kCommandBlock});
  EXPECT_EQ(h.read32(kBit7), 0u);
  EXPECT_EQ(h.read8(kStatus), 0x10u);
  h.write32(kStatusPositions + 4 * 0x13, 3);
  const auto report = h.call_restarting(kStreamDecodeStatus, {kComplete, kCommandBlock});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(CdStatusDecoder, TheDataCallbackDecodesRecoversAndNotifies) {
  struct Case {
    const char* what;
    uint32_t event;
    uint8_t status;
    uint32_t slot, enabled;
    bool recovery, told;
  } cases[] = {
      {"data ready, lid open", kDataReady, 0x12, kSlotRoutine, 1, true, true},
      {"data end, slot empty", kDataEnd, 0x02, 0, 1, false, false},
      {"disabled: decoded, recovery, no slot", kError, 0x10, kSlotRoutine, 0, true, false},
      {"data ready", 0x301, 0x22, kSlotRoutine, 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HwHarness h(all());
    h.write32(kDriveState, kReady);
    h.write32(kSubState, kNothing);
    h.write32(kSlot2, c.slot);
    h.write32(kEnabled, c.enabled);
    h.stub(kStreamDecodeStatus, [&h, &c](CPUState& cpu) {
      EXPECT_EQ(cpu.gpr[a0], c.event & 0xFFu);
      EXPECT_EQ(cpu.gpr[a1], kDataBlock);
      h.write8(kStatus, c.status);
    });
    h.stub(kSlotRoutine, 0);
    const HwRun run = h.call(kStreamDataCallback, {c.event, kDataBlock});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty()) << run.kept[0];
    EXPECT_EQ(h.read32(kDriveState), c.recovery ? kBusy : kReady);
    EXPECT_EQ(h.read32(kSubState), c.recovery ? kRecovery : kNothing);
    ASSERT_EQ(run.calls.size(), c.told ? 2u : 1u);
    if (c.told) {
      EXPECT_EQ(run.calls[1].target, kSlotRoutine);
      EXPECT_EQ(run.calls[1].a[0], c.event & 0xFFu);
      EXPECT_EQ(run.calls[1].a[1], kDataBlock);
    }
  }
  HwHarness h(all());
  h.write32(kSlot2, kSlotRoutine);
  h.write32(kEnabled, 1);
  h.stub(kStreamDecodeStatus, [&h](CPUState&) { h.write8(kStatus, 0x10); });
  h.stub(kSlotRoutine, 0);
  const auto report = h.call_restarting(kStreamDataCallback, {kDataReady, kDataBlock});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace drive_status_decoder_test
