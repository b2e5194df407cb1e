// Character case and digit value: upper and lower case by one unsigned range
// test on the whole 32-bit argument (bit 5 cleared or set), and the value of a
// digit in bases up to 16 ('0'-'9', 'A'-'F' in either case), 9999999 for any
// other character. No table, no memory, no calls.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each block between the resume points (est:).
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_library_character_case)

// Upper case: a0 AND 0xFFFFFFDF for 'a'-'z', else a0; v1 = 0 or the mask.
HW_BIOS_ROM(1FC05858, kLibLowerCase, HW_LEAF, hw_label(0xBFC05868u), hw_label(0xBFC05870u))
HW_BODY(VedoDAZU_func_1FC05858) {
  HW_BEGIN(VedoDAZU_func_1FC05858);
  r[v1] = r[a0] - 0x61u < 26u ? 1u : 0u;
  r[v0] = r[a0];  // in the branch's delay slot
  hw_cycles(ctx, 4);  // est: the offset, the range test, the branch, the copy in its slot
  if (r[v1] == 0) HW_GOTO_AT(0xBFC05870u);
  HW_LABEL_AT(0xBFC05868u);
  r[v1] = 0xFFFFFFDFu;
  r[v0] = r[a0] & r[v1];
  hw_cycles(ctx, 2);  // est: the mask, the and
  HW_LABEL_AT(0xBFC05870u);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Lower case: a0 OR 0x20 for 'A'-'Z', else a0; v1 = the range test's 0 or 1.
HW_BIOS_ROM(1FC05878, kLibByteSearch, HW_LEAF, hw_label(0xBFC05888u), hw_label(0xBFC0588Cu))
HW_BODY(VedoDAZU_func_1FC05878) {
  HW_BEGIN(VedoDAZU_func_1FC05878);
  r[v1] = r[a0] - 0x41u < 26u ? 1u : 0u;
  r[v0] = r[a0];  // in the branch's delay slot
  hw_cycles(ctx, 4);  // est: the offset, the range test, the branch, the copy in its slot
  if (r[v1] == 0) HW_GOTO_AT(0xBFC0588Cu);
  HW_LABEL_AT(0xBFC05888u);
  r[v0] = r[a0] | 0x20u;
  hw_cycles(ctx, 1);  // est: the or
  HW_LABEL_AT(0xBFC0588Cu);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Digit value: 0-15, or 9999999; an upper-case hexadecimal letter leaves a0
// folded to lower case.
HW_BIOS_ROM(1FC05E74, kLibAbsoluteValue, HW_LEAF,
            hw_label(0xBFC05E84u), hw_label(0xBFC05E9Cu), hw_label(0xBFC05EA4u), hw_label(0xBFC05EB4u),
            hw_label(0xBFC05EB8u), hw_label(0xBFC05EBCu))
HW_BODY(VedoDAZU_func_1FC05E74) {
  HW_BEGIN(VedoDAZU_func_1FC05E74);
  r[v0] = r[a0] - 0x30u;
  r[v1] = r[v0] < 10u ? 1u : 0u;
  hw_cycles(ctx, 4);  // est: the offset, the range test, the branch and its slot
  if (r[v1] != 0) HW_GOTO_AT(0xBFC05EBCu);  // a decimal digit: v0 already holds it
  HW_LABEL_AT(0xBFC05E84u);
  r[v0] = (r[a0] & 0xFFFFFFDFu) - 0x41u;
  r[v1] = r[v0] < 6u ? 1u : 0u;
  r[v0] = r[a0] - 0x41u;  // in the branch's delay slot
  hw_cycles(ctx, 6);  // est: the mask, the and, the offset, the range test, the branch, the offset in its slot
  if (r[v1] == 0) HW_GOTO_AT(0xBFC05EB4u);
  HW_LABEL_AT(0xBFC05E9Cu);
  r[v1] = r[v0] < 26u ? 1u : 0u;
  hw_cycles(ctx, 3);  // est: the range test, the branch and its slot
  if (r[v1] == 0) HW_GOTO_AT(0xBFC05EA4u);
  r[a0] |= 0x20u;  // an upper-case letter is folded
  hw_cycles(ctx, 1);  // est: the or
  HW_LABEL_AT(0xBFC05EA4u);
  r[v0] = r[a0] - 0x57u;
  hw_cycles(ctx, 2);  // est: the jump to the return, the value in its slot
  HW_GOTO_AT(0xBFC05EBCu);
  HW_LABEL_AT(0xBFC05EB4u);
  r[v0] = 0x00980000u;
  hw_cycles(ctx, 1);  // est: the upper half
  HW_LABEL_AT(0xBFC05EB8u);
  r[v0] |= 0x967Fu;  // 9999999
  hw_cycles(ctx, 1);  // est: the lower half
  HW_LABEL_AT(0xBFC05EBCu);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_library_character_case)
