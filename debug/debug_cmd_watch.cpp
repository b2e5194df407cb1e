// Watchpoints and execution probes: byte watchpoints, the RAM read watch into
// the frame-record buffer, the call-depth probe, the cycle watch and the two
// snapshot watches.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug/debug_server.h"
#include "debug/debug_server_internal.h"
#include "debug/debug_trace_util.h"
#include "debug/debug_watch.h"
#include "platform/switches.h"
#include "runtime/core/interp_probes.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"

namespace {

constexpr const char* kRegNames[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                       "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                       "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};

struct WatchpointSlot {
  uint32_t addr, last;
  int active;
};
WatchpointSlot s_watchpoints[8];

// The RAM read watch window; its reads go to the frame-record buffer.
uint32_t s_rwatch_lo = 0, s_rwatch_hi = 0;

struct CycWatchHit {
  uint32_t hit_index, pc;
  uint64_t cycles;
};
int s_cyc_watch_armed = 0;
uint32_t s_cyc_watch_anchor_raw = 0, s_cyc_watch_end_raw = 0, s_cyc_watch_anchor_phys = 0, s_cyc_watch_end_phys = 0;
int s_cyc_watch_max_hits = 16;
uint32_t s_cyc_watch_hits = 0;
int s_cyc_watch_in_region = 0;
uint64_t s_cyc_watch_region_start = 0;
uint32_t s_cyc_watch_last_phys = 0xFFFFFFFFu;
uint64_t s_cyc_watch_last_cycle = ~0ull;
CycWatchHit s_cyc_watch_ring[1024];

// Snapshot watches: armed values and records nothing in this build fills.
uint32_t g_ra_load_watch = 0;
int g_ra_load_snap_valid = 0;
uint32_t g_ra_load_snap_pc = 0, g_ra_load_snap_insn = 0, g_ra_load_snap_before_ra = 0, g_ra_load_snap_srcaddr = 0;
uint32_t g_ra_load_snap_gpr[32];
uint32_t g_s3_smear_lo = 0, g_s3_smear_hi = 0, g_s3_smear_excl = 0;
int g_s3_smear_valid = 0;
uint32_t g_s3_smear_pc = 0, g_s3_smear_insn = 0, g_s3_smear_old = 0, g_s3_smear_new = 0, g_s3_smear_tgt = 0,
         g_s3_smear_frame = 0;

char s_xprobe_text[56000];

bool hex_key(const char* line, const char* key, uint32_t* out, size_t capacity = 32) {
  char text[64];
  if (!json_get_str(line, key, text, capacity < sizeof text ? capacity : sizeof text)) return false;
  const char* p = text;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  *out = static_cast<uint32_t>(strtoull(p, nullptr, 16));
  return true;
}

void cmd_watch(int id, const char* line) {
  uint32_t addr = 0;
  if (!hex_key(line, "addr", &addr)) return debug_reply_error(id, "missing addr");
  for (int i = 0; i < 8; ++i) {
    WatchpointSlot& w = s_watchpoints[i];
    if (w.active) continue;
    w.addr = addr;
    w.last = psx_read_byte(addr) & 0xFFu;
    w.active = 1;
    return debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slot\":%d,\"addr\":\"0x%08X\"}", id, i, addr);
  }
  debug_reply_error(id, "all watchpoint slots full (max 8)");
}

void cmd_unwatch(int id, const char* line) {
  uint32_t addr = 0;
  if (!hex_key(line, "addr", &addr)) return debug_reply_error(id, "missing addr");
  for (WatchpointSlot& w : s_watchpoints) {
    if (w.active && w.addr == addr) {
      w.active = 0;
      return debug_reply_ok(id);
    }
  }
  debug_reply_error(id, "watchpoint not found");
}

void cmd_xprobe(int id, const char*) {
  int n = dirty_ram_xprobe_json(s_xprobe_text, static_cast<int>(sizeof s_xprobe_text));
  if (n < 0) n = 0;
  if (n >= static_cast<int>(sizeof s_xprobe_text)) n = static_cast<int>(sizeof s_xprobe_text) - 1;
  s_xprobe_text[n] = '\0';
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"xprobe\":%s}", id, n > 0 ? s_xprobe_text : "{}");
}

void cmd_xprobe_arm(int id, const char* line) {
  const int frame_trip = json_get_int(line, "frame_trip", 0), stk_kb = json_get_int(line, "stk_kb", 0),
            warmup = json_get_int(line, "warmup", 0);
  dirty_ram_xprobe_arm(frame_trip, stk_kb, warmup);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame_trip\":%d,\"stk_kb\":%d,\"warmup\":%d}", id, frame_trip, stk_kb,
                        warmup);
}

