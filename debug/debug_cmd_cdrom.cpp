// CD-ROM inspection commands: the drive's registers and read state, the last
// sector, its register trace, command and sector histories, the sector timing
// records, the read bursts, the instant-load budget and the DMA controller's
// CD-ROM transfer log.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "debug/debug_reply_text.h"
#include "debug/debug_server_internal.h"
#include "runtime/core/dma.h"
#include "runtime/devices/cdrom.h"

namespace {

constexpr uint64_t kTraceRing = 65536;
constexpr uint64_t kHistoryRing = 8192;
constexpr size_t kTraceEntryBytes = 480;

const char* trace_kind_name(uint8_t kind) {
  switch (kind) {
    case 'A': return "xa_audio";
    case 'C': return "cmd";
    case 'D': return "dma";
    case 'F': return "fire_irq";
    case 'I': return "set_irq";
    case 'N': return "init";
    case 'O': return "overwrite";
    case 'R': return "read";
    case 'S': return "sector";
    case 'W': return "write";
    case 'X': return "xa_unsupported";
    case 'a': return "xa_skip";
    case 'f': return "irq_masked";
    case 's': return "sector_skip";
    default: return "unknown";
  }
}

const char* command_kind_name(uint8_t kind) {
  return kind == 'C' ? "exec" : kind == 'Q' ? "queued" : "unknown";
}

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// A negative bound is no bound; frames compare as signed values.
bool frame_in(uint32_t frame, int lo, int hi) {
  const int32_t f = static_cast<int32_t>(frame);
  return !((lo >= 0 && f < lo) || (hi >= 0 && f > hi));
}

bool lba_in(int32_t lba, int lo, int hi) { return (lo < 0 || lba >= lo) && (hi < 0 || lba <= hi); }

void cmd_cdrom_state(int id, const char*) {
  CdromDebugState s{};
  cdrom_debug_snapshot(&s);
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"seq\":%llu,\"has_disc\":%d,\"index\":%u,\"stat\":\"0x%02X\",\"request\":\"0x%02X\","
      "\"irq_enable\":\"0x%02X\",\"irq_flag\":\"0x%02X\",\"mode\":\"0x%02X\",\"param_count\":%d,\"response_read\":%d,"
      "\"response_count\":%d,\"sector_available\":%d,\"sector_read_pos\":%d,\"sector_size\":%d,\"reading\":%d,"
      "\"read_msf\":[%d,%d,%d],\"read_cmd\":\"0x%02X\",\"read_delay\":%d,\"read_hold_cycles\":%llu,"
      "\"read_hold_events\":%llu,\"int1_pended\":%llu,\"int1_lost\":%llu,\"int1_pending_now\":%u,"
      "\"accel_consumer_waits\":%llu,\"accel_consumer_wait_cycles\":%llu,\"ring_starved\":%llu,\"ring_dropped\":%llu,"
      "\"filter_file\":%u,\"filter_channel\":%u,\"muted\":%u,\"seek_msf\":[%u,%u,%u],"
      "\"pending\":{\"cmd\":\"0x%02X\",\"active\":%d,\"delay\":%d,\"phase\":%d},"
      "\"last_sector\":{\"lba\":%d,\"size\":%d,\"frame\":%u,\"mode\":\"0x%02X\",\"have_raw\":%u},\"i_stat\":\"0x%08X\"}",
      id, static_cast<unsigned long long>(s.seq), s.has_disc, s.index, s.stat, s.request, s.irq_enable, s.irq_flag,
      s.mode, s.param_count, s.response_read, s.response_count, s.sector_available, s.sector_read_pos, s.sector_size,
      s.reading, s.read_min, s.read_sec, s.read_sect, s.read_cmd, s.read_delay,
      static_cast<unsigned long long>(s.read_hold_cycles), static_cast<unsigned long long>(s.read_hold_events),
      static_cast<unsigned long long>(s.int1_pended), static_cast<unsigned long long>(s.int1_lost), s.int1_pending_now,
      static_cast<unsigned long long>(s.accel_consumer_waits),
      static_cast<unsigned long long>(s.accel_consumer_wait_cycles), static_cast<unsigned long long>(s.ring_starved),
      static_cast<unsigned long long>(s.ring_dropped), s.filter_file, s.filter_channel, s.muted, s.seek_min,
      s.seek_sec, s.seek_sect, s.pending_cmd, s.pending_active, s.pending_delay, s.pending_phase, s.last_lba,
      s.last_size, s.last_frame, s.last_mode, s.last_have_raw, s.i_stat);
}

