// The run report is assembled in one static 8 MiB buffer with the SafeText
// appenders and written twice through a temporary file renamed over the
// report: first with "native_stack" null, so that a fault during the host
// stack scan still leaves a complete report, then whole. Everything on the
// path of a crash signal avoids the heap, locks and stdio; the optional
// fragments that other layers format with the C library are left out there.
#include "state/crash_trace.h"

#include <signal.h>
#include <time.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/crash_host.h"
#include "platform/fiber.h"
#include "platform/fs.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/hooks.h"
#include "runtime/core/interp_probes.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/memory.h"
#include "state/diag_text.h"
#include "state/freeze_heartbeat.h"
#include "state/psx_netplay.h"
#include "state/state_debug_view.h"
#include "state/state_frontend_view.h"
#include "state/state_overlay_view.h"

const char* volatile g_psx_fatal_reason = nullptr;

namespace {

using diag::put_hex;
using diag::put_hex32;
using diag::put_i64;
using diag::put_u64;

constexpr size_t kReportBytes = 8u << 20;
constexpr const char* kBuild = "001ea94 (Sep  1 2026 16:57:04)";

char s_report[kReportBytes];
char s_fragment_re954[8 * 1024];
char s_fragment_stack[24 * 1024];
char s_fragment_xprobe[1024 * 1024];
char s_fragment_ce[48 * 1024];
char s_report_path[512];
char s_signal_reason[64];
char s_fatal_text[512];
const char* volatile s_exit_origin = "unknown";

void refresh_report_path() {
  const std::string p = platform_report_path("psx_last_run_report.json").string();
  SafeText t = safe_text(s_report_path, sizeof s_report_path);
  safe_put(t, p.c_str());
}

bool write_report(const char* text, size_t len) {
  PlatformReplaceFile f;
  if (!platform_replace_open(&f, s_report_path)) return false;
  platform_replace_write(&f, text, len);
  return platform_replace_commit(&f, true);
}

// UTC "%Y-%m-%dT%H:%M:%SZ" without the C library's time zone lock.
void put_timestamp(SafeText& t, int64_t secs) {
  int64_t days = secs / 86400, rem = secs % 86400;
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  auto two = [&](int64_t v) {
    safe_put_char(t, char('0' + v / 10));
    safe_put_char(t, char('0' + v % 10));
  };
  safe_put_i64(t, y);
  safe_put_char(t, '-');
  two(m);
  safe_put_char(t, '-');
  two(d);
  safe_put_char(t, 'T');
  two(rem / 3600);
  safe_put_char(t, ':');
  two(rem / 60 % 60);
  safe_put_char(t, ':');
  two(rem % 60);
  safe_put_char(t, 'Z');
}

// The last path component, for module names in the stack scan.
const char* base_name(const char* path) {
  const char* b = path;
  for (const char* p = path; p && *p; ++p)
    if (*p == '/') b = p + 1;
  return b ? b : "";
}

// The stack the address lies on: the thread's recorded one, or the running
// fiber's (BIOS threads on fibers); [limit, base).
void stack_of(uintptr_t addr, uintptr_t thread_base, uintptr_t thread_limit, uintptr_t* base, uintptr_t* limit) {
  *base = *limit = 0;
  if (thread_base && addr >= thread_limit && addr < thread_base) {
    *base = thread_base;
    *limit = thread_limit;
    return;
  }
  if (PlatformFiber* f = platform_fiber_current()) {
    const uintptr_t lo = reinterpret_cast<uintptr_t>(platform_fiber_stack_lo(f));
    const size_t size = platform_fiber_stack_size(f);
    if (lo && addr >= lo && addr < lo + size) {
      *limit = lo;
      *base = lo + size;
    }
  }
}

// Reads the 8-byte slots from `from` up to `to` (or until memory stops being
// readable) a page at a time; `visit` returns false to stop.
template <typename Visit>
void walk_slots(uintptr_t from, uintptr_t to, size_t max_slots, Visit visit) {
  static uint64_t page[512];
  size_t done = 0;
  uintptr_t at = from & ~uintptr_t(7);
  while (done < max_slots && (to == 0 || at < to)) {
    size_t n = size_t((4096 - (at & 4095)) / 8);
    if (to && (to - at) / 8 < n) n = size_t((to - at) / 8);
    if (n > max_slots - done) n = max_slots - done;
    if (n == 0 || platform_safe_read(at, page, n * 8) != n * 8) return;
    for (size_t i = 0; i < n; ++i)
      if (!visit(page[i])) return;
    done += n;
    at += n * 8;
  }
}

void put_seh(SafeText& t, const PlatformCrashContext* c) {
  const char* access = "?";
  uintptr_t fault = 0;
  if (c->signal == SIGSEGV || c->signal == SIGBUS) {
    access = (c->page_fault_error & 0x10) ? "execute" : (c->page_fault_error & 0x2) ? "write" : "read";
    fault = c->fault_addr;
  }
  put_hex(t, "  \"seh\": {\n    \"code\": ", uint64_t(c->signal), 8, ",\n");
  put_hex(t, "    \"address\": ", c->rip, 0, ",\n");
  safe_put(t, "    \"access\": \"");
  safe_put(t, access);
  safe_put(t, "\",\n");
  put_hex(t, "    \"fault_addr\": ", fault, 0, ",\n");
  put_hex(t, "    \"rip\": ", c->rip, 0, ",\n");
  put_hex(t, "    \"rsp\": ", c->rsp, 0, ",\n");
  uintptr_t base = 0, limit = 0;
  stack_of(c->rsp, c->stack_base, c->stack_limit, &base, &limit);
  put_hex(t, "    \"stack_base\": ", base, 0, ",\n");
  put_hex(t, "    \"stack_limit\": ", limit, 0, ",\n");
  put_i64(t, "    \"thread_id\": ", c->thread_id, ",\n");
  put_hex(t, "    \"registers\": {\"rax\":", c->rax, 0, "");
  put_hex(t, ",\"rcx\":", c->rcx, 0, "");
  put_hex(t, ",\"rdx\":", c->rdx, 0, "");
  put_hex(t, ",\"r8\":", c->r8, 0, "");
  put_hex(t, ",\"r9\":", c->r9, 0, "},\n");
  const char* module = "";
  uintptr_t module_base = 0;
  platform_module_of(c->rip, &module, &module_base);
  safe_put(t, "    \"module\": \"");
  safe_put_escaped(t, module, 519, kSafeDropControl);
  safe_put(t, "\",\n");
  put_hex(t, "    \"module_base\": ", module_base, 0, ",\n");
  put_hex(t, "    \"module_offset\": ", module_base ? c->rip - module_base : 0, 0, ",\n");
  safe_put(t, "    \"stack_scan\": [");
  int entries = 0;
  walk_slots(c->rsp, 0, 512, [&](uint64_t v) {
    const char* name = nullptr;
    uintptr_t mbase = 0;
    if (v > 0xFFFF && platform_exec_region_of(uintptr_t(v), &name, &mbase)) {
      safe_put(t, entries ? ",\n      {\"module\": \"" : "\n      {\"module\": \"");
      safe_put_escaped(t, base_name(name), 519, kSafeDropControl);
      put_hex(t, "\", \"offset\": ", v - mbase, 0, "}");
      ++entries;
    }
    return entries < 24;
  });
  safe_put(t, "\n    ]\n  },\n");
}

void put_cpu(SafeText& t, const CPUState* cpu) {
  if (!cpu) {
    safe_put(t, "  \"cpu\": null,\n");
    return;
  }
  auto word = [](const uint32_t& w) { return diag::relaxed(const_cast<uint32_t&>(w)); };
  const uint32_t sr = word(cpu->cop0[PSX_COP0_SR]);
  put_hex32(t, "  \"cpu\": {\n    \"pc\": ", word(cpu->pc), ",\n");
  put_hex32(t, "    \"hi\": ", word(cpu->hi), ",\n");
  put_hex32(t, "    \"lo\": ", word(cpu->lo), ",\n");
  put_hex32(t, "    \"sr\": ", sr, ",\n");
  put_hex32(t, "    \"cause\": ", word(cpu->cop0[PSX_COP0_CAUSE]), ",\n");
  put_hex32(t, "    \"epc\": ", word(cpu->cop0[PSX_COP0_EPC]), ",\n");
  put_u64(t, "    \"iec\": ", sr & 1u, ",\n");
  put_u64(t, "    \"im2\": ", (sr >> 10) & 1u, ",\n");
  safe_put(t, "    \"gpr\": [");
  for (int i = 0; i < 32; ++i) put_hex32(t, i ? "," : "", word(cpu->gpr[i]), "");
  safe_put(t, "]\n  },\n");
}

void put_ram_peeks(SafeText& t, const CPUState* cpu) {
  const uint32_t ra = cpu ? diag::relaxed(const_cast<uint32_t&>(cpu->gpr[31])) & ~3u : 0;
  const uint32_t s0 = cpu ? diag::relaxed(const_cast<uint32_t&>(cpu->gpr[16])) & ~3u : 0;
  safe_put(t, "  \"ram_peeks\": {\"ra\":");
  diag::put_peek(t, ra > 31 ? ra - 32 : ra, 64);
  safe_put(t, ",\"s0\":");
  diag::put_peek(t, s0 > 15 ? s0 - 16 : s0, 48);
  safe_put(t, ",\"jal_target\":");
  uint32_t target = 0;
  if (diag::jal_target(ra, true, &target)) diag::put_peek(t, target, 64);
  else safe_put(t, "{\"addr\":\"0x00000000\",\"len\":0,\"hex\":\"\"}");
  safe_put(t, ",\"overlay_80165000\":");
  diag::put_peek(t, 0x80165000u, 64);
  safe_put(t, ",\"scratchpad\":");
  diag::put_peek(t, 0x1F800000u, 1024);
  safe_put(t, "},\n");
}

void put_overlay_loader(SafeText& t) {
  OverlayLoaderReport o{};
  g_state_overlay_view.overlay_report(&o);
  const int frozen = g_state_overlay_view.overlay_load_frozen();
  const int resim = psx_netplay_is_resimulating();
  put_hex32(t, "  \"overlay_loader\": {\n    \"inprogress\": ", g_state_overlay_view.overlay_get_inprogress(), ",\n");
  put_i64(t, "    \"load_freeze\": ", frozen, ",\n");
  put_i64(t, "    \"resimulating\": ", resim, ",\n");
  put_i64(t, "    \"loads_allowed\": ", frozen == 0 && resim == 0 ? 1 : 0, ",\n");
  put_i64(t, "    \"active\": ", o.active, ",\n");
  put_i64(t, "    \"valid_count\": ", o.valid_count, ",\n");
  put_i64(t, "    \"registered\": ", g_state_overlay_view.overlay_registered_count(), ",\n");
  put_i64(t, "    \"regions_checked\": ", o.regions_checked, ",\n");
  put_hex32(t, "    \"last_crc\": ", o.last_crc, ",\n");
  put_i64(t, "    \"last_file_found\": ", o.last_file_found, ",\n");
  put_u64(t, "    \"loads\": ", o.loads, ",\n");
  put_u64(t, "    \"invalidations\": ", o.invalidations, ",\n");
  put_u64(t, "    \"revalidations\": ", o.revalidations, ",\n");
  put_u64(t, "    \"stale_blocked\": ", o.stale_blocked, ",\n");
  put_u64(t, "    \"disp_native\": ", o.disp_native, ",\n");
  put_u64(t, "    \"disp_interp\": ", o.disp_interp, "\n  },\n");
}

void put_fragment(SafeText& t, const char* key, char* buf, int size, int (*produce)(char*, int)) {
  const int n = produce(buf, size);
  if (n <= 0 || n >= size) return;
  if (key) {
    safe_put(t, "  \"");
    safe_put(t, key);
    safe_put(t, "\": ");
  }
  safe_put_n(t, buf, size_t(n));
  if (key) safe_put(t, ",\n");
}

// True when the bytes before v look like the end of a call instruction.
bool after_call(uintptr_t v) {
  const auto* p = reinterpret_cast<const uint8_t*>(v);
  if (p[-5] == 0xE8) return true;                                        // call rel32
  if (p[-2] == 0xFF && ((p[-1] >= 0xD0 && p[-1] <= 0xD7) || (p[-1] >= 0x10 && p[-1] <= 0x17)))
    return true;                                                         // call reg, call [reg]
  if (p[-6] == 0xFF && (p[-5] == 0x15 || (p[-5] >= 0x90 && p[-5] <= 0x97))) return true;  // [rip+d32], [reg+d32]
  return p[-3] == 0xFF && p[-2] >= 0x50 && p[-2] <= 0x57;                // call [reg+d8]
}

void put_native_stack(SafeText& t, uintptr_t from, uintptr_t thread_base, uintptr_t thread_limit) {
  uintptr_t image = 0, lo = 0, hi = 0;
  const bool have_text = platform_program_text(&image, &lo, &hi) != 0;
  put_hex(t, "  \"native_stack\": {\n    \"module_base\": ", image, 0, ",\n");
  put_hex(t, "    \"text_lo_rva\": ", have_text ? lo - image : 0, 0, ",\n");
  put_hex(t, "    \"text_hi_rva\": ", have_text ? hi - image : 0, 0, ",\n");
  safe_put(t, "    \"frames\": [");
  struct Hist {
    uint32_t rva, n;
  };
  static Hist hist[24];
  int hist_count = 0, runs = 0, total = 0;
  uint32_t run_rva = 0;
  int run_len = 0;
  auto emit_run = [&]() {
    if (run_len == 0 || runs >= 256) return;
    put_hex(t, runs ? ",{\"rva\":" : "{\"rva\":", run_rva, 0, "");
    put_u64(t, ",\"n\":", uint64_t(run_len), "}");
    ++runs;
  };
  if (have_text) {
    uintptr_t base = 0, limit = 0;
    stack_of(from, thread_base, thread_limit, &base, &limit);
    walk_slots(from, base, size_t(-1) / 16, [&](uint64_t v) {
      if (v < lo + 7 || v >= hi || !after_call(uintptr_t(v))) return true;
      const uint32_t rva = uint32_t(v - image);
      if (run_len && rva == run_rva) {
        ++run_len;
      } else {
        emit_run();
        run_rva = rva;
        run_len = 1;
      }
      int h = 0;
      while (h < hist_count && hist[h].rva != rva) ++h;
      if (h < hist_count) ++hist[h].n;
      else if (hist_count < 24) hist[hist_count++] = {rva, 1};
      return ++total < 300000;
    });
    emit_run();
  }
  safe_put(t, "],\n");
  put_i64(t, "    \"total_frames\": ", total, ",\n");
  put_i64(t, "    \"runs_emitted\": ", runs, ",\n");
  safe_put(t, "    \"histogram\": [");
  for (int h = 0; h < hist_count; ++h) {
    put_hex(t, h ? ",{\"rva\":" : "{\"rva\":", hist[h].rva, 0, "");
    put_u64(t, ",\"n\":", hist[h].n, "}");
  }
  safe_put(t, "]\n  },\n");
}

void put_tails(SafeText& t) {
  const uint64_t dispatch_total = g_psx_hooks.dispatch_ring_seq();
  uint64_t count = dispatch_total < 256 ? dispatch_total : 256;
  put_u64(t, "  \"dispatch_tail\": {\n    \"total\": ", dispatch_total, ",\n");
  put_u64(t, "    \"count\": ", count, ",\n    \"addrs\": [");
  for (uint64_t i = 0; i < count; ++i)
    put_hex32(t, i ? "," : "", g_psx_hooks.dispatch_ring_get(uint16_t((dispatch_total - count + i) % 65536)), "");
  safe_put(t, "]\n  },\n");

  const uint64_t unknown_total = g_state_debug_view.unknown_dispatch_seq();
  count = unknown_total < 50 ? unknown_total : 50;
  put_u64(t, "  \"unknown_dispatch_tail\": {\n    \"total\": ", unknown_total, ",\n");
  put_u64(t, "    \"count\": ", count, ",\n    \"entries\": [");
  for (uint64_t i = 0; i < count; ++i) {
    UnknownDispatchEntry e{};
    g_state_debug_view.unknown_dispatch_get(&e, uint32_t((unknown_total - count + i) % 65536));
    put_u64(t, i ? ",{\"seq\":" : "{\"seq\":", e.seq, "");
    put_hex32(t, ",\"addr\":", e.addr, "");
    put_hex32(t, ",\"phys\":", e.phys, "");
    put_hex32(t, ",\"ra\":", e.ra, "");
    put_hex32(t, ",\"a0\":", e.a0, "");
    put_hex32(t, ",\"a1\":", e.a1, "");
    put_u64(t, ",\"frame\":", e.frame, "}");
  }
  safe_put(t, "]\n  },\n");
  // The interpreter keeps no block log in this build: the tail is empty.
  safe_put(t, "  \"dirty_block_tail\": {\n    \"total\": 0,\n    \"count\": 0,\n    \"entries\": []\n  }\n}\n");
}

void build_report(const char* reason, const PlatformCrashContext* crash, bool in_signal) {
  SafeText t = safe_text(s_report, sizeof s_report);
  const char* compile_reason = g_state_overlay_view.autocompile_degraded_reason();
  safe_put(t, "{\n  \"reason\": \"");
  if (reason && *reason) safe_put_escaped(t, reason, 383, kSafeDropControl);
  else safe_put(t, "(unknown)");
  safe_put(t, "\",\n  \"exit_origin\": \"");
  safe_put(t, s_exit_origin);
  put_i64(t, "\",\n  \"autocompile_degraded\": ", compile_reason ? 1 : 0, ",\n  \"autocompile_degraded_reason\": \"");
  if (compile_reason) safe_put_escaped(t, compile_reason, 639, kSafeBlankControl);
  safe_put(t, "\",\n  \"build\": \"");
  safe_put(t, kBuild);
  safe_put(t, "\",\n  \"timestamp\": \"");
  put_timestamp(t, int64_t(time(nullptr)));
  put_u64(t, "\",\n  \"frame\": ", diag::relaxed(s_frame_count), ",\n");
  put_i64(t, "  \"dispatch_depth\": ", g_psx_dispatch_depth, ",\n");
  put_hex32(t, "  \"last_func_addr\": ", g_debug_current_func_addr, ",\n");
  put_hex32(t, "  \"last_store_pc\": ", g_debug_last_store_pc, ",\n");
  put_u64(t, "  \"interp_unsupported\": {\n    \"midblock_count\": ", g_dirty_ram_unsupported_midblock, ",\n");
  put_hex32(t, "    \"pc\": ", g_dirty_ram_last_unsupported_pc, ",\n");
  put_hex32(t, "    \"insn\": ", g_dirty_ram_last_unsupported_insn, ",\n    \"reason\": \"");
  safe_put(t, g_dirty_ram_last_unsupported_reason ? g_dirty_ram_last_unsupported_reason : "(none)");
  put_hex32(t, "\",\n    \"block_entry\": ", g_dirty_ram_last_unsupported_entry, ",\n");
  put_hex32(t, "    \"entry_ra\": ", g_dirty_ram_last_unsupported_entry_ra, ",\n");
  put_hex32(t, "    \"entry_sp\": ", g_dirty_ram_last_unsupported_entry_sp, ",\n");
  put_u64(t, "    \"insns_into_block\": ", uint32_t(g_dirty_ram_last_unsupported_insns), "\n  },\n");
  if (crash) put_seh(t, crash);
  const CPUState* cpu = debug_cpu_ptr;
  put_cpu(t, cpu);
  put_ram_peeks(t, cpu);
  put_overlay_loader(t);
  // Nothing in this build records the recursion guard's function or the
  // recent-function ring.
  safe_put(t, "  \"recursion_func\": \"0x00000000\",\n  \"recent_fn\": {\n    \"total\": 0,\n    \"count\": 0,\n"
              "    \"addrs\": []\n  },\n");
  if (!in_signal) {
    put_fragment(t, nullptr, s_fragment_re954, sizeof s_fragment_re954, dirty_ram_re954_json);
    put_fragment(t, "stack_profile", s_fragment_stack, sizeof s_fragment_stack, g_state_frontend_view.stack_profile_json);
    put_fragment(t, "xprobe", s_fragment_xprobe, sizeof s_fragment_xprobe, dirty_ram_xprobe_json);
    put_fragment(t, "ce_profile", s_fragment_ce, sizeof s_fragment_ce, g_state_debug_view.debug_ce_profile_json);
  }
  // A complete report before the stack scan.
  const size_t mark = t.len;
  safe_put(t, "  \"native_stack\": null,\n");
  put_tails(t);
  write_report(t.buf, t.len);
  t.len = mark;
  t.buf[mark] = '\0';
  t.overflow = false;

  uintptr_t thread_base = 0, thread_limit = 0;
  uintptr_t from;
  if (crash && crash->have_registers) {
    from = crash->rsp;
    thread_base = crash->stack_base;
    thread_limit = crash->stack_limit;
  } else {
    volatile uintptr_t here = 0;
    from = reinterpret_cast<uintptr_t>(&here);
    if (!in_signal) platform_thread_crash_setup();
    platform_thread_stack_bounds(&thread_base, &thread_limit);
  }
  put_native_stack(t, from, thread_base, thread_limit);
  put_tails(t);
  write_report(t.buf, t.len);
}

void crash_writer(const PlatformCrashContext* crash) {
  SafeText r = safe_text(s_signal_reason, sizeof s_signal_reason);
  safe_put(r, "signal_");
  safe_put_u64(r, uint64_t(crash->signal));
  build_report(s_signal_reason, crash, true);
  if (!g_psx_fatal_reason) g_psx_fatal_reason = s_signal_reason;
  freeze_heartbeat_fatal_dump(g_psx_fatal_reason);
}

void fatal_report(const char* message) {
  SafeText r = safe_text(s_fatal_text, sizeof s_fatal_text);
  safe_put(r, message && *message ? message : "(fatal)");
  g_psx_fatal_reason = s_fatal_text;
  psx_crash_trace_dump(s_fatal_text, 0);
  freeze_heartbeat_fatal_dump(s_fatal_text);
}

void psx_atexit_handler() {
  // The report of a fatal event survives the exit.
  if (!g_psx_fatal_reason) psx_crash_trace_dump("atexit", 0);
}

}  // namespace

void psx_crash_trace_dump(const char* reason, int) {
  refresh_report_path();
  build_report(reason, nullptr, false);
}

void psx_crash_trace_install_handlers(void) {
  refresh_report_path();
  platform_install_crash_handlers(crash_writer);
  platform_install_quit_signals();
  platform_set_fatal_report(fatal_report);
  static bool s_registered = false;
  if (!s_registered) {
    s_registered = true;
    std::atexit(psx_atexit_handler);
  }
}

void psx_crash_trace_set_exit_origin(const char* origin) {
  if (origin) s_exit_origin = origin;
}

const char* psx_crash_trace_exit_origin(void) { return s_exit_origin; }
