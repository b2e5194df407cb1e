// The boot configuration: the number parser that takes one hexadecimal
// value from the configuration text, the white-space test and the bounded
// compare it uses, and the setter and getter of the three configured values
// (thread control blocks at 0xAE88, event control blocks at 0xAE8C, the
// executable's stack at 0xAE90) that the kernel offers through its call
// tables.
//
// Timing basis: one cycle per instruction of each block (the routines'
// listed shapes; for the number parser, the distances between its resume
// points), loads timed by their helpers.
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_boot_boot_configuration)

namespace {
constexpr uint32_t kThreads = 0xAE88u, kEvents = 0xAE8Cu, kStack = 0xAE90u;
constexpr uint32_t kText = 0x8598u;  // the configuration text, zero-terminated
constexpr uint32_t kWhite = 0xBFC0699Cu, kCompare = 0xBFC069B8u, kPrintf = 0xBFC04F64u;
constexpr uint32_t kValueFormat = 0xBFC09A84u;  // image data: the print format of a parsed value
}  // namespace

// Number parser: a0 = where to store, a1 = the key. The key is looked for
// only at the text's start and right after a line feed or carriage return,
// as a prefix; then blanks, an optional equal sign, blanks and hexadecimal
// digits without a prefix. A malformed line stores nothing; an empty value
// stores 0. The value is reported through the formatted print (a tail call).
// The callees keep a0-a3, t2 and t3 (the white-space test also t0 and t1),
// so the parser's state stays in them: t3 the destination, a1 the key, a2
// the key's length and then the read position, a3 and t2 the two line
// breaks, t0 the value, t1 whether a digit was seen.
HW_BIOS_ROM(1FC06AE4, 0xBFC06C54u, HW_NO_RESULT,
            hw_label(0xBFC06AF4u), hw_label(0xBFC06B08u), hw_label(0xBFC06B14u),
            hw_call(kCompare).returns_to(0xBFC06B1Cu).with_args(3), hw_label(0xBFC06B24u), hw_label(0xBFC06B2Cu),
            hw_label(0xBFC06B3Cu), hw_label(0xBFC06B48u), hw_label(0xBFC06B50u), hw_label(0xBFC06B58u),
            hw_label(0xBFC06B60u), hw_label(0xBFC06B70u), hw_label(0xBFC06B80u), hw_label(0xBFC06B88u),
            hw_call(kWhite).returns_to(0xBFC06B90u).with_args(1), hw_label(0xBFC06B98u), hw_label(0xBFC06BA0u),
            hw_label(0xBFC06BA4u), hw_call(kWhite).returns_to(0xBFC06BB8u).with_args(1), hw_label(0xBFC06BC0u),
            hw_label(0xBFC06BC8u), hw_label(0xBFC06BD4u), hw_label(0xBFC06BDCu), hw_label(0xBFC06BE4u),
            hw_label(0xBFC06BFCu), hw_label(0xBFC06C0Cu), hw_label(0xBFC06C18u), hw_label(0xBFC06C20u),
            hw_label(0xBFC06C38u), hw_label(0xBFC06C44u), hw_label(0xBFC06C4Cu))
