// Stand-in for the code guards: the bitmaps the memory map writes exist, but
// nothing consults them yet and no kernel body is ever blessed.
#include "runtime/core/code_guards.h"

#include <cstring>

uint32_t dirty_ram_bitmap[16];
uint32_t g_dirty_ram_code_gen;
const uint8_t* text_ref_image;
uint32_t text_ref_lo, text_ref_hi;
uint32_t text_modified_bitmap[16];
uint32_t g_dirty_ram_exec_page_bitmap[16];
uint32_t g_dirty_ram_exec_pc_bitmap[16384];
uint32_t g_dirty_ram_dispatch_pc_bitmap[16384];
uint32_t overlay_watch_bitmap[16];
uint32_t overlay_page_gen[512];

void kbless_note_write(uint32_t) {}

void dirty_ram_reset_for_boot(void) {
  std::memset(dirty_ram_bitmap, 0, sizeof dirty_ram_bitmap);
  std::memset(text_modified_bitmap, 0, sizeof text_modified_bitmap);
  std::memset(overlay_watch_bitmap, 0, sizeof overlay_watch_bitmap);
  std::memset(overlay_page_gen, 0, sizeof overlay_page_gen);
  std::memset(g_dirty_ram_exec_page_bitmap, 0, sizeof g_dirty_ram_exec_page_bitmap);
  std::memset(g_dirty_ram_exec_pc_bitmap, 0, sizeof g_dirty_ram_exec_pc_bitmap);
  std::memset(g_dirty_ram_dispatch_pc_bitmap, 0, sizeof g_dirty_ram_dispatch_pc_bitmap);
  g_dirty_ram_code_gen++;
}

void psx_kernel_bless_reset_for_boot(void) {}

void dirty_ram_mark_executable_range(uint32_t phys, uint32_t len) {
  for (uint32_t a = phys & ~0xFFFu; len && a < phys + len && a < 0x200000u; a += 0x1000u)
    dirty_ram_bitmap[a >> 17] |= 1u << ((a >> 12) & 31);
  g_dirty_ram_code_gen++;
}
