// CD-ROM save-state section (a fixed 4931-byte little-endian record), restore
// with deadlines re-based on the restoring clock, and the post-load boost.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/switches.h"
#include "runtime/core/record_codec.h"
#include "runtime/devices/cdrom_internal.h"

namespace cdrom_internal {
namespace {

uint32_t remaining(uint64_t due) { return due ? dist(now(), due) : 0; }

// One field list serves writing and reading, so the two never disagree.
struct Extra {
  uint32_t present_rem, pending_rem, avail;
  int32_t div, game, instant;
};

template <class IO>
void fields(IO& io, Drive& s, RingSlot& slot, Extra& x) {
  io.u8(s.index_reg);
  io.u8(s.stat_reg);
  io.u8(s.request_reg);
  io.u8(s.irq_enable);
  io.u8(s.irq_flag);
  io.i32(s.cdrom_intc_request_latched);
  io.i32(s.cdrom_irq_generation);
  io.i32(s.cdrom_intc_latched_generation);
  io.u32(x.present_rem);
  io.bytes(s.param_fifo, 16);
  io.i32(s.param_count);
  io.bytes(s.response_fifo, 16);
  io.i32(s.response_read);
  io.i32(s.response_count);
  io.bytes(slot.data, kSlotBytes);
  io.i32(slot.pos);
  io.u32(x.avail);
  io.i32(slot.size);
  io.bytes(s.last_sector_buffer, kSlotBytes);
  io.i32(s.last_sector_lba);
  io.i32(s.last_sector_size);
  io.zero(16);
  io.u32(s.last_sector_frame);
  io.u8(s.last_sector_mode);
  io.u8(s.last_sector_have_raw);
  io.u8(s.last_sector_raw_mode);
  io.u8(s.last_sector_xa_file);
  io.u8(s.last_sector_xa_channel);
  io.u8(s.last_sector_xa_submode);
  io.u8(s.last_sector_xa_coding);
  io.u8(s.seek_min);
  io.u8(s.seek_sec);
  io.u8(s.seek_sect);
  io.i32(s.s_setloc_lba);
  io.i32(s.setloc_seek_far);
  io.i32(s.reading);
  io.i32(s.read_min);
  io.i32(s.read_sec);
  io.i32(s.read_sect);
  io.u8(s.mode_reg);
  io.u8(s.read_cmd);
  io.i32(s.read_delay);
  io.u8(s.filter_file);
  io.u8(s.filter_channel);
  io.u8(s.cd_muted);
  io.i32(s.cdda_playing);
  io.i32(s.cdda_track);
  io.i32(s.cdda_lba);
  io.i32(s.cdda_delay);
  io.i32(s.cdda_data_end_pending);
  io.u64(s.cdda_sectors_played);
  io.i32(s.xa_hist_l[0]);
  io.i32(s.xa_hist_l[1]);
  io.i32(s.xa_hist_r[0]);
  io.i32(s.xa_hist_r[1]);
  io.u8(s.xa_stream_file);
  io.u8(s.xa_stream_channel);
  io.u8(s.xa_stream_coding);
  io.i32(s.xa_stream_active);
  io.i32(x.div);
  io.i32(x.game);
  io.i32(x.instant);
  io.u8(s.pending.cmd);
  io.i32(s.pending.active);
  io.u32(x.pending_rem);
  io.i32(s.pending.phase);
  io.u8(s.queued_cmd.cmd);
  io.bytes(s.queued_cmd.params, 16);
  io.i32(s.queued_cmd.count);
  io.i32(s.queued_cmd.busy);
  io.u8(s.pending_dataready);
  io.u8(s.pending_dataready_stat);
}

uint32_t write_record(uint8_t* buf) {
  PstCursor cur{buf, buf ? buf + kCdromSnapshotBytes : nullptr, 0};
  Drive copy = g_drive;
  RingSlot slot = cur_slot();
  Extra x{};
  x.present_rem = remaining(g_drive.cdrom_irq_present_due);
  x.pending_rem = g_drive.pending.active ? remaining(g_drive.pending.due) : 0;
  x.avail = slot_has_unread(slot) ? 1 : 0;
  x.div = g_disc_speed_divisor;
  x.game = g_game_divisor;
  x.instant = g_instant_max_per_frame;
  copy.last_sector_frame = 0;  // the host frame counter is not part of the guest state
  PstWriter io{cur};
  fields(io, copy, slot, x);
  return io.ok ? static_cast<uint32_t>(cur.size) : 0;
}

int32_t s_savestate_cd_boost_vblanks = 0;
constexpr uint32_t kBoostCap = 4096;

bool probe_switch() { return psx_switches().post_load_probe; }

void clamp_waits(bool probing) {
  const uint64_t t = now();
  if (g_drive.pending.active && g_drive.pending.due > t + kBoostCap) {
    if (probing)
      std::fprintf(stderr, "cdrom: savestate clamped pending cmd=0x%02X delay %d -> %d\n", g_drive.pending.cmd,
                   static_cast<int>(dist(t, g_drive.pending.due)), static_cast<int>(kBoostCap));
    g_drive.pending.due = t + kBoostCap;
  }
  if (g_drive.reading && !g_drive.xa_stream_active && g_drive.read_delay > static_cast<int32_t>(kBoostCap)) {
    if (probing)
      std::fprintf(stderr, "cdrom: savestate clamped read_delay %d -> %d\n", g_drive.read_delay,
                   static_cast<int>(kBoostCap));
    g_drive.read_delay = static_cast<int32_t>(kBoostCap);
    s_cd_timing_next_due = t + kBoostCap;
  }
  if (g_drive.cdrom_irq_present_due > t + kBoostCap) g_drive.cdrom_irq_present_due = t + kBoostCap;
}

}  // namespace
}  // namespace cdrom_internal