void cmd_cdrom_sector_dump(int id, const char* line) {
  const int len = clamp(json_get_int(line, "len", 128), 1, 2340);
  int offset = json_get_int(line, "offset", 0);
  if (offset < 0) offset = 0;
  uint8_t* copy = static_cast<uint8_t*>(malloc(static_cast<size_t>(len)));
  if (!copy) return debug_reply_error(id, "oom");
  CdromLastSectorInfo info{};
  const int got = cdrom_debug_copy_last_sector(offset, len, copy, &info);
  const int n = got > 0 ? got : 0;
  ReplyText out(static_cast<size_t>(n) * 2 + 512);
  if (!out.ok()) {
    free(copy);
    return debug_reply_error(id, "oom");
  }
  out.add("{\"id\":%d,\"ok\":true,\"current\":{\"available\":%d,\"read_pos\":%d,\"size\":%d},"
          "\"last\":{\"lba\":%d,\"size\":%d,\"frame\":%u,\"mode\":\"0x%02X\",\"have_raw\":%u},\"offset\":%d,\"len\":%u,"
          "\"hex\":\"",
          id, info.sector_avail, info.sector_pos, info.sector_size, info.lba, info.size, info.frame, info.mode,
          info.have_raw, offset, static_cast<unsigned>(n));
  out.add_hex(copy, static_cast<size_t>(n));
  out.add("\"}");
  free(copy);
  debug_server_send_line(out.c_str());
}

void cmd_cdrom_sector_history(int id, const char* line) {
  const int count = clamp(json_get_int(line, "count", 64), 1, static_cast<int>(kHistoryRing));
  char lba_text[32];
  bool filter = false;
  int32_t want_lba = 0;
  if (json_get_str(line, "lba", lba_text, sizeof lba_text)) {
    const char* p = lba_text;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
    want_lba = static_cast<int32_t>(strtoul(p, nullptr, 16));
    filter = true;
  }
  const CdromSectorRecord* ring = nullptr;
  const uint64_t total = cdrom_debug_get_sector_history(&ring);
  const size_t cap = static_cast<size_t>(count) * 760 + 256;
  ReplyText out(cap);
  if (!out.ok()) return debug_reply_error(id, "oom");
  const uint64_t oldest = total > kHistoryRing ? total - kHistoryRing : 0;
  out.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"entries\":[", id,
          static_cast<unsigned long long>(total), static_cast<unsigned long long>(oldest));
  int emitted = 0;
  for (uint64_t n = total; ring && n > oldest && emitted < count && out.size() < cap - 504; --n) {
    const CdromSectorRecord& r = ring[(n - 1) % kHistoryRing];
    if (r.seq != n - 1 || (filter && r.lba != want_lba)) continue;
    if (!out.add_reserving(400,
                           "%s{\"seq\":%llu,\"lba\":%d,\"size\":%d,\"frame\":%u,\"mode\":\"0x%02X\",\"have_raw\":%u,"
                           "\"raw_mode\":\"0x%02X\",\"xa_file\":%u,\"xa_channel\":%u,\"xa_submode\":\"0x%02X\","
                           "\"xa_coding\":\"0x%02X\",\"data_delivered\":%u,\"xa_audio_delivered\":%u,\"skip_reason\":%u,"
                           "\"bytes_len\":%u,\"hex\":\"",
                           emitted ? "," : "", static_cast<unsigned long long>(r.seq), r.lba, r.size, r.frame, r.mode,
                           r.have_raw, r.raw_mode, r.xa_file, r.xa_channel, r.xa_submode, r.xa_coding,
                           r.data_delivered, r.xa_audio_delivered, r.skip_reason, r.bytes_len))
      break;
    const size_t stored = r.bytes_len < sizeof r.bytes ? r.bytes_len : sizeof r.bytes;
    out.add_hex(r.bytes, stored, 64);
    out.add("\"}");
    ++emitted;
  }
  out.add("],\"emitted\":%d}", emitted);
  debug_server_send_line(out.c_str());
}

