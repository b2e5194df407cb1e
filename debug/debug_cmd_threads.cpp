// Thread and interrupt-context trace commands: the server's own thread trace
// (empty in this build: its hook records nothing) and the execution core's
// thread-context, interrupt-context, stack-domain, dispatch-tail and
// watched-word rings, read where they are.
#include <cstdio>
#include <cstring>

#include "debug/debug_server.h"
#include "debug/debug_server_internal.h"
#include "debug/debug_thread_trace.h"
#include "debug/debug_trace_util.h"
#include "runtime/core/bios_threads.h"
#include "runtime/core/fntrace.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"

namespace {

constexpr uint32_t kThreadRing = 65536;
LazyRing<ThreadTraceRecord, kThreadRing> s_thread_trace;
uint64_t s_thread_trace_seq = 0;

unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

bool num_key(const char* line, const char* key, uint32_t* out) { return key_num32(line, key, out); }

void append_thread_entry(TextBuf& t, const ThreadTraceRecord& r, bool first) {
  t.add("%s{\"seq\":%llu,\"kind\":%u,\"name\":\"%s\",\"current_tcb\":\"0x%08X\",\"target_tcb\":\"0x%08X\","
        "\"current_state\":\"0x%08X\",\"target_state\":\"0x%08X\",\"current_ptr\":\"0x%08X\",\"target_pc\":\"0x%08X\","
        "\"func\":\"0x%08X\",\"store_pc\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":"
        "\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"s0\":\"0x%08X\",\"s1\":\"0x%08X\",\"s2\":\"0x%08X\",\"s3\":"
        "\"0x%08X\",\"sr\":\"0x%08X\",\"epc\":\"0x%08X\",",
        first ? "" : ",", ull(r.seq), r.kind, thread_kind_name(r.kind), r.current_tcb, r.target_tcb, r.current_state,
        r.target_state, r.current_ptr, r.target_pc, r.func, r.store_pc, r.ra, r.sp, r.a0, r.a1, r.a2, r.a3, r.s0, r.s1,
        r.s2, r.s3, r.sr, r.epc);
  t.add("\"saved_a0\":\"0x%08X\",\"saved_a1\":\"0x%08X\",\"saved_a2\":\"0x%08X\",\"saved_a3\":\"0x%08X\",\"saved_s0\":"
        "\"0x%08X\",\"saved_s1\":\"0x%08X\",\"saved_s2\":\"0x%08X\",\"saved_s3\":\"0x%08X\",\"saved_sp\":\"0x%08X\","
        "\"saved_ra\":\"0x%08X\",\"saved_pc\":\"0x%08X\",\"saved_sr\":\"0x%08X\",\"task_ptr\":\"0x%08X\",\"task_state\":"
        "\"0x%08X\",\"task_mode\":\"0x%08X\",\"task_submode\":\"0x%08X\",\"istat\":\"0x%08X\",\"imask\":\"0x%08X\","
        "\"frame\":%u,\"in_exc\":%u}",
        r.saved_a0, r.saved_a1, r.saved_a2, r.saved_a3, r.saved_s0, r.saved_s1, r.saved_s2, r.saved_s3, r.saved_sp,
        r.saved_ra, r.saved_pc, r.saved_sr, r.task_ptr, r.task_state, r.task_mode, r.task_submode, r.istat, r.imask,
        r.frame, r.in_exc);
}

void cmd_thread_trace(int id, const char* line) {
  const uint64_t total = s_thread_trace_seq;
  const uint64_t available = total < kThreadRing ? total : kThreadRing;
  const uint64_t oldest = total - available;
  int count = clamp_int(json_get_int(line, "count", 200), 0, 2048);
  if (static_cast<uint64_t>(count) > available) count = static_cast<int>(available);
  const bool newest = json_get_int(line, "newest", 0) != 0;
  uint64_t seq_lo = 0;
  const bool has_seq = key_num64(line, "seq_lo", &seq_lo);
  uint32_t frame_lo = 0, frame_hi = 0xFFFFFFFFu, kind = 0, cur = 0, tgt = 0, tcb = 0;
  num_key(line, "frame_lo", &frame_lo);
  num_key(line, "frame_hi", &frame_hi);
  const bool has_kind = num_key(line, "kind", &kind), has_cur = num_key(line, "current_tcb", &cur),
             has_tgt = num_key(line, "target_tcb", &tgt), has_tcb = num_key(line, "tcb", &tcb);
  const bool filter = has_kind || has_cur || has_tgt || has_tcb || frame_lo != 0 || frame_hi != 0xFFFFFFFFu;
  uint64_t start;
  if (has_seq) {
    start = seq_lo < oldest ? oldest : seq_lo > total ? total : seq_lo;
    if (start + static_cast<uint64_t>(count) > total) count = static_cast<int>(total - start);
  } else {
    start = filter ? oldest : total - static_cast<uint64_t>(count);
  }
  TextBuf t;
  if (!t.alloc(static_cast<size_t>(count) * 1152 + 256)) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[", id, ull(total), ull(available));
  int emitted = 0;
  const ThreadTraceRecord* p = s_thread_trace.peek();
  const size_t stop = static_cast<size_t>(count) * 1152 - (count ? 896 : 0);
  auto visit = [&](uint64_t n) {
    const ThreadTraceRecord& r = p[n & (kThreadRing - 1)];
    if (r.frame < frame_lo || r.frame > frame_hi) return;
    if ((has_kind && r.kind != kind) || (has_cur && r.current_tcb != cur) || (has_tgt && r.target_tcb != tgt) ||
        (has_tcb && r.current_tcb != tcb && r.target_tcb != tcb))
      return;
    append_thread_entry(t, r, emitted == 0);
    ++emitted;
  };
  if (p && count > 0 && start < total) {
    if (newest) {
      for (uint64_t n = total; n > start && emitted < count && t.len() <= stop; --n) visit(n - 1);
    } else {
      for (uint64_t n = start; n < total && emitted < count && t.len() <= stop; ++n) visit(n);
    }
  }
  t.add("],\"emitted\":%d,\"oldest_seq\":%llu}", emitted, ull(oldest));
  debug_server_send_line(t.str());
}

void cmd_thread_trace_clear(int id, const char*) {
  s_thread_trace_seq = 0;
  s_thread_trace.clear();
  debug_reply_ok(id);
}

// The newest n of a ring of `capacity` whose counter is `total`.
uint64_t window(uint64_t total, uint64_t capacity, int count) {
  const uint64_t available = total < capacity ? total : capacity;
  return static_cast<uint64_t>(count) < available ? static_cast<uint64_t>(count) : available;
}

void cmd_thread_ctx_ring(int id, const char* line) {
  const int count = clamp_int(json_get_int(line, "count", 64), 0, kThreadCtxRingSize);
  const uint64_t total = g_thread_ctx_ring_seq;
  const uint64_t n = window(total, kThreadCtxRingSize, count);
  TextBuf t;
  if (!t.alloc(static_cast<size_t>(n) * 240 + 256)) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[", id, ull(total),
        ull(total < uint64_t{kThreadCtxRingSize} ? total : uint64_t{kThreadCtxRingSize}));
  for (uint64_t s = total - n, k = 0; s < total; ++s, ++k) {
    const ThreadCtxRecord& r = g_thread_ctx_ring[s % kThreadCtxRingSize];
    t.add("%s{\"seq\":%u,\"frame\":%u,\"op\":\"%s\",\"tcb\":\"0x%08X\",\"resume_pc\":\"0x%08X\",\"sp\":\"0x%08X\","
          "\"ra\":\"0x%08X\",\"sr\":\"0x%08X\",\"epc\":\"0x%08X\"}",
          k ? "," : "", r.seq, r.frame, r.kind == 0 ? "save" : "restore", r.tcb, r.resume_pc, r.sp, r.ra, r.sr, r.epc);
  }
  t.add("]}\n");
  debug_server_send_line(t.str());
}

uint32_t rd32(const uint8_t* rec, int off) {
  uint32_t v;
  memcpy(&v, rec + off, 4);
  return v;
}
uint64_t rd64(const uint8_t* rec, int off) {
  uint64_t v;
  memcpy(&v, rec + off, 8);
  return v;
}

void cmd_irqctx_ring(int id, const char* line) {
  const int frame_lo = json_get_int(line, "frame_lo", -1), frame_hi = json_get_int(line, "frame_hi", -1);
  const int count = clamp_int(json_get_int(line, "count", 128), 1, PSX_IRQCTX_RING_SIZE);
  const uint64_t total = g_irqctx_seq;
  const uint64_t n = window(total, PSX_IRQCTX_RING_SIZE, count);
  TextBuf t;
  if (!t.alloc(static_cast<size_t>(n) * 410 + 512)) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, ull(total));
  int emitted = 0;
  for (uint64_t s = total - n; s < total && t.len() < static_cast<size_t>(n) * 410 + 64; ++s) {
    const uint8_t* r = g_irqctx_ring[s & (PSX_IRQCTX_RING_SIZE - 1)];
    const int32_t frame = static_cast<int32_t>(rd32(r, 16));
    if ((frame_lo >= 0 && frame < frame_lo) || (frame_hi >= 0 && frame > frame_hi)) continue;
    t.add("%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"vblank\":%u,\"d44\":\"0x%08X\",\"cdrom_active\":%u,"
          "\"dma_depth\":%d,\"sr\":\"0x%08X\",\"istat\":\"0x%08X\",\"imask\":\"0x%08X\",\"take_pc\":\"0x%08X\","
          "\"real_epc\":\"0x%08X\",\"exit_pc\":\"0x%08X\",\"exit_reason\":%u,\"same_thread\":%u,\"restored\":%u,",
          emitted ? "," : "", ull(rd64(r, 0)), ull(rd64(r, 8)), rd32(r, 16), rd32(r, 40), rd32(r, 32), rd32(r, 36),
          static_cast<int32_t>(rd32(r, 44)), rd32(r, 28), rd32(r, 20), rd32(r, 24), rd32(r, 48), rd32(r, 52),
          rd32(r, 56), rd32(r, 60), rd32(r, 64), rd32(r, 68));
    t.add("\"v0_exit\":\"0x%08X\",\"v0_saved\":\"0x%08X\",\"v1_exit\":\"0x%08X\",\"v1_saved\":\"0x%08X\",\"ra_exit\":"
          "\"0x%08X\",\"ra_saved\":\"0x%08X\",\"redirects\":%u,\"entry_sp\":\"0x%08X\",\"pump_site\":%u}",
          rd32(r, 72), rd32(r, 76), rd32(r, 80), rd32(r, 84), rd32(r, 88), rd32(r, 92), rd32(r, 96), rd32(r, 100),
          rd32(r, 104));
    ++emitted;
  }
  t.add("],\"emitted\":%d}", emitted);
  debug_server_send_line(t.str());
}

void cmd_sp_ring(int id, const char* line) {
  const int count = clamp_int(json_get_int(line, "count", 64), 1, SPDOM_RING_SIZE);
  const uint64_t total = g_spdom_seq;
  const uint64_t n = window(total, SPDOM_RING_SIZE, count);
  TextBuf t;
  if (!t.alloc(static_cast<size_t>(n) * 200 + 256)) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, ull(total));
  for (uint64_t s = total - n, k = 0; s < total && t.len() < static_cast<size_t>(n) * 200 + 64; ++s, ++k) {
    const StackDomainRecord& r = g_spdom_ring[s & (SPDOM_RING_SIZE - 1)];
    t.add("%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"prev_sp\":\"0x%08X\",\"new_sp\":\"0x%08X\",\"target\":\"0x%08X\","
          "\"ra\":\"0x%08X\",\"tcb\":\"0x%08X\"}",
          k ? "," : "", ull(r.seq), ull(r.cycle), r.frame, r.prev_sp, r.new_sp, r.pc, r.ra, r.tcb);
  }
  t.add("]}");
  debug_server_send_line(t.str());
}

