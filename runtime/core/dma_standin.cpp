// Stand-in until the DMA controller exists: registers are plain storage with
// the reset values; no channel ever transfers.
#include "runtime/core/dma.h"

#include <cstring>

int32_t g_dma_exec_depth = 0;
uint32_t g_dma_initiator_pc = 0;
int32_t g_dma_cur_channel = -1;
uint32_t g_dma_cur_madr = 0;
uint32_t g_dma_cur_bcr = 0;

namespace {
uint32_t s_regs[32];  // 0x1F801080-0x1F8010FF as words
}

void dma_init(void) {
  std::memset(s_regs, 0, sizeof s_regs);
  s_regs[(0x1F8010F0 - 0x1F801080) / 4] = 0x07654321;
}
uint32_t dma_read(uint32_t addr) { return s_regs[((addr - 0x1F801080u) >> 2) & 31]; }
void dma_write(uint32_t addr, uint32_t value) { s_regs[((addr - 0x1F801080u) >> 2) & 31] = value; }
void dma_write_masked(uint32_t addr, uint32_t value, uint32_t byte_mask) {
  uint32_t& r = s_regs[((addr - 0x1F801080u) >> 2) & 31];
  r = (r & ~byte_mask) | (value & byte_mask);
}
uint32_t dma_get_dicr(void) { return dma_read(0x1F8010F4); }
uint32_t dma_get_dpcr(void) { return dma_read(0x1F8010F0); }
int dma_cdrom_transfer_active(void) { return 0; }
void dma_advance(uint32_t) {}
uint32_t dma_cycles_to_internal_event(void) { return 0xFFFFFFFFu; }
uint32_t dma_cycles_to_irq(uint32_t) { return 0xFFFFFFFFu; }
uint32_t dma_cycles_to_deliverable_irq(uint32_t) { return 0xFFFFFFFFu; }
uint32_t dma_snapshot_bytes(void) { return DMA_SNAPSHOT_BYTES; }
void dma_snapshot_write(uint8_t* out) { std::memset(out, 0, DMA_SNAPSHOT_BYTES); }
int dma_snapshot_read(const uint8_t*, int size) { return size == DMA_SNAPSHOT_BYTES; }
