#include "frontend/runtime_diag.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/host_audio.h"
#include "overlays/overlay_stats.h"
#include "platform/host_clock.h"
#include "platform/switches.h"
#include "platform/thread_stack.h"
#include "runtime/core/cpu_state.h"
#include "runtime/core/hooks.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/interpreter.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/psx_fiber.h"
#include "runtime/devices/audio_trace.h"
#include "runtime/devices/cdrom.h"
#include "runtime/devices/load_accel.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_gl_renderer.h"
#include "runtime/widescreen/gpu_ws.h"

RuntimePerfState g_runtime_perf = {0, 0, 5000, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}};
uint32_t g_stack_frame_now = 0, g_stack_used_now_kb = 0, g_stack_used_max_kb = 0;
uint32_t g_stack_prof_seq = 0;

namespace {

// ---- switches -----------------------------------------------------------------

// A base-10 number with nothing after it (leading minus allowed).
bool parse_decimal(const std::string& text, long long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0') return false;
  *out = v;
  return true;
}

// Digits only.
bool parse_unsigned(const std::string& text, uint64_t* out) {
  if (text.empty() || text.size() > 19) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint64_t(c - '0');
  }
  *out = v;
  return true;
}

void read_switches() {
  RuntimePerfState& st = g_runtime_perf;
  st.initialised = 1;
  const PsxSwitches& sw = psx_switches();
  st.enabled = sw.runtime_perf_diag ? 1 : 0;
  if (!st.enabled) return;
  st.freq = psx_host_perf_frequency();
  if (st.freq == 0) st.freq = 1;
  if (!sw.runtime_perf_diag_ms.empty()) {
    long long ms = 0;
    if (parse_decimal(sw.runtime_perf_diag_ms, &ms)) {
      st.interval_ms = uint32_t(ms < 250 ? 250 : ms > 600000 ? 600000 : ms);
    } else {
      std::fprintf(stderr, "tessarin: ignoring invalid PSX_RUNTIME_PERF_DIAG_MS='%s'\n",
                   sw.runtime_perf_diag_ms.c_str());
    }
  }
  if (!sw.bench_window.empty()) {
    const std::string& w = sw.bench_window;
    const size_t colon = w.find(':');
    uint64_t a = 0, b = 0;
    if (colon != std::string::npos && parse_unsigned(w.substr(0, colon), &a) &&
        parse_unsigned(w.substr(colon + 1), &b) && a >= 1 && b > a) {
      st.bench_enabled = 1;
      st.bench_start = a;
      st.bench_end = b;
    } else {
      std::fprintf(stderr,
                   "tessarin: ignoring invalid PSX_BENCH_WINDOW='%s' (expected start:end, start >= 1, end > start)\n",
                   w.c_str());
    }
  }
  std::printf("tessarin: runtime perf diagnostics enabled: interval=%u ms", st.interval_ms);
  if (st.bench_enabled)
    std::printf(", bench=%llu:%llu", (unsigned long long)st.bench_start, (unsigned long long)st.bench_end);
  std::printf("\n");
  std::fflush(stdout);
}

double ticks_ms(uint64_t ticks) { return double(ticks) * 1000.0 / double(g_runtime_perf.freq); }

