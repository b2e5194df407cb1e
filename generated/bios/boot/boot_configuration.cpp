// The boot configuration's helpers: the white-space test and the bounded
// compare the configuration parser uses, and the setter and getter of the
// three configured values (thread control blocks at 0xAE88, event control
// blocks at 0xAE8C, the executable's stack at 0xAE90) that the kernel offers
// through its call tables.
//
// Timing basis: one cycle per instruction of each block (the routines'
// listed shapes), loads timed by their helpers.
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_boot_boot_configuration)

namespace {
constexpr uint32_t kThreads = 0xAE88u, kEvents = 0xAE8Cu, kStack = 0xAE90u;
}  // namespace

// White space: v0 = 1 for a blank and for 0x09-0x0D, else 0.
HW_BIOS_ROM(1FC0699C, 0xBFC069B8u, HW_LEAF, hw_label(0xBFC069A8u), hw_label(0xBFC069B0u))
HW_BODY(VedoDAZU_func_1FC0699C) {
  HW_BEGIN(VedoDAZU_func_1FC0699C);
  r[v1] = 0x20u;
  r[v0] = 1;  // in the branch's delay slot
  hw_cycles(ctx, 3);
  if (r[a0] == r[v1]) HW_GOTO(1);
  HW_LABEL(0);  // 0xBFC069A8
  r[v0] = (r[a0] - 9u) < 5u ? 1u : 0u;
  hw_cycles(ctx, 2);
  HW_LABEL(1);  // 0xBFC069B0
  hw_cycles(ctx, 2);
  HW_RETURN();
  HW_END();
}

// Bounded compare: a0, a1 strings, a2 = n; 0 when equal over n characters or
// up to a common zero, else the difference of the first unequal signed bytes.
HW_BIOS_ROM(1FC069B8, 0xBFC069F4u, HW_LEAF,
            hw_label(0xBFC069BCu), hw_label(0xBFC069C4u), hw_label(0xBFC069CCu), hw_label(0xBFC069E4u),
            hw_label(0xBFC069ECu))
HW_BODY(VedoDAZU_func_1FC069B8) {
  HW_BEGIN(VedoDAZU_func_1FC069B8);
  r[v1] = 0;  // i
  hw_cycles(ctx, 1);
  HW_LABEL(0);  // 0xBFC069BC
  r[v0] = 0;
  hw_cycles(ctx, 2);
  if (r[v1] != r[a2]) HW_GOTO(2);
  HW_LABEL(1);  // 0xBFC069C4
  hw_cycles(ctx, 2);
  HW_RETURN();
  HW_LABEL(2);  // 0xBFC069CC
  r[t0] = hw_lb(ctx, r[a0] + r[v1], t0);
  r[t1] = hw_lb(ctx, r[a1] + r[v1], t1);
  hw_cycles(ctx, 4);
  if (r[t0] != r[t1]) HW_GOTO(4);
  HW_LABEL(3);  // 0xBFC069E4
  r[v1] += 1u;
  hw_cycles(ctx, 2);
  if (r[t0] != 0) HW_GOTO(0);
  r[v0] = 0;
  HW_RETURN();
  HW_LABEL(4);  // 0xBFC069EC
  r[v0] = r[t0] - r[t1];
  hw_cycles(ctx, 2);
  HW_RETURN();
  HW_END();
}

// Setter: 0xAE88 = a1, 0xAE8C = a0, 0xAE90 = a2.
HW_BIOS_ROM(1FC073E0, 0xBFC073F8u, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_1FC073E0) {
  HW_BEGIN(VedoDAZU_func_1FC073E0);
  hw_sw(ctx, kThreads, r[a1]);
  hw_sw(ctx, kEvents, r[a0]);
  hw_sw(ctx, kStack, r[a2]);
  hw_cycles(ctx, 3);
  HW_RETURN();
  HW_END();
}

// Getter: *a0 = 0xAE8C, *a1 = 0xAE88, *a2 = 0xAE90.
HW_BIOS_ROM(1FC073F8, 0xBFC07424u, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_1FC073F8) {
  HW_BEGIN(VedoDAZU_func_1FC073F8);
  r[v0] = hw_lw(ctx, kEvents, v0);
  hw_sw(ctx, r[a0], r[v0]);
  r[v0] = hw_lw(ctx, kThreads, v0);
  hw_sw(ctx, r[a1], r[v0]);
  r[v0] = hw_lw(ctx, kStack, v0);
  hw_sw(ctx, r[a2], r[v0]);
  hw_cycles(ctx, 3);
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_boot_boot_configuration)
