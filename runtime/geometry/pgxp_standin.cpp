// Stand-in until precision geometry is built: tracking stays off and every
// hook does nothing.
#include "runtime/core/hooks.h"
#include "runtime/geometry/pgxp.h"


void pgxp_set_enabled(int) {}
int pgxp_enabled() { return 0; }
void pgxp_invalidate_all() {}
void pgxp_suppress_begin() {}
void pgxp_suppress_end() {}
void pgxp_gte_push_sxy(int32_t, int32_t, uint32_t, uint32_t) {}
void pgxp_gte_reg_written(uint32_t, uint32_t) {}
int pgxp_get_gte_sxy_checked(uint32_t, uint32_t, int, int32_t*, int32_t*) { return 0; }
void pgxp_store_gte_reg(uint32_t, uint32_t) {}
void psx_pgxp_load(CPUState*, uint32_t, uint32_t, uint32_t) {}
void psx_pgxp_store(CPUState*, uint32_t, uint32_t, uint32_t) {}
void psx_pgxp_alu(CPUState*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void psx_pgxp_muldiv(CPUState*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void psx_pgxp_cop2(CPUState*, uint32_t, uint32_t, uint32_t) {}
void pgxp_set_cpu_mode(int) {}
void pgxp_set_tolerance(float) {}

int pgxp_get_precise_vertex(uint32_t, uint32_t, int32_t x, int32_t y, int32_t* px, int32_t* py,
                            uint32_t* flags) {
  *px = int32_t(uint32_t(x) << 16);
  *py = int32_t(uint32_t(y) << 16);
  if (flags) *flags = 0;
  return 0;
}
