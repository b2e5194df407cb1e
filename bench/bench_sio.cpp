// SIO0 throughput: the port's register and stepping paths run many thousands
// of times per frame. Each iteration is one whole guest exchange driven the
// way the execution core drives it (register access, next-event stepping).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/core/interrupts.h"
#include "runtime/devices/memcard.h"
#include "runtime/devices/sio.h"

namespace {

constexpr uint32_t kData = 0x1F801040, kStat = 0x1F801044, kCtrl = 0x1F80104A;

void run_byte(uint8_t b) {
  sio_write(kData, b);
  for (;;) {
    uint32_t n = sio_cycles_to_irq(255);
    if (n == 0xFFFFFFFFu) break;
    sio_advance(static_cast<int32_t>(n));
  }
  benchmark::DoNotOptimize(sio_read(kData));
  benchmark::DoNotOptimize(sio_read(kStat));
  PSX_STORE(i_stat, 0u);
  sio_write(kCtrl, 0x1013);
}

void run_exchange(const std::vector<uint8_t>& bytes) {
  sio_write(kCtrl, 0x1003);
  for (uint8_t b : bytes) run_byte(b);
  sio_write(kCtrl, 0);
}

void BM_AnalogPadPoll(benchmark::State& state) {
  sio_init();
  sio_set_pad_connected(0, 1);
  sio_set_pad_analog(0, 1, 0x80, 0x80, 0x80, 0x80);
  const std::vector<uint8_t> poll = {0x01, 0x42, 0, 0, 0, 0, 0, 0, 0};
  for (auto _ : state) run_exchange(poll);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(poll.size()));
}
BENCHMARK(BM_AnalogPadPoll);

void BM_CardSectorRead(benchmark::State& state) {
  auto dir = std::filesystem::temp_directory_path() / ("tessarin_bench_sio_" + std::to_string(::getpid()));
  memcard_init_slots(dir.c_str(), nullptr);
  sio_init();
  std::vector<uint8_t> read(140, 0);
  read[0] = 0x81;
  read[1] = 0x52;
  for (auto _ : state) run_exchange(read);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(read.size()));
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CardSectorRead);

}  // namespace
