// MDEC macroblock throughput, scalar definitions against the vector paths.
// Targets: at least 200 k macroblocks/s scalar; vector at least 2x scalar.
#include <benchmark/benchmark.h>

#include <vector>

#include "runtime/geometry/mdec.h"
#include "tests/support/mdec_encoder.h"

namespace {

using namespace mdec_test;

// A 320x240 movie frame: 300 colour macroblocks.
const std::vector<uint16_t>& frame() {
  static const std::vector<uint16_t> s = encode_colour(test_image(320, 240, 9));
  return s;
}

void decode_frames(benchmark::State& state, int vector, int depth) {
  mdec_init();
  for (uint32_t w : table_commands()) mdec_write(kDataPort, w);
  mdec_test_set_vector_paths(vector);
  const std::vector<uint16_t>& s = frame();
  std::vector<uint32_t> words(1, decode_command(s.size(), depth, false, false));
  for (uint32_t w : pack_halfwords(s)) words.push_back(w);
  std::vector<uint32_t> out(300 * 768 / 4);
  uint64_t mbs = 0;
  for (auto _ : state) {
    mdec_dma_write_words(words.data(), static_cast<uint32_t>(words.size()));
    mbs += mdec.decode_macroblocks;
    mdec_dma_read_words(out.data(), static_cast<uint32_t>(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["macroblocks/s"] = benchmark::Counter(static_cast<double>(mbs), benchmark::Counter::kIsRate);
  mdec_test_set_vector_paths(1);
}

void BM_Decode24Scalar(benchmark::State& s) { decode_frames(s, 0, 2); }
void BM_Decode24Vector(benchmark::State& s) { decode_frames(s, 1, 2); }
void BM_Decode15Scalar(benchmark::State& s) { decode_frames(s, 0, 3); }
void BM_Decode15Vector(benchmark::State& s) { decode_frames(s, 1, 3); }

}  // namespace

BENCHMARK(BM_Decode24Scalar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode24Vector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode15Scalar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode15Vector)->Unit(benchmark::kMillisecond);
