// Restore-trace and saved-register trace commands. Nothing appends to either
// ring in this build (the restore hook records nothing); the commands answer
// as for an empty ring and format every record a writer gives them.
#include <cstdio>
#include <cstring>

#include "debug/debug_server.h"
#include "debug/debug_server_internal.h"
#include "debug/debug_thread_trace.h"
#include "debug/debug_trace_util.h"

namespace {

constexpr uint32_t kRestoreRing = 65536, kSregRing = 262144;
LazyRing<RestoreTraceRecord, kRestoreRing> s_restore_trace;
uint64_t s_restore_trace_seq = 0;
LazyRing<SregTraceRecord, kSregRing> s_sreg_trace;
uint64_t s_sreg_trace_seq = 0;

constexpr uint32_t kYieldPoints[3] = {0x800171D4u, 0x800223E0u, 0x8005B40Cu};

unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

const char* restore_kind_name(uint32_t kind) {
  switch (kind) {
    case 1: return "restore_escape";
    case 2: return "rfe_escape";
    case 3: return "restore_resume";
    case 4: return "rfe_resume";
    default: return "unknown";
  }
}

void restore_entry(TextBuf& t, const RestoreTraceRecord& r, bool first) {
  t.add("%s{\"seq\":%llu,\"kind\":%u,\"name\":\"%s\",\"jmp\":%u,\"target\":\"0x%08X\",\"cpu_pc\":\"0x%08X\",\"func\":"
        "\"0x%08X\",\"store_pc\":\"0x%08X\",\"byte_seq\":%u,\"ra\":\"0x%08X\",\"sp\":\"0x%08X\",\"v0\":\"0x%08X\",\"v1\":"
        "\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"s0\":\"0x%08X\",\"s1\":"
        "\"0x%08X\",\"sr\":\"0x%08X\",\"epc\":\"0x%08X\",\"istat\":\"0x%08X\",\"imask\":\"0x%08X\",\"frame\":%u,"
        "\"in_exc\":%u}",
        first ? "" : ",", ull(r.seq), r.kind, restore_kind_name(r.kind), r.jmp, r.target, r.cpu_pc, r.func,
        r.store_pc, r.byte_seq, r.ra, r.sp, r.v0, r.v1, r.a0, r.a1, r.a2, r.a3, r.s0, r.s1, r.sr, r.epc, r.istat,
        r.imask, r.frame, r.in_exc);
}

uint64_t restore_available() { return s_restore_trace_seq < kRestoreRing ? s_restore_trace_seq : kRestoreRing; }

void cmd_restore_trace(int id, const char* line) {
  const uint64_t total = s_restore_trace_seq, available = restore_available();
  uint64_t count = static_cast<uint64_t>(clamp_int(json_get_int(line, "count", 200), 0, kRestoreRing));
  if (count > available) count = available;
  TextBuf t;
  if (!t.alloc(static_cast<size_t>(count) * 512 + 256)) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[", id, ull(total), ull(available));
  const RestoreTraceRecord* p = s_restore_trace.peek();
  const size_t stop = static_cast<size_t>(count) * 512;
  for (uint64_t s = total - count; p && s < total && t.len() + 256 <= stop; ++s)
    restore_entry(t, p[s & (kRestoreRing - 1)], s == total - count);
  t.add("]}");
  debug_server_send_line(t.str());
}

void cmd_restore_trace_window(int id, const char* line) {
  const int b = json_get_int(line, "byte_seq", -1);
  if (b < 0) return debug_reply_error(id, "missing byte_seq");
  int before = json_get_int(line, "before", 8), after = json_get_int(line, "after", 16);
  if (before < 0) before = 0;
  if (after < 0) after = 0;
  const uint32_t low = before < b ? static_cast<uint32_t>(b - before) : 0;
  const uint32_t high = static_cast<uint32_t>(b) + static_cast<uint32_t>(after);
  const uint64_t total = s_restore_trace_seq, available = restore_available();
  TextBuf t;
  if (!t.alloc(4194304)) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"byte_seq\":%d,\"entries\":[", id, ull(total),
        ull(available), b);
  int emitted = 0;
  const RestoreTraceRecord* p = s_restore_trace.peek();
  for (uint64_t s = total - available; p && s < total && t.len() <= 4193792; ++s) {
    const RestoreTraceRecord& r = p[s & (kRestoreRing - 1)];
    if (r.byte_seq < low || r.byte_seq > high) continue;
    restore_entry(t, r, emitted++ == 0);
  }
  t.add("],\"emitted\":%d}", emitted);
  debug_server_send_line(t.str());
}

void cmd_restore_trace_clear(int id, const char*) {
  s_restore_trace_seq = 0;
  s_restore_trace.clear();
  debug_reply_ok(id);
}

bool hex_text(const char* line, const char* key, uint32_t* out) { return json_get_hex(line, key, out); }

void sreg_full(TextBuf& t, const SregTraceRecord& r, bool first) {
  t.add("%s{\"seq\":%llu,\"tcb\":\"0x%08X\",\"func\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\",\"s0\":\"0x%08X\","
        "\"s1\":\"0x%08X\",\"s2\":\"0x%08X\",\"s3\":\"0x%08X\",\"s4\":\"0x%08X\",\"s5\":\"0x%08X\",\"s6\":\"0x%08X\","
        "\"s7\":\"0x%08X\",\"prev_s0\":\"0x%08X\",\"prev_s1\":\"0x%08X\",\"prev_s2\":\"0x%08X\",\"prev_s3\":\"0x%08X\","
        "\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",",
        first ? "" : ",", ull(r.seq), r.tcb, r.func, r.ra, r.sp, r.s0, r.s1, r.s2, r.s3, r.s4, r.s5, r.s6, r.s7,
        r.prev_s0, r.prev_s1, r.prev_s2, r.prev_s3, r.a0, r.a1, r.a2, r.a3);
  t.add("\"stk10\":\"0x%08X\",\"stk14\":\"0x%08X\",\"stk18\":\"0x%08X\",\"stk1c\":\"0x%08X\",\"stk20\":\"0x%08X\","
        "\"stk28\":\"0x%08X\",\"stk40\":\"0x%08X\",\"task_ptr\":\"0x%08X\",\"task_state\":\"0x%08X\",\"task_mode\":"
        "\"0x%08X\",\"task_submode\":\"0x%08X\",\"frame\":%u,\"reason\":%u}",
        r.stk10, r.stk14, r.stk18, r.stk1c, r.stk20, r.stk28, r.stk40, r.task_ptr, r.task_state, r.task_mode,
        r.task_submode, r.frame, r.reason);
}

void cmd_sreg_trace_dump(int id, const char* line) {
  const uint64_t total = s_sreg_trace_seq;
  const uint64_t available = total < kSregRing ? total : kSregRing;
  const uint64_t oldest = total - available;
  const int count = clamp_int(json_get_int(line, "count", 256), 1, 4096);
  const bool newest = json_get_int(line, "newest", 0) != 0;
  uint64_t seq_lo = 0;
  const bool has_seq = key_num64(line, "seq_lo", &seq_lo);
  uint32_t tcb = 0, func_lo = 0, func_hi = 0xFFFFFFFFu, frame_lo = 0, frame_hi = 0xFFFFFFFFu;
  const bool has_tcb = hex_text(line, "tcb", &tcb);
  hex_text(line, "func_lo", &func_lo);
  hex_text(line, "func_hi", &func_hi);
  key_num32(line, "frame_lo", &frame_lo);
  key_num32(line, "frame_hi", &frame_hi);
  const bool filter = has_tcb || func_lo != 0 || frame_lo != 0 || func_hi != 0xFFFFFFFFu || frame_hi != 0xFFFFFFFFu;
  uint64_t start;
  if (has_seq)
    start = seq_lo < oldest ? oldest : seq_lo > total ? total : seq_lo;
  else if (filter)
    start = oldest;
  else
    start = total > static_cast<uint64_t>(count) && total - count > oldest ? total - count : oldest;
  TextBuf t;
  if (!t.alloc(static_cast<size_t>(count) * 1024 + 256)) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"oldest_seq\":%llu,\"entries\":[", id, ull(total),
        ull(available), ull(oldest));
  int emitted = 0;
  const SregTraceRecord* p = s_sreg_trace.peek();
  const size_t stop = static_cast<size_t>(count) * 1024 - 768;
  auto visit = [&](uint64_t n) {
    const SregTraceRecord& r = p[n & (kSregRing - 1)];
    if (r.seq != n) return;
    if (filter && ((has_tcb && r.tcb != tcb) || r.func < func_lo || r.func >= func_hi || r.frame < frame_lo ||
                   r.frame > frame_hi))
      return;
    sreg_full(t, r, emitted++ == 0);
  };
  if (p) {
    if (newest) {
      for (uint64_t n = total; n > start && emitted < count && t.len() < stop; --n) visit(n - 1);
    } else {
      for (uint64_t n = start; n < total && emitted < count && t.len() < stop; ++n) visit(n);
    }
  }
  t.add("],\"emitted\":%d}", emitted);
  debug_server_send_line(t.str());
}

