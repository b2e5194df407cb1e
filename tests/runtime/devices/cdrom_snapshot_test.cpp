// CD-ROM save-state record: round trips at another cycle base, the current
// sector and lid across a restore, refusal of hostile records, the post-load
// boost; and the drive's diagnostic rings.
#include <cstring>

#include "cdrom_fixture.h"
#include "frontend/host_frame.h"
#include "tests/support/disc_fixtures.h"

namespace {

using cdrom_test::Drive;
using Bytes = std::vector<uint8_t>;

class CdromSnapshot : public Drive {
 protected:
  Bytes save() {
    Bytes b(cdrom_snapshot_bytes());
    EXPECT_EQ(cdrom_snapshot_write(b.data()), b.size());
    return b;
  }
  void setloc(int lba) {
    const int a = lba + 150;
    auto bcd = [](int v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); };
    cmd(0x02, {bcd(a / 4500), bcd(a / 75 % 60), bcd(a % 75)});
    ack();
  }
  static void put32(Bytes& b, size_t off, uint32_t v) {
    for (int i = 0; i < 4; i++) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
  }
};

TEST_F(CdromSnapshot, SizeIsFixed) {
  mount_none();
  EXPECT_EQ(cdrom_snapshot_bytes(), 4931u);
  EXPECT_EQ(cdrom_snapshot_write(nullptr), 4931u);
}

TEST_F(CdromSnapshot, PendingPresentationKeepsItsDistanceAtAnotherCycleBase) {
  mount(test_support::disc_set().cue, 5000000);
  cmd(0x01);
  step(2000);  // 3000 cycles left until the line is raised
  const Bytes snap = save();
  mount(test_support::disc_set().cue, 900000000);
  ASSERT_EQ(cdrom_snapshot_read(snap.data(), static_cast<uint32_t>(snap.size())), 1);
  const uint64_t t = now();
  EXPECT_EQ(run_to_line(), t + 3000);
  EXPECT_EQ(flag(), 3);
  EXPECT_EQ(response(), Bytes{0x02});
  ack();
}

TEST_F(CdromSnapshot, MidReadRestoreReturnsTheSameNextByteAndKeepsStreaming) {
  mount(test_support::disc_set().cue, 1000);
  setloc(16);
  cmd(0x06);
  ack();
  while (flag() != 1) step(1000);
  ack();
  reg(0, 0x1F801803, 0x80);
  for (int i = 0; i < 100; i++) cdrom_read(0x1F801802);
  const Bytes snap = save();
  const uint8_t want = static_cast<uint8_t>(cdrom_read(0x1F801802));
  const uint8_t want2 = static_cast<uint8_t>(cdrom_read(0x1F801802));

  mount(test_support::disc_set().cue, 777777777);
  ASSERT_EQ(cdrom_snapshot_read(snap.data(), static_cast<uint32_t>(snap.size())), 1);
  EXPECT_EQ(cdrom_read(0x1F801802), want);
  EXPECT_EQ(cdrom_read(0x1F801802), want2);
  EXPECT_EQ(save().size(), 4931u);
  // The stream goes on from the restored position.
  while (flag() != 1) step(1000);
  EXPECT_EQ(cdrom_get_delivered_lba(), 17);
  ack();
}

TEST_F(CdromSnapshot, LidErrorShowingRestoresAnOpenLid) {
  mount(test_support::disc_set().cue);
  debug_force_cd_reinsert();
  ASSERT_EQ(flag(), 5);
  const Bytes snap = save();
  mount(test_support::disc_set().cue, 123456789);
  ASSERT_EQ(cdrom_snapshot_read(snap.data(), static_cast<uint32_t>(snap.size())), 1);
  EXPECT_EQ(cdrom_has_disc(), 0);
  ack();
  step(67737600 - 1);
  EXPECT_EQ(cdrom_has_disc(), 0);
  step(1);
  EXPECT_EQ(cdrom_has_disc(), 1);
}

