// CD-ROM diagnostics: the register trace ring, command and sector histories,
// per-sector timing records with their probes, and the state report. Host-side
// only: never saved, never seen by the guest. Rings are allocated on first use.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "runtime/core/cpu_state.h"
#include "runtime/core/hooks.h"
#include "runtime/core/interrupts.h"
#include "runtime/devices/cdrom_internal.h"
#include "runtime/devices/iso_reader_c.h"

namespace cdrom_internal {

uint64_t s_cd_timing_next_due = 0;
int64_t s_cd_timing_pending_seq = -1, s_cd_timing_irq_seq = -1;

namespace {

constexpr uint32_t kTraceRing = 65536;
constexpr uint32_t kCommandRing = 8192;
constexpr uint32_t kSectorRing = 8192;
constexpr uint32_t kTimingRing = 4096;

std::unique_ptr<CdromTraceRecord[]> cdrom_trace;
uint64_t cdrom_trace_seq = 0;
std::unique_ptr<CdromCommandRecord[]> command_history;
uint64_t command_history_seq = 0;
std::unique_ptr<CdromSectorRecord[]> sector_history;
uint64_t sector_history_seq = 0;
std::unique_ptr<CdromTimingRecord[]> s_cd_timing;
uint64_t s_cd_timing_total = 0;
uint64_t s_cd_timing_reset_seq = 0, s_cd_timing_reset_cycle = 0;

template <class T>
T* ring(std::unique_ptr<T[]>& p, uint32_t n) {
  if (!p) p.reset(new T[n]());
  return p.get();
}

uint32_t frame32() { return static_cast<uint32_t>(s_frame_count); }
int32_t pending_delay() { return g_drive.pending.active ? static_cast<int32_t>(dist(now(), g_drive.pending.due)) : 0; }

CdromTimingRecord* timing_at(int64_t seq) {
  if (seq < 0 || !s_cd_timing) return nullptr;
  const uint64_t s = static_cast<uint64_t>(seq);
  if (s >= s_cd_timing_total || s_cd_timing_total - s > kTimingRing) return nullptr;
  CdromTimingRecord* r = &s_cd_timing[s % kTimingRing];
  return r->seq == s ? r : nullptr;
}

}  // namespace

void trace_cdrom(uint8_t kind, uint32_t addr, uint32_t val, uint8_t w) {
  CdromTraceRecord& r = ring(cdrom_trace, kTraceRing)[cdrom_trace_seq % kTraceRing];
  const RingSlot& s = cur_slot();
  r.seq = cdrom_trace_seq++;
  r.addr = addr;
  r.val = val;
  r.func = g_debug_current_func_addr;
  r.pc = g_debug_last_store_pc;
  r.frame = frame32();
  r.i_stat = i_stat;
  r.kind = kind;
  r.w = w;
  r.index = g_drive.index_reg;
  r.stat = g_drive.stat_reg;
  r.irq_enable = g_drive.irq_enable;
  r.irq_flag = g_drive.irq_flag;
  r.param_count = static_cast<uint8_t>(g_drive.param_count);
  r.response_read = static_cast<uint8_t>(g_drive.response_read);
  r.response_count = static_cast<uint8_t>(g_drive.response_count);
  r.sector_avail = static_cast<uint8_t>(slot_has_unread(s));
  r.request = g_drive.request_reg;
  r.mode = g_drive.mode_reg;
  r.pending_cmd = g_drive.pending.cmd;
  r.pending_active = static_cast<uint8_t>(g_drive.pending.active);
  r.reading = static_cast<uint8_t>(g_drive.reading);
  r.read_cmd = g_drive.read_cmd;
  r.sector_pos = s.pos;
  r.sector_size = s.size;
  r.pending_delay = pending_delay();
  r.read_delay = g_drive.read_delay;
}

void history_command(uint8_t kind, uint8_t cmd, const uint8_t* params, int n) {
  CdromCommandRecord& r = ring(command_history, kCommandRing)[command_history_seq % kCommandRing];
  r = CdromCommandRecord{};
  r.seq = command_history_seq++;
  r.cycle = now();
  r.frame = frame32();
  r.func = g_debug_current_func_addr;
  r.pc = g_debug_last_store_pc;
  r.i_stat = i_stat;
  r.kind = kind;
  r.cmd = cmd;
  n = std::clamp(n, 0, 16);
  r.param_count = static_cast<uint8_t>(n);
  if (n) std::memcpy(r.params, params, static_cast<size_t>(n));
  r.stat = g_drive.stat_reg;
  r.request = g_drive.request_reg;
  r.irq_enable = g_drive.irq_enable;
  r.irq_flag = g_drive.irq_flag;
  r.mode = g_drive.mode_reg;
  r.seek_min = g_drive.seek_min;
  r.seek_sec = g_drive.seek_sec;
  r.seek_sect = g_drive.seek_sect;
  r.read_min = static_cast<uint8_t>(g_drive.read_min);
  r.read_sec = static_cast<uint8_t>(g_drive.read_sec);
  r.read_sect = static_cast<uint8_t>(g_drive.read_sect);
  r.read_cmd = g_drive.read_cmd;
  r.reading = g_drive.reading ? 1 : 0;
  r.pending_cmd = g_drive.pending.cmd;
  r.pending_active = g_drive.pending.active ? 1 : 0;
  r.queued_cmd = g_drive.queued_cmd.cmd;
  r.queued_busy = g_drive.queued_cmd.busy ? 1 : 0;
}

void history_sector(int32_t lba, int32_t size, int delivered, int xa, const uint8_t* bytes) {
  CdromSectorRecord& r = ring(sector_history, kSectorRing)[sector_history_seq % kSectorRing];
  r = CdromSectorRecord{};
  r.seq = sector_history_seq++;
  r.lba = lba;
  r.size = size;
  r.frame = frame32();
  r.mode = g_drive.mode_reg;
  r.have_raw = g_drive.last_sector_have_raw;
  r.raw_mode = g_drive.last_sector_raw_mode;
  r.xa_file = g_drive.last_sector_xa_file;
  r.xa_channel = g_drive.last_sector_xa_channel;
  r.xa_submode = g_drive.last_sector_xa_submode;
  r.xa_coding = g_drive.last_sector_xa_coding;
  r.data_delivered = delivered ? 1 : 0;
  r.xa_audio_delivered = xa ? 1 : 0;
  r.skip_reason = delivered ? 0 : 1;
  r.bytes_len = 128;
  std::memcpy(r.bytes, bytes, 128);
}

uint64_t timing_create(uint64_t actual, int32_t lba, uint32_t frame) {
  CdromTimingRecord* base = ring(s_cd_timing, kTimingRing);
  const uint64_t seq = s_cd_timing_total++;
  CdromTimingRecord& r = base[seq % kTimingRing];
  r = CdromTimingRecord{};
  r.seq = seq;
  r.due = s_cd_timing_next_due ? s_cd_timing_next_due : actual;
  r.actual = actual;
  r.frame = frame;
  r.lba = lba;
  return seq;
}

void timing_flag(int64_t seq, uint8_t flag) {
  if (CdromTimingRecord* r = timing_at(seq)) r->flags |= flag;
}

void timing_mark_armed(int64_t seq) {
  if (CdromTimingRecord* r = timing_at(seq)) {
    r->flags |= 0x10;
    r->armed = now();
    s_cd_timing_irq_seq = seq;
  }
}

void timing_mark_exposed() {
  CdromTimingRecord* r = timing_at(s_cd_timing_irq_seq);
  if (r && !(r->flags & 0x20)) {
    r->flags |= 0x20;
    r->exposed = now();
  }
}

void bisect_log(const char* tag, uint8_t cmd, const uint8_t* params, int n) {
  if (!g_psx_hooks.netplay_cd_bisect_active()) return;
  auto hex = [](char* out, size_t cap, const uint8_t* b, int count) {
    if (count <= 0) {
      std::snprintf(out, cap, "-");
      return;
    }
    size_t at = 0;
    for (int i = 0; i < count && at + 4 < cap; i++) at += std::snprintf(out + at, cap - at, i ? ",%02x" : "%02x", b[i]);
  };
  char ps[64], rs[64];
  hex(ps, sizeof ps, params, std::clamp(n, 0, 16));
  hex(rs, sizeof rs, g_drive.response_fifo, std::clamp(g_drive.response_count, 0, 16));
  const int tracks = cmd == 0x13 ? iso_track_count(iso_handle) : 0;
  int td_lba = -1;
  if (cmd == 0x14) {
    const int t = n >= 1 ? from_bcd(params[0]) : 0;
    td_lba = static_cast<int>((n < 1 || params[0] == 0xAA || t == 0) ? iso_sector_count(iso_handle)
                                                                      : iso_track_start_lba(iso_handle, t));
  }
  std::fprintf(stderr,
               "tessarin: rb cd-cmd %s sim=%u cyc=%llu csv=%u cmd=%02x n=%d params=%s stat=%02x rn=%d resp=%s "
               "irq_f=%02x mode=%02x reading=%d pend=%d/%d pend_cmd=%02x seek=%02d:%02d:%02d lba=%d "
               "rMSF=%02d:%02d:%02d tracks=%d td_lba=%d resim=%d\n",
               tag, static_cast<unsigned>(g_psx_hooks.netplay_sim_tick()), static_cast<unsigned long long>(now()),
               interrupts_get_cycles_since_vblank(), cmd, n, ps, g_drive.stat_reg, g_drive.response_count, rs, g_drive.irq_flag,
               g_drive.mode_reg, g_drive.reading, g_drive.pending.active, g_drive.pending.phase, g_drive.pending.cmd, g_drive.seek_min, g_drive.seek_sec,
               g_drive.seek_sect, g_drive.s_setloc_lba, g_drive.read_min, g_drive.read_sec, g_drive.read_sect, tracks, td_lba,
               g_psx_hooks.netplay_is_resimulating());
}

void diag_clear_on_init() {
  cdrom_debug_clear_trace();
  cdrom_debug_clear_command_history();
  cdrom_debug_clear_sector_history();
}

}  // namespace cdrom_internal

