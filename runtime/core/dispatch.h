/* The dispatcher loop and the dispatch tables through which every compiled
 * guest function is reached. C-compatible: generated dispatch files use it.
 *
 * Compiled functions never call each other on the host stack for a guest
 * call, return or computed jump: they store the next guest address in
 * ctx->pc and return here. */
#ifndef TESSARIN_DISPATCH_H
#define TESSARIN_DISPATCH_H

#include "runtime/core/cpu_state.h"

PSX_EXTERN_C_BEGIN

typedef void (*PsxCompiledFn)(CPUState* ctx);

/* A row of a BIOS dispatch table: sorted by key ascending, keys unique. */
typedef struct PsxDispatchEntry {
  uint32_t key;      /* RAM address (kernel code) or physical ROM address */
  uint32_t reserved; /* always 0 */
  PsxCompiledFn fn;
} PsxDispatchEntry;

/* A row of the game's dispatch table: sorted by pc ascending, unique. */
typedef struct PsxGameDispatchEntry {
  uint32_t pc;          /* KSEG0 guest address */
  uint32_t resume;      /* 0 for a function entry, else pc; copied into ctx->pc */
  uint32_t first_range; /* first row of the code-range table */
  uint32_t range_count; /* 0 = never runs natively */
  PsxCompiledFn fn;
} PsxGameDispatchEntry;

/* Guest code a function was compiled from. */
typedef struct PsxCodeRange {
  uint32_t addr; /* KSEG0 guest address */
  uint32_t len;  /* bytes */
} PsxCodeRange;

/* Address constants of the BIOS layout. */
enum {
  PSX_SHELL_RAM_LO = 0x30000u,
  PSX_SHELL_RAM_SPAN = 0x13D44u,
  PSX_SHELL_KEY_BIAS = 0x1FBDA500u, /* shell RAM address -> ROM key */
  PSX_KERNEL_ROM_LO = 0x1FC1E4D4u,
  PSX_KERNEL_ROM_SPAN = 0x46A0u,
  PSX_KERNEL_KEY_BIAS = 0x1FC1DFD4u, /* ROM copy address - bias = RAM key */
  /* Dispatch keys of RAM kernel code: native only if the kernel bless allows it. */
  PSX_KERNEL_BLESS_KEY_LO = 0x500u,
  PSX_KERNEL_BLESS_KEY_HI = 0x4B9Fu, /* inclusive */
  PSX_EXCEPTION_SENTINEL = 0x80000048u
};

extern int32_t g_psx_dispatch_depth;    /* dispatcher loops running */
extern uint64_t g_dispatch_static_hits; /* BIOS table calls */

/* Run guest code at pc until nothing is left to continue at, through the
 * active BIOS back end (nothing when none is active). */
void psx_dispatch(CPUState* ctx, uint32_t pc);
/* Run guest code at pc until it returns to ret. */
void psx_dispatch_call(CPUState* ctx, uint32_t pc, uint32_t ret);
/* The loop itself over a BIOS table (a back end's dispatch entries call it). */
void psx_dispatch_impl_table(CPUState* ctx, uint32_t pc, uint32_t ret, const PsxDispatchEntry* table,
                             uint32_t count);
/* Binary search of a BIOS table (half-open bounds): the row for key or null. */
const PsxDispatchEntry* psx_dispatch_table_find(const PsxDispatchEntry* table, uint32_t count, uint32_t key);
/* The BIOS key of a guest address (kernel ROM copy and shell window folded). */
uint32_t psx_dispatch_bios_key(uint32_t pc);
/* 1 when the BIOS table of the running dispatcher loop has a row for pc that
 * may run (a kernel row only while the kernel bless allows it). */
int psx_dispatch_bios_row_at(uint32_t pc);

/* The BIOS rows published at start-up for the hand-written BIOS code (sorted
 * by key, keys unique); none by default. The bundled back end's two entries
 * dispatch over them. */
void psx_bios_tables_install(const PsxDispatchEntry* rows, uint32_t row_count);
const PsxDispatchEntry* psx_bios_installed_rows(uint32_t* count);
void psx_dispatch_installed(CPUState* ctx, uint32_t pc);
void psx_dispatch_call_installed(CPUState* ctx, uint32_t pc, uint32_t ret);

/* The game's tables (generated with the game code): installed by the
 * generated dispatch file or by tests; none by default. */
void psx_game_tables_install(const PsxGameDispatchEntry* rows, uint32_t row_count, const PsxCodeRange* ranges,
                             uint32_t range_count);
int psx_game_address_in_text(uint32_t addr);
int psx_dispatch_game_compiled(CPUState* ctx, uint32_t addr);
int psx_game_text_native_ok(uint32_t addr);
int psx_game_text_native_ok_full(uint32_t addr);
int psx_game_is_function_entry(uint32_t addr);
const PsxGameDispatchEntry* psx_game_dispatch_find(uint32_t addr);

PSX_EXTERN_C_END

#endif
