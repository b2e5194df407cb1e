// Register sessions with the CD-ROM drive on a fake clock: first responses,
// second replies, the read stream's timing, queued commands, acknowledges and
// the lid.
#include <cstring>
#include <fstream>

#include "cdrom_fixture.h"
#include "frontend/host_frame.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/psx_cycles.h"
#include "tests/support/disc_fixtures.h"

namespace {

using cdrom_test::Drive;
using Bytes = std::vector<uint8_t>;

const test_support::DiscSet& disc() { return test_support::disc_set(); }

class CdromSession : public Drive {
 protected:
  // Steps until the flag register shows a code (a polling guest), then acknowledges it.
  uint64_t poll_post(uint8_t* code = nullptr, Bytes* bytes = nullptr, uint64_t limit = 100000000) {
    const uint64_t end = now() + limit;
    while (flag() == 0 && now() < end) step(1);
    const uint64_t at = flag() ? now() : 0;
    if (code) *code = flag();
    if (bytes) *bytes = response();
    ack();
    return at;
  }
  // Steps in the drive's own strides until a code is posted.
  uint64_t wait_post(uint64_t limit = 100000000) {
    const uint64_t end = now() + limit;
    while (flag() == 0 && now() < end) {
      uint32_t k = cdrom_cycles_to_irq(0xFF);
      if (k == 0xFFFFFFFFu || k == 0) k = 1;
      step(std::min<uint64_t>(k, end - now()));
    }
    return flag() ? now() : 0;
  }
  void setloc(int lba) {
    const int a = lba + 150;
    auto bcd = [](int v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); };
    cmd(0x02, {bcd(a / 4500), bcd(a / 75 % 60), bcd(a % 75)});
    ASSERT_EQ(flag(), 3);
    ack();
  }
  void set_mode(uint8_t m) {
    cmd(0x0E, {m});
    ack();
  }
};

TEST_F(CdromSession, StartUpStatusAndFlagRegisters) {
  mount_none();
  EXPECT_EQ(cdrom_read(0x1F801800), 0x18u) << "parameter FIFO empty and not full, index 0";
  EXPECT_EQ(rd(1, 0x1F801803), 0xE0);
  EXPECT_EQ(rd(0, 0x1F801803), 0x1F) << "interrupt enable after start-up";
  EXPECT_EQ(cdrom_cycles_to_irq(0xFF), 0xFFFFFFFFu);
  EXPECT_EQ(cdrom_cycles_to_irq(0xFB), 0xFFFFFFFFu) << "mask without bit 2";
  EXPECT_EQ(cdrom_read(0x1F801804), 0u);
}

TEST_F(CdromSession, FirstResponsesAreRaisedFiveThousandCyclesAfterThePost) {
  mount(disc().cue);
  struct Case {
    uint8_t cmd;
    Bytes params;
    Bytes reply;
  } cases[] = {
      {0x01, {}, {0x02}},
      {0x19, {0x20}, {0x94, 0x09, 0x19, 0xC0}},
      {0x0F, {}, {0x02, 0x00, 0x00, 0x00, 0x00}},
      {0x13, {}, {0x02, 0x01, 0x02}},
      {0x14, {0x01}, {0x02, 0x00, 0x02}},
  };
  for (const auto& c : cases) {
    cdrom_write(0x1F801800, 0);
    for (uint8_t p : c.params) cdrom_write(0x1F801802, p);
    const uint64_t t = now();
    cdrom_write(0x1F801801, c.cmd);
    EXPECT_FALSE(line()) << "never raised at once";
    EXPECT_EQ(run_to_line(), t + 5000) << std::hex << int(c.cmd);
    EXPECT_EQ(flag(), 3);
    EXPECT_EQ(response(), c.reply) << std::hex << int(c.cmd);
    EXPECT_EQ(cdrom_read(0x1F801801), 0u) << "past the end of the reply";
    ack();
  }
}