void bench_step() {
  RuntimePerfState& st = g_runtime_perf;
  if (!st.bench_enabled || st.bench_done) return;
  if (!st.bench_started && s_frame_count == st.bench_start) {
    runtime_perf_snapshot(&st.bench_base, psx_host_perf_counter());
    st.bench_started = 1;
  }
  if (!st.bench_started || s_frame_count != st.bench_end) return;
  RuntimePerfSnapshot e{};
  runtime_perf_snapshot(&e, psx_host_perf_counter());
  const RuntimePerfSnapshot& b = st.bench_base;
  std::printf("[BENCH] window=%llu:%llu frames=%llu wall_ms=%.3f guest_work_ms=%.3f pacer_ms=%.3f "
              "autocapture_main_ms=%.3f provider_poll_ms=%.3f dirty_insns=+%llu dirty_dispatches=+%llu "
              "overlay_native=+%llu overlay_interp=+%llu overlay_loads=+%u overlay_invalidations=+%u "
              "overlay_unregistered=+%u overlay_stale=+%llu overlay_revalidations=+%u capture_triggers=+%u "
              "capture_overlays=+%d capture_last_dispatch_delta=%llu\n",
              (unsigned long long)b.frames, (unsigned long long)e.frames, (unsigned long long)(e.frames - b.frames),
              ticks_ms(e.now - b.now), ticks_ms(e.guest_work - b.guest_work), ticks_ms(e.pacer - b.pacer),
              ticks_ms(e.autocapture - b.autocapture), ticks_ms(e.provider_poll - b.provider_poll),
              (unsigned long long)(e.dirty_insns - b.dirty_insns),
              (unsigned long long)(e.dirty_dispatches - b.dirty_dispatches),
              (unsigned long long)(e.native - b.native), (unsigned long long)(e.interp - b.interp),
              e.loads - b.loads, e.invalidations - b.invalidations, e.unregistered - b.unregistered,
              (unsigned long long)(e.stale - b.stale), e.revalidations - b.revalidations,
              e.capture_triggers - b.capture_triggers, e.capture_overlays - b.capture_overlays,
              (unsigned long long)e.last_dispatch_delta);
  std::fflush(stdout);
  st.bench_done = 1;
}

// The periodic report's previous sample.
struct PeriodicSample {
  bool valid = false;
  RuntimePerfSnapshot snap{};
  uint64_t audio_frames = 0, underruns = 0, overflows = 0;
  uint64_t gl[6] = {};
  uint64_t load_total_us = 0;
};
PeriodicSample s_periodic;

// ---- rings ----------------------------------------------------------------------

PresentRingRecord s_pres_ring[kPresentRingSize];
uint64_t s_pres_ring_total = 0;
LoadTransitionRecord s_load_transitions[kLoadTransitionRingSize];
uint64_t s_load_transition_total = 0;
StackProfileSample g_stack_prof[512];

// ---- post-load probe ---------------------------------------------------------------

struct ProbeCounters {
  uint64_t chk[6], ci[6], hz_hits, hz_cycles, gp0, vb_raise, vb_deliver, vb_ack, dirty_blocks, dirty_insns,
      dirty_pump, stores, idle_count, idle_cycles, cycles, host;
};

struct PcTable {
  uint32_t pc[8];
  uint32_t count[8];
  int used;
  void clear() { *this = PcTable{}; }
  void enter(uint32_t value) {
    if (value == 0) return;
    for (int i = 0; i < used; ++i)
      if (pc[i] == value) {
        if (count[i] != 0xFFFFFFFFu) ++count[i];
        return;
      }
    if (used >= 8) return;
    pc[used] = value;
    count[used] = 1;
    ++used;
  }
  void print(const char* title, const char* tag) const {
    if (used == 0) return;
    std::fprintf(stderr, "%s (%s):", title, tag);
    for (int i = 0; i < used; ++i) std::fprintf(stderr, " 0x%08X\xC3\x97%u", pc[i], count[i]);
    std::fprintf(stderr, "\n");
  }
};

int s_post_load_probe_left = 0, s_post_load_probe_i = 0;
bool s_post_load_probe_in_stall = false;
int s_post_load_probe_stall_run = 0;
ProbeCounters s_probe_base{};
uint64_t s_post_load_probe_gp0_tot = 0, s_post_load_probe_dirty_tot = 0, s_post_load_probe_swap_tot = 0,
         s_post_load_probe_skip_tot = 0;
PcTable s_stall_pcs, s_live_pcs;

ProbeCounters probe_counters() {
  ProbeCounters c{};
  psx_interrupt_check_path_diag(&c.chk[0], &c.chk[1], &c.chk[2], &c.chk[3], &c.chk[4], &c.chk[5]);
  overlay_loader_get_ci_skip_diag(&c.ci[0], &c.ci[1], &c.ci[2], &c.ci[3], &c.ci[4], &c.ci[5]);
  psx_vsync_query_hle_horizon_totals(&c.hz_hits, &c.hz_cycles);
  c.gp0 = gpu_get_gp0_count();
  c.vb_raise = g_vblank_raise_count;
  c.vb_deliver = g_vblank_deliver_count;
  c.vb_ack = g_vblank_ack_count;
  c.dirty_blocks = g_dirty_ram_blocks_run;
  c.dirty_insns = g_dirty_ram_insns_run;
  c.dirty_pump = g_dirty_pump_count;
  c.stores = g_guest_store_count;
  c.idle_count = g_idle_skip_count;
  c.idle_cycles = g_idle_skip_cycles;
  c.cycles = psx_get_cycle_count();
  c.host = psx_host_perf_counter();
  return c;
}

}  // namespace

