// The widescreen engine's UI prepass: one walk over a GPU linked list of 2,048
// small textured quads in the last ordering-table slot (the item cap), their
// grouping into HUD elements and the thirds anchoring. Target: at most 2 ms.
#include <benchmark/benchmark.h>

#include <cstring>

#include "machine/machine.h"
#include "runtime/core/cpu_state.h"
#include "runtime/core/memory.h"
#include "runtime/gpu/gpu.h"
#include "runtime/widescreen/gpu_ws.h"
#include "runtime/widescreen/ws_sites.h"

namespace {

constexpr uint32_t kHead = 0x80100000u;
constexpr int kItems = 2048;

uint32_t xy(int x, int y) { return (uint32_t(x) & 0x7FF) | (uint32_t(y) & 0x7FF) << 16; }

void put(uint32_t addr, uint32_t v) { std::memcpy(memory_get_ram_ptr() + (addr & 0x1FFFFC), &v, 4); }

// An empty ordering-table entry, then the HUD: rows of 10 x 8 glyph quads
// along the top and bottom edges, runs of touching glyphs forming words.
uint32_t build_list() {
  uint32_t at = kHead;
  put(at, ((at + 8) & 0xFFFFFF));
  at += 8;
  for (int i = 0; i < kItems; ++i) {
    const int col = i % 64, row = i / 64;
    const int x = 4 + col * 5 - (col / 8) * 2, y = (row & 1) ? 200 + (row / 2) % 4 * 9 : 2 + (row / 2) % 4 * 9;
    const uint32_t next = i + 1 < kItems ? ((at + 48) & 0xFFFFFF) : 0xFFFFFF;
    const uint32_t words[9] = {0x2C808080u,  xy(x, y),    0x7FC00000u, xy(x + 10, y), 0x000A0000u,
                               xy(x, y + 8), 0x00000800u, xy(x + 10, y + 8), 0x0000080Au};
    put(at, (9u << 24) | next);
    for (int k = 0; k < 9; ++k) put(at + 4 + 4 * uint32_t(k), words[k]);
    at += 48;
  }
  return kHead;
}

void BM_UiPrepass2048(benchmark::State& state) {
  CPUState ctx;
  machine_reset(&ctx);
  gpu_write_gp1(0x08000001u);  // 320 wide
  gpu_write_gp1(0x06C60260u);
  gpu_write_gp1(0x07040010u);
  gpu_write_gp1(0x03000000u);
  gpu_ws_set_full_2d(1);
  gpu_ws_set_auto_ui_squash(1);
  gpu_ws_configure(16, 9, 0, 0, 1);
  const uint32_t head = build_list();
  for (auto _ : state) {
    gpu_ws_prepass_linked_list(head);
    benchmark::DoNotOptimize(ws_ui_prepass_item_count());
  }
  if (ws_ui_prepass_item_count() != kItems) state.SkipWithError("the prepass did not keep every item");
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_UiPrepass2048)->Unit(benchmark::kMicrosecond);

}  // namespace
