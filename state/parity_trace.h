#pragma once
#include <cstdint>

#include "runtime/core/cpu_state.h"

// Notes a guest RAM write against the parity trace's watched addresses.
void parity_trace_note_write(uint32_t address, uint32_t width, uint32_t pc);
// Nonzero while the parity trace records.
int parity_trace_is_armed(void);
// Appends an event: kind 0 dispatch, 3 thread switch; reader reads guest words.
typedef uint32_t (*ParityReadFn)(CPUState* ctx, uint32_t addr);
void parity_trace_record(int kind, uint32_t pc, uint32_t ra, uint32_t sp, uint32_t value, ParityReadFn reader,
                         CPUState* ctx);
