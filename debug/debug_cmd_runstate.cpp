// Run-state, pacing and profiling commands, and the phase sampler: a thread
// that looks every millisecond at what the emulation thread is doing and
// counts it per second and per hot guest function.
#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "config/game_options.h"
#include "debug/debug_server.h"
#include "debug/debug_server_internal.h"
#include "mods/text_xlate.h"
#include "overlays/overlay_loader.h"
#include "platform/host_clock.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/cpu_state.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/lockstep.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/devices/sio.h"
#include "state/latency_ring.h"
#include "state/psx_netplay.h"
#include "state/savestate.h"
#include "state/starvation_ring.h"
#include "state/state_frontend_view.h"

namespace {

using ull = unsigned long long;

// ---- Phase sampler ----------------------------------------------------------
// Statistics only: the sampler thread writes with relaxed atomics and the
// commands read the same way; a sample taken across a phase change may count
// under either phase.

constexpr int kBuckets = 64;
constexpr uint32_t kHotSlots = 4096;
constexpr int kHotProbes = 16;

struct PhaseBucket {
  std::atomic<uint64_t> sec{0};
  std::atomic<uint32_t> total{0}, interp{0}, native{0}, compiled{0}, gpu{0}, exc{0};
};

struct HotTable {
  std::atomic<uint32_t> addr[kHotSlots];
  std::atomic<uint64_t> count[kHotSlots];
  std::atomic<uint64_t> phase_total{0};
  std::atomic<uint64_t> drops{0};
};

PhaseBucket s_phase[kBuckets];
std::atomic<uint64_t> s_phase_samples_all{0};
std::atomic<uint64_t> s_phase_interp_all{0};
HotTable s_hot_native;
HotTable s_hot_compiled;

std::atomic<bool> s_sampler_running{false};
std::thread s_sampler_thread;

int s_turbo_enabled = 0;

void bump(std::atomic<uint32_t>& c) { c.fetch_add(1, std::memory_order_relaxed); }
void bump(std::atomic<uint64_t>& c) { c.fetch_add(1, std::memory_order_relaxed); }

void hot_count(HotTable& t, uint32_t a) {
  const uint32_t h = (a >> 2) * 0x9E3779B1u;
  for (uint32_t k = 0; k < kHotProbes; ++k) {
    const uint32_t slot = (h + k) & (kHotSlots - 1);
    uint32_t held = t.addr[slot].load(std::memory_order_relaxed);
    if (held == a) {
      bump(t.count[slot]);
      return;
    }
    if (held == 0) {
      // Only the sampler thread claims slots, so a plain store is enough.
      t.count[slot].store(1, std::memory_order_relaxed);
      t.addr[slot].store(a, std::memory_order_release);
      return;
    }
  }
  bump(t.drops);
}

void sampler_main() {
  pthread_setname_np(pthread_self(), "psx-dbg-phase");
  while (s_sampler_running.load(std::memory_order_relaxed)) {
    psx_host_sleep_ms(1);
    debug_phase_sample(psx_host_mono_ms());
  }
}

double share(uint64_t part, uint64_t whole) { return whole ? double(part) / double(whole) : 0.0; }

void cmd_phase_profile(int id, const char* line) {
  int window = json_get_int(line, "window", 10);
  window = window < 1 ? 1 : window > 62 ? 62 : window;
  const uint64_t now_s = psx_host_mono_ms() / 1000;
  uint32_t samples = 0, interp = 0, native = 0, compiled = 0, gpu = 0, exc = 0;
  // The current, incomplete second is left out.
  for (int k = 1; k <= window; ++k) {
    if (now_s < uint64_t(k)) break;
    const uint64_t sec = now_s - uint64_t(k);
    const PhaseBucket& b = s_phase[sec % kBuckets];
    if (b.sec.load(std::memory_order_relaxed) != sec) continue;
    samples += b.total.load(std::memory_order_relaxed);
    interp += b.interp.load(std::memory_order_relaxed);
    native += b.native.load(std::memory_order_relaxed);
    compiled += b.compiled.load(std::memory_order_relaxed);
    gpu += b.gpu.load(std::memory_order_relaxed);
    exc += b.exc.load(std::memory_order_relaxed);
  }
  // Racy reads can make the parts exceed the whole by a sample or two.
  const uint64_t known = uint64_t(interp) + native + compiled + gpu;
  const uint32_t other = known < samples ? uint32_t(samples - known) : 0;
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"window_s\":%d,\"samples\":%u,\"interp_samples\":%u,\"interp_share\":%.4f,"
      "\"native_samples\":%u,\"native_share\":%.4f,\"static_samples\":%u,\"static_share\":%.4f,\"gpu_samples\":%u,"
      "\"gpu_share\":%.4f,\"other_samples\":%u,\"other_share\":%.4f,\"exc_samples\":%u,\"exc_share\":%.4f,"
      "\"samples_total\":%llu,\"interp_total\":%llu}",
      id, window, samples, interp, share(interp, samples), native, share(native, samples), compiled,
      share(compiled, samples), gpu, share(gpu, samples), other, share(other, samples), exc, share(exc, samples),
      static_cast<ull>(s_phase_samples_all.load(std::memory_order_relaxed)),
      static_cast<ull>(s_phase_interp_all.load(std::memory_order_relaxed)));
}