void cmd_disp_ring(int id, const char* line) {
  const int count = clamp_int(json_get_int(line, "count", 64), 1, DISP_TAIL_SIZE);
  const uint64_t total = g_disp_tail_seq;
  const uint64_t n = window(total, DISP_TAIL_SIZE, count);
  TextBuf t;
  if (!t.alloc(static_cast<size_t>(n) * 130 + 256)) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, ull(total));
  for (uint64_t s = total - n, k = 0; s < total && t.len() < static_cast<size_t>(n) * 130 + 56 + 64; ++s, ++k) {
    const DispatchTailRecord& r = g_disp_tail[s & (DISP_TAIL_SIZE - 1)];
    t.add("%s{\"seq\":%llu,\"cycle\":%llu,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\"}", k ? "," : "",
          ull(s), ull(r.cycle), r.pc, r.ra, r.sp);
  }
  t.add("]}");
  debug_server_send_line(t.str());
}

void cmd_d44_ring(int id, const char*) {
  uint64_t total = 0;
  const D44WriteRecord* ring = memory_get_traced_word_ring(&total);
  const uint64_t n = window(total, PSX_TRACED_WORD_RING_SIZE, 32);
  TextBuf t;
  if (!t.alloc(8192)) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, ull(total));
  for (uint64_t s = total - n, k = 0; ring && s < total && t.len() <= 7935; ++s, ++k) {
    const D44WriteRecord& r = ring[s % PSX_TRACED_WORD_RING_SIZE];
    t.add("%s{\"seq\":%llu,\"frame\":%u,\"old\":\"0x%08X\",\"new\":\"0x%08X\",\"store_pc\":\"0x%08X\",\"dma_depth\":%d,"
          "\"dma_ch\":%d,\"dma_madr\":\"0x%08X\",\"dma_bcr\":\"0x%08X\"}",
          k ? "," : "", ull(r.seq), r.frame, r.old_value, r.new_value, r.store_pc, r.dma_depth, r.dma_channel,
          r.dma_madr, r.dma_bcr);
  }
  t.add("]}");
  debug_server_send_line(t.str());
}

}  // namespace

