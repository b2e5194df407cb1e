// The boot configuration: the number parser that takes one hexadecimal
// value from the configuration text, the white-space test and the bounded
// compare it uses, and the setter and getter of the three configured values
// (thread control blocks at 0xAE88, event control blocks at 0xAE8C, the
// executable's stack at 0xAE90) that the kernel offers through its call
// tables.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each block between the named resume points (est:), loads timed by
// their helpers.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_boot_boot_configuration)

namespace {
constexpr uint32_t kValueFormat = 0xBFC09A84u;  // image data: the print format of a parsed value
constexpr hw::Frame kParserFrame{24, {{ra, 20}}};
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
            hw_call(kBoundedCompare).returns_to(0xBFC06B1Cu).with_args(3), hw_label(0xBFC06B24u), hw_label(0xBFC06B2Cu),
            hw_label(0xBFC06B3Cu), hw_label(0xBFC06B48u), hw_label(0xBFC06B50u), hw_label(0xBFC06B58u),
            hw_label(0xBFC06B60u), hw_label(0xBFC06B70u), hw_label(0xBFC06B80u), hw_label(0xBFC06B88u),
            hw_call(kIsWhiteSpace).returns_to(0xBFC06B90u).with_args(1), hw_label(0xBFC06B98u), hw_label(0xBFC06BA0u),
            hw_label(0xBFC06BA4u), hw_call(kIsWhiteSpace).returns_to(0xBFC06BB8u).with_args(1), hw_label(0xBFC06BC0u),
            hw_label(0xBFC06BC8u), hw_label(0xBFC06BD4u), hw_label(0xBFC06BDCu), hw_label(0xBFC06BE4u),
            hw_label(0xBFC06BFCu), hw_label(0xBFC06C0Cu), hw_label(0xBFC06C18u), hw_label(0xBFC06C20u),
            hw_label(0xBFC06C38u), hw_label(0xBFC06C44u), hw_label(0xBFC06C4Cu))