void cmd_phase_hot(int id, const char* line) {
  int top = json_get_int(line, "top", 20);
  top = top < 1 ? 1 : top > 64 ? 64 : top;
  char set[16];
  if (!json_get_str(line, "set", set, sizeof set)) snprintf(set, sizeof set, "native");
  const bool compiled = set[0] == 's';
  const HotTable& t = compiled ? s_hot_compiled : s_hot_native;
  struct Hot {
    uint32_t addr;
    uint64_t count;
  } list[64];
  int n = 0;
  for (uint32_t slot = 0; slot < kHotSlots; ++slot) {
    const uint32_t a = t.addr[slot].load(std::memory_order_acquire);
    if (a == 0) continue;
    const uint64_t c = t.count[slot].load(std::memory_order_relaxed);
    if (n == top && c <= list[n - 1].count) continue;
    // After every entry with at least this count: equal counts keep slot order.
    int pos = n < top ? n : top - 1;
    while (pos > 0 && list[pos - 1].count < c) --pos;
    const int last = n < top ? n : top - 1;
    for (int i = last; i > pos; --i) list[i] = list[i - 1];
    list[pos] = {a, c};
    if (n < top) ++n;
  }
  const uint64_t total = t.phase_total.load(std::memory_order_relaxed);
  char out[4096];
  size_t p = static_cast<size_t>(snprintf(out, sizeof out,
                                          "{\"id\":%d,\"ok\":true,\"set\":\"%s\",\"phase_samples_total\":%llu,"
                                          "\"hash_drops\":%llu,\"top\":[",
                                          id, compiled ? "static" : "native", static_cast<ull>(total),
                                          static_cast<ull>(t.drops.load(std::memory_order_relaxed))));
  for (int i = 0; i < n && p < 4000; ++i)
    p += static_cast<size_t>(snprintf(out + p, sizeof out - p, "%s{\"addr\":\"0x%08X\",\"samples\":%llu,\"share\":%.4f}",
                                      i ? "," : "", list[i].addr, static_cast<ull>(list[i].count),
                                      share(list[i].count, total)));
  snprintf(out + p, sizeof out - p, "]}");
  debug_server_send_line(out);
}

