// Stand-in until the GPU command side exists: GPUSTAT reads ready, words are dropped.
#include "runtime/gpu/gpu.h"

#include "runtime/geometry/gpu_ws.h"
#include "runtime/geometry/gte_precision.h"
#include "runtime/geometry/pgxp.h"

uint32_t gpu_read_gpuread(void) { return 0; }
uint32_t gpu_read_gpustat(void) { return 0x1C000000u; }  // ready for commands, VRAM and DMA
void gpu_write_gp0(uint32_t) {}
void gpu_write_gp1(uint32_t) {}
void gpu_set_gp0_source(uint32_t) {}
namespace {
void (*s_vblank_callback)(void) = nullptr;
}
// The present routine still runs once per vertical blank.
void gpu_vblank_tick(void) {
  if (s_vblank_callback) s_vblank_callback();
}
void gpu_vblank_clear_deferred_present(void) {}
// 320x240 15-bit display; no texture correction, so tracking follows the geometry features.
int gpu_get_display_info(GpuDisplayInfo* out) {
  if (out) *out = GpuDisplayInfo{0, 0, 320, 240, 240, 0, 0, 0, 0, 0};
  return 0;
}
void gpu_pgxp_rederive_enable(void) {
  pgxp_set_enabled(gte_geometry_correction_enabled() || ws_precise_nclip_cfg ? 1 : 0);
}

void gpu_init(void) {}
void gpu_set_vblank_callback(void (*callback)(void)) { s_vblank_callback = callback; }
void gpu_set_screen_kind(int) {}
void gpu_texture_correction_set(int) {}