HW_BODY(VedoDAZU_func_1FC06AE4) {
  HW_BEGIN(VedoDAZU_func_1FC06AE4);
  r[sp] -= 24u;
  hw_sw(ctx, r[sp] + 20u, r[ra]);
  r[t3] = r[a0];
  r[a2] = 0;
  hw_cycles(ctx, 4);
  HW_LABEL_AT(0xBFC06AF4u);  // 0xBFC06AF4: the key's length, counted past its zero
  r[v0] = hw_lb(ctx, r[a1] + r[a2], v0);
  r[a2] += 1u;
  hw_cycles(ctx, 4);
  if (r[v0] != 0) HW_GOTO_AT(0xBFC06AF4u);
  HW_LABEL_AT(0xBFC06B08u);
  r[a2] -= 1u;
  r[a0] = kText;
  r[a3] = 0x0Au;
  hw_cycles(ctx, 3);
  HW_LABEL_AT(0xBFC06B14u);  // 0xBFC06B14: a line start: does the key begin here?
  r[t2] = 0x0Du;  // in the call's delay slot
  hw_cycles(ctx, 2);
  HW_CALL(3, kCompare);
  hw_cycles(ctx, 2);
  if (r[v0] != 0) HW_GOTO_AT(0xBFC06B2Cu);
  HW_LABEL_AT(0xBFC06B24u);  // 0xBFC06B24: found
  hw_cycles(ctx, 2);
  HW_GOTO_AT(0xBFC06B58u);
  HW_LABEL_AT(0xBFC06B2Cu);  // 0xBFC06B2C: on to the next line break; the text's end: not found
  r[v0] = hw_lb(ctx, r[a0], v0);
  r[a0] += 1u;
  hw_cycles(ctx, 3);
  if (r[v0] == 0) HW_GOTO_AT(0xBFC06C44u);
  HW_LABEL_AT(0xBFC06B3Cu);
  hw_cycles(ctx, 3);
  if (r[v0] == r[a3]) HW_GOTO_AT(0xBFC06B14u);
  HW_LABEL_AT(0xBFC06B48u);
  hw_cycles(ctx, 2);
  if (r[v0] == r[t2]) HW_GOTO_AT(0xBFC06B14u);
  HW_LABEL_AT(0xBFC06B50u);
  hw_cycles(ctx, 2);
  HW_GOTO_AT(0xBFC06B2Cu);
  HW_LABEL_AT(0xBFC06B58u);  // 0xBFC06B58: just past the key
  r[a2] += r[a0];
  hw_cycles(ctx, 2);
  HW_LABEL_AT(0xBFC06B60u);  // 0xBFC06B60: blanks up to an equal sign
  r[a0] = hw_lb(ctx, r[a2], a0);
  hw_cycles(ctx, 3);
  // The text's end: the value is empty. The read position stays on the zero
  // so that nothing past the text is read as the value.
  if (r[a0] == 0) HW_GOTO_AT(0xBFC06BA0u);
  HW_LABEL_AT(0xBFC06B70u);
  r[a2] += 1u;
  r[v1] = 0x3Du;
  hw_cycles(ctx, 4);
  if (r[a0] == r[v1]) HW_GOTO_AT(0xBFC06BA0u);
  HW_LABEL_AT(0xBFC06B80u);
  hw_cycles(ctx, 2);
  HW_LABEL_AT(0xBFC06B88u);
  hw_cycles(ctx, 2);
  HW_CALL(14, kWhite);
  hw_cycles(ctx, 2);
  if (r[v0] != 0) HW_GOTO_AT(0xBFC06B60u);
  HW_LABEL_AT(0xBFC06B98u);  // 0xBFC06B98: the key was only the start of another word
  hw_cycles(ctx, 2);
  HW_GOTO_AT(0xBFC06C44u);
  HW_LABEL_AT(0xBFC06BA0u);  // 0xBFC06BA0: the value
  r[t0] = 0;
  r[t1] = 0;
  hw_cycles(ctx, 1);
  HW_LABEL_AT(0xBFC06BA4u);
  r[a0] = hw_lb(ctx, r[a2], a0);
  hw_cycles(ctx, 4);
  HW_CALL(18, kWhite);
  hw_cycles(ctx, 2);
  if (r[v0] == 0) HW_GOTO_AT(0xBFC06BD4u);
  HW_LABEL_AT(0xBFC06BC0u);  // 0xBFC06BC0: a blank ends a started number
  hw_cycles(ctx, 2);
  if (r[t1] != 0) HW_GOTO_AT(0xBFC06C20u);
  HW_LABEL_AT(0xBFC06BC8u);  // 0xBFC06BC8: blanks before it are skipped, line breaks too
  r[a2] += 1u;
  hw_cycles(ctx, 3);
  HW_GOTO_AT(0xBFC06BA4u);
  HW_LABEL_AT(0xBFC06BD4u);  // 0xBFC06BD4: a decimal digit?
  r[v1] = r[a0] - 0x30u;
  hw_cycles(ctx, 2);
  if (r[v1] >= 10u) HW_GOTO_AT(0xBFC06BE4u);
  HW_LABEL_AT(0xBFC06BDCu);  // 0xBFC06BDC: more than eight digits keep the last eight
  r[t0] = (r[t0] << 4) | r[v1];
  r[t1] = 1;
  r[a2] += 1u;
  hw_cycles(ctx, 2);
  HW_GOTO_AT(0xBFC06BA4u);
  HW_LABEL_AT(0xBFC06BE4u);  // 0xBFC06BE4: A-F is made lower case
  r[v1] = r[a0] - 0x41u;
  hw_cycles(ctx, 6);
  if (r[v1] < 6u) r[a0] |= 0x20u;
  HW_LABEL_AT(0xBFC06BFCu);  // 0xBFC06BFC: a-f?
  r[v1] = r[a0] - 0x61u;
  hw_cycles(ctx, 4);
  if (r[v1] >= 6u) HW_GOTO_AT(0xBFC06C18u);
  HW_LABEL_AT(0xBFC06C0Cu);
  r[t0] = (r[t0] << 4) | (r[a0] - 0x57u);
  r[t1] = 1;
  r[a2] += 1u;
  hw_cycles(ctx, 3);
  HW_GOTO_AT(0xBFC06BA4u);
  HW_LABEL_AT(0xBFC06C18u);  // 0xBFC06C18: the text's end ends the number; any other character spoils it
  hw_cycles(ctx, 2);
  if (r[a0] != 0) HW_GOTO_AT(0xBFC06C38u);
  HW_LABEL_AT(0xBFC06C20u);  // 0xBFC06C20: store it (0 without digits) and report it
  hw_sw(ctx, r[t3], r[t0]);
  r[a0] = kValueFormat;
  r[a2] = r[t0];
  r[ra] = hw_lw(ctx, r[sp] + 20u, ra);
  r[sp] += 24u;  // in the jump's delay slot: the print returns to our caller
  hw_cycles(ctx, 5);
  HW_EXIT_TO(kPrintf);
  HW_LABEL_AT(0xBFC06C38u);
  r[ra] = hw_lw(ctx, r[sp] + 20u, ra);
  r[sp] += 24u;
  hw_cycles(ctx, 2);
  HW_RETURN();
  HW_LABEL_AT(0xBFC06C44u);  // 0xBFC06C44: nothing to store
  r[ra] = hw_lw(ctx, r[sp] + 20u, ra);
  hw_cycles(ctx, 1);
  HW_LABEL_AT(0xBFC06C4Cu);
  r[sp] += 24u;
  hw_cycles(ctx, 2);
  HW_RETURN();
  HW_END();
}

