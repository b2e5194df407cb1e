// Dirty-RAM and interpreter-log commands: the interpreter's counters, per-PC
// table and page bitmaps, the last unsupported instruction, the three
// one-record logs with their dump files, the one-shot break and the gate.
#include <cstdio>
#include <cstring>
#include <string>

#include "debug/debug_dirty.h"
#include "debug/debug_server.h"
#include "debug/debug_server_internal.h"
#include "debug/debug_trace_util.h"
#include "debug/debug_watch.h"
#include "platform/fs.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/interp_probes.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/interpreter.h"

namespace {

DirtyFlowLog g_dirty_ram_flow_log;
uint64_t g_dirty_ram_flow_log_seq = 0;
DirtyBlockLog g_dirty_ram_block_log;
uint64_t g_dirty_ram_block_log_seq = 0;
uint32_t g_insn_gate_lo = 0, g_insn_gate_hi = 0;

int s_dirty_break_active = 0;
uint32_t s_dirty_break_lo = 0, s_dirty_break_hi = 0;
uint64_t s_dirty_break_hits = 0;
uint32_t s_dirty_break_target = 0, s_dirty_break_ra = 0, s_dirty_break_a0 = 0, s_dirty_break_a1 = 0,
         s_dirty_break_a2 = 0, s_dirty_break_a3 = 0, s_dirty_break_sp = 0, s_dirty_break_frame = 0;

unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

void cmd_dirty_ram_stats(int id, const char*) {
  TextBuf t;
  if (!t.alloc(32768)) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"blocks_run\":%llu,\"insns_run\":%llu,\"aborts\":%llu,\"guard_yields\":%llu,"
        "\"native_handoffs\":%llu,\"dirty_bitmap\":\"0x%08X\",\"per_pc\":[",
        id, ull(g_dirty_ram_blocks_run), ull(g_dirty_ram_insns_run), ull(g_dirty_ram_aborts),
        ull(g_dirty_ram_guard_yields), ull(g_dirty_ram_native_handoffs), dirty_ram_get_bitmap());
  int listed = 0;
  if (const DirtyRamPcSlot* table = g_dirty_ram_pc_table) {
    for (uint32_t i = 0; i < DIRTY_RAM_PC_TABLE_SLOTS && t.len() <= 30719; ++i) {
      const DirtyRamPcSlot& s = table[i];
      if (s.pc == 0 || s.dispatches == 0) continue;
      t.add("%s{\"pc\":\"0x%08X\",\"hits\":%llu,\"insns\":%llu,\"entries\":%llu}", listed++ ? "," : "", s.pc,
            ull(s.dispatches), ull(s.insns), ull(s.unchained));
    }
  }
  t.add("],\"dirty_bitmap_words\":[");
  const uint32_t words = dirty_ram_get_bitmap_word_count();
  for (uint32_t i = 0; i < words && t.len() <= 32703; ++i)
    t.add("%s\"0x%08X\"", i ? "," : "", dirty_ram_get_bitmap_word(i));
  uint64_t mismatches = 0;
  TextMismatchStats m{};
  dirty_ram_text_exact_mismatch_stats(&mismatches, &m);
  t.add("],\"text_native_blocked\":%llu,\"text_diverged_pages\":%u,\"text_exact_mismatches\":%llu,"
        "\"text_exact_last_range\":\"0x%08X\",\"text_exact_last_len\":%u,\"text_exact_last_mismatch\":\"0x%08X\","
        "\"text_exact_last_live\":%u,\"text_exact_last_ref\":%u,\"text_modified_bitmap_words\":[",
        ull(dirty_ram_text_native_blocked()), dirty_ram_text_diverged_pages(), ull(mismatches), m.range_lo,
        m.range_len, m.mismatch_addr, m.live, m.ref);
  for (uint32_t i = 0; i < 16 && t.len() < 32704; ++i)
    t.add("%s\"0x%08X\"", i ? "," : "", dirty_ram_text_modified_bitmap_word(i));
  t.add("],\"text_diverged_bitmap_words\":[");
  for (uint32_t i = 0; i < 16 && t.len() < 32704; ++i)
    t.add("%s\"0x%08X\"", i ? "," : "", dirty_ram_text_diverged_bitmap_word(i));
  t.add("]}\n");
  debug_server_send_line(t.str());
}

