// The debug server's trace rings and hooks:
//   ring_reset/<ring>: clearing a large ring after writing 200,000 records
//     (target: under 5 ms each)
//   init_memory: resident growth from server start with every ring untouched
//     (target: under 64 MiB), as the counter rss_growth_kib
//   interp/<0|1>: the interpreter workload of bench_interp without the server
//     (0) and with it listening and no hook armed (1) (target: within 1%)
//   ram_read/<0|1>: guest word reads with the read watch off (0) and on with
//     a window that misses (1)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "debug/debug_call_focus.h"
#include "debug/debug_hooks.h"
#include "debug/debug_probe.h"
#include "debug/debug_server.h"
#include "debug/debug_server_internal.h"
#include "debug/debug_thread_trace.h"
#include "debug/debug_trace_rings.h"
#include "debug/debug_watch.h"
#include "debug/debug_write_trace.h"
#include "machine/machine.h"
#include "platform/fs.h"
#include "platform/loopback_socket.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/interpreter.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/scheduler.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"

namespace {

long resident_kib() {
  FILE* f = fopen("/proc/self/statm", "r");
  long pages = 0, rss = 0;
  if (f) {
    if (fscanf(f, "%ld %ld", &pages, &rss) != 2) rss = 0;
    fclose(f);
  }
  return rss * 4;
}

void BM_InitMemory(benchmark::State& state) {
  for (auto _ : state) {
    const long before = resident_kib();
    debug_trace_start();
    for (const char* c : {R"({"cmd":"wtrace_stats"})", R"({"cmd":"fn_stats"})", R"({"cmd":"call_focus_stats"})",
                          R"({"cmd":"rtrace_stats"})", R"({"cmd":"sreg_trace_stats"})"})
      debug_server_execute(c);
    state.counters["rss_growth_kib"] = static_cast<double>(resident_kib() - before);
  }
}
BENCHMARK(BM_InitMemory)->Iterations(1);

struct RingCase {
  const char* reset;
  void (*fill)(uint32_t n);
};

const RingCase kRings[] = {
    {R"({"cmd":"fn_clear"})", [](uint32_t n) { for (uint32_t i = 0; i < n; ++i) debug_fn_entry_append({}); }},
    {R"({"cmd":"wtrace_reset"})", [](uint32_t n) { for (uint32_t i = 0; i < n; ++i) debug_wtrace_append({}); }},
    {R"({"cmd":"wtrace_all_reset"})", [](uint32_t n) { for (uint32_t i = 0; i < n; ++i) debug_wtrace_all_append({}); }},
    {R"({"cmd":"wtrace_trans_reset"})", [](uint32_t n) { for (uint32_t i = 0; i < n; ++i) debug_wtrace_trans_append({}); }},
    {R"({"cmd":"wtrace_boot_reset"})", [](uint32_t n) { for (uint32_t i = 0; i < n; ++i) debug_wtrace_boot_append({}); }},
    {R"({"cmd":"call_focus_reset"})", [](uint32_t n) { for (uint32_t i = 0; i < n; ++i) debug_call_focus_append({}); }},
    {R"({"cmd":"mmio_clear"})", [](uint32_t n) { for (uint32_t i = 0; i < n; ++i) debug_mmio_trace_append({}); }},
    {R"({"cmd":"rtrace_clear"})", [](uint32_t n) { for (uint32_t i = 0; i < n; ++i) debug_mmio_rtrace_append({}); }},
    {R"({"cmd":"sreg_trace_clear"})", [](uint32_t n) { for (uint32_t i = 0; i < n; ++i) debug_sreg_trace_append({}); }},
    {R"({"cmd":"thread_trace_clear"})", [](uint32_t n) { for (uint32_t i = 0; i < n; ++i) debug_thread_trace_append({}); }},
};

void BM_RingReset(benchmark::State& state) {
  debug_trace_start();
  const RingCase& c = kRings[state.range(0)];
  state.SetLabel(c.reset);
  for (auto _ : state) {
    state.PauseTiming();
    c.fill(200000);
    state.ResumeTiming();
    debug_server_execute(c.reset);
  }
}
BENCHMARK(BM_RingReset)->DenseRange(0, 9)->Unit(benchmark::kMillisecond)->Iterations(5);

constexpr uint32_t kBase = 0x80010000u;

struct Workload {
  std::vector<uint8_t> bin;
  uint32_t exit_pc = 0;
};

const Workload& workload() {
  static Workload w = [] {
    Workload r;
    std::string err;
    if (!platform_read_file(std::string(TESSARIN_GUEST_DIR) + "/bench_mix.bin", r.bin, 1u << 21, &err)) return r;
    for (size_t i = 0; i + 4 <= r.bin.size(); i += 4) {
      uint32_t word;
      std::memcpy(&word, r.bin.data() + i, 4);
      if (word == 0x1000FFFFu) {
        r.exit_pc = kBase + static_cast<uint32_t>(i);
        break;
      }
    }
    return r;
  }();
  return w;
}

void BM_Interp(benchmark::State& state) {
  const Workload& w = workload();
  if (w.bin.empty() || !w.exit_pc) return state.SkipWithError("bench_mix.bin not built");
  CPUState ctx;
  const bool server = state.range(0) != 0;
  int port = 0;
  if (server) {
    int s = platform_tcp_listen_loopback(0, 1, nullptr);
    port = platform_socket_local_port(s);
    platform_socket_close(s);
  }
  uint64_t insns = 0;
  for (auto _ : state) {
    state.PauseTiming();
    machine_reset(&ctx);
    if (server) {
      debug_install_hooks();
      debug_server_set_cpu(&ctx);
      int listening = 0;
      debug_server_get_status(&listening, nullptr, nullptr);
      if (!listening) debug_server_init(port);
    }
    ctx.cop0[PSX_COP0_SR] = 0;
    std::memcpy(memory_get_ram_ptr() + (kBase & 0x1FFFFFu), w.bin.data(), w.bin.size());
    dirty_ram_mark_executable_range(kBase & 0x1FFFFFu, static_cast<uint32_t>(w.bin.size()));
    const uint64_t i0 = g_dirty_ram_insns_run;
    state.ResumeTiming();
    uint32_t pc = kBase;
    for (int i = 0; i < 100000 && pc != w.exit_pc; i++) {
      if (!dirty_ram_dispatch(&ctx, pc, w.exit_pc) || ctx.pc == 0) break;
      g_psx_call_bail = 0;
      pc = ctx.pc;
    }
    insns += g_dirty_ram_insns_run - i0;
  }
  if (server) {
    debug_server_shutdown();
    debug_server_set_cpu(nullptr);
  }
  state.counters["guest_insns_per_s"] = benchmark::Counter(static_cast<double>(insns), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Interp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RamRead(benchmark::State& state) {
  CPUState ctx;
  machine_reset(&ctx);
  debug_install_hooks();
  debug_read_watch_set(state.range(0) ? 0x1F0000u : 0, state.range(0) ? 0x1F0004u : 0);
  uint32_t sum = 0;
  for (auto _ : state) {
    for (uint32_t a = 0; a < 0x10000; a += 4) sum += psx_read_word(0x80000000u + a);
    benchmark::DoNotOptimize(sum);
  }
  debug_read_watch_set(0, 0);
  state.SetItemsProcessed(state.iterations() * 0x4000);
}
BENCHMARK(BM_RamRead)->Arg(0)->Arg(1);

}  // namespace
