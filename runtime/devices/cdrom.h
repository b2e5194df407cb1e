#pragma once
// CD-ROM drive as the execution core uses it.
#include <cstdint>

// 8-bit registers 0x1F801800-0x1F801803.
uint32_t cdrom_read(uint32_t address);
void cdrom_write(uint32_t address, uint32_t value);
void cdrom_advance(uint32_t n);
// Guest cycles to the next interrupt-relevant event; 0xFFFFFFFF when none or
// when bit 2 is not in mask.
uint32_t cdrom_cycles_to_irq(uint32_t mask);
// The game's executable has started (latches the read position as the game's first).
void cdrom_notify_game_started();
