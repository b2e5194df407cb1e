// Stand-in until the GPU command side exists: GPUSTAT reads ready, words are dropped.
#include "runtime/gpu/gpu.h"

uint32_t gpu_read_gpuread(void) { return 0; }
uint32_t gpu_read_gpustat(void) { return 0x1C000000u; }  // ready for commands, VRAM and DMA
void gpu_write_gp0(uint32_t) {}
void gpu_write_gp1(uint32_t) {}
void gpu_set_gp0_source(uint32_t) {}
void gpu_vblank_tick(void) {}
void gpu_vblank_clear_deferred_present(void) {}
