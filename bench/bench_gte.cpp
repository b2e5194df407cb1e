// GTE command throughput through the shared entry (unpack, run, write back).
#include <benchmark/benchmark.h>

#include <cstring>

#include "runtime/core/cpu_state.h"
#include "runtime/geometry/gte.h"
#include "runtime/geometry/gte_precision.h"
#include "runtime/geometry/pgxp.h"

namespace {

void setup(CPUState& c) {
  std::memset(&c, 0, sizeof c);
  // A rotation, translation and projection as a game sets them.
  gte_write_ctrl(&c, 0, 0x00000F80);
  gte_write_ctrl(&c, 1, 0x01000000);
  gte_write_ctrl(&c, 2, 0x00000F00);
  gte_write_ctrl(&c, 3, 0xFF000040);
  gte_write_ctrl(&c, 4, 0x0F80);
  gte_write_ctrl(&c, 5, 10);
  gte_write_ctrl(&c, 6, -20);
  gte_write_ctrl(&c, 7, 3000);
  gte_write_ctrl(&c, 24, 160 << 16);
  gte_write_ctrl(&c, 25, 120 << 16);
  gte_write_ctrl(&c, 26, 300);
  gte_write_ctrl(&c, 27, static_cast<uint32_t>(-100));
  gte_write_ctrl(&c, 28, 0x1400000);
  for (int i = 8; i < 12; ++i) gte_write_ctrl(&c, i, 0x08000400u + i);
  gte_write_ctrl(&c, 12, 0x0800);
  for (int i = 16; i < 20; ++i) gte_write_ctrl(&c, i, 0x06000300u + i);
  gte_write_ctrl(&c, 20, 0x0900);
  gte_write_ctrl(&c, 13, 0x200);
  gte_write_ctrl(&c, 21, 0x800);
  gte_write_data(&c, 6, 0x30808080);
  gte_write_data(&c, 8, 0x400);
}

void run_command(benchmark::State& state, uint32_t cmd) {
  CPUState c;
  setup(c);
  uint32_t i = 0;
  for (auto _ : state) {
    // Fresh vertices each time, as a model's vertex stream would give.
    // Stored as compiled code stores them: canonical words written directly.
    c.cop2_data[0] = (i & 0x3FF) | ((i * 7 & 0x3FF) << 16);
    c.cop2_data[1] = 0x100 + (i & 0xFF);
    c.cop2_data[2] = c.cop2_data[0] ^ 0x00400040u;
    c.cop2_data[4] = c.cop2_data[0] ^ 0x00200020u;
    c.gte_ready_cycle = 0;  // the previous command has finished
    gte_execute(&c, cmd);
    benchmark::DoNotOptimize(c.cop2_data[14]);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_RTPT(benchmark::State& state) { run_command(state, 0x0080030); }
void BM_RTPS(benchmark::State& state) { run_command(state, 0x0080001); }
void BM_NCDT(benchmark::State& state) { run_command(state, 0x0080416); }
void BM_NCLIP(benchmark::State& state) { run_command(state, 0x0000006); }
void BM_MVMVA(benchmark::State& state) { run_command(state, 0x0080012); }

// RTPT with precision tracking and the geometry-correction cache on: every
// projected vertex goes into the shadow of the screen FIFO and the cache.
void BM_RTPT_Precise(benchmark::State& state) {
  pgxp_set_enabled(1);
  gte_geometry_correction_set(1);
  run_command(state, 0x0080030);
  gte_geometry_correction_set(0);
  pgxp_set_enabled(0);
}

}  // namespace

// Targets: at least 10 M RTPT per second, 4 M with precision geometry on.
BENCHMARK(BM_RTPT);
BENCHMARK(BM_RTPT_Precise);
BENCHMARK(BM_RTPS);
BENCHMARK(BM_NCDT);
BENCHMARK(BM_NCLIP);
BENCHMARK(BM_MVMVA);