void cmd_sreg_trace_find(int id, const char* line) {
  const uint64_t total = s_sreg_trace_seq;
  if (total == 0) return debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"found\":false,\"total\":0,\"entries\":[]}", id);
  const uint64_t available = total < kSregRing ? total : kSregRing;
  const uint64_t oldest = total - available;
  uint32_t tcb = 0, frame_lo = 0, frame_hi = 0xFFFFFFFFu;
  const bool has_tcb = hex_text(line, "tcb", &tcb);
  key_num32(line, "frame_lo", &frame_lo);
  key_num32(line, "frame_hi", &frame_hi);
  const bool zero = json_get_int(line, "zero", 1) != 0, yield_only = json_get_int(line, "yield_only", 1) != 0;
  const bool newest = json_get_int(line, "newest", 0) != 0;
  const int window = clamp_int(json_get_int(line, "window", 24), 0, 80);
  const SregTraceRecord* p = s_sreg_trace.peek();
  bool found = false;
  uint64_t m = 0;
  auto matches = [&](uint64_t n) {
    const SregTraceRecord& r = p[n & (kSregRing - 1)];
    if (r.seq != n || (has_tcb && r.tcb != tcb) || r.frame < frame_lo || r.frame > frame_hi) return false;
    if (yield_only && r.func != kYieldPoints[0] && r.func != kYieldPoints[1] && r.func != kYieldPoints[2])
      return false;
    return !zero || (r.s0 == 0 && r.s1 == 0);
  };
  for (uint64_t k = 0; p && k < available && !found; ++k) {
    const uint64_t n = newest ? total - 1 - k : oldest + k;
    if (matches(n)) {
      found = true;
      m = n;
    }
  }
  const size_t slots = 2 * static_cast<size_t>(window) + 1;
  TextBuf t;
  if (!t.alloc(slots * 640 + 512)) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"oldest_seq\":%llu,\"found\":%s", id, ull(total),
        ull(available), ull(oldest), found ? "true" : "false");
  if (found) t.add(",\"match_seq\":%llu,\"match_frame\":%u", ull(m), p[m & (kSregRing - 1)].frame);
  t.add(",\"entries\":[");
  if (found) {
    const uint64_t lo = static_cast<uint64_t>(window) >= m || m - window < oldest ? oldest : m - window;
    const uint64_t hi = m + window < total - 1 ? m + window : total - 1;
    int emitted = 0;
    for (uint64_t n = lo; n <= hi && t.len() < slots * 640 - 128; ++n) {
      const SregTraceRecord& r = p[n & (kSregRing - 1)];
      if (r.seq != n || (has_tcb && r.tcb != tcb)) continue;
      t.add("%s{\"seq\":%llu,\"frame\":%u,\"tcb\":\"0x%08X\",\"func\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\","
            "\"s0\":\"0x%08X\",\"s1\":\"0x%08X\",\"s2\":\"0x%08X\",\"s3\":\"0x%08X\",\"prev_s0\":\"0x%08X\",\"prev_s1\":"
            "\"0x%08X\",\"stk10\":\"0x%08X\",\"stk14\":\"0x%08X\",\"stk18\":\"0x%08X\",\"stk1c\":\"0x%08X\",\"stk20\":"
            "\"0x%08X\",\"stk40\":\"0x%08X\",\"task_state\":\"0x%08X\",\"task_mode\":\"0x%08X\",\"reason\":%u}",
            emitted++ ? "," : "", ull(r.seq), r.frame, r.tcb, r.func, r.ra, r.sp, r.s0, r.s1, r.s2, r.s3, r.prev_s0,
            r.prev_s1, r.stk10, r.stk14, r.stk18, r.stk1c, r.stk20, r.stk40, r.task_state, r.task_mode, r.reason);
    }
  }
  t.add("]}");
  debug_server_send_line(t.str());
}