// ---- accounting ------------------------------------------------------------------------

void runtime_perf_frame_begin(void) {
  RuntimePerfState& st = g_runtime_perf;
  if (!st.initialised) read_switches();
  if (!st.enabled) return;
  const uint64_t now = psx_host_perf_counter();
  if (st.last_frame_end != 0 && st.last_frame_end <= now) st.guest_work += now - st.last_frame_end;
  bench_step();
}

void runtime_perf_frame_end(void) {
  if (g_runtime_perf.enabled) g_runtime_perf.last_frame_end = psx_host_perf_counter();
}

void runtime_perf_add_since(uint64_t* counter, uint64_t start) {
  if (!g_runtime_perf.enabled) return;
  const uint64_t now = psx_host_perf_counter();
  if (now >= start) *counter += now - start;
}

void runtime_perf_snapshot(RuntimePerfSnapshot* out, uint64_t now) {
  const RuntimePerfState& st = g_runtime_perf;
  RuntimePerfSnapshot s{};
  s.now = now;
  s.frames = s_frame_count;
  s.guest_work = st.guest_work;
  s.pacer = st.pacer;
  s.autocapture = st.autocapture;
  s.provider_poll = st.provider_poll;
  s.dirty_insns = g_dirty_ram_insns_run;
  s.dirty_dispatches = g_dirty_window_dispatches;
  overlay_loader_get_counters(&s.loads, &s.invalidations, &s.unregistered, &s.native, &s.interp, &s.stale, nullptr,
                              nullptr, nullptr, nullptr, &s.revalidations);
  overlay_loader_take_hot_native(&s.hot_native_pc, &s.hot_native_count);
  overlay_loader_get_shadow_summary(&s.shadow, &s.divergences, &s.first_divergence_pc);
  int enabled = 0;
  overlay_autocapture_get_status(&enabled, &s.capture_triggers, &s.last_dispatch_delta);
  s.capture_overlays = overlay_capture_count();
  *out = s;
}

