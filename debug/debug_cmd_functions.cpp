// Function-entry tracing and dispatch commands: the core's function-trace
// ring and its arm list, the server's function-entry and -exit rings, the
// dispatch counters and the unknown-dispatch log.
#include <cstdio>
#include <cstring>

#include "debug/debug_server.h"
#include "debug/debug_server_internal.h"
#include "debug/debug_trace_rings.h"
#include "debug/debug_trace_util.h"
#include "runtime/core/cpu_state.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/fntrace.h"
#include "platform/switches.h"

uint64_t debug_unknown_seq(void);
int debug_unknown_unique_count(void);
bool debug_unknown_take_largest(uint32_t* phys, uint64_t* count);
void debug_unknown_rebuild_histogram(void);

namespace {

constexpr uint64_t kFnRing = 262144;
constexpr uint32_t kFnMask = kFnRing - 1;
constexpr uint64_t kFnTraceSize = FNTRACE_RING_SIZE;

LazyRing<FnEntryRecord, kFnRing> s_fn_entry;
LazyRing<FnExitRecord, kFnRing> s_fn_exit;
uint64_t s_fn_entry_seq = 0, s_fn_exit_seq = 0;
uint64_t s_fn_direct_seen = 0, s_fn_direct_no_cpu = 0, s_fn_direct_filtered = 0, s_fn_tail_calls = 0,
         s_fn_stack_overflows = 0, s_fn_unmatched_returns = 0;
int32_t s_fn_stack_top = 0;
uint32_t s_fn_trace_filter_lo = 0, s_fn_trace_filter_hi = 0xFFFFFFFFu;
int s_fn_trace_active = 0;

constexpr uint32_t kDispatchSlots = 4096;
uint32_t s_dispatch_unique[kDispatchSlots];  // nothing adds to it in this build

void cmd_fntrace_arm(int id, const char* line) {
  uint32_t target = 0;
  if (!json_get_hex(line, "target", &target)) return debug_reply_error(id, "missing target");
  if (target == 0) {
    fntrace_arm_clear();
    return debug_reply_ok(id);
  }
  fntrace_arm(target);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"target\":\"0x%08X\",\"armed\":%u}", id, target, fntrace_arm_count());
}

void cmd_fntrace_arm_clear(int id, const char*) {
  fntrace_arm_clear();
  debug_reply_ok(id);
}

void cmd_fntrace_armed(int id, const char*) {
  TextBuf t;
  if (!t.alloc(2048)) return debug_reply_error(id, "oom");
  uint32_t n = fntrace_arm_count();
  t.add("{\"id\":%d,\"ok\":true,\"count\":%u,\"targets\":[", id, n);
  for (uint32_t i = 0; i < n; ++i) t.add("%s\"0x%08X\"", i ? "," : "", fntrace_arm_get(i));
  t.add("]}");
  debug_server_send_line(t.str());
}

void cmd_fntrace_clear(int id, const char*) {
  fntrace_clear();
  debug_reply_ok(id);
}

