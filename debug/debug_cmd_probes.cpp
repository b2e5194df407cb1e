// PC probes, the I/O register and read traces with their range table, and the
// probe trace. The I/O hooks record nothing in this build.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug/debug_probe.h"
#include "debug/debug_server.h"
#include "debug/debug_server_internal.h"
#include "debug/debug_trace_util.h"
#include "platform/switches.h"

namespace {

struct PcProbeSlot {
  uint32_t pc;
  uint64_t count;
  uint32_t last_t0, last_fp, last_v0, last_mode, last_depth, last_ot_base, last_ot_index, last_frame;
  uint32_t t0_zero, t0_nonzero;
};
struct PcProbeSample {
  uint32_t pc, frame, t0, fp, v0, mode, depth, ot_base, ot_index;
};
PcProbeSlot s_pc_probe[16];
int s_pc_probe_n = 0;
int s_pc_probe_armed = 0;
PcProbeSample s_pc_probe_samples[64];
uint32_t s_pc_probe_sample_n = 0;
int s_pc_probe_sample_max = 32;

constexpr uint32_t kPreset1[] = {0x80044580, 0x80044C80, 0x80044CB0, 0x80044CDC, 0x80044D10,
                                 0x80044D18, 0x80044DA4, 0x80044E58, 0x80044EC8};
constexpr uint32_t kPreset2[] = {0x80044580, 0x800440A0, 0x80044120, 0x80044154,
                                 0x800441A8, 0x800441C0, 0x80044268, 0x80044DA4};
constexpr uint32_t kPreset3[] = {0x8006A52C, 0x8006A564, 0x8006A57C, 0x8006A590,
                                 0x8006A5B4, 0x8006A610, 0x8006A69C, 0x8006A6B8};
constexpr uint32_t kPreset4[] = {0x8006A608, 0x80023094, 0x80053E10, 0x800440A0, 0x80044580,
                                 0x800441A8, 0x80052F98, 0x800444EC, 0x80044DA4};
constexpr uint32_t kPreset5[] = {0x8006AAF0, 0x8006AB58, 0x8006ACE0, 0x8006A52C,
                                 0x8006A608, 0x8006AE90, 0x8006AD20, 0x80044580};

constexpr uint32_t kIoRing = 262144;
LazyRing<IoTraceRecord, kIoRing> s_mmio_trace, s_mmio_rtrace;
uint32_t s_mmio_trace_head = 0, s_mmio_rtrace_head = 0;
uint64_t s_mmio_trace_seq = 0, s_mmio_rtrace_seq = 0;
TraceRange s_mmio_rtrace_ranges[8];
int s_mmio_rtrace_range_count = 0;

constexpr uint32_t kProbeRing = 65536;
LazyRing<ProbeTraceRecord, kProbeRing> s_probe_trace;
uint64_t s_probe_trace_seq = 0;

unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

void probe_add(uint32_t value) {
  value &= 0x1FFFFFFFu;
  if (value == 0 || s_pc_probe_n >= 16) return;
  for (int i = 0; i < s_pc_probe_n; ++i)
    if (s_pc_probe[i].pc == value) return;
  s_pc_probe[s_pc_probe_n++].pc = value;
}

void add_preset(int which) {
  const uint32_t* list = kPreset1;
  size_t n = sizeof kPreset1 / sizeof *kPreset1;
  switch (which) {
    case 2: list = kPreset2, n = sizeof kPreset2 / sizeof *kPreset2; break;
    case 3: list = kPreset3, n = sizeof kPreset3 / sizeof *kPreset3; break;
    case 4: list = kPreset4, n = sizeof kPreset4 / sizeof *kPreset4; break;
    case 5: list = kPreset5, n = sizeof kPreset5 / sizeof *kPreset5; break;
    default: break;
  }
  for (size_t i = 0; i < n; ++i) probe_add(list[i]);
}

void probes_reset() {
  s_pc_probe_armed = 0;
  s_pc_probe_n = 0;
  s_pc_probe_sample_n = 0;
  memset(s_pc_probe, 0, sizeof s_pc_probe);
  memset(s_pc_probe_samples, 0, sizeof s_pc_probe_samples);
}

void cmd_pc_probe_arm(int id, const char* line) {
  probes_reset();
  s_pc_probe_sample_max = clamp_int(json_get_int(line, "n", 32), 1, 64);
  const int tq = json_get_int(line, "tq_intro", 0);
  if (tq != 0) add_preset(tq);
  char pcs[512];
  if (json_get_str(line, "pcs", pcs, sizeof pcs) && pcs[0]) pc_probe_parse_list(pcs);
  if (s_pc_probe_n == 0) return debug_reply_error(id, "pc_probe_arm needs pcs=... and/or tq_intro=1..5");
  s_pc_probe_armed = 1;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":1,\"n_pcs\":%d,\"sample_max\":%d,\"tq_intro\":%d}", id,
                        s_pc_probe_n, s_pc_probe_sample_max, tq);
}

