// Hot paths of the execution core: the per-instruction step, the inline RAM
// load, a guest word store to RAM and an I/O register read.
#include <benchmark/benchmark.h>

#include <vector>

#include "machine/machine.h"
#include "runtime/core/dma.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/psx_helpers.h"
#include "runtime/core/psx_icache.h"
#include "runtime/core/timers.h"

namespace {

CPUState* machine() {
  static CPUState ctx;
  machine_reset(&ctx);
  return &ctx;
}

// Generated code calls the step with a constant register mask per
// instruction, so a block of steps with constant masks is what it runs; the
// counter reports the time per step.
void BM_CycStep(benchmark::State& state) {
  CPUState* ctx = machine();
  for (auto _ : state) {
    psx_cyc_step(ctx, 0x25);         // addu v0, a1, r0
    psx_cyc_step(ctx, 0xA0000000u);  // sw ra, 20(sp)
    psx_cyc_step(ctx, 0x00000110u);  // addiu t0, a0, 1
    psx_cyc_step(ctx, 0x00000001u);  // nop
    psx_cyc_step(ctx, 0x00000604u);  // sltu t1, a0, t2
    psx_cyc_step(ctx, 0x00000300u);  // sll t1, t0, 2
    psx_cyc_step(ctx, 0x00000000u);  // mtc2
    psx_cyc_step(ctx, 0x80000001u);  // jr ra
    benchmark::ClobberMemory();
  }
  state.counters["per_step"] =
      benchmark::Counter(8, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CycStep);

// The interpreter's form: the mask changes from call to call.
void BM_CycStepVariableMask(benchmark::State& state) {
  CPUState* ctx = machine();
  uint32_t mask = 0x25;
  for (auto _ : state) {
    psx_cyc_step(ctx, mask);
    mask = (mask << 1) | (mask >> 31);
  }
  benchmark::DoNotOptimize(psx_get_cycle_count());
}
BENCHMARK(BM_CycStepVariableMask);

// Word loads with constant registers and RAM addresses: a block of four
// loads and one other instruction; the counter reports the time per load (a
// quarter of the block, the other instruction included).
template <bool kInCompiledCode>
void ram_load_blocks(benchmark::State& state) {
  CPUState* ctx = machine();
  g_psx_cyc_bb_defer = kInCompiledCode ? 1 : 0;
  uint32_t addr = 0x80100000u, sum = 0;
  for (auto _ : state) {
    sum += psx_cyc_load_word(ctx, addr, 8, 1u << 29);
    sum += psx_cyc_load_word(ctx, addr + 4, 9, 1u << 29);
    psx_cyc_step(ctx, 0x300);
    sum += psx_cyc_load_word(ctx, addr + 8, 2, 1u << 4);
    sum += psx_cyc_load_word(ctx, addr + 12, 3, 1u << 4);
    // A generated block ends by flushing the batch (before its interrupt check).
    if (kInCompiledCode) psx_cyc_batch_flush();
    addr = 0x80100000u + ((addr + 16) & 0xFFF0u);
  }
  g_psx_cyc_bb_defer = 0;
  benchmark::DoNotOptimize(sum);
  state.counters["per_load"] =
      benchmark::Counter(4, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// As generated code runs them: inside a compiled function (nesting depth 1),
// where the batch collects the block's charges and the block's exit flushes it.
void BM_InlineRamLoad(benchmark::State& state) { ram_load_blocks<true>(state); }
BENCHMARK(BM_InlineRamLoad);

// Outside compiled code (depth 0, the interpreter's regime): the batch is
// flushed whenever it reaches its limit of 64 cycles, every few loads.
void BM_InlineRamLoadOutsideCompiledCode(benchmark::State& state) { ram_load_blocks<false>(state); }
BENCHMARK(BM_InlineRamLoadOutsideCompiledCode);

void BM_WriteWordRam(benchmark::State& state) {
  machine();
  uint32_t addr = 0x80100000u, v = 0;
  for (auto _ : state) {
    psx_write_word(addr, v++);
    addr = 0x80100000u + ((addr + 4) & 0xFFFCu);
  }
}
BENCHMARK(BM_WriteWordRam);

void BM_IoRegisterRead(benchmark::State& state) {
  machine();
  uint32_t sum = 0;
  for (auto _ : state) {
    psx_cyc_charge(3);  // the guest runs between accesses
    sum += psx_read_word(0x1F801070u);
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_IoRegisterRead);

void BM_TimerRegisterRead(benchmark::State& state) {
  machine();
  uint32_t sum = 0;
  for (auto _ : state) {
    psx_cyc_charge(3);
    sum += psx_read_half(0x1F801100u);
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_TimerRegisterRead);

}  // namespace
