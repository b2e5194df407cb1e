/* DMA controller at 0x1F801080-0x1F8010FF (seven channels, DPCR, DICR).
 * C-compatible. */
#ifndef TESSARIN_DMA_H
#define TESSARIN_DMA_H

#include "runtime/core/psx_c_api.h"

PSX_EXTERN_C_BEGIN

enum { DMA_SNAPSHOT_BYTES = 249 };

void dma_init(void);
uint32_t dma_read(uint32_t addr);
void dma_write(uint32_t addr, uint32_t value);
void dma_write_masked(uint32_t addr, uint32_t value, uint32_t byte_mask);
uint32_t dma_get_dicr(void);
uint32_t dma_get_dpcr(void);
int dma_cdrom_transfer_active(void);
void dma_advance(uint32_t cycles);
uint32_t dma_cycles_to_internal_event(void);
uint32_t dma_cycles_to_irq(uint32_t mask);
uint32_t dma_cycles_to_deliverable_irq(uint32_t mask);
uint32_t dma_snapshot_bytes(void);
void dma_snapshot_write(uint8_t* out);
int dma_snapshot_read(const uint8_t* data, int size);

/* DMA execution context, read by the memory map's write hooks and traces. */
extern int32_t g_dma_exec_depth;   /* nonzero while DMA writes guest memory */
extern uint32_t g_dma_initiator_pc;/* store PC that started the running transfer */
extern int32_t g_dma_cur_channel;  /* -1 when none */
extern uint32_t g_dma_cur_madr;
extern uint32_t g_dma_cur_bcr;

PSX_EXTERN_C_END

#endif
