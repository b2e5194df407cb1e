// Parity, device-trace and event-ring commands over the rings of the
// diagnostics layer: copy, filter and format; the event dump file goes below
// the debug output folder only.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "debug/debug_server.h"
#include "debug/debug_server_internal.h"
#include "debug/debug_trace_util.h"
#include "state/device_trace.h"
#include "state/event_ring.h"
#include "state/parity_trace.h"

namespace {

struct FreeDeleter {
  void operator()(void* p) const { free(p); }
};

unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

void cmd_parity_ctl(int id, const char* line) {
  if (json_get_int(line, "reset", 0) != 0) parity_trace_reset();
  const int arm = json_get_int(line, "arm", -1);
  if (arm == 0 || arm == 1) parity_trace_arm(arm);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":%d,\"frozen\":%d,\"total\":%llu}\n", id,
                        parity_trace_is_armed(), parity_trace_is_frozen(), ull(parity_trace_total()));
}

void words(TextBuf& t, const char* key, const uint32_t* w, bool hex) {
  t.add(",\"%s\":[", key);
  for (int i = 0; i < 6; ++i) t.add(hex ? "%s\"0x%08X\"" : "%s%u", i ? "," : "", w[i]);
  t.add("]");
}

bool same_run(const ParityTraceRecord& a, const ParityTraceRecord& b) {
  return a.kind == b.kind && a.watched_epc == b.watched_epc && a.watched_state == b.watched_state &&
         memcmp(a.watch_value, b.watch_value, sizeof a.watch_value) == 0;
}

void cmd_parity_dump(int id, const char* line) {
  const int count = clamp_int(json_get_int(line, "count", PARITY_TRACE_SIZE), 1, PARITY_TRACE_SIZE);
  const bool transitions = json_get_int(line, "transitions", 0) != 0;
  std::unique_ptr<ParityTraceRecord[], FreeDeleter> recs(
      static_cast<ParityTraceRecord*>(malloc(sizeof(ParityTraceRecord) * static_cast<size_t>(count))));
  TextBuf t;
  if (!recs || !t.alloc(12582912)) return debug_reply_error(id, "oom");
  const int n = parity_trace_get(recs.get(), count);
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"armed\":%d,\"frozen\":%d,\"count\":%d,\"entries\":[", id,
        ull(parity_trace_total()), parity_trace_is_armed(), parity_trace_is_frozen(), n);
  int emitted = 0;
  for (int i = 0; i < n && t.len() <= 0xBFF800; ++i) {
    int reps = 1;
    if (transitions)
      while (recs[i].kind == 0 && i + 1 < n && same_run(recs[i], recs[i + 1])) {
        ++i;
        ++reps;
      }
    const ParityTraceRecord& r = recs[i];
    t.add("%s{\"seq\":%llu,\"frame\":%u,\"cycle\":%llu,\"reps\":%d,\"kind\":\"%s\",\"cur_tcb\":\"0x%08X\",\"pc\":"
          "\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\",\"epc\":\"0x%08X\",\"state\":\"0x%08X\",\"target\":\"0x%08X\"",
          emitted ? "," : "", ull(r.seq), r.frame, ull(r.cycle), reps, parity_kind_str(r.kind), r.current_tcb, r.pc,
          r.ra, r.sp, r.watched_epc, r.watched_state, r.detail);
    words(t, "w", r.watch_value, true);
    words(t, "wwpc", r.watch_writer_pc, true);
    t.add(",\"wwcy\":[");
    for (int k = 0; k < 6; ++k) t.add("%s%llu", k ? "," : "", ull(r.watch_write_cycle[k]));
    t.add("]");
    words(t, "wwf", r.watch_write_frame, false);
    words(t, "wwt", r.watch_write_tcb, true);
    t.add("}");
    ++emitted;
  }
  t.add("],\"emitted\":%d}\n", emitted);
  debug_server_send_line(t.str());
}

