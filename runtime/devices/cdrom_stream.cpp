// CD-ROM read stream: sector timing, the eight-slot sector ring, owed
// data-ready interrupts, disc speed and instant budget, warm routes, read
// bursts and the CD DMA words.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/host_clock.h"
#include "platform/switches.h"
#include "runtime/core/dma.h"
#include "runtime/core/hooks.h"
#include "runtime/core/interrupts.h"
#include "runtime/devices/cdrom_internal.h"
#include "runtime/devices/iso_reader_c.h"
#include "runtime/devices/spu.h"

int32_t g_disc_speed_divisor = 1;
int32_t g_game_divisor = 1;
int32_t g_instant_max_per_frame = 32;

namespace cdrom_internal {

Counters g_cd_counters{};
WarmState g_warm{};
CdromBurst s_bursts[kBurstRing];
int32_t s_burst_count = 0;

namespace {

uint32_t period() { return (g_drive.mode_reg & 0x80) ? kSectorCycles / 2 : kSectorCycles; }
bool real_time_stream() { return g_drive.xa_stream_active || (g_drive.mode_reg & 0x48); }
int32_t instant_step() { return std::max<int32_t>(kFrameCycles / std::max(g_instant_max_per_frame, 1), kMinStep); }
int32_t divided(uint32_t cycles) {
  if (g_disc_speed_divisor == 0) return instant_step();
  return std::max<int32_t>(static_cast<int32_t>(cycles / static_cast<uint32_t>(std::max(g_disc_speed_divisor, 1))),
                           kMinStep);
}
uint32_t frame32() { return static_cast<uint32_t>(s_frame_count); }

bool consumer_busy() { return g_drive.pending_dataready || (outstanding() && !dma_cdrom_transfer_active()); }

bool bisect_switch() { return psx_switches().rb_cd_bisect; }

void count_burst() {
  const uint32_t f = frame32();
  CdromBurst* b = s_burst_count > 0 ? &s_bursts[(s_burst_count - 1) % kBurstRing] : nullptr;
  if (!b || !(static_cast<uint64_t>(b->last_frame) + 30 >= f)) {
    s_burst_count++;
    b = &s_bursts[(s_burst_count - 1) % kBurstRing];
    *b = CdromBurst{};
    b->first_frame = f;
    b->first_tick = psx_host_mono_ms();
  }
  b->sectors++;
  b->last_frame = f;
  b->last_tick = psx_host_mono_ms();
  if (g_warm.active) {
    const int i = g_warm.active_index;
    b->rate = (i >= 0 && i < g_warm.count) ? static_cast<uint32_t>(g_warm.routes[i].rate) : 0;
    b->divisor = 0;
    g_warm.sectors++;
  } else {
    b->rate = static_cast<uint32_t>(g_instant_max_per_frame);
    b->divisor = g_disc_speed_divisor;
  }
}

}  // namespace

int32_t warm_route_step() {
  const int i = g_warm.active_index;
  if (i < 0 || i >= g_warm.count) return 17640;
  return std::max<int32_t>(kFrameCycles / std::max(g_warm.routes[i].rate, 1), kMinStep);
}

int stream_held_by_warm_route() { return g_warm.active && consumer_busy(); }

int read_continues_current_stream() {
  if (g_drive.reading == 1 &&
      (g_drive.setloc_pending == 0 || g_drive.read_min * 4500 + g_drive.read_sec * 75 + g_drive.read_sect == g_drive.s_setloc_lba + 150)) {
    g_drive.setloc_pending = 0;
    post_irq(3, &g_drive.stat_reg, 1);
    return 1;
  }
  return 0;
}

void start_read_stream(uint8_t cmd) {
  g_drive.request_reg &= 0x7F;
  stop_audio_play();
  for (auto& s : g_drive.s_sector_ring) s.size = s.pos = 0;
  g_drive.stat_reg &= 0x7F;
  g_drive.s_ring_read = g_drive.s_ring_write = 0;
  g_drive.pending_dataready = 0;
  g_drive.pending_dataready_stat = 0;
  g_drive.pending_present_due = 0;
  s_cd_timing_pending_seq = -1;
  if (g_drive.mode_reg & 0x40) {
    reset_xa_stream();
    spu_cd_audio_reset();
  }
  g_drive.read_cmd = cmd;
  g_drive.setloc_pending = 0;
  g_drive.read_min = g_drive.seek_min;
  g_drive.read_sec = g_drive.seek_sec;
  g_drive.read_sect = g_drive.seek_sect;
  int32_t delay = static_cast<int32_t>(2 * period());
  if (!g_drive.xa_stream_active && !(g_drive.mode_reg & 0x48)) delay = g_warm.active ? warm_route_step() : divided(2 * period());
  g_drive.read_delay = delay;
  g_drive.stat_reg |= 0x20;
  s_cd_timing_next_due = now() + static_cast<uint64_t>(delay);
  g_drive.reading = 1;
  g_cd_counters.probe_count[kProbeReadStart]++;
  g_cd_counters.probe_cycles[kProbeReadStart] += static_cast<uint64_t>(delay);
  g_cd_counters.stream_starts++;
  g_psx_hooks.event_ring_record_aux(9, 18, static_cast<uint32_t>(delay));
  if (bisect_switch()) {
    std::fprintf(stderr,
                 "tessarin: rb cd-bisect ReadN-arm cyc=%llu csv=%u rd0=%d mode=%02x div=%d cmd=%02x lba=%d "
                 "seek=%02d:%02d:%02d irq_f=%02x present_d=%d\n",
                 static_cast<unsigned long long>(now()), interrupts_get_cycles_since_vblank(), delay, g_drive.mode_reg,
                 g_disc_speed_divisor, cmd, msf_to_lba(g_drive.read_min, g_drive.read_sec, g_drive.read_sect), g_drive.read_min, g_drive.read_sec,
                 g_drive.read_sect, g_drive.irq_flag, static_cast<int>(dist(now(), g_drive.cdrom_irq_present_due)));
  }
}

void advance_read_position() {
  if (++g_drive.read_sect > 74) {
    g_drive.read_sect = 0;
    if (++g_drive.read_sec > 59) {
      g_drive.read_sec = 0;
      g_drive.read_min++;
    }
  }
}

int read_sector_at(int m, int s, int f) {
  const int32_t lba = msf_to_lba(m, s, f);
  static uint8_t raw[2352];
  uint8_t user[2048];
  uint8_t hdr[5] = {};
  int have_raw = 0;
  if (iso_handle && lba >= 0 && iso_read_raw_sector(iso_handle, static_cast<uint32_t>(lba), raw, sizeof raw)) {
    have_raw = 1;
    std::memcpy(user, raw + 24, 2048);
    hdr[0] = raw[15];
    if (hdr[0] == 2) std::memcpy(hdr + 1, raw + 16, 4);
  } else {
    if (!(iso_handle && lba >= 0 && iso_read_sector(iso_handle, static_cast<uint32_t>(lba), user)))
      std::memset(user, 0, sizeof user);
  }
  const int xa = have_raw ? maybe_deliver_xa_audio(raw, lba, hdr) : 0;
  const bool filtered = (g_drive.mode_reg & 0x08) && hdr[0] == 2 && (hdr[3] & 0x44) == 0x44;
  int placed = 0;
  const uint8_t* hist_bytes = user;
  int32_t hist_size = 2048;
  if (xa || filtered) {
    std::memcpy(g_drive.last_sector_buffer, user, 2048);
    std::memset(g_drive.last_sector_buffer + 2048, 0, kSlotBytes - 2048);
    g_drive.last_sector_size = 2048;
    g_drive.last_sector_lba = lba;
    trace_cdrom('s', 0, static_cast<uint32_t>(hdr[1]) << 24 | hdr[2] << 16 | hdr[3] << 8 | hdr[4]);
  } else {
    const int slot = (g_drive.s_ring_write + 1) % kRingSlots;
    RingSlot& rs = g_drive.s_sector_ring[slot];
    if (slot_has_unread(rs)) g_cd_counters.s_ring_dropped++;
    std::memset(rs.data, 0, sizeof rs.data);
    if (!(g_drive.mode_reg & 0x20)) {
      std::memcpy(rs.data, user, 2048);
      rs.size = 2048;
    } else if (have_raw) {
      std::memcpy(rs.data, raw + 12, kSlotBytes);
      rs.size = kSlotBytes;
    } else {
      rs.data[0] = bcd(m);
      rs.data[1] = bcd(s);
      rs.data[2] = bcd(f);
      rs.data[3] = 0x02;
      std::memcpy(rs.data + 12, user, 2048);
      rs.size = 2060;
    }
    rs.pos = 0;
    g_drive.s_ring_write = slot;
    std::memcpy(g_drive.last_sector_buffer, rs.data, static_cast<size_t>(rs.size));
    g_drive.last_sector_size = rs.size;
    g_drive.last_sector_lba = lba;
    placed = 1;
    hist_bytes = rs.data;
    hist_size = rs.size;
    count_burst();
  }
  g_drive.last_sector_raw_mode = hdr[0];
  g_drive.last_sector_xa_file = hdr[1];
  g_drive.last_sector_xa_channel = hdr[2];
  g_drive.last_sector_xa_submode = hdr[3];
  g_drive.last_sector_xa_coding = hdr[4];
  g_drive.last_sector_frame = frame32();
  g_drive.last_sector_mode = g_drive.mode_reg;
  g_drive.last_sector_have_raw = static_cast<uint8_t>(have_raw);
  history_sector(lba, hist_size, placed, xa, hist_bytes);
  trace_cdrom('S', 0, static_cast<uint32_t>(lba));
  return placed;
}

void pended_dataready_step() {
  if (g_drive.pending_present_due == 0 || now() < g_drive.pending_present_due) return;
  g_drive.pending_present_due = 0;
  if (g_drive.pending_dataready && !outstanding()) {
    g_drive.response_read = 0;
    post_irq(1, &g_drive.pending_dataready_stat, 1);
    g_drive.s_ring_read = g_drive.pending_dataready_slot & (kRingSlots - 1);
    g_drive.pending_dataready = 0;
    const int64_t seq = s_cd_timing_pending_seq;
    s_cd_timing_pending_seq = -1;
    timing_mark_armed(seq);
    g_cd_counters.s_dataready_fires++;
  }
}

void read_stream_step(uint32_t cycles) {
  if (!g_drive.reading) return;
  const bool busy = consumer_busy();
  if (g_warm.active && busy) {
    g_warm.consumer_waits++;
    g_warm.consumer_wait_cycles += cycles;
    return;
  }
  if (!g_drive.xa_stream_active && !(g_drive.mode_reg & 0x68) && g_disc_speed_divisor != 1 && busy) {
    if (g_drive.s_accel_block_accum < static_cast<int32_t>(period())) {
      g_cd_counters.s_accel_consumer_waits++;
      g_cd_counters.s_accel_consumer_wait_cycles += cycles;
      g_drive.s_accel_block_accum += static_cast<int32_t>(std::min<uint32_t>(cycles, 0x7FFFFFFF));
      return;
    }
  }
  g_drive.read_delay -= static_cast<int32_t>(std::min<uint32_t>(cycles, 0x7FFFFFFF));
  if (g_drive.read_delay > 0) return;
  const int32_t lba = msf_to_lba(g_drive.read_min, g_drive.read_sec, g_drive.read_sect);
  const uint64_t seq = timing_create(now(), lba, frame32());
  if (outstanding()) {
    const int placed = read_sector_at(g_drive.read_min, g_drive.read_sec, g_drive.read_sect);
    advance_read_position();
    if (placed) {
      g_drive.s_ring_read = g_drive.s_ring_write;
      timing_flag(static_cast<int64_t>(seq), 0x01);
      if (dma_cdrom_transfer_active()) {
        timing_flag(static_cast<int64_t>(seq), 0x02);
      } else {
        if (g_drive.pending_dataready) {
          g_cd_counters.s_int1_lost++;
          trace_cdrom('P', 0, static_cast<uint32_t>(g_drive.last_sector_lba));
          timing_flag(s_cd_timing_pending_seq, 0x08);
        }
        g_drive.pending_dataready = 1;
        g_drive.pending_dataready_stat = g_drive.stat_reg;
        g_drive.pending_dataready_slot = g_drive.s_ring_read;
        g_cd_counters.s_int1_pended++;
        s_cd_timing_pending_seq = static_cast<int64_t>(seq);
        timing_flag(static_cast<int64_t>(seq), 0x04);
      }
    }
  } else {
    RingSlot& cs = cur_slot();
    if (slot_has_unread(cs)) trace_cdrom('O', 0, static_cast<uint32_t>(cs.pos));
    const int placed = read_sector_at(g_drive.read_min, g_drive.read_sec, g_drive.read_sect);
    advance_read_position();
    if (placed) {
      timing_flag(static_cast<int64_t>(seq), 0x01);
      g_drive.response_read = 0;
      post_irq(1, &g_drive.stat_reg, 1);
      g_drive.s_ring_read = g_drive.s_ring_write;
      g_cd_counters.s_dataready_fires++;
      timing_mark_armed(static_cast<int64_t>(seq));
    }
  }
  g_drive.s_accel_block_accum = 0;
  int32_t step;
  if (real_time_stream()) step = static_cast<int32_t>(period());
  else if (g_warm.active) step = warm_route_step();
  else step = divided(period());
  g_drive.read_delay += step;
  if (g_drive.read_delay <= 0) g_drive.read_delay = step;
  s_cd_timing_next_due = now() + static_cast<uint64_t>(g_drive.read_delay);
}

// ---- warm routes ----

void warm_routes_forget() {
  const uint64_t keep_none = 0;
  g_warm = WarmState{};
  g_warm.count = 0;
  g_warm.armed_lba = -1;
  g_warm.active_index = -1;
  g_warm.last_lba = -1;
  g_warm.matches = g_warm.mismatches = g_warm.sectors = g_warm.consumer_waits = g_warm.consumer_wait_cycles = keep_none;
}

namespace {
void warm_reset_progress() {
  g_warm.armed = 0;
  g_warm.armed_lba = -1;
  g_warm.active = 0;
  g_warm.active_index = -1;
  g_warm.next = 0;
  g_warm.last_lba = -1;
}
void warm_mismatch() {
  g_warm.mismatches++;
  warm_reset_progress();
}
}  // namespace

void warm_route_check(int32_t t) {
  for (int i = 0; i < g_warm.count; i++) {
    if (g_warm.routes[i].arm_lba == t) {
      g_warm.armed = 1;
      g_warm.armed_lba = t;
      g_warm.active = 0;
      g_warm.active_index = -1;
      g_warm.next = 0;
      g_warm.last_lba = t;
      return;
    }
  }
  if (g_warm.active) {
    const int i = g_warm.active_index;
    if (i < 0 || i >= g_warm.count) {
      if (t != g_warm.last_lba) warm_mismatch();
      return;
    }
    if (t == g_warm.last_lba) return;
    const WarmRoute& r = g_warm.routes[i];
    if (g_warm.next < r.count && t == r.lbas[g_warm.next]) {
      g_warm.last_lba = t;
      g_warm.next++;
    } else {
      warm_mismatch();
    }
    return;
  }
  if (g_warm.armed) {
    for (int i = 0; i < g_warm.count; i++) {
      if (g_warm.routes[i].arm_lba == g_warm.armed_lba && g_warm.routes[i].lbas[0] == t) {
        g_warm.active_index = i;
        g_warm.matches++;
        g_warm.armed = 0;
        g_warm.armed_lba = -1;
        g_warm.active = 1;
        g_warm.next = 1;
        g_warm.last_lba = t;
        return;
      }
    }
    g_warm.mismatches++;
    g_warm.armed = 0;
    g_warm.armed_lba = -1;
  }
}

}  // namespace cdrom_internal

