// Diagnostics kept at the interpreted/compiled boundary, where nesting, stack
// growth and lost returns show up.
#include "runtime/core/interp_probes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/fatal.h"
#include "platform/switches.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/hooks.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/scheduler.h"
#include "runtime/core/text_out.h"

SiteCounter g_site_interp = {{}, 0, 0, 0xFFFFFFFFu, 0};
SiteCounter g_site_dd954 = {{}, 0, 0, 0xFFFFFFFFu, 0};
SiteCounter g_site_dd264 = {{}, 0, 0, 0xFFFFFFFFu, 0};

CallRetEntry g_callret_ring[64];
uint64_t g_callret_seq = 0;
uint32_t g_callret_lo = 0, g_callret_hi = 0;

// File-local, but keeping the g_ names the rest of the system knows them by.
static XprobeSummary* g_xsum = nullptr;  // allocated on first use
static uint64_t g_xsum_seq = 0;
static XprobeDetail* g_xdet = nullptr;  // allocated on first use
uint64_t g_xdet_seq = 0;
static int g_xprobe_frame_trip = 0, g_xprobe_stk_kb = 0, g_xprobe_warmup = 0;

// The interpreted-instruction log the marker writes into (no other writer in
// this build).
InsnLogEntry g_dirty_ram_insn_log[1];
uint64_t g_dirty_ram_insn_log_seq = 0;
extern int g_insn_log_frozen;  // function-entry trace

namespace {

uint32_t frame_now() { return static_cast<uint32_t>(s_frame_count); }

uint32_t s_watch[32];
int s_watch_n = 0;
bool s_watch_loaded = false;   // environment read or list set
bool s_thresholds_read = false;
int s_tripped = 0;
uint32_t s_xf_frame = 0xFFFFFFFFu, s_xf_crossings = 0, s_xf_a954 = 0, s_xf_depth_max = 0, s_xf_stk_max_kb = 0;
uint64_t s_xf_cyc_start = 0;
uint32_t s_xf_first_depth_frame = 0xFFFFFFFFu;
uint64_t s_xf_first_depth_cycle = 0;
uint64_t s_xf_first_detail_seq = 0;  // detail sequence at the open frame's first entry

using Out = PsxTextOut;

void parse_watch(const char* text) {
  s_watch_n = 0;
  if (!text) return;
  const char* p = text;
  while (*p && s_watch_n < 32) {
    while (*p == ' ' || *p == '\t' || *p == ',' || *p == ';') p++;
    if (!*p) break;
    char* end = nullptr;
    const unsigned long v = std::strtoul(p, &end, 0);
    if (end == p) {
      p++;
      continue;
    }
    s_watch[s_watch_n++] = static_cast<uint32_t>(v) & 0x1FFFFFFFu;
    p = end;
  }
}

void load_watch() {
  if (s_watch_loaded) return;
  s_watch_loaded = true;
  parse_watch(psx_switches().xprobe_watch.c_str());
}

bool watched(uint32_t target) {
  load_watch();
  const uint32_t phys = target & 0x1FFFFFFFu;
  for (int i = 0; i < s_watch_n; i++)
    if (s_watch[i] == phys) return true;
  return false;
}

bool ensure_rings() {
  if (!g_xsum) g_xsum = static_cast<XprobeSummary*>(std::calloc(XPROBE_SUMMARY_SIZE, sizeof(XprobeSummary)));
  if (!g_xdet) g_xdet = static_cast<XprobeDetail*>(std::calloc(XPROBE_DETAIL_SIZE, sizeof(XprobeDetail)));
  return g_xsum && g_xdet;
}

void push_summary() {
  XprobeSummary& s = g_xsum[g_xsum_seq & (XPROBE_SUMMARY_SIZE - 1)];
  s = XprobeSummary{s_xf_frame, s_xf_crossings, s_xf_a954, s_xf_depth_max, s_xf_stk_max_kb,
                    psx_get_cycle_count() - s_xf_cyc_start};
  g_xsum_seq++;
}

const char* op_name(uint8_t op, bool watched_list) {
  static const char* const names[] = {"JAL", "JALR", "JR", "J", "DD", "BR"};
  if (op < 6) return names[op];
  if (op == 6 && watched_list) return "RES";
  return "?";
}

}  // namespace

void interp_probe_site_hit(SiteCounter* site) {
  const uint32_t f = frame_now();
  if (site->cur_frame == f) {
    site->cur_count++;
    return;
  }
  if (site->cur_frame != 0xFFFFFFFFu) {
    site->history[site->written & 31u] = SiteHistoryEntry{site->cur_frame, site->cur_count, psx_get_cycle_count()};
    site->written++;
    if (site->cur_count > site->max_per_frame) site->max_per_frame = site->cur_count;
  }
  site->cur_frame = f;
  site->cur_count = 1;
}