using namespace cdrom_internal;

uint32_t cdrom_snapshot_bytes() { return write_record(nullptr); }

uint32_t cdrom_snapshot_write(uint8_t* buf) { return write_record(buf); }

int cdrom_snapshot_read(const uint8_t* buf, uint32_t size) {
  if (!buf || size != kCdromSnapshotBytes) return 0;
  PstCursor cur = pst_reading(buf, size);
  Drive s = g_drive;
  RingSlot slot{};
  Extra x{};
  PstReader io{cur};
  fields(io, s, slot, x);
  if (!io.done()) return 0;
  // Values that later index host buffers or divide are checked before anything is applied.
  if (s.index_reg > 3 || s.param_count < 0 || s.param_count > 16 || s.response_count < 0 ||
      s.response_count > 16 || s.response_read < 0 || s.response_read > s.response_count ||
      s.queued_cmd.count < 0 || s.queued_cmd.count > 16 || s.last_sector_size < 0 ||
      s.last_sector_size > kSlotBytes || x.instant < 1 || x.instant > 4096 || x.div < 0 || x.game < 0)
    return 0;
  // Countdowns and ADPCM histories that the arithmetic could overflow.
  auto in = [](int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; };
  if (!in(s.read_delay, -(1 << 30), 1 << 30) || !in(s.cdda_delay, -(1 << 30), 1 << 30)) return 0;
  for (int32_t h : {s.xa_hist_l[0], s.xa_hist_l[1], s.xa_hist_r[0], s.xa_hist_r[1]})
    if (!in(h, -32768, 32767)) return 0;
  if (slot.size < 0 || slot.size > kSlotBytes) slot.size = 0;
  if (slot.pos < 0 || slot.pos > slot.size) slot.pos = 0;
  for (auto& r : s.s_sector_ring) r.size = r.pos = 0;
  s.s_sector_ring[0] = slot;
  s.s_ring_read = s.s_ring_write = 0;
  s.pending_dataready_slot = 0;
  s.pending_present_due = 0;
  s.setloc_pending = 0;
  s.s_accel_block_accum = 0;
  const uint64_t t = now();
  s.cdrom_irq_present_due = x.present_rem > 0 ? t + x.present_rem : 0;
  s.pending.due = s.pending.active ? t + x.pending_rem : 0;
  s.s_lid = Lid{};
  s.s_lid_irq_pending = 0;
  if (iso_handle) {
    if ((s.stat_reg & 0x11) == 0x11) {
      s.s_lid.open = 1;
      s.s_lid.shell_latch = 1;
      s.s_lid.reinsert_due = t + kLidCycles;
    } else if (s.stat_reg & 0x10) {
      s.s_lid.shell_latch = 1;
    }
  }
  g_drive = s;
  g_disc_speed_divisor = x.div;
  g_game_divisor = x.game;
  g_instant_max_per_frame = x.instant;
  if (!g_drive.reading) s_cd_timing_next_due = 0;
  else if (g_drive.read_delay > 0) s_cd_timing_next_due = t + static_cast<uint64_t>(g_drive.read_delay);
  s_cd_timing_pending_seq = -1;
  return 1;
}

int cdrom_resync_deadlines_after_restore() {
  if (g_drive.reading && g_drive.read_delay > 0) s_cd_timing_next_due = now() + static_cast<uint64_t>(g_drive.read_delay);
  else if (!g_drive.reading) s_cd_timing_next_due = 0;
  g_drive.s_lid = Lid{};
  g_drive.s_lid_irq_pending = 0;
  return 0;
}

void cdrom_accelerate_after_savestate() {
  const bool probing = probe_switch();
  s_savestate_cd_boost_vblanks = 180;
  clamp_waits(probing);
  if (probing)
    std::fprintf(stderr, "cdrom: savestate boost armed for %d vblanks (delay cap %d)\n", 180,
                 static_cast<int>(kBoostCap));
}

void cdrom_savestate_boost_vblank() {
  if (s_savestate_cd_boost_vblanks <= 0) return;
  clamp_waits(false);
  s_savestate_cd_boost_vblanks--;
}

int cdrom_savestate_cd_wait_active() {
  if (s_savestate_cd_boost_vblanks <= 0) return 0;
  if (g_drive.pending.active && g_drive.pending.due > now()) return 1;
  return g_drive.reading && !g_drive.xa_stream_active ? 1 : 0;
}

int cdrom_savestate_boost_vblanks_remaining() { return s_savestate_cd_boost_vblanks; }
