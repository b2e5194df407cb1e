#pragma once
// Precision geometry tracking (sub-pixel shadows of GTE screen positions).
#include <cstdint>

#include "runtime/core/hooks.h"

struct CPUState;

// g_pgxp_active (runtime/core/hooks.h) is nonzero while tracking is on and not
// suppressed: the hooks do work.

void pgxp_set_enabled(int on);
int pgxp_enabled();
void pgxp_invalidate_all();
void pgxp_suppress_begin();
void pgxp_suppress_end();
// After each projected vertex: precise 16.16 position, screen Z, packed screen XY.
void pgxp_gte_push_sxy(int32_t x, int32_t y, uint32_t z, uint32_t packed);
// A screen-XY register (12..15) was overwritten by a register write.
void pgxp_gte_reg_written(uint32_t reg, uint32_t value);
int pgxp_get_gte_sxy_checked(uint32_t index, uint32_t native, int check, int32_t* x, int32_t* y);
void pgxp_store_gte_reg(uint32_t addr, uint32_t reg);

// Interpreter and overlay hooks.
void psx_pgxp_load(CPUState* ctx, uint32_t insn, uint32_t addr, uint32_t value);
void psx_pgxp_store(CPUState* ctx, uint32_t insn, uint32_t addr, uint32_t value);
void psx_pgxp_alu(CPUState* ctx, uint32_t insn, uint32_t result, uint32_t a, uint32_t b);
void psx_pgxp_muldiv(CPUState* ctx, uint32_t insn, uint32_t hi, uint32_t lo, uint32_t rs, uint32_t rt);
void psx_pgxp_cop2(CPUState* ctx, uint32_t insn, uint32_t value, uint32_t addr);
// Precision-geometry CPU mode on or off; the tolerance (negative: no check).
void pgxp_set_cpu_mode(int on);
void pgxp_set_tolerance(float tolerance);

// Precise 16.16 screen position of a GP0 vertex word found at a guest address:
// 2 from the precision shadow, 1 from the geometry cache, 0 on a miss (then
// the word's own position shifted left by 16, flags 0).
int pgxp_get_precise_vertex(uint32_t address, uint32_t word, int32_t x, int32_t y, int32_t* px,
                            int32_t* py, uint32_t* flags);
