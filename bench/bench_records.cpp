// Device save records: the state digests write every record once per frame,
// and a save-state load reads each once. Each iteration writes (or reads back)
// one whole record of a freshly initialised device.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "machine/machine.h"
#include "runtime/core/dma.h"
#include "runtime/devices/cdrom.h"
#include "runtime/devices/sio.h"
#include "runtime/devices/spu.h"
#include "runtime/geometry/mdec.h"
#include "runtime/gpu/gpu.h"

namespace {

struct Record {
  uint32_t (*bytes)();
  void (*write)(uint8_t*);
  int (*read)(const uint8_t*, uint32_t);
};

const Record kDma{[] { return dma_snapshot_bytes(); }, [](uint8_t* b) { dma_snapshot_write(b); },
                  [](const uint8_t* b, uint32_t n) { return dma_snapshot_read(b, int(n)); }};
const Record kSpu{[] { return spu_snapshot_bytes(); }, [](uint8_t* b) { spu_snapshot_write(b); },
                  [](const uint8_t* b, uint32_t n) { return spu_snapshot_read(b, n); }};
const Record kSio{[] { return uint32_t(sio_snapshot_bytes()); }, [](uint8_t* b) { sio_snapshot_write(b); },
                  [](const uint8_t* b, uint32_t n) { return sio_snapshot_read(b, n); }};
const Record kMdec{[] { return uint32_t(mdec_snapshot_bytes()); }, [](uint8_t* b) { mdec_snapshot_write(b); },
                   [](const uint8_t* b, uint32_t n) { return mdec_snapshot_read(b, n); }};
const Record kCdrom{[] { return cdrom_snapshot_bytes(); }, [](uint8_t* b) { cdrom_snapshot_write(b); },
                    [](const uint8_t* b, uint32_t n) { return cdrom_snapshot_read(b, n); }};
const Record kGpu{[] { return gpu_snapshot_bytes(); }, [](uint8_t* b) { gpu_snapshot_write(b); },
                  [](const uint8_t* b, uint32_t n) { return gpu_snapshot_read(b, n); }};

void init_devices() {
  static bool done = false;
  if (done) return;
  done = true;
  machine_reset(nullptr);
}

void BM_Write(benchmark::State& state, const Record* r) {
  init_devices();
  std::vector<uint8_t> buf(r->bytes());
  for (auto _ : state) {
    r->write(buf.data());
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buf.size()));
}

void BM_Read(benchmark::State& state, const Record* r) {
  init_devices();
  std::vector<uint8_t> buf(r->bytes());
  r->write(buf.data());
  for (auto _ : state) {
    if (!r->read(buf.data(), uint32_t(buf.size()))) state.SkipWithError("record refused");
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buf.size()));
}

const int kRegistered = [] {
  const std::pair<const char*, const Record*> records[] = {{"dma", &kDma},     {"spu", &kSpu},
                                                           {"sio", &kSio},     {"mdec", &kMdec},
                                                           {"cdrom", &kCdrom}, {"gpu", &kGpu}};
  for (const auto& [name, r] : records) {
    benchmark::RegisterBenchmark((std::string("BM_Write/") + name).c_str(), BM_Write, r);
    benchmark::RegisterBenchmark((std::string("BM_Read/") + name).c_str(), BM_Read, r);
  }
  return 0;
}();

}  // namespace
