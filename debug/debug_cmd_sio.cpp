// Serial-port (SIO0) commands: registers and protocol counters, the per-byte
// trace, the ACK-interrupt ring, the ACK arm audit, and the server's own ring
// of control-register writes. The rings are the device's; their sizes are
// the device's capacities.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "debug/debug_server_internal.h"
#include "runtime/devices/sio.h"

namespace {

// A control-register write as the server would keep it. The ring would be
// allocated when something armed the trace; nothing does (the serial port's
// write path calls no hook), so it stays absent and its commands list nothing.
struct SioCtrlRegRecord {
  uint64_t seq;
  uint32_t pc, func, value, byte_seq, cpu_pc, ra, sp, v0, v1, a0, a1, a2, a3, sr, epc, istat, imask;
  uint8_t width, in_exc, ctr;
};
constexpr uint64_t kCtrlRegCap = 65536;
SioCtrlRegRecord* s_sio_ctrl_reg_trace = nullptr;
uint64_t s_sio_ctrl_reg_trace_seq = 0;

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

const char* source_name(uint8_t src) { return src == 1 ? "card" : src == 2 ? "pad" : "unknown"; }

// The window [lo, hi] around a byte number: `after` negative keeps the number
// itself as the top, `before` negative counts as 0.
void window(uint32_t seq, int before, int after, uint32_t* lo, uint32_t* hi) {
  const uint32_t b = before < 0 ? 0u : static_cast<uint32_t>(before);
  *lo = b < seq ? seq - b : 0u;
  *hi = after < 0 ? seq : seq + static_cast<uint32_t>(after);
  if (*hi < seq) *hi = UINT32_MAX;
}

void send_trace_entry(const SioTraceRecord& r) {
  debug_server_send_fmt(
      "{\"seq\":%u,\"tx\":\"0x%02X\",\"rx\":\"0x%02X\",\"mc_pre\":%d,\"mc_post\":%d,\"dev_pre\":%d,\"dev_post\":%d,"
      "\"ctrl\":\"0x%04X\",\"func\":\"0x%08X\",\"abort\":%d,\"irq_cd\":%d,\"in_exc\":%d,\"ctr\":%d,\"sr\":\"0x%08X\","
      "\"slot0\":%d,\"slot1\":%d}",
      r.seq, r.sent, r.answer, r.mc_state_before, r.mc_state_after, r.device_before, r.device_after,
      r.ctrl, r.func, r.abort_flag, r.countdown, r.in_exception, r.guest_7514, r.sr, r.slot0_state, r.slot1_state);
}

void send_irq_entry(const SioIrqRecord& r) {
  debug_server_send_fmt(
      "{\"seq\":%u,\"src\":\"%s\",\"slot\":%u,\"delay\":%u,\"byte_seq\":%u,\"mc_state\":%u,\"active_device\":%u,"
      "\"ctrl\":\"0x%04X\",\"func\":\"0x%08X\",\"counter_7514\":%u,\"i_stat_before\":\"0x%08X\",\"i_stat_after\":\"0x%08X\"}",
      r.seq, source_name(r.source), r.slot, r.delay, r.byte_seq, r.mc_state, r.device, r.ctrl & 0xFFFFu, r.func,
      r.guest_7514, r.istat_before, r.istat_after);
}

void send_ctrl_reg_entry(const SioCtrlRegRecord& r) {
  debug_server_send_fmt(
      ",{\"seq\":%llu,\"pc\":\"0x%08X\",\"func\":\"0x%08X\",\"value\":\"0x%08X\",\"byte_seq\":%u,\"cpu_pc\":\"0x%08X\","
      "\"ra\":\"0x%08X\",\"sp\":\"0x%08X\",\"v0\":\"0x%08X\",\"v1\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\","
      "\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"sr\":\"0x%08X\",\"epc\":\"0x%08X\",\"istat\":\"0x%08X\",\"imask\":\"0x%08X\","
      "\"width\":%u,\"in_exc\":%u,\"ctr\":%u}",
      static_cast<unsigned long long>(r.seq), r.pc, r.func, r.value, r.byte_seq, r.cpu_pc, r.ra, r.sp, r.v0, r.v1, r.a0,
      r.a1, r.a2, r.a3, r.sr, r.epc, r.istat, r.imask, r.width, r.in_exc, r.ctr);
}

void cmd_sio_state(int id, const char*) {
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"sio_stat\":\"0x%04X\",\"sio_ctrl\":\"0x%04X\",\"sio_rx\":\"0x%02X\",\"pad_buttons\":\"0x%04X\","
      "\"mc_probes\":%d,\"mc_acks\":%d,\"mc_cmds\":%d,\"mc_reads\":%d,\"mc_read_done\":%d,\"mc_last_caller\":\"0x%08X\","
      "\"mc_aborts\":%d,\"mc_abort_state\":%d,\"mc_abort_ctrl\":\"0x%04X\",\"mc_max_state\":%d,\"tx_writes\":%d,"
      "\"tx_gated\":%d,\"last_ctrl_on_tx\":\"0x%04X\"}",
      id, sio_peek_stat(), sio_peek_ctrl(), sio_peek_rx_data(), sio_get_pad_buttons() & 0xFFFFu,
      static_cast<int>(sio_get_mc_probe_count()), static_cast<int>(sio_get_mc_ack_count()),
      static_cast<int>(sio_get_mc_cmd_count()), static_cast<int>(sio_get_mc_read_count()),
      static_cast<int>(sio_get_mc_read_done()), sio_get_mc_last_caller(), static_cast<int>(sio_get_mc_abort_count()),
      static_cast<int>(sio_get_mc_abort_state()), sio_get_mc_abort_ctrl() & 0xFFFFu,
      static_cast<int>(sio_get_mc_max_state()), static_cast<int>(sio_get_tx_writes()),
      static_cast<int>(sio_get_tx_gated()), sio_get_last_ctrl_on_tx());
}