void cmd_pc_probe_dump(int id, const char*) {
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":%d,\"n_pcs\":%d,\"sample_max\":%d,\"samples_n\":%u,\"slots\":[",
                        id, s_pc_probe_armed, s_pc_probe_n, s_pc_probe_sample_max, s_pc_probe_sample_n);
  for (int i = 0; i < s_pc_probe_n; ++i) {
    const PcProbeSlot& s = s_pc_probe[i];
    debug_server_send_fmt(
        "%s{\"pc\":\"0x%08X\",\"count\":%llu,\"t0_zero\":%u,\"t0_nonzero\":%u,\"last_t0\":\"0x%08X\",\"last_fp\":"
        "\"0x%08X\",\"last_v0\":\"0x%08X\",\"last_mode\":\"0x%08X\",\"last_depth\":\"0x%08X\",\"last_ot_base\":"
        "\"0x%08X\",\"last_ot_index\":\"0x%08X\",\"last_frame\":%u}",
        i ? "," : "", s.pc, ull(s.count), s.t0_zero, s.t0_nonzero, s.last_t0, s.last_fp, s.last_v0, s.last_mode,
        s.last_depth, s.last_ot_base, s.last_ot_index, s.last_frame);
  }
  debug_server_send_line("],\"samples\":[");
  for (uint32_t i = 0; i < s_pc_probe_sample_n && i < 64; ++i) {
    const PcProbeSample& s = s_pc_probe_samples[i];
    debug_server_send_fmt(
        "%s{\"pc\":\"0x%08X\",\"frame\":%u,\"t0\":\"0x%08X\",\"fp\":\"0x%08X\",\"v0\":\"0x%08X\",\"mode\":\"0x%08X\","
        "\"depth\":\"0x%08X\",\"ot_base\":\"0x%08X\",\"ot_index\":\"0x%08X\"}",
        i ? "," : "", s.pc, s.frame, s.t0, s.fp, s.v0, s.mode, s.depth, s.ot_base, s.ot_index);
  }
  debug_server_send_line("]}");
}

void cmd_pc_probe_clear(int id, const char*) {
  probes_reset();
  debug_reply_ok(id);
}

void io_dump(int id, const char* line, LazyRing<IoTraceRecord, kIoRing>& ring, uint64_t total, uint32_t head,
             const char* missing) {
  IoTraceRecord* p = ring.get();
  if (!p) return debug_reply_error(id, missing);
  uint32_t addr = 0;
  const bool has_addr = json_get_hex(line, "addr", &addr);
  const int frame_lo = json_get_int(line, "frame_lo", -1), frame_hi = json_get_int(line, "frame_hi", -1);
  const int count = clamp_int(json_get_int(line, "count", 65536), 1, static_cast<int>(kIoRing));
  const bool newest = json_get_int(line, "newest", 0) != 0;
  TextBuf t;
  const size_t cap = count < static_cast<int>(kIoRing) ? static_cast<size_t>(count) * 512 + 256 : 134217728;
  if (!t.alloc(cap)) return debug_reply_error(id, "oom");
  const uint32_t available = total < kIoRing ? static_cast<uint32_t>(total) : kIoRing;
  const uint32_t oldest = total < kIoRing ? 0 : head;
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%u,\"entries\":[", id, ull(total), available);
  int emitted = 0;
  for (uint32_t i = 0; i < available && emitted < count && t.len() < cap - 256; ++i) {
    const IoTraceRecord& r = p[newest ? (head - 1 - i) & (kIoRing - 1) : (oldest + i) & (kIoRing - 1)];
    if (has_addr && r.addr != addr) continue;
    if (frame_lo >= 0 && static_cast<int32_t>(r.frame) < frame_lo) continue;
    if (frame_hi >= 0 && static_cast<int32_t>(r.frame) > frame_hi) continue;
    t.add("%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"val\":\"0x%08X\",\"func\":\"0x%08X\",\"pc\":\"0x%08X\",\"cpu_pc\":"
          "\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":"
          "\"0x%08X\",\"sr\":\"0x%08X\",\"epc\":\"0x%08X\",\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\",\"frame\":%u,"
          "\"w\":%u}",
          emitted ? "," : "", ull(r.seq), r.addr, r.val, r.func, r.pc, r.cpu_pc, r.ra, r.sp, r.a0, r.a1, r.a2, r.a3,
          r.sr, r.epc, r.i_stat, r.i_mask, r.frame, r.w);
    ++emitted;
  }
  t.add("],\"emitted\":%d}", emitted);
  debug_server_send_line(t.str());
}