TEST_F(CdromSnapshot, SameGuestStateAtDifferentHostFramesIsByteIdentical) {
  mount(test_support::disc_set().cue);
  setloc(16);
  cmd(0x06);
  ack();
  while (flag() != 1) step(1000);
  s_frame_count = 10;
  const Bytes a = save();
  s_frame_count = 99999;
  const Bytes b = save();
  EXPECT_EQ(a, b);
  s_frame_count = 0;
  ack();
}

TEST_F(CdromSnapshot, HostileRecordsAreRefusedAndChangeNothing) {
  mount(test_support::disc_set().cue);
  setloc(16);
  cmd(0x01);
  const Bytes good = save();
  struct Case {
    const char* what;
    size_t off;
    uint32_t value;
    int width;
  } cases[] = {
      {"index register 9", 0, 9, 1},
      {"parameter count 17", 37, 17, 4},
      {"parameter count -1", 37, 0xFFFFFFFF, 4},
      {"response read 200", 57, 200, 4},
      {"response read -5", 57, 0xFFFFFFFB, 4},
      {"response count 17", 61, 17, 4},
      {"response count 0x7FFFFFFF", 61, 0x7FFFFFFF, 4},
      {"last sector size 5000", 4761, 5000, 4},
      {"instant budget 0", 4887, 0, 4},
      {"divisor -3", 4879, 0xFFFFFFFD, 4},
      {"queued count 40", 4921, 40, 4},
      {"read countdown near the 32-bit limit", 4821, 0x80000001u, 4},
      {"ADPCM history beyond 16 bits", 4856, 0x7FFFFFFF, 4},
  };
  for (const auto& c : cases) {
    Bytes bad = good;
    if (c.width == 1) bad[c.off] = static_cast<uint8_t>(c.value);
    else put32(bad, c.off, c.value);
    cdrom_init(nullptr);  // a different live state to compare against
    const Bytes before = save();
    EXPECT_EQ(cdrom_snapshot_read(bad.data(), static_cast<uint32_t>(bad.size())), 0) << c.what;
    EXPECT_EQ(save(), before) << c.what << ": nothing changed";
  }
  EXPECT_EQ(cdrom_snapshot_read(good.data(), 4930), 0) << "short";
  EXPECT_EQ(cdrom_snapshot_read(nullptr, 4931), 0);
  // An oversized slot is emptied, not trusted.
  Bytes big = good;
  put32(big, 2413, 9000);
  put32(big, 2405, 8000);
  ASSERT_EQ(cdrom_snapshot_read(big.data(), static_cast<uint32_t>(big.size())), 1);
  reg(0, 0x1F801803, 0x80);
  EXPECT_EQ(cdrom_read(0x1F801802), 0u);
  EXPECT_EQ(cdrom_dma_ready(), 0);
}

TEST_F(CdromSnapshot, PostLoadBoostBringsLongWaitsIn) {
  mount(test_support::disc_set().cue);
  cmd(0x1E);
  ack();
  const Bytes snap = save();
  mount(test_support::disc_set().cue, 50000000);
  ASSERT_EQ(cdrom_snapshot_read(snap.data(), static_cast<uint32_t>(snap.size())), 1);
  EXPECT_EQ(cdrom_savestate_cd_wait_active(), 0) << "no boost yet";
  cdrom_accelerate_after_savestate();
  EXPECT_EQ(cdrom_savestate_boost_vblanks_remaining(), 180);
  EXPECT_EQ(cdrom_savestate_cd_wait_active(), 1);
  const uint64_t t = now();
  step(4096);
  EXPECT_EQ(flag(), 2) << "the ReadTOC completion within 4096 cycles";
  EXPECT_LE(now() - t, 4096u);
  ack();
  for (int i = 0; i < 180; i++) cdrom_savestate_boost_vblank();
  EXPECT_EQ(cdrom_savestate_boost_vblanks_remaining(), 0);
  EXPECT_EQ(cdrom_savestate_cd_wait_active(), 0);
}

class CdromDiagnostics : public Drive {};

