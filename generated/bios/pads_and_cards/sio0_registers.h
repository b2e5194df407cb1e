#pragma once
// The controller port SIO0 and the interrupt controller as the kernel's pad
// and card routines address them: SIO0 through 0x1F80xxxx, the interrupt
// status and mask mostly through the uncached segment; and the acknowledge
// every card step makes after its byte (control read, written back with the
// acknowledge bit, then the SIO0 line alone cleared in I_STAT).
#include <cstdint>

#include "handwritten/authoring.h"

namespace sio0 {

inline constexpr uint32_t kIo = 0x1F800000u;          // the I/O base as lui forms it
inline constexpr uint32_t kIoUncached = 0xBF800000u;  // the same through the uncached segment
inline constexpr uint32_t kData = 0x1F801040u;        // byte: answer read, byte sent
inline constexpr uint32_t kStat = 0x1F801044u;        // 16 bits: bit 0 transmitter ready, bit 1 byte received
inline constexpr uint32_t kMode = 0x1F801048u;        // 16 bits
inline constexpr uint32_t kCtrl = 0x1F80104Au;        // 16 bits
inline constexpr uint32_t kBaud = 0x1F80104Eu;        // 16 bits
inline constexpr uint32_t kDataOffset = kData - kIo, kStatOffset = kStat - kIo, kCtrlOffset = kCtrl - kIo;
inline constexpr uint32_t kIStat = 0xBF801070u, kIMask = 0xBF801074u;
inline constexpr uint32_t kIStatOffset = kIStat - kIoUncached, kIMaskOffset = kIMask - kIoUncached;

// Control bits.
inline constexpr uint32_t kTxEnable = 0x0001u, kSelect = 0x0002u, kAcknowledge = 0x0010u, kReset = 0x0040u,
                          kAckInterrupt = 0x1000u, kPort1 = 0x2000u;
inline constexpr uint32_t kStatTxReady = 0x0001u, kStatReceived = 0x0002u;

// Interrupt lines and their acknowledge words.
inline constexpr uint32_t kLineVblank = 0x01u, kLineSio = 0x80u;
inline constexpr uint32_t kAckSio = 0xFFFFFF7Fu, kAckVblank = 0xFFFFFFFEu;

// The card's side of a sector transfer: the flag byte's bits, the card
// event class the step routines report on and the end byte of a transfer.
inline constexpr uint32_t kCardChangeFlag = 0x08u, kCardErrorFlag = 0x04u;
inline constexpr uint32_t kCardEventClass = 0xF0000011u, kSpecCardChanged = 0x2000u;
inline constexpr uint32_t kCardEndByte = 0x47u;

// One step's exchange: the answer to the previous byte into register
// `answer`, then the next byte sent.
static inline void exchange(CPUState* ctx, unsigned answer, uint32_t send) {
  ctx->gpr[answer] = hw_lbu(ctx, kData, answer);
  hw_sb(ctx, kData, send & 0xFFu);
}

// Acknowledge (X, base Y): X = control (through the base register) OR 0x10,
// written back; then 0xFFFFFF7F to I_STAT. One register is left holding the
// uncached base and another 0xFFFFFF7F, as the routine's code leaves them.
static inline void acknowledge(CPUState* ctx, unsigned x, unsigned base, unsigned io_after, unsigned mask_after) {
  uint32_t* const r = ctx->gpr;
  const uint32_t ctrl = r[base] + kCtrlOffset;
  r[x] = hw_lhu(ctx, ctrl, x) | kAcknowledge;
  hw_sh(ctx, ctrl, r[x]);
  r[io_after] = kIoUncached;
  r[mask_after] = kAckSio;
  hw_sw(ctx, kIStat, kAckSio);
  hw_cycles(ctx, 6);  // est: nop / ori / sh / lui / addiu / sw
}

}  // namespace sio0
