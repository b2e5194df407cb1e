// MULT/DIV and GTE timing: both units run beside the CPU; only an instruction
// that needs the result waits for the rest of the latency.
#include "runtime/core/psx_cycles.h"
#include "runtime/core/psx_helpers.h"

namespace {

// Indexed by the leading zeros of the operand with bit 10 set (0-21).
const uint8_t PSX_MULT_TAB24[24] = {14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14,
                                    10, 10, 10, 10, 10, 10, 10, 10, 10, 7,  7,  7};

// Command duration minus 1, indexed by the command's low 6 bits.
const uint8_t PSX_GTE_LAT_M1[64] = {
    /*00*/ 14, 14, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 5, 0, 0, 0,
    /*10*/ 7, 7, 7, 18, 12, 0, 43, 0, 0, 0, 7, 16, 10, 0, 13, 0,
    /*20*/ 29, 0, 0, 0, 0, 0, 0, 0, 4, 7, 16, 0, 0, 4, 4, 0,
    /*30*/ 22, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 38};

// The guest clock including the charges still batched: interpreted and
// compiled code flush the batch at different points, and a unit's ready cycle
// and its waits must not depend on where that happened.
inline uint64_t clock_now() { return psx_get_cycle_count(); }

// Wait until the GTE has finished (advance, folding the batch in).
inline void gte_wait(CPUState* ctx) {
  uint64_t c = clock_now();
  if (c < ctx->gte_ready_cycle) psx_advance_cycles(static_cast<uint32_t>(ctx->gte_ready_cycle - c));
}

}  // namespace

uint32_t psx_mult_latency_s(uint32_t x) {
  uint32_t v = x ^ static_cast<uint32_t>(static_cast<int32_t>(x) >> 31);
  return PSX_MULT_TAB24[__builtin_clz(v | 0x400u)];
}

uint32_t psx_mult_latency_u(uint32_t x) { return PSX_MULT_TAB24[__builtin_clz(x | 0x400u)]; }

void psx_muldiv_set(CPUState* ctx, uint32_t latency) { ctx->muldiv_ready_cycle = clock_now() + latency; }

void psx_muldiv_stall(CPUState* ctx) {
  const uint64_t c = clock_now();
  if (c >= ctx->muldiv_ready_cycle) return;
  if (ctx->muldiv_ready_cycle == c + 1) {
    ctx->muldiv_ready_cycle = c;  // a one-cycle remainder is forgiven
    return;
  }
  const uint32_t d = static_cast<uint32_t>(ctx->muldiv_ready_cycle - c);
  uint8_t& window = ctx->load_absorb[ctx->absorb_reg];
  window = d < window ? static_cast<uint8_t>(window - d) : 0;
  psx_advance_cycles(d);
}

uint32_t psx_gte_cmd_latency(uint32_t cmd) { return PSX_GTE_LAT_M1[cmd & 0x3F]; }

uint64_t psx_gte_set(CPUState* ctx, uint32_t latency) {
  gte_wait(ctx);
  ctx->gte_ready_cycle = clock_now() + latency;
  return ctx->gte_ready_cycle;
}

void psx_gte_stall(CPUState* ctx) { gte_wait(ctx); }

void psx_gte_read(CPUState* ctx, uint32_t reg) {
  const uint64_t c = clock_now();
  if (c < ctx->gte_ready_cycle) {
    const uint32_t d = static_cast<uint32_t>(ctx->gte_ready_cycle - c);
    ctx->pending_absorb = d;
    psx_advance_cycles(d);
  } else {
    ctx->pending_absorb = 0;
  }
  ctx->pending_load_reg = static_cast<uint8_t>(reg);
}
