#pragma once
// The device side of each DMA channel as one table of calls. The machine layer
// installs the real GPU, SPU, MDEC, CD-ROM drive and widescreen engine
// (machine/); a test may install its own table (recording fakes, scripted
// readiness). Until then the channels have no device behind them. The native
// overlay capture of code the drive's DMA loads is an upward call (hooks.h).
#include <cstdint>

#include "runtime/core/dma_gpu_ll.h"

struct DmaDeviceOps {
  // GPU (channel 2)
  void (*gpu_set_gp0_source)(uint32_t address);
  void (*gpu_write_gp0)(uint32_t word);
  uint32_t (*gpu_read_gpuread)();
  void (*gpu_set_gp0_linked_list_node)(uint32_t node, uint32_t count);
  // Widescreen engine's view of linked lists
  void (*gpu_ws_begin_linked_list)();
  void (*gpu_ws_end_linked_list)();
  void (*gpu_ws_prepass_linked_list)(uint32_t head);
  void (*gpu_ws_restore_linked_list_rank)(int32_t rank);
  // SPU (channel 4)
  void (*spu_dma_write)(uint32_t word);
  uint32_t (*spu_dma_read)();
  void (*audio_trace_event)(int kind, int32_t value, uint32_t arg);
  // MDEC (channels 0 and 1)
  int (*mdec_dma_write_ready)();
  void (*mdec_dma_write_word)(uint32_t word);
  uint32_t (*mdec_dma_write_words)(const uint32_t* words, uint32_t count);
  int (*mdec_dma_read_ready)();
  uint32_t (*mdec_dma_read_word)();
  void (*mdec_debug_dma_in_start)(uint32_t address);
  void (*mdec_debug_dma_out_start)(uint32_t address);
  void (*mdec_debug_dma_in_end)(uint32_t address, uint32_t words);
  void (*mdec_debug_dma_out_end)(uint32_t address, uint32_t words);
  // CD-ROM drive (channel 3)
  uint32_t (*cdrom_dma_sector_word_count)();
  int (*cdrom_dma_ready)();
  uint32_t (*cdrom_dma_read)();
  int32_t (*cdrom_get_setloc_lba)();
  // Code guards: RAM written by CD-ROM DMA may hold code
  void (*dirty_ram_mark_executable_range)(uint32_t phys, uint32_t len);
  // GPU linked-list walker
  void (*ll_start)(DmaGpuLlState* st, uint32_t head, uint32_t node_limit);
  void (*ll_cancel)(DmaGpuLlState* st);
  uint32_t (*ll_cycles_to_event)(const DmaGpuLlState* st);
  void (*ll_advance)(DmaGpuLlState* st, uint32_t cycles, const DmaGpuLlOps* ops, void* user);
};

// Installs a table (null = no devices: the core's own code-guard and walker
// calls only); returns the previous one.
const DmaDeviceOps* dma_set_device_ops(const DmaDeviceOps* ops);

// The walker's operation table as the controller supplies it, and its slots.
extern const DmaGpuLlOps gpu_ll_ops;
uint32_t gpu_ll_resolve_address(void* user, uint32_t address);
uint32_t gpu_ll_read_word(void* user, uint32_t address);
int gpu_ll_begin_node(void* user, uint32_t node, uint32_t count);
void gpu_ll_emit_word(void* user, uint32_t address, uint32_t word);
void gpu_ll_complete(void* user, int aborted);
// The controller's walker instance.
DmaGpuLlState* dma_gpu_ll_state();