const DebugCommand g_debug_thread_commands[] = {
    {"thread_trace", cmd_thread_trace},
    {"thread_trace_clear", cmd_thread_trace_clear},
    {"thread_ctx_ring", cmd_thread_ctx_ring},
    {"irqctx_ring", cmd_irqctx_ring},
    {"sp_ring", cmd_sp_ring},
    {"disp_ring", cmd_disp_ring},
    {"d44_ring", cmd_d44_ring},
    {nullptr, nullptr},
};

const char* thread_kind_name(uint32_t kind) {
  switch (kind) {
    case 1: return "save";
    case 2: return "restore";
    case 3: return "change_enter";
    case 4: return "invalid";
    case 5: return "same";
    case 6: return "inactive_current";
    case 7: return "target_missing";
    case 8: return "switch_to";
    case 9: return "switch_back";
    case 10: return "fiber_entry";
    case 11: return "fiber_done";
    case 12: return "fiber_return_restore";
    case 13: return "fiber_dispatch_exit";
    case 20: return "syscall3_enter";
    case 24: return "syscall3_enter_in_exc";
    case 26: return "fiber_dispatch_exit_in_exc";
    case 30: return "inexc_switch_escape";
    case 31: return "inexc_switch_defer";
    case 32: return "deferred_switch_escape";
    case 33: return "deferred_switch_stale";
    default: return "unknown";
  }
}