void runtime_perf_diag_tick(void) {
  RuntimePerfState& st = g_runtime_perf;
  if (!st.enabled) return;
  const uint64_t now = psx_host_perf_counter();
  if (s_periodic.valid && now - s_periodic.snap.now < uint64_t(st.interval_ms) * st.freq / 1000) return;
  PeriodicSample cur;
  cur.valid = true;
  runtime_perf_snapshot(&cur.snap, now);
  AudioTraceStats audio{};
  audio_trace_get_stats(&audio);
  cur.audio_frames = audio.frames[0];
  double fill_ms = 0, correction = 0;
  psx_audio_out_stats(&fill_ms, nullptr, &cur.underruns, &cur.overflows, &correction, nullptr, nullptr);
  gl_renderer_runtime_diag(cur.gl);
  uint64_t max_us = 0, last_us = 0;
  overlay_loader_get_load_timing(&cur.load_total_us, &max_us, &last_us);
  if (!s_periodic.valid) {
    s_periodic = cur;
    return;
  }
  const PeriodicSample& p = s_periodic;
  const RuntimePerfSnapshot &a = p.snap, &b = cur.snap;
  const double secs = double(b.now - a.now) / double(st.freq);
  const double s = secs > 0 ? secs : 1;
  const uint64_t gl_freq = SDL_GetPerformanceFrequency() ? SDL_GetPerformanceFrequency() : 1;
  auto gl_ms_per_s = [&](int i) { return double(cur.gl[i] - p.gl[i]) * 1000.0 / double(gl_freq) / s; };
  auto ms_per_s = [&](uint64_t d) { return ticks_ms(d) / s; };
  std::printf(
      "tessarin: runtime cadence: guest=%.2f Hz, spu=%.1f Hz, audio_fill=%.1f ms, underruns=+%llu, overflows=+%llu, "
      "corr=%+.5f; GL upload=%.1f calls/s %.1f rect/s %.2f Mpix/s, cpu=%.1f tex=%.1f draw=%.1f ms/s; work guest=%.1f "
      "pacer=%.1f autocapture=%.1f provider_poll=%.1f ms/s, dirty=%.0f insn/s %.0f dispatch/s; overlay native=+%llu "
      "interp=+%llu hot_native=0x%08X/+%llu shadow=+%llu div=+%llu first_div=0x%08X loads=+%u revalidations=+%u "
      "load_wall=%.1f ms max=%.1f last=%.1f ms; capture triggers=+%u overlays=+%d last_dispatch_delta=%llu\n",
      double(b.frames - a.frames) / s, double(cur.audio_frames - p.audio_frames) / s, fill_ms,
      (unsigned long long)(cur.underruns - p.underruns), (unsigned long long)(cur.overflows - p.overflows),
      correction, double(cur.gl[0] - p.gl[0]) / s, double(cur.gl[1] - p.gl[1]) / s,
      double(cur.gl[2] - p.gl[2]) / s / 1000000.0, gl_ms_per_s(3), gl_ms_per_s(4), gl_ms_per_s(5),
      ms_per_s(b.guest_work - a.guest_work), ms_per_s(b.pacer - a.pacer), ms_per_s(b.autocapture - a.autocapture),
      ms_per_s(b.provider_poll - a.provider_poll), double(b.dirty_insns - a.dirty_insns) / s,
      double(b.dirty_dispatches - a.dirty_dispatches) / s, (unsigned long long)(b.native - a.native),
      (unsigned long long)(b.interp - a.interp), b.hot_native_pc, (unsigned long long)b.hot_native_count,
      (unsigned long long)(b.shadow - a.shadow), (unsigned long long)(b.divergences - a.divergences),
      b.first_divergence_pc, b.loads - a.loads, b.revalidations - a.revalidations,
      double(cur.load_total_us - p.load_total_us) / 1000.0, double(max_us) / 1000.0, double(last_us) / 1000.0,
      b.capture_triggers - a.capture_triggers, b.capture_overlays - a.capture_overlays,
      (unsigned long long)b.last_dispatch_delta);
  std::fflush(stdout);
  s_periodic = cur;
}

void runtime_perf_reset_for_test(void) {
  g_runtime_perf = RuntimePerfState{0, 0, 5000, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}};
  s_periodic = PeriodicSample{};
}

// ---- rings --------------------------------------------------------------------------------

PresentRingRecord* present_ring_commit(uint8_t mode, uint16_t display_width, uint16_t output_height,
                                       uint16_t output_width) {
  GpuWsDebug ws{};
  gpu_ws_get_debug(&ws);
  PresentRingRecord& r = s_pres_ring[s_pres_ring_total & (kPresentRingSize - 1)];
  r = PresentRingRecord{};
  r.frame = uint32_t(s_frame_count);
  r.display_width = display_width;
  r.output_height = output_height;
  r.output_width = output_width;
  r.native_wide_extra = uint16_t(ws.nw_extra > 0 ? ws.nw_extra : 0);
  r.mode = mode;
  r.fallback = 0;
  r.ws_gameplay = uint8_t(ws.gameplay != 0);
  r.ws_native_43 = uint8_t(ws.native_43 != 0);
  const int64_t since = int64_t(uint32_t(s_frame_count)) - int64_t(ws.last_tag_stamp);
  r.frames_since_tag = (since < INT32_MIN || since > INT32_MAX) ? 0x7FFFFFFFu : uint32_t(int32_t(since));
  r.gte_vertices = uint16_t(ws.gte_prev_verts < 0 ? 0 : ws.gte_prev_verts > 65535 ? 65535 : ws.gte_prev_verts);
  r.overhang = uint16_t(ws.ovh_prev < 0 ? 0 : ws.ovh_prev > 65535 ? 65535 : ws.ovh_prev);
  ++s_pres_ring_total;
  return &r;
}

uint64_t present_ring_total(void) { return s_pres_ring_total; }

int present_ring_get(uint64_t seq, PresentRingRecord* out) {
  const uint64_t total = s_pres_ring_total;
  if (seq >= total || total - seq > uint64_t(kPresentRingSize) || !out) return 0;
  *out = s_pres_ring[seq & (kPresentRingSize - 1)];
  return 1;
}