void cmd_dirty_ram_unsupported(int id, const char*) {
  char reason[kJsonEscapeCapacity];
  json_escape_string(reason, g_dirty_ram_last_unsupported_reason ? g_dirty_ram_last_unsupported_reason : "");
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"aborts\":%llu,\"midblock\":%llu,\"entry\":\"0x%08X\",\"entry_ra\":\"0x%08X\","
      "\"entry_sp\":\"0x%08X\",\"entry_insns\":%llu,\"last_pc\":\"0x%08X\",\"last_insn\":\"0x%08X\",\"reason\":\"%s\"}\n",
      id, ull(g_dirty_ram_aborts), ull(g_dirty_ram_unsupported_midblock), g_dirty_ram_last_unsupported_entry,
      g_dirty_ram_last_unsupported_entry_ra, g_dirty_ram_last_unsupported_entry_sp,
      ull(g_dirty_ram_last_unsupported_insns), g_dirty_ram_last_unsupported_pc, g_dirty_ram_last_unsupported_insn,
      reason);
}

void hex_range(const char* line, const char* lo_key, const char* hi_key, uint32_t* lo, uint32_t* hi) {
  *lo = 0;
  *hi = 0xFFFFFFFFu;
  json_get_hex(line, lo_key, lo);
  json_get_hex(line, hi_key, hi);
}

void cmd_dirty_block_log(int id, const char* line) {
  uint32_t lo, hi;
  hex_range(line, "target_lo", "target_hi", &lo, &hi);
  TextBuf t;
  if (!t.alloc(4194304)) return debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"oom\"}\n", id);
  const uint64_t total = g_dirty_ram_block_log_seq;
  const DirtyBlockLog& r = g_dirty_ram_block_log;
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%d,\"target_lo\":\"0x%08X\",\"target_hi\":\"0x%08X\","
        "\"entries\":[",
        id, ull(total), total != 0, lo, hi);
  const bool listed = total != 0 && r.target >= lo && r.target < hi;
  if (listed)
    t.add("{\"seq\":%llu,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\","
          "\"a3\":\"0x%08X\",\"sp\":\"0x%08X\",\"t0\":\"0x%08X\",\"t1\":\"0x%08X\",\"t2\":\"0x%08X\",\"frame\":%u}",
          ull(r.seq), r.target, r.ra, r.a0, r.a1, r.a2, r.a3, r.sp, r.t0, r.t1, r.t2, r.frame);
  t.add("],\"emitted\":%d}\n", listed ? 1 : 0);
  debug_server_send_line(t.str());
}

void cmd_dirty_flow_log(int id, const char* line) {
  uint32_t lo, hi;
  hex_range(line, "target_lo", "target_hi", &lo, &hi);
  TextBuf t;
  if (!t.alloc(2097152)) return debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"oom\"}\n", id);
  const uint64_t total = g_dirty_ram_flow_log_seq;
  const DirtyFlowLog& r = g_dirty_ram_flow_log;
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%d,\"target_lo\":\"0x%08X\",\"target_hi\":\"0x%08X\","
        "\"entries\":[",
        id, ull(total), total != 0, lo, hi);
  const bool listed = total != 0 && r.target >= lo && r.target < hi;
  if (listed)
    t.add("{\"seq\":%llu,\"pc\":\"0x%08X\",\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\","
          "\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"sp\":\"0x%08X\",\"frame\":%u}",
          ull(r.seq), r.pc, r.target, r.ra, r.a0, r.a1, r.a2, r.a3, r.sp, r.frame);
  t.add("],\"emitted\":%d}\n", listed ? 1 : 0);
  debug_server_send_line(t.str());
}

// The instruction log as this core keeps it: pc, target, frame and the
// transferred code byte; the register words are not recorded and read 0.
struct InsnView {
  uint64_t seq;
  uint32_t w[24];  // pc, insn, next_pc, target, before_s0, after_s0, sp, ra, v0 .. k1, tcb, task words
  uint32_t frame;
  uint8_t transferred;
};
InsnView insn_view() {
  const InsnLogEntry& e = g_dirty_ram_insn_log[0];
  InsnView v{};
  v.seq = e.seq;
  v.w[0] = e.a;
  v.w[3] = e.b;
  v.frame = e.frame;
  v.transferred = static_cast<uint8_t>(e.kind);
  return v;
}
constexpr const char* kInsnKeys[24] = {"pc", "insn", "next_pc", "target", "before_s0", "after_s0", "sp", "ra",
                                       "v0", "v1",   "a0",      "a1",     "a2",        "a3",       "t0", "t1",
                                       "t2", "at",   "k0",      "k1",     "current_tcb", "task_ptr", "task_mode",
                                       "task_submode"};