TEST_F(CdromSession, SecondRepliesFallDueAfterEachCommandsDelay) {
  mount(disc().cue);
  struct Case {
    const char* what;
    uint8_t cmd;
    Bytes params;
    bool far_seek;
    uint64_t delay;
    uint8_t code;
  } cases[] = {
      {"Stop", 0x08, {}, false, 30000, 2},
      {"MotorOn after Stop", 0x07, {}, false, 30000, 2},
      {"Pause while idle", 0x09, {}, false, 5000, 2},
      {"Init", 0x0A, {}, false, 131072, 2},
      {"GetID", 0x1A, {}, false, 33868, 2},
      {"SeekL far", 0x15, {}, true, 1806336, 2},
      {"SeekL near", 0x15, {}, false, 2048, 2},
      {"ReadTOC", 0x1E, {}, false, 30000000, 2},
  };
  for (const auto& c : cases) {
    if (c.far_seek) setloc(5000);
    else if (c.cmd == 0x15) setloc(5010);
    cdrom_write(0x1F801800, 0);
    for (uint8_t p : c.params) cdrom_write(0x1F801802, p);
    const uint64_t t = now();
    cdrom_write(0x1F801801, c.cmd);
    ASSERT_EQ(flag(), 3) << c.what;
    ack();
    EXPECT_EQ(wait_post(40000000), t + c.delay) << c.what;
    EXPECT_EQ(flag(), c.code) << c.what;
    ack();
  }
}

TEST_F(CdromSession, PauseWhileReadingScalesWithThePosition) {
  mount(disc().cue);
  setloc(0);
  cmd(0x06);
  ack();
  const uint64_t t = now();
  cmd(0x09);
  ack();
  EXPECT_EQ(wait_post(), t + 2249168) << "single speed at LBA 0";
  Bytes r = response();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0] & 0xA0, 0) << "neither reading nor playing after the pause";
}

TEST_F(CdromSession, ReadStreamTiming) {
  struct Case {
    const char* what;
    uint8_t mode;
    int divisor;
    int budget;
    uint64_t first, period;
  } cases[] = {
      {"single speed", 0x00, 1, 32, 903168, 451584},
      {"double speed", 0x80, 1, 32, 451584, 225792},
      {"divisor 2", 0x00, 2, 32, 451584, 225792},
      {"instant, default budget", 0x00, 0, 32, 17640, 17640},
      {"instant, budget 4096 floors at 500", 0x00, 0, 4096, 500, 500},
  };
  for (const auto& c : cases) {
    mount(disc().cue);
    cdrom_set_speed(c.divisor);
    cdrom_set_instant_rate(c.budget);
    set_mode(c.mode);
    setloc(16);
    const uint64_t t = now();
    cmd(0x06);
    ack();
    uint64_t prev = t;
    for (int i = 0; i < 4; i++) {
      uint8_t code = 0;
      const uint64_t at = poll_post(&code);
      EXPECT_EQ(code, 1) << c.what;
      EXPECT_EQ(at - prev, i == 0 ? c.first : c.period) << c.what << " sector " << i;
      prev = at;
    }
  }
}

TEST_F(CdromSession, SectorRaisedFiveThousandCyclesAfterItsPost) {
  mount(disc().cue);
  setloc(16);
  const uint64_t t = now();
  cmd(0x06);
  ack();
  uint64_t at = run_to_line();
  EXPECT_EQ(at, t + 903168 + 5000);
  EXPECT_EQ(flag(), 1);
  ack();
  at = run_to_line();
  EXPECT_EQ(at, t + 903168 + 451584 + 5000);
}

TEST_F(CdromSession, SectorBytesThroughTheDataRegister) {
  mount(disc().cue);
  std::ifstream iso(disc().iso, std::ios::binary);
  Bytes want(2048);
  iso.seekg(16 * 2048);
  iso.read(reinterpret_cast<char*>(want.data()), 2048);
  setloc(16);
  cmd(0x06);
  ack();
  ASSERT_NE(poll_post(), 0u);
  EXPECT_EQ(cdrom_read(0x1F801800) & 0x40, 0) << "no data before the request bit";
  reg(0, 0x1F801803, 0x80);
  EXPECT_EQ(cdrom_read(0x1F801800) & 0x40, 0x40);
  Bytes got;
  for (int i = 0; i < 2048; i++) got.push_back(static_cast<uint8_t>(cdrom_read(0x1F801802)));
  EXPECT_EQ(got, want);
  EXPECT_EQ(cdrom_read(0x1F801800) & 0x40, 0) << "slot exhausted";
  EXPECT_EQ(cdrom_read(0x1F801802), 0u);
  reg(0, 0x1F801803, 0x00);
  reg(0, 0x1F801803, 0x80);
  EXPECT_EQ(cdrom_read(0x1F801802), want[0]) << "clearing the request bit rewinds the slot";
}

