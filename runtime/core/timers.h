/* The three root counters at 0x1F801100-0x1F80112F. C-compatible. */
#ifndef TESSARIN_TIMERS_H
#define TESSARIN_TIMERS_H

#include "runtime/core/psx_c_api.h"

PSX_EXTERN_C_BEGIN

void timers_init(void);
uint32_t timers_read(uint32_t addr);
/* What timers_read gives for a count or target register (offsets 0 and 8 of a
 * counter, 2 and 10 for their upper halves) once the counters have run
 * `cycles` further, without stepping them: valid while no interrupt of theirs
 * falls in those cycles. Other registers answer as timers_read would not be
 * asked for them: 0. */
uint32_t timers_read_ahead(uint32_t addr, uint32_t cycles);
void timers_write(uint32_t addr, uint32_t value);
void timers_advance(uint32_t cycles);
uint32_t timers_cycles_to_irq(uint32_t mask);
void timers_get_snapshot(uint16_t counts[3], uint32_t modes[3], uint16_t targets[3],
                         uint32_t toggles[3], uint32_t fractions[3]);
/* 1 when taken; 0 (nothing changed) for a state no counter can be in. */
int timers_set_snapshot(const uint16_t counts[3], const uint32_t modes[3], const uint16_t targets[3],
                        const uint32_t toggles[3], const uint32_t fractions[3]);
/* Safe to call from the freeze heartbeat thread. */
void timers_get_debug(int index, uint16_t* count, uint16_t* target, uint32_t* mode, uint64_t* fired);
void timers_tick(int ticks);

PSX_EXTERN_C_END

#endif
