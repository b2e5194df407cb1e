/* The three root counters at 0x1F801100-0x1F80112F. C-compatible. */
#ifndef TESSARIN_TIMERS_H
#define TESSARIN_TIMERS_H

#include "runtime/core/psx_c_api.h"

PSX_EXTERN_C_BEGIN

void timers_init(void);
uint32_t timers_read(uint32_t addr);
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
