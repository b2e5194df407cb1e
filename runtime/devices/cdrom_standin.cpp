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

#include <fstream>
#include <string>

namespace {
bool s_has_disc = false;
int s_instant_rate = 32;
}  // namespace

// A readable image counts as mounted.
void cdrom_init(const char* image_path) {
  s_has_disc = false;
  if (image_path && *image_path) s_has_disc = bool(std::ifstream(image_path, std::ios::binary));
}
int cdrom_has_disc(void) { return s_has_disc ? 1 : 0; }
void cdrom_register_warm_route(uint32_t, const uint32_t*, int, int) {}
void cdrom_set_game_speed(int) {}
void cdrom_set_instant_rate(int sectors) {
  if (sectors >= 1 && sectors <= 4096) s_instant_rate = sectors;
}
int cdrom_get_instant_rate(void) { return s_instant_rate; }
void psx_vsync_query_hle_add_event_horizon_site(uint32_t) {}
void psx_vsync_query_hle_add_extra_event_horizon_site(uint32_t) {}