void cmd_fntrace_dump(int id, const char* line) {
  uint32_t target_lo = 0, target_hi = 0xFFFFFFFFu;
  json_get_hex(line, "target_lo", &target_lo);
  json_get_hex(line, "target_hi", &target_hi);
  uint64_t req_lo = 0, req_hi = 0;
  const bool has_lo = key_num64(line, "seq_lo", &req_lo);
  const bool has_hi = key_num64(line, "seq_hi", &req_hi);
  const int count = clamp_int(json_get_int(line, "count", 256), 1, static_cast<int>(kFnTraceSize));
  const uint64_t total = g_fntrace_seq;
  const uint64_t available = total < kFnTraceSize ? total : kFnTraceSize;
  TextBuf t;
  if (!t.alloc(4194304)) return debug_reply_error(id, "oom");
  const bool range = has_lo || has_hi;
  uint64_t lo = 0, hi = 0;
  if (range) {
    hi = has_hi && req_hi >= 1 && req_hi <= total ? req_hi : total;
    lo = has_lo ? req_lo : 0;
    if (lo < total - available) lo = total - available;
    if (lo > hi) lo = hi;
  }
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"seq_lo\":%llu,\"seq_hi\":%llu,\"target_lo\":\"0x%08X\","
        "\"target_hi\":\"0x%08X\",\"armed\":%u,\"entries\":[",
        id, static_cast<unsigned long long>(total), static_cast<unsigned long long>(available),
        static_cast<unsigned long long>(lo), static_cast<unsigned long long>(hi), target_lo, target_hi,
        fntrace_arm_count());
  int emitted = 0;
  const FnTraceRecord* ring = g_fntrace_ring;
  auto visit = [&](uint64_t n) -> bool {
    const FnTraceRecord& r = ring[n & (kFnTraceSize - 1)];
    if (!(r.pc >= target_lo && r.pc < target_hi)) return true;
    if (t.len() > 0x3FFF00) return false;
    t.add("%s{\"seq\":%llu,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\","
          "\"a3\":\"0x%08X\",\"s3\":\"0x%08X\",\"sp\":\"0x%08X\",\"frame\":%u}",
          emitted ? "," : "", static_cast<unsigned long long>(n), r.pc, r.ra, r.a0, r.a1, r.a2, r.a3, r.s3, r.sp,
          r.frame);
    return ++emitted < count;
  };
  if (ring) {
    if (range) {
      for (uint64_t n = lo; n < hi && visit(n); ++n) {
      }
    } else {
      for (uint64_t k = 0; k < available && visit(total - 1 - k); ++k) {
      }
    }
  }
  t.add("],\"emitted\":%d}\n", emitted);
  debug_server_send_line(t.str());
}

void cmd_fn_filter(int id, const char* line) {
  json_get_hex(line, "lo", &s_fn_trace_filter_lo);
  json_get_hex(line, "hi", &s_fn_trace_filter_hi);
  s_fn_trace_active = 1;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"active\":%d}\n", id,
                        s_fn_trace_filter_lo, s_fn_trace_filter_hi, s_fn_trace_active);
}

void cmd_fn_disable(int id, const char*) {
  s_fn_trace_active = 0;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"active\":0}\n", id);
}

void cmd_fn_clear(int id, const char*) {
  s_fn_entry_seq = s_fn_exit_seq = 0;
  s_fn_direct_seen = s_fn_direct_no_cpu = s_fn_direct_filtered = s_fn_tail_calls = 0;
  s_fn_stack_overflows = s_fn_unmatched_returns = 0;
  s_fn_stack_top = 0;
  // Records carry their own number and readers stop at the count: restarting
  // the count is enough, and costs nothing however much of the ring was used.
  debug_reply_ok(id);
}

void cmd_fn_stats(int id, const char*) {
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"entry_total\":%llu,\"exit_total\":%llu,\"stack_top\":%d,\"unmatched_returns\":%llu,"
      "\"stack_overflows\":%llu,\"tail_calls\":%llu,\"entry_capacity\":%llu,\"exit_capacity\":%llu,\"filter_lo\":"
      "\"0x%08X\",\"filter_hi\":\"0x%08X\",\"active\":%d,\"direct_seen\":%llu,\"direct_no_cpu\":%llu,"
      "\"direct_filtered\":%llu}\n",
      id, static_cast<unsigned long long>(s_fn_entry_seq), static_cast<unsigned long long>(s_fn_exit_seq),
      s_fn_stack_top, static_cast<unsigned long long>(s_fn_unmatched_returns),
      static_cast<unsigned long long>(s_fn_stack_overflows), static_cast<unsigned long long>(s_fn_tail_calls),
      static_cast<unsigned long long>(kFnRing), static_cast<unsigned long long>(kFnRing), s_fn_trace_filter_lo,
      s_fn_trace_filter_hi, s_fn_trace_active, static_cast<unsigned long long>(s_fn_direct_seen),
      static_cast<unsigned long long>(s_fn_direct_no_cpu), static_cast<unsigned long long>(s_fn_direct_filtered));
}

struct FnDumpRequest {
  uint64_t seq_lo, seq_hi;
  uint32_t addr_lo, addr_hi;
  int count;
};