TEST_F(CdromSession, WholeSectorModeSizes) {
  struct Case {
    bool raw;
    uint32_t words;
  } cases[] = {{true, 585}, {false, 515}};
  for (const auto& c : cases) {
    mount(c.raw ? disc().cue : disc().iso);
    set_mode(0xA0);
    EXPECT_EQ(cdrom_dma_sector_word_count(), 585u) << "empty slot in whole-sector mode";
    setloc(16);
    cmd(0x06);
    ack();
    ASSERT_NE(poll_post(), 0u);
    EXPECT_EQ(cdrom_dma_sector_word_count(), c.words);
    reg(0, 0x1F801803, 0x80);
    EXPECT_EQ(cdrom_dma_read(), 0x02160200u) << "header 00:02:16, mode 2";
    EXPECT_EQ(cdrom_dma_read(), c.raw ? 0x00080000u : 0u) << "subheader: the raw one, or zeroes";
  }
}

TEST_F(CdromSession, OwedDataReadyIsPostedAfterTheAcknowledgeAndCanBeLost) {
  mount(disc().cue);
  setloc(16);
  cmd(0x06);
  ack();
  ASSERT_NE(wait_post(), 0u);  // sector 16, left unacknowledged
  CdromDebugState s{};
  step(451584);  // sector 17 arrives while INT1 is outstanding
  cdrom_debug_snapshot(&s);
  EXPECT_EQ(s.int1_pending_now, 1);
  const uint64_t lost_before = s.int1_lost;
  const uint64_t t = now();
  ack();
  EXPECT_EQ(wait_post(), t + 500) << "owed INT1 posted 500 cycles after the acknowledge";
  EXPECT_EQ(flag(), 1);
  // Two more sectors arrive before the next acknowledge: one owed interrupt is lost.
  step(2 * 451584);
  cdrom_debug_snapshot(&s);
  EXPECT_EQ(s.int1_lost, lost_before + 1);
}

TEST_F(CdromSession, ReadAgainAtTheTargetContinuesTheStream) {
  mount(disc().cue);
  setloc(20);
  const uint64_t t = now();
  cmd(0x06);
  ack();
  ASSERT_EQ(poll_post(), t + 903168);
  cmd(0x06);
  uint8_t code = flag();
  EXPECT_EQ(code, 3);
  ack();
  EXPECT_EQ(poll_post(), t + 903168 + 451584) << "flow not interrupted";
  EXPECT_EQ(cdrom_get_delivered_lba(), 21);
}

TEST_F(CdromSession, QueuedCommandRunsWithinTheAcknowledgeWithItsOwnParameters) {
  mount(disc().cue);
  cmd(0x01);
  ASSERT_EQ(flag(), 3);
  cmd(0x02, {0x00, 0x02, 0x05});
  EXPECT_EQ(cdrom_read(0x1F801800) & 0x80, 0x80) << "busy while queued";
  cdrom_write(0x1F801802, 0x77);  // written after the queued command
  clear_line();
  reg(1, 0x1F801803, 0x07);
  EXPECT_EQ(cdrom_get_setloc_lba(), 5);
  EXPECT_EQ(flag(), 3) << "the queued command answered inside the acknowledging write";
  EXPECT_EQ(cdrom_read(0x1F801800) & 0x80, 0);
  ack();
  // Two queued commands: only the second runs.
  cmd(0x01);
  cmd(0x02, {0x00, 0x02, 0x10});
  cmd(0x02, {0x00, 0x02, 0x20});
  ack();
  EXPECT_EQ(cdrom_get_setloc_lba(), 20);
  ack();
}