void cmd_xprobe_watch(int id, const char* line) {
  char targets[512];
  if (json_get_str(line, "targets", targets, sizeof targets)) dirty_ram_xprobe_watch_set(targets);
  const int count = dirty_ram_xprobe_watch_count();
  char list[768];
  size_t len = 0;
  list[0] = '\0';
  for (int i = 0; i < count && len <= 743; ++i) {
    uint32_t v = 0;
    if (!dirty_ram_xprobe_watch_get(i, &v)) break;
    len += static_cast<size_t>(snprintf(list + len, sizeof list - len, "%s\"0x%08X\"", i ? "," : "", v));
  }
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%d,\"watching\":[%s]%s}", id, count, list,
                        count == 0 ? ",\"note\":\"no targets watched - the xprobe watched dump will be empty regardless "
                                     "of what the game calls; pass targets=0x... to watch\""
                                   : "");
}

void cmd_cyc_watch(int id, const char* line) {
  uint32_t anchor = 0, end = 0;
  if (!hex_key(line, "pc", &anchor, 64)) return debug_reply_error(id, "cyc_watch requires pc");
  hex_key(line, "end", &end, 64);
  s_cyc_watch_max_hits = clamp_int(json_get_int(line, "n", 16), 1, 1024);
  s_cyc_watch_anchor_raw = anchor;
  s_cyc_watch_anchor_phys = anchor & 0x1FFFFFFFu;
  s_cyc_watch_end_raw = end;
  s_cyc_watch_end_phys = end & 0x1FFFFFFFu;
  s_cyc_watch_armed = s_cyc_watch_in_region = 0;
  s_cyc_watch_region_start = 0;
  s_cyc_watch_hits = 0;
  s_cyc_watch_last_phys = 0xFFFFFFFFu;
  s_cyc_watch_last_cycle = ~0ull;
  memset(s_cyc_watch_ring, 0, sizeof s_cyc_watch_ring);
  s_cyc_watch_armed = 1;
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"anchor\":\"0x%08X\",\"anchor_phys\":\"0x%08X\",\"end\":\"0x%08X\",\"end_phys\":"
      "\"0x%08X\",\"region\":%d,\"max_hits\":%d}",
      id, s_cyc_watch_anchor_raw, s_cyc_watch_anchor_phys, s_cyc_watch_end_raw, s_cyc_watch_end_phys,
      s_cyc_watch_end_phys != 0, s_cyc_watch_max_hits);
}

void cmd_cyc_watch_dump(int id, const char*) {
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"anchor\":\"0x%08X\",\"anchor_phys\":\"0x%08X\",\"end\":\"0x%08X\",\"end_phys\":"
      "\"0x%08X\",\"region\":%d,\"armed\":%d,\"max_hits\":%d,\"hits\":%u,\"entries\":[",
      id, s_cyc_watch_anchor_raw, s_cyc_watch_anchor_phys, s_cyc_watch_end_raw, s_cyc_watch_end_phys,
      s_cyc_watch_end_phys != 0, s_cyc_watch_armed, s_cyc_watch_max_hits, s_cyc_watch_hits);
  for (uint32_t i = 0; i < s_cyc_watch_hits && i < 1024; ++i) {
    const CycWatchHit& h = s_cyc_watch_ring[i];
    debug_server_send_fmt("%s{\"hit_index\":%u,\"pc\":\"0x%08X\",\"cycles\":%llu}", i ? "," : "", h.hit_index, h.pc,
                          static_cast<unsigned long long>(h.cycles));
  }
  debug_server_send_line("]}");
}

void cmd_cyc_watch_clear(int id, const char*) {
  s_cyc_watch_armed = 0;
  s_cyc_watch_hits = 0;
  s_cyc_watch_anchor_raw = s_cyc_watch_anchor_phys = s_cyc_watch_end_raw = s_cyc_watch_end_phys = 0;
  s_cyc_watch_in_region = 0;
  s_cyc_watch_region_start = 0;
  memset(s_cyc_watch_ring, 0, sizeof s_cyc_watch_ring);
  debug_reply_ok(id);
}

void append_regs(TextBuf& t, const uint32_t* gpr) {
  t.add("\"regs\":{");
  for (int i = 0; i < 32; ++i) t.add("%s\"%s\":\"0x%08X\"", i ? "," : "", kRegNames[i], gpr[i]);
  t.add("}");
}

void cmd_ra_load_watch(int id, const char* line) {
  uint32_t v = 0;
  if (hex_key(line, "value", &v)) {
    g_ra_load_watch = v;
    g_ra_load_snap_valid = 0;
  }
  TextBuf t;
  if (!t.alloc(2048)) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"watch\":\"0x%08X\",\"valid\":%d,\"load_pc\":\"0x%08X\",\"insn\":\"0x%08X\","
        "\"before_ra\":\"0x%08X\",\"src_addr\":\"0x%08X\",",
        id, g_ra_load_watch, g_ra_load_snap_valid, g_ra_load_snap_pc, g_ra_load_snap_insn, g_ra_load_snap_before_ra,
        g_ra_load_snap_srcaddr);
  append_regs(t, g_ra_load_snap_gpr);
  t.add("}\n");
  debug_server_send_line(t.str());
}