FnDumpRequest fn_dump_parse(const char* line, uint64_t total) {
  FnDumpRequest r{total > 0x100000 ? total - 0x100000 : 0, total, 0, 0xFFFFFFFFu, 256};
  key_num64(line, "seq_lo", &r.seq_lo);
  key_num64(line, "seq_hi", &r.seq_hi);
  json_get_hex(line, "addr_lo", &r.addr_lo);
  json_get_hex(line, "addr_hi", &r.addr_hi);
  r.count = clamp_int(json_get_int(line, "count", 256), 1, 2048);
  return r;
}

template <class Rec, class Ring, class Write>
void fn_ring_dump(int id, const char* line, Ring& ring, uint64_t total, size_t per, Write write) {
  Rec* p = ring.get();
  if (!p) return debug_reply_error(id, "not initialized");
  FnDumpRequest q = fn_dump_parse(line, total);
  const uint64_t oldest = total > kFnRing ? total - kFnRing : 0;
  const uint64_t hi = q.seq_hi < total ? q.seq_hi : total;
  const uint64_t lo = q.seq_lo > oldest ? q.seq_lo : oldest;
  TextBuf t;
  if (!t.alloc(static_cast<size_t>(q.count) * per + 256)) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"seq_lo\":%llu,\"seq_hi\":%llu,\"entries\":[", id,
        static_cast<unsigned long long>(total), static_cast<unsigned long long>(oldest),
        static_cast<unsigned long long>(lo), static_cast<unsigned long long>(hi));
  int emitted = 0;
  for (uint64_t n = lo; n < hi && emitted < q.count && t.len() < t.cap() - per; ++n) {
    const Rec& r = p[n & kFnMask];
    if (!(r.func >= q.addr_lo && r.func < q.addr_hi)) continue;
    write(t, r, emitted ? "," : "");
    ++emitted;
  }
  t.add("],\"emitted\":%d}", emitted);
  debug_server_send_line(t.str());
}

void cmd_fn_entry_dump(int id, const char* line) {
  fn_ring_dump<FnEntryRecord>(id, line, s_fn_entry, s_fn_entry_seq, 640, [](TextBuf& t, const FnEntryRecord& r,
                                                                          const char* sep) {
    t.add("%s{\"seq\":%llu,\"func\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\","
          "\"a3\":\"0x%08X\",\"t1\":\"0x%08X\",\"s0\":\"0x%08X\",\"s1\":\"0x%08X\",\"s2\":\"0x%08X\",\"s3\":\"0x%08X\","
          "\"depth\":%u,\"frame\":%u,\"exit_seq\":%llu}",
          sep, static_cast<unsigned long long>(r.seq), r.func, r.ra, r.a0, r.a1, r.a2, r.a3, r.t1, r.s0, r.s1, r.s2,
          r.s3, r.depth, r.frame, static_cast<unsigned long long>(r.exit_seq));
  });
}

void cmd_fn_exit_dump(int id, const char* line) {
  fn_ring_dump<FnExitRecord>(id, line, s_fn_exit, s_fn_exit_seq, 512, [](TextBuf& t, const FnExitRecord& r,
                                                                       const char* sep) {
    t.add("%s{\"seq\":%llu,\"entry_seq\":%llu,\"func\":\"0x%08X\",\"v0\":\"0x%08X\",\"v1\":\"0x%08X\",\"depth\":%u,"
          "\"frame\":%u}",
          sep, static_cast<unsigned long long>(r.seq), static_cast<unsigned long long>(r.entry_seq), r.func, r.v0,
          r.v1, r.depth, r.frame);
  });
}

