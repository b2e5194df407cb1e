// The watchdog reads the emulation thread's counters, CPU context and guest
// memory without locks, in the functions named hb_* below: relaxed loads, and
// those reads only, are what the ThreadSanitizer suppressions in
// scripts/tsan.supp cover. Dumps are assembled in a fixed buffer and written
// with system calls, since a fatal dump may be written in signal context.
#include "state/freeze_heartbeat.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/crash_host.h"
#include "platform/fs.h"
#include "platform/stack_sampler.h"
#include "runtime/core/hooks.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/interpreter.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/scheduler.h"
#include "runtime/core/timers.h"
#include "runtime/devices/sio.h"
#include "state/crash_trace.h"
#include "state/diag_text.h"
#include "state/freeze_dump_policy.h"
#include "state/state_debug_view.h"
#include "state/state_frontend_view.h"

namespace {

using diag::put_hex;
using diag::put_hex32;
using diag::put_i64;
using diag::put_u64;
using diag::relaxed;

constexpr int kRing = 64;
constexpr uint32_t kAutomaticDumpLimit = 2;

// Everything one round reads of the emulation.
struct Gathered {
  HeartbeatSample s;
  uint32_t i_mask;
  uint64_t total_checks, exc_entries;
  uint32_t dispatch_count, in_exc, cooldown_left;
  int32_t sio_irq_pending, sio_irq_countdown, sio_card_active;
  uint32_t mc_max, tx_writes;
  uint64_t dirty_blocks, dirty_gap, dirty_pumps;
  uint16_t t1_target;
  uint32_t t1_mode;
  uint32_t bail_site_ra, bail_wild_pc, bail_site_sp, bail_guest_sp, bail_unique;
  uint64_t bail_count;
  uint32_t tcp_drops;
  uint32_t present_slow;
  int present_vsync_disabled;
};

char s_backend[32] = "psx-runtime";
std::atomic<int> s_started{0};
std::thread s_thread;
std::mutex s_stop_mutex;
std::condition_variable s_stop_cv;
bool s_stop = false;
uint32_t s_last_wedge_kind = 0;
std::atomic<int> s_dump_in_progress{0};
std::atomic<uint32_t> s_dump_sequence{0};
std::atomic<int> s_fatal_dumped{0};
std::atomic<int> s_held{0};  // the host holds the emulation on purpose (a menu)
FreezeDumpPolicy s_dump_policy{};
HeartbeatSample s_ring[kRing];
int s_ring_head = 0, s_ring_count = 0;
char s_heartbeat_text[64 * 1024];
char s_cpu_text[6144];
char s_dump_buf[64 * 1024];
char s_heartbeat_path[512];
char s_dump_dir[512];

void refresh_paths() {
  const std::string hb = platform_report_path("psx_freeze_heartbeat.json").string();
  SafeText t = safe_text(s_heartbeat_path, sizeof s_heartbeat_path);
  safe_put(t, hb.c_str());
  const std::string dir = platform_report_path("psx_freeze_heartbeat.json").parent_path().string();
  SafeText d = safe_text(s_dump_dir, sizeof s_dump_dir);
  safe_put(d, dir.c_str());
}

// ---- reads of the emulation (another thread, or a crash) ------------------------

__attribute__((noinline)) void hb_gather(Gathered* g) {
  std::memset(g, 0, sizeof *g);
  HeartbeatSample& s = g->s;
  s.frame = relaxed(s_frame_count);
  s.cyc = psx_get_cycle_count();
  psx_get_freeze_diag(&g->total_checks, &g->dispatch_count, &g->in_exc, &g->cooldown_left, &g->exc_entries,
                      &s.exc_re);
  s.dirty_insns = relaxed(g_dirty_ram_insns_run);
  s.cur_fn = relaxed(g_debug_current_func_addr);
  s.store_pc = relaxed(g_debug_last_store_pc);
  s.i_stat = PSX_LOAD(i_stat);
  g->i_mask = PSX_LOAD(i_mask);
  sio_get_freeze_diag(&g->sio_irq_pending, &g->sio_irq_countdown, &s.sio_stat, &s.sio_ctrl, &g->sio_card_active);
  s.in_exc = uint8_t(g->in_exc);
  g->mc_max = sio_get_mc_max_state();
  s.mc_max = uint8_t(g->mc_max);
  g->tx_writes = sio_get_tx_writes();
  s.wall = int64_t(time(nullptr));
  g_state_debug_view.debug_tcp_counters(&s.tcp_ms, &g->tcp_drops);
  timers_get_debug(1, &s.t1_count, &g->t1_target, &g->t1_mode, &s.t1_irq_fired);
  g->dirty_blocks = relaxed(g_dirty_ram_blocks_run);
  g->dirty_gap = relaxed(g_dirty_pump_max_gap_insns);
  g->dirty_pumps = relaxed(g_dirty_pump_count);
  psx_bail_ledger_top(&g->bail_site_ra, &g->bail_wild_pc, &g->bail_site_sp, &g->bail_guest_sp, &g->bail_count,
                      &g->bail_unique);
  g_state_frontend_view.present_slow_counters(&g->present_slow, &g->present_vsync_disabled);
}

// The CPU section of the heartbeat and the dumps: the "cpu" object on one
// line, the scratchpad as hex, and four memory peeks.
__attribute__((noinline)) size_t hb_format_cpu_scratchpad(char* buf, size_t size) {
  SafeText t = safe_text(buf, size);
  CPUState* cpu = debug_cpu_ptr;
  CPUState zero{};
  const CPUState& c = cpu ? *cpu : zero;
  auto word = [](const uint32_t& w) { return relaxed(const_cast<uint32_t&>(w)); };
  const uint32_t sr = word(c.cop0[PSX_COP0_SR]);
  put_hex32(t, "  \"cpu\":{\"pc\":", word(c.pc), "");
  put_hex32(t, ",\"hi\":", word(c.hi), "");
  put_hex32(t, ",\"lo\":", word(c.lo), "");
  put_hex32(t, ",\"sr\":", sr, "");
  put_hex32(t, ",\"cause\":", word(c.cop0[PSX_COP0_CAUSE]), "");
  put_hex32(t, ",\"epc\":", word(c.cop0[PSX_COP0_EPC]), "");
  put_u64(t, ",\"iec\":", sr & 1u, "");
  put_u64(t, ",\"im2\":", (sr >> 10) & 1u, ",\"gpr\":[");
  for (int i = 0; i < 32; ++i) put_hex32(t, i ? "," : "", word(c.gpr[i]), "");
  safe_put(t, "]},\n  \"scratchpad\":\"");
  if (const uint8_t* spad = memory_get_scratchpad_ptr())
    for (int i = 0; i < 1024; ++i)
      if (!safe_put_hex(t, relaxed(const_cast<uint8_t&>(spad[i])), 2, false)) break;
  safe_put(t, "\",\n  \"ram_peeks\":{\"ra\":");
  const uint32_t ra = word(c.gpr[31]) & ~3u, s0 = word(c.gpr[16]) & ~3u;
  diag::put_peek(t, ra > 31 ? ra - 32 : ra, 64);
  safe_put(t, ",\"s0\":");
  diag::put_peek(t, s0 > 15 ? s0 - 16 : s0, 48);
  safe_put(t, ",\"jal_target\":");
  uint32_t target = 0;
  if (diag::jal_target(ra, false, &target)) diag::put_peek(t, target, 64);
  else safe_put(t, "{\"addr\":\"0x00000000\",\"len\":0,\"hex\":\"\"}");
  safe_put(t, ",\"overlay_80165000\":");
  diag::put_peek(t, 0x80165000u, 64);
  safe_put(t, "}");
  return t.len;
}

// ---- formatting ------------------------------------------------------------------

void put_ring_line(SafeText& t, const HeartbeatSample& s) {
  put_i64(t, "    {\"wall\":", s.wall, "");
  put_u64(t, ",\"frame\":", s.frame, "");
  put_u64(t, ",\"cyc\":", s.cyc, "");
  put_u64(t, ",\"exc_re\":", s.exc_re, "");
  put_u64(t, ",\"dirty_insns\":", s.dirty_insns, "");
  put_hex32(t, ",\"cur_fn\":", s.cur_fn, "");
  put_hex32(t, ",\"store_pc\":", s.store_pc, "");
  put_hex32(t, ",\"i_stat\":", s.i_stat, "");
  put_hex(t, ",\"sio_stat\":", s.sio_stat, 4, "");
  put_hex(t, ",\"sio_ctrl\":", s.sio_ctrl, 4, "");
  put_u64(t, ",\"in_exc\":", s.in_exc, "");
  put_u64(t, ",\"mc_max\":", s.mc_max, "");
  put_u64(t, ",\"t1_count\":", s.t1_count, "");
  put_u64(t, ",\"t1_irq_fired\":", s.t1_irq_fired, "");
  put_u64(t, ",\"tcp_ms\":", s.tcp_ms, "}");
}

// Stored samples, oldest first.
template <typename Visit>
void each_sample(Visit visit) {
  const int first = s_ring_count < kRing ? 0 : s_ring_head;
  for (int i = 0; i < s_ring_count; ++i) visit(s_ring[(first + i) % kRing], i + 1 == s_ring_count);
}

void put_common_head(SafeText& t, const Gathered& g) {
  safe_put(t, "{\n  \"backend\":\"");
  safe_put(t, s_backend);
  put_i64(t, "\",\n  \"wall_clock_epoch\":", g.s.wall, ",\n");
  put_u64(t, "  \"frame_count\":", g.s.frame, ",\n");
  put_u64(t, "  \"psx_cycle_count\":", g.s.cyc, ",\n");
  put_hex32(t, "  \"current_func\":", g.s.cur_fn, ",\n");
  put_hex32(t, "  \"last_store_pc\":", g.s.store_pc, ",\n");
  put_u64(t, "  \"total_checks\":", g.total_checks, ",\n");
  put_u64(t, "  \"dispatch_count\":", g.dispatch_count, ",\n");
  put_i64(t, "  \"in_exception\":", g.in_exc, ",\n");
}

size_t format_heartbeat(const Gathered& g) {
  SafeText t = safe_text(s_heartbeat_text, sizeof s_heartbeat_text);
  put_common_head(t, g);
  put_i64(t, "  \"post_exception_cooldown\":", g.cooldown_left, ",\n");
  put_u64(t, "  \"exception_entries\":", g.exc_entries, ",\n");
  put_u64(t, "  \"exception_reentry_blocks\":", g.s.exc_re, ",\n");
  put_i64(t, "  \"sio_irq_pending\":", g.sio_irq_pending, ",\n");
  put_i64(t, "  \"sio_irq_countdown\":", g.sio_irq_countdown, ",\n");
  put_hex(t, "  \"sio_stat\":", g.s.sio_stat, 4, ",\n");
  put_hex(t, "  \"sio_ctrl\":", g.s.sio_ctrl, 4, ",\n");
  put_i64(t, "  \"sio_card_active\":", g.sio_card_active, ",\n");
  put_hex32(t, "  \"i_stat\":", g.s.i_stat, ",\n");
  put_hex32(t, "  \"i_mask\":", g.i_mask, ",\n");
  put_i64(t, "  \"mc_max_state\":", g.mc_max, ",\n");
  put_i64(t, "  \"tx_writes\":", g.tx_writes, ",\n");
  put_u64(t, "  \"dirty_ram_blocks\":", g.dirty_blocks, ",\n");
  put_u64(t, "  \"dirty_ram_insns\":", g.s.dirty_insns, ",\n");
  put_u64(t, "  \"dirty_pump_max_gap_insns\":", g.dirty_gap, ",\n");
  put_u64(t, "  \"dirty_pump_count\":", g.dirty_pumps, ",\n");
  put_u64(t, "  \"t1_count\":", g.s.t1_count, ",\n");
  put_u64(t, "  \"t1_target\":", g.t1_target, ",\n");
  put_hex(t, "  \"t1_mode\":", g.t1_mode, 4, ",\n");
  put_u64(t, "  \"t1_clock_src\":", (g.t1_mode >> 8) & 3u, ",\n");
  put_u64(t, "  \"t1_irq_on_target\":", (g.t1_mode >> 4) & 1u, ",\n");
  put_u64(t, "  \"t1_irq_fired\":", g.s.t1_irq_fired, ",\n");
  put_hex32(t, "  \"bail_top_site_ra\":", g.bail_site_ra, ",\n");
  put_hex32(t, "  \"bail_top_wild_pc\":", g.bail_wild_pc, ",\n");
  put_hex32(t, "  \"bail_top_site_sp\":", g.bail_site_sp, ",\n");
  put_hex32(t, "  \"bail_top_guest_sp\":", g.bail_guest_sp, ",\n");
  put_u64(t, "  \"bail_top_count\":", g.bail_count, ",\n");
  put_u64(t, "  \"bail_unique_keys\":", g.bail_unique, ",\n");
  put_hex32(t, "  \"bail_first_site_ra\":", relaxed(g_bail_first_site_ra), ",\n");
  put_hex32(t, "  \"bail_first_wild_pc\":", relaxed(g_bail_first_wild_pc), ",\n");
  put_u64(t, "  \"bail_first_frame\":", relaxed(g_bail_first_frame), ",\n");
  put_u64(t, "  \"bail_first_in_exc\":", relaxed(g_bail_first_in_exc), ",\n");
  put_u64(t, "  \"ra_tw_latched\":", relaxed(g_ra_tw_latched), ",\n");
  put_u64(t, "  \"ra_tw_site\":", relaxed(g_ra_tw_site), ",\n");
  put_hex32(t, "  \"ra_tw_pc\":", relaxed(g_ra_tw_pc), ",\n");
  put_hex32(t, "  \"ra_tw_prev_ra\":", relaxed(g_ra_tw_prev_ra), ",\n");
  put_u64(t, "  \"ra_tw_frame\":", relaxed(g_ra_tw_frame), ",\n");
  put_u64(t, "  \"ra_tw_in_exc\":", relaxed(g_ra_tw_in_exc), ",\n");
  put_hex32(t, "  \"ra_tw_sp\":", relaxed(g_ra_tw_sp), ",\n");
  put_u64(t, "  \"vblank_raise_count\":", PSX_LOAD(g_vblank_raise_count), ",\n");
  put_u64(t, "  \"vblank_deliver_count\":", relaxed(g_vblank_deliver_count), ",\n");
  put_u64(t, "  \"vblank_ack_count\":", PSX_LOAD(g_vblank_ack_count), ",\n");
  put_u64(t, "  \"irq_deliver_count\":", relaxed(g_irq_deliver_count), ",\n");
  put_u64(t, "  \"tcp_send_stall_ms\":", g.s.tcp_ms, ",\n");
  put_u64(t, "  \"tcp_clients_dropped\":", g.tcp_drops, ",\n");
  put_u64(t, "  \"bail_first\":", relaxed(g_psx_bail_first), ",\n");
  put_u64(t, "  \"bail_resolved\":", relaxed(g_psx_bail_resolved), ",\n");
  put_u64(t, "  \"bail_flattened\":", relaxed(g_psx_bail_flattened), ",\n");
  put_u64(t, "  \"bail_anomaly\":", relaxed(g_psx_bail_anomaly), ",\n");
  put_u64(t, "  \"automatic_freeze_dumps\":", s_dump_policy.dumps_written, ",\n");
  put_u64(t, "  \"failed_freeze_dumps\":", s_dump_policy.dumps_failed, ",\n");
  put_u64(t, "  \"suppressed_freeze_events\":", s_dump_policy.events_suppressed, ",\n");
  put_u64(t, "  \"automatic_freeze_dump_limit\":", kAutomaticDumpLimit, ",\n");
  const char* fatal = g_psx_fatal_reason;
  if (fatal) {
    safe_put(t, "  \"fatal\":\"");
    safe_put_escaped(t, fatal, 383, kSafeBlankControl);
    safe_put(t, "\",\n");
  } else {
    safe_put(t, "  \"fatal\":null,\n");
  }
  safe_put(t, "  \"ring\":[\n");
  each_sample([&](const HeartbeatSample& s, bool last) {
    put_ring_line(t, s);
    safe_put(t, last ? "\n" : ",\n");
  });
  safe_put(t, "  ]");
  if (t.cap - t.len > 64) {
    const size_t n = hb_format_cpu_scratchpad(s_cpu_text, sizeof s_cpu_text);
    safe_put(t, ",\n");
    safe_put_n(t, s_cpu_text, n);
  }
  safe_put(t, "\n}\n");
  return t.overflow ? 0 : t.len;
}

// A dump file being written: the fixed buffer is handed to the file whenever
// a piece might not fit.
struct DumpOut {
  PlatformReplaceFile file;
  SafeText t;
  void flush() {
    platform_replace_write(&file, t.buf, t.len);
    t.len = 0;
    t.buf[0] = '\0';
  }
  SafeText& room(size_t bytes) {
    if (t.len + bytes + 1 > t.cap) flush();
    return t;
  }
};

void put_walk(DumpOut& o, const PlatformStackSample& sample) {
  safe_put(o.room(8), "[");
  for (int i = 0; i < sample.count && i < 128; ++i) {
    const uintptr_t addr = sample.frames[i];
    std::string symbol, module;
    uint64_t displacement = 0;
    uintptr_t base = 0;
    const bool known = platform_symbolize(addr, &symbol, &displacement, &module, &base);
    SafeText& t = o.room(1400);
    put_i64(t, i ? ",{\"depth\":" : "{\"depth\":", i, "");
    put_hex(t, ",\"addr\":", addr, 16, "");
    if (known && !symbol.empty()) {
      safe_put(t, ",\"symbol\":\"");
      size_t n = 0;
      for (char c : symbol) {
        if (n++ == 510) break;
        safe_put_char(t, (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) ? '_' : c);
      }
      put_u64(t, "\",\"displacement\":", displacement, "");
    }
    if (known && !module.empty()) {
      safe_put(t, ",\"module\":\"");
      safe_put_escaped(t, module.c_str(), 519, kSafeDropControl);
      put_hex(t, "\",\"rva\":", addr - base, 0, "");
    }
    safe_put(t, "}");
  }
  safe_put(o.room(8), "]");
}

void freeze_dump_main_stack_json(DumpOut& o) {
  PlatformStackSample sample;
  if (platform_sampler_is_registered_thread() || !platform_sampler_take(&sample, 100)) {
    safe_put(o.room(8), "[]");
    return;
  }
  put_walk(o, sample);
}

bool acquire_dump(bool wait) {
  for (int waited = 0;; ++waited) {
    int expected = 0;
    if (s_dump_in_progress.compare_exchange_strong(expected, 1)) return true;
    if (!wait || waited >= 200) return false;
    timespec ms{0, 1000000};
    nanosleep(&ms, nullptr);
  }
}

bool freeze_dump_write(const Gathered& g, bool fatal) {
  if (!acquire_dump(fatal)) return false;
  const uint32_t sequence = s_dump_sequence.fetch_add(1);
  char name[128], path[700];
  DumpOut o{};
  o.t = safe_text(s_dump_buf, sizeof s_dump_buf);
  bool ok = freeze_dump_format_path(name, sizeof name, s_backend, g.s.wall, sequence) != 0;
  if (ok) {
    SafeText p = safe_text(path, sizeof path);
    if (s_dump_dir[0]) {
      safe_put(p, s_dump_dir);
      safe_put(p, "/");
    }
    safe_put(p, name);
    ok = !p.overflow && platform_replace_open(&o.file, path);
  }
  if (!ok) {
    s_dump_in_progress.exchange(0);
    return false;
  }
  const uint32_t kind = s_last_wedge_kind;
  SafeText& t = o.room(4096);
  put_common_head(t, g);
  put_u64(t, "  \"exception_entries\":", g.exc_entries, ",\n");
  put_u64(t, "  \"exception_reentry_blocks\":", g.s.exc_re, ",\n");
  put_hex(t, "  \"sio_stat\":", g.s.sio_stat, 4, ",\n");
  put_hex(t, "  \"sio_ctrl\":", g.s.sio_ctrl, 4, ",\n");
  put_i64(t, "  \"sio_card_active\":", g.sio_card_active, ",\n");
  put_hex32(t, "  \"i_stat\":", g.s.i_stat, ",\n");
  put_hex32(t, "  \"i_mask\":", g.i_mask, ",\n");
  put_i64(t, "  \"mc_max_state\":", g.mc_max, ",\n");
  put_i64(t, "  \"tx_writes\":", g.tx_writes, ",\n");
  put_u64(t, "  \"dirty_ram_blocks\":", g.dirty_blocks, ",\n");
  put_u64(t, "  \"dirty_ram_insns\":", g.s.dirty_insns, ",\n");
  put_u64(t, "  \"dirty_pump_max_gap_insns\":", g.dirty_gap, ",\n");
  put_u64(t, "  \"dirty_pump_count\":", g.dirty_pumps, ",\n");
  put_u64(t, "  \"tcp_send_stall_ms\":", g.s.tcp_ms, ",\n");
  put_u64(t, "  \"tcp_clients_dropped\":", g.tcp_drops, ",\n");
  put_u64(t, "  \"bail_first\":", relaxed(g_psx_bail_first), ",\n");
  put_u64(t, "  \"bail_resolved\":", relaxed(g_psx_bail_resolved), ",\n");
  put_u64(t, "  \"bail_flattened\":", relaxed(g_psx_bail_flattened), ",\n");
  put_u64(t, "  \"bail_anomaly\":", relaxed(g_psx_bail_anomaly), ",\n");
  put_u64(t, "  \"present_slow_count\":", g.present_slow, ",\n");
  put_i64(t, "  \"present_vsync_disabled\":", g.present_vsync_disabled, ",\n");
  put_u64(t, "  \"wedge_kind\":", kind, ",\n  \"wedge_kind_name\":\"");
  safe_put(t, freeze_kind_name(kind));
  safe_put(t, "\",\n  \"caps\":{\"wtrace_all\":262144,\"wtrace\":65536,\"frames\":3600,\"sio_pc\":65536,"
              "\"thread\":65536,\"restore\":65536,\"fn_entry\":65536,\"dirty_block\":262144},\n"
              "  \"heartbeat_ring\":[\n");
  each_sample([&](const HeartbeatSample& s, bool last) {
    SafeText& r = o.room(512);
    put_ring_line(r, s);
    safe_put(r, last ? "\n" : ",\n");
  });
  safe_put(o.room(8), "  ],\n");
  static const struct {
    const char* key;
    int ring, count;
  } rings[] = {{"wtrace_all", kFreezeRingWriteTraceAll, 262144}, {"wtrace", kFreezeRingWriteTrace, 65536},
               {"frame_history", kFreezeRingFrameHistory, 3600}, {"sio_pc_trace", kFreezeRingSioPc, 65536},
               {"thread_trace", kFreezeRingThreadTrace, 65536},  {"restore_trace", kFreezeRingRestoreTrace, 65536},
               {"fn_entry", kFreezeRingFnEntry, 65536},          {"dirty_block", kFreezeRingDirtyBlock, 262144}};
  for (const auto& r : rings) {
    SafeText& k = o.room(64);
    safe_put(k, "  \"");
    safe_put(k, r.key);
    safe_put(k, "\":");
    o.flush();
    if (g_state_debug_view.debug_freeze_export(r.ring, o.file.fd, r.count) <= 0) safe_put(o.room(8), "[]");
    safe_put(o.room(8), ",\n");
  }
  safe_put(o.room(32), "  \"main_stack\":");
  const bool soft = kind == kFreezeReentryStorm || kind == kFreezeSlowFrames || kind == kFreezeSpin;
  if (kind == kFreezeHard) {
    freeze_dump_main_stack_json(o);
    safe_put(o.room(64), ",\n  \"main_stack_samples\":[]");
  } else if (soft && !platform_sampler_is_registered_thread()) {
    safe_put(o.room(64), "[],\n  \"main_stack_samples\":[");
    for (int i = 0; i < 8; ++i) {
      if (i) safe_put(o.room(8), ",");
      freeze_dump_main_stack_json(o);
      timespec ms{0, 2000000};
      nanosleep(&ms, nullptr);
    }
    safe_put(o.room(8), "]");
  } else {
    safe_put(o.room(64), "[],\n  \"main_stack_samples\":[]");
  }
  safe_put(o.room(16), "\n,\n");
  const size_t n = hb_format_cpu_scratchpad(s_cpu_text, sizeof s_cpu_text);
  SafeText& c = o.room(n + 8);
  safe_put_n(c, s_cpu_text, n);
  safe_put(c, "\n}\n");
  o.flush();
  ok = platform_replace_commit(&o.file, false);
  s_dump_in_progress.exchange(0);
  return ok;
}

void heartbeat_write() {
  Gathered g;
  hb_gather(&g);
  s_ring[s_ring_head] = g.s;
  s_ring_head = (s_ring_head + 1) % kRing;
  if (s_ring_count < kRing) ++s_ring_count;
  uint32_t kind = kFreezeHealthy;
  // A held emulation makes no progress on purpose: nothing is judged while it
  // is held, and the window starts over once it runs again.
  if (s_held.load(std::memory_order_relaxed)) s_ring_count = 1;
  if (s_ring_count >= 20) {
    const HeartbeatSample& cur = s_ring[(s_ring_head + kRing - 1) % kRing];
    const HeartbeatSample& old = s_ring[(s_ring_head + kRing - 20) % kRing];
    kind = freeze_heartbeat_classify(old, cur);
  }
  if (freeze_dump_policy_observe(&s_dump_policy, kind, g_psx_fatal_reason != nullptr)) {
    s_last_wedge_kind = kind;
    freeze_dump_policy_record_result(&s_dump_policy, freeze_dump_write(g, false) ? 1 : 0);
  }
  const size_t len = format_heartbeat(g);
  if (len) platform_atomic_replace(s_heartbeat_path, s_heartbeat_text, len, false);
}

void heartbeat_thread() {
  platform_thread_crash_setup();
  std::unique_lock<std::mutex> lock(s_stop_mutex);
  while (!s_stop) {
    lock.unlock();
    heartbeat_write();
    lock.lock();
    s_stop_cv.wait_for(lock, std::chrono::milliseconds(100), [] { return s_stop; });
  }
  lock.unlock();
  platform_thread_crash_teardown();
}

}  // namespace

