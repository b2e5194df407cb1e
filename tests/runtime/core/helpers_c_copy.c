/* A C translation unit including the inline helper header, as generated C code
 * would: it proves the header is C and gives the tests a C copy of each helper
 * to compare with the C++ copy. */
#include "runtime/core/psx_helpers.h"

void c_copy_cyc_step(CPUState* ctx, uint32_t mask) { psx_cyc_step(ctx, mask); }
void c_copy_cyc_charge(uint32_t n) { psx_cyc_charge(n); }
void c_copy_advance_cycles(uint32_t n) { psx_advance_cycles(n); }
uint32_t c_copy_load_word(CPUState* ctx, uint32_t addr, uint32_t rt, uint32_t mask) {
  return psx_cyc_load_word(ctx, addr, rt, mask);
}
uint32_t c_copy_load_half(CPUState* ctx, uint32_t addr, uint32_t rt, uint32_t mask) {
  return psx_cyc_load_half(ctx, addr, rt, mask);
}
void c_copy_batch_flush(void) { psx_cyc_batch_flush(); }
void c_copy_bb_defer_end(void) { psx_cyc_bb_defer_end(); }
uint32_t c_copy_lwl(CPUState* ctx, uint32_t addr, uint32_t old, uint32_t rt, uint32_t mask) {
  return psx_lwl(ctx, addr, old, rt, mask);
}
uint32_t c_copy_lwr(CPUState* ctx, uint32_t addr, uint32_t old, uint32_t rt, uint32_t mask) {
  return psx_lwr(ctx, addr, old, rt, mask);
}
void c_copy_swl(CPUState* ctx, uint32_t addr, uint32_t v) { psx_swl(ctx, addr, v); }
void c_copy_swr(CPUState* ctx, uint32_t addr, uint32_t v) { psx_swr(ctx, addr, v); }
uint64_t c_copy_read_clock(void) { return PSX_LOAD(psx_cycle_count); }