using namespace cdrom_internal;

CdromDebugState* cdrom_debug_snapshot(CdromDebugState* o) {
  if (!o) return nullptr;
  *o = CdromDebugState{};
  const RingSlot& s = cur_slot();
  o->seq = cdrom_trace_seq;
  o->index = g_drive.index_reg;
  o->stat = g_drive.stat_reg;
  o->request = g_drive.request_reg;
  o->irq_enable = g_drive.irq_enable;
  o->irq_flag = g_drive.irq_flag;
  o->mode = g_drive.mode_reg;
  o->seek_min = g_drive.seek_min;
  o->seek_sec = g_drive.seek_sec;
  o->seek_sect = g_drive.seek_sect;
  o->pending_cmd = g_drive.pending.cmd;
  o->queued_cmd = g_drive.queued_cmd.cmd;
  o->queued_busy = static_cast<uint8_t>(g_drive.queued_cmd.busy);
  o->queued_count = static_cast<uint8_t>(g_drive.queued_cmd.count);
  o->has_disc = cdrom_has_disc();
  o->param_count = g_drive.param_count;
  o->response_read = g_drive.response_read;
  o->response_count = g_drive.response_count;
  o->sector_read_pos = s.pos;
  o->sector_available = slot_has_unread(s);
  o->sector_size = s.size;
  o->reading = g_drive.reading;
  o->read_min = g_drive.read_min;
  o->read_sec = g_drive.read_sec;
  o->read_sect = g_drive.read_sect;
  o->read_cmd = g_drive.read_cmd;
  o->filter_file = g_drive.filter_file;
  o->filter_channel = g_drive.filter_channel;
  o->muted = g_drive.cd_muted;
  o->read_delay = g_drive.read_delay;
  o->irq_present_delay = static_cast<int32_t>(dist(now(), g_drive.cdrom_irq_present_due));
  o->pending_active = g_drive.pending.active;
  o->pending_delay = pending_delay();
  o->pending_phase = g_drive.pending.phase;
  o->disc_speed_divisor = g_disc_speed_divisor;
  o->i_stat = i_stat;
  o->last_lba = g_drive.last_sector_lba;
  o->last_size = g_drive.last_sector_size;
  o->last_frame = g_drive.last_sector_frame;
  o->last_mode = g_drive.last_sector_mode;
  o->last_have_raw = g_drive.last_sector_have_raw;
  o->int1_pended = g_cd_counters.s_int1_pended;
  o->int1_lost = g_cd_counters.s_int1_lost;
  o->ring_starved = g_cd_counters.s_ring_starved;
  o->ring_dropped = g_cd_counters.s_ring_dropped;
  o->accel_consumer_waits = g_cd_counters.s_accel_consumer_waits;
  o->accel_consumer_wait_cycles = g_cd_counters.s_accel_consumer_wait_cycles;
  o->int1_pending_now = g_drive.pending_dataready;
  return o;
}

