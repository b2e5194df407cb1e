// CD-ROM command set: what each command byte does, its first reply and the
// scheduled second reply.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/core/hooks.h"
#include "runtime/devices/cdrom_internal.h"
#include "runtime/devices/iso_reader_c.h"
#include "runtime/devices/spu.h"

namespace cdrom_internal {

namespace {

// Reply builder that never passes the 16-byte FIFO.
struct Reply {
  uint8_t b[16];
  int n = 0;
  void add(uint8_t v) {
    if (n < 16) b[n++] = v;
  }
};

int has_disc() { return cdrom_has_disc(); }

uint32_t scaled_delay(uint32_t base) {
  if (g_drive.xa_stream_active) return base;
  uint32_t v = g_disc_speed_divisor != 0 ? base / static_cast<uint32_t>(std::max(g_disc_speed_divisor, 1))
                                         : kFrameCycles / static_cast<uint32_t>(std::max(g_instant_max_per_frame, 1));
  return std::max<uint32_t>(v, kMinStep);
}

void schedule(uint8_t cmd, uint64_t delay) {
  g_drive.pending.cmd = cmd;
  g_drive.pending.active = 1;
  g_drive.pending.phase = 1;
  g_drive.pending.due = now() + delay;
}

void probe(int which, uint64_t delay) {
  g_cd_counters.probe_count[which]++;
  g_cd_counters.probe_cycles[which] += delay;
}

void post_stat(uint8_t code, uint8_t stat) { post_irq(code, &stat, 1); }

void add_msf(Reply& r, int32_t abs_frames) {
  if (abs_frames < 0) abs_frames = 0;
  r.add(bcd(abs_frames / 4500));
  r.add(bcd(abs_frames / 75 % 60));
  r.add(bcd(abs_frames % 75));
}

void cmd_status(Reply& r) {
  if (iso_handle && !g_drive.s_lid.open) {
    g_drive.stat_reg |= 0x02;
    r.add(g_drive.stat_reg);
    if (g_drive.s_lid.shell_latch) {
      g_drive.s_lid.shell_latch = 0;
      g_drive.stat_reg &= static_cast<uint8_t>(~0x10);
    }
  } else if (iso_handle) {
    g_drive.stat_reg |= 0x10;
    r.add(g_drive.stat_reg);
  } else {
    g_drive.stat_reg |= 0x10;
    r.add(g_drive.stat_reg);
    if (!g_drive.s_lid.open && g_drive.s_lid.shell_latch) {
      g_drive.s_lid.shell_latch = 0;
      g_drive.stat_reg &= static_cast<uint8_t>(~0x10);
    }
  }
}

void cmd_setloc(int n, const uint8_t* p) {
  if (n < 3) return;
  int32_t prev = g_drive.last_sector_lba;
  if (prev < 0) prev = msf_to_lba(g_drive.seek_min, g_drive.seek_sec, g_drive.seek_sect);
  g_drive.setloc_pending = 1;
  g_drive.seek_min = static_cast<uint8_t>(from_bcd(p[0]));
  g_drive.seek_sec = static_cast<uint8_t>(from_bcd(p[1]));
  g_drive.seek_sect = static_cast<uint8_t>(from_bcd(p[2]));
  g_drive.s_setloc_lba = msf_to_lba(g_drive.seek_min, g_drive.seek_sec, g_drive.seek_sect);
  g_drive.setloc_seek_far = std::llabs(static_cast<int64_t>(prev) - g_drive.s_setloc_lba) > 16 ? 1 : 0;
  if (g_warm.configured && g_warm.enabled) warm_route_check(g_drive.s_setloc_lba);
}

void start_play(int track, int32_t start) {
  stop_read_stream();
  spu_cd_audio_reset();
  g_drive.cdda_data_end_pending = 0;
  g_drive.cdda_playing = 1;
  g_drive.cdda_track = track;
  g_drive.cdda_lba = start;
  g_drive.cdda_delay = static_cast<int32_t>(kSectorCycles);
  g_drive.stat_reg = static_cast<uint8_t>((g_drive.stat_reg & 0x1D) | 0x82);
  post_stat(3, g_drive.stat_reg);
}

void cmd_play(int n, const uint8_t* p) {
  const int tracks = iso_track_count(iso_handle);
  if (n >= 1 && from_bcd(p[0]) != 0) {
    const int t = from_bcd(p[0]);
    if (t > tracks || !iso_track_is_audio(iso_handle, t)) {
      const uint8_t r[2] = {static_cast<uint8_t>(g_drive.stat_reg | 0x01), 0x10};
      post_irq(5, r, 2);
      return;
    }
    start_play(t, static_cast<int32_t>(iso_track_start_lba(iso_handle, t)));
    return;
  }
  int32_t target = g_drive.s_setloc_lba >= 0 ? g_drive.s_setloc_lba : msf_to_lba(g_drive.seek_min, g_drive.seek_sec, g_drive.seek_sect);
  target = std::max(target, 0);
  int found = 0;
  for (int t = 1; t <= tracks; t++)
    if (static_cast<int64_t>(iso_track_pregap_lba(iso_handle, t)) <= target) found = t;
  if (found && iso_track_is_audio(iso_handle, found)) {
    start_play(found, target);
    return;
  }
  stop_read_stream();
  g_drive.cdda_data_end_pending = 0;
  g_drive.stat_reg = static_cast<uint8_t>((g_drive.stat_reg & 0x1D) | 0x82);
  post_stat(3, g_drive.stat_reg);
}

uint64_t pause_delay() {
  int64_t p;
  if (g_drive.reading) {
    p = msf_to_lba(g_drive.read_min, g_drive.read_sec, g_drive.read_sect);
  } else if (g_drive.stat_reg & 0xA0) {
    p = g_drive.last_sector_lba;
  } else {
    return 5000;
  }
  uint64_t delay = static_cast<uint64_t>(std::max<int64_t>(p, 0)) * 42596u / 4500u + 1124584u;
  if (!(g_drive.mode_reg & 0x80)) delay *= 2;
  return delay;
}

void stop_all_for(uint8_t and_mask) {
  g_drive.stat_reg &= 0x7F;
  stop_read_stream();
  stop_audio_play();
  reset_xa_stream();
  spu_cd_audio_reset();
  g_drive.stat_reg &= and_mask;
}

}  // namespace

void stop_read_stream() {
  g_drive.reading = 0;
  g_drive.read_cmd = 0;
  g_drive.read_delay = 0;
  s_cd_timing_next_due = 0;
  g_drive.pending_dataready = 0;
  g_drive.pending_dataready_stat = 0;
  g_drive.pending_present_due = 0;
  s_cd_timing_pending_seq = -1;
}

void stop_audio_play() {
  g_drive.cdda_playing = 0;
  g_drive.cdda_track = 0;
  g_drive.cdda_delay = 0;
  g_drive.cdda_data_end_pending = 0;
}

void reset_xa_stream() {
  g_drive.xa_hist_l[0] = g_drive.xa_hist_l[1] = g_drive.xa_hist_r[0] = g_drive.xa_hist_r[1] = 0;
  g_drive.xa_stream_file = g_drive.xa_stream_channel = g_drive.xa_stream_coding = 0xFF;
  g_drive.xa_stream_active = 0;
}

void exec_command(uint8_t cmd) {
  trace_cdrom('C', 0, cmd);
  g_psx_hooks.event_ring_record_aux(9, 17, cmd);
  if (g_drive.pending.active) {
    trace_cdrom('X', 0, g_drive.pending.cmd);
    g_drive.pending.active = 0;
  }
  const int n = std::clamp(g_drive.param_count, 0, 16);
  uint8_t p[16] = {};
  std::memcpy(p, g_drive.param_fifo, static_cast<size_t>(n));
  g_drive.response_read = 0;
  g_drive.response_count = 0;
  Reply r;
  const uint8_t st = g_drive.stat_reg;
  bool posted = false;
  auto fail = [&](uint8_t bits) {
    post_stat(5, static_cast<uint8_t>(st | bits));
    posted = true;
  };
  switch (cmd) {
    case 0x01:
      cmd_status(r);
      break;
    case 0x02:
      cmd_setloc(n, p);
      r.add(g_drive.stat_reg);
      break;
    case 0x03:
      if (!has_disc()) {
        fail(0x01);
      } else {
        cmd_play(n, p);
        posted = true;
      }
      break;
    case 0x06:
    case 0x1B:
      if (!has_disc()) {
        fail(0x01);
      } else if (read_continues_current_stream()) {
        posted = true;
      } else {
        start_read_stream(cmd);
        r.add(g_drive.stat_reg);
      }
      break;
    case 0x07:
      if (g_drive.stat_reg & 0x02) {
        const uint8_t e[2] = {static_cast<uint8_t>(st | 0x01), 0x20};
        post_irq(5, e, 2);
        posted = true;
      } else {
        r.add(g_drive.stat_reg);
        const uint64_t delay = scaled_delay(30000);
        schedule(cmd, delay);
        probe(kProbeMotor, delay);
      }
      break;
    case 0x08: {
      stop_all_for(0x1F);
      r.add(g_drive.stat_reg);
      const uint64_t delay = scaled_delay(30000);
      schedule(cmd, delay);
      probe(kProbeStop, delay);
      break;
    }
    case 0x09: {
      const uint64_t delay = pause_delay();
      stop_all_for(0x5F);
      r.add(g_drive.stat_reg);
      schedule(cmd, delay);
      probe(kProbePause, delay);
      break;
    }
    case 0x0A:
      g_drive.stat_reg &= 0x7F;
      stop_read_stream();
      stop_audio_play();
      spu_cd_audio_reset();
      reset_xa_stream();
      g_drive.stat_reg = has_disc() ? 0x02 : 0x10;
      r.add(g_drive.stat_reg);
      schedule(cmd, 131072);
      break;
    case 0x0B:
      g_drive.cd_muted = 1;
      r.add(g_drive.stat_reg);
      break;
    case 0x0C:
      g_drive.cd_muted = 0;
      r.add(g_drive.stat_reg);
      break;
    case 0x0D:
      if (n >= 2) {
        g_drive.filter_file = p[0];
        g_drive.filter_channel = p[1];
        reset_xa_stream();
      }
      r.add(g_drive.stat_reg);
      break;
    case 0x0E:
      if (n >= 1) {
        g_drive.mode_reg = p[0];
        if (!(g_drive.mode_reg & 0x40)) {
          reset_xa_stream();
          spu_cd_audio_reset();
        }
      }
      r.add(g_drive.stat_reg);
      break;
    case 0x0F:
      r.add(g_drive.stat_reg);
      r.add(g_drive.mode_reg);
      r.add(0);
      r.add(g_drive.filter_file);
      r.add(g_drive.filter_channel);
      break;
    case 0x10:
      if (g_drive.last_sector_lba >= 0) add_msf(r, g_drive.last_sector_lba + 150);
      else add_msf(r, g_drive.read_min * 4500 + g_drive.read_sec * 75 + g_drive.read_sect);
      r.add(g_drive.last_sector_raw_mode ? g_drive.last_sector_raw_mode : 2);
      r.add(g_drive.last_sector_xa_file);
      r.add(g_drive.last_sector_xa_channel);
      r.add(g_drive.last_sector_xa_submode);
      r.add(g_drive.last_sector_xa_coding);
      break;
    case 0x11: {
      int track;
      int64_t pos, start;
      if (g_drive.cdda_playing) {
        track = g_drive.cdda_track;
        pos = g_drive.cdda_lba;
        start = iso_track_start_lba(iso_handle, track);
      } else {
        track = 1;
        start = 0;
        if (g_drive.reading) pos = msf_to_lba(g_drive.read_min, g_drive.read_sec, g_drive.read_sect);
        else if (g_drive.last_sector_lba >= 0) pos = g_drive.last_sector_lba;
        else pos = msf_to_lba(g_drive.seek_min, g_drive.seek_sec, g_drive.seek_sect);
      }
      r.add(bcd(track));
      r.add(0x01);
      add_msf(r, static_cast<int32_t>(std::max<int64_t>(pos - start, 0)));
      add_msf(r, static_cast<int32_t>(std::max<int64_t>(pos + 150, 0)));
      break;
    }
    case 0x13:
      r.add(g_drive.stat_reg);
      r.add(0x01);
      r.add(iso_handle ? bcd(std::max(iso_track_count(iso_handle), 1)) : 0x01);
      break;
    case 0x14:
      if (!has_disc()) {
        const uint8_t e[2] = {static_cast<uint8_t>(st | 0x01), 0x80};
        post_irq(5, e, 2);
        posted = true;
      } else {
        const int t = n >= 1 ? from_bcd(p[0]) : 0;
        int64_t lba = (n < 1 || p[0] == 0xAA || t == 0) ? iso_sector_count(iso_handle)
                                                         : iso_track_start_lba(iso_handle, t);
        r.add(g_drive.stat_reg);
        const int64_t a = std::max<int64_t>(lba + 150, 0);
        r.add(bcd(static_cast<int>(a / 4500)));
        r.add(bcd(static_cast<int>(a / 75 % 60)));
      }
      break;
    case 0x15:
    case 0x16:
      if (!has_disc()) {
        fail(0x05);
      } else {
        reset_xa_stream();
        spu_cd_audio_reset();
        stop_audio_play();
        g_drive.stat_reg = static_cast<uint8_t>((g_drive.stat_reg & 0x7F) | 0x40);
        r.add(g_drive.stat_reg);
        const uint64_t delay = scaled_delay(g_drive.setloc_seek_far ? 1806336 : 2048);
        schedule(cmd, delay);
        probe(kProbeSeek, delay);
      }
      break;
    case 0x19:
      if (n >= 1 && p[0] == 0x20) {
        r.add(0x94);
        r.add(0x09);
        r.add(0x19);
        r.add(0xC0);
      } else {
        r.add(g_drive.stat_reg);
      }
      break;
    case 0x1A:
      r.add(g_drive.stat_reg);
      schedule(cmd, 33868);
      break;
    case 0x1E:
      r.add(g_drive.stat_reg);
      schedule(cmd, 30000000);
      break;
    default:
      fail(0x01);
      break;
  }
  if (!posted) post_irq(3, r.b, r.n);
  g_drive.param_count = 0;
  fire_cdrom_irq();
  history_command('C', cmd, p, n);
  bisect_log("ISSUE", cmd, p, n);
}

void process_pending() {
  g_drive.pending.active = 0;
  g_drive.pending.due = 0;
  g_drive.response_read = 0;
  g_drive.response_count = 0;
  switch (g_drive.pending.cmd) {
    case 0x07:
      g_drive.stat_reg |= 0x02;
      post_stat(2, g_drive.stat_reg);
      break;
    case 0x08:
      g_drive.stat_reg &= 0x1D;
      post_stat(2, g_drive.stat_reg);
      break;
    case 0x09:
      g_drive.stat_reg &= 0xDF;
      post_stat(2, g_drive.stat_reg);
      break;
    case 0x0A:
    case 0x1E:
      post_stat(2, g_drive.stat_reg);
      break;
    case 0x15:
    case 0x16:
      g_drive.setloc_seek_far = 0;
      g_drive.setloc_pending = 0;
      g_drive.stat_reg = static_cast<uint8_t>((g_drive.stat_reg & ~0x40) | 0x20);
      post_stat(2, g_drive.stat_reg);
      break;
    case 0x1A:
      if (!has_disc()) {
        const uint8_t e[2] = {static_cast<uint8_t>(g_drive.stat_reg | 0x08), 0x80};
        post_irq(5, e, 2);
      } else {
        const uint8_t id[8] = {g_drive.stat_reg, 0x00, 0x20, 0x00, 'S', 'C', 'E', 'A'};
        post_irq(2, id, 8);
      }
      break;
    case 0x06:
    case 0x1B:
      if (g_drive.reading) {
        const int placed = read_sector_at(g_drive.read_min, g_drive.read_sec, g_drive.read_sect);
        advance_read_position();
        if (placed) {
          g_drive.s_ring_read = g_drive.s_ring_write;
          post_stat(1, g_drive.stat_reg);
        }
      }
      break;
    default:
      break;
  }
  bisect_log("DONE", g_drive.pending.cmd, nullptr, 0);
}

}  // namespace cdrom_internal