void cmd_sreg_trace_stats(int id, const char*) {
  const uint64_t total = s_sreg_trace_seq;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"capacity\":%u}", id, ull(total),
                        ull(total < kSregRing ? total : kSregRing), kSregRing);
}

void cmd_sreg_trace_clear(int id, const char*) {
  // Records carry their own number and readers stop at the count.
  s_sreg_trace_seq = 0;
  debug_reply_ok(id);
}

}  // namespace

const DebugCommand g_debug_restore_commands[] = {
    {"restore_trace", cmd_restore_trace},
    {"restore_trace_window", cmd_restore_trace_window},
    {"restore_trace_clear", cmd_restore_trace_clear},
    {"sreg_trace_dump", cmd_sreg_trace_dump},
    {"sreg_trace_find", cmd_sreg_trace_find},
    {"sreg_trace_stats", cmd_sreg_trace_stats},
    {"sreg_trace_clear", cmd_sreg_trace_clear},
    {nullptr, nullptr},
};

uint64_t debug_restore_trace_append(RestoreTraceRecord r) {
  RestoreTraceRecord* p = s_restore_trace.get_any();
  r.seq = s_restore_trace_seq;
  if (!p) return r.seq;
  p[r.seq & (kRestoreRing - 1)] = r;
  return s_restore_trace_seq++;
}