void cmd_sio_arm_audit(int id, const char*) {
  uint32_t a[21] = {};
  sio_get_card_arm_audit(a);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"countdown_after_last_card\":%d,\"by_device\":{", id,
                        static_cast<int>(sio_get_card_arm_countdown_after()));
  static const char* const kNames[3] = {"card", "pad", "none"};
  for (int d = 0; d < 3; ++d) {
    const uint32_t* o = a + 7 * d;
    if (d) debug_server_send_fmt(",");
    debug_server_send_fmt(
        "\"%s\":{\"tx_total\":%u,\"armed\":%u,\"no_ack\":%u,\"no_ackirqen\":%u,\"ctrl_last\":\"0x%04X\","
        "\"stat_pre_last\":\"0x%04X\",\"stat_post_last\":\"0x%04X\"}",
        kNames[d], o[0], o[1], o[2], o[3], o[4] & 0xFFFFu, o[5] & 0xFFFFu, o[6] & 0xFFFFu);
  }
  debug_server_send_fmt("}}\n");
}

// The device keeps no burst statistics: every figure is 0.
void cmd_sio_burst_stats(int id, const char*) {
  uint8_t raw[kSioBurstStatsBytes];
  sio_get_burst_stats(raw);
  uint64_t v[9];
  memcpy(v, raw, sizeof v);
  const char* reason = v[8] == 1 ? "idle" : v[8] == 2 ? "mode_clear" : v[8] == 3 ? "capped" : "n/a";
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"calls\":%llu,\"iters_total\":%llu,\"iter_max\":%llu,\"break_idle\":%llu,"
      "\"break_mode_clear\":%llu,\"break_capped\":%llu,\"fires_in_burst\":%llu,\"last_iters\":%llu,"
      "\"last_break_reason\":\"%s\"}\n",
      id, static_cast<unsigned long long>(v[0]), static_cast<unsigned long long>(v[1]),
      static_cast<unsigned long long>(v[2]), static_cast<unsigned long long>(v[3]),
      static_cast<unsigned long long>(v[4]), static_cast<unsigned long long>(v[5]),
      static_cast<unsigned long long>(v[6]), static_cast<unsigned long long>(v[7]), reason);
}

