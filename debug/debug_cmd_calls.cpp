// Call-focus and call/return watch commands: the server's call-focus ring and
// the interpreter's call/return window and ring.
#include <cstdio>
#include <cstring>

#include "debug/debug_call_focus.h"
#include "debug/debug_server.h"
#include "debug/debug_server_internal.h"
#include "debug/debug_trace_util.h"
#include "runtime/core/interp_probes.h"

namespace {

constexpr uint32_t kFocusRing = 1048576;
LazyRing<CallFocusRecord, kFocusRing> s_call_focus;
uint64_t s_call_focus_seq = 0;

// Reply keys of the 50 values; "%u" for the byte and flag fields, hex text for
// the rest.
constexpr struct {
  const char* key;
  bool decimal;
} kFocusKeys[50] = {
    {"func", false},  {"ra", false},     {"pc", false},    {"frame", true},  {"sp", false},    {"v0", false},
    {"v1", false},    {"a0", false},     {"a1", false},    {"a2", false},    {"a3", false},    {"t0", false},
    {"t1", false},    {"s0", false},     {"s1", false},    {"s2", false},    {"s3", false},    {"stk10", false},
    {"stk14", false}, {"stk18", false},  {"stk20", false}, {"stk40", false}, {"obj", false},   {"obj10", false},
    {"obj14", false}, {"obj18", false},  {"obj30", false}, {"obj30_0", true}, {"obj30_1", true}, {"obj34", true},
    {"obj35", true},  {"obj36", true},   {"obj37", true},  {"obj38", true},  {"obj3c", false}, {"obj40", false},
    {"obj44", true},  {"obj45", true},   {"obj46", true},  {"obj49", true},  {"obj4a", true},  {"obj50", true},
    {"obje0", true},  {"obje3", true},   {"obje4", true},  {"obje5", true},  {"obje6", true},  {"obje8", true},
    {"obje9", true},  {"objea", true}};

unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

void cmd_call_focus_dump(int id, const char* line) {
  CallFocusRecord* p = s_call_focus.get();
  if (!p) return debug_reply_error(id, "call_focus not initialized");
  const uint64_t total = s_call_focus_seq;
  const uint64_t available = total < kFocusRing ? total : kFocusRing;
  const uint64_t oldest = total - available;
  auto clamp_seq = [&](uint64_t v) { return v < oldest ? oldest : v > total ? total : v; };
  uint64_t seq_lo = oldest, seq_hi = total;
  if (key_num64(line, "seq_lo", &seq_lo)) seq_lo = clamp_seq(seq_lo);
  if (key_num64(line, "seq_hi", &seq_hi)) seq_hi = clamp_seq(seq_hi);
  uint32_t func = 0, func_lo = 0, func_hi = 0xFFFFFFFFu, frame_lo = 0, frame_hi = 0xFFFFFFFFu;
  if (json_get_hex(line, "func", &func)) {
    func_lo = func;
    func_hi = func + 1;  // 0xFFFFFFFF wraps to an empty range
  } else {
    json_get_hex(line, "func_lo", &func_lo);
    json_get_hex(line, "func_hi", &func_hi);
  }
  key_num32(line, "frame_lo", &frame_lo);
  key_num32(line, "frame_hi", &frame_hi);
  const int count = clamp_int(json_get_int(line, "count", 128), 1, 512);
  const bool newest = json_get_int(line, "newest", 0) != 0;
  TextBuf t;
  if (!t.alloc(static_cast<size_t>(count) * 1280 + 256)) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"oldest\":%llu,\"seq_lo\":%llu,\"seq_hi\":%llu,"
        "\"entries\":[",
        id, ull(total), ull(available), ull(oldest), ull(seq_lo), ull(seq_hi));
  int emitted = 0;
  const size_t stop = static_cast<size_t>(count) * 1280 - 1024;
  auto visit = [&](uint64_t n) {
    const CallFocusRecord& r = p[n & (kFocusRing - 1)];
    if (r.seq != n || r.v[0] < func_lo || r.v[0] >= func_hi || r.v[3] < frame_lo || r.v[3] >= frame_hi) return;
    t.add("%s{\"seq\":%llu", emitted ? "," : "", ull(n));
    for (int i = 0; i < 50; ++i)
      t.add(kFocusKeys[i].decimal ? ",\"%s\":%u" : ",\"%s\":\"0x%08X\"", kFocusKeys[i].key, r.v[i]);
    t.add("}");
    ++emitted;
  };
  if (newest) {
    for (uint64_t n = seq_hi; n > seq_lo && emitted < count && t.len() < stop; --n) visit(n - 1);
  } else {
    for (uint64_t n = seq_lo; n < seq_hi && emitted < count && t.len() < stop; ++n) visit(n);
  }
  t.add("],\"emitted\":%d}", emitted);
  debug_server_send_line(t.str());
}