uint64_t cdrom_debug_get_trace(const CdromTraceRecord** out) {
  if (out) *out = ring(cdrom_trace, kTraceRing);
  return cdrom_trace_seq;
}
void cdrom_debug_clear_trace() {
  if (cdrom_trace) std::memset(cdrom_trace.get(), 0, sizeof(CdromTraceRecord) * kTraceRing);
  cdrom_trace_seq = 0;
}
uint64_t cdrom_debug_get_command_history(const CdromCommandRecord** out) {
  if (out) *out = ring(command_history, kCommandRing);
  return command_history_seq;
}
void cdrom_debug_clear_command_history() {
  if (command_history) std::memset(command_history.get(), 0, sizeof(CdromCommandRecord) * kCommandRing);
  command_history_seq = 0;
}
uint64_t cdrom_debug_get_sector_history(const CdromSectorRecord** out) {
  if (out) *out = ring(sector_history, kSectorRing);
  return sector_history_seq;
}
void cdrom_debug_clear_sector_history() {
  if (sector_history) std::memset(sector_history.get(), 0, sizeof(CdromSectorRecord) * kSectorRing);
  sector_history_seq = 0;
}

int cdrom_debug_copy_last_sector(int offset, int length, uint8_t* dst, CdromLastSectorInfo* info) {
  if (info) {
    const RingSlot& s = cur_slot();
    *info = CdromLastSectorInfo{};
    info->sector_avail = slot_has_unread(s);
    info->sector_pos = s.pos;
    info->sector_size = s.size;
    info->lba = g_drive.last_sector_lba;
    info->size = g_drive.last_sector_size;
    info->frame = g_drive.last_sector_frame;
    info->mode = g_drive.last_sector_mode;
    info->have_raw = g_drive.last_sector_have_raw;
  }
  const int size = std::clamp(g_drive.last_sector_size, 0, kSlotBytes);
  if (!dst || offset < 0 || offset >= size || length <= 0) return 0;
  const int n = std::min(length, size - offset);
  std::memcpy(dst, g_drive.last_sector_buffer + offset, static_cast<size_t>(n));
  return n;
}