int site_json(char* buf, int size, const char* name, const SiteCounter* site) {
  Out o{buf, size};
  o.put("  \"%s\": {\"max_per_frame\":%u,\"cur_frame\":%u,\"cur_count\":%u,\"history\":[", name,
        site->max_per_frame, site->cur_frame, site->cur_count);
  const uint64_t n = site->written < 32 ? site->written : 32;
  for (uint64_t i = 0; i < n; i++) {
    if (o.left() < 96) break;
    const SiteHistoryEntry& e = site->history[(site->written - n + i) & 31u];
    o.put("%s{\"f\":%u,\"n\":%u,\"cyc\":%llu}", i ? "," : "", e.frame, e.count,
          static_cast<unsigned long long>(e.cycle));
  }
  o.put("]},\n");
  return o.len;
}

int dirty_ram_re954_json(char* buf, int size) {
  int len = 0;
  const char* names[3] = {"reentry_interp_8001A954", "dispatch_8001A954", "dispatch_80046264"};
  const SiteCounter* sites[3] = {&g_site_interp, &g_site_dd954, &g_site_dd264};
  for (int i = 0; i < 3; i++) {
    const int room = size - len;
    len += site_json(room > 0 ? buf + len : buf, room > 0 ? room : 0, names[i], sites[i]);
    if (len > size) len = size;
  }
  return len;
}

int callret_armed(void) { return g_callret_lo < g_callret_hi ? 1 : 0; }

CallRetEntry* callret_open(CPUState* ctx, uint32_t call_pc, uint32_t target) {
  CallRetEntry* e = &g_callret_ring[g_callret_seq & 63u];
  g_callret_seq++;
  std::memset(e, 0, sizeof *e);
  e->cycle = psx_get_cycle_count();
  e->frame = frame_now();
  e->call_pc = call_pc;
  e->target = target;
  e->sp = ctx->gpr[29];
  e->ra = ctx->gpr[31];
  e->r16 = ctx->gpr[16];
  e->r19 = ctx->gpr[19];
  e->bios_dispatches = static_cast<uint32_t>(g_dispatch_static_hits);
  e->interp_runs = static_cast<uint32_t>(g_dirty_ram_blocks_run);
  e->exception_entries = static_cast<uint32_t>(psx_exception_entries_total());
  e->func_addr = g_debug_current_func_addr;
  return e;
}

void callret_end(CPUState* ctx, CallRetEntry* e, int code) {
  e->exit_code = static_cast<uint32_t>(code);
  e->resume_pc = ctx->pc;
  e->ra_after = ctx->gpr[31];
  e->sp_after = ctx->gpr[29];
  e->r16_after = ctx->gpr[16];
  e->r19_after = ctx->gpr[19];
  e->r2_after = ctx->gpr[2];
  e->bail = static_cast<uint32_t>(g_psx_call_bail);
  e->rfe_escape_pending = g_rfe_escape_pending;
  e->escape_reason = g_exc_escape_reason;
  e->in_exception = static_cast<uint32_t>(psx_get_in_exception());
  e->bios_dispatches = static_cast<uint32_t>(g_dispatch_static_hits) - e->bios_dispatches;
  e->interp_runs = static_cast<uint32_t>(g_dirty_ram_blocks_run) - e->interp_runs;
  e->exception_entries = static_cast<uint32_t>(psx_exception_entries_total()) - e->exception_entries;
}

