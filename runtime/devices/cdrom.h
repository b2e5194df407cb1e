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
// Resets the drive and mounts the image (null or empty: no disc).
void cdrom_init(const char* image_path);
// An image is mounted and the lid is closed.
int cdrom_has_disc(void);
// A warm route: arming LBA, LBA list (at most 64) and sectors per frame; at most 16 routes.
void cdrom_register_warm_route(uint32_t arm_lba, const uint32_t* lbas, int count, int sectors_per_frame);
// Speed divisor applied once the game proper runs (0 = instant).
void cdrom_set_game_speed(int divisor);
// Instant-read budget in sectors per frame (1 to 4096).
void cdrom_set_instant_rate(int sectors);
int cdrom_get_instant_rate(void);
// Vertical-sync query shortcut sites (at most 48 each; duplicates ignored).
void psx_vsync_query_hle_add_event_horizon_site(uint32_t addr);
void psx_vsync_query_hle_add_extra_event_horizon_site(uint32_t addr);