TEST_F(CdromSession, PartialAcknowledgeKeepsTheLineLatched) {
  mount(disc().cue);
  cmd(0x01);
  ASSERT_NE(run_to_line(), 0u);
  clear_line();
  reg(1, 0x1F801803, 0x01);  // code 3 -> 2 remains
  EXPECT_EQ(flag(), 2);
  step(100000);
  EXPECT_FALSE(line()) << "no second raise for the same code";
  reg(1, 0x1F801803, 0x02);
  EXPECT_EQ(flag(), 0);
  cmd(0x01);
  EXPECT_NE(run_to_line(), 0u) << "a new code raises again";
  ack();
}

TEST_F(CdromSession, MaskedCodeIsVisibleButNeverRaised) {
  mount(disc().cue);
  reg(1, 0x1F801802, 0x00);
  cmd(0x01);
  EXPECT_EQ(rd(1, 0x1F801803), 0xE3);
  EXPECT_EQ(cdrom_cycles_to_irq(0xFF), 0xFFFFFFFFu);
  step(50000);
  EXPECT_FALSE(line());
  ack();
  reg(1, 0x1F801802, 0x1F);
}

TEST_F(CdromSession, LidOpenAndReinsert) {
  mount(disc().cue);
  // Opened while a reply is outstanding: the lid error waits for the acknowledge,
  // and the lid stays open until the error has been posted.
  cmd(0x01);
  ASSERT_EQ(flag(), 3);
  debug_force_cd_reinsert();
  EXPECT_EQ(cdrom_has_disc(), 0);
  step(70000000);
  EXPECT_EQ(cdrom_has_disc(), 0) << "the lid waits for the lid error to be posted";
  EXPECT_EQ(flag(), 3);
  ack();
  EXPECT_EQ(flag(), 5) << "lid error after the acknowledge";
  EXPECT_EQ(response(), (Bytes{0x11, 0x08}));
  ack();
  step(1);
  EXPECT_EQ(cdrom_has_disc(), 1);
  cmd(0x01);
  EXPECT_EQ(response(), Bytes{0x12}) << "shell-open reported once more";
  ack();
  cmd(0x01);
  EXPECT_EQ(response(), Bytes{0x02});
  ack();

  // Opened while idle: the error comes at once, the lid closes two seconds later.
  const uint64_t opened = now();
  debug_force_cd_reinsert();
  EXPECT_EQ(flag(), 5);
  ack();
  cmd(0x06);
  EXPECT_EQ(flag(), 5) << "no reads with the lid open";
  EXPECT_EQ(response(), Bytes{0x11});
  ack();
  step(67737600 - (now() - opened) - 1);
  EXPECT_EQ(cdrom_has_disc(), 0);
  step(1);
  EXPECT_EQ(cdrom_has_disc(), 1);
}

TEST_F(CdromSession, CommandEdgeCases) {
  mount(disc().cue);
  cmd(0x02, {0x00, 0x02, 0x00});
  ack();
  EXPECT_EQ(cdrom_get_setloc_lba(), 0);
  cmd(0x02, {0x00, 0x01, 0x74});
  ack();
  EXPECT_EQ(cdrom_get_setloc_lba(), -1);
  cmd(0x02, {0x00, 0x03});
  EXPECT_EQ(flag(), 3) << "two parameters still answer";
  ack();
  EXPECT_EQ(cdrom_get_setloc_lba(), -1);

  cmd(0x07);
  EXPECT_EQ(flag(), 5) << "motor already on";
  EXPECT_EQ(response(), (Bytes{0x03, 0x20}));
  ack();
  EXPECT_EQ(cdrom_cycles_to_irq(0xFF), 0xFFFFFFFFu) << "nothing scheduled";

  const uint32_t total = static_cast<uint32_t>(disc().data_sectors + disc().audio_sectors) + 150;
  auto bcd = [](uint32_t v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); };
  cmd(0x14, {0xAA});
  EXPECT_EQ(response(), (Bytes{0x02, bcd(total / 4500), bcd(total / 75 % 60)})) << "lead-out";
  ack();

  cmd(0x1F);
  EXPECT_EQ(flag(), 5);
  EXPECT_EQ(response(), Bytes{0x03});
  ack();

  cmd(0x02, {0x00, 0x02, 0x10});
  ack();
  cmd(0x03);
  EXPECT_EQ(response(), Bytes{0x82}) << "playing bit on a data target, nothing plays";
  ack();

  cmd(0x1E);
  ack();
  cmd(0x01);
  ack();
  step(31000000);
  EXPECT_EQ(flag(), 0) << "the ReadTOC completion was cancelled";
}

