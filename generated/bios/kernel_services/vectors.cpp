// The ROM templates of the kernel's entry vectors, which the kernel install
// copies to RAM 0x80 (exception), 0xA0, 0xB0 and 0xC0 (kernel calls), and the
// forwarder through which BIOS routines make A0 call 0x3F. Each leaves by a
// computed jump; a call stub changes only t0, the exception stub only k0, so
// the callee sees the caller's t1, a0-a3 and ra.
//
// Timing basis: the listed instructions, one cycle each.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_kernel_services_vectors)

// Exception stub: k0 = the kernel's exception entry.
HW_BIOS_ROM(1FC06950, kA0CallStub, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_1FC06950) {
  HW_BEGIN(VedoDAZU_func_1FC06950);
  r[k0] = kExceptionEntry;
  hw_cycles(ctx, 4);  // lui / addiu / jr / nop
  HW_EXIT_TO(r[k0]);
  HW_END();
}

namespace {
// A call stub: t0 = its table's dispatcher, then the jump there. Each ends
// where the next 16-byte template begins.
struct CallStub {
  uint32_t end;
  uint32_t dispatcher;
};
constexpr CallStub kA0Stub{kB0CallStub, kA0Dispatcher};
constexpr CallStub kB0Stub{kC0CallStub, kB0Dispatcher};
constexpr CallStub kC0Stub{kA0Call3FForwarder, kC0Dispatcher};
}  // namespace

#define BIOS_CALL_STUB(HEX, P)                   \
  HW_BIOS_ROM(HEX, P.end, HW_LEAF | HW_NO_RESULT) \
  HW_BODY(VedoDAZU_func_##HEX) {                 \
    HW_BEGIN(VedoDAZU_func_##HEX);               \
    r[t0] = P.dispatcher;                        \
    hw_cycles(ctx, 3); /* addiu / jr / nop */    \
    HW_EXIT_TO(r[t0]);                           \
    HW_END();                                    \
  }

BIOS_CALL_STUB(1FC06960, kA0Stub)
BIOS_CALL_STUB(1FC06970, kB0Stub)
BIOS_CALL_STUB(1FC06980, kC0Stub)
#undef BIOS_CALL_STUB

// A0 call 0x3F for a BIOS routine: ra stays its caller's, so the call returns
// straight there.
HW_BIOS_ROM(1FC06990, 0xBFC0699Cu, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_1FC06990) {
  HW_BEGIN(VedoDAZU_func_1FC06990);
  r[t2] = kA0CallVector;
  r[t1] = 0x3Fu;  // the jump's delay slot
  hw_cycles(ctx, 3);  // addiu / jr / addiu
  HW_EXIT_TO(r[t2]);
  HW_END();
}

HW_PART_END(bios_kernel_services_vectors)
