// Memory-card and event-block commands: the card images, the card
// transactions the serial port reassembles, the first sector reads, the
// guest's stores of card data, the hand-off events of the card interrupt
// workaround, and the BIOS event control block table read from guest memory.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "debug/debug_reply_text.h"
#include "debug/debug_server_internal.h"
#include "runtime/core/cpu_state.h"
#include "runtime/core/hooks.h"
#include "runtime/core/memory.h"
#include "runtime/devices/card_data_writes.h"
#include "runtime/devices/card_read_summary.h"
#include "runtime/devices/memcard.h"
#include "runtime/devices/sio.h"

namespace {

constexpr uint32_t kCardBytes = 131072;

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

const char* end_reason_name(uint8_t code) {
  static const char* const kNames[] = {"open", "success", "abort_reselect", "abort_reset",
                                       "abort_slot", "abort_bad_cmd", "abort_other"};
  return code < 7 ? kNames[code] : "unknown";
}

const char* handoff_kind_name(uint8_t kind) {
  static const char* const kNames[] = {"?",       "probe_abort",      "b7_set",
                                       "b7_clear", "tx",               "card_ack",
                                       "unstick", "select_flush_ack", "ack_deferred_istat7",
                                       "nest_irq_pulse", "b7_hold"};
  return kind <= 10 ? kNames[kind] : "?";
}

void cmd_mc_status(int id, const char*) {
  char slots[2][1400];
  for (int s = 0; s < 2; ++s) {
    char path[1024] = {0};
    uint8_t magic[2] = {0, 0};
    int present = 0, dirty = 0;
    memcard_debug_info(s, path, sizeof path, magic, &present, &dirty);
    char esc[kJsonEscapeCapacity];
    json_escape_string(esc, path);
    // Bytes outside the printable range, and the two that would need escaping
    // in a JSON string, show as '?'.
    char shown[3];
    for (int k = 0; k < 2; ++k)
      shown[k] = (magic[k] >= 32 && magic[k] <= 126 && magic[k] != '"' && magic[k] != '\\') ? static_cast<char>(magic[k])
                                                                                               : '?';
    shown[2] = '\0';
    snprintf(slots[s], sizeof slots[s],
             "{\"present\":%s,\"dirty\":%s,\"path\":\"%s\",\"magic\":\"%s\",\"magic_hex\":\"%02X%02X\"}",
             present ? "true" : "false", dirty ? "true" : "false", esc, shown, magic[0], magic[1]);
  }
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slot0\":%s,\"slot1\":%s}", id, slots[0], slots[1]);
}

void cmd_card_buffer_dump(int id, const char* line) {
  const int slot = json_get_int(line, "slot", 0);
  const uint32_t offset = static_cast<uint32_t>(json_get_int(line, "offset", 0));
  int len = json_get_int(line, "len", 256);
  if (slot != 0 && slot != 1) return debug_reply_error(id, "bad slot");
  if (offset > kCardBytes) return debug_reply_error(id, "bad offset");
  if (len <= 0) return debug_reply_error(id, "bad len");
  if (static_cast<uint32_t>(len) > kCardBytes) len = static_cast<int>(kCardBytes);
  const size_t want = static_cast<size_t>(len) < kCardBytes - offset ? static_cast<size_t>(len) : kCardBytes - offset;
  uint8_t* copy = static_cast<uint8_t*>(malloc(want ? want : 1));
  if (!copy) return debug_reply_error(id, "alloc failed");
  const size_t got = want ? memcard_debug_read_buffer(slot, offset, want, copy) : 0;
  if (got == 0) {
    free(copy);
    return debug_reply_error(id, "slot empty or read failed");
  }
  ReplyText out(got * 2 + 256);
  if (!out.ok()) {
    free(copy);
    return debug_reply_error(id, "alloc failed");
  }
  out.add("{\"id\":%d,\"ok\":true,\"slot\":%d,\"offset\":%d,\"len\":%d,\"hex\":\"", id, slot, static_cast<int>(offset),
          static_cast<int>(got));
  out.add_hex(copy, got);
  out.add("\"}");
  free(copy);
  debug_server_send_line(out.c_str());
}