void dirty_ram_xprobe_call_note(CPUState* ctx, uint32_t target, uint32_t return_pc, uint8_t phase) {
  if (!watched(target) || !ensure_rings()) return;
  const uint32_t f = frame_now();
  const bool a954 = (target & 0x1FFFFFFFu) == 0x0001A954u;
  // Count crossings per frame; a new frame closes the last one's summary.
  if (f == s_xf_frame) {
    s_xf_crossings++;
    if (a954) s_xf_a954++;
  } else {
    if (s_xf_frame != 0xFFFFFFFFu) push_summary();
    s_xf_frame = f;
    s_xf_cyc_start = psx_get_cycle_count();
    s_xf_depth_max = 0;
    s_xf_stk_max_kb = 0;
    g_mixed_depth = 0;
    s_xf_crossings = 1;
    s_xf_a954 = a954 ? 1 : 0;
    s_xf_first_detail_seq = g_xdet_seq;
  }
  if (static_cast<uint32_t>(g_mixed_depth) > s_xf_depth_max) s_xf_depth_max = static_cast<uint32_t>(g_mixed_depth);
  if (g_mixed_depth > 0 && s_xf_first_depth_frame == 0xFFFFFFFFu) {
    s_xf_first_depth_frame = f;
    s_xf_first_depth_cycle = psx_get_cycle_count();
  }
  // Deepest host stack of the frame.
  const uint32_t stk_kb = static_cast<uint32_t>(dirty_ram_host_stack_used() / 1024);
  if (stk_kb > s_xf_stk_max_kb) s_xf_stk_max_kb = stk_kb;
  // One detail record per crossing.
  XprobeDetail& d = g_xdet[g_xdet_seq & (XPROBE_DETAIL_SIZE - 1)];
  d = XprobeDetail{f,
                   psx_get_cycle_count(),
                   return_pc,
                   target,
                   phase ? ctx->gpr[2] : ctx->gpr[4],
                   ctx->gpr[29],
                   ctx->gpr[31],
                   stk_kb,
                   PSX_LOAD(i_stat),
                   PSX_LOAD(i_mask),
                   static_cast<uint16_t>(g_mixed_depth > 0xFFFF ? 0xFFFF : (g_mixed_depth < 0 ? 0 : g_mixed_depth)),
                   6,
                   static_cast<uint8_t>(20 + phase)};
  g_xdet_seq++;
  // The trip thresholds, read once.
  if (!s_thresholds_read) {
    s_thresholds_read = true;
    const PsxSwitches& sw = psx_switches();
    g_xprobe_frame_trip = static_cast<int>(sw.xprobe_frame_trip);
    g_xprobe_stk_kb = static_cast<int>(sw.xprobe_stk_kb);
    g_xprobe_warmup = static_cast<int>(sw.xprobe_warmup);
  }
  // Past the warm-up, a crossing count or stack depth over its threshold stops the run.
  if (s_tripped || static_cast<int64_t>(f) < g_xprobe_warmup) return;
  if ((g_xprobe_frame_trip > 0 && s_xf_crossings > static_cast<uint32_t>(g_xprobe_frame_trip)) ||
      (g_xprobe_stk_kb > 0 && stk_kb > static_cast<uint32_t>(g_xprobe_stk_kb))) {
    s_tripped = 1;
    psx_fatal_halt(
        "xprobe: interp<->compiled boundary onset trip (per-frame crossings/host-stack over armed threshold "
        "\xE2\x80\x94 see xprobe rings)");
  }
}

void dirty_ram_xprobe_arm(int frame_trip, int stk_kb, int warmup) {
  s_tripped = 0;
  g_xprobe_frame_trip = frame_trip;
  g_xprobe_stk_kb = stk_kb;
  g_xprobe_warmup = warmup;
  s_thresholds_read = true;
}

void dirty_ram_xprobe_watch_set(const char* text) {
  s_watch_loaded = true;
  parse_watch(text);
}

int dirty_ram_xprobe_watch_get(int i, uint32_t* out) {
  load_watch();
  if (i < 0 || i >= s_watch_n || !out) return 0;
  *out = s_watch[i];
  return 1;
}

int dirty_ram_xprobe_watch_count(void) {
  load_watch();
  return s_watch_n;
}

