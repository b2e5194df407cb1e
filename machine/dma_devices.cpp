// The real devices behind each DMA channel.
#include "machine/machine.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/dma_devices.h"
#include "runtime/devices/audio_trace.h"
#include "runtime/devices/cdrom.h"
#include "runtime/devices/spu.h"
#include "runtime/geometry/mdec.h"
#include "runtime/gpu/gpu.h"
#include "runtime/widescreen/gpu_ws.h"

const DmaDeviceOps* machine_dma_device_ops() {
  static const DmaDeviceOps kReal = {
      gpu_set_gp0_source,
      gpu_write_gp0,
      gpu_read_gpuread,
      gpu_set_gp0_linked_list_node,
      gpu_ws_begin_linked_list,
      gpu_ws_end_linked_list,
      gpu_ws_prepass_linked_list,
      gpu_ws_restore_linked_list_rank,
      spu_dma_write,
      spu_dma_read,
      audio_trace_event,
      mdec_dma_write_ready,
      mdec_dma_write_word,
      mdec_dma_write_words,
      mdec_dma_read_ready,
      mdec_dma_read_word,
      mdec_debug_dma_in_start,
      mdec_debug_dma_out_start,
      mdec_debug_dma_in_end,
      mdec_debug_dma_out_end,
      cdrom_dma_sector_word_count,
      cdrom_dma_ready,
      cdrom_dma_read,
      cdrom_get_setloc_lba,
      dirty_ram_mark_executable_range,
      dma_gpu_ll_start,
      dma_gpu_ll_cancel,
      dma_gpu_ll_cycles_to_event,
      dma_gpu_ll_advance,
  };
  return &kReal;
}
