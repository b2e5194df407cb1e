// Hot paths of the execution core: the per-instruction step, the inline RAM
// load, a guest word store to RAM and an I/O register read.
#include <benchmark/benchmark.h>

#include <vector>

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
  static const std::vector<uint8_t> bios(PSX_BIOS_SIZE, 0);
  memory_init_from_image(bios.data(), bios.size());
  psx_cycles_reset_for_boot();
  interrupts_init();
  timers_init();
  dma_init();
  psx_icache_reset();
  psx_cpu_state_init(&ctx);
  memory_set_sr_ptr(&ctx.cop0[PSX_COP0_SR]);
  psx_irq_set_cause_ptr(&ctx.cop0[PSX_COP0_CAUSE]);
  return &ctx;
}

void BM_CycStep(benchmark::State& state) {
  CPUState* ctx = machine();
  uint32_t mask = 0x25;
  for (auto _ : state) {
    psx_cyc_step(ctx, mask);
    mask = (mask << 1) | (mask >> 31);
  }
  benchmark::DoNotOptimize(psx_get_cycle_count());
}
BENCHMARK(BM_CycStep);

void BM_InlineRamLoad(benchmark::State& state) {
  CPUState* ctx = machine();
  uint32_t addr = 0x80100000u, sum = 0;
  for (auto _ : state) {
    sum += psx_cyc_load_word(ctx, addr, 8, 1u << 29);
    addr = 0x80100000u + ((addr + 4) & 0xFFFCu);
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_InlineRamLoad);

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