using namespace cdrom_internal;

void cdrom_set_speed(int divisor) { g_disc_speed_divisor = divisor; }
void cdrom_set_game_speed(int divisor) { g_game_divisor = divisor; }
void cdrom_notify_game_started() { g_disc_speed_divisor = g_game_divisor; }
void cdrom_set_instant_rate(int n) { g_instant_max_per_frame = std::clamp(n, 1, 4096); }
int cdrom_get_instant_rate(void) { return g_instant_max_per_frame; }

void cdrom_register_warm_route(uint32_t arm_lba, const uint32_t* lbas, int count, int rate) {
  if (count < 1 || count > kMaxRouteEntries || !lbas || static_cast<int32_t>(arm_lba) < 0 || g_warm.count >= kMaxRoutes)
    return;
  WarmRoute& r = g_warm.routes[g_warm.count++];
  r = WarmRoute{};
  r.arm_lba = static_cast<int32_t>(arm_lba);
  for (int i = 0; i < count; i++) r.lbas[i] = static_cast<int32_t>(lbas[i]);
  r.count = count;
  r.rate = std::clamp(rate, 1, 4096);
  g_warm.configured = 1;
  g_warm.enabled = 1;
  warm_reset_progress();
}

int cdrom_warm_route_set_enabled(int enabled) {
  if (!enabled) {
    g_warm.enabled = 0;
    warm_reset_progress();
    return 0;
  }
  g_warm.enabled = 1;
  return 1;
}

