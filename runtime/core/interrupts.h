/* Interrupt controller (I_STAT, I_MASK, CAUSE.IP2), the interrupt safe point,
 * and the scheduled events (vertical blank, SPU sample clock). C-compatible. */
#ifndef TESSARIN_INTERRUPTS_H
#define TESSARIN_INTERRUPTS_H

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

/* I_STAT and I_MASK: relaxed atomics, read by the freeze heartbeat thread. In
 * C++ they read and assign like plain integers (i_stat & i_mask, i_mask |= 0x80). */
extern PSX_ATOMIC(uint32_t) i_stat;
extern PSX_ATOMIC(uint32_t) i_mask;

void interrupts_init(void);
void psx_irq_raise(int line, int32_t detail);
void psx_irq_refresh_cause_ip2(void);
void psx_irq_set_cause_ptr(uint32_t* cause);

/* The interrupt safe point. */
void psx_check_interrupts(CPUState* ctx);
void psx_check_interrupts_at(CPUState* ctx, uint32_t pc);
int psx_get_in_exception(void);
uint32_t cycles_to_next_event(void);

/* Scheduled events. */
extern uint32_t vblank_cycles; /* 564,480; 677,376 for a PAL disc */
extern PSX_ATOMIC(uint64_t) g_vblank_raise_count;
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
