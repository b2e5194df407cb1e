// Save states and the diagnostics that run beside the game: a slot save as the
// player feels it (compression, thumbnail and the durable write, all at the
// safe point), a slot load, the self-check's raw snapshot, the full set of
// state digests taken every frame, and one freeze-watchdog round (its CPU
// time is what it takes from the game). The machine holds a busy guest's
// worth of data: RAM, VRAM and SPU RAM half patterned, half noise.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/fs.h"
#include "runtime/core/memory.h"
#include "runtime/devices/spu.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/machine/machine.h"
#include "state/boot_state.h"
#include "state/freeze_heartbeat.h"
#include "state/netplay_state_digest.h"
#include "state/savestate.h"

namespace {

constexpr uint32_t kBios = 0x1234ABCDu;
constexpr uint32_t kEntry = 0x80010000u;
constexpr uint32_t kPc = 0x80010200u;

CPUState s_ctx;
std::filesystem::path s_dir;

void fill(uint8_t* p, size_t n, std::mt19937& rng) {
  for (size_t i = 0; i < n; ++i) p[i] = i < n / 2 ? uint8_t(i / 64) : uint8_t(rng());
}

void init_machine() {
  static bool done = false;
  if (done) return;
  done = true;
  machine_reset(&s_ctx);
  std::mt19937 rng(7);
  fill(memory_get_ram_ptr(), 0x200000, rng);
  fill(spu_get_ram_ptr(), 0x80000, rng);
  std::vector<uint16_t> vram(1024 * 512);
  fill(reinterpret_cast<uint8_t*>(vram.data()), vram.size() * 2, rng);
  gr_vram_transfer_in(0, 0, 1024, 512, vram.data());
  gpu_write_gp1(0x08000001u);  // a 320 x 240 display, so the thumbnail samples pixels
  gpu_write_gp1(0x03000000u);
  s_dir = std::filesystem::temp_directory_path() / ("bench_state_" + std::to_string(::getpid()));
  std::filesystem::create_directories(s_dir);
  platform_set_report_dir(s_dir);
  savestate_configure(s_dir.c_str(), kBios, kEntry, "vedodazu", 0);
}

void BM_SlotSave(benchmark::State& state) {
  init_machine();
  for (auto _ : state) {
    savestate_request_save(3);
    savestate_poll(&s_ctx, kPc);
  }
  if (!savestate_slot_exists(3)) state.SkipWithError("the slot was not written");
}
BENCHMARK(BM_SlotSave)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same save with RAM, VRAM and SPU RAM all noise: nothing compresses, so
// the compression itself is the stall.
void BM_SlotSaveIncompressible(benchmark::State& state) {
  init_machine();
  std::mt19937 rng(9);
  std::vector<uint8_t> keep_ram(memory_get_ram_ptr(), memory_get_ram_ptr() + 0x200000);
  std::vector<uint8_t> keep_spu(spu_get_ram_ptr(), spu_get_ram_ptr() + 0x80000);
  std::vector<uint16_t> keep_vram(1024 * 512);
  gr_vram_transfer_out(0, 0, 1024, 512, keep_vram.data());
  for (size_t i = 0; i < 0x200000; ++i) memory_get_ram_ptr()[i] = uint8_t(rng());
  for (size_t i = 0; i < 0x80000; ++i) spu_get_ram_ptr()[i] = uint8_t(rng());
  std::vector<uint16_t> vram(1024 * 512);
  for (uint16_t& p : vram) p = uint16_t(rng());
  gr_vram_transfer_in(0, 0, 1024, 512, vram.data());
  for (auto _ : state) {
    savestate_request_save(4);
    savestate_poll(&s_ctx, kPc);
  }
  if (!savestate_slot_exists(4)) state.SkipWithError("the slot was not written");
  std::copy(keep_ram.begin(), keep_ram.end(), memory_get_ram_ptr());
  std::copy(keep_spu.begin(), keep_spu.end(), spu_get_ram_ptr());
  gr_vram_transfer_in(0, 0, 1024, 512, keep_vram.data());
}
BENCHMARK(BM_SlotSaveIncompressible)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SlotLoad(benchmark::State& state) {
  init_machine();
  savestate_request_save(3);
  savestate_poll(&s_ctx, kPc);
  char path[1024];
  savestate_slot_path(3, path, sizeof path);
  for (auto _ : state) {
    // The container's load: read, check, inflate and apply (the slot request
    // adds only the long jump back into the guest).
    if (!boot_state_load(path, kBios, kEntry, &s_ctx)) state.SkipWithError("the slot did not load");
  }
}
BENCHMARK(BM_SlotLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawSnapshot(benchmark::State& state) {
  init_machine();
  boot_state_vram_mirror_reset();
  for (auto _ : state) {
    uint8_t* data = nullptr;
    uint64_t len = 0;
    boot_state_save_buffer_raw(&s_ctx, kBios, kEntry, &data, &len);
    benchmark::DoNotOptimize(data);
    std::free(data);
  }
}
BENCHMARK(BM_RawSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DigestSet(benchmark::State& state) {
  init_machine();
  for (auto _ : state) {
    StateDigestParts d{};
    state_digest_all(&s_ctx, &d);
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(BM_DigestSet)->Unit(benchmark::kMillisecond);

void BM_WatchdogTick(benchmark::State& state) {
  init_machine();
  freeze_heartbeat_reset_for_test();
  for (auto _ : state) freeze_heartbeat_tick();
}
BENCHMARK(BM_WatchdogTick)->Unit(benchmark::kMicrosecond);

}  // namespace
