// String to number: the text at a0 in base a2 (2-36, or 0 for a base taken
// from a 0 or 0x prefix, decimal otherwise), the end position through a1
// (when it is not 0). The letters' digit values are the guest's own: a letter's
// place in the alphabet minus 10 (a and A give -10, k and K 0, z and Z 15), so
// a negative digit is always below the base and accumulates; the range limit
// is 0x7FFFFFFF exclusive, judged on the low 32 bits of base x value + digit.
// A bad base stores 22, a range error 34, into the library error word and
// through the library error pointer (a word of the kernel image, not
// checked); neither word is ever cleared here.
//
// Registers: v0 the value, t1 the negative flag, a3 started, t2 the prefix
// flag, t0 the automatic base, a2 the base, a0 the scan position, v1 the
// byte, t3 the digit value.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each block between the resume points (est:), loads timed by
// their helpers, the product through MULT with its latency.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_library_string_to_number)

namespace {
constexpr uint32_t kBadBase = 22, kOutOfRange = 34;
constexpr uint32_t kRangeLimit = 0x7FFFFFFFu;

// The error code into the library error word and through its pointer.
void report_error(CPUState* ctx, uint32_t code) {
  uint32_t* const r = ctx->gpr;
  r[t4] = code;
  hw_sw(ctx, kLibErrorWord, r[t4]);
  r[t5] = hw_lw(ctx, kLibErrorPointer, t5);
  hw_sw(ctx, r[t5], r[t4]);
  hw_cycles(ctx, 4);  // est: the code, the two stores, a no-op
}
}  // namespace

HW_BIOS_ROM(1FC086E8, kLibPrintEngine, HW_LEAF,
            hw_label(0xBFC086F4u), hw_label(0xBFC086FCu), hw_label(0xBFC08720u), hw_label(0xBFC08728u),
            hw_label(0xBFC0872Cu), hw_label(0xBFC08758u), hw_label(0xBFC08760u), hw_label(0xBFC08770u),
            hw_label(0xBFC08778u), hw_label(0xBFC08788u), hw_label(0xBFC08790u), hw_label(0xBFC08794u),
            hw_label(0xBFC0879Cu), hw_label(0xBFC087A0u), hw_label(0xBFC087A8u), hw_label(0xBFC087B8u),
            hw_label(0xBFC087C0u), hw_label(0xBFC087CCu), hw_label(0xBFC087D4u), hw_label(0xBFC087DCu),
            hw_label(0xBFC087E8u), hw_label(0xBFC087F0u), hw_label(0xBFC087F4u), hw_label(0xBFC08804u),
            hw_label(0xBFC08818u), hw_label(0xBFC08820u), hw_label(0xBFC08848u), hw_label(0xBFC08850u),
            hw_label(0xBFC08858u), hw_label(0xBFC08860u), hw_label(0xBFC08868u), hw_label(0xBFC0886Cu),
            hw_label(0xBFC08870u), hw_label(0xBFC08878u), hw_label(0xBFC08880u), hw_label(0xBFC08894u),
            hw_label(0xBFC08898u), hw_label(0xBFC088A8u), hw_label(0xBFC088BCu), hw_label(0xBFC088CCu),
            hw_label(0xBFC088D4u), hw_label(0xBFC088DCu))