void cmd_starv_ring(int id, const char* line) {
  int count = json_get_int(line, "count", 128);
  count = count < 1 ? 1 : count > 2048 ? 2048 : count;
  const int kind = json_get_int(line, "kind", -1);
  const uint64_t total = starvation_ring_total();
  std::unique_ptr<uint64_t[]> seqs(new (std::nothrow) uint64_t[static_cast<size_t>(count)]);
  if (!seqs) return debug_reply_error(id, "oom");
  int got = 0;
  StarvationRingRecord r{};
  for (uint64_t s = total; s > 0 && got < count;) {
    --s;
    if (!starvation_ring_get(s, &r)) break;
    if (kind >= 0 && (r.values[0] & 0xFF) != (uint32_t(kind) & 0xFF)) continue;
    seqs[static_cast<size_t>(got++)] = s;
  }
  const size_t cap = got ? static_cast<size_t>(got + 3) * 160 : 320;
  std::unique_ptr<char[]> out(new (std::nothrow) char[cap + 128]);
  if (!out) return debug_reply_error(id, "oom");
  size_t p = static_cast<size_t>(snprintf(out.get(), cap, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"returned\":%d,\"entries\":[",
                                          id, static_cast<ull>(total), got));
  bool first = true;
  for (int i = got - 1; i >= 0 && cap - p >= 192; --i) {
    if (!starvation_ring_get(seqs[static_cast<size_t>(i)], &r)) continue;
    // Record words: kind and exception flag, function, store pc, microseconds.
    p += static_cast<size_t>(snprintf(out.get() + p, cap - p,
                                      "%s{\"seq\":%llu,\"kind\":%u,\"cyc\":%llu,\"us\":%llu,\"func\":\"0x%08X\","
                                      "\"store_pc\":\"0x%08X\",\"in_exc\":%u}",
                                      first ? "" : ",", static_cast<ull>(r.seq), r.values[0] & 0xFF, 0ull,
                                      static_cast<ull>(r.values[3]), r.values[1], r.values[2],
                                      (r.values[0] >> 8) & 0xFF));
    first = false;
  }
  snprintf(out.get() + p, cap + 128 - p, "]}");
  debug_server_send_line(out.get());
}

void cmd_idle_skip(int id, const char* line) {
  const int enable = json_get_int(line, "enable", -1);
  if (enable == 0 || enable == 1) g_idle_skip_enabled = enable;
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"enabled\":%d,\"skips\":%llu,\"cycles_skipped\":%llu,\"last_pc\":\"0x%08X\","
      "\"last_quantum\":%u}",
      id, int(g_idle_skip_enabled), static_cast<ull>(g_idle_skip_count), static_cast<ull>(g_idle_skip_cycles),
      g_idle_skip_last_pc, g_idle_skip_last_quantum);
}

void lockstep_command(int id, const char* line, bool functions) {
  const int lo = json_get_int(line, "lo", -1);
  const int hi = json_get_int(line, "hi", -1);
  const int record_only = json_get_int(line, "record_only", -1);
  if (record_only >= 0) (functions ? ls_func_set_record_only : ls_set_record_only)(record_only);
  if (lo >= 0 && hi >= 0) (functions ? ls_func_set_window : ls_set_window)(uint32_t(lo), uint32_t(hi));
  static char buf[8192];
  const int size = functions ? 8192 : 4096;
  buf[0] = '\0';
  const int n = (functions ? ls_get_func_json : ls_get_diverge_json)(buf, size);
  if (n <= 0) snprintf(buf, sizeof buf, "{}");
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"%s\":%s}", id, functions ? "lockstep_func" : "lockstep", buf);
}

void cmd_lockstep(int id, const char* line) { lockstep_command(id, line, false); }
void cmd_lockstep_func(int id, const char* line) { lockstep_command(id, line, true); }

void cmd_latency(int id, const char* line) {
  const int window = json_get_int(line, "window", 240);
  const int raw = json_get_int(line, "raw", 0);
  const int count = json_get_int(line, "count", 120);
  static char summary[2048];
  static char frames[16384];
  summary[0] = '\0';
  if (latency_ring_summary_json(summary, sizeof summary, window) <= 0 || !summary[0]) snprintf(summary, sizeof summary, "{}");
  if (!raw) return debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"summary\":%s}", id, summary);
  frames[0] = '\0';
  if (latency_ring_dump_json(frames, sizeof frames, count) <= 0 || !frames[0]) snprintf(frames, sizeof frames, "[]");
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"summary\":%s,\"frames\":%s}", id, summary, frames);
}

void cmd_xlate(int id, const char* line) {
  char sub[32];
  if (!json_get_str(line, "sub", sub, sizeof sub)) snprintf(sub, sizeof sub, "stats");
  static char buf[1048576];
  buf[0] = '\0';
  const int n = text_xlate_debug_json(sub, buf, sizeof buf);
  if (n <= 0 || !buf[0]) snprintf(buf, sizeof buf, "null");
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"xlate\":%s}", id, buf);
}