void load_transition_commit(uint32_t loading_vblanks, int data_read, int loading, int turbo) {
  LoadTransitionRecord& r = s_load_transitions[s_load_transition_total & (kLoadTransitionRingSize - 1)];
  r = LoadTransitionRecord{};
  r.frame = uint32_t(s_frame_count);
  r.ticks_ms = uint32_t(SDL_GetTicks64());
  r.loading_vblanks = uint16_t(loading_vblanks > 0xFFFF ? 0xFFFF : loading_vblanks);
  r.data_read = uint8_t(data_read != 0);
  r.loading = uint8_t(loading != 0);
  r.turbo = uint8_t(turbo != 0);
  ++s_load_transition_total;
}

uint64_t load_transition_total(void) { return s_load_transition_total; }

int load_transition_get(uint64_t seq, LoadTransitionRecord* out) {
  const uint64_t total = s_load_transition_total;
  if (seq >= total || total - seq > uint64_t(kLoadTransitionRingSize) || !out) return 0;
  *out = s_load_transitions[seq & (kLoadTransitionRingSize - 1)];
  return 1;
}

// ---- stack sampling ----------------------------------------------------------------------

void stack_sample(const void* frame_locals) {
  static const uintptr_t base = platform_thread_stack_base();
  const uintptr_t here = reinterpret_cast<uintptr_t>(frame_locals);
  const uint32_t kb = (base != 0 && here < base) ? uint32_t((base - here) / 1024) : 0;
  g_stack_frame_now = uint32_t(s_frame_count);
  g_stack_used_now_kb = kb;
  if (kb > g_stack_used_max_kb) g_stack_used_max_kb = kb;
  if ((s_frame_count & 0x7F) == 0) {
    g_stack_prof[g_stack_prof_seq & 0x1FF] = {uint32_t(s_frame_count), kb};
    ++g_stack_prof_seq;
  }
}

int stack_profile_json(char* buf, size_t size) {
  const uint32_t count = g_stack_prof_seq < 512 ? g_stack_prof_seq : 512;
  size_t len = 0;
  char scratch[1];
  // Writes what fits; the length counts everything formatted.
  auto put = [&](const char* fmt, auto... args) {
    char* at = (buf && len < size) ? buf + len : scratch;
    const size_t room = (buf && len < size) ? size - len : 0;
    const int n = std::snprintf(at, room, fmt, args...);
    if (n > 0) len += size_t(n);
  };
  put("{\"now\":{\"f\":%u,\"kb\":%u},\"max_kb\":%u,\"stride\":%u,\"count\":%u,\"samples\":[", g_stack_frame_now,
      g_stack_used_now_kb, g_stack_used_max_kb, 128u, count);
  for (uint32_t i = 0; i < count && len + 48 < size; ++i) {
    const StackProfileSample& s = g_stack_prof[(g_stack_prof_seq - count + i) & 0x1FF];
    put("%s{\"f\":%u,\"kb\":%u}", i == 0 ? "" : ",", s.frame, s.kb);
  }
  put("]}");
  return int(len);
}

// ---- post-load probe -------------------------------------------------------------------

void post_load_probe_arm(void) {
  if (!psx_switches().post_load_probe) {
    s_post_load_probe_left = 0;
    g_plp_cycle_diag = 0;
    return;
  }
  s_probe_base = probe_counters();
  s_post_load_probe_left = 300;
  s_post_load_probe_i = 0;
  g_plp_cycle_diag = 1;
  g_plp_adv_calls = g_plp_adv_sum = g_plp_adv_max_chunk = 0;
  g_plp_svc_calls = 0;
  s_post_load_probe_gp0_tot = s_post_load_probe_dirty_tot = s_post_load_probe_swap_tot = 0;
  s_post_load_probe_skip_tot = 0;
  s_post_load_probe_in_stall = false;
  s_post_load_probe_stall_run = 0;
  s_stall_pcs.clear();
  s_live_pcs.clear();
  gl_renderer_present_probe_reset();
  std::fprintf(stderr,
               "savestate: post_load_probe armed (300 vblanks; PSX_POST_LOAD_PROBE=1; live_pc/ci/adv diag on)\n");
}