// The system keeps no card trace: the answer is an empty list.
void cmd_card_trace_dump(int id, const char* line) {
  int count = json_get_int(line, "count", 200);
  if (count > 65536) count = 65536;
  char unused[32];
  const bool lo = json_get_str(line, "addr_lo", unused, sizeof unused) != nullptr;
  const bool hi = json_get_str(line, "addr_hi", unused, sizeof unused) != nullptr;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"count\":%d,\"filtered\":%d,\"entries\":[]}\n", id, count,
                        lo || hi ? 1 : 0);
}

void emit_card_txn_json(const SioCardTxn& t, bool live) {
  debug_server_send_fmt(
      "{\"txn_seq\":%u,\"slot\":%u,\"cmd\":\"0x%02X\",\"sector\":\"0x%04X\",\"bytes\":%u,\"acks\":%u,\"start_byte_seq\":%u,"
      "\"end_byte_seq\":%u,\"start_func\":\"0x%08X\",\"end_func\":\"0x%08X\",\"end_reason\":\"%s\",\"terminal_state\":%u,"
      "\"live\":%s,\"tx\":[",
      t.id, t.slot, t.cmd, static_cast<uint16_t>(t.sector), t.byte_count, t.acks, t.first_seq, t.last_seq, t.opener,
      t.closer, end_reason_name(t.close_code), t.close_state, live ? "true" : "false");
  const int n = t.byte_count < 256 ? t.byte_count : 256;
  for (int k = 0; k < n; ++k) {
    if (k) debug_server_send_fmt(",");
    debug_server_send_fmt("\"0x%02X\"", t.sent[k]);
  }
  debug_server_send_fmt("],\"rx\":[");
  for (int k = 0; k < n; ++k) {
    if (k) debug_server_send_fmt(",");
    debug_server_send_fmt("\"0x%02X\"", t.answered[k]);
  }
  debug_server_send_fmt("]}");
}

void cmd_card_txn_dump(int id, const char* line) {
  const int count = clamp(json_get_int(line, "count", 16), 1, static_cast<int>(kSioTxnCap));
  const int slot = json_get_int(line, "slot", -1);
  const SioCardTxn* ring = nullptr;
  uint32_t next = 0;
  int open = 0;
  const uint32_t closed = sio_get_card_txns(&ring, &next, &open);
  const SioCardTxn* live = sio_get_card_txn_live();
  uint32_t n = closed < kSioTxnCap ? closed : kSioTxnCap;
  if (n > static_cast<uint32_t>(count)) n = static_cast<uint32_t>(count);
  if (!ring) n = 0;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total_closed\":%u,\"open\":%s,\"slot_filter\":%d,\"count\":%u,\"entries\":[",
                        id, closed, open ? "true" : "false", slot, n);
  const uint32_t start = (next % kSioTxnCap + kSioTxnCap - n) % kSioTxnCap;
  int emitted = 0;
  for (uint32_t k = 0; k < n; ++k) {
    const SioCardTxn& t = ring[(start + k) % kSioTxnCap];
    if (slot >= 0 && t.slot != slot) continue;
    if (emitted) debug_server_send_fmt(",");
    emit_card_txn_json(t, false);
    ++emitted;
  }
  if (live && (slot < 0 || live->slot == slot)) {
    if (emitted) debug_server_send_fmt(",");
    emit_card_txn_json(*live, true);
    ++emitted;
  }
  debug_server_send_fmt("],\"emitted\":%d}\n", emitted);
}

void cmd_card_read_summary(int id, const char*) {
  const CardReadSummaryRecord* recs = nullptr;
  const uint32_t count = card_read_summary_get(&recs);
  ReplyText out(16384);
  if (!out.ok()) return debug_reply_error(id, "oom");
  out.add("{\"id\":%d,\"ok\":true,\"count\":%u,\"cap\":%d,\"entries\":[", id, count, kCardReadSummaryCap);
  for (uint32_t k = 0; recs && k < count && k < static_cast<uint32_t>(kCardReadSummaryCap) && out.size() <= 15871; ++k) {
    const CardReadSummaryRecord& r = recs[k];
    char peek[33];
    for (int b = 0; b < 16; ++b) snprintf(peek + 2 * b, 3, "%02X", r.first_bytes[b]);
    if (!out.add_reserving(
            8,
            "%s{\"seq\":%llu,\"cyc\":%llu,\"slot\":%u,\"cmd\":\"0x%02X\",\"sector\":%u,\"checksum\":\"0x%02X\",\"data_idx\":%u,"
            "\"current_func\":\"0x%08X\",\"last_store_pc\":\"0x%08X\",\"dest_ram\":\"0x%08X\",\"data_peek\":\"%s\"}",
            k ? "," : "", static_cast<unsigned long long>(r.seq), static_cast<unsigned long long>(r.cycle), r.slot, r.cmd,
            r.sector, r.checksum, r.data_idx, r.func, r.last_store_pc, r.dest, peek))
      break;
  }
  out.add("]}");
  debug_server_send_fmt("%s", out.c_str());
}

