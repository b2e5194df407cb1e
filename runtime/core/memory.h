/* Physical memory map: RAM, scratchpad, BIOS ROM, I/O routing, mod windows,
 * and the six guest accessors installed in CPUState. C-compatible. */
#ifndef TESSARIN_MEMORY_H
#define TESSARIN_MEMORY_H

#include "runtime/core/cpu_state.h"

PSX_EXTERN_C_BEGIN

enum {
  PSX_RAM_SIZE = 0x200000,
  PSX_SCRATCHPAD_SIZE = 0x400,
  PSX_BIOS_SIZE = 0x80000,
  PSX_MOD_WINDOW_SIZE = 0x100000,
  PSX_IMASK_TRACE_SIZE = 4096,
  PSX_TRACED_WORD_RING_SIZE = 32
};

/* Guest accessors: reads return the value in the low bits; writes use the low
 * 8/16/32 bits of value. They never fail. */
uint32_t psx_read_word(uint32_t addr);
uint32_t psx_read_half(uint32_t addr);
uint32_t psx_read_byte(uint32_t addr);
void psx_write_word(uint32_t addr, uint32_t value);
void psx_write_half(uint32_t addr, uint32_t value);
void psx_write_byte(uint32_t addr, uint32_t value);
uint32_t psx_guest_read_word(uint32_t addr);
uint32_t psx_guest_read_half(uint32_t addr);
uint32_t psx_guest_read_byte(uint32_t addr);

/* The armed mask of the store path: one bit per concern that must see every
 * guest store. A store takes the quick path only while the mask is 0; each
 * owner sets and clears its bit through psx_store_arm. Concerns tied to an
 * address or value (store guards, the traced word, the kernel's first 64 KiB,
 * watched and executed code pages) and cache isolation (the CPU's own status
 * register) are tested per store instead. */
enum {
  PSX_STORE_ARM_OVERLAY_FLUSH = 1 << 0, /* a native overlay's cycle flush is pending */
  PSX_STORE_ARM_LOCKSTEP = 1 << 1,      /* lockstep records or replays (g_ls_mode != 0) */
  PSX_STORE_ARM_DATA_SHARDS = 1 << 2,   /* data-shard recording (g_ds_recording) */
  PSX_STORE_ARM_WRITE_CHECK = 1 << 3,   /* the debug server's write check */
  PSX_STORE_ARM_PARITY_TRACE = 1 << 4,  /* the parity trace notes guest writes */
  PSX_STORE_ARM_CARD_DATA = 1 << 5,     /* a memory-card data byte is watched */
  PSX_STORE_ARM_COUNT = 6
};
extern uint32_t g_psx_store_armed;
void psx_store_arm(uint32_t bit, int on);
/* Sets the native overlay's cycle flush (null: none) and its arm bit. */
void psx_store_set_overlay_flush(void (*flush)(void));

/* Clears RAM, scratchpad, the memory-control, RAM-size, I_STAT and I_MASK
 * registers and the RAM guards, then loads the 512 KiB BIOS image. A missing
 * or short file is fatal (message on stderr, exit status 1). */
void memory_init(const char* bios_path);
/* Same, from bytes in memory (at least 512 KiB; only the first 512 KiB are
 * used). Returns 0 and changes nothing when the image is too short. For tests
 * and tools that have no BIOS file. */
int memory_init_from_image(const uint8_t* image, size_t size);
void memory_set_sr_ptr(uint32_t* sr);
uint32_t memory_get_sr(void);
uint8_t* memory_get_ram_ptr(void);
uint8_t* memory_get_scratchpad_ptr(void);
uint8_t* memory_get_bios_ptr(void);
void memory_clear_low_boot_scratch(void);
uint32_t memory_get_bios_checksum(void);

/* Mod windows: bump allocation; 0 on refusal. */
uint32_t psx_mod_memory_alloc(uint32_t len, uint32_t align);
uint32_t psx_mod_gpu_dma_memory_alloc(uint32_t len, uint32_t align);
uint32_t psx_mod_gpu_dma_resolve_address(uint32_t addr);
/* Tests only: empties both mod windows. */
void memory_reset_mod_windows(void);

/* I_MASK write with the memory-card hold rule (width 8, 16 or 32). */
void interrupt_write_mask_masked(uint32_t value, uint32_t mask, uint32_t width);

/* The device register functions the map routes to. The machine layer installs
 * the real devices (machine_io_routes); tests may install recording fakes.
 * Null leaves only the core's own registers (DMA, root counters): the devices'
 * ports read as open bus. */