void post_load_probe_on_vblank(int turbo, int reached_present) {
  if (s_post_load_probe_left <= 0) return;
  ++s_post_load_probe_i;
  --s_post_load_probe_left;
  uint64_t skip = 0, swap = 0, dirty_marks = 0;
  int force = 0;
  gl_renderer_present_probe_take(&skip, &swap, &dirty_marks, &force);
  s_post_load_probe_skip_tot += skip;
  s_post_load_probe_swap_tot += swap;
  s_post_load_probe_dirty_tot += dirty_marks;
  const ProbeCounters now = probe_counters();
  const ProbeCounters& b = s_probe_base;
  const uint64_t gp0 = now.gp0 - b.gp0;
  s_post_load_probe_gp0_tot += gp0;
  CPUState* ctx = debug_cpu_ptr;
  const uint32_t sr = ctx ? ctx->cop0[PSX_COP0_SR] : 0, cause = ctx ? ctx->cop0[PSX_COP0_CAUSE] : 0;
  const uint32_t gp = ctx ? ctx->gpr[28] : 0;
  const int32_t gp9f8 = ctx && ctx->read_word ? int32_t(ctx->read_word(gp + 0x9F8)) : 0;
  const int32_t gpa48 = ctx && ctx->read_word ? int32_t(ctx->read_word(gp + 0xA48)) : 0;
  const uint32_t tcb = ctx ? psx_sched_current_tcb(ctx) : 0;
  const double host_ms = double(now.host - b.host) * 1000.0 / double(psx_host_perf_frequency());
  GpuDisplayInfo info{};
  gpu_get_display_info(&info);
  const int rect_dirty = gl_renderer_present_rect_dirty(info.x, info.y, info.width, info.height);
  CdromDebugState cd{};
  cdrom_debug_snapshot(&cd);
  const uint32_t irq_pc = psx_last_irq_check_pc(), resume = psx_compiled_irq_resume_pc();
  const uint32_t func = g_debug_current_func_addr, store = g_debug_last_store_pc;
  const uint32_t live = ctx ? ctx->pc : 0, ra = ctx ? ctx->gpr[31] : 0;
  uint32_t in_exception = 0, cooldown = 0;
  psx_get_freeze_diag(nullptr, nullptr, &in_exception, &cooldown, nullptr, nullptr);

  const char* live_title = "post_load_probe live_pcs";
  const char* stall_title = "post_load_probe stall_pcs";
  if (gp0 == 0) {
    ++s_post_load_probe_stall_run;
    s_post_load_probe_in_stall = true;
    s_stall_pcs.enter(irq_pc ? irq_pc : resume);
    s_stall_pcs.enter(func);
    s_live_pcs.enter(live);
  } else if (s_post_load_probe_in_stall) {
    std::fprintf(stderr,
                 "post_load_probe STALL_END at #%d after %d vblanks (irq_pc=0x%08X resume=0x%08X func=0x%08X "
                 "live=0x%08X ra=0x%08X unit=%d disp=%d)\n",
                 s_post_load_probe_i, s_post_load_probe_stall_run, irq_pc, resume, func, live, ra,
                 int(g_call_unit_depth), int(g_psx_dispatch_depth));
    s_stall_pcs.print(stall_title, "end");
    s_live_pcs.print(live_title, "end");
    s_post_load_probe_in_stall = false;
    s_post_load_probe_stall_run = 0;
    s_stall_pcs.clear();
    s_live_pcs.clear();
  }
  // Every vblank of the first 32, every 15th afterwards, every stall vblank
  // and the last probe print the line.
  const bool print = s_post_load_probe_in_stall || s_post_load_probe_i <= 32 || s_post_load_probe_i % 15 == 0 ||
                     s_post_load_probe_left == 0;
  if (print) {
    std::fprintf(
        stderr,
        "post_load_probe #%d: live=0x%08X ra=0x%08X irq_pc=0x%08X resume=0x%08X func=0x%08X store=0x%08X "
        "idle=0x%08X unit=%d disp=%d turbo=%d reached=%d swap=%llu skip=%llu dirty_marks=%llu force=%d "
        "rect_dirty=%d fb=%ux%u@(%u,%u) dis=%d d24=%d gp0=%llu cd(pend=%d cmd=0x%02X dly=%d read=%d rdly=%d xa=%d "
        "wait=%d boost=%d) exc=%d cool=%d istat=0x%X imask=0x%X vb(r=%llu d=%llu a=%llu) tcb=0x%08X gp9f8=%d "
        "gpA48=%d dirty_blks=%llu dins=%llu dpump=%llu stores=%llu sr=0x%08X iec=%d im2=%d cause=0x%08X cyc=%llu "
        "host_ms=%.2f chk(e=%llu fsr=%llu fn=%llu mid=%llu eval=%llu irq=%llu) ci(unit=%llu supp=%llu none=%llu "
        "sr=%llu deliv=%llu enter=%llu) adv(n=%llu sum=%llu max=%u svc=%llu) idle_skip(n=%llu cyc=%llu) "
        "hz(n=%llu cyc=%llu)\n",
        s_post_load_probe_i, live, ra, irq_pc, resume, func, store, g_idle_skip_last_pc, int(g_call_unit_depth),
        int(g_psx_dispatch_depth), turbo, reached_present, (unsigned long long)swap, (unsigned long long)skip,
        (unsigned long long)dirty_marks, force, rect_dirty, unsigned(info.width), unsigned(info.height),
        unsigned(info.x), unsigned(info.y), int(info.disabled), int(info.depth24), (unsigned long long)gp0,
        int(cd.pending_active), unsigned(cd.pending_cmd), int(cd.pending_delay), int(cd.reading),
        int(cd.read_delay), cdrom_xa_stream_active(), cdrom_savestate_cd_wait_active(),
        cdrom_savestate_boost_vblanks_remaining(), int(in_exception), int(cooldown), unsigned(i_stat),
        unsigned(i_mask), (unsigned long long)(now.vb_raise - b.vb_raise),
        (unsigned long long)(now.vb_deliver - b.vb_deliver), (unsigned long long)(now.vb_ack - b.vb_ack), tcb,
        gp9f8, gpa48, (unsigned long long)(now.dirty_blocks - b.dirty_blocks),
        (unsigned long long)(now.dirty_insns - b.dirty_insns), (unsigned long long)(now.dirty_pump - b.dirty_pump),
        (unsigned long long)(now.stores - b.stores), sr, int(sr & 1), int((sr >> 10) & 1), cause,
        (unsigned long long)(now.cycles - b.cycles), host_ms, (unsigned long long)(now.chk[0] - b.chk[0]),
        (unsigned long long)(now.chk[1] - b.chk[1]), (unsigned long long)(now.chk[2] - b.chk[2]),
        (unsigned long long)(now.chk[3] - b.chk[3]), (unsigned long long)(now.chk[4] - b.chk[4]),
        (unsigned long long)(now.chk[5] - b.chk[5]), (unsigned long long)(now.ci[0] - b.ci[0]),
        (unsigned long long)(now.ci[1] - b.ci[1]), (unsigned long long)(now.ci[2] - b.ci[2]),
        (unsigned long long)(now.ci[3] - b.ci[3]), (unsigned long long)(now.ci[4] - b.ci[4]),
        (unsigned long long)(now.ci[5] - b.ci[5]), (unsigned long long)g_plp_adv_calls,
        (unsigned long long)g_plp_adv_sum, g_plp_adv_max_chunk, (unsigned long long)g_plp_svc_calls,
        (unsigned long long)(now.idle_count - b.idle_count), (unsigned long long)(now.idle_cycles - b.idle_cycles),
        (unsigned long long)(now.hz_hits - b.hz_hits), (unsigned long long)(now.hz_cycles - b.hz_cycles));
  }
  // The differences are per probe: the next one counts from here.
  s_probe_base = now;
  g_plp_adv_calls = g_plp_adv_sum = g_plp_adv_max_chunk = 0;
  g_plp_svc_calls = 0;
  if (s_post_load_probe_left == 0) {
    if (s_post_load_probe_in_stall) {
      s_stall_pcs.print(stall_title, "done-still-stalled");
      s_live_pcs.print(live_title, "done-still-stalled");
    }
    std::fprintf(stderr, "post_load_probe DONE: n=%d swap_tot=%llu skip_tot=%llu dirty_tot=%llu gp0_tot=%llu\n",
                 s_post_load_probe_i, (unsigned long long)s_post_load_probe_swap_tot,
                 (unsigned long long)s_post_load_probe_skip_tot, (unsigned long long)s_post_load_probe_dirty_tot,
                 (unsigned long long)s_post_load_probe_gp0_tot);
    g_plp_cycle_diag = 0;
  }
}
