// Instruction freeze and freeze checks: the interpreter's instruction-log
// freeze, the freeze target and its snapshot, the capture frame, and the
// one-reply liveness summary with a histogram of recently entered functions.
#include <cstdio>
#include <cstring>

#include "debug/debug_server.h"
#include "debug/debug_server_internal.h"
#include "debug/debug_trace_rings.h"
#include "debug/debug_trace_util.h"
#include "runtime/core/fntrace.h"
#include "runtime/core/interp_probes.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/interpreter.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/precise_slice.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/traps.h"
#include "runtime/devices/sio.h"

namespace {

constexpr const char* kRegNames[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                       "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                       "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};

// The freeze target and its snapshot: stored and reported; nothing in this
// build acts on the target or fills the snapshot.
uint32_t g_insn_freeze_on_target = 0;
int g_freeze_snap_valid = 0;
uint32_t g_freeze_snap_pc = 0, g_freeze_snap_insn = 0, g_freeze_snap_tcb = 0;
uint32_t g_freeze_snap_gpr[32];
uint32_t g_capture_freeze_frame = 0;

unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

void cmd_insn_freeze(int id, const char* line) {
  uint32_t addr = 0;
  if (json_get_hex(line, "addr", &addr)) g_insn_freeze_addr = addr & 0x1FFFFFFFu;
  g_insn_freeze_nth = static_cast<uint32_t>(json_get_int(line, "nth", 1));
  g_insn_freeze_count = 0;
  g_insn_log_frozen = 0;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"freeze_addr\":\"0x%08X\",\"nth\":%u}\n", id, g_insn_freeze_addr,
                        g_insn_freeze_nth);
}

void cmd_insn_freeze_status(int id, const char*) {
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"freeze_addr\":\"0x%08X\",\"nth\":%u,\"count\":%u,\"frozen\":%d,\"insn_log_seq\":%llu}\n",
      id, g_insn_freeze_addr, g_insn_freeze_nth, g_insn_freeze_count, g_insn_log_frozen,
      ull(g_dirty_ram_insn_log_seq));
}

void cmd_insn_freeze_target(int id, const char* line) {
  json_get_hex(line, "target", &g_insn_freeze_on_target);
  g_insn_log_frozen = 0;
  g_freeze_snap_valid = 0;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"freeze_on_target\":\"0x%08X\"}\n", id, g_insn_freeze_on_target);
}

void cmd_insn_freeze_snapshot(int id, const char*) {
  TextBuf t;
  if (!t.alloc(2048)) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"valid\":%d,\"pc\":\"0x%08X\",\"insn\":\"0x%08X\",\"tcb\":\"0x%08X\",\"target\":"
        "\"0x%08X\",\"regs\":{",
        id, g_freeze_snap_valid, g_freeze_snap_pc, g_freeze_snap_insn, g_freeze_snap_tcb, g_insn_freeze_on_target);
  for (int i = 0; i < 32; ++i) t.add("%s\"%s\":\"0x%08X\"", i ? "," : "", kRegNames[i], g_freeze_snap_gpr[i]);
  t.add("}}\n");
  debug_server_send_line(t.str());
}

void cmd_capture_freeze(int id, const char* line) {
  const int frame = json_get_int(line, "frame", -1);
  if (frame >= 0) g_capture_freeze_frame = static_cast<uint32_t>(frame);
  const uint32_t cur = static_cast<uint32_t>(s_frame_count);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"freeze_frame\":%u,\"cur_frame\":%u,\"frozen\":%d}", id,
                        g_capture_freeze_frame, cur, g_capture_freeze_frame != 0 && g_capture_freeze_frame <= cur);
}

struct HistEntry {
  uint32_t func, count;
};

