// Stand-in until the GTE exists: registers are plain storage, commands only cost time.
#include "runtime/geometry/gte.h"

#include "runtime/core/psx_cycles.h"

uint64_t gte_execute(CPUState* ctx, uint32_t command) {
  return psx_gte_set(ctx, psx_gte_cmd_latency(command));
}
uint32_t gte_read_data(CPUState* ctx, uint32_t reg) { return ctx->cop2_data[reg & 31]; }
uint32_t gte_read_ctrl(CPUState* ctx, uint32_t reg) { return ctx->cop2_ctrl[reg & 31]; }
void gte_write_data(CPUState* ctx, uint32_t reg, uint32_t value) { ctx->cop2_data[reg & 31] = value; }
void gte_write_ctrl(CPUState* ctx, uint32_t reg, uint32_t value) { ctx->cop2_ctrl[reg & 31] = value; }
void gte_precision_store_word(uint32_t, uint32_t) {}
