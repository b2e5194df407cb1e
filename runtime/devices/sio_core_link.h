#pragma once
// What the SIO0 files use of the execution core and the run diagnostics.
#include <cstdint>

extern uint32_t i_stat;
extern uint32_t i_mask;
void psx_irq_raise(int line, int32_t detail);
uint64_t psx_get_cycle_count();
uint32_t psx_read_word(uint32_t addr);
uint8_t psx_read_byte(uint32_t addr);
extern uint32_t g_debug_current_func_addr;
extern uint32_t g_debug_last_store_pc;
int psx_get_in_exception();
uint32_t memory_get_sr();
void event_ring_record_aux(int32_t kind, int32_t detail, uint32_t value);