void cmd_dirty_insn_log(int id, const char* line) {
  uint32_t lo, hi;
  hex_range(line, "pc_lo", "pc_hi", &lo, &hi);
  const int changed_only = json_get_int(line, "changed_only", 0) != 0;
  TextBuf t;
  if (!t.alloc(16777216)) return debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"oom\"}\n", id);
  const uint64_t total = g_dirty_ram_insn_log_seq;
  const InsnView v = insn_view();
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%d,\"pc_lo\":\"0x%08X\",\"pc_hi\":\"0x%08X\","
        "\"changed_only\":%d,\"entries\":[",
        id, ull(total), total != 0, lo, hi, changed_only);
  const bool listed = total != 0 && v.w[0] >= lo && v.w[0] < hi && (!changed_only || v.w[4] != v.w[5]);
  if (listed) {
    t.add("{\"seq\":%llu", ull(v.seq));
    for (int i = 0; i < 24; ++i) t.add(",\"%s\":\"0x%08X\"", kInsnKeys[i], v.w[i]);
    t.add(",\"frame\":%u,\"transferred\":%u}", v.frame, v.transferred);
  }
  t.add("],\"emitted\":%d}\n", listed ? 1 : 0);
  debug_server_send_line(t.str());
}

// The dump files go below the debug output folder only, written whole or not
// at all, and the reply names them escaped.
void dump_file(int id, const char* line, const char* fallback, const std::string& body, int entries) {
  char name[512];
  if (!json_get_str(line, "path", name, sizeof name)) snprintf(name, sizeof name, "%s", fallback);
  std::filesystem::path path;
  if (!debug_output_path(name, &path)) return debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"path refused\"}\n", id);
  if (!platform_atomic_replace(path, body, false))
    return debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"open failed\"}\n", id);
  char esc[kJsonEscapeCapacity];
  json_escape_string(esc, name);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"file\":\"%s\",\"entries\":%d}\n", id, esc, entries);
}

void cmd_dirty_insn_dump_file(int id, const char* line) {
  std::string body = "[";
  int entries = 0;
  if (g_dirty_ram_insn_log_seq != 0) {
    const InsnView v = insn_view();
    char rec[1536];
    int n = snprintf(rec, sizeof rec, "{\"seq\":%llu", ull(v.seq));
    for (int i = 0; i < 17; ++i) n += snprintf(rec + n, sizeof rec - n, ",\"%s\":\"0x%08X\"", kInsnKeys[i], v.w[i]);
    snprintf(rec + n, sizeof rec - n, ",\"frame\":%u,\"transferred\":%u}", v.frame, v.transferred);
    body += rec;
    entries = 1;
  }
  body += "]\n";
  dump_file(id, line, "dirty_insn_log.json", body, entries);
}

// The block log's record as one object (no heap: the freeze exporter uses it).
void block_object(char* rec, size_t size, bool with_t2) {
  const DirtyBlockLog& r = g_dirty_ram_block_log;
  if (with_t2)
    snprintf(rec, size,
             "{\"seq\":%llu,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":"
             "\"0x%08X\",\"a3\":\"0x%08X\",\"t0\":\"0x%08X\",\"t1\":\"0x%08X\",\"t2\":\"0x%08X\",\"sp\":\"0x%08X\","
             "\"frame\":%u}",
             ull(r.seq), r.target, r.ra, r.a0, r.a1, r.a2, r.a3, r.t0, r.t1, r.t2, r.sp, r.frame);
  else
    snprintf(rec, size,
             "{\"seq\":%llu,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":"
             "\"0x%08X\",\"a3\":\"0x%08X\",\"t0\":\"0x%08X\",\"t1\":\"0x%08X\",\"sp\":\"0x%08X\",\"frame\":%u}",
             ull(r.seq), r.target, r.ra, r.a0, r.a1, r.a2, r.a3, r.t0, r.t1, r.sp, r.frame);
}

void cmd_dirty_block_dump_file(int id, const char* line) {
  const bool any = g_dirty_ram_block_log_seq != 0;
  char rec[768] = "";
  if (any) block_object(rec, sizeof rec, true);
  dump_file(id, line, "dirty_block_log.json", std::string("[") + rec + "]\n", any ? 1 : 0);
}