void cmd_sio_trace(int id, const char* line) {
  const int count = clamp(json_get_int(line, "count", 64), 1, static_cast<int>(kSioTraceCap));
  const SioTraceRecord* ring = nullptr;
  uint32_t next = 0;
  const uint32_t total = sio_get_trace(&ring, &next);
  uint32_t n = total < kSioTraceCap ? total : kSioTraceCap;
  if (n > static_cast<uint32_t>(count)) n = static_cast<uint32_t>(count);
  if (!ring) n = 0;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"count\":%u,\"entries\":[", id, total, n);
  const uint32_t start = (next % kSioTraceCap + kSioTraceCap - n) % kSioTraceCap;
  for (uint32_t k = 0; k < n; ++k) {
    if (k) debug_server_send_fmt(",");
    send_trace_entry(ring[(start + k) % kSioTraceCap]);
  }
  debug_server_send_fmt("]}\n");
}

void cmd_sio_trace_window(int id, const char* line) {
  const int seq = json_get_int(line, "seq", -1);
  if (seq < 0) return debug_reply_error(id, "missing seq");
  const int before = json_get_int(line, "before", 8);
  const int after = json_get_int(line, "after", 16);
  const SioTraceRecord* ring = nullptr;
  uint32_t next = 0;
  const uint32_t total = sio_get_trace(&ring, &next);
  const uint32_t oldest = total >= kSioTraceCap ? total - kSioTraceCap : 0;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"oldest\":%u,\"seq\":%d,\"entries\":[", id, total, oldest,
                        seq);
  int emitted = 0;
  if (total > 0 && ring) {
    uint32_t lo, hi;
    window(static_cast<uint32_t>(seq), before, after, &lo, &hi);
    if (hi >= total) hi = total - 1;
    if (lo < oldest) lo = oldest;
    for (uint64_t n = lo; n <= hi; ++n) {
      const SioTraceRecord& r = ring[n % kSioTraceCap];
      if (r.seq != n) continue;
      if (emitted) debug_server_send_fmt(",");
      send_trace_entry(r);
      ++emitted;
    }
  }
  debug_server_send_fmt("],\"emitted\":%d}\n", emitted);
}

void cmd_sio_pc_trace(int id, const char* line) {
  char unused[32];
  json_get_str(line, "addr_lo", unused, sizeof unused);
  json_get_str(line, "addr_hi", unused, sizeof unused);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[", id);
  debug_server_send_fmt("]}\n");
}

void cmd_sio_pc_window(int id, const char* line) {
  const int seq = json_get_int(line, "byte_seq", -1);
  char unused[32];
  json_get_str(line, "addr_lo", unused, sizeof unused);
  json_get_str(line, "addr_hi", unused, sizeof unused);
  if (seq < 0) return debug_reply_error(id, "missing byte_seq");
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"byte_seq\":%d,\"entries\":[", id, seq);
  debug_server_send_fmt("],\"emitted\":0}\n");
}

void cmd_sio_ctrl_reg_trace(int id, const char* line) {
  int count = json_get_int(line, "count", 200);
  count = clamp(count, 0, static_cast<int>(kCtrlRegCap));
  const uint64_t total = s_sio_ctrl_reg_trace ? s_sio_ctrl_reg_trace_seq : 0;
  const uint64_t available = total < kCtrlRegCap ? total : kCtrlRegCap;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[", id,
                        static_cast<unsigned long long>(total), static_cast<unsigned long long>(available));
  const uint64_t n = available < static_cast<uint64_t>(count) ? available : static_cast<uint64_t>(count);
  for (uint64_t k = total - n; k < total; ++k) send_ctrl_reg_entry(s_sio_ctrl_reg_trace[k % kCtrlRegCap]);
  debug_server_send_fmt("]}\n");
}

void cmd_sio_ctrl_reg_window(int id, const char* line) {
  const int seq = json_get_int(line, "byte_seq", -1);
  if (seq < 0) return debug_reply_error(id, "missing byte_seq");
  const int before = json_get_int(line, "before", 8);
  const int after = json_get_int(line, "after", 16);
  const uint64_t total = s_sio_ctrl_reg_trace ? s_sio_ctrl_reg_trace_seq : 0;
  const uint64_t available = total < kCtrlRegCap ? total : kCtrlRegCap;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"byte_seq\":%d,\"entries\":[", id,
                        static_cast<unsigned long long>(total), static_cast<unsigned long long>(available), seq);
  uint32_t lo, hi;
  window(static_cast<uint32_t>(seq), before, after, &lo, &hi);
  int emitted = 0;
  for (uint64_t k = total - available; k < total; ++k) {
    const SioCtrlRegRecord& r = s_sio_ctrl_reg_trace[k % kCtrlRegCap];
    if (r.byte_seq < lo || r.byte_seq > hi) continue;
    send_ctrl_reg_entry(r);
    ++emitted;
  }
  debug_server_send_fmt("],\"emitted\":%d}\n", emitted);
}