void cmd_card_read_summary_reset(int id, const char*) {
  card_read_summary_reset();
  debug_server_send_fmt("{\"id\":%d,\"ok\":true}\n", id);
}

void cmd_card_data_writes(int id, const char* line) {
  const int count = clamp(json_get_int(line, "count", 256), 1, static_cast<int>(kCardDataWritesCap));
  const CardDataWriteRecord* ring = nullptr;
  uint64_t seq = 0;
  uint32_t head = 0;
  const uint32_t avail = card_data_writes_get(&ring, &seq, &head);
  uint32_t n = avail < static_cast<uint32_t>(count) ? avail : static_cast<uint32_t>(count);
  if (!ring) n = 0;
  ReplyText out(65536);
  if (!out.ok()) return debug_reply_error(id, "oom");
  out.add("{\"id\":%d,\"ok\":true,\"total_seq\":%llu,\"avail\":%u,\"count\":%u,\"entries\":[", id,
          static_cast<unsigned long long>(seq), avail, n);
  const uint32_t start = (head % kCardDataWritesCap + kCardDataWritesCap - n) % kCardDataWritesCap;
  for (uint32_t k = 0; k < n && out.size() < 65024; ++k) {
    const CardDataWriteRecord& r = ring[(start + k) % kCardDataWritesCap];
    if (!out.add_reserving(8,
                           "%s{\"seq\":%llu,\"cyc\":%llu,\"addr\":\"0x%08X\",\"value\":\"0x%08X\",\"width\":%u,\"mc_state\":%u,"
                           "\"mc_idx\":%u,\"slot\":%u,\"store_pc\":\"0x%08X\",\"func\":\"0x%08X\"}",
                           k ? "," : "", static_cast<unsigned long long>(r.seq), static_cast<unsigned long long>(r.cycle),
                           r.addr, r.value, r.size, r.mc_state, r.data_idx, r.slot, r.last_store_pc, r.func))
      break;
  }
  out.add("]}");
  debug_server_send_fmt("%s", out.c_str());
}

void cmd_card_data_writes_reset(int id, const char*) {
  card_data_writes_reset();
  debug_server_send_fmt("{\"id\":%d,\"ok\":true}\n", id);
}

void cmd_card_handoff(int id, const char* line) {
  const int count = json_get_int(line, "count", 64);
  const SioCardHandoff* ring = nullptr;
  int next = 0, total = 0;
  sio_get_card_handoff(&ring, &next, &total);
  const int cap = sio_card_handoff_cap() > 0 && sio_card_handoff_cap() <= kSioHandoffCap ? sio_card_handoff_cap()
                                                                                         : kSioHandoffCap;
  int n = count < cap ? count : cap;
  if (n > total) n = total;
  if (n < 0 || !ring) n = 0;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":%d,\"total\":%d,\"count\":%d,\"entries\":[", id,
                        sio_card_handoff_armed(), total, n);
  const int wi = ((next % cap) + cap) % cap;
  for (int k = 0; k < n; ++k) {
    const SioCardHandoff& r = ring[(wi + cap - n + k) % cap];
    if (k) debug_server_send_fmt(",");
    debug_server_send_fmt(
        "{\"kind\":\"%s\",\"byte\":\"0x%02X\",\"imask\":\"0x%03X\",\"pc\":\"0x%08X\",\"func\":\"0x%08X\",\"a6c10\":\"0x%08X\","
        "\"b4e30\":\"0x%08X\",\"b4e38\":\"0x%08X\",\"cyc\":%llu}",
        handoff_kind_name(r.kind), r.value, r.imask & 0x7FFu, r.last_store_pc, r.func, r.w1, r.w2, r.w3,
        static_cast<unsigned long long>(r.cycle));
  }
  debug_server_send_fmt("]}\n");
}

