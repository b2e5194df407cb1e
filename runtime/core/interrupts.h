/* Interrupt controller (I_STAT, I_MASK, CAUSE.IP2), the interrupt safe point
 * with exception delivery, and the scheduled events (vertical blank, SPU
 * sample clock). C-compatible. */
#ifndef TESSARIN_INTERRUPTS_H
#define TESSARIN_INTERRUPTS_H

#include <setjmp.h>

#include "runtime/core/cpu_state.h"

PSX_EXTERN_C_BEGIN

/* Interrupt lines (bit numbers of I_STAT and I_MASK). */
enum {
  PSX_IRQ_VBLANK = 0,
  PSX_IRQ_GPU = 1,
  PSX_IRQ_CDROM = 2,
  PSX_IRQ_DMA = 3,
  PSX_IRQ_TIMER0 = 4,
  PSX_IRQ_TIMER1 = 5,
  PSX_IRQ_TIMER2 = 6,
  PSX_IRQ_SIO0 = 7,
  PSX_IRQ_SIO1 = 8,
  PSX_IRQ_SPU = 9,
  PSX_IRQ_PIO = 10,
  PSX_IRQ_LINE_MASK = 0x7FF
};

enum { PSX_IRQCTX_RING_SIZE = 4096, PSX_IRQCTX_RECORD_BYTES = 112 };

/* Exported variables here without the g_ prefix keep the names the rest of
 * the system knows them by. */

/* I_STAT and I_MASK: relaxed atomics, read by the freeze heartbeat thread. In
 * C++ they read and assign like plain integers (i_stat & i_mask, i_mask |= 0x80). */
extern PSX_ATOMIC(uint32_t) i_stat;
extern PSX_ATOMIC(uint32_t) i_mask;

void interrupts_init(void);
void interrupts_resync_after_restore(void);
void psx_irq_raise(int line, int32_t detail);
void psx_irq_refresh_cause_ip2(void);
void psx_irq_set_cause_ptr(uint32_t* cause);

/* The interrupt safe point. */
void psx_check_interrupts(CPUState* ctx);
/* The block-end check of native code, with the PC it is about to continue
 * at. Returns 1 when an interrupt handler it delivered to did not come back
 * there (it restored a jump buffer, or the guest run ended inside it): the
 * caller must leave to its dispatcher with CPUState::pc as the guest left it
 * (0: nothing to continue at) instead of going on with its own code. */
int psx_check_interrupts_at(CPUState* ctx, uint32_t pc);
int psx_check_interrupts_dispatch_entry(CPUState* ctx, uint32_t pc);  /* returns as psx_check_interrupts_at */
int psx_interrupts_checked_at_current_cycle(uint32_t pc);
/* The safe point of a loop back edge in hand-written code, where no dispatch
 * row could resume the code: interrupts are delivered (EPC the sentinel, the
 * interrupted registers put back), but saves, state loads, the other
 * snapshotting polls and thread switches wait for the next full safe point. */
int psx_check_interrupts_no_snapshot(CPUState* ctx);  /* returns as psx_check_interrupts_at */
/* 1 while such a check runs (outside the handlers it delivers to). */
int psx_safe_point_no_snapshot(void);
/* Tests only: set the count of quick checks that paces the maintenance polls. */
void interrupts_set_fast_maintenance_for_tests(uint32_t count);
int psx_interrupt_delivery_needed(CPUState* ctx);
uint32_t cycles_to_next_event(void);

/* Test observer of the safe point: when set, called as each check starts with
 * the PC the check latches (the interpreter's safe resume PC, else the
 * compiled resume PC), the guest clock with batched cycles included, and the
 * entry point that ran it. Null in the program. */
enum { PSX_IRQ_CHECK_PLAIN = 0, PSX_IRQ_CHECK_AT = 1, PSX_IRQ_CHECK_DISPATCH_ENTRY = 2, PSX_IRQ_CHECK_NO_SNAPSHOT = 3 };
typedef void (*PsxIrqCheckObserver)(uint32_t resume_pc, uint64_t cycle, int entry);
extern PsxIrqCheckObserver g_psx_irq_check_observer;

/* Exception return and escapes. */
int psx_rfe_mark_escape(void);
void psx_rfe_escape_check(CPUState* ctx);
PSX_NORETURN void psx_exception_longjmp(void);
int psx_restore_state_escape(void);
PSX_NORETURN void deferred_exception_longjmp(int code, uint32_t pc);

