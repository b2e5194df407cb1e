#pragma once
// Native-overlay loader hooks the memory map, the dispatcher and the exception
// delivery call.
#include <cstdint>

#include "runtime/core/hooks.h"

// A store hit a watched code page.
void overlay_loader_note_code_write(void);
void overlay_loader_active_write_check(uint32_t address, uint32_t width);
// Run first after every long jump into the scheduler.
void overlay_loader_shadow_scheduler_escape_fixup(void);
// Run before every long jump to the exception entry.
void overlay_loader_shadow_escape_fixup(uint64_t exception_setjmp_epoch, uint32_t pc);
// 1 when a BIOS thread switch must be abandoned (shadow verification running).
int overlay_loader_shadow_native_thread_switch_bail(void);
// Revalidate loaded overlay libraries after RAM was restored.
void overlay_loader_resync_validation_after_restore(void);
// Guest address of the native overlay call in progress, 0 when none.
uint32_t overlay_loader_get_inprogress(void);
// The self-check freezes loading for a window (no library is added between
// its recording and its replays); 1 while frozen.
void overlay_loader_set_load_freeze(int on);
int overlay_loader_load_frozen(void);
// Libraries that registered a candidate.
int overlay_loader_registered_count(void);
// Forgets the addresses looked up in vain (a snapshot load may bring code back).
void overlay_loader_clear_lazy_miss(void);
// The loader's status and counters for the run report.
void overlay_loader_report(OverlayLoaderReport* out);

struct CPUState;
// Runs a native overlay entry for a RAM PC when one matches the bytes in RAM;
// nonzero when it ran (ctx->pc then holds the next PC).
int overlay_loader_dispatch(CPUState* ctx, uint32_t pc);
// Whether a word-aligned physical RAM address is an exact native entry.
int overlay_loader_is_candidate(uint32_t phys);
// Nested call of a native overlay entry from the interpreter; nonzero when it
// ran (a normal return leaves ctx->pc 0).
int overlay_loader_call_native(CPUState* ctx, uint32_t target);

// CD-ROM DMA into RAM: before it overwrites pages that held executed code, and
// once the block is in RAM (data points at those bytes).
void overlay_capture_before_dma(uint32_t address, uint32_t bytes);
void overlay_capture_on_dma(uint32_t address, uint32_t bytes, const uint8_t* data);
