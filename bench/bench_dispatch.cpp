// Dispatcher speed: the round trip of a trivial compiled function through a
// game table of 25,000 rows (target: at most 150 ns), and the interrupt
// check's quick path (target: at most 5 ns).
#include <benchmark/benchmark.h>

#include <vector>

#include "machine/machine.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/fntrace.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_bios_backend.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/psx_helpers.h"
#include "runtime/core/psx_icache.h"

namespace {

constexpr uint32_t kRows = 25000;
constexpr uint32_t kBase = 0x80010000u;
constexpr uint32_t kBiosRows = 3989;

// A one-block leaf: one instruction, then jr ra through the block end.
void trivial(CPUState* c) {
  psx_cyc_step(c, 1u << 31);
  const uint32_t t = c->gpr[31];
  psx_cyc_batch_flush();
  psx_check_interrupts_at(c, t);
  c->pc = t;
}

struct Machine {
  std::vector<PsxGameDispatchEntry> rows;
  std::vector<PsxCodeRange> ranges;
  std::vector<PsxDispatchEntry> bios;
  std::vector<uint8_t> rom = std::vector<uint8_t>(PSX_BIOS_SIZE, 0);
  std::vector<uint8_t> text;
  PsxBiosImage image{0x500, 0x4BA0, 0x1E4D4, 0x30000, 0, PSX_BIOS_SIZE, 0, 0, nullptr, "BENCH", 1};
  PsxBiosBackend backend{};
  CPUState ctx{};

  static Machine*& self() {
    static Machine* m = nullptr;
    return m;
  }
  static void dispatch(CPUState* c, uint32_t pc) {
    psx_dispatch_impl_table(c, pc, 0, self()->bios.data(), kBiosRows);
  }
  static void dispatch_call(CPUState* c, uint32_t pc, uint32_t ret) {
    psx_dispatch_impl_table(c, pc, ret, self()->bios.data(), kBiosRows);
  }

  Machine() {
    self() = this;
    MachineConfig config;
    config.bios_image = rom.data();
    config.bios_size = rom.size();
    machine_build(config, &ctx);
    ctx.cop0[PSX_COP0_SR] = 0x401u;
    for (uint32_t i = 0; i < kBiosRows; ++i) bios.push_back({0x1FC00000u + 16 * i, 0, trivial});
    for (uint32_t i = 0; i < kRows; ++i) {
      ranges.push_back({kBase + 16 * i, 16});
      rows.push_back({kBase + 16 * i, 0, i, 1, trivial});
    }
    psx_game_tables_install(rows.data(), kRows, ranges.data(), kRows);
    uint8_t* ram = memory_get_ram_ptr();
    text.assign(ram + 0x10000, ram + 0x10000 + 16 * kRows);
    dirty_ram_register_text_image(0x10000, text.data(), static_cast<uint32_t>(text.size()));
    g_overlay_region_floor = 0x200000;
    backend = {&image, dispatch, dispatch_call, nullptr, 0};
    psx_bios_activate(&backend);
    fntrace_set_game_range(kBase, 0);
  }
};

void BM_DispatchRoundTrip25000Rows(benchmark::State& state) {
  Machine m;
  CPUState* c = &m.ctx;
  uint32_t i = 0;
  const uint32_t ret = 0x80001000u;
  for (auto _ : state) {
    c->gpr[31] = ret;
    psx_dispatch_call(c, kBase + 16 * ((i * 7919u) % kRows), ret);
    ++i;
  }
  benchmark::DoNotOptimize(c->pc);
}
BENCHMARK(BM_DispatchRoundTrip25000Rows);

void BM_InterruptCheckQuickPath(benchmark::State& state) {
  Machine m;
  CPUState* c = &m.ctx;
  uint32_t pc = 0x80010000u;
  for (auto _ : state) {
    psx_check_interrupts_at(c, pc);
    pc += 4;
  }
  benchmark::DoNotOptimize(pc);
}
BENCHMARK(BM_InterruptCheckQuickPath);

}  // namespace
