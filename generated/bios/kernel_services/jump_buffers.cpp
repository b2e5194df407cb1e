// BIOS jump buffers (ra, sp, fp, s0-s7, gp, twelve words): the save returns 0,
// the restore continues at the saved ra with v0 = a1; and the two calls that
// set the kernel word 0x4BF8, the buffer through which the exception return
// leaves an exception nothing else handled (0x4B4C by default).
//
// Timing basis: the described instructions, one cycle each (save and restore
// fifteen: twelve stores or loads, the result, the jump and its delay slot),
// loads timed by their helpers.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_kernel_services_jump_buffers)

HW_BIOS_ROM(1FC066B0, 0xBFC066ECu, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC066B0) {
  HW_BEGIN(VedoDAZU_func_1FC066B0);
  hw_sw(ctx, r[a0] + 0, r[ra]);
  hw_sw(ctx, r[a0] + 4, r[sp]);
  hw_sw(ctx, r[a0] + 8, r[fp]);
  for (uint32_t i = 0; i < 8; i++) hw_sw(ctx, r[a0] + 12 + 4 * i, r[s0 + i]);
  hw_sw(ctx, r[a0] + 44, r[gp]);
  r[v0] = 0;
  hw_cycles(ctx, 15);  // sw x 12 / move / jr / nop
  HW_RETURN();
  HW_END();
}

// Inside a delivered interrupt or exception, the runtime's nested dispatch of
// it is abandoned with the jump, so the interrupted code is not resumed.
HW_BIOS_ROM(1FC066EC, 0xBFC06728u, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC066EC) {
  HW_BEGIN(VedoDAZU_func_1FC066EC);
  r[ra] = hw_lw(ctx, r[a0] + 0, ra);
  r[sp] = hw_lw(ctx, r[a0] + 4, sp);
  r[fp] = hw_lw(ctx, r[a0] + 8, fp);
  for (uint32_t i = 0; i < 8; i++) r[s0 + i] = hw_lw(ctx, r[a0] + 12 + 4 * i, s0 + i);
  r[gp] = hw_lw(ctx, r[a0] + 44, gp);
  r[v0] = r[a1];
  hw_cycles(ctx, 3);  // move / jr / nop
  HW_LONGJMP_TO(r[ra]);
  HW_END();
}

HW_BIOS_ROM(1FC05B74, 0xBFC05B88u, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC05B74) {
  HW_BEGIN(VedoDAZU_func_1FC05B74);
  r[v0] = kDefaultExitBuffer;
  hw_sw(ctx, kExitBuffer, r[v0]);  // the return's delay slot
  hw_cycles(ctx, 4);  // lui / addiu / jr / sw
  HW_RETURN();
  HW_END();
}

HW_BIOS_ROM(1FC05B88, 0xBFC05B94u, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC05B88) {
  HW_BEGIN(VedoDAZU_func_1FC05B88);
  r[v0] = 0;
  hw_sw(ctx, kExitBuffer, r[a0]);  // the return's delay slot
  hw_cycles(ctx, 3);  // move / jr / sw
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_kernel_services_jump_buffers)
