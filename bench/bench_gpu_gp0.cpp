// GP0 command side: ns per command (collection, counting, the packet ring and
// census records, assembly and culling) with a renderer that does nothing, so
// the rasterizer's cost is left out; and ns per linked-list walker node.
// Targets: <= 200 ns per GP0 command with the diagnostic rings on; <= 100 ns
// per walker node.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "runtime/core/dma_gpu_ll.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"

namespace {

const GpuBackend& null_backend() {
  static const GpuBackend b = [] {
    GpuBackend t{};
    t.name = "null";
    t.init = [](uint16_t*) {};
    t.set_semi_transparency = [](int, int) {};
    t.set_mask_bits = [](int, int) {};
    t.set_texture_window = [](uint32_t) {};
    t.set_color_modulation = [](int, int, int, int) {};
    t.set_precise_triangle = [](int, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {};
    t.set_perspective_triangle = [](int, float, float, float) {};
    t.fill_rect = [](int, int, int, int, uint16_t) {};
    t.copy_rect = [](int, int, int, int, int, int) {};
    t.draw_flat_triangle = [](int, int, int, int, int, int, uint16_t) {};
    t.draw_gouraud_triangle = [](int, int, uint16_t, int, int, uint16_t, int, int, uint16_t) {};
    t.draw_textured_triangle = [](int, int, int, int, int, int, int, int, int, int, int, int,
                                  uint16_t, uint16_t, uint16_t) {};
    t.draw_shaded_textured_triangle = [](int, int, int, int, uint32_t, int, int, int, int,
                                         uint32_t, int, int, int, int, uint32_t, uint16_t,
                                         uint16_t, uint16_t, int) {};
    t.draw_flat_rect = [](int, int, int, int, uint16_t) {};
    t.draw_textured_rect = [](int, int, int, int, int, int, uint16_t, uint16_t, uint16_t) {};
    t.draw_textured_rect_scaled = [](int, int, int, int, int, int, int, int, uint16_t, uint16_t,
                                     uint16_t) {};
    t.draw_line = [](int, int, int, int, uint16_t) {};
    t.draw_shaded_line = [](int, int, uint16_t, int, int, uint16_t) {};
    t.vram_write = [](int, int, uint16_t) {};
    t.vram_read = [](int, int) -> uint16_t { return 0; };
    t.vram_transfer_in = [](int, int, int, int, const uint16_t*) {};
    t.vram_transfer_out = [](int, int, int, int, uint16_t*) {};
    t.set_draw_area = [](int, int, int, int) {};
    t.get_draw_area = [](int*, int*, int*, int*) {};
    t.set_draw_offset = [](int, int) {};
    return t;
  }();
  return b;
}

inline uint32_t xy(int x, int y) { return (uint32_t(x) & 0x7FF) | (uint32_t(y) & 0x7FF) << 16; }

// A frame's typical mix: environment words, triangles, quads, sprites, lines.
std::vector<std::vector<uint32_t>> command_mix() {
  return {
      {0xE1000205u},
      {0xE5000000u | 10u | (8u << 11)},
      {0x20FF0000u, xy(10, 10), xy(60, 10), xy(10, 50)},
      {0x24808080u, xy(0, 0), 0x7FC10000u, xy(32, 0), 0x01850020u, xy(0, 32), 0x2000},
      {0x28008000u, xy(20, 20), xy(50, 20), xy(20, 40), xy(50, 40)},
      {0x30FF0000u, xy(0, 0), 0x00FF00u, xy(40, 0), 0x0000FFu, xy(0, 40)},
      {0x2C808080u, xy(10, 10), 0x7FC10000u, xy(42, 10), 0x01850020u, xy(10, 42), 0x2000, xy(42, 42), 0x2020},
      {0x3C808080u, xy(0, 0), 0x7FC10000u, 0x404040u, xy(30, 0), 0x01850010u, 0x202020u, xy(0, 30), 0x1000, 0x101010u, xy(31, 31), 0x1010},
      {0x64808080u, xy(100, 100), 0x7FC10000u, 0x00100010u},
      {0x7C808080u, xy(200, 100), 0x7FC10000u},
      {0x40FFFFFFu, xy(0, 0), xy(100, 50)},
      {0x60123456u, xy(5, 5), 0x00080008u},
  };
}

void BM_Gp0Command(benchmark::State& state) {
  gr_set_backend_table_for_test(&null_backend(), 0);
  gpu_init();
  gpu_write_gp1(0x08000001u);
  gpu_write_gp0(0xE3000000u);
  gpu_write_gp0(0xE4000000u | (511u << 10) | 1023u);
  gpu_ws_census_set(1);
  const auto mix = command_mix();
  std::vector<uint32_t> words;
  size_t commands = 0;
  for (int rep = 0; rep < 64; ++rep)
    for (const auto& c : mix) {
      words.insert(words.end(), c.begin(), c.end());
      ++commands;
    }
  // The rings are allocated on first use and their pages mapped on first
  // write: run once round the census ring (the larger) for the steady state.
  for (size_t done = 0; done < (size_t(1) << 21) + commands; done += commands)
    for (uint32_t w : words) gpu_write_gp0(w);
  uint32_t src = 0x80100000u;
  for (auto _ : state) {
    for (uint32_t w : words) {
      gpu_set_gp0_source(src);
      gpu_write_gp0(w);
      src += 4;
    }
    src = 0x80100000u;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(commands));
  state.counters["ns_per_command"] = benchmark::Counter(
      double(state.iterations()) * double(commands), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  gr_set_backend_table_for_test(nullptr, 0);
}
BENCHMARK(BM_Gp0Command)->Unit(benchmark::kMicrosecond);

// An ordering table of 2048 entries with a 4-word packet on every 4th entry,
// walked event by event into GP0.
void BM_WalkerNode(benchmark::State& state) {
  gr_set_backend_table_for_test(&null_backend(), 0);
  gpu_init();
  gpu_write_gp0(0xE3000000u);
  gpu_write_gp0(0xE4000000u | (511u << 10) | 1023u);
  static std::vector<uint32_t> ram(0x20000, 0);
  const uint32_t ot = 0x1000, n = 2048;
  uint32_t at = 0x10000;
  for (uint32_t i = 0; i < n; ++i) ram[(ot >> 2) + i] = i == 0 ? 0x00FFFFFFu : ot + 4 * (i - 1);
  uint32_t nodes = n;
  for (uint32_t i = 0; i < n; i += 4) {
    const uint32_t e = (ot >> 2) + i;
    ram[at >> 2] = 3u << 24 | (ram[e] & 0xFFFFFF);
    ram[(at >> 2) + 1] = 0x60102030u;
    ram[(at >> 2) + 2] = xy(int(i % 300), int(i % 200));
    ram[(at >> 2) + 3] = 0x00040004u;
    ram[e] = at;
    at += 16;
    ++nodes;
  }
  DmaGpuLlOps ops{};
  ops.resolve_address = [](void*, uint32_t a) { return a & 0x7FFFCu; };
  ops.read_word = [](void*, uint32_t a) { return ram[(a >> 2) & 0x1FFFF]; };
  ops.begin_node = [](void*, uint32_t, uint32_t) { return 1; };
  ops.emit_word = [](void*, uint32_t a, uint32_t w) {
    gpu_set_gp0_source(a);
    gpu_write_gp0(w);
  };
  ops.complete = [](void*, int) {};
  DmaGpuLlState st;
  for (auto _ : state) {
    dma_gpu_ll_start(&st, ot + 4 * (n - 1), 0x40000);
    while (st.active) dma_gpu_ll_advance(&st, dma_gpu_ll_cycles_to_event(&st), &ops, nullptr);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * nodes);
  state.counters["ns_per_node"] = benchmark::Counter(
      double(state.iterations()) * nodes, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  gr_set_backend_table_for_test(nullptr, 0);
}
BENCHMARK(BM_WalkerNode)->Unit(benchmark::kMicrosecond);

}  // namespace