void cmd_cdrom_command_history(int id, const char* line) {
  const int count = clamp(json_get_int(line, "count", 128), 1, static_cast<int>(kHistoryRing));
  const int frame_lo = json_get_int(line, "frame_lo", -1);
  const int frame_hi = json_get_int(line, "frame_hi", -1);
  const CdromCommandRecord* ring = nullptr;
  const uint64_t total = cdrom_debug_get_command_history(&ring);
  const size_t cap = static_cast<size_t>(count) * 640 + 256;
  ReplyText out(cap);
  if (!out.ok()) return debug_reply_error(id, "oom");
  const uint64_t oldest = total > kHistoryRing ? total - kHistoryRing : 0;
  out.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"entries\":[", id,
          static_cast<unsigned long long>(total), static_cast<unsigned long long>(oldest));
  int emitted = 0;
  for (uint64_t n = total; ring && n > oldest && emitted < count && out.size() < cap - 384; --n) {
    const CdromCommandRecord& r = ring[(n - 1) % kHistoryRing];
    if (r.seq != n - 1 || !frame_in(r.frame, frame_lo, frame_hi)) continue;
    char params[16 * 7 + 4];
    size_t p = 0;
    const int pc = r.param_count < 16 ? r.param_count : 16;
    for (int k = 0; k < pc; ++k)
      p += static_cast<size_t>(snprintf(params + p, sizeof params - p, "%s\"0x%02X\"", k ? "," : "", r.params[k]));
    params[p] = '\0';
    if (!out.add_reserving(
            64,
            "%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"kind\":\"%s\",\"cmd\":\"0x%02X\",\"param_count\":%u,"
            "\"params\":[%s],\"stat\":\"0x%02X\",\"request\":\"0x%02X\",\"irq_enable\":\"0x%02X\",\"irq_flag\":\"0x%02X\","
            "\"mode\":\"0x%02X\",\"seek_msf\":[%u,%u,%u],\"read_msf\":[%u,%u,%u],\"read_cmd\":\"0x%02X\",\"reading\":%u,"
            "\"pending_cmd\":\"0x%02X\",\"pending\":%u,\"queued_cmd\":\"0x%02X\",\"queued\":%u,\"func\":\"0x%08X\","
            "\"pc\":\"0x%08X\",\"i_stat\":\"0x%08X\"}",
            emitted ? "," : "", static_cast<unsigned long long>(r.seq), static_cast<unsigned long long>(r.cycle), r.frame,
            command_kind_name(r.kind), r.cmd, r.param_count, params, r.stat, r.request, r.irq_enable, r.irq_flag, r.mode,
            r.seek_min, r.seek_sec, r.seek_sect, r.read_min, r.read_sec, r.read_sect, r.read_cmd, r.reading,
            r.pending_cmd, r.pending_active, r.queued_cmd, r.queued_busy, r.func, r.pc, r.i_stat))
      break;
    ++emitted;
  }
  out.add("],\"emitted\":%d}", emitted);
  debug_server_send_line(out.c_str());
}