void cmd_call_focus_stats(int id, const char*) {
  const uint64_t total = s_call_focus_seq;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"capacity\":%d,\"oldest_seq\":%llu,\"newest_seq\":%llu}",
                        id, ull(total), static_cast<int>(kFocusRing), ull(total > kFocusRing ? total - kFocusRing : 0),
                        ull(total ? total - 1 : 0));
}

void cmd_call_focus_reset(int id, const char*) {
  // Records carry their own number and readers stop at the count.
  s_call_focus_seq = 0;
  debug_reply_ok(id);
}

bool truthy_key(const char* line, const char* key) {
  char text[16];
  if (!json_get_str(line, key, text, sizeof text)) return false;
  if (strcmp(text, "true") == 0) return true;
  return strtoll(text, nullptr, 0) != 0;
}

void callret_disarm() {
  g_callret_hi = 0;
  g_callret_lo = 0;
  g_callret_seq = 0;
}

void cmd_callret_watch(int id, const char* line) {
  if (truthy_key(line, "disarm")) {
    callret_disarm();
    return debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":false,\"lo\":\"0x00000000\",\"hi\":\"0x00000000\"}\n",
                                 id);
  }
  uint32_t lo = 0, hi = 0;
  const bool has_lo = json_get_hex(line, "lo", &lo), has_hi = json_get_hex(line, "hi", &hi);
  if (has_lo && has_hi) {
    g_callret_lo = lo;
    g_callret_hi = hi;
    g_callret_seq = 0;
    return debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"armed\":%s%s}\n", id, lo,
                                 hi, lo < hi ? "true" : "false",
                                 lo < hi ? "" : ",\"note\":\"empty window (hi <= lo) - NOT recording\"");
  }
  if (has_lo && lo != 0)
    return debug_server_send_fmt(
        "{\"id\":%d,\"ok\":false,\"error\":\"lo without hi\",\"armed\":%s,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"note\":"
        "\"pass BOTH lo and hi (hi > lo) to arm, or disarm=true to stop; window left unchanged\"}\n",
        id, callret_armed() ? "true" : "false", g_callret_lo, g_callret_hi);
  if (has_lo) {
    callret_disarm();
    return debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"armed\":false,\"lo\":\"0x00000000\",\"hi\":\"0x00000000\",\"note\":\"disarmed (legacy "
        "lo=0 spelling; prefer disarm=true)\"}\n",
        id);
  }
  const uint64_t total = g_callret_seq;
  const uint64_t n = total < 64 ? total : 64;
  TextBuf t;
  if (!t.alloc((static_cast<size_t>(n) + 1) * 512)) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"armed\":%s,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"total\":%llu,\"entries\":[", id,
        callret_armed() ? "true" : "false", g_callret_lo, g_callret_hi, ull(total));
  for (uint64_t s = total - n; s < total && t.len() < t.cap() - 600; ++s) {
    const CallRetEntry& r = g_callret_ring[s & 0x3F];
    t.add("%s{\"cyc\":%llu,\"f\":%u,\"pc\":\"0x%08X\",\"tgt\":\"0x%08X\",\"path\":%u,\"sp_b\":\"0x%08X\",\"ra_b\":"
          "\"0x%08X\",\"s0_b\":\"0x%08X\",\"s3_b\":\"0x%08X\",\"pc_a\":\"0x%08X\",\"ra_a\":\"0x%08X\",\"sp_a\":"
          "\"0x%08X\",\"s0_a\":\"0x%08X\",\"s3_a\":\"0x%08X\",\"v0_a\":\"0x%08X\",\"bail\":%u,\"rfe\":%u,\"esc\":%u,"
          "\"in_exc\":%u,\"dstatic\":%u,\"dblocks\":%u,\"dexc\":%u,\"last_func\":\"0x%08X\"}",
          s == total - n ? "" : ",", ull(r.cycle), r.frame, r.call_pc, r.target, r.exit_code, r.sp, r.ra, r.r16,
          r.r19, r.resume_pc, r.ra_after, r.sp_after, r.r16_after, r.r19_after, r.r2_after, r.bail,
          r.rfe_escape_pending, r.escape_reason, r.in_exception, r.bios_dispatches, r.interp_runs,
          r.exception_entries, r.func_addr);
  }
  t.add("]}");
  debug_server_send_line(t.str());
}

}  // namespace

const DebugCommand g_debug_call_commands[] = {
    {"call_focus_dump", cmd_call_focus_dump},
    {"call_focus_stats", cmd_call_focus_stats},
    {"call_focus_reset", cmd_call_focus_reset},
    {"callret_watch", cmd_callret_watch},
    {nullptr, nullptr},
};

uint64_t debug_call_focus_append(CallFocusRecord r) {
  CallFocusRecord* p = s_call_focus.get();
  r.seq = s_call_focus_seq;
  if (!p) return r.seq;
  p[r.seq & (kFocusRing - 1)] = r;
  return s_call_focus_seq++;
}
