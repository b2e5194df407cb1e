/* RAM code guards as the memory map's store path uses them: the code-page
 * bitmap, the text guard, the interpreter's execution bitmaps, the kernel
 * bless and the overlay write watch (512 pages of 4 KiB). C-compatible. */
#ifndef TESSARIN_CODE_GUARDS_H
#define TESSARIN_CODE_GUARDS_H

#include "runtime/core/psx_c_api.h"

PSX_EXTERN_C_BEGIN

extern uint32_t dirty_ram_bitmap[16];
extern uint32_t g_dirty_ram_code_gen;
extern const uint8_t* text_ref_image; /* null = no text guard */
extern uint32_t text_ref_lo, text_ref_hi;
extern uint32_t text_modified_bitmap[16];
extern uint32_t g_dirty_ram_exec_page_bitmap[16];
extern uint32_t g_dirty_ram_exec_pc_bitmap[16384];
extern uint32_t g_dirty_ram_dispatch_pc_bitmap[16384];
extern uint32_t overlay_watch_bitmap[16];
extern uint32_t overlay_page_gen[512];

/* A single store at phys: reset the bless state of the bodies containing it. */
void kbless_note_write(uint32_t phys);
/* RAM written by DMA, mods or the interpreter may hold code: mark its pages. */
void dirty_ram_mark_executable_range(uint32_t phys, uint32_t len);
/* Clear every guard bitmap and page generation (memory_init). */
void dirty_ram_reset_for_boot(void);
/* Kernel bless back to undecided, window empty, all states 0. */
void psx_kernel_bless_reset_for_boot(void);

PSX_EXTERN_C_END

#endif
