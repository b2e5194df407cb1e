#pragma once
// The CD-ROM controller's byte registers as the kernel's CD-ROM driver
// addresses them, the other hardware registers it programs, and the small
// steps every piece of the driver repeats (a bank selection, a command with
// the code it stands for). The driver's variables are in the BIOS symbol
// header.
#include <cstdint>

#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

namespace bios_cdrom {

// Controller registers (bank 0 / bank 1 meaning after the slash).
inline constexpr uint32_t kIoBase = 0x1F800000u;        // the base the driver keeps in a register
inline constexpr uint32_t kCdIndex = 0x1F801800u;       // bank select / status (bit 4: a parameter fits)
inline constexpr uint32_t kCdCommand = 0x1F801801u;     // command / response bytes
inline constexpr uint32_t kCdParameter = 0x1F801802u;   // parameter / interrupt enable
inline constexpr uint32_t kCdRequest = 0x1F801803u;     // request / interrupt flags and acknowledge
inline constexpr uint32_t kParameterRoom = 0x10u;       // status bit 4

// The interrupt controller through the uncached segment, as the driver reaches it.
inline constexpr uint32_t kIStat = 0xBF801070u;
inline constexpr uint32_t kIMask = 0xBF801074u;
inline constexpr uint32_t kCdLine = 0x4u, kDmaLine = 0x8u;

// DMA: control, interrupt, channel 3 (CD-ROM to RAM); the bus's memory control.
inline constexpr uint32_t kDmaControl = 0x1F8010F0u;
inline constexpr uint32_t kDmaInterrupt = 0x1F8010F4u;
inline constexpr uint32_t kDma3Address = 0x1F8010B0u;
inline constexpr uint32_t kDma3Block = 0x1F8010B4u;
inline constexpr uint32_t kDma3Control = 0x1F8010B8u;
inline constexpr uint32_t kCdBusControl = 0x1F801018u;
inline constexpr uint32_t kCommonBusControl = 0x1F801020u;

// The driver's event class and the codes of its operation word.
inline constexpr uint32_t kCdEventClass = 0xF0000003u;
inline constexpr uint32_t kIdle = 0xFFFFu;
inline constexpr uint32_t kStartupReset = 0xCCCu, kDriverResetCode = 0xDDDu, kReadEnd = 0xFFFu;

// Kernel table calls: the number in t1, the vector in a register.
inline constexpr uint32_t kB0Deliver = 0x07u, kB0EndException = 0x17u, kB0Undeliver = 0x20u;

// Bank select: the byte to the index register.
inline void select_bank(CPUState* ctx, uint32_t bank) {
  hw_sb(ctx, kCdIndex, bank);
  hw_cycles(ctx, 1);  // est: sb
}

// A command the driver issues on its own: bank 0, the code it stands for
// stored first, then the command byte (no status test precedes it).
inline void issue_command(CPUState* ctx, uint32_t code, uint32_t command) {
  select_bank(ctx, 0);
  hw_sw(ctx, bios_symbols::kCdState, code);
  hw_sb(ctx, kCdCommand, command);
  hw_cycles(ctx, 4);  // est: the two constants, sw, sb
}

// The four word stores of 0 to guest address 0 that follow each flag acknowledge.
inline void acknowledge_flags(CPUState* ctx, uint32_t flags) {
  select_bank(ctx, 1);
  hw_sb(ctx, kCdRequest, flags);
  for (int i = 0; i < 4; i++) hw_sw(ctx, 0, 0);
  hw_cycles(ctx, 5);  // est: sb, four sw
}

// The follow-up routine of an interrupt chain record (the controller's and
// the DMA line's are the same code): with the record's exit flag set, its
// line is acknowledged in I_STAT and the exception ended by B0 call 0x17,
// which does not come back; so no later record of the chain sees the
// interrupt. With the flag 0 it returns.
struct FollowUp {
  uint32_t exit_flag, line;
  uint32_t frame_label, end_return;  // the block that opens the frame, the call's return
};
inline constexpr hw::Frame kFollowFrame{24, {{hw::regs::ra, 20}}};

}  // namespace bios_cdrom

#define HW_CD_FOLLOW_UP_POINTS(P) hw_label(P.frame_label), hw_call_reg().returns_to(P.end_return).with_args(0)
#define HW_CD_FOLLOW_UP(P)                                                                  \
  r[v0] = hw_lw(ctx, P.exit_flag, v0);                                                      \
  hw_cycles(ctx, 4); /* lui / nop / beq / nop */                                            \
  if (r[v0] == 0) {                                                                         \
    HW_BLOCK_END_AT(P.end_return);                                                          \
    hw_cycles(ctx, 2); /* jr / nop */                                                       \
    HW_RETURN();                                                                            \
  }                                                                                         \
  HW_LABEL_AT(P.frame_label);                                                               \
  hw_frame_open(ctx, bios_cdrom::kFollowFrame);                                             \
  r[v0] = ~P.line;                                                                          \
  hw_sw(ctx, bios_cdrom::kIStat, r[v0]);                                                    \
  r[t2] = kB0CallVector;                                                                    \
  r[t1] = bios_cdrom::kB0EndException;                                                      \
  hw_cycles(ctx, 6); /* lui / addiu v0 / sw / addiu t2 / jalr / addiu t1 (delay slot) */    \
  HW_CALL_REG(1, r[t2]);                                                                    \
  hw_cycles(ctx, 2); /* jr / nop */                                                         \
  HW_RETURN();