typedef struct PsxIoRoutes {
  uint32_t (*sio_read)(uint32_t address);
  void (*sio_write)(uint32_t address, uint32_t value);
  void (*sio_tick)(uint32_t n);
  int (*sio_card_should_hold_imask_bit7)(void);
  void (*sio_card_handoff_on_imask)(uint32_t old_mask, uint32_t new_mask);
  uint32_t (*cdrom_read)(uint32_t address);
  void (*cdrom_write)(uint32_t address, uint32_t value);
  uint32_t (*spu_read)(uint32_t address);
  void (*spu_write)(uint32_t address, uint32_t value);
  uint32_t (*mdec_read)(uint32_t address);
  void (*mdec_write)(uint32_t address, uint32_t value);
  uint32_t (*dma_read)(uint32_t address);
  void (*dma_write)(uint32_t address, uint32_t value);
  void (*dma_write_masked)(uint32_t address, uint32_t value, uint32_t mask);
  uint32_t (*timers_read)(uint32_t address);
  void (*timers_write)(uint32_t address, uint32_t value);
  uint32_t (*gpu_read_gpuread)(void);
  uint32_t (*gpu_read_gpustat)(void);
  void (*gpu_write_gp0)(uint32_t value);
  void (*gpu_write_gp1)(uint32_t value);
  void (*gpu_set_gp0_source)(uint32_t source);
  /* Reads that need no device step (psx_devices_read_deferred) and the counts
   * of skipped reads; a null route sends those reads the full way. */
  uint32_t (*timers_read_ahead)(uint32_t address, uint32_t cycles);
  uint32_t (*gpu_peek_gpustat)(void); /* GPUSTAT without the read's poll count */
  /* Counts n GPUSTAT reads as the reads count them: 1, or 0 with nothing
   * counted when a read would do more than count (n = 0 only asks). */
  int (*gpu_count_gpustat_reads)(uint32_t n);
  int (*sio_istat_read_quiet)(void); /* 1 when an I_STAT read ticks nothing in the serial port */
} PsxIoRoutes;
void memory_set_io_routes(const PsxIoRoutes* routes);

/* The last guest read of an I/O register: its address, width and value, and
 * the clock it was read at. */
typedef struct PsxIoReadRecord {
  uint32_t addr, width, value;
  uint64_t cycle;
} PsxIoReadRecord;
extern PsxIoReadRecord g_psx_io_last_read;
/* For code that skips reads whose results it knows: 1 when a read of addr
 * (width 1, 2 or 4) needs no device step and has no effect but ones
 * memory_io_count_skipped_reads can count, with *value = what it would give
 * once the devices have run `ahead` cycles past the state they were stepped
 * to (no event of theirs in between). 0 for any other address. */
int memory_io_peek(uint32_t addr, uint32_t width, uint32_t ahead, uint32_t* value);
/* Counts n skipped reads of such a register as the reads count themselves. */
void memory_io_count_skipped_reads(uint32_t addr, uint32_t width, uint32_t n);

/* Diagnostics. */
typedef struct PsxImaskTraceRecord {
  uint32_t old_mask, new_mask, func_addr, store_pc;
  uint8_t width, bit7_set, bit7_cleared, in_exception;
} PsxImaskTraceRecord;
/* d44 = the RAM word 0x79D44 (the game profile's traced word): one record per
 * store to it, with the DMA transfer running at the time. */
typedef struct D44WriteRecord {
  uint64_t seq;
  uint32_t new_value, old_value, store_pc;
  int32_t dma_depth, dma_channel;
  uint32_t dma_madr, dma_bcr, frame;
} D44WriteRecord;
int32_t memory_get_imask_bit7_set_count(void);
int32_t memory_get_imask_bit7_clear_count(void);
const PsxImaskTraceRecord* memory_get_imask_trace(int32_t* out_index, int32_t* out_count);
/* The last PSX_TRACED_WORD_RING_SIZE stores to the traced word; *out_seq counts them all. */
const D44WriteRecord* memory_get_traced_word_ring(uint64_t* out_seq);

/* Counters. The first three are read by the freeze heartbeat thread. */
extern PSX_ATOMIC(uint64_t) g_mmio_access_count;
extern PSX_ATOMIC(uint64_t) g_guest_store_count;
extern PSX_ATOMIC(uint64_t) g_vblank_ack_count;
extern uint64_t g_io_openbus_reads, g_io_openbus_writes;
extern uint64_t g_kseg2_ignored_writes;
/* Exported variables here without the g_ prefix keep the names the rest of
 * the system knows them by. */
extern uint32_t cache_ctrl;
extern uint32_t ram_size_reg;
extern uint32_t mem_ctrl[16];

PSX_EXTERN_C_END

#endif