void cmd_devtrace_ctl(int id, const char* line) {
  if (json_get_int(line, "reset", 0) != 0) device_trace_reset();
  const int arm = json_get_int(line, "arm", -1);
  if (arm == 0 || arm == 1) device_trace_arm(arm);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":%d,\"total\":%llu}\n", id, device_trace_is_armed(),
                        ull(device_trace_total()));
}

void cmd_devtrace_dump(int id, const char* line) {
  const int count = clamp_int(json_get_int(line, "count", 65536), 1, DEVICE_TRACE_SIZE);
  uint64_t cyc_lo = 0, cyc_hi = ~0ull;
  key_num64(line, "cyc_lo", &cyc_lo);
  key_num64(line, "cyc_hi", &cyc_hi);
  const int src = json_get_int(line, "src", -1);
  std::unique_ptr<DeviceTraceRecord[], FreeDeleter> recs(
      static_cast<DeviceTraceRecord*>(malloc(sizeof(DeviceTraceRecord) * static_cast<size_t>(count))));
  TextBuf t;
  if (!recs || !t.alloc(12582912)) return debug_reply_error(id, "oom");
  const int n = device_trace_get(recs.get(), count);
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"armed\":%d,\"count\":%d,\"events\":[", id, ull(device_trace_total()),
        device_trace_is_armed(), n);
  int emitted = 0;
  for (int i = 0; i < n && t.len() <= 0xBFFF00; ++i) {
    const DeviceTraceRecord& r = recs[i];
    if (r.cycle < cyc_lo || r.cycle >= cyc_hi || (src >= 0 && r.source != static_cast<uint32_t>(src))) continue;
    t.add("%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"srcn\":%u,\"src\":\"%s\",\"detail\":%u}", emitted ? "," : "",
          ull(r.seq), ull(r.cycle), r.frame, r.source, device_source_str(r.source), r.detail);
    ++emitted;
  }
  t.add("],\"emitted\":%d}\n", emitted);
  debug_server_send_line(t.str());
}

// The dump goes below the debug output folder (never an arbitrary path), and
// the reply names it escaped.
void cmd_event_ring_dump(int id, const char* line) {
  char name[256];
  if (!json_get_str(line, "path", name, sizeof name)) snprintf(name, sizeof name, "event_ring.json");
  std::filesystem::path path;
  if (!debug_output_path(name, &path)) return debug_reply_error(id, "path refused");
  const int n = event_ring_dump_file(path.string().c_str());
  if (n < 0) return debug_reply_error(id, "event_ring file open failed");
  char esc[kJsonEscapeCapacity];
  json_escape_string(esc, name);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"file\":\"%s\",\"entries\":%d}\n", id, esc, n);
}

void cmd_event_ring_tail(int id, const char* line) {
  const int n = clamp_int(json_get_int(line, "n", 64), 1, 4000);
  const size_t size = (static_cast<size_t>(n) + 2) * 256;
  std::unique_ptr<char[], FreeDeleter> buf(static_cast<char*>(malloc(size)));
  if (!buf) return debug_reply_error(id, "alloc failed");
  int len = event_ring_dump_json(buf.get(), static_cast<int>(size), n);
  if (len < 0) len = 0;
  if (static_cast<size_t>(len) >= size) len = static_cast<int>(size) - 1;
  buf[static_cast<size_t>(len)] = '\0';
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"ring\":%s}", id, buf.get());
}

void cmd_event_ring_clear(int id, const char*) {
  event_ring_clear();
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"cleared\":true}\n", id);
}

void cmd_chain_trace(int id, const char*) {
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[]}", id);
}

}  // namespace

const DebugCommand g_debug_ring_commands[] = {
    {"parity_dump", cmd_parity_dump},
    {"parity_ctl", cmd_parity_ctl},
    {"devtrace_dump", cmd_devtrace_dump},
    {"devtrace_ctl", cmd_devtrace_ctl},
    {"event_ring_dump", cmd_event_ring_dump},
    {"event_ring_tail", cmd_event_ring_tail},
    {"event_ring_clear", cmd_event_ring_clear},
    {"chain_trace", cmd_chain_trace},
    {nullptr, nullptr},
};
