#pragma once
// State digests: CRC-32 fingerprints of the parts of the machine, taken
// without changing it, so that two runs meant to be identical can be compared
// part by part. The self-check is their user in this build. Main thread only
// (the device records are written into reused scratch buffers).
#include <cstddef>
#include <cstdint>

#include "runtime/core/cpu_state.h"

// The sixteen part words, in this order (the self-check's log names).
struct StateDigestParts {
  uint32_t cpu;    // gpr, pc, hi, lo; SR, CAUSE, EPC; the GTE registers
  uint32_t clk;    // clock, I_STAT, I_MASK, cycles since the vertical blank, icache tags
  uint32_t tim;    // the root counters (save-state section 5)
  uint32_t ram;    // 2 MiB of RAM
  uint32_t dirty;  // the dirty-RAM bitmap
  uint32_t core;   // the five words above
  uint32_t av;     // GPU record and VRAM
  uint32_t aux;    // SPU digest and MDEC record
  uint32_t cd;     // CD-ROM record
  uint32_t spad;   // scratchpad
  uint32_t dma;    // DMA record
  uint32_t sio_regs, sio_pads, sio_cards, sio_transfer, sio_tail;  // the serial-port record's five parts
};
static_assert(sizeof(StateDigestParts) == 64, "sixteen words");

// Words cpu..core; all 0 for a null context.
void netplay_core_digest_parts(const CPUState* ctx, StateDigestParts* out);
uint32_t netplay_core_digest(const CPUState* ctx);
uint32_t netplay_master_digest(const CPUState* ctx);
uint32_t netplay_av_digest(void);
uint32_t netplay_aux_digest(void);
uint32_t netplay_cdrom_digest(void);
uint32_t netplay_spad_digest(void);
uint32_t netplay_dma_digest(void);
// Fills the five serial-port part words (all 0 when the record's part ends do
// not add up); with a null out pointer only returns the record's size.
size_t netplay_sio_digest_parts(uint32_t* out5);
uint32_t netplay_spu_digest(void);
uint32_t netplay_sio_digest(void);
uint32_t netplay_spu_regs_digest(void);
uint32_t netplay_mdec_digest(void);
uint32_t netplay_baseline_ext_digest(void);

// Every word of a CPU context (a copy whose pc is 0 leaves the resume PC out).
void state_digest_all(const CPUState* ctx, StateDigestParts* out);