uint64_t debug_sreg_trace_append(SregTraceRecord r) {
  SregTraceRecord* p = s_sreg_trace.get_any();
  r.seq = s_sreg_trace_seq;
  if (!p) return r.seq;
  p[r.seq & (kSregRing - 1)] = r;
  return s_sreg_trace_seq++;
}

int debug_freeze_dump_restore_trace(int fd, uint32_t limit) {
  FdOut o(fd);
  const RestoreTraceRecord* p = s_restore_trace.peek();
  const uint64_t total = s_restore_trace_seq, available = restore_available();
  const uint64_t n = limit < available ? limit : available;
  if (!p || n == 0) {
    o.put("[]");
  } else {
    o.put("[");
    for (uint64_t s = total - n; s < total; ++s) {
      const RestoreTraceRecord& r = p[s & (kRestoreRing - 1)];
      o.put("%s{\"seq\":%llu,\"kind\":%u,\"name\":\"%s\",\"jmp\":%u,\"target\":\"0x%08X\",\"cpu_pc\":\"0x%08X\","
            "\"func\":\"0x%08X\",\"store_pc\":\"0x%08X\",\"byte_seq\":%u,\"ra\":\"0x%08X\",\"sp\":\"0x%08X\",\"sr\":"
            "\"0x%08X\",\"epc\":\"0x%08X\",\"istat\":\"0x%08X\",\"imask\":\"0x%08X\",\"frame\":%u,\"in_exc\":%u}",
            s == total - n ? "" : ",", ull(r.seq), r.kind, restore_kind_name(r.kind), r.jmp, r.target, r.cpu_pc,
            r.func, r.store_pc, r.byte_seq, r.ra, r.sp, r.sr, r.epc, r.istat, r.imask, r.frame, r.in_exc);
    }
    o.put("]");
  }
  o.flush();
  return o.written();
}