// Nothing records card-manager events: the list is always empty.
void cmd_card_mgr_trace(int id, const char* line) {
  json_get_int(line, "count", 256);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"oldest\":0,\"entries\":[]}", id);
}

void cmd_card_mgr_clear(int id, const char*) { debug_reply_ok(id); }

uint32_t guest_u32(uint32_t addr) {
  uint32_t v = 0;
  for (int k = 0; k < 4; ++k) v |= (psx_read_byte(addr + static_cast<uint32_t>(k)) & 0xFFu) << (8 * k);
  return v;
}

void cmd_evcb_snapshot(int id, const char*) {
  const CPUState* cpu = debug_cpu_ptr;
  if (!cpu) return debug_reply_error(id, "no cpu ptr");
  const uint32_t base = guest_u32(0x120);
  const uint32_t size = guest_u32(0x124);
  const uint32_t count = size > 923 ? 32 : size / 28;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"snapshot\":", id);
  debug_server_send_fmt(
      "{\"seq\":18446744073709551615,\"fn_entry_seq\":18446744073709551615,\"tag\":\"entry\",\"evcb_base\":\"0x%08X\","
      "\"evcb_total_bytes\":%u,\"entry_count\":%u,\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"v0\":\"0x%08X\",\"counter_7514\":%u,"
      "\"flag_755A\":\"0x%08X\",\"flag_75C0\":\"0x%08X\",\"frame\":%u,\"entries\":[",
      base, size, count, cpu->gpr[4], cpu->gpr[5], cpu->gpr[2], guest_u32(0x7514), psx_read_byte(0x755A) & 0xFFu,
      guest_u32(0x75C0), static_cast<uint32_t>(s_frame_count));
  // Blocks are read from physical RAM; one that would end beyond it is not.
  uint32_t words[32][5] = {};
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = (base & 0x1FFFFFu) + 28u * i;
    if (at + 28u > 0x200000u) break;
    for (int w = 0; w < 5; ++w) words[i][w] = guest_u32(at + 4u * static_cast<uint32_t>(w));
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (i) debug_server_send_fmt(",");
    debug_server_send_fmt(
        "{\"i\":%u,\"class\":\"0x%08X\",\"status\":\"0x%08X\",\"spec\":\"0x%08X\",\"mode\":\"0x%08X\",\"fhandler\":\"0x%08X\"}",
        i, words[i][0], words[i][1], words[i][2], words[i][3], words[i][4]);
  }
  debug_server_send_fmt("]}");
  debug_server_send_fmt("}\n");
}

// Nothing takes event-block snapshots during a run: the walk ring is empty.
void cmd_evcb_walk_dump(int id, const char* line) {
  const int count = clamp(json_get_int(line, "count", 8), 1, 4096);
  (void)count;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"entry_count\":0,\"exit_count\":0,\"shown\":0,\"snapshots\":[",
                        id);
  debug_server_send_fmt("]}\n");
}

void cmd_evcb_walk_stats(int id, const char*) {
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"total\":0,\"entry_count\":0,\"exit_count\":0,\"unwound_count\":0,\"pending_active\":0,"
      "\"ring_cap\":4096,\"max_entries\":32}\n",
      id);
}

}  // namespace

const DebugCommand g_debug_card_commands[] = {
    {"mc_status", cmd_mc_status},
    {"card_buffer_dump", cmd_card_buffer_dump},
    {"card_trace_dump", cmd_card_trace_dump},
    {"card_txn_dump", cmd_card_txn_dump},
    {"card_read_summary", cmd_card_read_summary},
    {"card_read_summary_reset", cmd_card_read_summary_reset},
    {"card_data_writes", cmd_card_data_writes},
    {"card_data_writes_reset", cmd_card_data_writes_reset},
    {"card_handoff", cmd_card_handoff},
    {"card_mgr_trace", cmd_card_mgr_trace},
    {"card_mgr_clear", cmd_card_mgr_clear},
    {"evcb_snapshot", cmd_evcb_snapshot},
    {"evcb_walk_dump", cmd_evcb_walk_dump},
    {"evcb_walk_stats", cmd_evcb_walk_stats},
    {nullptr, nullptr},
};
