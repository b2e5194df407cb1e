#pragma once
// Precision geometry tracking: beside every guest word that may carry a
// projected screen position, a shadow record with the same position in 16.16
// fixed point and its screen depth. A record describes one native word and is
// used only while the guest word still holds exactly that value, so tracking
// never changes what the guest computes.
#include <cstdint>

#include "runtime/core/hooks.h"

struct CPUState;

// g_pgxp_active (runtime/core/hooks.h) is nonzero while tracking is on and not
// suppressed: the hooks do work.

struct PgxpShadowRecord {
  int32_t x;            // the word's low half, 16.16 (a screen X)
  int32_t y;            // the word's high half, 16.16 (a screen Y)
  uint16_t z;           // screen depth that came with the position
  uint16_t flags;       // PGXP_VALID_X / _Y / _Z
  uint32_t value;       // the native word this record describes
  uint32_t generation;  // current when equal to the tracker's generation
};
static_assert(sizeof(PgxpShadowRecord) == 20, "shadow records are 20 bytes");

enum : uint16_t { PGXP_VALID_X = 1, PGXP_VALID_Y = 2, PGXP_VALID_Z = 4 };

// Counters for the debug server, never reset, in the order it prints them.
struct PgxpStats {
  uint64_t lookups, dataflow_hit, fallback_hit, native, value_mismatch, trunc_reject, tolerance_reject,
      w_valid, produced, swc2_stores;
};

// Switching and settings. Tracking allocates its 10 MiB RAM shadow when it is
// first switched on; every change voids all records from before.
void pgxp_set_enabled(int on);
int pgxp_enabled();
void pgxp_set_cpu_mode(int on);  // propagate through integer arithmetic
int pgxp_cpu_mode();
// Largest accepted fraction of a pixel between a precise and the native
// coordinate; negative accepts any.
void pgxp_set_tolerance(float tolerance);
float pgxp_tolerance();
void pgxp_invalidate_all();
// Suppression (speculative sections, replay sandbox): hooks do nothing and
// an invalidation waits for the outermost end.
void pgxp_suppress_begin();
void pgxp_suppress_end();
void pgxp_get_stats(PgxpStats* out);
uint32_t pgxp_test_suppress_depth();
int pgxp_test_active();

// GTE side. After each projected vertex: precise 16.16 position, screen Z,
// packed screen XY.
void pgxp_gte_push_sxy(int32_t x, int32_t y, uint32_t z, uint32_t packed);
// A screen-XY register (12..15) was overwritten by a register write.
void pgxp_gte_reg_written(uint32_t reg, uint32_t value);
int pgxp_get_gte_sxy_checked(uint32_t index, uint32_t native, int check, int32_t* x, int32_t* y);
int pgxp_get_gte_sxy(uint32_t index, int32_t* x, int32_t* y);
// After SWC2: the memory word at addr takes the GTE register's record.
void pgxp_store_gte_reg(uint32_t addr, uint32_t reg);

// Interpreter and overlay hooks (called after the instruction executed).
void psx_pgxp_load(CPUState* ctx, uint32_t insn, uint32_t addr, uint32_t value);
void psx_pgxp_store(CPUState* ctx, uint32_t insn, uint32_t addr, uint32_t value);
void psx_pgxp_alu(CPUState* ctx, uint32_t insn, uint32_t result, uint32_t a, uint32_t b);
void psx_pgxp_muldiv(CPUState* ctx, uint32_t insn, uint32_t hi, uint32_t lo, uint32_t rs, uint32_t rt);
void psx_pgxp_cop2(CPUState* ctx, uint32_t insn, uint32_t value, uint32_t addr);

// The five hooks as overlay libraries receive them, in this order.
struct PgxpHooksTable {
  void (*load)(CPUState* ctx, uint32_t insn, uint32_t addr, uint32_t value);
  void (*store)(CPUState* ctx, uint32_t insn, uint32_t addr, uint32_t value);
  void (*alu)(CPUState* ctx, uint32_t insn, uint32_t result, uint32_t a, uint32_t b);
  void (*muldiv)(CPUState* ctx, uint32_t insn, uint32_t hi, uint32_t lo, uint32_t rs, uint32_t rt);
  void (*cop2)(CPUState* ctx, uint32_t insn, uint32_t value, uint32_t addr);
};
extern const PgxpHooksTable pgxp_hooks_table;

// Renderer side. Precise 16.16 screen position of a GP0 vertex word found at a
// guest address (0xFFFFFFFF: none): 2 from the shadow record, 1 from the
// geometry-correction cache, 0 for the native position (then the word's own
// position shifted left by 16 and depth 0).
int pgxp_get_precise_vertex(uint32_t address, uint32_t word, int32_t x, int32_t y, int32_t* px,
                            int32_t* py, uint16_t* z);
// The record of a guest word holding `word` with both halves precise: x and
// y stored (each pointer optional), z its depth or 0; 1 only when the depth
// is valid and not 0.
int pgxp_load_precise_word(uint32_t address, uint32_t word, int32_t* x, int32_t* y, uint16_t* z);

// Diagnostics.
void pgxp_test_seed_gte_sxy(uint32_t index, uint32_t value, int32_t x, int32_t y, uint16_t z, int current);
int pgxp_test_get_gte_sxy(uint32_t index, uint32_t* value, int32_t* x, int32_t* y, uint16_t* z);
uint32_t pgxp_test_generation();
void pgxp_test_set_generation(uint32_t generation);
// Tests only: the shadow of a guest register (0-31, 32 HI, 33 LO), a memory
// word (null when the address has none) or a GTE data register.
const PgxpShadowRecord* pgxp_test_gpr(uint32_t reg);
const PgxpShadowRecord* pgxp_test_memory(uint32_t addr);
const PgxpShadowRecord* pgxp_test_gte(uint32_t reg);
