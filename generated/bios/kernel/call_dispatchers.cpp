// The kernel call dispatchers (RAM 0x2A80 A0, 0x2AA0 B0, 0x2AC0 C0, and a
// fourth at 0x2AE0 that nothing reaches here): the table word for the call
// number in t1 is jumped to with ra untouched and the vector number left in
// t0. With them the tables' default entry (RAM 0x2AFC), which hands the call
// to the ROM's unimplemented-call report, and the forwarder to A0 call 0x3F
// (RAM 0x2B14).
//
// Timing basis: the listings, one cycle per instruction, the table load timed
// by its helper.
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_kernel_call_dispatchers)

namespace {
constexpr uint32_t kUnimplementedReport = 0xBFC05C8Cu;

// t2 = base + t1 x 4 with the trapping add of the listing; the table word.
void table_word(CPUState* ctx, uint32_t base) {
  uint32_t* r = ctx->gpr;
  r[hw::regs::t0] = base;
  r[hw::regs::t2] = r[hw::regs::t1] << 2;  // the top two bits of the call number are lost
  int32_t sum;
  if (__builtin_add_overflow(static_cast<int32_t>(r[hw::regs::t0]), static_cast<int32_t>(r[hw::regs::t2]), &sum))
    psx_arith_overflow(ctx);
  r[hw::regs::t2] = static_cast<uint32_t>(sum);
  r[hw::regs::t2] = hw_lw(ctx, r[hw::regs::t2], hw::regs::t2);
}
}  // namespace

#define KERNEL_CALL_DISPATCHER(HEX, END, BASE, VECTOR)                                       \
  HW_BIOS_KERNEL(HEX, END, HW_LEAF | HW_NO_RESULT)                                          \
  HW_BODY(VedoDAZU_func_##HEX) {                                                            \
    HW_BEGIN(VedoDAZU_func_##HEX);                                                          \
    table_word(ctx, (BASE));                                                                \
    r[t0] = (VECTOR);                                                                       \
    hw_cycles(ctx, 7); /* lui / addiu / sll / add / addiu t0 (load delay) / jr / nop */     \
    HW_EXIT_TO(r[t2]);                                                                      \
    HW_END();                                                                               \
  }

KERNEL_CALL_DISPATCHER(00002A80, 0x2AA0u, 0x200u, 0xA0u)
KERNEL_CALL_DISPATCHER(00002AA0, 0x2AC0u, 0x49CCu, 0xB0u)
KERNEL_CALL_DISPATCHER(00002AC0, 0x2AE0u, 0x494Cu, 0xC0u)
#undef KERNEL_CALL_DISPATCHER

// The fourth: t0 keeps its table base.
HW_BIOS_KERNEL(00002AE0, 0x2AFCu, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00002AE0) {
  HW_BEGIN(VedoDAZU_func_00002AE0);
  table_word(ctx, 0x4B7Cu);
  hw_cycles(ctx, 6);  // addiu / sll / add / nop / jr / nop
  HW_EXIT_TO(r[t2]);
  HW_END();
}

// The default entry: the report gets the vector number, the call number and
// the caller's return address; it never returns.
HW_BIOS_KERNEL(00002AFC, 0x2B14u, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00002AFC) {
  HW_BEGIN(VedoDAZU_func_00002AFC);
  r[v0] = kUnimplementedReport;
  r[a0] = r[t0];
  r[a1] = r[t1];
  r[a2] = r[ra];
  hw_cycles(ctx, 6);  // lui / addiu / move / move / jr / move (delay slot)
  HW_EXIT_TO(r[v0]);
  HW_END();
}

// The forwarder: A0 call 0x3F with the caller's arguments and return address.
HW_BIOS_KERNEL(00002B14, 0x2B20u, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00002B14) {
  HW_BEGIN(VedoDAZU_func_00002B14);
  r[t2] = 0xA0u;
  r[t1] = 0x3Fu;
  hw_cycles(ctx, 3);  // addiu / jr / addiu (delay slot)
  HW_EXIT_TO(r[t2]);
  HW_END();
}

HW_PART_END(bios_kernel_call_dispatchers)
