/* Instruction-cache timing model: 1024 word tags, line fills charged on misses.
 * C-compatible. */
#ifndef TESSARIN_PSX_ICACHE_H
#define TESSARIN_PSX_ICACHE_H

#include "runtime/core/cpu_state.h"

PSX_EXTERN_C_BEGIN

enum { PSX_ICACHE_TAGS = 1024, PSX_ICACHE_RECORD_BYTES = 4096 };

extern uint32_t g_psx_icache_tv[1024];
extern int32_t g_psx_icache_active; /* -1 until latched from PSX_ICACHE */

void psx_icache_reset(void);
void psx_icache_fetch_miss(CPUState* ctx, uint32_t pc);
void psx_icache_fetch_fn(CPUState* ctx, uint32_t pc);
int psx_icache_enabled(void);

/* The copy generated code calls at each block start and 16-byte line: a hit
 * costs nothing in any state (replay, switched off or cached), so it is
 * decided here and only a miss calls out. A tag can only hold a fetch address
 * once the switch is latched, so the latch still happens on the first call out. */
static inline void psx_icache_fetch(CPUState* ctx, uint32_t pc) {
  if (__builtin_expect(g_psx_icache_tv[(pc >> 2) & 0x3FFu] != pc, 0)) psx_icache_fetch_miss(ctx, pc);
}
int psx_icache_shadow_record_begin(void);
int psx_icache_shadow_replay_begin(void);
void psx_icache_shadow_replay_end(void);
void psx_icache_shadow_abort(void);
/* Save-state record: the tags as 4096 little-endian bytes. */
void psx_icache_snapshot_write(uint8_t out[4096]);
int psx_icache_snapshot_read(const uint8_t* data, uint32_t size); /* 1 ok, 0 refused */

PSX_EXTERN_C_END

#endif