TEST_F(CdromDiagnostics, TraceRingWrapsAfterItsSize) {
  mount_none();
  const CdromTraceRecord* ring = nullptr;
  const uint64_t base = cdrom_debug_get_trace(&ring);
  EXPECT_EQ(base, 1u) << "start-up record";
  for (int i = 0; i < 65536; i++) cdrom_read(0x1F801800);
  EXPECT_EQ(cdrom_debug_get_trace(&ring), 65537u);
  EXPECT_EQ(ring[0].seq, 65536u) << "record 0 overwritten by record 65536";
  EXPECT_EQ(ring[0].kind, 'R');
  EXPECT_EQ(ring[0].addr, 0x1F801800u);
  EXPECT_EQ(ring[0].val, 0x18u);
  cdrom_debug_clear_trace();
  EXPECT_EQ(cdrom_debug_get_trace(&ring), 0u);
}

TEST_F(CdromDiagnostics, HistoriesTimingAndBursts) {
  mount(test_support::disc_set().cue);
  CdromBurst bursts[200];
  s_frame_count = 1000000;  // far from any earlier burst
  const int bursts_before = cdrom_get_burst_total();
  cmd(0x02, {0x00, 0x02, 0x16});
  ack();
  cmd(0x06);
  ack();
  for (int n = 0; n < 3;) {
    step(1000);
    if (flag()) {
      n++;
      ack();
    }
  }
  const CdromCommandRecord* cmds = nullptr;
  const uint64_t ncmd = cdrom_debug_get_command_history(&cmds);
  ASSERT_EQ(ncmd, 2u);
  EXPECT_EQ(cmds[0].cmd, 0x02);
  EXPECT_EQ(cmds[0].param_count, 3);
  EXPECT_EQ(cmds[0].params[2], 0x16);
  EXPECT_EQ(cmds[1].cmd, 0x06);
  const CdromSectorRecord* secs = nullptr;
  ASSERT_EQ(cdrom_debug_get_sector_history(&secs), 3u);
  EXPECT_EQ(secs[0].lba, 16);
  EXPECT_EQ(secs[2].lba, 18);
  EXPECT_EQ(secs[0].data_delivered, 1);
  EXPECT_EQ(std::memcmp(secs[0].bytes + 1, "CD001", 5), 0) << "the volume descriptor";
  const uint64_t total = cdrom_timing_total();
  ASSERT_GE(total, 3u);
  CdromTimingRecord r{};
  ASSERT_EQ(cdrom_timing_record(total - 1, &r), 1);
  EXPECT_EQ(r.lba, 18);
  EXPECT_EQ(r.flags & 0x11, 0x11) << "data, INT1 posted";
  EXPECT_EQ(r.actual, r.due) << "on schedule";
  EXPECT_EQ(cdrom_timing_record(total, &r), 0);
  char json[2048];
  ASSERT_GT(cdrom_timing_stats_json(json, sizeof json), 0);
  EXPECT_NE(std::string(json).find("\"data_sectors\":"), std::string::npos);
  EXPECT_EQ(cdrom_get_burst_total(), bursts_before + 1);
  ASSERT_EQ(cdrom_get_bursts(bursts, 500), std::min(cdrom_get_burst_total(), 128));
  EXPECT_EQ(bursts[0].sectors, 3u);
  Bytes last(2340);
  CdromLastSectorInfo info{};
  EXPECT_EQ(cdrom_debug_copy_last_sector(0, 4000, last.data(), &info), 2048);
  EXPECT_EQ(info.lba, 18);
  EXPECT_EQ(cdrom_debug_copy_last_sector(2048, 10, last.data(), nullptr), 0);
  // Many sectors later, the first timing record is gone.
  cdrom_set_speed(0);
  cdrom_set_instant_rate(4096);
  for (uint64_t i = 0; cdrom_timing_total() < total + 4100 && i < 100000; i++) {
    step(500);
    if (flag()) ack();
  }
  EXPECT_EQ(cdrom_timing_record(0, &r), 0);
  s_frame_count = 0;
}

}  // namespace