// White space: v0 = 1 for a blank and for 0x09-0x0D, else 0.
HW_BIOS_ROM(1FC0699C, 0xBFC069B8u, HW_LEAF, hw_label(0xBFC069A8u), hw_label(0xBFC069B0u))
HW_BODY(VedoDAZU_func_1FC0699C) {
  HW_BEGIN(VedoDAZU_func_1FC0699C);
  r[v1] = 0x20u;
  r[v0] = 1;  // in the branch's delay slot
  hw_cycles(ctx, 3);
  if (r[a0] == r[v1]) HW_GOTO_AT(0xBFC069B0u);
  HW_LABEL_AT(0xBFC069A8u);
  r[v0] = (r[a0] - 9u) < 5u ? 1u : 0u;
  hw_cycles(ctx, 2);
  HW_LABEL_AT(0xBFC069B0u);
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
  HW_LABEL_AT(0xBFC069BCu);
  r[v0] = 0;
  hw_cycles(ctx, 2);
  if (r[v1] != r[a2]) HW_GOTO_AT(0xBFC069CCu);
  HW_LABEL_AT(0xBFC069C4u);
  hw_cycles(ctx, 2);
  HW_RETURN();
  HW_LABEL_AT(0xBFC069CCu);
  r[t0] = hw_lb(ctx, r[a0] + r[v1], t0);
  r[t1] = hw_lb(ctx, r[a1] + r[v1], t1);
  hw_cycles(ctx, 4);
  if (r[t0] != r[t1]) HW_GOTO_AT(0xBFC069ECu);
  HW_LABEL_AT(0xBFC069E4u);
  r[v1] += 1u;
  hw_cycles(ctx, 2);
  if (r[t0] != 0) HW_GOTO_AT(0xBFC069BCu);
  r[v0] = 0;
  HW_RETURN();
  HW_LABEL_AT(0xBFC069ECu);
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
