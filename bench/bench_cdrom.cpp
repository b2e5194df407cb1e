// CD-ROM drive streaming cost: host time per emulated second of a 2x data
// read (150 sectors/s), with the consumer a guest driver would be: each INT1
// acknowledged, the request bit set and the sector's 512 words taken as CD
// DMA. The drive is stepped the way the core's device service steps it (never
// past its next event, at most 16,384 cycles at a time). The image is a
// 2048-byte-sector file written on first run under <tmp>/tessarin_bench_cdrom.
//   build/bench/bench_cdrom
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "runtime/core/psx_cycles.h"
#include "runtime/devices/cdrom.h"

namespace {

constexpr uint32_t kSectors = 12000;  // enough for 80 emulated seconds at 2x
constexpr uint64_t kSecond = 33868800;

std::filesystem::path image() {
  const auto dir = std::filesystem::temp_directory_path() / "tessarin_bench_cdrom";
  const auto path = dir / "stream.iso";
  if (std::filesystem::exists(path) && std::filesystem::file_size(path) == uint64_t(kSectors) * 2048) return path;
  std::filesystem::create_directories(dir);
  std::mt19937 rng(7);
  std::vector<char> sector(2048);
  std::ofstream out(path, std::ios::binary);
  for (uint32_t i = 0; i < kSectors; i++) {
    for (auto& b : sector) b = static_cast<char>(rng());
    out.write(sector.data(), 2048);
  }
  return path;
}

void cmd(uint8_t c, std::initializer_list<uint8_t> params) {
  cdrom_write(0x1F801800, 0);
  for (uint8_t p : params) cdrom_write(0x1F801802, p);
  cdrom_write(0x1F801801, c);
}

uint8_t flag() {
  cdrom_write(0x1F801800, 1);
  return static_cast<uint8_t>(cdrom_read(0x1F801803) & 7);
}

void ack() {
  cdrom_write(0x1F801800, 1);
  cdrom_write(0x1F801803, 0x1F);
}

void start_stream() {
  cmd(0x0E, {0x80});
  ack();
  cmd(0x02, {0x00, 0x02, 0x16});
  ack();
  cmd(0x06, {});
  ack();
}

// One emulated second; returns the sectors consumed.
uint64_t run_second(uint32_t* sink) {
  uint64_t left = kSecond, sectors = 0;
  while (left > 0) {
    uint32_t k = cdrom_cycles_to_irq(0xFF);
    if (k == 0) k = 1;
    const uint32_t s = static_cast<uint32_t>(std::min<uint64_t>({k, left, 16384}));
    psx_cycle_count = psx_cycle_count + s;
    cdrom_advance(s);
    left -= s;
    if (flag() == 1) {
      ack();
      cdrom_write(0x1F801800, 0);
      cdrom_write(0x1F801803, 0x80);
      const uint32_t words = cdrom_dma_sector_word_count();
      for (uint32_t i = 0; i < words && cdrom_dma_ready(); i++) *sink ^= cdrom_dma_read();
      cdrom_write(0x1F801803, 0x00);
      sectors++;
    } else if (flag()) {
      ack();
    }
  }
  return sectors;
}

void BM_StreamDoubleSpeed(benchmark::State& state) {
  const auto path = image();
  psx_cycle_count = 0;
  cdrom_init(path.c_str());
  if (!cdrom_has_disc()) {
    state.SkipWithError("image did not mount");
    return;
  }
  start_stream();
  uint32_t sink = 0;
  uint64_t sectors = 0, seconds = 0;
  for (auto _ : state) {
    if (seconds % 70 == 69) start_stream();  // stay inside the image
    sectors += run_second(&sink);
    seconds++;
  }
  benchmark::DoNotOptimize(sink);
  state.counters["sectors_per_emulated_s"] = benchmark::Counter(double(sectors) / double(seconds));
  state.counters["emulated_s_per_host_s"] = benchmark::Counter(double(seconds), benchmark::Counter::kIsRate);
  cdrom_init("");
}
BENCHMARK(BM_StreamDoubleSpeed)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