int cdrom_get_bursts(CdromBurst* out, int max) {
  if (!out || max <= 0) return 0;
  const int held = std::min(s_burst_count, kBurstRing);
  const int n = std::min(max, held);
  for (int i = 0; i < n; i++) out[i] = s_bursts[(s_burst_count - 1 - i) % kBurstRing];
  return n;
}
int cdrom_get_burst_total() { return s_burst_count; }
uint64_t cdrom_get_dataready_fires() { return g_cd_counters.s_dataready_fires; }
uint64_t cdrom_timing_total() { return s_cd_timing_total; }

int cdrom_timing_record(uint64_t seq, CdromTimingRecord* out) {
  const CdromTimingRecord* r = timing_at(static_cast<int64_t>(seq));
  if (!r) return 0;
  if (out) *out = *r;
  return 1;
}

void cdrom_timing_reset() {
  for (int i = 0; i < 5; i++) g_cd_counters.probe_count[i] = g_cd_counters.probe_cycles[i] = 0;
  g_cd_counters.stream_starts = 0;
  s_cd_timing_reset_seq = s_cd_timing_total;
  s_cd_timing_reset_cycle = now();
}

int cdrom_timing_stats_json(char* buf, int size) {
  if (!buf || size <= 0) return 0;
  using ull = unsigned long long;
  const uint64_t records = s_cd_timing_total - s_cd_timing_reset_seq;
  const uint64_t dropped = records > kTimingRing ? records - kTimingRing : 0;
  uint64_t data = 0, exact = 0, early = 0, late = 0, late_sum = 0, late_max = 0, bins[5] = {};
  uint64_t armed = 0, arm_sum = 0, arm_max = 0, exposed = 0, exp_sum = 0, exp_max = 0, over = 0;
  uint64_t pended = 0, lost = 0, refills = 0, first_due = UINT64_MAX, last_actual = 0;
  const uint64_t from = std::max<uint64_t>(s_cd_timing_reset_seq, s_cd_timing_total > kTimingRing
                                                                        ? s_cd_timing_total - kTimingRing
                                                                        : 0);
  for (uint64_t q = from; q < s_cd_timing_total; q++) {
    const CdromTimingRecord* r = timing_at(static_cast<int64_t>(q));
    if (!r || !(r->flags & 0x01)) continue;
    data++;
    first_due = std::min(first_due, r->due);
    last_actual = std::max(last_actual, r->actual);
    if (r->actual < r->due) {
      early++;
    } else {
      const uint64_t dl = r->actual - r->due;
      if (dl == 0) exact++;
      else late++;
      late_sum += dl;
      late_max = std::max(late_max, dl);
      bins[dl == 0 ? 0 : dl <= 64 ? 1 : dl <= 1024 ? 2 : dl <= 5000 ? 3 : 4]++;
    }
    if (r->flags & 0x10) {
      armed++;
      const uint64_t a = r->armed - r->actual;
      arm_sum += a;
      arm_max = std::max(arm_max, a);
    }
    if (r->flags & 0x20) {
      exposed++;
      const uint64_t e = r->exposed - r->actual;
      exp_sum += e;
      exp_max = std::max(exp_max, e);
      if (e > kSectorCycles) over++;
    }
    if (r->flags & 0x04) pended++;
    if (r->flags & 0x08) lost++;
    if (r->flags & 0x02) refills++;
  }
  const uint64_t span = data ? last_actual - first_due : 0;
  uint64_t upper = 0;
  for (int i = 0; i < 5; i++) upper += g_cd_counters.probe_cycles[i];
  return std::snprintf(
      buf, static_cast<size_t>(size),
      "\"stream_starts\":%llu,\"records\":%llu,\"dropped\":%llu,\"data_sectors\":%llu,\"schedule_exact\":%llu,"
      "\"schedule_early\":%llu,\"schedule_late\":%llu,\"late_cycles_avg\":%llu,\"late_cycles_max\":%llu,"
      "\"late_bins\":[%llu,%llu,%llu,%llu,%llu],\"irq_armed\":%llu,\"arm_delay_avg\":%llu,\"arm_delay_max\":%llu,"
      "\"intc_exposed\":%llu,\"exposure_delay_avg\":%llu,\"exposure_delay_max\":%llu,"
      "\"exposure_over_1x_sector\":%llu,\"pended\":%llu,\"lost\":%llu,\"dma_refills\":%llu,"
      "\"data_span_cycles\":%llu,\"window_cycles\":%llu,\"read_start_count\":%llu,\"read_start_cycles\":%llu,"
      "\"pause_count\":%llu,\"pause_cycles\":%llu,\"seek_count\":%llu,\"seek_cycles\":%llu,\"motor_count\":%llu,"
      "\"motor_cycles\":%llu,\"stop_count\":%llu,\"stop_cycles\":%llu,\"latency_upper_cycles\":%llu",
      ull(g_cd_counters.stream_starts), ull(records), ull(dropped), ull(data), ull(exact), ull(early), ull(late),
      ull(late ? late_sum / late : 0), ull(late_max), ull(bins[0]), ull(bins[1]), ull(bins[2]), ull(bins[3]),
      ull(bins[4]), ull(armed), ull(armed ? arm_sum / armed : 0), ull(arm_max), ull(exposed),
      ull(exposed ? exp_sum / exposed : 0), ull(exp_max), ull(over), ull(pended), ull(lost), ull(refills), ull(span),
      ull(now() - s_cd_timing_reset_cycle), ull(g_cd_counters.probe_count[kProbeReadStart]), ull(g_cd_counters.probe_cycles[kProbeReadStart]),
      ull(g_cd_counters.probe_count[kProbePause]), ull(g_cd_counters.probe_cycles[kProbePause]), ull(g_cd_counters.probe_count[kProbeSeek]),
      ull(g_cd_counters.probe_cycles[kProbeSeek]), ull(g_cd_counters.probe_count[kProbeMotor]), ull(g_cd_counters.probe_cycles[kProbeMotor]),
      ull(g_cd_counters.probe_count[kProbeStop]), ull(g_cd_counters.probe_cycles[kProbeStop]), ull(upper));
}

