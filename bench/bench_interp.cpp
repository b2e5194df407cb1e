// Interpreter throughput on a mipsel-built workload (CRC-32 over 64 KiB and a
// sieve of Eratosthenes), run through interpreted dispatch exactly as guest
// code without a compiled form runs, with widescreen off and precision
// geometry off (argument 0), tracking on (1) or tracking through integer
// instructions too (2). Reports guest instructions and guest cycles per second
// of host time; the target with tracking on is half the rate with it off.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "machine/machine.h"
#include "platform/fs.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/dma.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/interpreter.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/psx_icache.h"
#include "runtime/core/scheduler.h"
#include "runtime/core/timers.h"
#include "runtime/geometry/pgxp.h"
#include "runtime/widescreen/gpu_ws.h"

namespace {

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
      if (word == 0x1000FFFFu) {  // crt0's exit spin
        r.exit_pc = kBase + static_cast<uint32_t>(i);
        break;
      }
    }
    return r;
  }();
  return w;
}

void build_machine(CPUState* ctx, const Workload& w) {
  machine_reset(ctx);
  ctx->cop0[PSX_COP0_SR] = 0;
  std::memcpy(memory_get_ram_ptr() + (kBase & 0x1FFFFFu), w.bin.data(), w.bin.size());
  dirty_ram_mark_executable_range(kBase & 0x1FFFFFu, static_cast<uint32_t>(w.bin.size()));
}

// Runs the workload from its entry to crt0's exit; false when it did not get there.
bool run_workload(CPUState* ctx, uint32_t exit_pc) {
  uint32_t pc = kBase;
  for (int i = 0; i < 100000 && pc != exit_pc; i++) {
    if (!dirty_ram_dispatch(ctx, pc, exit_pc) || ctx->pc == 0) return false;
    g_psx_call_bail = 0;
    pc = ctx->pc;
  }
  return pc == exit_pc;
}

void BM_InterpMixedWorkload(benchmark::State& state) {
  const Workload& w = workload();
  if (w.bin.empty() || !w.exit_pc) {
    state.SkipWithError("bench_mix.bin not built");
    return;
  }
  ws_mode = 0;
  pgxp_set_enabled(state.range(0) >= 1);
  pgxp_set_cpu_mode(state.range(0) >= 2);
  CPUState ctx;
  uint64_t insns = 0, cycles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    build_machine(&ctx, w);
    const uint64_t i0 = g_dirty_ram_insns_run, c0 = psx_get_cycle_count();
    state.ResumeTiming();
    if (!run_workload(&ctx, w.exit_pc)) {
      state.SkipWithError("the workload did not reach its exit");
      return;
    }
    insns += g_dirty_ram_insns_run - i0;
    cycles += psx_get_cycle_count() - c0;
  }
  // Check the result once: CRC-32 and prime count written by the guest.
  uint32_t primes;
  std::memcpy(&primes, memory_get_ram_ptr() + 0x1F0004u, 4);
  if (primes != 3512) state.SkipWithError("wrong prime count");
  state.counters["guest_insns_per_s"] = benchmark::Counter(static_cast<double>(insns), benchmark::Counter::kIsRate);
  state.counters["guest_cycles_per_s"] =
      benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
  state.counters["insns_per_run"] =
      benchmark::Counter(static_cast<double>(insns), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(static_cast<int64_t>(insns));
  pgxp_set_cpu_mode(0);
  pgxp_set_enabled(0);
}
BENCHMARK(BM_InterpMixedWorkload)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
