#pragma once
// State shared by the DMA controller's register side and its channel transfers.
#include <cstdint>

#include "runtime/core/dma.h"
#include "runtime/core/dma_devices.h"

namespace dma_detail {

enum : uint32_t {
  kChcrDir = 1u << 0,       // 1 = from RAM to the device
  kChcrBack = 1u << 1,      // address steps -4
  kChcrStart = 1u << 24,
  kChcrTrigger = 1u << 28,
  kRamMask = 0x1FFFFCu,
  kLlNodeLimit = 0x40000u,
  kInsaneWords = 0x80000u
};

enum AsyncIndex { kAsyncMdecIn = 0, kAsyncMdecOut = 1, kAsyncCdrom = 2 };

struct Channel {
  uint32_t madr, bcr, chcr;
};
struct AsyncRecord {
  uint8_t active, started;
  uint32_t total, left, credit, start_addr;
};
struct Delayed {
  uint8_t pending;
  uint32_t words, cycles_left;
};

struct State {
  Channel ch[DMA_CHANNELS];
  uint32_t dpcr;
  uint32_t dicr;  // as stored: bit 31 never
  AsyncRecord async[3];
  DmaGpuLlState ll;
  Delayed delayed[DMA_CHANNELS];
  uint32_t initiator_pc[DMA_CHANNELS];
};
extern State g_dma;
extern const DmaDeviceOps kNoDeviceOps;
extern const DmaDeviceOps* g_dma_devices;

inline uint32_t sync_mode(uint32_t chcr) { return (chcr >> 9) & 3u; }
inline bool enabled(int c) { return (g_dma.dpcr >> (4 * c + 3)) & 1u; }
inline bool busy(int c) { return (g_dma.ch[c].chcr & kChcrStart) != 0; }
inline uint32_t step_addr(uint32_t addr, uint32_t chcr) {
  return ((chcr & kChcrBack) ? addr - 4u : addr + 4u) & kRamMask;
}
inline uint32_t bs_or_64k(uint32_t bcr) { return (bcr & 0xFFFFu) ? (bcr & 0xFFFFu) : 0x10000u; }
inline uint32_t ba_or_1(uint32_t bcr) { return (bcr >> 16) ? (bcr >> 16) : 1u; }
inline bool master_flag(uint32_t dicr) {
  return (dicr & 0x8000u) || ((dicr & 0x800000u) && (dicr & 0x7F000000u));
}
inline uint32_t dicr_read() { return g_dma.dicr | (master_flag(g_dma.dicr) ? 0x80000000u : 0u); }

// Register side.
void complete_transfer(int c);
// Sets channel c's DICR flag when enabled, raising line 3 on the master flag's
// rising edge with the given detail (negative: the flag bits).
void complete_flags(int c, int32_t detail);
void trace_completion(int c, uint32_t dicr_before, uint32_t istat_before);
void cd_history_open();
void cd_history_word(uint32_t word);
void cd_history_close(uint32_t why);
void cd_log_append(int32_t lba, uint32_t addr, uint32_t len);

// Channel side.
void start_action(int c, uint32_t words);
void cancel_channel(int c);

}  // namespace dma_detail
