// The ROM templates of the kernel's entry vectors, which the kernel install
// copies to RAM 0x80 (exception), 0xA0, 0xB0 and 0xC0 (kernel calls), and the
// forwarder through which BIOS routines make A0 call 0x3F. Each leaves by a
// computed jump; a call stub changes only t0, the exception stub only k0, so
// the callee sees the caller's t1, a0-a3 and ra.
//
// Timing basis: the listed instructions, one cycle each.
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_kernel_services_vectors)

// Exception stub: k0 = 0x27AC, the kernel's exception entry.
HW_BIOS_ROM(1FC06950, 0xBFC06960u, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_1FC06950) {
  HW_BEGIN(VedoDAZU_func_1FC06950);
  r[k0] = 0;
  r[k0] += 0x27ACu;
  hw_cycles(ctx, 4);  // lui / addiu / jr / nop
  HW_EXIT_TO(r[k0]);
  HW_END();
}

// The call stubs: t0 = the table's dispatcher.
#define CALL_STUB(HEX, END, DISPATCHER)                         \
  HW_BIOS_ROM(HEX, END, HW_LEAF | HW_NO_RESULT)                 \
  HW_BODY(VedoDAZU_func_##HEX) {                                \
    HW_BEGIN(VedoDAZU_func_##HEX);                              \
    r[t0] = (DISPATCHER);                                       \
    hw_cycles(ctx, 3); /* addiu / jr / nop */                   \
    HW_EXIT_TO(r[t0]);                                          \
    HW_END();                                                   \
  }

CALL_STUB(1FC06960, 0xBFC06970u, 0x2A80u)
CALL_STUB(1FC06970, 0xBFC06980u, 0x2AA0u)
CALL_STUB(1FC06980, 0xBFC06990u, 0x2AC0u)
#undef CALL_STUB

// A0 call 0x3F for a BIOS routine: ra stays its caller's, so the call returns
// straight there.
HW_BIOS_ROM(1FC06990, 0xBFC0699Cu, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_1FC06990) {
  HW_BEGIN(VedoDAZU_func_1FC06990);
  r[t2] = 0xA0u;
  r[t1] = 0x3Fu;  // the jump's delay slot
  hw_cycles(ctx, 3);
  HW_EXIT_TO(r[t2]);
  HW_END();
}

HW_PART_END(bios_kernel_services_vectors)