/* Resume latches. */
void psx_irq_arm_compiled_resume_pc(uint32_t pc);
void psx_irq_clear_resume_latches(void);

/* Delivery state shared with BIOS threads and traps. */
extern sigjmp_buf exception_jmpbuf;
extern void* g_exception_owner_fiber;
extern int32_t g_pending_exception_longjmp;
extern uint64_t g_exc_setjmp_epoch; /* of the current exception set-point (0 outside handlers) */
extern uint32_t g_exc_escape_reason; /* 0 none, 1 RFE, 2 thread switch in handler, 3 sentinel EPC */
extern uint32_t g_rfe_escape_pending;
extern uint64_t g_irq_deliver_count, g_vblank_deliver_count, g_cdrom_deliver_count;
extern uint64_t g_nestgate_depth, g_nestgate_rfepend, g_nestgate_escreason, g_nestgate_iec;
extern uint8_t g_irqctx_ring[PSX_IRQCTX_RING_SIZE][PSX_IRQCTX_RECORD_BYTES];
extern uint64_t g_irqctx_seq;

/* Getters. */
int psx_get_in_exception(void);
uint64_t psx_exception_setjmp_epoch(void);
int32_t psx_exception_nest_depth(void);
uint64_t psx_exception_entries_total(void);
uint64_t psx_exception_reentry_blocks(void);
uint64_t psx_post_exception_cooldown_until(void);
uint32_t psx_irq_gate_code(void);
uint32_t psx_last_irq_check_pc(void);
uint32_t psx_compiled_irq_resume_pc(void);
uint64_t psx_last_irq_check_cycle(void);
uint64_t psx_interrupt_total_checks(void);
uint32_t psx_interrupt_fast_maintenance(void);
uint32_t psx_interrupt_dispatch_count(void);
int psx_irq_resume_context_snapshot_site(void);
uint32_t psx_irq_resume_context_snapshot_pc(void);
int psx_irq_resume_context_snapshot_safe_at(uint32_t pc);
int psx_irq_resume_context_snapshot_safe(void);
int psx_irq_defer_switch_pending(uint32_t* from_tcb, uint32_t* target_tcb);
void psx_get_freeze_diag(uint64_t* total_checks, uint32_t* dispatch_count, uint32_t* in_exception,
                         uint32_t* cooldown_left, uint64_t* entries, uint64_t* reentry_blocks);
void psx_interrupt_delivery_diag(uint64_t* need_defer, uint64_t* need_irq, uint64_t* skip_none, uint64_t* skip_sr,
                                 uint64_t* skip_cooldown, uint64_t* skip_nested);
void psx_interrupt_check_path_diag(uint64_t* entry, uint64_t* fast_sr, uint64_t* fast_none, uint64_t* total,
                                   uint64_t* eval, uint64_t* delivered);
void interrupts_log_last_vblank_irqctx(const char* tag);
uint64_t interrupts_cosim_hash(uint64_t seed);
void interrupts_cosim_dump(uint32_t* cycles_since_vblank, uint32_t* sio_progress_lo);
/* Tests only: read the switches again (psx_switches_reload). */
void interrupts_reset_switches(void);

/* Scheduled events. */
extern uint32_t vblank_cycles; /* 564,480; 677,376 for a PAL disc */
extern PSX_ATOMIC(uint64_t) g_vblank_raise_count;
extern uint64_t g_spu_sample_pump_null_rejects, g_spu_sample_ctrl_rejects, g_spu_sample_service_checks,
    g_spu_sample_enabled_services, g_spu_sample_raw_boundaries, g_spu_sample_deferred_mismatches,
    g_spu_sample_service_pumps;
void interrupts_advance_cycles(uint32_t cycles);
void interrupts_service_scheduled_events(void);
uint32_t interrupts_cycles_to_vblank(void);
uint32_t interrupts_get_cycles_since_vblank(void);
void interrupts_set_cycles_since_vblank(uint32_t cycles);
void psx_set_midframe_audio_pump(void (*pump)(void));
uint32_t psx_spu_sample_event_cycles_to_next(void);
void psx_spu_sample_event_service(void);

PSX_EXTERN_C_END

#endif