void cmd_mmio_dump(int id, const char* line) {
  io_dump(id, line, s_mmio_trace, s_mmio_trace_seq, s_mmio_trace_head, "mmio trace not initialized");
}
void cmd_rtrace_dump(int id, const char* line) {
  io_dump(id, line, s_mmio_rtrace, s_mmio_rtrace_seq, s_mmio_rtrace_head, "rtrace not initialized");
}

void cmd_mmio_clear(int id, const char*) {
  s_mmio_trace_seq = 0;
  s_mmio_trace_head = 0;
  s_mmio_trace.clear();
  debug_reply_ok(id);
}

void cmd_rtrace_clear(int id, const char*) {
  s_mmio_rtrace_seq = 0;
  s_mmio_rtrace_head = 0;
  s_mmio_rtrace.clear();
  debug_reply_ok(id);
}

void cmd_rtrace_arm(int id, const char* line) {
  if (s_mmio_rtrace_range_count >= 8) return debug_reply_error(id, "max ranges reached");
  uint32_t lo = 0, hi = 0;
  if (!json_get_hex(line, "lo", &lo)) return debug_reply_error(id, "missing lo");
  if (!json_get_hex(line, "hi", &hi)) return debug_reply_error(id, "missing hi");
  const int slot = s_mmio_rtrace_range_count++;
  s_mmio_rtrace_ranges[slot] = {lo & 0x1FFFFFFFu, hi & 0x1FFFFFFFu};
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slot\":%d,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", id, slot,
                        s_mmio_rtrace_ranges[slot].lo, s_mmio_rtrace_ranges[slot].hi);
}

void cmd_rtrace_ranges(int id, const char*) {
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%d,\"ranges\":[", id, s_mmio_rtrace_range_count);
  for (int i = 0; i < s_mmio_rtrace_range_count; ++i) {
    if (i) debug_server_send_line(",");
    debug_server_send_fmt("{\"slot\":%d,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", i, s_mmio_rtrace_ranges[i].lo,
                          s_mmio_rtrace_ranges[i].hi);
  }
  debug_server_send_line("]}");
}

void cmd_rtrace_stats(int id, const char*) {
  const uint64_t total = s_mmio_rtrace_seq;
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"total\":%llu,\"capacity\":%u,\"oldest_seq\":%llu,\"newest_seq\":%llu,\"ranges\":%d}", id,
      ull(total), kIoRing, ull(total < kIoRing ? 0 : total - kIoRing), ull(total ? total - 1 : 0),
      s_mmio_rtrace_range_count);
}

void cmd_probe_trace(int id, const char* line) {
  const int count = clamp_int(json_get_int(line, "count", 200), 0, static_cast<int>(kProbeRing));
  const uint64_t total = s_probe_trace_seq;
  const uint64_t available = total < kProbeRing ? total : kProbeRing;
  const uint64_t n = available < static_cast<uint64_t>(count) ? available : static_cast<uint64_t>(count);
  const ProbeTraceRecord* p = s_probe_trace.peek();
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[", id, ull(total),
                        ull(available));
  for (uint64_t s = total - n, k = 0; p && s < total; ++s, ++k) {
    const ProbeTraceRecord& r = p[s & (kProbeRing - 1)];
    debug_server_send_fmt(
        "%s{\"seq\":%llu,\"pc\":\"0x%08X\",\"func\":\"0x%08X\",\"store_pc\":\"0x%08X\",\"byte_seq\":%u,\"ra\":"
        "\"0x%08X\",\"sp\":\"0x%08X\",\"v0\":\"0x%08X\",\"v1\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":"
        "\"0x%08X\",\"a3\":\"0x%08X\",\"sr\":\"0x%08X\",\"epc\":\"0x%08X\",\"istat\":\"0x%08X\",\"imask\":\"0x%08X\","
        "\"frame\":%u,\"in_exc\":%u}",
        k ? "," : "", ull(r.seq), r.pc, r.func, r.store_pc, r.byte_seq, r.ra, r.sp, r.v0, r.v1, r.a0, r.a1, r.a2, r.a3,
        r.sr, r.epc, r.istat, r.imask, r.frame, r.in_exc);
  }
  debug_server_send_line("]}\n");
}

