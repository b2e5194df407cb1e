/* RAM code guards: the code-page bitmap, the text guard, the interpreter's
 * execution bitmaps, the kernel bless and the overlay write watch (512 pages
 * of 4 KiB). C-compatible. */
#ifndef TESSARIN_CODE_GUARDS_H
#define TESSARIN_CODE_GUARDS_H

#include "runtime/core/dispatch.h"

PSX_EXTERN_C_BEGIN

/* Exported variables here without the g_ prefix keep the names the rest of
 * the system knows them by. */
extern uint32_t dirty_ram_bitmap[16];
extern uint32_t g_dirty_ram_code_gen;
extern uint32_t g_overlay_region_floor; /* default 0x98000 */
extern uint32_t g_text_image_lo;        /* default 0x10000 */
extern const uint8_t* text_ref_image;   /* null = no text guard */
extern uint32_t text_ref_lo, text_ref_hi;
extern uint32_t text_modified_bitmap[16];
extern uint32_t g_text_exact_last_live, g_text_exact_last_ref;
extern uint32_t g_dirty_ram_exec_page_bitmap[16];
extern uint32_t g_dirty_ram_exec_pc_bitmap[16384];
extern uint32_t g_dirty_ram_dispatch_pc_bitmap[16384];
extern uint32_t overlay_watch_bitmap[16];
extern uint32_t overlay_page_gen[512];

typedef struct KernelBlessStats {
  uint64_t body_count, blessed, mismatched, native_hits, verifies, invalidations;
} KernelBlessStats;
typedef struct TextMismatchStats {
  uint32_t range_lo, range_len, mismatch_addr, live, ref;
} TextMismatchStats;

int dirty_ram_is_dirty(uint32_t phys);
void dirty_ram_mark_executable_range(uint32_t phys, uint32_t len);
void dirty_ram_clear_image_baseline(void);
void dirty_ram_reset_for_boot(void);
uint32_t dirty_ram_get_bitmap(void);
uint32_t dirty_ram_get_bitmap_word(uint32_t i);
uint32_t dirty_ram_get_bitmap_word_count(void);
void dirty_ram_set_bitmap_words(const uint32_t* words, uint32_t n);
void dirty_ram_register_text_image(uint32_t lo, const uint8_t* bytes, uint32_t size);
int dirty_ram_text_image_registered(void);
int dirty_ram_text_native_ok(uint32_t phys);
int dirty_ram_text_native_ok_ranges_from(const PsxCodeRange* ranges, uint32_t count, uint32_t pc);
int dirty_ram_text_native_ok_ranges(const PsxCodeRange* ranges, uint32_t count);
/* The same test, telling through *clean (when not null) whether it accepted
 * without comparing a byte: no page of any range marked modified or dirty. */
int dirty_ram_text_native_ok_ranges_clean(const PsxCodeRange* ranges, uint32_t count, int* clean);
/* What a verdict reached without comparing depends on, for callers that keep
 * such verdicts: one generation per page, raised when the page is first
 * marked modified or its code-page bit changes, and an epoch raised by every
 * other change (bitmaps set or cleared wholesale, the reference, the overlay
 * floor, the text start and the interpretation switches, which the epoch
 * query also finds changed when they were written directly). */
extern uint32_t g_text_guard_page_gen[512];
uint32_t dirty_ram_text_guard_epoch(void);
void dirty_ram_text_bless(uint32_t phys, const uint8_t* src, uint32_t len);
uint64_t dirty_ram_text_native_blocked(void);
uint32_t dirty_ram_text_diverged_pages(void);
uint32_t dirty_ram_text_modified_bitmap_word(uint32_t i);
uint32_t dirty_ram_text_diverged_bitmap_word(uint32_t i);
void dirty_ram_text_exact_mismatch_stats(uint64_t* count, TextMismatchStats* out);
void dirty_ram_text_guard_resync_after_restore(void);

int psx_kernel_bless_dispatchable(uint32_t ram_addr);
void psx_kernel_bless_note_range(uint32_t phys, uint32_t len);
/* A single store at phys: reset the bless state of the bodies containing it. */
void kbless_note_write(uint32_t phys);
void psx_kernel_bless_stats(KernelBlessStats* out);
void psx_kernel_bless_resync_after_restore(void);
/* Kernel bless back to undecided, window empty, all states 0. */
void psx_kernel_bless_reset_for_boot(void);

void overlay_watch_set_range(uint32_t phys, uint32_t len);
void overlay_watch_clear_range(uint32_t phys, uint32_t len);
uint32_t overlay_watch_pagegen_sum(uint32_t phys, uint32_t len);
void overlay_watch_invalidate_after_ram_restore(void);

/* Tests only: read the switches again (psx_switches_reload). */
void dirty_ram_reset_switches(void);

PSX_EXTERN_C_END

#endif