// The Vulkan renderer is not part of this build: its figures are always empty.
void cmd_vk_perf(int id, const char*) { debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"vk_perf\":[]}", id); }

void cmd_game_options(int id, const char*) {
  static char buf[3072];
  buf[0] = '\0';
  if (game_options_debug_json(buf, sizeof buf) <= 0 || !buf[0]) snprintf(buf, sizeof buf, "{}");
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"go\":%s}", id, buf);
}

void cmd_stack_profile(int id, const char*) {
  static char buf[24576];
  buf[0] = '\0';
  if (!g_state_frontend_view.stack_profile_json || g_state_frontend_view.stack_profile_json(buf, sizeof buf) <= 0 || !buf[0])
    snprintf(buf, sizeof buf, "{}");
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"sp\":%s}", id, buf);
}

void cmd_ce_profile(int id, const char*) {
  static char buf[49152];
  buf[0] = '\0';
  if (ce_profile_json(buf, sizeof buf) <= 0 || !buf[0]) snprintf(buf, sizeof buf, "{}");
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"ce\":%s}", id, buf);
}

void cmd_kernel_bless(int id, const char*) {
  KernelBlessStats s{};
  psx_kernel_bless_stats(&s);
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"entries\":%llu,\"clean\":%llu,\"mismatch\":%llu,\"native_hits\":%llu,\"verifies\":%llu,"
      "\"invalidations\":%llu}",
      id, static_cast<ull>(s.body_count), static_cast<ull>(s.blessed), static_cast<ull>(s.mismatched),
      static_cast<ull>(s.native_hits), static_cast<ull>(s.verifies), static_cast<ull>(s.invalidations));
}

void cmd_pace_state(int id, const char*) {
  int64_t v[16];
  sio_get_pace_state(v);
  const char* owner = v[7] == 0 ? "none" : v[7] == 1 ? "card" : v[7] == 2 ? "pad" : "unknown";
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"sio_model\":\"%s\",\"sio_quantum_cycles\":%llu,\"timing_active\":%d,"
      "\"shift_active\":%llu,\"shift_remaining\":%llu,\"tx_buffered\":%llu,\"ack_active\":%llu,\"ack_remaining\":%llu,"
      "\"bus_owner\":\"%s\",\"bus_byte_index\":%llu,\"tx_writes_buffered\":%llu,\"tx_writes_dropped_busy\":%llu,"
      "\"tx_writes_dropped_cross_device\":%llu,\"tx_buffer_promoted\":%llu,\"tx_buffer_promoted_during_card\":%llu,"
      "\"pad_byte_processed_in_card_data\":%llu,\"cross_device_pad_during_card\":%llu}\n",
      id, v[0] ? "cycle_paced" : "access_legacy", static_cast<ull>(v[1]), sio_timing_active(), static_cast<ull>(v[2]),
      static_cast<ull>(v[3]), static_cast<ull>(v[4]), static_cast<ull>(v[5]), static_cast<ull>(v[6]), owner,
      static_cast<ull>(v[8]), static_cast<ull>(v[9]), static_cast<ull>(v[10]), static_cast<ull>(v[11]),
      static_cast<ull>(v[12]), static_cast<ull>(v[13]), static_cast<ull>(v[14]), static_cast<ull>(v[15]));
}

// Answers nothing: the connection closes without bytes.
void cmd_synth_recurse(int, const char*) {}

void cmd_savestate(int id, const char* line) {
  const int slot = json_get_int(line, "slot", -1);
  if (slot < 0) return debug_reply_error(id, "missing slot");
  char op[16];
  if (!json_get_str(line, "op", op, sizeof op)) return debug_reply_error(id, "missing op");
  const bool save = strcmp(op, "save") == 0;
  if (!save && strcmp(op, "load") != 0) return debug_reply_error(id, "op must be save|load");
  int taken;
  if (psx_netplay_active()) {
    if (!psx_netplay_is_host()) return debug_reply_error(id, "savestate refused (netplay guest; host-only)");
    taken = save ? psx_netplay_request_save(slot) : psx_netplay_request_load(slot);
  } else {
    taken = save ? savestate_request_save(slot) : savestate_request_load(slot);
  }
  if (!taken)
    return debug_reply_error(
        id, "savestate request refused (LLE run cannot load states; check slot / configuration / netplay host)");
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"op\":\"%s\",\"slot\":%d}", id, op, slot);
}