void cmd_cdrom_trace_dump(int id, const char* line) {
  const int count = clamp(json_get_int(line, "count", 256), 1, static_cast<int>(kTraceRing));
  const int frame_lo = json_get_int(line, "frame_lo", -1);
  const int frame_hi = json_get_int(line, "frame_hi", -1);
  const CdromTraceRecord* ring = nullptr;
  const uint64_t total = cdrom_debug_get_trace(&ring);
  // An entry runs to about 430 bytes at its widest: the buffer is sized so
  // that `count` of them always fit.
  const size_t cap = static_cast<size_t>(count) * kTraceEntryBytes + 256;
  ReplyText out(cap);
  if (!out.ok()) return debug_reply_error(id, "oom");
  const uint64_t oldest = total > kTraceRing ? total - kTraceRing : 0;
  out.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"entries\":[", id,
          static_cast<unsigned long long>(total), static_cast<unsigned long long>(oldest));
  uint64_t start = total > static_cast<uint64_t>(count) ? total - static_cast<uint64_t>(count) : 0;
  if (start < oldest) start = oldest;
  int emitted = 0;
  for (uint64_t n = start; ring && n < total && out.size() < cap - 144; ++n) {
    const CdromTraceRecord& r = ring[n % kTraceRing];
    if (r.seq != n || !frame_in(r.frame, frame_lo, frame_hi)) continue;
    // An entry that would not leave room for the closing text ends the list.
    if (!out.add_reserving(
            32,
            "%s{\"seq\":%llu,\"kind\":\"%s\",\"addr\":\"0x%08X\",\"val\":\"0x%08X\",\"w\":%u,\"func\":\"0x%08X\","
            "\"pc\":\"0x%08X\",\"frame\":%u,\"i_stat\":\"0x%08X\",\"index\":%u,\"stat\":\"0x%02X\",\"request\":\"0x%02X\","
            "\"irq_enable\":\"0x%02X\",\"irq_flag\":\"0x%02X\",\"mode\":\"0x%02X\",\"param\":%u,\"resp_read\":%u,"
            "\"resp_count\":%u,\"sector_avail\":%u,\"sector_pos\":%d,\"sector_size\":%d,\"pending_cmd\":\"0x%02X\","
            "\"pending\":%u,\"pending_delay\":%d,\"reading\":%u,\"read_cmd\":\"0x%02X\",\"read_delay\":%d}",
            emitted ? "," : "", static_cast<unsigned long long>(r.seq), trace_kind_name(r.kind), r.addr, r.val, r.w,
            r.func, r.pc, r.frame, r.i_stat, r.index, r.stat, r.request, r.irq_enable, r.irq_flag, r.mode,
            r.param_count, r.response_read, r.response_count, r.sector_avail, r.sector_pos, r.sector_size,
            r.pending_cmd, r.pending_active, r.pending_delay, r.reading, r.read_cmd, r.read_delay))
      break;
    ++emitted;
  }
  out.add("],\"emitted\":%d}", emitted);
  debug_server_send_line(out.c_str());
}

void cmd_cdrom_sector_history_clear(int id, const char*) {
  cdrom_debug_clear_sector_history();
  debug_reply_ok(id);
}
void cmd_cdrom_command_history_clear(int id, const char*) {
  cdrom_debug_clear_command_history();
  debug_reply_ok(id);
}
void cmd_cdrom_trace_clear(int id, const char*) {
  cdrom_debug_clear_trace();
  debug_reply_ok(id);
}

void cmd_cd_read_log(int id, const char* line) {
  const uint32_t tail = static_cast<uint32_t>(json_get_int(line, "tail", 256));
  const int lba_lo = json_get_int(line, "lba_lo", -1);
  const int lba_hi = json_get_int(line, "lba_hi", -1);
  const int max_entries = json_get_int(line, "max_entries", 65536);
  const uint32_t total = cd_dma_log_get_total();
  uint32_t n = total < 65536u ? total : 65536u;
  if (n > tail) n = tail;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"count\":%u,\"entries\":[", id, total, n);
  int written = 0;
  for (uint32_t k = total - n; k != total && written < max_entries; ++k) {
    int32_t lba = -1;
    uint32_t dest = 0, size = 0;
    cd_dma_log_get_entry(k, &lba, &dest, &size);
    if (lba == -1 || !lba_in(lba, lba_lo, lba_hi)) continue;
    debug_server_send_fmt("%s{\"lba\":%d,\"dest\":\"0x%08X\",\"size\":%u}", written ? "," : "", lba, dest, size);
    ++written;
  }
  debug_server_send_fmt("]}\n");
}

void cmd_cdrom_timing(int id, const char* line) {
  if (json_get_int(line, "reset", 0) == 1) cdrom_timing_reset();
  char stats[2048];
  stats[0] = '\0';
  cdrom_timing_stats_json(stats, sizeof stats);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}\n", id, stats);
}

