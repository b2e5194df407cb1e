// The kernel call dispatchers (A0, B0, C0, and a fourth that nothing reaches
// here): the table word for the call number in t1 is jumped to with ra
// untouched and the vector number left in t0. With them the tables' default
// entry, which hands the call to the ROM's unimplemented-call report, and the
// forwarder to A0 call 0x3F.
//
// Timing basis: the listings, one cycle per instruction, the table load timed
// by its helper.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_kernel_call_dispatchers)

namespace {
constexpr uint32_t kFourthTable = 0x4B7Cu;  // the fourth dispatcher's table base

// t0 = the table base; t2 = base + t1 x 4 with the listing's trapping add
// (the top two bits of the call number are lost); t2 = the table word.
void table_word(CPUState* ctx, uint32_t base) {
  uint32_t* r = ctx->gpr;
  r[t0] = base;
  r[t2] = r[t1] << 2;
  r[t2] = hw_add_trapping(ctx, r[t0], r[t2]);
  r[t2] = hw_lw(ctx, r[t2], t2);
}

// The A0, B0 and C0 dispatchers differ only in their table and vector number.
struct Dispatcher {
  uint32_t table, vector;
};
constexpr Dispatcher kA0{kA0Table, 0xA0u};
constexpr Dispatcher kB0{kB0Table, 0xB0u};
constexpr Dispatcher kC0{kC0Table, 0xC0u};
}  // namespace

#define KERNEL_CALL_DISPATCHER(P)                                          \
  table_word(ctx, P.table);                                                \
  r[t0] = P.vector;                                                        \
  hw_cycles(ctx, 7); /* lui / addiu / sll / add / addiu t0 / jr / nop */   \
  HW_EXIT_TO(r[t2]);

HW_BIOS_KERNEL(00002A80, kB0Dispatcher, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00002A80) {
  HW_BEGIN(VedoDAZU_func_00002A80);
  KERNEL_CALL_DISPATCHER(kA0)
  HW_END();
}

HW_BIOS_KERNEL(00002AA0, kC0Dispatcher, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00002AA0) {
  HW_BEGIN(VedoDAZU_func_00002AA0);
  KERNEL_CALL_DISPATCHER(kB0)
  HW_END();
}

HW_BIOS_KERNEL(00002AC0, kFourthDispatcher, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00002AC0) {
  HW_BEGIN(VedoDAZU_func_00002AC0);
  KERNEL_CALL_DISPATCHER(kC0)
  HW_END();
}

#undef KERNEL_CALL_DISPATCHER

// The fourth: t0 keeps its table base.
HW_BIOS_KERNEL(00002AE0, kCallTableDefault, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00002AE0) {
  HW_BEGIN(VedoDAZU_func_00002AE0);
  table_word(ctx, kFourthTable);
  hw_cycles(ctx, 6);  // addiu / sll / add / nop / jr / nop
  HW_EXIT_TO(r[t2]);
  HW_END();
}

// The default entry: the report gets the vector number, the call number and
// the caller's return address; it never returns.
HW_BIOS_KERNEL(00002AFC, kKernelA0Call3FForwarder, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00002AFC) {
  HW_BEGIN(VedoDAZU_func_00002AFC);
  r[v0] = kReportUnimplementedCall;
  r[a0] = r[t0];
  r[a1] = r[t1];
  r[a2] = r[ra];
  hw_cycles(ctx, 6);  // lui / addiu / move / move / jr / move (delay slot)
  HW_EXIT_TO(r[v0]);
  HW_END();
}

// The forwarder: A0 call 0x3F with the caller's arguments and return address.
HW_BIOS_KERNEL(00002B14, 0x2B20u, HW_LEAF | HW_NO_RESULT)  // the entry + 4 x 3 instructions
HW_BODY(VedoDAZU_func_00002B14) {
  HW_BEGIN(VedoDAZU_func_00002B14);
  r[t2] = kA0CallVector;
  r[t1] = 0x3Fu;
  hw_cycles(ctx, 3);  // addiu / jr / addiu (delay slot)
  HW_EXIT_TO(r[t2]);
  HW_END();
}

HW_PART_END(bios_kernel_call_dispatchers)
