/* The scheduler loop, its non-local escapes and the call bail. C-compatible. */
#ifndef TESSARIN_SCHEDULER_H
#define TESSARIN_SCHEDULER_H

#include <setjmp.h>

#include "runtime/core/cpu_state.h"

PSX_EXTERN_C_BEGIN

/* Escape codes. */
enum {
  PSX_ESC_START = 0,
  PSX_ESC_THREAD_SWITCH = 1,
  PSX_ESC_RESUME_AT = 2,
  PSX_ESC_RUN_OVER = 3,
  PSX_ESC_LOBBY = 4
};

typedef struct SchedEscape {
  uint32_t code;
  uint32_t tcb;
  uint32_t pc;
} SchedEscape;

typedef struct SchedEscapeRecord {
  uint32_t seq, frame, kind, from_tcb, to_tcb, zero, pc, ra, sp;
} SchedEscapeRecord;

typedef struct BailLedgerSlot {
  uint32_t site_ra, wild_pc, site_sp, guest_sp;
  uint64_t count;
  uint32_t first_frame;
  uint8_t used;
} BailLedgerSlot;

extern SchedEscape g_sched_escape;
extern int32_t g_in_scheduler_run;
extern uint32_t g_sched_return_tcb;
extern int32_t g_sched_top_level_resume;
extern int32_t g_pc0_reason; /* 1 switch to itself, 2 fiber returned, 3 critical section, 4 unknown survived */

/* When set, compiled code unwinds to the nearest dispatcher loop. */
extern int g_psx_call_bail;
extern uint64_t g_psx_bail_first, g_psx_bail_resolved, g_psx_bail_flattened, g_psx_bail_anomaly;
extern uint32_t g_bail_first_wild_pc, g_bail_first_site_ra, g_bail_first_frame, g_bail_first_in_exc;
extern uint32_t g_ra_tw_latched, g_ra_tw_site, g_ra_tw_prev_ra, g_ra_tw_pc, g_ra_tw_frame, g_ra_tw_in_exc,
    g_ra_tw_sp;

/* Runs the guest; returns when the run is over. */
void psx_scheduler_run(CPUState* ctx);
/* Restart the guest at pc from the top level (does not return). */
PSX_NORETURN void psx_scheduler_resume_at(uint32_t pc);
/* Long jump into the scheduler with the escape record already set. */
PSX_NORETURN void psx_scheduler_escape(void);
int psx_scheduler_top_level_resume_active(void);
void psx_scheduler_top_level_resume_clear(void);
int psx_is_dispatchable(uint32_t pc);
void psx_clear_return_to_lobby(void);
int psx_return_to_lobby_requested(void);
void psx_request_return_to_lobby(void);
/* A TCB address that lies on a 192-byte boundary of the kernel's table. */
int psx_sched_tcb_valid(CPUState* ctx, uint32_t tcb);
/* Escape-ring entry for a thread switch from the current TCB to to_tcb. */
void psx_sched_escape_ring_note(CPUState* ctx, uint32_t to_tcb);

void psx_bail_record(uint32_t site_ra, uint32_t site_sp, uint32_t wild_pc, uint32_t guest_sp);
void psx_bail_ledger_top(uint32_t* site_ra, uint32_t* wild_pc, uint32_t* site_sp, uint32_t* guest_sp,
                         uint64_t* count, uint32_t* unique);
void psx_ra_tripwire(CPUState* ctx, uint32_t prev_ra, uint32_t pc, uint32_t site);
/* Tests only: empty the ledger, the latches and the ring. */
void psx_scheduler_reset_diagnostics(void);

PSX_EXTERN_C_END

#endif
