// The notification slot setters and the drive-state getters against their
// instructions: every routine run natively and interpreted from the listing,
// to the cycle; the unbounded index of the drive-state getter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/game/cd_streaming/library_state_layout.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_listing.h"

namespace notification_slots_test {

using namespace hw::regs;
using namespace game_symbols;
using namespace cd_state;
using test_support::HwHarness;
using test_support::HwListing;
using test_support::HwListingCase;
using test_support::HwListingCompare;
using test_support::HwRun;

const HwListing kSlots{"generated/game/cd_streaming/notification_slots", HW_AREA_GAME, kStreamSetSlot0};

std::vector<const HwFunction*> all() { return test_support::hw_part("game/cd_streaming/notification_slots"); }

HwListingCompare comparison() {
  HwListingCompare c{kSlots, kStreamSetSlot0, kStreamIssueSupervision, all()};
  c.exact_cycles = true;
  c.skip[at] = "the address's upper half, which no caller reads";
  c.setup = [](HwHarness& h) {
    for (uint32_t a = kEnabled; a < kTimeouts; a++) h.write8(a, a * 7 + 3);
    for (uint32_t a = kSlot0; a < kSlot3 + 4; a++) h.write8(a, 0x11);
    h.cpu().gpr[v0] = 0x12345678u;
  };
  return c;
}

TEST(CdNotificationSlots, EveryRoutineAsItsInstructionsToTheCycle) {
  std::vector<HwListingCase> cases;
  const uint32_t setters[] = {kStreamSetSlot0, kStreamSetSlot1, kStreamSetSlot2, kStreamSetSlot3};
  for (uint32_t s : setters) {
    for (uint32_t routine : {0x80091368u, 0u}) {
      HwListingCase c("setter " + std::to_string(s & 0xFF) + " with " + std::to_string(routine), {routine});
      c.entry = s;
      c.check = [s, setters, routine](HwHarness& h, const HwRun& run) {
        EXPECT_EQ(run.reg(v0), 0x12345678u);  // left as it was
        for (uint32_t n = 0; n < 4; n++)
          EXPECT_EQ(h.read32(kSlot0 + 4 * n), setters[n] == s ? routine : 0x11111111u);
      };
      cases.push_back(c);
    }
  }
  for (uint32_t index : {0u, 1u, 2u, 3u, 0x3FFFFFFFu}) {
    HwListingCase c("drive word " + std::to_string(index), {index});
    c.entry = kStreamDriveWord;
    cases.push_back(c);
  }
  for (uint32_t getter : {kStreamAcceptedCommand, kStreamDriveMode, kStreamLastParameters, kStreamRecordedCommand1,
                          kStreamRecordedCommand2, kStreamLastStatus, kStreamDiscCounter}) {
    HwListingCase c("getter " + std::to_string(getter & 0xFFF));
    c.entry = getter;
    cases.push_back(c);
  }
  test_support::hw_expect_listing(comparison(), cases);
}

TEST(CdNotificationSlots, GettersReadTheirOwnBytes) {
  HwHarness h(all());
  h.write_bytes(kAccepted, {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88});
  h.write8(kStatus, 0xE2);
  h.write32(kDiscCounter, 0x10002);
  h.write32(kDriveState, kBusy);
  h.write32(kSubState, kStartUp);
  h.write32(kStep, kStepMotor);
  EXPECT_EQ(h.call(kStreamDriveWord, {0}).reg(v0), kBusy);
  EXPECT_EQ(h.call(kStreamDriveWord, {1}).reg(v0), kStartUp);
  EXPECT_EQ(h.call(kStreamDriveWord, {2}).reg(v0), kStepMotor);
  // Index 3 is the four bytes from the last accepted command, little-endian.
  EXPECT_EQ(h.call(kStreamDriveWord, {3}).reg(v0), 0x84838281u);
  EXPECT_EQ(h.call(kStreamAcceptedCommand).reg(v0), 0x81u);
  EXPECT_EQ(h.call(kStreamDriveMode).reg(v0), 0x82u);
  EXPECT_EQ(h.call(kStreamLastParameters).reg(v0), kLastParams);
  EXPECT_EQ(h.call(kStreamRecordedCommand1).reg(v0), 0x87u);
  EXPECT_EQ(h.call(kStreamRecordedCommand2).reg(v0), 0x88u);
  EXPECT_EQ(h.call(kStreamLastStatus).reg(v0), 0xE2u);
  EXPECT_EQ(h.call(kStreamDiscCounter).reg(v0), 0x10002u);
}

}  // namespace notification_slots_test