uint32_t freeze_heartbeat_classify(const HeartbeatSample& old, const HeartbeatSample& cur) {
  if (cur.frame < old.frame) return kFreezeHard;
  const uint64_t df = cur.frame - old.frame;
  const bool same_spot = cur.cur_fn == old.cur_fn && cur.store_pc == old.store_pc && cur.dirty_insns == old.dirty_insns;
  if (df == 0) return kFreezeHard;
  if (cur.exc_re >= old.exc_re && (cur.exc_re - old.exc_re) / df > 20000) return kFreezeReentryStorm;
  if (df < 10) return kFreezeSlowFrames;
  if (same_spot) return kFreezeSpin;
  return kFreezeHealthy;
}

void freeze_heartbeat_start(const char* name) {
  if (s_started.load()) return;
  if (name && *name) {
    SafeText t = safe_text(s_backend, sizeof s_backend);
    safe_put_n(t, name, std::min<size_t>(std::strlen(name), 31));
  }
  refresh_paths();
  platform_sampler_register_current_thread();
  {
    std::lock_guard<std::mutex> lock(s_stop_mutex);
    s_stop = false;
  }
  try {
    s_thread = std::thread(heartbeat_thread);
  } catch (...) {
    return;  // a later call tries again
  }
  s_started.store(1);
  static bool s_exit_registered = false;
  if (!s_exit_registered) {
    s_exit_registered = true;
    // Registered after the card flush: runs before it and before the
    // program's static objects go away.
    std::atexit(freeze_heartbeat_stop);
  }
}

void freeze_heartbeat_stop(void) {
  if (!s_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(s_stop_mutex);
    s_stop = true;
  }
  s_stop_cv.notify_all();
  if (s_thread.get_id() == std::this_thread::get_id()) s_thread.detach();
  else s_thread.join();
  s_started.store(0);
}

void freeze_heartbeat_hold(int held) { s_held.store(held ? 1 : 0, std::memory_order_relaxed); }

void freeze_heartbeat_fatal_dump(const char*) {
  if (s_fatal_dumped.exchange(1) != 0) return;
  static Gathered g;
  hb_gather(&g);
  s_last_wedge_kind = kFreezeFatal;
  freeze_dump_write(g, true);
}

void freeze_heartbeat_tick(void) {
  if (!s_heartbeat_path[0]) refresh_paths();
  heartbeat_write();
}

void freeze_heartbeat_reset_for_test(void) {
  s_ring_head = s_ring_count = 0;
  s_dump_policy = FreezeDumpPolicy{};
  s_fatal_dumped.store(0);
  s_held.store(0);
  s_dump_sequence.store(0);
  s_last_wedge_kind = 0;
  refresh_paths();
}