void cmd_fn_entry_tail(int id, const char* line) {
  FnEntryRecord* p = s_fn_entry.get();
  if (!p) return debug_reply_error(id, "not initialized");
  const int count = clamp_int(json_get_int(line, "count", 64), 1, 256);
  const uint64_t total = s_fn_entry_seq;
  const uint64_t oldest = total > kFnRing ? total - kFnRing : 0;
  uint64_t start = static_cast<uint64_t>(count) >= total ? 0 : total - static_cast<uint64_t>(count);
  if (start < oldest) start = oldest;
  TextBuf t;
  if (!t.alloc(static_cast<size_t>(count) * 512 + 256)) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, static_cast<unsigned long long>(total));
  int emitted = 0;
  const size_t stop = static_cast<size_t>(count) * 512 - 256;
  for (uint64_t n = start; n < total && t.len() < stop; ++n) {
    const FnEntryRecord& r = p[n & kFnMask];
    if (r.seq != n) continue;
    t.add("%s{\"seq\":%llu,\"func\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\","
          "\"a3\":\"0x%08X\",\"t1\":\"0x%08X\",\"s0\":\"0x%08X\",\"s1\":\"0x%08X\",\"s2\":\"0x%08X\",\"s3\":\"0x%08X\","
          "\"frame\":%u}",
          emitted ? "," : "", static_cast<unsigned long long>(n), r.func, r.ra, r.a0, r.a1, r.a2, r.a3, r.t1, r.s0,
          r.s1, r.s2, r.s3, r.frame);
    ++emitted;
  }
  t.add("],\"emitted\":%d}", emitted);
  debug_server_send_line(t.str());
}

void cmd_dispatch_stats(int id, const char*) {
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"static_hits\":%llu,\"miss_total\":%llu,\"miss_unique\":%d}", id,
                        static_cast<unsigned long long>(g_dispatch_static_hits),
                        static_cast<unsigned long long>(debug_unknown_seq()), debug_unknown_unique_count());
}

void cmd_dispatch_check(int id, const char* line) {
  uint32_t value = 0;
  key_num32(line, "addr", &value);
  bool found = false;
  uint32_t slot = (value >> 2) & (kDispatchSlots - 1);
  for (uint32_t i = 0; i < kDispatchSlots; ++i, slot = (slot + 1) & (kDispatchSlots - 1)) {
    if (s_dispatch_unique[slot] == 0) break;
    if (s_dispatch_unique[slot] == value) {
      found = value != 0;
      break;
    }
  }
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"addr\":\"0x%08X\",\"found\":%s,\"total\":%llu}\n", id, value,
                        found ? "true" : "false", 0ull);
}

void cmd_dispatch_tail(int id, const char*) {
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"count\":%d,\"addrs\":[", id, 0ull, 0);
  debug_server_send_line("]}\n");
}

void cmd_unknown_dispatch_log(int id, const char* line) {
  const int tail = json_get_int(line, "tail", 0);
  TextBuf t;
  if (!t.alloc(2097152)) return debug_reply_error(id, "oom");
  const uint64_t total = debug_unknown_seq();
  if (tail >= 1) {
    uint64_t n = static_cast<uint64_t>(tail);
    if (n > total) n = total;
    if (n > 65536) n = 65536;
    t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"unique\":%d,\"tail\":%d,\"entries\":[", id,
          static_cast<unsigned long long>(total), debug_unknown_unique_count(), static_cast<int>(n));
    for (uint64_t s = total - n, k = 0; s < total && t.len() <= 0x1FFF00; ++s, ++k) {
      UnknownDispatchEntry e{};
      crash_trace_unknown_get(&e, static_cast<uint32_t>(s & 0xFFFF));
      t.add("%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"phys\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":"
            "\"0x%08X\",\"frame\":%u}",
            k ? "," : "", static_cast<unsigned long long>(e.seq), e.addr, e.phys, e.ra, e.a0, e.a1, e.frame);
    }
    t.add("]}\n");
    return debug_server_send_line(t.str());
  }
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"unique\":%d,\"summary\":[", id, static_cast<unsigned long long>(total),
        debug_unknown_unique_count());
  uint32_t phys;
  uint64_t count;
  for (int i = 0; i < 200 && t.len() <= 0x1FFF80 && debug_unknown_take_largest(&phys, &count); ++i)
    t.add("%s{\"phys\":\"0x%08X\",\"count\":%llu}", i ? "," : "", phys, static_cast<unsigned long long>(count));
  debug_unknown_rebuild_histogram();
  t.add("]}\n");
  debug_server_send_line(t.str());
}

}  // namespace

