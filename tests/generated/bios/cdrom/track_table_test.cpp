// The CD-ROM driver's track table reading on the harness (all four driver
// files, the image's tables, the controller scripted): command 0x13's answer
// (first and last track), one command 0x14 per track with each answer stored
// at 3 x n, the end with spec 0x20, the driver's reset when the controller
// cannot take the parameter, and the copy that writes a track number in BCD.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "tests/generated/bios/cdrom/cdrom_driver_machine.h"

namespace track_table_test {

using namespace cdrom_driver_machine;

// The acknowledges of a track table reading, one interrupt each: the answer
// of command 0x13, then of each command 0x14 (two bytes per track: the
// track's number as BCD minute and its number plus 0x40 as the second, so
// each entry says whose it is).
struct Reading {
  Machine m;
  std::vector<uint8_t> parameters;  // of each command 0x14
  std::vector<TableCall> events;
  uint32_t interrupts = 0;

  void start(uint8_t first_bcd, uint8_t last_bcd) {
    for (uint32_t a = 0; a < 0x140; a += 4) m.h.write32(a, 0xEEEEEEEEu);
    m.h.write32(kCdState, 0x13u);
    step({0x02, first_bcd, last_bcd});
  }
  // One answer of command 0x14 for the track the last parameter named.
  bool next() {
    if (m.h.read32(kCdState) != 0x14u || interrupts > 120) return false;
    const uint8_t asked = m.cd.parameters.back();
    step({0x02, asked, static_cast<uint8_t>(asked + 0x40)});
    return true;
  }
  void step(std::vector<uint8_t> responses) {
    const HwRun run = m.interrupt(3, responses);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), 1u);
    for (const TableCall& c : b0_calls(run)) events.push_back(c);
    interrupts++;
  }
};

TEST(CdTrackTable, TheTableHoldsEachTracksAnswerAtThreeTimesItsNumber) {
  struct Case {
    const char* what;
    uint8_t first, last;  // BCD
    uint32_t first_plain, last_plain;
    std::vector<uint8_t> asked;
  } cases[] = {
      {"one track", 0x01, 0x01, 1, 1, {0x01}},
      {"tracks 1 to 3", 0x01, 0x03, 1, 3, {0x01, 0x02, 0x03}},
      {"tracks 9 to 11", 0x09, 0x11, 9, 11, {0x09, 0x10, 0x11}},
      {"the last below the first", 0x05, 0x03, 5, 3, {0x05}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reading r;
    r.start(c.first, c.last);
    while (r.next()) {
    }
    EXPECT_EQ(r.m.h.read8(kCdFirstTrack), c.first_plain);
    EXPECT_EQ(r.m.h.read8(kCdLastTrack), c.last_plain);
    EXPECT_EQ(r.m.cd.parameters, c.asked);  // the first as received, then BCD of each plain number
    EXPECT_EQ(r.m.cd.commands, std::vector<uint8_t>(c.asked.size(), 0x14));
    EXPECT_EQ(r.events, deliveries({0x20u}));
    EXPECT_EQ(r.m.h.read32(kCdState), kIdle);
    for (size_t i = 0; i < c.asked.size(); i++) {
      const uint8_t bcd = c.asked[i];
      const uint32_t n = (bcd >> 4) * 10u + (bcd & 15u);
      // Entry 1's first byte shares guest word 0, which the four stores after
      // every later interrupt's acknowledge clear.
      const bool cleared = 3 * n < 4 && i + 1 < c.asked.size();
      EXPECT_EQ(r.m.h.read8(3 * n), cleared ? 0u : bcd) << n;
      EXPECT_EQ(r.m.h.read8(3 * n + 1), bcd + 0x40u) << n;
      if (3 * n + 2 >= 4) {
        EXPECT_EQ(r.m.h.read8(3 * n + 2), 0xEEu) << n;  // the third byte is never written
      }
    }
    if (3 * c.first_plain - 3 >= 4) {
      EXPECT_EQ(r.m.h.read8(3 * c.first_plain - 3), 0xEEu);  // nothing before the first
    }
  }
}

TEST(CdTrackTable, AControllerThatCannotTakeTheParameterGetsTheDriversReset) {
  struct Case {
    const char* what;
    uint32_t room_until;  // interrupts with room for a parameter
    uint32_t next_track;
  } cases[] = {{"at the count", 0, 1}, {"at the second track", 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reading r;
    r.m.cd.status = c.room_until > 0 ? 0x18 : 0x08;
    r.start(0x01, 0x05);
    while (r.interrupts <= c.room_until && r.m.h.read32(kCdState) == 0x14u) {
      if (r.interrupts == c.room_until) r.m.cd.status = 0x08;
      r.next();
    }
    EXPECT_EQ(r.m.h.read32(kCdState), 0xDDDu);
    EXPECT_EQ(r.m.h.read32(kCdResetFlag), 1u);
    EXPECT_EQ(r.m.cd.commands.back(), 0x0Au);
    EXPECT_EQ(r.m.h.read8(kCdNextTrack), c.next_track);
    EXPECT_TRUE(r.events.empty());
  }
}

TEST(CdTrackTable, TheCopyAfterTheDivisionWritesTheTrackNumberInBcd) {
  // Resumed at 0xFD8 after 47 / 10: the parameter 0x47, v0 = 0x14, on to the
  // store of the code (a stub in its place).
  HwHarness h({test_support::hw_function("VedoDAZU_func_00000F60")});
  test_support::HwCdController cd;
  h.stub(kCdTrackCode, 0u);
  h.cpu().lo = 4;
  h.cpu().hi = 7;
  h.cpu().gpr[a0] = 0x1F800000u;
  h.cpu().gpr[ra] = HwHarness::kSentinel;
  const HwRun run = h.run_from(0xFD8u);
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(cd.parameters, (std::vector<uint8_t>{0x47}));
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].target, kCdTrackCode);
  EXPECT_EQ(run.calls[0].gpr[v0], 0x14u);
}

TEST(CdTrackTable, RestartsOfTheTrackStepsEndTheSame) {
  struct Case {
    uint32_t state;
    std::vector<uint8_t> responses;
  } cases[] = {{0x13, {0x02, 0x01, 0x05}}, {0x14, {0x02, 0x12, 0x34}}, {0x12, {0x02}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    const std::unique_ptr<Machine> m(rewinding_machine(c.state == 0x12 ? 2 : 3, c.responses));
    m->h.write32(kCdState, c.state);
    m->h.write8(kCdNextTrack, 3);
    m->h.write8(kCdLastTrack, 5);
    const auto rep = m->h.call_restarting(0xA0000000u | kRewind);
    EXPECT_GT(rep.restarts, 2u);
    EXPECT_TRUE(rep.differences.empty()) << rep.differences[0];
  }
}

}  // namespace track_table_test