void cmd_cdrom_timing_dump(int id, const char* line) {
  const int tail = clamp(json_get_int(line, "tail", 1024), 1, 4096);
  const int lba_lo = json_get_int(line, "lba_lo", -1);
  const int lba_hi = json_get_int(line, "lba_hi", -1);
  const uint64_t total = cdrom_timing_total();
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id,
                        static_cast<unsigned long long>(total));
  const uint64_t start = total > static_cast<uint64_t>(tail) ? total - static_cast<uint64_t>(tail) : 0;
  int written = 0;
  for (uint64_t n = start; n < total; ++n) {
    CdromTimingRecord r{};
    if (!cdrom_timing_record(n, &r) || !lba_in(r.lba, lba_lo, lba_hi)) continue;
    debug_server_send_fmt(
        "%s{\"seq\":%llu,\"lba\":%d,\"frame\":%u,\"due\":%llu,\"buffer\":%llu,\"irq_arm\":%llu,\"intc\":%llu,\"data\":%u,"
        "\"dma\":%u,\"pended\":%u,\"lost\":%u,\"irq_armed\":%u,\"intc_seen\":%u}",
        written ? "," : "", static_cast<unsigned long long>(r.seq), r.lba, r.frame,
        static_cast<unsigned long long>(r.due), static_cast<unsigned long long>(r.actual),
        static_cast<unsigned long long>(r.armed), static_cast<unsigned long long>(r.exposed), r.flags & 1u,
        (r.flags >> 1) & 1u, (r.flags >> 2) & 1u, (r.flags >> 3) & 1u, (r.flags >> 4) & 1u, (r.flags >> 5) & 1u);
    ++written;
  }
  debug_server_send_fmt("]}\n");
}

void cmd_cdrom_bursts(int id, const char* line) {
  const int count = clamp(json_get_int(line, "count", 32), 1, 128);
  CdromBurst bursts[128];
  const int n = cdrom_get_bursts(bursts, count);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"instant_max_per_frame\":%d,\"bursts\":[", id,
                        static_cast<uint32_t>(cdrom_get_burst_total()), cdrom_get_instant_rate());
  for (int k = 0; k < n && k < count; ++k) {
    const CdromBurst& b = bursts[k];
    debug_server_send_fmt(
        "%s{\"start_frame\":%u,\"end_frame\":%u,\"frames\":%u,\"ms\":%llu,\"sectors\":%u,\"rate\":%u,\"divisor\":%u}",
        k ? "," : "", b.first_frame, b.last_frame, b.last_frame - b.first_frame + 1,
        static_cast<unsigned long long>(b.last_tick - b.first_tick), b.sectors, b.rate,
        static_cast<uint32_t>(b.divisor));
  }
  debug_server_send_fmt("]}\n");
}

void cmd_cdrom_instant_rate(int id, const char* line) {
  const int n = json_get_int(line, "n", 0);
  if (n > 0) cdrom_set_instant_rate(n);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"instant_max_per_frame\":%d}\n", id, cdrom_get_instant_rate());
}

// The drive keeps no interrupt-cause overwrite counters: the answer is fixed.
void cmd_cd_overwrite(int id, const char*) {
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"overwrites\":0,\"first\":{\"prev_int\":0,\"new_int\":0,\"frame\":0},"
      "\"last\":{\"prev_int\":0,\"new_int\":0,\"frame\":0}}\n",
      id);
}

}  // namespace

const DebugCommand g_debug_cdrom_commands[] = {
    {"cdrom_state", cmd_cdrom_state},
    {"cdrom_sector_dump", cmd_cdrom_sector_dump},
    {"cdrom_sector_history", cmd_cdrom_sector_history},
    {"cdrom_sector_history_clear", cmd_cdrom_sector_history_clear},
    {"cdrom_command_history", cmd_cdrom_command_history},
    {"cdrom_command_history_clear", cmd_cdrom_command_history_clear},
    {"cdrom_trace_dump", cmd_cdrom_trace_dump},
    {"cdrom_trace_clear", cmd_cdrom_trace_clear},
    {"cd_read_log", cmd_cd_read_log},
    {"cdrom_timing", cmd_cdrom_timing},
    {"cdrom_timing_dump", cmd_cdrom_timing_dump},
    {"cdrom_bursts", cmd_cdrom_bursts},
    {"cdrom_instant_rate", cmd_cdrom_instant_rate},
    {"cd_overwrite", cmd_cd_overwrite},
    {nullptr, nullptr},
};