void cmd_freeze_check(int id, const char* line) {
  const int window = clamp_int(json_get_int(line, "window", 256), 1, 65536);
  HistEntry hist[16];
  int used = 0;
  uint32_t fmin = 0, fmax = 0;
  uint64_t recent = 0;
  const uint64_t total = debug_fn_entry_total();
  uint32_t probe;
  if (total != 0 && debug_fn_entry_func_at(0, &probe)) {
    const uint64_t start = static_cast<uint64_t>(window) < total ? total - window : 0;
    fmin = 0xFFFFFFFFu;
    for (uint64_t n = start; n < total; ++n) {
      uint32_t f = 0;
      debug_fn_entry_func_at(n, &f);
      if (f < fmin) fmin = f;
      if (f > fmax) fmax = f;
      int at = -1;
      for (int i = 0; i < used && at < 0; ++i)
        if (hist[i].func == f) at = i;
      if (at >= 0) {
        ++hist[at].count;
      } else if (used < 16) {
        hist[used++] = {f, 1};
      } else {
        int low = 0;
        for (int i = 1; i < 16; ++i)
          if (hist[i].count < hist[low].count) low = i;
        if (hist[low].count <= 1) hist[low] = {f, 1};
      }
    }
    recent = total - start;
    // Highest count first; equal counts keep their order.
    for (int i = 1; i < used; ++i)
      for (int j = i; j > 0 && hist[j].count > hist[j - 1].count; --j) {
        HistEntry tmp = hist[j];
        hist[j] = hist[j - 1];
        hist[j - 1] = tmp;
      }
  }
  uint64_t checks = 0, entries = 0, blocks = 0;
  uint32_t dispatch_count = 0, in_exc = 0, cooldown = 0;
  psx_get_freeze_diag(&checks, &dispatch_count, &in_exc, &cooldown, &entries, &blocks);
  int32_t sio_pending = 0, sio_countdown = 0, sio_card = 0;
  uint16_t sio_stat = 0, sio_ctrl = 0;
  sio_get_freeze_diag(&sio_pending, &sio_countdown, &sio_stat, &sio_ctrl, &sio_card);
  const uint32_t sio_irq_total = sio_get_irq_ring(nullptr, nullptr);
  TextBuf t;
  if (!t.alloc(8192)) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"current_func\":\"0x%08X\",\"last_store_pc\":\"0x%08X\",\"total_checks\":%llu,"
        "\"dispatch_count\":%u,\"in_exception\":%u,\"post_exception_cooldown\":%u,\"exception_entries\":%llu,"
        "\"exception_reentry_blocks\":%llu,\"sio_irq_pending\":%d,\"sio_irq_countdown\":%d,\"sio_stat\":\"0x%04X\","
        "\"sio_ctrl\":\"0x%04X\",\"sio_card_active\":%d,\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\",",
        id, g_debug_current_func_addr, g_debug_last_store_pc, ull(checks), dispatch_count, in_exc, cooldown,
        ull(entries), ull(blocks), sio_pending, sio_countdown, sio_stat, sio_ctrl, sio_card ? 1 : 0,
        static_cast<uint32_t>(i_stat), static_cast<uint32_t>(i_mask));
  // The core keeps no asynchronous exception-return resume PC and never
  // counts its setting: both read 0.
  t.add("\"async_rfe_resume_pc\":\"0x%08X\",\"dirty_safe_resume_pc\":\"0x%08X\",\"async_rfe_set\":%llu,"
        "\"async_rfe_fire\":%llu,\"reach_dirty\":%llu,\"reach_traps\":%llu,\"reach_async\":\"0x%08X\","
        "\"dirty_ram_blocks\":%llu,\"dirty_ram_insns\":%llu,\"dirty_ram_aborts\":%llu,\"dirty_ram_guard_yields\":%llu,"
        "\"slice_fired\":%llu,\"slice_irq_taken\":%llu,\"slice_block\":\"0x%08X\",\"slice_first_pc\":\"0x%08X\","
        "\"slice_first_insn\":\"0x%08X\",\"slice_committed\":\"0x%08X\",\"slice_istat\":\"0x%08X\",\"slice_imask\":"
        "\"0x%08X\",\"slice_sr\":\"0x%08X\",\"slice_entry_deliverable\":%d,",
        0u, g_dirty_safe_resume_pc, 0ull, ull(g_async_rfe_fire_count), ull(g_sentinel_reach_dirty),
        ull(g_sentinel_reach_traps), g_sentinel_reach_async, ull(g_dirty_ram_blocks_run), ull(g_dirty_ram_insns_run),
        ull(g_dirty_ram_aborts), ull(g_dirty_ram_guard_yields), ull(g_slice_fired), ull(g_slice_irq_taken),
        g_slice_last_block, g_slice_last_first_pc, g_slice_last_first_insn, g_slice_last_committed,
        g_slice_last_istat, g_slice_last_imask, g_slice_last_sr, g_slice_entry_deliverable);
  t.add("\"fn_entry_total\":%llu,\"sio_irq_total\":%u,\"sio_byte_seq\":%u,\"mc_max_state\":%u,\"mc_aborts\":%u,"
        "\"mc_read_done\":%u,\"tx_writes\":%u,\"psx_cycle_count\":%llu,\"frame_count\":%llu,\"paused\":0,"
        "\"step_count\":0,\"run_to\":0,\"client_connected\":%d,\"window\":%d,\"recent_func_min\":\"0x%08X\","
        "\"recent_func_max\":\"0x%08X\",\"recent_total\":%llu,\"pczero_count\":%llu,\"pczero_addr\":\"0x%08X\","
        "\"pczero_ra\":\"0x%08X\",\"pczero_in_exc\":%u,\"pczero_async_rfe\":\"0x%08X\",\"pczero_dirty_safe\":"
        "\"0x%08X\",\"nestgate_depth\":%llu,\"nestgate_rfepend\":%llu,\"nestgate_escreason\":%llu,"
        "\"nestgate_iec\":%llu,\"hist\":[",
        ull(total), sio_irq_total, sio_get_seq(), sio_get_mc_max_state(), sio_get_mc_abort_count(),
        sio_get_mc_read_done(), sio_get_tx_writes(), ull(psx_get_cycle_count()), ull(s_frame_count),
        debug_server_is_connected(), window, fmin, fmax, ull(recent), ull(g_pczero_count), g_pczero_addr,
        g_pczero_ra, g_pczero_in_exc, g_pczero_async_rfe, g_pczero_dirty_safe, ull(g_nestgate_depth),
        ull(g_nestgate_rfepend), ull(g_nestgate_escreason), ull(g_nestgate_iec));
  for (int i = 0; i < used && t.len() <= 8127; ++i)
    t.add("%s{\"func\":\"0x%08X\",\"count\":%u}", i ? "," : "", hist[i].func, hist[i].count);
  t.add("]}");
  debug_server_send_line(t.str());
}

}  // namespace

const DebugCommand g_debug_freeze_commands[] = {
    {"insn_freeze", cmd_insn_freeze},
    {"insn_freeze_status", cmd_insn_freeze_status},
    {"insn_freeze_target", cmd_insn_freeze_target},
    {"insn_freeze_snapshot", cmd_insn_freeze_snapshot},
    {"capture_freeze", cmd_capture_freeze},
    {"freeze_check", cmd_freeze_check},
    {nullptr, nullptr},
};