const DebugCommand g_debug_function_commands[] = {
    {"fntrace_arm", cmd_fntrace_arm},
    {"fntrace_arm_clear", cmd_fntrace_arm_clear},
    {"fntrace_armed", cmd_fntrace_armed},
    {"fntrace_clear", cmd_fntrace_clear},
    {"fntrace_dump", cmd_fntrace_dump},
    {"fn_filter", cmd_fn_filter},
    {"fn_disable", cmd_fn_disable},
    {"fn_clear", cmd_fn_clear},
    {"fn_stats", cmd_fn_stats},
    {"fn_entry_dump", cmd_fn_entry_dump},
    {"fn_entry_tail", cmd_fn_entry_tail},
    {"fn_exit_dump", cmd_fn_exit_dump},
    {"dispatch_stats", cmd_dispatch_stats},
    {"dispatch_check", cmd_dispatch_check},
    {"dispatch_tail", cmd_dispatch_tail},
    {"unknown_dispatch_log", cmd_unknown_dispatch_log},
    {nullptr, nullptr},
};

uint64_t debug_fn_entry_append(FnEntryRecord r) {
  FnEntryRecord* p = s_fn_entry.get();
  r.seq = s_fn_entry_seq++;
  if (p) p[r.seq & kFnMask] = r;
  return r.seq;
}

uint64_t debug_fn_exit_append(FnExitRecord r) {
  FnExitRecord* p = s_fn_exit.get();
  r.seq = s_fn_exit_seq++;
  if (p) p[r.seq & kFnMask] = r;
  return r.seq;
}

uint64_t debug_fn_entry_total(void) { return s_fn_entry_seq; }

bool debug_fn_entry_func_at(uint64_t n, uint32_t* func) {
  const FnEntryRecord* p = s_fn_entry.peek();
  if (!p) return false;
  *func = p[n & kFnMask].func;
  return true;
}

void debug_fn_trace_set_filter(uint32_t lo, uint32_t hi, int active) {
  s_fn_trace_filter_lo = lo;
  s_fn_trace_filter_hi = hi;
  s_fn_trace_active = active;
}

// Server start: the arm list from PSX_FNTRACE_ARM, the entry rings' counters
// back to 0, and the filter from PSX_FN_FILTER ("lo:hi", also ";", "," or
// "-"), on only when lo is below hi.
void debug_functions_start(void) {
  fntrace_arm_from_env("PSX_FNTRACE_ARM");
  s_fn_entry_seq = s_fn_exit_seq = 0;
  s_fn_direct_seen = s_fn_direct_no_cpu = s_fn_direct_filtered = s_fn_tail_calls = 0;
  s_fn_stack_overflows = s_fn_unmatched_returns = 0;
  s_fn_stack_top = 0;
  s_fn_trace_filter_lo = 0;
  s_fn_trace_filter_hi = 0xFFFFFFFFu;
  s_fn_trace_active = 0;
  uint32_t lo = 0, hi = 0;
  if (debug_parse_number_pair(psx_switches().fn_filter.c_str(), ":;,-", &lo, &hi) && lo < hi) {
    s_fn_trace_filter_lo = lo;
    s_fn_trace_filter_hi = hi;
    s_fn_trace_active = 1;
  }
}

// Nothing calls the entry hooks in this build; the address hook keeps the
// last entered function as the generated code does.
void debug_server_log_call_entry_fn(uint32_t func) { g_psx_last_fn_entry = func; }
void debug_server_log_call_entry_cpu(void) {}

int debug_freeze_dump_fn_entry(int fd, uint32_t n) {
  FdOut o(fd);
  const FnEntryRecord* p = s_fn_entry.peek();
  const uint64_t end = s_fn_entry_seq;
  const uint64_t oldest = end > kFnRing ? end - kFnRing : 0;
  uint64_t start = n < end && end - n > oldest ? end - n : oldest;
  if (!p || start >= end) {
    o.put("[]");
  } else {
    o.put("[");
    bool first = true;
    for (uint64_t s = start; s < end; ++s) {
      const FnEntryRecord& r = p[s & kFnMask];
      if (r.seq != s) continue;
      o.put("%s{\"seq\":%llu,\"func\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":"
            "\"0x%08X\",\"a3\":\"0x%08X\",\"t1\":\"0x%08X\",\"frame\":%u}",
            first ? "" : ",", static_cast<unsigned long long>(s), r.func, r.ra, r.a0, r.a1, r.a2, r.a3, r.t1,
            r.frame);
      first = false;
    }
    o.put("]");
  }
  o.flush();
  return o.written();
}
