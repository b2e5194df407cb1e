#pragma once
// GameGpuPorts: nine words of the executable's initialised data that hold the
// addresses of the GPU's two ports and of the DMA registers the driver
// programs. No routine writes them; every access loads the word first.
#include <cstdint>

#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

namespace gpu_ports {

inline constexpr uint32_t kBase = game_symbols::kGameGpuPorts;
inline constexpr uint32_t kGp0 = kBase + 0x00;         // GP0 / GPUREAD
inline constexpr uint32_t kGp1 = kBase + 0x04;         // GP1 / GPUSTAT
inline constexpr uint32_t kDma2Address = kBase + 0x08;
inline constexpr uint32_t kDma2Block = kBase + 0x0C;
inline constexpr uint32_t kDma2Control = kBase + 0x10;
inline constexpr uint32_t kDma6Address = kBase + 0x14;
inline constexpr uint32_t kDma6Block = kBase + 0x18;
inline constexpr uint32_t kDma6Control = kBase + 0x1C;
inline constexpr uint32_t kDmaEnable = kBase + 0x20;  // the DMA control register

inline constexpr uint32_t kChannelBusy = 0x01000000u;  // channel control bit 24
inline constexpr uint32_t kGpuReady = 0x04000000u;     // GPUSTAT bit 26: ready for a command word
inline constexpr uint32_t kGpuSending = 0x08000000u;   // GPUSTAT bit 27: ready to send VRAM data
inline constexpr uint32_t kChannel2Enable = 0x00000800u;
inline constexpr uint32_t kChannel6Enable = 0x08000000u;
inline constexpr uint32_t kChannel2Stop = 0x00000401u;  // from RAM, linked list, start bit clear

// A register through its port word: the word loaded (into rt), then the
// register read or written through it.
inline uint32_t read(CPUState* ctx, uint32_t port, unsigned rt) {
  hw_cycles(ctx, 1);  // est: the port word's upper half
  const uint32_t reg = hw_lw(ctx, port, rt);
  hw_cycles(ctx, 1);  // est: the load's delay slot
  return hw_lw(ctx, reg, rt);
}
inline void write(CPUState* ctx, uint32_t port, uint32_t value, unsigned rt) {
  hw_cycles(ctx, 1);  // est: the port word's upper half
  const uint32_t reg = hw_lw(ctx, port, rt);
  hw_cycles(ctx, 2);  // est: the load's delay slot, the store
  hw_sw(ctx, reg, value);
}

// Whether DMA channel 2 has a transfer in progress, and whether the GPU can
// take a command word.
inline bool channel_busy(CPUState* ctx) {
  const bool busy = read(ctx, kDma2Control, hw::regs::v0) & kChannelBusy;
  hw_cycles(ctx, 4);  // est: the bit's upper half, the and, the branch and its delay slot
  return busy;
}
inline bool gpu_ready(CPUState* ctx) {
  const bool ready = read(ctx, kGp1, hw::regs::v0) & kGpuReady;
  hw_cycles(ctx, 4);  // est: the bit's upper half, the and, the branch and its delay slot
  return ready;
}

}  // namespace gpu_ports