void cmd_probe_clear(int id, const char*) {
  s_probe_trace_seq = 0;
  s_probe_trace.clear();
  debug_reply_ok(id);
}

}  // namespace

const DebugCommand g_debug_probe_commands[] = {
    {"pc_probe_arm", cmd_pc_probe_arm},
    {"pc_probe_dump", cmd_pc_probe_dump},
    {"pc_probe_clear", cmd_pc_probe_clear},
    {"mmio_dump", cmd_mmio_dump},
    {"mmio_clear", cmd_mmio_clear},
    {"rtrace_arm", cmd_rtrace_arm},
    {"rtrace_dump", cmd_rtrace_dump},
    {"rtrace_clear", cmd_rtrace_clear},
    {"rtrace_ranges", cmd_rtrace_ranges},
    {"rtrace_stats", cmd_rtrace_stats},
    {"probe_trace", cmd_probe_trace},
    {"probe_clear", cmd_probe_clear},
    {nullptr, nullptr},
};

void pc_probe_parse_list(const char* text) {
  uint32_t values[kProbeListMax];
  const int n = debug_parse_probe_list(text, values, kProbeListMax);
  for (int i = 0; i < n; ++i) probe_add(values[i]);
}

int debug_pc_probe_count(void) { return s_pc_probe_n; }
uint32_t debug_pc_probe_pc(int slot) { return slot >= 0 && slot < s_pc_probe_n ? s_pc_probe[slot].pc : 0; }

void debug_probe_start(void) {
  // PC probes from the environment: a preset (unless empty or beginning with
  // "0") and/or a list; the table starts afresh with a sample limit of 48.
  const std::string& tq = psx_switches().tq_intro_probe;
  const std::string& list = psx_switches().pc_probe;
  const bool preset = !tq.empty() && tq[0] != '0';
  if (preset || !list.empty()) {
    probes_reset();
    s_pc_probe_sample_max = 48;
    if (preset) add_preset(static_cast<int>(strtoll(tq.c_str(), nullptr, 0)));
    if (!list.empty()) pc_probe_parse_list(list.c_str());
    if (s_pc_probe_n > 0) {
      s_pc_probe_armed = 1;
      printf("tessarin: pc_probe armed (%d pcs)\n", s_pc_probe_n);
      fflush(stdout);
    }
  }
  s_mmio_rtrace_ranges[0] = {0x1F801800u, 0x1F801804u};
  s_mmio_rtrace_ranges[1] = {0x1F801070u, 0x1F801078u};
  s_mmio_rtrace_range_count = 2;
  s_mmio_trace_seq = s_mmio_rtrace_seq = 0;
  s_mmio_trace_head = s_mmio_rtrace_head = 0;
}

// The I/O access hooks sit on every register access and record nothing.
void debug_server_trace_mmio_read(uint32_t, uint32_t, uint32_t) {}
void debug_server_trace_mmio_write(uint32_t, uint32_t, uint32_t) {}

void debug_mmio_trace_append(IoTraceRecord r) {
  IoTraceRecord* p = s_mmio_trace.get();
  if (!p) return;
  r.seq = s_mmio_trace_seq++;
  p[s_mmio_trace_head] = r;
  s_mmio_trace_head = (s_mmio_trace_head + 1) & (kIoRing - 1);
}

void debug_mmio_rtrace_append(IoTraceRecord r) {
  IoTraceRecord* p = s_mmio_rtrace.get();
  if (!p) return;
  r.seq = s_mmio_rtrace_seq++;
  p[s_mmio_rtrace_head] = r;
  s_mmio_rtrace_head = (s_mmio_rtrace_head + 1) & (kIoRing - 1);
}

void debug_probe_trace_append(ProbeTraceRecord r) {
  ProbeTraceRecord* p = s_probe_trace.get();
  if (!p) return;
  r.seq = s_probe_trace_seq++;
  p[r.seq & (kProbeRing - 1)] = r;
}
