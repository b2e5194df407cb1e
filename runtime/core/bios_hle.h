/* BIOS shortcuts: the event calls of kernel table B answered in host code,
 * and the boot-shell skip. C-compatible. */
#ifndef TESSARIN_BIOS_HLE_H
#define TESSARIN_BIOS_HLE_H

#include "runtime/core/cpu_state.h"

PSX_EXTERN_C_BEGIN

typedef struct HleRingRecord {
  uint64_t seq;
  uint64_t first_cycle, last_cycle;
  uint32_t vector, fn, a0, a1, a2, a3, ra, result, count, thread;
  uint8_t kind; /* 0 passed on, 1 answered, 2 boot skip */
  uint8_t in_exception;
} HleRingRecord;

typedef struct PsxBiosHlePlan {
  uint32_t call_on, boot_skip_on, call_refused, boot_skip_refused;
} PsxBiosHlePlan;

enum { PSX_HLE_RING_SIZE = 16384 };

/* The hook the dispatcher asks first (null when no shortcut is on). */
extern int (*g_psx_bios_hle_hook)(CPUState* ctx, uint32_t phys);

void psx_bios_hle_plan(PsxBiosHlePlan* out, uint32_t call_requested, uint32_t keep_intro, uint32_t skip_requested,
                       uint32_t has_event_return_anchor, uint32_t has_shell_anchor, uint32_t skip_allowed);
void psx_bios_hle_configure(uint32_t call_hle, uint32_t boot_skip);
int psx_bios_hle_enabled(void);
int psx_bios_hle_boot_skip_enabled(void);
const char* psx_bios_hle_backend_name(void);
int psx_bios_hle_boot_turbo_active(void);
int bios_hle_dispatch(CPUState* ctx, uint32_t phys);
uint64_t psx_hle_ring_seq(void);
const HleRingRecord* psx_hle_ring_entry(uint64_t seq);

PSX_EXTERN_C_END

#endif