TEST_F(CdromSession, CommandsWithoutADisc) {
  mount_none();
  cmd(0x01);
  EXPECT_EQ(response(), Bytes{0x10});
  ack();
  cmd(0x1A);
  EXPECT_EQ(flag(), 3);
  ack();
  ASSERT_NE(wait_post(), 0u);
  EXPECT_EQ(flag(), 5);
  EXPECT_EQ(response(), (Bytes{0x18, 0x80}));
  ack();
  cmd(0x15);
  EXPECT_EQ(response(), Bytes{0x15});
  ack();
  cmd(0x14, {0x01});
  EXPECT_EQ(response(), (Bytes{0x11, 0x80}));
  ack();
  cmd(0x13);
  EXPECT_EQ(response(), (Bytes{0x10, 0x01, 0x01}));
  ack();
}

TEST_F(CdromSession, WarmRouteMatchesAndMismatches) {
  mount(disc().cue);
  const uint32_t lbas[] = {200, 300};
  cdrom_register_warm_route(100, lbas, 2, 64);
  char buf[512];
  auto stats = [&] {
    cdrom_warm_route_stats_json(buf, sizeof buf);
    return std::string(buf);
  };
  setloc(100);
  setloc(200);
  setloc(300);
  EXPECT_NE(stats().find("\"active\":1"), std::string::npos) << stats();
  EXPECT_NE(stats().find("\"matches\":1,\"mismatches\":0"), std::string::npos) << stats();
  setloc(400);
  EXPECT_NE(stats().find("\"active\":0"), std::string::npos) << stats();
  EXPECT_NE(stats().find("\"mismatches\":1"), std::string::npos) << stats();
  setloc(100);
  EXPECT_NE(stats().find("\"armed\":1"), std::string::npos) << stats();
  // Under the route its sectors come at the route's rate.
  setloc(200);
  const uint64_t t = now();
  cmd(0x06);
  ack();
  EXPECT_EQ(poll_post(), t + 564480 / 64);
  EXPECT_EQ(cdrom_warm_route_set_enabled(0), 0);
  EXPECT_NE(stats().find("\"enabled\":0,\"armed\":0,\"active\":0"), std::string::npos) << stats();
  // Hostile registrations are ignored.
  cdrom_register_warm_route(0xFFFFFFFFu, lbas, 2, 1);
  cdrom_register_warm_route(5, nullptr, 2, 1);
  cdrom_register_warm_route(5, lbas, 65, 1);
  EXPECT_NE(stats().find("\"routes\":1"), std::string::npos) << stats();
}

TEST_F(CdromSession, LoadInProgressFollowsTheLastSectorForThirtyFrames) {
  mount(disc().cue);
  s_frame_count = 1000;
  EXPECT_EQ(cdrom_load_in_progress(), 0);
  setloc(16);
  cmd(0x06);
  ack();
  EXPECT_EQ(cdrom_load_in_progress(), 1);
  ASSERT_NE(poll_post(), 0u);
  cmd(0x09);
  ack();
  EXPECT_EQ(cdrom_load_in_progress(), 1) << "same frame as the last sector";
  s_frame_count = 1030;
  EXPECT_EQ(cdrom_load_in_progress(), 1);
  s_frame_count = 1031;
  EXPECT_EQ(cdrom_load_in_progress(), 0);
  s_frame_count = 0;
}

}  // namespace