void cmd_s3_smear_watch(int id, const char* line) {
  uint32_t lo = 0;
  if (hex_key(line, "lo", &lo)) {
    uint32_t hi = 0, excl = 0;
    hex_key(line, "hi", &hi);
    hex_key(line, "excl", &excl);
    g_s3_smear_lo = lo;
    g_s3_smear_hi = hi;
    g_s3_smear_excl = excl;
    g_s3_smear_valid = 0;
  }
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"armed\":%s,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"excl\":\"0x%08X\",\"valid\":%d,"
      "\"pc\":\"0x%08X\",\"insn\":\"0x%08X\",\"s3_old\":\"0x%08X\",\"s3_new\":\"0x%08X\",\"call_target\":\"0x%08X\","
      "\"frame\":%u}\n",
      id, g_s3_smear_lo < g_s3_smear_hi ? "true" : "false", g_s3_smear_lo, g_s3_smear_hi, g_s3_smear_excl,
      g_s3_smear_valid, g_s3_smear_pc, g_s3_smear_insn, g_s3_smear_old, g_s3_smear_new, g_s3_smear_tgt,
      g_s3_smear_frame);
}

}  // namespace

const DebugCommand g_debug_watch_commands[] = {
    {"watch", cmd_watch},
    {"unwatch", cmd_unwatch},
    {"xprobe", cmd_xprobe},
    {"xprobe_arm", cmd_xprobe_arm},
    {"xprobe_watch", cmd_xprobe_watch},
    {"cyc_watch", cmd_cyc_watch},
    {"cyc_watch_dump", cmd_cyc_watch_dump},
    {"cyc_watch_clear", cmd_cyc_watch_clear},
    {"ra_load_watch", cmd_ra_load_watch},
    {"s3_smear_watch", cmd_s3_smear_watch},
    {nullptr, nullptr},
};

// Server start: watchpoints cleared; the RAM read watch from PSX_READ_WATCH
// ("lo,hi" of its first 63 characters), on only when lo is below hi.
void debug_watch_start(void) {
  memset(s_watchpoints, 0, sizeof s_watchpoints);
  char text[64];
  snprintf(text, sizeof text, "%s", psx_switches().read_watch.c_str());
  uint32_t lo = 0, hi = 0;
  if (debug_parse_number_pair(text, ",", &lo, &hi) && lo < hi) debug_read_watch_set(lo, hi);
}

int debug_server_check_watchpoints(void) {
  // While a movie plays the server stays out of the way of its frame pacing.
  if (debug_server_fmv_quiet() || !debug_server_is_connected()) return 0;
  int events = 0;
  for (WatchpointSlot& w : s_watchpoints) {
    if (!w.active) continue;
    const uint32_t now = psx_read_byte(w.addr) & 0xFFu;
    if (now == w.last) continue;
    debug_server_send_fmt("{\"event\":\"watchpoint\",\"addr\":\"0x%08X\",\"old\":\"0x%02X\",\"new\":\"0x%02X\",\"frame\":%llu}",
                          w.addr, w.last, now, static_cast<unsigned long long>(s_frame_count));
    w.last = now;
    ++events;
  }
  return events;
}

void debug_server_trace_ram_read_watch(uint32_t offset, uint32_t value) {
  if (offset < s_rwatch_lo || offset >= s_rwatch_hi) return;
  debug_server_record_access(kRecordRamRead, offset, value, 0, 0);
}

void debug_read_watch_set(uint32_t lo, uint32_t hi) {
  s_rwatch_lo = lo;
  s_rwatch_hi = hi;
  g_ram_read_watch_active = lo < hi;
}

void debug_cyc_watch_step(uint32_t pc) {
  if (s_cyc_watch_armed != 1) return;
  const uint64_t cycle = psx_get_cycle_count();
  const uint32_t phys = pc & 0x1FFFFFFFu;
  if (phys == s_cyc_watch_last_phys && cycle == s_cyc_watch_last_cycle) return;
  s_cyc_watch_last_phys = phys;
  s_cyc_watch_last_cycle = cycle;
  const uint32_t max_hits = static_cast<uint32_t>(s_cyc_watch_max_hits);
  if (s_cyc_watch_end_phys != 0) {
    if (s_cyc_watch_in_region == 1 && phys == s_cyc_watch_end_phys) {
      if (s_cyc_watch_hits < 1024)
        s_cyc_watch_ring[s_cyc_watch_hits] = {s_cyc_watch_hits, phys, cycle - s_cyc_watch_region_start};
      s_cyc_watch_in_region = 0;
      if (++s_cyc_watch_hits >= max_hits) s_cyc_watch_armed = 0;
    } else if (s_cyc_watch_in_region == 0 && phys == s_cyc_watch_anchor_phys) {
      s_cyc_watch_region_start = cycle;
      s_cyc_watch_in_region = 1;
    }
    return;
  }
  if (phys != s_cyc_watch_anchor_phys) return;
  if (s_cyc_watch_hits < max_hits) {
    s_cyc_watch_ring[s_cyc_watch_hits] = {s_cyc_watch_hits, phys, cycle};
    if (++s_cyc_watch_hits >= max_hits) s_cyc_watch_armed = 0;
  } else {
    s_cyc_watch_armed = 0;
  }
}

void debug_server_cyc_observe(void) {}
void debug_server_log_probe(void) {}