int dirty_ram_xprobe_json(char* buf, int size) {
  load_watch();
  if (s_xf_frame != 0xFFFFFFFFu && ensure_rings()) push_summary();
  Out o{buf, size};
  o.put("{\n    \"tripped\": %d, \"trip_frame\": %u, \"mixed_depth_now\": %d,\n    \"first_depth_frame\": %u, "
        "\"first_depth_cycle\": %llu,\n    \"frame_trip\": %d, \"stk_kb_trip\": %d, \"warmup\": %d,\n",
        s_tripped, s_xf_frame, g_mixed_depth, s_xf_first_depth_frame,
        static_cast<unsigned long long>(s_xf_first_depth_cycle), g_xprobe_frame_trip, g_xprobe_stk_kb,
        g_xprobe_warmup);
  o.put("    \"watched\": [");
  if (g_xdet) {
    const uint64_t n = g_xdet_seq < uint64_t{XPROBE_DETAIL_SIZE} ? g_xdet_seq : uint64_t{XPROBE_DETAIL_SIZE};
    bool first = true;
    for (uint64_t i = 0; i < n; i++) {
      if (o.left() < 240) break;
      const XprobeDetail& d = g_xdet[(g_xdet_seq - n + i) & (XPROBE_DETAIL_SIZE - 1)];
      if (d.op != 6 && !watched(d.target)) continue;
      o.put("%s{\"f\":%u,\"cyc\":%llu,\"op\":\"%s\",\"site\":%u,\"src\":\"0x%08X\",\"tgt\":\"0x%08X\",\"ds\":\"0x%08X\","
            "\"sp\":\"0x%08X\",\"ra\":\"0x%08X\",\"d\":%u,\"stk\":%u}",
            first ? "" : ",", d.frame, static_cast<unsigned long long>(d.cycle), op_name(d.op, true), d.site,
            d.return_pc, d.target, d.arg, d.sp, d.ra, d.depth, d.stk_kb);
      first = false;
    }
  }
  o.put("],\n    \"summary\": [");
  if (g_xsum) {
    const uint64_t n = g_xsum_seq < uint64_t{XPROBE_SUMMARY_SIZE} ? g_xsum_seq : uint64_t{XPROBE_SUMMARY_SIZE};
    for (uint64_t i = 0; i < n; i++) {
      if (o.left() < 160) break;
      const XprobeSummary& s = g_xsum[(g_xsum_seq - n + i) & (XPROBE_SUMMARY_SIZE - 1)];
      o.put("%s{\"f\":%u,\"cr\":%u,\"a954\":%u,\"dmax\":%d,\"stk\":%u,\"cyc\":%llu}", i ? "," : "", s.frame,
            s.crossings, s.crossings_a954, static_cast<int>(s.depth_max), s.stk_max_kb,
            static_cast<unsigned long long>(s.cycles));
    }
  }
  o.put("],\n    \"detail\": [");
  if (g_xdet && g_xdet_seq) {
    const uint64_t oldest = g_xdet_seq > uint64_t{XPROBE_DETAIL_SIZE} ? g_xdet_seq - XPROBE_DETAIL_SIZE : 0;
    uint64_t from;
    if (s_xf_frame != 0xFFFFFFFFu && s_xf_first_detail_seq < g_xdet_seq)
      from = s_xf_first_detail_seq >= 24 ? s_xf_first_detail_seq - 24 : 0;
    else
      from = g_xdet_seq >= 24 ? g_xdet_seq - 24 : 0;
    if (from < oldest) from = oldest;
    for (uint64_t i = from; i < g_xdet_seq; i++) {
      if (o.left() < 240) break;
      const XprobeDetail& d = g_xdet[i & (XPROBE_DETAIL_SIZE - 1)];
      o.put("%s{\"f\":%u,\"cyc\":%llu,\"op\":\"%s\",\"site\":%u,\"src\":\"0x%08X\",\"tgt\":\"0x%08X\",\"ds\":\"0x%08X\","
            "\"sp\":\"0x%08X\",\"ra\":\"0x%08X\",\"d\":%u,\"stk\":%u,\"ist\":\"0x%X\",\"imk\":\"0x%X\"}",
            i == from ? "" : ",", d.frame, static_cast<unsigned long long>(d.cycle), op_name(d.op, false), d.site,
            d.return_pc, d.target, d.arg, d.sp, d.ra, d.depth, d.stk_kb, d.istat, d.imask);
    }
  }
  o.put("]\n  }");
  return o.len;
}

uint32_t g_insn_freeze_addr = 0, g_insn_freeze_nth = 0, g_insn_freeze_count = 0;

void interp_insn_freeze_note(uint32_t pc) {
  if ((pc & 0x1FFFFFFFu) != g_insn_freeze_addr) return;
  if (++g_insn_freeze_count == g_insn_freeze_nth) g_insn_log_frozen = 1;
}

void dirty_ram_log_marker(uint32_t a, uint32_t b, int kind) {
  if (g_insn_log_frozen) return;
  InsnLogEntry& e = g_dirty_ram_insn_log[0];
  std::memset(&e, 0, sizeof e);
  e.seq = g_dirty_ram_insn_log_seq;
  e.a = a;
  e.b = b;
  e.frame = frame_now();
  e.kind = kind - 56;
  g_dirty_ram_insn_log_seq++;
}

void interp_probes_reset_for_tests(void) {
  for (SiteCounter* s : {&g_site_interp, &g_site_dd954, &g_site_dd264}) {
    std::memset(s, 0, sizeof *s);
    s->cur_frame = 0xFFFFFFFFu;
  }
  std::memset(g_callret_ring, 0, sizeof g_callret_ring);
  g_callret_seq = 0;
  g_callret_lo = g_callret_hi = 0;
  g_insn_freeze_addr = g_insn_freeze_nth = g_insn_freeze_count = 0;
  g_xsum_seq = g_xdet_seq = 0;
  s_watch_n = 0;
  s_watch_loaded = false;
  s_thresholds_read = false;
  s_tripped = 0;
  g_xprobe_frame_trip = g_xprobe_stk_kb = g_xprobe_warmup = 0;
  s_xf_frame = 0xFFFFFFFFu;
  s_xf_crossings = s_xf_a954 = s_xf_depth_max = s_xf_stk_max_kb = 0;
  s_xf_first_depth_frame = 0xFFFFFFFFu;
  s_xf_first_depth_cycle = 0;
}
