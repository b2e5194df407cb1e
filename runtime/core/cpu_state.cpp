// The compiled-function contract's globals and the context's start-up values.
#include "runtime/core/cpu_state.h"

#include <cstring>

#include "runtime/core/memory.h"

int32_t g_psx_cyc_bb_defer = 0;
uint32_t g_psx_last_fn_entry = 0;
int32_t g_psx_precise_slice = 0;
uint32_t g_debug_last_store_pc = 0;
uint32_t g_debug_current_func_addr = 0;
int32_t g_psx_cps_mode = 0;

void psx_cpu_state_init(CPUState* ctx) {
  std::memset(ctx, 0, sizeof *ctx);
  ctx->pending_load_reg = PSX_NO_REG;
  ctx->read_word = psx_read_word;
  ctx->write_word = psx_write_word;
  ctx->read_half = psx_read_half;
  ctx->write_half = psx_write_half;
  ctx->read_byte = psx_read_byte;
  ctx->write_byte = psx_write_byte;
  ctx->pc = 0xBFC00000u;
  ctx->cop0[PSX_COP0_SR] = 0x00400000u;
}