void cmd_dirty_break_range(int id, const char* line) {
  uint32_t lo = 0, hi = 0;
  if (!json_get_hex(line, "lo", &lo)) return debug_reply_error(id, "missing lo");
  if (!json_get_hex(line, "hi", &hi)) return debug_reply_error(id, "missing hi");
  if (lo >= hi) return debug_reply_error(id, "invalid range");
  s_dirty_break_lo = lo;
  s_dirty_break_hi = hi;
  s_dirty_break_target = s_dirty_break_ra = s_dirty_break_a0 = s_dirty_break_a1 = 0;
  s_dirty_break_a2 = s_dirty_break_a3 = s_dirty_break_sp = s_dirty_break_frame = 0;
  s_dirty_break_active = 1;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"active\":true,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", id, lo, hi);
}

void cmd_dirty_break_clear(int id, const char*) {
  s_dirty_break_active = 0;
  debug_reply_ok(id);
}

void cmd_dirty_break_state(int id, const char*) {
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"active\":%s,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"hits\":%llu,\"target\":\"0x%08X\","
      "\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"sp\":\"0x%08X\","
      "\"frame\":%u,\"paused\":false}",
      id, s_dirty_break_active ? "true" : "false", s_dirty_break_lo, s_dirty_break_hi, ull(s_dirty_break_hits),
      s_dirty_break_target, s_dirty_break_ra, s_dirty_break_a0, s_dirty_break_a1, s_dirty_break_a2, s_dirty_break_a3,
      s_dirty_break_sp, s_dirty_break_frame);
}

void cmd_dirty_insn_gate(int id, const char* line) {
  json_get_hex(line, "lo", &g_insn_gate_lo);
  json_get_hex(line, "hi", &g_insn_gate_hi);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"gate_lo\":\"0x%08X\",\"gate_hi\":\"0x%08X\"}\n", id, g_insn_gate_lo,
                        g_insn_gate_hi);
}

}  // namespace

const DebugCommand g_debug_dirty_commands[] = {
    {"dirty_ram_stats", cmd_dirty_ram_stats},
    {"dirty_ram_unsupported", cmd_dirty_ram_unsupported},
    {"dirty_block_log", cmd_dirty_block_log},
    {"dirty_flow_log", cmd_dirty_flow_log},
    {"dirty_insn_log", cmd_dirty_insn_log},
    {"dirty_insn_dump_file", cmd_dirty_insn_dump_file},
    {"dirty_block_dump_file", cmd_dirty_block_dump_file},
    {"dirty_break_range", cmd_dirty_break_range},
    {"dirty_break_clear", cmd_dirty_break_clear},
    {"dirty_break_state", cmd_dirty_break_state},
    {"dirty_insn_gate", cmd_dirty_insn_gate},
    {nullptr, nullptr},
};

int debug_server_dirty_break_maybe_pause(uint32_t pc, const CPUState* ctx) {
  debug_cyc_watch_step(pc);
  if (s_dirty_break_active != 1 || pc < s_dirty_break_lo || pc >= s_dirty_break_hi) return 0;
  ++s_dirty_break_hits;
  s_dirty_break_active = 0;
  s_dirty_break_target = pc;
  s_dirty_break_ra = ctx ? ctx->gpr[31] : 0;
  s_dirty_break_a0 = ctx ? ctx->gpr[4] : 0;
  s_dirty_break_a1 = ctx ? ctx->gpr[5] : 0;
  s_dirty_break_a2 = ctx ? ctx->gpr[6] : 0;
  s_dirty_break_a3 = ctx ? ctx->gpr[7] : 0;
  s_dirty_break_sp = ctx ? ctx->gpr[29] : 0;
  s_dirty_break_frame = static_cast<uint32_t>(s_frame_count);
  return 1;
}

void debug_dirty_flow_log_put(DirtyFlowLog r) {
  r.seq = g_dirty_ram_flow_log_seq++;
  g_dirty_ram_flow_log = r;
}

void debug_dirty_block_log_put(DirtyBlockLog r) {
  r.seq = g_dirty_ram_block_log_seq++;
  g_dirty_ram_block_log = r;
}

void debug_dirty_logs_reset(void) {
  g_dirty_ram_flow_log = {};
  g_dirty_ram_block_log = {};
  g_dirty_ram_flow_log_seq = g_dirty_ram_block_log_seq = 0;
}

int debug_freeze_dump_dirty_block(int fd, uint32_t n) {
  FdOut o(fd);
  const uint64_t total = g_dirty_ram_block_log_seq;
  char rec[768];
  if (n >= 1 && total != 0 && g_dirty_ram_block_log.seq == total - 1) {
    block_object(rec, sizeof rec, false);
    o.put("[%s]", rec);
  }
  else
    o.put("[]");
  o.flush();
  return o.written();
}