HW_BODY(VedoDAZU_func_1FC086E8) {
  HW_BEGIN(VedoDAZU_func_1FC086E8);
  r[v1] = r[a2] < 37 ? 1u : 0u;
  hw_cycles(ctx, 3);  // est: the bound test, the branch and its slot
  if (r[v1] == 0) HW_GOTO_AT(0xBFC086FCu);
  HW_LABEL_AT(0xBFC086F4u);
  hw_cycles(ctx, 3);  // est: the 1, the compare and its slot
  if (r[a2] != 1) HW_GOTO_AT(0xBFC08720u);
  HW_LABEL_AT(0xBFC086FCu);
  report_error(ctx, kBadBase);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the return, the 0 in its slot
  HW_RETURN();

  HW_LABEL_AT(0xBFC08720u);
  r[t0] = 0;
  hw_cycles(ctx, 2);  // est: the automatic test and its slot
  if (r[a2] != 0) HW_GOTO_AT(0xBFC08758u);
  HW_LABEL_AT(0xBFC08728u);
  r[t0] = 1;
  hw_cycles(ctx, 1);  // est: the flag
  HW_LABEL_AT(0xBFC0872Cu);
  r[a2] = 10;
  hw_cycles(ctx, 1);  // est: the base
  HW_LABEL_AT(0xBFC08758u);
  r[v0] = 0;
  r[t1] = 0;
  r[a3] = 0;
  r[t2] = 0;
  hw_cycles(ctx, 4);  // est: value, negative, started and prefix cleared

  HW_LABEL_AT(0xBFC08760u);
  r[v1] = hw_lb(ctx, r[a0], v1);
  r[a0] += 1;
  hw_cycles(ctx, 3);  // est: the step, the end test and its slot
  if (r[v1] == 0) HW_GOTO_AT(0xBFC08878u);
  HW_LABEL_AT(0xBFC08770u);
  hw_cycles(ctx, 3);  // est: the blank, the compare and its slot
  if (r[v1] == 32) HW_GOTO_AT(0xBFC08788u);
  HW_LABEL_AT(0xBFC08778u);
  r[t3] = ((r[v1] - 9) & 0xFFu) < 5 ? 1u : 0u;
  hw_cycles(ctx, 4);  // est: the offset, the byte, the range test, its branch
  if (r[t3] == 0) HW_GOTO_AT(0xBFC08794u);
  HW_LABEL_AT(0xBFC08788u);
  hw_cycles(ctx, 2);  // est: the started test and its slot
  if (r[a3] == 0) HW_GOTO_AT(0xBFC08760u);
  HW_LABEL_AT(0xBFC08790u);
  hw_cycles(ctx, 1);  // est: the jump to the letter tests, which end the number
  HW_GOTO_AT(0xBFC08818u);

  HW_LABEL_AT(0xBFC08794u);
  r[t3] = (r[v1] - 43) & 0xFDu;
  hw_cycles(ctx, 3);  // est: the offset, the mask, the branch
  if (r[t3] != 0) HW_GOTO_AT(0xBFC087A8u);
  HW_LABEL_AT(0xBFC0879Cu);
  hw_cycles(ctx, 2);  // est: the started test and its slot
  if (r[a3] != 0) HW_GOTO_AT(0xBFC08804u);  // a sign after the start ends the number
  HW_LABEL_AT(0xBFC087A0u);
  r[t1] |= r[v1] == 45 ? 1u : 0u;
  r[a3] = 1;
  hw_cycles(ctx, 4);  // est: the minus test, the or, the flag, the jump back
  HW_GOTO_AT(0xBFC08760u);

  HW_LABEL_AT(0xBFC087A8u);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its slot
  if (r[v1] != 48) HW_GOTO_AT(0xBFC087D4u);
  HW_LABEL_AT(0xBFC087B8u);
  r[t3] = 0;  // the digit value, unless the zero is a prefix
  hw_cycles(ctx, 3);  // est: the value test, the prefix test, a branch
  if (r[v0] != 0 || r[t2] != 0) HW_GOTO_AT(0xBFC08848u);
  HW_LABEL_AT(0xBFC087C0u);
  hw_cycles(ctx, 2);  // est: the automatic test and its slot
  if (r[t0] == 0) HW_GOTO_AT(0xBFC08848u);
  HW_LABEL_AT(0xBFC087CCu);
  r[a3] = 1;
  r[t2] = 1;
  r[v0] = 0;
  r[a2] = 8;
  hw_cycles(ctx, 5);  // est: started, prefix, value, base, the jump back
  HW_GOTO_AT(0xBFC08760u);

  HW_LABEL_AT(0xBFC087D4u);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its slot
  if (r[v1] != 120) HW_GOTO_AT(0xBFC08804u);
  HW_LABEL_AT(0xBFC087DCu);
  r[t3] = 13;  // an ordinary lower-case letter, unless it is the prefix's
  hw_cycles(ctx, 2);  // est: the value test and its slot
  if (r[v0] != 0) HW_GOTO_AT(0xBFC08848u);
  HW_LABEL_AT(0xBFC087E8u);
  hw_cycles(ctx, 2);  // est: the prefix test and its slot
  if (r[t2] == 0) HW_GOTO_AT(0xBFC08848u);
  HW_LABEL_AT(0xBFC087F0u);
  hw_cycles(ctx, 2);  // est: the automatic test and its slot
  if (r[t0] == 0) HW_GOTO_AT(0xBFC08848u);
  HW_LABEL_AT(0xBFC087F4u);
  r[a3] = 1;
  r[t2] = 1;
  r[a2] = 16;
  r[t0] = 0;
  hw_cycles(ctx, 5);  // est: started, prefix, base, automatic, the jump back
  HW_GOTO_AT(0xBFC08760u);

  HW_LABEL_AT(0xBFC08804u);
  r[t3] = r[v1] - 48;
  hw_cycles(ctx, 4);  // est: the offset, the byte, the range test, its branch
  if ((r[t3] & 0xFFu) < 10) HW_GOTO_AT(0xBFC08848u);

  HW_LABEL_AT(0xBFC08818u);
  r[t3] = hw_sext8(r[v1] - 107);
  hw_cycles(ctx, 5);  // est: the offset, the byte, the range test, its branch, the value
  if (((r[v1] - 97) & 0xFFu) < 26) HW_GOTO_AT(0xBFC08848u);
  HW_LABEL_AT(0xBFC08820u);
  r[t3] = hw_sext8(r[v1] - 75);
  hw_cycles(ctx, 4);  // est: the offset, the byte, the range test, its branch
  if (((r[v1] - 65) & 0xFFu) >= 26) HW_GOTO_AT(0xBFC08878u);  // anything else ends the number

  HW_LABEL_AT(0xBFC08848u);
  r[t4] = static_cast<int32_t>(r[t3]) < static_cast<int32_t>(r[a2]) ? 1u : 0u;
  hw_cycles(ctx, 2);  // est: the signed compare, its branch
  if (r[t4] == 0) HW_GOTO_AT(0xBFC08878u);  // not below the base: the byte ends the number
  HW_LABEL_AT(0xBFC08850u);
  hw_mult(ctx, r[a2], r[v0]);
  hw_cycles(ctx, 1);  // est: the multiply
  HW_LABEL_AT(0xBFC08858u);
  r[t4] = hw_mflo(ctx) + r[t3];
  hw_cycles(ctx, 1);  // est: the add
  HW_LABEL_AT(0xBFC08860u);
  r[t5] = r[t4] < r[v0] ? 1u : 0u;
  hw_cycles(ctx, 2);  // est: the unsigned compare, its branch
  if (r[t5] != 0) HW_GOTO_AT(0xBFC088BCu);
  HW_LABEL_AT(0xBFC08868u);
  r[t5] = r[t4] < kRangeLimit ? 1u : 0u;
  hw_cycles(ctx, 3);  // est: the limit in two, the compare
  HW_LABEL_AT(0xBFC0886Cu);
  hw_cycles(ctx, 1);  // est: the branch
  if (r[t5] == 0) HW_GOTO_AT(0xBFC088BCu);
  HW_LABEL_AT(0xBFC08870u);
  r[v0] = r[t4];
  r[a3] = 1;
  hw_cycles(ctx, 3);  // est: the value, started, the jump back
  HW_GOTO_AT(0xBFC08760u);

  HW_LABEL_AT(0xBFC08878u);
  hw_cycles(ctx, 2);  // est: the end pointer test and its slot
  if (r[a1] == 0) HW_GOTO_AT(0xBFC08894u);
  HW_LABEL_AT(0xBFC08880u);
  hw_sw(ctx, r[a1], r[a0]);
  hw_cycles(ctx, 1);  // est: the end position's store
  HW_LABEL_AT(0xBFC08894u);
  hw_cycles(ctx, 2);  // est: the negative test and its slot
  if (r[t1] == 0) HW_GOTO_AT(0xBFC088A8u);
  HW_LABEL_AT(0xBFC08898u);
  r[v0] = 0 - r[v0];
  hw_cycles(ctx, 1);  // est: the negation
  HW_LABEL_AT(0xBFC088A8u);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();

  HW_LABEL_AT(0xBFC088BCu);
  report_error(ctx, kOutOfRange);
  r[v0] = kRangeLimit + r[t1];  // not negated
  hw_cycles(ctx, 3);  // est: the limit in two, the add
  HW_LABEL_AT(0xBFC088CCu);
  hw_cycles(ctx, 2);  // est: the end pointer test and its slot
  if (r[a1] == 0) HW_GOTO_AT(0xBFC088DCu);
  HW_LABEL_AT(0xBFC088D4u);
  hw_sw(ctx, r[a1], r[a0]);
  hw_cycles(ctx, 1);  // est: the end position's store
  HW_LABEL_AT(0xBFC088DCu);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_library_string_to_number)