uint64_t debug_thread_trace_append(ThreadTraceRecord r) {
  ThreadTraceRecord* p = s_thread_trace.get_any();
  r.seq = s_thread_trace_seq;
  if (!p) return r.seq;
  p[r.seq & (kThreadRing - 1)] = r;
  return s_thread_trace_seq++;
}

int debug_freeze_dump_thread_trace(int fd, uint32_t limit) {
  FdOut o(fd);
  const ThreadTraceRecord* p = s_thread_trace.peek();
  const uint64_t total = s_thread_trace_seq;
  const uint64_t available = total < kThreadRing ? total : kThreadRing;
  const uint64_t n = limit < available ? limit : available;
  if (!p || n == 0) {
    o.put("[]");
  } else {
    o.put("[");
    for (uint64_t s = total - n; s < total; ++s) {
      const ThreadTraceRecord& r = p[s & (kThreadRing - 1)];
      o.put("%s{\"seq\":%llu,\"kind\":%u,\"name\":\"%s\",\"current_tcb\":\"0x%08X\",\"target_tcb\":\"0x%08X\","
            "\"current_state\":\"0x%08X\",\"target_state\":\"0x%08X\",\"target_pc\":\"0x%08X\",\"func\":\"0x%08X\","
            "\"store_pc\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"sr\":"
            "\"0x%08X\",\"epc\":\"0x%08X\",\"istat\":\"0x%08X\",\"imask\":\"0x%08X\",\"frame\":%u,\"in_exc\":%u}",
            s == total - n ? "" : ",", ull(r.seq), r.kind, thread_kind_name(r.kind), r.current_tcb, r.target_tcb,
            r.current_state, r.target_state, r.target_pc, r.func, r.store_pc, r.ra, r.sp, r.a0, r.a1, r.sr, r.epc,
            r.istat, r.imask, r.frame, r.in_exc);
    }
    o.put("]");
  }
  o.flush();
  return o.written();
}
