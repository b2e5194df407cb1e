// Time to render one second of SPU output (44,100 frames) with all 24 voices
// playing looped ADPCM at different pitches and the reverb running with
// writes enabled. Target: at most 33 ms (30x real time).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "runtime/devices/spu.h"

namespace {

void w(uint32_t addr, uint16_t v) { spu_write(addr, v); }

void setup_busy_spu(bool voices = true, bool reverb = true) {
  spu_init();
  uint8_t* ram = spu_get_ram_ptr();
  std::mt19937 rng(12345);
  // 24 looping samples of 64 blocks each, random nibbles, valid headers.
  for (int v = 0; v < 24; v++) {
    const uint32_t start = 0x1000 + uint32_t(v) * 64 * 16;
    for (int b = 0; b < 64; b++) {
      uint8_t* blk = ram + start + b * 16;
      blk[0] = uint8_t((rng() % 5) << 4 | (rng() % 13));
      blk[1] = b == 0 ? 0x04 : (b == 63 ? 0x03 : 0x00);
      for (int i = 2; i < 16; i++) blk[i] = uint8_t(rng());
    }
    const uint32_t base = 0x1F801C00 + 16 * v;
    w(base + 0x0, uint16_t(0x1000 + 0x100 * v));
    w(base + 0x2, uint16_t(0x3000 - 0x100 * v));
    w(base + 0x4, uint16_t(0x0400 + 0x1A3 * v));  // 0.25x .. 2.6x
    w(base + 0x6, uint16_t(start / 8));
    w(base + 0x8, 0x00FF);
    w(base + 0xA, 0x1FC0);
  }
  w(0x1F801D80, 0x3FFF);
  w(0x1F801D82, 0x3FFF);
  // A reverb with long delay lines in the top 128 KiB.
  w(0x1F801DA2, 0xC000);
  const uint16_t rev[32] = {0x00E3, 0x00A9, 0x6F60, 0x4FA8, 0xBCE0, 0x4510, 0xBEF0, 0xB4C0,
                            0x5280, 0x4EC0, 0x0904, 0x076B, 0x0824, 0x065F, 0x07A2, 0x0616,
                            0x076C, 0x05ED, 0x05EC, 0x042E, 0x050F, 0x0305, 0x0462, 0x02B7,
                            0x042F, 0x0265, 0x0264, 0x01B2, 0x0100, 0x0080, 0x8000, 0x8000};
  for (int i = 0; i < 32; i++) w(0x1F801DC0 + 2 * i, rev[i]);
  w(0x1F801D84, 0x2000);
  w(0x1F801D86, 0x2000);
  w(0x1F801D98, 0xFFFF);
  w(0x1F801D9A, 0x00FF);
  w(0x1F801DAA, reverb ? 0x8081 : 0x8001);  // enabled, reverb writes, CD audio
  if (!reverb) {
    w(0x1F801D84, 0);
    w(0x1F801D86, 0);
  }
  if (voices) {
    w(0x1F801D88, 0xFFFF);
    w(0x1F801D8A, 0x00FF);
  }
}

void render_seconds(benchmark::State& state) {
  std::vector<int16_t> out(735 * 2);
  for (auto _ : state) {
    for (int f = 0; f < 60; f++) spu_render(out.data(), 735);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_SpuRenderOneSecond24VoicesReverb(benchmark::State& state) {
  setup_busy_spu();
  std::vector<int16_t> out(735 * 2);
  for (auto _ : state) {
    // The front end pumps one 60 Hz frame's worth at a time.
    for (int f = 0; f < 60; f++) spu_render(out.data(), 735);
    benchmark::DoNotOptimize(out.data());
  }
  SpuDebugInfo info;
  spu_debug_info(&info);
  if (info.active_mask != 0xFFFFFF) state.SkipWithError("voices stopped playing");
  state.counters["x_realtime"] = benchmark::Counter(double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpuRenderOneSecond24VoicesReverb)->Unit(benchmark::kMillisecond);

}  // namespace

// The two halves of the work apart, to see where the time goes.
void BM_SpuRenderOneSecond24VoicesDry(benchmark::State& state) {
  setup_busy_spu(true, false);
  render_seconds(state);
}
BENCHMARK(BM_SpuRenderOneSecond24VoicesDry)->Unit(benchmark::kMillisecond);

void BM_SpuRenderOneSecondReverbOnly(benchmark::State& state) {
  setup_busy_spu(false, true);
  render_seconds(state);
}
BENCHMARK(BM_SpuRenderOneSecondReverbOnly)->Unit(benchmark::kMillisecond);