uint32_t cdrom_dma_read() {
  RingSlot& s = cur_slot();
  if (!(g_drive.request_reg & 0x80) || !(s.pos + 3 < s.size)) return 0;
  const uint8_t* p = s.data + s.pos;
  const uint32_t v = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
  s.pos += 4;
  if (psx_switches().cd_dma_trace) trace_cdrom('D', 0, v, 4);
  return v;
}

int cdrom_dma_ready() {
  if (!(g_drive.request_reg & 0x80)) return 0;
  RingSlot& s = cur_slot();
  if (slot_has_unread(s) && s.pos + 3 < s.size) return 1;
  if (!slot_has_unread(s) && g_drive.s_ring_read != g_drive.s_ring_write) g_cd_counters.s_ring_starved++;
  return 0;
}

uint32_t cdrom_dma_sector_word_count() {
  const RingSlot& s = cur_slot();
  if (s.size > 0) return static_cast<uint32_t>((s.size + 3) / 4);
  return (g_drive.mode_reg & 0x20) ? 585 : 512;
}

int32_t cdrom_get_setloc_lba() { return g_drive.s_setloc_lba; }
int32_t cdrom_get_delivered_lba() { return g_drive.last_sector_lba; }
int cdrom_data_read_active() { return g_drive.reading && !g_drive.xa_stream_active ? 1 : 0; }
int cdrom_fmv_stream_pending() { return g_drive.xa_stream_active || (g_drive.reading && (g_drive.mode_reg & 0x68)) ? 1 : 0; }
int cdrom_xa_stream_active() { return g_drive.xa_stream_active; }

int cdrom_load_in_progress() {
  if (g_drive.xa_stream_active) return 0;
  if (g_drive.reading) return 1;
  if (s_burst_count > 0 &&
      static_cast<uint64_t>(s_bursts[(s_burst_count - 1) % kBurstRing].last_frame) + 30 >= frame32())
    return 1;
  return 0;
}