void cmd_savestate_status(int id, const char*) {
  char buf[256];
  buf[0] = '\0';
  savestate_status_json(buf, sizeof buf);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true%s%s}", id, buf[0] ? "," : "", buf);
}

void cmd_turbo(int id, const char* line) {
  int v = json_get_int(line, "enabled", -1);
  if (v < 0) v = json_get_int(line, "on", -1);
  if (v < 0) return debug_reply_error(id, "missing enabled");
  s_turbo_enabled = v != 0;
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d}", id, s_turbo_enabled);
}

void cmd_turbo_state(int id, const char*) {
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d}", id, s_turbo_enabled);
}

}  // namespace

void debug_phase_sample(uint64_t now_ms) {
  const uint64_t s = now_ms / 1000;
  PhaseBucket& b = s_phase[s % kBuckets];
  if (b.sec.load(std::memory_order_relaxed) != s) {
    b.total.store(0, std::memory_order_relaxed);
    b.interp.store(0, std::memory_order_relaxed);
    b.native.store(0, std::memory_order_relaxed);
    b.compiled.store(0, std::memory_order_relaxed);
    b.gpu.store(0, std::memory_order_relaxed);
    b.exc.store(0, std::memory_order_relaxed);
    b.sec.store(s, std::memory_order_relaxed);
  }
  bump(b.total);
  bump(s_phase_samples_all);
  switch (psx_exec_phase()) {
    case 1:
      bump(b.interp);
      bump(s_phase_interp_all);
      break;
    case 2: {
      bump(b.native);
      bump(s_hot_native.phase_total);
      const uint32_t fn = overlay_loader_native_inprogress();
      if (fn) hot_count(s_hot_native, fn);
      break;
    }
    case 3: {
      bump(b.compiled);
      bump(s_hot_compiled.phase_total);
      const uint32_t fn = g_psx_last_fn_entry;
      if (fn) hot_count(s_hot_compiled, fn);
      break;
    }
    case 4:
      bump(b.gpu);
      break;
    default:
      break;
  }
  if (psx_get_in_exception()) bump(b.exc);
}

void debug_phase_sampler_start(void) {
  if (s_sampler_thread.joinable()) return;
  s_sampler_running.store(true, std::memory_order_relaxed);
  try {
    s_sampler_thread = std::thread(sampler_main);
  } catch (const std::system_error&) {
    s_sampler_running.store(false, std::memory_order_relaxed);
  }
}

void debug_phase_sampler_stop(void) {
  s_sampler_running.store(false, std::memory_order_relaxed);
  if (s_sampler_thread.joinable()) s_sampler_thread.join();
}

int debug_server_turbo_enabled(void) { return s_turbo_enabled ? 1 : 0; }

const DebugCommand g_debug_runstate_commands[] = {
    {"phase_profile", cmd_phase_profile},
    {"starv_ring", cmd_starv_ring},
    {"phase_hot", cmd_phase_hot},
    {"idle_skip", cmd_idle_skip},
    {"lockstep", cmd_lockstep},
    {"lockstep_func", cmd_lockstep_func},
    {"xlate", cmd_xlate},
    {"latency", cmd_latency},
    {"vk_perf", cmd_vk_perf},
    {"game_options", cmd_game_options},
    {"stack_profile", cmd_stack_profile},
    {"ce_profile", cmd_ce_profile},
    {"kernel_bless", cmd_kernel_bless},
    {"synth_recurse", cmd_synth_recurse},
    {"pace_state", cmd_pace_state},
    {"savestate", cmd_savestate},
    {"savestate_status", cmd_savestate_status},
    {"turbo", cmd_turbo},
    {"turbo_state", cmd_turbo_state},
    {nullptr, nullptr},
};
