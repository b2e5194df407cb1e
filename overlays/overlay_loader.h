#pragma once
// The native-overlay loader: it maps compiled overlay libraries from the cache
// (overlays/overlay_cache.h), registers their functions as candidates, and
// runs a candidate in place of the interpreter while guest RAM still holds the
// bytes it was compiled from. The runtime reaches it through the hooks of
// runtime/core/hooks.h; start-up, the self-check, the run reports and the
// debug server call the functions below directly.
//
// Every loader message is formatted into one last-message buffer
// (overlay_loader_last_msg) and printed nowhere.
#include <cstdint>

#include "overlays/overlay_stats.h"  // the counters the front end reads
#include "runtime/core/hooks.h"
#include "state/state_overlay_view.h"

struct CPUState;

// ---- Hooks of the memory map, the dispatcher and the exception delivery ----
// A store hit a watched code page.
void overlay_loader_note_code_write(void);
void overlay_loader_active_write_check(uint32_t address, uint32_t width);
// Run first after every long jump into the scheduler.
void overlay_loader_shadow_scheduler_escape_fixup(void);
// Run before every long jump to the exception set-point of that epoch.
void overlay_loader_shadow_escape_fixup(uint64_t exception_setjmp_epoch, uint32_t pc);
// 1 when a BIOS thread switch must be abandoned (shadow verification running).
int overlay_loader_shadow_native_thread_switch_bail(void);
// Revalidate loaded overlay libraries after RAM was restored.
void overlay_loader_resync_validation_after_restore(void);
// The machine's memory was reset (its code-page watches and page generations
// cleared) after the loader started: watch the loaded and indexed code again
// and trust nothing checked before.
void overlay_loader_rewatch_after_reset(void);
// Entry of the innermost native overlay call in progress, 0 when none.
uint32_t overlay_loader_get_inprogress(void);
uint32_t overlay_loader_native_inprogress(void);
// The loader's status and counters for the run report.
void overlay_loader_report(OverlayLoaderReport* out);
// Runs a native overlay entry for a RAM PC when one matches the bytes in RAM;
// nonzero when it ran (ctx->pc then holds the next PC).
int overlay_loader_dispatch(CPUState* ctx, uint32_t pc);
// Whether a word-aligned physical RAM address is an exact native entry.
int overlay_loader_is_candidate(uint32_t phys);
// Call of a native overlay entry from the interpreter (ctx->pc cleared by the
// caller); nonzero when it ran.
int overlay_loader_call_native(CPUState* ctx, uint32_t target);

// CD-ROM DMA into RAM: before it overwrites pages that held executed code, and
// once the block is in RAM (data points at those bytes).
void overlay_capture_before_dma(uint32_t address, uint32_t bytes);
void overlay_capture_on_dma(uint32_t address, uint32_t bytes, const uint8_t* data);

// ---- Life cycle ----------------------------------------------------------------
// Keeps the cache root (511 characters), the game id (63) and the
// configuration hash for the life of the process, indexes the cache, preloads
// resident libraries, starts warming boot-text libraries and reads the
// loader's environment switches.
void overlay_loader_init(const char* cache_root, const char* game_id, uint32_t config_hash);
// Stops the image-warm thread and waits for it (program shutdown).
void overlay_loader_shutdown(void);
// Indexes the cache again (a compile run ended) and preloads resident libraries.
void overlay_loader_rescan(void);

// ---- Controls (start-up, self-check, debug server) ------------------------------
void overlay_loader_clear_lazy_miss(void);
void overlay_loader_set_load_freeze(int on);
int overlay_loader_load_frozen(void);
int overlay_loader_set_native_exec(int on);
int overlay_loader_get_native_exec(void);
// Adds address & 0x1FFFFFFF: the count (unchanged when present), -1 when full.
int overlay_loader_native_block_add(uint32_t address);
void overlay_loader_native_block_clear(void);
int overlay_loader_native_block_list(uint32_t* out, int max);
uint64_t overlay_loader_native_block_hits(void);
int overlay_loader_call_unit_depth(void);
// After a CD-ROM DMA transfer changed its log (no work of its own).
void overlay_loader_check_cache(uint32_t address, uint32_t bytes, const uint8_t* data);
int overlay_unit_defer_enabled(void);
int overlay_loader_set_diff_mode(int on);
int overlay_loader_set_irq_suppress(int on, uint32_t ratelimit);
void overlay_loader_get_irq_suppress(int* on, uint32_t* ratelimit, uint64_t* suppressed);

// ---- Views (run reports, performance line, self-check, debug server) ------------
const char* overlay_loader_last_msg(void);
void overlay_loader_get_status(int* active, int* valid, int* nchecked, char* cache_dir, int cache_dir_size,
                               char* game_id, int game_id_size, uint32_t* regions, int regions_max,
                               int* regions_count, uint32_t* last_crc, int* last_file_found);
void overlay_loader_get_reload_debug(int* valid, uint32_t* selfmod, int* cand_n, int* ndlls, uint32_t* last_crc,
                                     uint32_t* rehashes, uint32_t* rehash_miss, uint32_t* last_crc_again);
int overlay_loader_registered_count(void);
uint64_t overlay_loader_gen_fastpath(void);
int overlay_loader_range_link_count(void);
int overlay_loader_range_index_overflow(void);
int overlay_loader_lazy_manifest_count(void);
int overlay_loader_lazy_manifest_overflow(void);
uint64_t overlay_loader_candidate_overflow(void);
uint64_t overlay_loader_pair_aliases(void);
// Libraries the image-warm thread has loaded ahead, and those still queued.
void overlay_loader_get_image_warm(long* loaded, long* pending);
void overlay_loader_cps_probe_set(uint32_t address);
void overlay_loader_cps_probe_get(uint32_t* pc, uint64_t* count, uint32_t* found, int* ci, int* nrange, int* matched,
                                  int* outcome, int* ncand_inrange);
void overlay_loader_bad_entry_stats(uint32_t* owner, uint32_t* pc, uint64_t* count);
const char* overlay_loader_arch_abi(void);
int overlay_loader_has_cached_crc(uint32_t region, uint32_t name_crc);
int overlay_loader_dump_shadow(char* buf, int size);
int overlay_loader_dump_shadow_detail(char* buf, int size);
int overlay_loader_dump_native_ring(char* buf, int size);
int overlay_loader_dump_candidates(char* buf, int size);
int overlay_loader_dump_candidates_at(uint32_t address, char* buf, int size);
int overlay_loader_dump_lazy_at(uint32_t address, char* buf, int size);

// ---- Register fingerprints (PSX_OVERLAY_FP_LOG) ----------------------------------
int overlay_fp_enabled(void);
void overlay_regs_snap(uint32_t* dst34, const CPUState* ctx);
uint32_t overlay_fp_log(uint32_t address, const uint32_t* in_snapshot34, const CPUState* ctx, int native);
uint32_t overlay_regs_crc(const CPUState* ctx);
int overlay_loader_write_fp_file(const char* path);

// Tests only: every table, counter and switch back to the state before
// overlay_loader_init (the libraries are released).
void overlay_loader_reset_for_tests(void);
