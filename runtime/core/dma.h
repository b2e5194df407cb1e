/* DMA controller at 0x1F801080-0x1F8010FF (seven channels, DPCR, DICR).
 * C-compatible. */
#ifndef TESSARIN_DMA_H
#define TESSARIN_DMA_H

#include "runtime/core/psx_c_api.h"

PSX_EXTERN_C_BEGIN

enum {
  DMA_SNAPSHOT_BYTES = 249,
  DMA_CHANNELS = 7,
  DMA_TRACE_SIZE = 16384,
  DMA_CDROM_HISTORY_SIZE = 8192,
  DMA_CD_LOG_SIZE = 65536
};

void dma_init(void);
uint32_t dma_read(uint32_t addr);
void dma_write(uint32_t addr, uint32_t value);
void dma_write_masked(uint32_t addr, uint32_t value, uint32_t byte_mask);
uint32_t dma_get_dicr(void);
uint32_t dma_get_dpcr(void);
int dma_cdrom_transfer_active(void);
void dma_advance(uint32_t cycles);
uint32_t dma_cycles_to_internal_event(void);
/* 1 when no transfer moves data between events (the MDEC and CD-ROM channels'
 * paced transfers do), so the controller may be stepped later in one go. */
int dma_steps_deferrable(void);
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

/* ---- diagnostics (the debug server is their only reader) ---- */
typedef struct DmaTraceRecord {
  uint64_t seq;
  uint32_t frame;
  uint32_t kind;     /* 0x53 start, 0x43 completion, 0x57 DICR write */
  uint32_t channel;  /* all ones for a DICR write */
  uint32_t words;    /* start only */
  uint32_t reg_addr, reg_value, reg_mask; /* DICR write only */
  uint32_t madr, bcr, chcr, dpcr;
  uint32_t dicr_before, dicr_after;
  uint32_t istat_before, istat_after;
  uint32_t func, store_pc;
  uint32_t reserved;
} DmaTraceRecord;
PSX_STATIC_ASSERT(sizeof(DmaTraceRecord) == 80, "DMA trace record size");

typedef struct DmaCdromHistoryRecord {
  uint64_t seq;
  uint32_t frame;
  uint32_t madr, start_addr, end_addr;
  uint32_t words_total, words_moved;
  uint32_t bcr, chcr, dpcr, dicr, istat;
  uint32_t initiator_pc, func;
  uint32_t lba;         /* last Setloc target (all ones when none) */
  uint32_t closed_by;   /* 1 finished, 2 cancelled, 3 empty */
  uint32_t first_words[16];
  uint32_t last_words[16];
  uint32_t frame_end, dicr_end, istat_end; /* when the transfer closed */
  uint32_t reserved[4];
} DmaCdromHistoryRecord;
PSX_STATIC_ASSERT(sizeof(DmaCdromHistoryRecord) == 224, "CD-ROM DMA history record size");

typedef struct DmaDebugState {
  uint32_t dpcr, dicr;
  uint32_t madr[7], bcr[7], chcr[7];
  uint8_t async_active[3];
  uint32_t async_total[3], async_left[3], async_credit[3];
  uint8_t delayed_pending[7];
  uint32_t delayed_words[7], delayed_cycles[7];
  uint8_t ll_active, ll_phase;
  uint32_t ll_node, ll_nodes, ll_words, ll_wait;
} DmaDebugState;

uint64_t dma_debug_get_trace(const DmaTraceRecord** out_base);
void dma_debug_clear_trace(void);
uint64_t dma_debug_get_cdrom_history(const DmaCdromHistoryRecord** out_base);
void dma_debug_clear_cdrom_history(void);
void dma_debug_get_state(DmaDebugState* out);
uint32_t cd_dma_log_get_total(void);
void cd_dma_log_get_entry(uint32_t index, int32_t* out_lba, uint32_t* out_addr, uint32_t* out_len);

PSX_EXTERN_C_END

#endif