HW_BODY(VedoDAZU_func_1FC06AE4) {
  HW_BEGIN(VedoDAZU_func_1FC06AE4);
  hw_frame_open(ctx, kParserFrame);
  r[t3] = r[a0];
  r[a2] = 0;
  hw_cycles(ctx, 2);  // est: the destination kept, the count cleared
  HW_LABEL_AT(0xBFC06AF4u);  // the key's length, counted past its zero
  r[v0] = hw_lb(ctx, r[a1] + r[a2], v0);
  r[a2] += 1u;
  hw_cycles(ctx, 4);  // est: the address, the count, the test and its slot
  if (r[v0] != 0) HW_GOTO_AT(0xBFC06AF4u);
  HW_LABEL_AT(0xBFC06B08u);
  r[a2] -= 1u;
  r[a0] = kSectorBuffer;
  r[a3] = 0x0Au;
  hw_cycles(ctx, 3);  // est: the count less one, the text's address, the line feed
  HW_LABEL_AT(0xBFC06B14u);  // a line start: does the key begin here?
  r[t2] = 0x0Du;  // in the call's delay slot
  hw_cycles(ctx, 2);  // est: the call, the carriage return in its slot
  HW_CALL(3, kBoundedCompare);
  hw_cycles(ctx, 2);  // est: the test and its slot
  if (r[v0] != 0) HW_GOTO_AT(0xBFC06B2Cu);
  HW_LABEL_AT(0xBFC06B24u);  // found
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_GOTO_AT(0xBFC06B58u);
  HW_LABEL_AT(0xBFC06B2Cu);  // on to the next line break; the text's end: not found
  r[v0] = hw_lb(ctx, r[a0], v0);
  r[a0] += 1u;
  hw_cycles(ctx, 3);  // est: the step, the test and its slot
  if (r[v0] == 0) HW_GOTO_AT(0xBFC06C44u);
  HW_LABEL_AT(0xBFC06B3Cu);
  hw_cycles(ctx, 3);  // est: one no-op, the test and its slot
  if (r[v0] == r[a3]) HW_GOTO_AT(0xBFC06B14u);
  HW_LABEL_AT(0xBFC06B48u);
  hw_cycles(ctx, 2);  // est: the test and its slot
  if (r[v0] == r[t2]) HW_GOTO_AT(0xBFC06B14u);
  HW_LABEL_AT(0xBFC06B50u);
  hw_cycles(ctx, 2);  // est: the jump back and its slot
  HW_GOTO_AT(0xBFC06B2Cu);
  HW_LABEL_AT(0xBFC06B58u);  // just past the key
  r[a2] += r[a0];
  hw_cycles(ctx, 2);  // est: the position, one no-op
  HW_LABEL_AT(0xBFC06B60u);  // blanks up to an equal sign
  r[a0] = hw_lb(ctx, r[a2], a0);
  hw_cycles(ctx, 3);  // est: one no-op, the test and its slot
  // The text's end: the value is empty. The read position stays on the zero
  // so that nothing past the text is read as the value.
  if (r[a0] == 0) HW_GOTO_AT(0xBFC06BA0u);
  HW_LABEL_AT(0xBFC06B70u);
  r[a2] += 1u;
  r[v1] = 0x3Du;
  hw_cycles(ctx, 4);  // est: the step, the equal sign, the test and its slot
  if (r[a0] == r[v1]) HW_GOTO_AT(0xBFC06BA0u);
  HW_LABEL_AT(0xBFC06B80u);
  hw_cycles(ctx, 2);  // est: two no-ops
  HW_LABEL_AT(0xBFC06B88u);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(14, kIsWhiteSpace);
  hw_cycles(ctx, 2);  // est: the test and its slot
  if (r[v0] != 0) HW_GOTO_AT(0xBFC06B60u);
  HW_LABEL_AT(0xBFC06B98u);  // the key was only the start of another word
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_GOTO_AT(0xBFC06C44u);
  HW_LABEL_AT(0xBFC06BA0u);  // the value
  r[t0] = 0;
  r[t1] = 0;
  hw_cycles(ctx, 1);  // est: one clear (the other in a delay slot)
  HW_LABEL_AT(0xBFC06BA4u);
  r[a0] = hw_lb(ctx, r[a2], a0);
  hw_cycles(ctx, 4);  // est: two no-ops, the call and its delay slot
  HW_CALL(18, kIsWhiteSpace);
  hw_cycles(ctx, 2);  // est: the test and its slot
  if (r[v0] == 0) HW_GOTO_AT(0xBFC06BD4u);
  HW_LABEL_AT(0xBFC06BC0u);  // a blank ends a started number
  hw_cycles(ctx, 2);  // est: the test and its slot
  if (r[t1] != 0) HW_GOTO_AT(0xBFC06C20u);
  HW_LABEL_AT(0xBFC06BC8u);  // blanks before it are skipped, line breaks too
  r[a2] += 1u;
  hw_cycles(ctx, 3);  // est: the step, the jump back and its slot
  HW_GOTO_AT(0xBFC06BA4u);
  HW_LABEL_AT(0xBFC06BD4u);  // a decimal digit?
  r[v1] = r[a0] - 0x30u;
  hw_cycles(ctx, 2);  // est: the digit's value, its bound test
  if (r[v1] >= 10u) HW_GOTO_AT(0xBFC06BE4u);
  HW_LABEL_AT(0xBFC06BDCu);  // more than eight digits keep the last eight
  r[t0] = (r[t0] << 4) | r[v1];
  r[t1] = 1;
  r[a2] += 1u;
  hw_cycles(ctx, 2);  // est: the jump back and its slot (the shift, or, flag and step go uncharged)
  HW_GOTO_AT(0xBFC06BA4u);
  HW_LABEL_AT(0xBFC06BE4u);  // A-F is made lower case
  r[v1] = r[a0] - 0x41u;
  hw_cycles(ctx, 6);  // est: the offset, its bound test, the branch, its slot, the or, one no-op
  if (r[v1] < 6u) r[a0] |= 0x20u;
  HW_LABEL_AT(0xBFC06BFCu);  // a-f?
  r[v1] = r[a0] - 0x61u;
  hw_cycles(ctx, 4);  // est: the offset, its bound test, the branch and its slot
  if (r[v1] >= 6u) HW_GOTO_AT(0xBFC06C18u);
  HW_LABEL_AT(0xBFC06C0Cu);
  r[t0] = (r[t0] << 4) | (r[a0] - 0x57u);
  r[t1] = 1;
  r[a2] += 1u;
  hw_cycles(ctx, 3);  // est: the shift and or, the jump back (the rest in its slots)
  HW_GOTO_AT(0xBFC06BA4u);
  HW_LABEL_AT(0xBFC06C18u);  // the text's end ends the number; any other character spoils it
  hw_cycles(ctx, 2);  // est: the test and its slot
  if (r[a0] != 0) HW_GOTO_AT(0xBFC06C38u);
  HW_LABEL_AT(0xBFC06C20u);  // store it (0 without digits) and report it
  hw_sw(ctx, r[t3], r[t0]);
  r[a0] = kValueFormat;
  r[a2] = r[t0];
  hw_frame_close(ctx, kParserFrame);  // its sp in the jump's delay slot: the print returns to our caller
  hw_cycles(ctx, 4);  // est: the store, the format's address, the value, the jump
  HW_EXIT_TO(kFormattedPrint);
  HW_LABEL_AT(0xBFC06C38u);
  hw_frame_close(ctx, kParserFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_LABEL_AT(0xBFC06C44u);  // nothing to store
  r[ra] = hw_lw(ctx, r[sp] + 20u, ra);
  hw_cycles(ctx, 1);  // est: one no-op
  HW_LABEL_AT(0xBFC06C4Cu);
  r[sp] += 24u;
  hw_cycles(ctx, 2);  // est: the return, the frame's release in its slot
  HW_RETURN();
  HW_END();
}

// White space: v0 = 1 for a blank and for 0x09-0x0D, else 0.
HW_BIOS_ROM(1FC0699C, 0xBFC069B8u, HW_LEAF, hw_label(0xBFC069A8u), hw_label(0xBFC069B0u))
HW_BODY(VedoDAZU_func_1FC0699C) {
  HW_BEGIN(VedoDAZU_func_1FC0699C);
  r[v1] = 0x20u;
  r[v0] = 1;  // in the branch's delay slot
  hw_cycles(ctx, 3);  // est: the blank, the test, the 1 in its slot
  if (r[a0] == r[v1]) HW_GOTO_AT(0xBFC069B0u);
  HW_LABEL_AT(0xBFC069A8u);
  r[v0] = (r[a0] - 9u) < 5u ? 1u : 0u;
  hw_cycles(ctx, 2);  // est: the offset, the bound test
  HW_LABEL_AT(0xBFC069B0u);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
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
  hw_cycles(ctx, 1);  // est: the index cleared
  HW_LABEL_AT(0xBFC069BCu);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the length test, the 0 in its slot
  if (r[v1] != r[a2]) HW_GOTO_AT(0xBFC069CCu);
  HW_LABEL_AT(0xBFC069C4u);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_LABEL_AT(0xBFC069CCu);
  r[t0] = hw_lb(ctx, r[a0] + r[v1], t0);
  r[t1] = hw_lb(ctx, r[a1] + r[v1], t1);
  hw_cycles(ctx, 4);  // est: the two addresses, the test and its slot
  if (r[t0] != r[t1]) HW_GOTO_AT(0xBFC069ECu);
  HW_LABEL_AT(0xBFC069E4u);
  r[v1] += 1u;
  hw_cycles(ctx, 2);  // est: the zero test, the step in its slot
  if (r[t0] != 0) HW_GOTO_AT(0xBFC069BCu);
  r[v0] = 0;
  HW_RETURN();
  HW_LABEL_AT(0xBFC069ECu);
  r[v0] = r[t0] - r[t1];
  hw_cycles(ctx, 2);  // est: the return, the difference in its slot
  HW_RETURN();
  HW_END();
}

// Setter: 0xAE88 = a1, 0xAE8C = a0, 0xAE90 = a2.
HW_BIOS_ROM(1FC073E0, 0xBFC073F8u, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_1FC073E0) {
  HW_BEGIN(VedoDAZU_func_1FC073E0);
  hw_sw(ctx, kConfigThreadCount, r[a1]);
  hw_sw(ctx, kConfigEventCount, r[a0]);
  hw_sw(ctx, kConfigStackAddress, r[a2]);
  hw_cycles(ctx, 3);  // est: the three stores (the return goes uncharged)
  HW_RETURN();
  HW_END();
}

// Getter: *a0 = 0xAE8C, *a1 = 0xAE88, *a2 = 0xAE90.
HW_BIOS_ROM(1FC073F8, 0xBFC07424u, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_1FC073F8) {
  HW_BEGIN(VedoDAZU_func_1FC073F8);
  r[v0] = hw_lw(ctx, kConfigEventCount, v0);
  hw_sw(ctx, r[a0], r[v0]);
  r[v0] = hw_lw(ctx, kConfigThreadCount, v0);
  hw_sw(ctx, r[a1], r[v0]);
  r[v0] = hw_lw(ctx, kConfigStackAddress, v0);
  hw_sw(ctx, r[a2], r[v0]);
  hw_cycles(ctx, 3);  // est: the three stores (the return goes uncharged)
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_boot_boot_configuration)