int cdrom_warm_route_stats_json(char* buf, int size) {
  if (!buf || size <= 0) return size;
  const WarmRoute* r = nullptr;
  if (g_warm.active && g_warm.active_index >= 0 && g_warm.active_index < g_warm.count) r = &g_warm.routes[g_warm.active_index];
  else if (g_warm.count > 0) r = &g_warm.routes[0];
  using ull = unsigned long long;
  return std::snprintf(buf, static_cast<size_t>(size),
                       "\"configured\":%d,\"enabled\":%d,\"armed\":%d,\"active\":%d,\"routes\":%d,\"active_route\":%d,"
                       "\"arm_lba\":%d,\"route_entries\":%d,\"next_entry\":%d,\"rate\":%d,\"matches\":%llu,"
                       "\"mismatches\":%llu,\"sectors\":%llu,\"consumer_waits\":%llu,\"consumer_wait_cycles\":%llu",
                       g_warm.configured, g_warm.enabled, g_warm.armed, g_warm.active, g_warm.count, g_warm.active ? g_warm.active_index : -1,
                       r ? r->arm_lba : -1, r ? r->count : 0, g_warm.next, r ? r->rate : 0, ull(g_warm.matches),
                       ull(g_warm.mismatches), ull(g_warm.sectors), ull(g_warm.consumer_waits), ull(g_warm.consumer_wait_cycles));
}
