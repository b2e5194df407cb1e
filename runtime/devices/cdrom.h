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

// DMA channel 3: 32-bit words of the current sector (payload size / 4),
// whether a sector is ready for DMA, and the next word of the sector buffer.
uint32_t cdrom_dma_sector_word_count();
int cdrom_dma_ready();
uint32_t cdrom_dma_read();
// LBA last given by Setloc; negative when none.
int32_t cdrom_get_setloc_lba();
