// CD-ROM save-state record: round trips at another cycle base, the current
// sector and lid across a restore, refusal of hostile records, the post-load
// boost; and the drive's diagnostic rings.
#include <cstring>

#include "cdrom_fixture.h"
#include "frontend/host_frame.h"
#include "runtime/devices/cdrom_internal.h"
#include "tests/support/disc_fixtures.h"
#include "tests/support/record_builder.h"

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

// Every saved field of the drive set to its own value, and the record the
// layout says they make; the record restores into a reset drive unchanged.
TEST_F(CdromSnapshot, RecordBytesFollowTheLayout) {
  mount_none();
  const int32_t div = g_disc_speed_divisor, game = g_game_divisor, instant = g_instant_max_per_frame;
  cdrom_internal::Drive& s = cdrom_internal::g_drive;
  test_support::RecordBuilder r;
  s.index_reg = 2, s.stat_reg = 0x22, s.request_reg = 0x40, s.irq_enable = 0x1F, s.irq_flag = 3;
  s.cdrom_intc_request_latched = 1, s.cdrom_irq_generation = 77, s.cdrom_intc_latched_generation = 76;
  s.cdrom_irq_present_due = now() + 1234;
  r.u8(2).u8(0x22).u8(0x40).u8(0x1F).u8(3).u32(1).u32(77).u32(76).at(17).u32(1234);
  for (int i = 0; i < 16; i++) s.param_fifo[i] = static_cast<uint8_t>(0xA0 + i), s.response_fifo[i] = static_cast<uint8_t>(i);
  s.param_count = 3, s.response_read = 1, s.response_count = 4;
  r.at(21).bytes(s.param_fifo, 16).u32(3).at(41).bytes(s.response_fifo, 16).u32(1).u32(4);
  cdrom_internal::RingSlot& slot = cdrom_internal::cur_slot();
  for (int i = 0; i < cdrom_internal::kSlotBytes; i++) {
    slot.data[i] = static_cast<uint8_t>(i * 13);
    s.last_sector_buffer[i] = static_cast<uint8_t>(255 - i);
  }
  slot.size = 2340, slot.pos = 100;
  r.at(65).bytes(slot.data, 2340).at(2405).u32(100).u32(1).u32(2340);
  s.last_sector_lba = 16, s.last_sector_size = 2048, s.last_sector_frame = 999;
  r.at(2417).bytes(s.last_sector_buffer, 2340).at(4757).u32(16).u32(2048).at(4765).fill(16, 0).u32(0);
  const uint8_t sector_bytes[] = {2, 1, 2, 1, 7, 0x64, 1, 0x00, 0x02, 0x16};
  uint8_t* const sector_fields[] = {&s.last_sector_mode,      &s.last_sector_have_raw,   &s.last_sector_raw_mode,
                                    &s.last_sector_xa_file,   &s.last_sector_xa_channel, &s.last_sector_xa_submode,
                                    &s.last_sector_xa_coding, &s.seek_min,               &s.seek_sec,
                                    &s.seek_sect};
  r.at(4785);
  for (int i = 0; i < 10; i++) r.u8(*sector_fields[i] = sector_bytes[i]);
  s.s_setloc_lba = 16, s.setloc_seek_far = 1, s.reading = 0, s.read_min = 1, s.read_sec = 2, s.read_sect = 3;
  r.at(4795).u32(16).u32(1).u32(0).u32(1).u32(2).u32(3);
  s.mode_reg = 0xA0, s.read_cmd = 0x1B, s.read_delay = -5, s.filter_file = 1, s.filter_channel = 4, s.cd_muted = 1;
  r.at(4819).u8(0xA0).u8(0x1B).u32(uint32_t(-5)).u8(1).u8(4).u8(1);
  s.cdda_playing = 0, s.cdda_track = 2, s.cdda_lba = 12345, s.cdda_delay = 600, s.cdda_data_end_pending = 1;
  s.cdda_sectors_played = 0x0000000500000007ull;
  r.at(4828).u32(0).u32(2).u32(12345).u32(600).u32(1).at(4848).u64(0x0000000500000007ull);
  s.xa_hist_l[0] = -1, s.xa_hist_l[1] = 2, s.xa_hist_r[0] = -32768, s.xa_hist_r[1] = 32767;
  s.xa_stream_file = 1, s.xa_stream_channel = 2, s.xa_stream_coding = 0x04, s.xa_stream_active = 1;
  r.at(4856).u32(uint32_t(-1)).u32(2).u32(uint32_t(-32768)).u32(32767).u8(1).u8(2).u8(0x04).u32(1);
  g_disc_speed_divisor = 2, g_game_divisor = 3, g_instant_max_per_frame = 40;
  r.at(4879).u32(2).u32(3).u32(40);
  s.pending.cmd = 0x1A, s.pending.active = 1, s.pending.due = now() + 777, s.pending.phase = 1;
  r.at(4891).u8(0x1A).u32(1).u32(777).u32(1);
  s.queued_cmd.cmd = 0x19;
  for (int i = 0; i < 16; i++) s.queued_cmd.params[i] = static_cast<uint8_t>(0x30 + i);
  s.queued_cmd.count = 2, s.queued_cmd.busy = 1, s.pending_dataready = 1, s.pending_dataready_stat = 0x22;
  r.at(4904).u8(0x19).bytes(s.queued_cmd.params, 16).u32(2).u32(1).u8(1).u8(0x22);
  ASSERT_EQ(r.size(), 4931u);
  EXPECT_EQ(test_support::first_difference(save(), r.data()), -1);

  mount_none();
  ASSERT_EQ(cdrom_snapshot_read(r.data().data(), 4931), 1);
  EXPECT_EQ(test_support::first_difference(save(), r.data()), -1);
  EXPECT_EQ(g_instant_max_per_frame, 40);
  g_disc_speed_divisor = div, g_game_divisor = game, g_instant_max_per_frame = instant;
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
