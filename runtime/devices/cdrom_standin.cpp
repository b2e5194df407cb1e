// Stand-in until the CD-ROM drive exists: no drive answers.
#include "runtime/devices/cdrom.h"

uint32_t cdrom_read(uint32_t) { return 0; }
void cdrom_write(uint32_t, uint32_t) {}
void cdrom_advance(uint32_t) {}
uint32_t cdrom_cycles_to_irq(uint32_t) { return 0xFFFFFFFFu; }
void cdrom_notify_game_started() {}
uint32_t cdrom_dma_sector_word_count() { return 0; }
int cdrom_dma_ready() { return 0; }
uint32_t cdrom_dma_read() { return 0; }
int32_t cdrom_get_setloc_lba() { return -1; }