void cmd_sio_ctrl_reg_clear(int id, const char*) {
  if (s_sio_ctrl_reg_trace) memset(s_sio_ctrl_reg_trace, 0, sizeof(SioCtrlRegRecord) * kCtrlRegCap);
  s_sio_ctrl_reg_trace_seq = 0;
  debug_reply_ok(id);
}

void cmd_sio_irq_dump(int id, const char* line) {
  const int count = clamp(json_get_int(line, "count", 64), 1, static_cast<int>(kSioIrqCap));
  const int src = json_get_int(line, "src", -1);
  const SioIrqRecord* ring = nullptr;
  uint32_t next = 0;
  const uint32_t total = sio_get_irq_ring(&ring, &next);
  uint32_t n = total < kSioIrqCap ? total : kSioIrqCap;
  if (n > static_cast<uint32_t>(count)) n = static_cast<uint32_t>(count);
  if (!ring) n = 0;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"shown\":%u,\"src_filter\":%d,\"entries\":[", id, total, n,
                        src);
  const uint32_t start = (next % kSioIrqCap + kSioIrqCap - n) % kSioIrqCap;
  int emitted = 0;
  for (uint32_t k = 0; k < n; ++k) {
    const SioIrqRecord& r = ring[(start + k) % kSioIrqCap];
    if (src >= 0 && r.source != src) continue;
    if (emitted) debug_server_send_fmt(",");
    send_irq_entry(r);
    ++emitted;
  }
  debug_server_send_fmt("],\"emitted\":%d}\n", emitted);
}

void cmd_sio_irq_window(int id, const char* line) {
  const int seq = json_get_int(line, "byte_seq", -1);
  const int before = json_get_int(line, "before", 8);
  const int after = json_get_int(line, "after", 16);
  const int src = json_get_int(line, "src", -1);
  if (seq < 0) return debug_reply_error(id, "missing byte_seq");
  const SioIrqRecord* ring = nullptr;
  uint32_t next = 0;
  const uint32_t total = sio_get_irq_ring(&ring, &next);
  const uint32_t available = !ring ? 0u : total < kSioIrqCap ? total : kSioIrqCap;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"available\":%u,\"byte_seq\":%d,\"src_filter\":%d,\"entries\":[",
                        id, total, available, seq, src);
  uint32_t lo, hi;
  window(static_cast<uint32_t>(seq), before, after, &lo, &hi);
  int emitted = 0;
  for (uint32_t k = 0; k < available; ++k) {
    const SioIrqRecord& r = ring[(total - available + k) % kSioIrqCap];
    if (r.byte_seq < lo || r.byte_seq > hi || (src >= 0 && r.source != src)) continue;
    if (emitted) debug_server_send_fmt(",");
    send_irq_entry(r);
    ++emitted;
  }
  debug_server_send_fmt("],\"emitted\":%d}\n", emitted);
}

}  // namespace

const DebugCommand g_debug_sio_commands[] = {
    {"sio_state", cmd_sio_state},
    {"sio_arm_audit", cmd_sio_arm_audit},
    {"sio_burst_stats", cmd_sio_burst_stats},
    {"sio_trace", cmd_sio_trace},
    {"sio_trace_window", cmd_sio_trace_window},
    {"sio_pc_trace", cmd_sio_pc_trace},
    {"sio_pc_window", cmd_sio_pc_window},
    {"sio_ctrl_reg_trace", cmd_sio_ctrl_reg_trace},
    {"sio_ctrl_reg_window", cmd_sio_ctrl_reg_window},
    {"sio_ctrl_reg_clear", cmd_sio_ctrl_reg_clear},
    {"sio_irq_dump", cmd_sio_irq_dump},
    {"sio_irq_window", cmd_sio_irq_window},
    {nullptr, nullptr},
};
