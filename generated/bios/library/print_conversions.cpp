// The library print engine's conversion handlers and its field emission.
// A handler is entered by a jump from the engine (print_engine.cpp) with the
// engine's state, takes its argument words, leaves the field text in s0/s2,
// and goes on at the field emission; the integer handler serves every record
// that describes a number (base, digit characters, sign, alternate-form
// prefix from the record; kind 12 appends an English ordinal suffix).
//
// The field emission pads to the width from the image's padding text (52
// bytes an output call at most, never built in the frame): before the text
// unless left-justified, split in two around it when centred, after it when
// left-justified; then it steps past the conversion character and goes back
// to the engine's main loop. Its 52-byte pieces lie after the visible-string
// handler; the count still to pad is kept in the frame's count word across
// the output calls. The integer handler's prefix loop lies after the field
// emission.
//
// Integer handler registers: t7 the record, a3 the magnitude, t9 the sign
// character (0 for none), t0 the digits' start, t1 the base or the prefix,
// t5 the ordinal suffix.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each block between the resume points (est:), loads timed by
// their helpers, the digits and the suffix through DIVU with its latency.
#include "generated/bios/library/print_engine_layout.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_library_print_conversions)

namespace {
using namespace print_engine;
constexpr uint32_t kNullText = 0xBFC09EF8u;  // image data: what a null string prints
constexpr uint32_t kVisibleLimit = 99;      // the visible string stops once this many bytes are built

// The output call's arguments for `count` padding bytes.
void padding_arguments(CPUState* ctx, uint32_t count) {
  uint32_t* const r = ctx->gpr;
  r[a0] = hw_lw(ctx, r[sp] + kPaddingSlot, a0);
  r[a1] = count;
  r[a2] = hw_lw(ctx, r[sp] + kContextSlot, a2);
  hw_cycles(ctx, 2);  // est: the count, the call
}
}  // namespace

// The integer handler, then the field emission every handler ends in, then
// the integer handler's prefix.
HW_BIOS_ROM(1FC08C9C, kLibPrintSkipEight, HW_PIECE,
            hw_label(0xBFC08CBCu), hw_label(0xBFC08CC8u), hw_label(0xBFC08CE4u), hw_label(0xBFC08CECu),
            hw_label(0xBFC08CF4u), hw_label(0xBFC08CFCu), hw_label(0xBFC08D0Cu), hw_label(0xBFC08D10u),
            hw_label(0xBFC08D1Cu), hw_label(0xBFC08D28u), hw_label(0xBFC08D2Cu), hw_label(0xBFC08D40u),
            hw_label(0xBFC08D48u), hw_label(0xBFC08D4Cu), hw_label(0xBFC08D60u), hw_label(0xBFC08D64u),
            hw_label(0xBFC08D6Cu), hw_label(0xBFC08D7Cu), hw_label(0xBFC08D84u), hw_label(0xBFC08D88u),
            hw_label(0xBFC08DB0u), hw_label(0xBFC08DC8u), hw_label(0xBFC08DD4u), hw_label(0xBFC08DE8u),
            hw_label(0xBFC08DF0u), hw_label(0xBFC08DF8u), hw_label(0xBFC08E10u), hw_label(0xBFC08E24u),
            hw_label(0xBFC08E34u),
            hw_entry(kFieldEmission), hw_entry(kFieldRight), hw_label(0xBFC08E50u), hw_label(0xBFC08E58u),
            hw_label(0xBFC08E60u), hw_label(0xBFC08E64u), hw_entry(kPadBeforeRest, kLibPrintVisibleString),
            hw_label(0xBFC08E78u), hw_call_reg().returns_to(0xBFC08E88u), hw_entry(kFieldText),
            hw_call_reg().returns_to(0xBFC08EA0u), hw_label(0xBFC08EA8u), hw_label(0xBFC08EB0u),
            hw_label(0xBFC08EB8u), hw_label(0xBFC08EBCu), hw_entry(kPadAfterRest, kLibPrintVisibleString),
            hw_label(0xBFC08ED0u), hw_call_reg().returns_to(kFieldNext), hw_label(0xBFC08EE8u),
            hw_label(0xBFC08EF0u), hw_label(0xBFC08EF8u), hw_label(0xBFC08F00u), hw_label(0xBFC08F0Cu),
            hw_label(0xBFC08F14u), hw_label(0xBFC08F1Cu), hw_label(0xBFC08F28u))
HW_BODY(VedoDAZU_func_1FC08C9C) {
  HW_BEGIN(VedoDAZU_func_1FC08C9C);
  r[t7] = r[t2] + (r[a1] << 3) + (r[a1] << 2);  // the record: 2k x 12
  r[v0] = hw_lw(ctx, r[s3], v0);
  hw_cycles(ctx, 5);  // est: the record's address in three, the zero test and its slot
  if (r[v0] != 0) HW_GOTO_AT(0xBFC08CE4u);
  HW_LABEL_AT(0xBFC08CBCu);
  r[t0] = hw_lw(ctx, r[t7] + kBase, t0);
  hw_cycles(ctx, 3);  // est: the 8, the compare and its slot
  if (r[t0] != 8) HW_GOTO_AT(0xBFC08CE4u);
  HW_LABEL_AT(0xBFC08CC8u);  // an octal 0 gets no alternate form
  r[t3] = 0;
  hw_cycles(ctx, 1);  // est: the flag cleared

  HW_LABEL_AT(0xBFC08CE4u);
  r[t9] = 0;
  r[a3] = r[v0];
  r[t0] = hw_lw(ctx, r[t7] + kSigned, t0);
  hw_cycles(ctx, 4);  // est: no sign, the magnitude, the test and its slot
  if (r[t0] == 0) HW_GOTO_AT(0xBFC08D1Cu);
  HW_LABEL_AT(0xBFC08CECu);
  hw_cycles(ctx, 2);  // est: the sign test and its slot
  if (static_cast<int32_t>(r[v0]) >= 0) HW_GOTO_AT(0xBFC08CFCu);
  HW_LABEL_AT(0xBFC08CF4u);
  r[a3] = 0 - r[v0];  // 0x80000000 stays, and divides as 2147483648
  r[t9] = 45;
  hw_cycles(ctx, 3);  // est: the negation, the sign, the jump
  HW_GOTO_AT(0xBFC08D1Cu);
  HW_LABEL_AT(0xBFC08CFCu);
  hw_cycles(ctx, 2);  // est: the plus test and its slot
  if (r[t6] != 0) {
    r[t9] = 43;
    hw_cycles(ctx, 2);  // est: the sign, the jump
    HW_GOTO_AT(0xBFC08D1Cu);
  }
  HW_LABEL_AT(0xBFC08D0Cu);
  hw_cycles(ctx, 2);  // est: the space test and its slot
  if (r[t5] == 0) HW_GOTO_AT(0xBFC08D1Cu);
  HW_LABEL_AT(0xBFC08D10u);
  r[t9] = 32;
  hw_cycles(ctx, 1);  // est: the sign

  HW_LABEL_AT(0xBFC08D1Cu);  // the zero-pad flag only raises the precision
  hw_cycles(ctx, 2);  // est: the flag test and its slot
  if (r[t4] == 0) HW_GOTO_AT(0xBFC08D40u);
  HW_LABEL_AT(0xBFC08D28u);
  r[t0] = r[t9] != 0 ? r[s7] - 1 : r[s7];
  hw_cycles(ctx, 3);  // est: the width, the sign test, the decrement
  HW_LABEL_AT(0xBFC08D2Cu);
  hw_cycles(ctx, 2);  // est: the signed compare, its branch
  if (static_cast<int32_t>(r[a0]) < static_cast<int32_t>(r[t0])) r[a0] = r[t0];

  HW_LABEL_AT(0xBFC08D40u);
  r[t0] = r[sp] + kBufferEnd;
  hw_cycles(ctx, 4);  // est: the end, the kind, the compare and its slot
  if (r[t8] != kOrdinalKind) HW_GOTO_AT(0xBFC08D88u);
  HW_LABEL_AT(0xBFC08D48u);
  hw_divu(ctx, r[a3], 10);
  r[t1] = hw_mfhi(ctx);
  hw_cycles(ctx, 2);  // est: the ten, the divide's zero check
  HW_LABEL_AT(0xBFC08D4Cu);
  hw_divu(ctx, r[a3], 100);
  r[v1] = hw_mfhi(ctx) - 11;
  r[t5] = 0x6874;  // th
  hw_cycles(ctx, 5);  // est: the hundred, the divide's zero check, the offset, the suffix in two
  HW_LABEL_AT(0xBFC08D60u);
  hw_cycles(ctx, 3);  // est: the offset, the range test, its branch
  if (r[t1] - 1 >= 3) HW_GOTO_AT(0xBFC08D84u);
  HW_LABEL_AT(0xBFC08D64u);
  hw_cycles(ctx, 2);  // est: the range test, its branch
  if (r[v1] < 3) HW_GOTO_AT(0xBFC08D84u);
  HW_LABEL_AT(0xBFC08D6Cu);
  hw_cycles(ctx, 3);  // est: the 1, the compare and its slot
  if (r[t1] == 1) {
    r[t5] = 0x7473;  // st
    hw_cycles(ctx, 2);  // est: the suffix in two
    HW_GOTO_AT(0xBFC08D84u);
  }
  HW_LABEL_AT(0xBFC08D7Cu);
  r[t5] = r[t1] == 2 ? 0x646Eu : 0x6472u;  // nd, rd
  hw_cycles(ctx, 4);  // est: the 2, the compare, the suffix in two
  HW_LABEL_AT(0xBFC08D84u);
  hw_sh(ctx, r[sp] + kSuffix, r[t5]);
  r[t0] = r[sp] + kSuffix;
  hw_cycles(ctx, 2);  // est: the store, the end below it

  HW_LABEL_AT(0xBFC08D88u);  // from the last digit upward in value, at least one
  r[t1] = hw_lw(ctx, r[t7] + kBase, t1);
  r[t2] = hw_lw(ctx, r[t7] + kDigits, t2);
  hw_cycles(ctx, 1);  // est: a no-op
  HW_LABEL_AT(0xBFC08DB0u);
  r[t0] -= 1;
  if (r[t1] == 0) psx_break(ctx, 0x1C00u, 0xBFC08DB0u);  // the divide check of a record without a base
  hw_divu(ctx, r[a3], r[t1]);
  r[v0] = hw_mfhi(ctx);
  r[v0] = hw_lbu(ctx, r[t2] + r[v0], v0);
  hw_sb(ctx, r[t0], r[v0]);
  r[v0] = r[a3] < r[t1] ? 1u : 0u;
  r[a3] = hw_mflo(ctx);
  hw_cycles(ctx, 8);  // est: the step, the divide's zero check, the address, the store, the compare, the quotient, the branch and its slot
  if (r[v0] == 0) HW_GOTO_AT(0xBFC08DB0u);
  HW_LABEL_AT(0xBFC08DC8u);
  r[v0] = r[a0] - (r[sp] + kBufferEnd - r[t0]);  // the length counts the suffix
  hw_cycles(ctx, 3);  // est: the end, the length, the difference
  HW_LABEL_AT(0xBFC08DD4u);
  hw_cycles(ctx, 2);  // est: the sign test and its slot
  if (static_cast<int32_t>(r[v0]) <= 0) HW_GOTO_AT(0xBFC08DF0u);
  HW_LABEL_AT(0xBFC08DE8u);
  r[t0] -= 1;
  r[t1] = 48;
  hw_sb(ctx, r[t0], r[t1]);
  r[v0] -= 1;
  hw_cycles(ctx, 5);  // est: the step, the zero, the store, the count, the jump back
  HW_GOTO_AT(0xBFC08DD4u);
  HW_LABEL_AT(0xBFC08DF0u);
  hw_cycles(ctx, 2);  // est: the sign test and its slot
  if (r[t9] == 0) HW_GOTO_AT(0xBFC08E10u);
  HW_LABEL_AT(0xBFC08DF8u);
  r[t0] -= 1;
  hw_sb(ctx, r[t0], r[t9]);
  hw_cycles(ctx, 2);  // est: the step, the store
  HW_LABEL_AT(0xBFC08E10u);
  hw_cycles(ctx, 2);  // est: the flag test and its slot
  if (r[t3] == 0) HW_GOTO_AT(0xBFC08E34u);
  HW_LABEL_AT(0xBFC08E24u);
  r[t1] = hw_lw(ctx, r[t7] + kPrefix, t1);
  hw_cycles(ctx, 3);  // est: a no-op, the test and its slot
  if (r[t1] != 0) HW_GOTO_AT(0xBFC08EE8u);
  HW_LABEL_AT(0xBFC08E34u);
  r[s0] = r[t0];
  r[s2] = r[sp] + kBufferEnd - r[t0];
  r[s3] += 4;
  hw_cycles(ctx, 4);  // est: the address, the end, the length, the step

  HW_ENTRY_AT(kFieldEmission);
  hw_cycles(ctx, 2);  // est: the left-justify test and its slot
  if (r[s6] != 0) {
    HW_BLOCK_END_AT(kFieldText);
    goto field_text;
  }
  HW_ENTRY_AT(kFieldRight);
  r[v0] = r[s7] - r[s2];
  hw_cycles(ctx, 3);  // est: the padding, the sign test and its slot
  if (static_cast<int32_t>(r[v0]) < 1) {
    HW_BLOCK_END_AT(kFieldText);
    goto field_text;
  }
  HW_LABEL_AT(0xBFC08E50u);
  r[v1] = r[v0];
  hw_cycles(ctx, 2);  // est: the centre test and its slot
  if (r[s5] == 0) HW_GOTO_AT(0xBFC08E60u);
  HW_LABEL_AT(0xBFC08E58u);  // half before the text (rounded down), the larger half after it
  r[v1] = static_cast<uint32_t>(static_cast<int32_t>(r[v0]) >> 1);
  r[s7] -= r[v1];
  hw_cycles(ctx, 2);  // est: the shift, the width
  HW_LABEL_AT(0xBFC08E60u);
  r[fp] += r[v1];
  hw_sw(ctx, r[sp] + kCountSlot, r[v1]);
  hw_cycles(ctx, 2);  // est: the count, the store
  HW_LABEL_AT(0xBFC08E64u);
  hw_cycles(ctx, 3);  // est: the piece's size, the compare, its branch
  if (r[v1] >= kPadPiece) HW_EXIT_TO(kPadBeforePieces);
  HW_ENTRY_AT(kPadBeforeRest);
  r[v1] = hw_lw(ctx, r[sp] + kCountSlot, v1);
  hw_cycles(ctx, 3);  // est: a no-op, the test and its slot
  if (r[v1] == 0) {
    HW_BLOCK_END_AT(kFieldText);
    goto field_text;
  }
  HW_LABEL_AT(0xBFC08E78u);
  padding_arguments(ctx, r[v1]);
  HW_CALL_REG(37, r[s4]);
  HW_ENTRY_AT(kFieldText);
field_text:
  hw_cycles(ctx, 2);  // est: the length test and its slot
  if (static_cast<int32_t>(r[s2]) <= 0) HW_GOTO_AT(0xBFC08EA8u);
  r[a0] = r[s0];
  r[a1] = r[s2];
  r[a2] = hw_lw(ctx, r[sp] + kContextSlot, a2);
  hw_cycles(ctx, 3);  // est: the two arguments, the call
  HW_CALL_REG(39, r[s4]);
  r[fp] += r[s2];
  hw_cycles(ctx, 1);  // est: the count
  HW_LABEL_AT(0xBFC08EA8u);
  hw_cycles(ctx, 2);  // est: the left-justify test and its slot
  if (r[s6] != 0) HW_GOTO_AT(0xBFC08EB8u);
  HW_LABEL_AT(0xBFC08EB0u);
  hw_cycles(ctx, 2);  // est: the centre test and its slot
  if (r[s5] == 0) {
    HW_BLOCK_END_AT(kFieldNext);
    goto field_next;
  }
  HW_LABEL_AT(0xBFC08EB8u);
  r[s7] -= r[s2];
  hw_cycles(ctx, 3);  // est: the width, the sign test and its slot
  if (static_cast<int32_t>(r[s7]) < 1) {
    HW_BLOCK_END_AT(kFieldNext);
    goto field_next;
  }
  HW_LABEL_AT(0xBFC08EBCu);
  r[fp] += r[s7];
  hw_sw(ctx, r[sp] + kCountSlot, r[s7]);
  hw_cycles(ctx, 5);  // est: the count, the store, the piece's size, the compare, its branch
  if (r[s7] >= kPadPiece) HW_EXIT_TO(kPadAfterPieces);
  HW_ENTRY_AT(kPadAfterRest);
  r[v1] = hw_lw(ctx, r[sp] + kCountSlot, v1);
  hw_cycles(ctx, 3);  // est: a no-op, the test and its slot
  if (r[v1] == 0) {
    HW_BLOCK_END_AT(kFieldNext);
    goto field_next;
  }
  HW_LABEL_AT(0xBFC08ED0u);
  padding_arguments(ctx, r[v1]);
  HW_CALL_REG(46, r[s4]);
field_next:
  r[s1] += 1;
  hw_cycles(ctx, 2);  // est: the jump to the main loop, the step in its slot
  HW_EXIT_TO(kMainLoop);

  HW_LABEL_AT(0xBFC08EE8u);  // none when its first byte is the number's first (a 0 before a 0)
  r[v1] = hw_lbu(ctx, r[t1], v1);
  hw_cycles(ctx, 1);  // est: a no-op
  HW_LABEL_AT(0xBFC08EF0u);
  r[v0] = hw_lbu(ctx, r[t0], v0);
  hw_cycles(ctx, 3);  // est: a no-op, the compare and its slot
  if (r[v1] == r[v0]) HW_GOTO_AT(0xBFC08E34u);
  HW_LABEL_AT(0xBFC08EF8u);  // stored last character first: it lands before the sign
  r[v1] = hw_lbu(ctx, r[t1], v1);
  hw_cycles(ctx, 1);  // est: a no-op
  HW_LABEL_AT(0xBFC08F00u);
  hw_cycles(ctx, 2);  // est: the end test and its slot
  if (r[v1] == 0) HW_GOTO_AT(0xBFC08F28u);
  HW_LABEL_AT(0xBFC08F0Cu);
  r[t0] -= 1;
  hw_sb(ctx, r[t0], r[v1]);
  hw_cycles(ctx, 2);  // est: the step, the store
  HW_LABEL_AT(0xBFC08F14u);
  r[t1] += 1;
  hw_cycles(ctx, 1);  // est: the step
  HW_LABEL_AT(0xBFC08F1Cu);
  hw_cycles(ctx, 2);  // est: the jump back and its slot
  HW_GOTO_AT(0xBFC08EF8u);
  HW_LABEL_AT(0xBFC08F28u);
  hw_cycles(ctx, 2);  // est: the jump to the field and its slot
  HW_GOTO_AT(0xBFC08E34u);
  HW_END();
}

// The 8-byte skip: the pointer aligned up to 8, then past two words; the
// field text as an earlier step left it.
HW_BIOS_ROM(1FC08F38, kLibPrintCountStore, HW_LEAF | HW_PIECE)
HW_BODY(VedoDAZU_func_1FC08F38) {
  HW_BEGIN(VedoDAZU_func_1FC08F38);
  r[s3] = ((r[s3] + 7) & 0xFFFFFFF8u) + 8;
  hw_cycles(ctx, 5);  // est: addiu / li / and / j / addiu (delay slot)
  HW_EXIT_TO(kFieldEmission);
  HW_END();
}

// The count store: the count to the address of the argument word; width and
// length 0, so nothing is emitted.
HW_BIOS_ROM(1FC08F4C, kLibPrintPercent, HW_LEAF | HW_PIECE)
HW_BODY(VedoDAZU_func_1FC08F4C) {
  HW_BEGIN(VedoDAZU_func_1FC08F4C);
  r[v0] = hw_lw(ctx, r[s3], v0);
  r[s7] = 0;
  hw_sw(ctx, r[v0], r[fp]);
  r[s2] = 0;
  r[s3] += 4;
  hw_cycles(ctx, 5);  // est: the width, the store, the length, the jump, the step in its slot
  HW_EXIT_TO(kFieldEmission);
  HW_END();
}

// The percent handler, and the one-character path the character handler
// shares: the byte at the buffer's start as the field.
HW_BIOS_ROM(1FC08F64, kLibPrintCharacter, HW_LEAF | HW_PIECE, hw_entry(kOneCharacter, kLibPrintCharacter),
            hw_label(0xBFC08F74u))
HW_BODY(VedoDAZU_func_1FC08F64) {
  HW_BEGIN(VedoDAZU_func_1FC08F64);
  r[v0] = 37;
  hw_sb(ctx, r[sp] + kBuffer, r[v0]);
  hw_cycles(ctx, 2);  // est: the sign, the store
  HW_ENTRY_AT(kOneCharacter);
  r[s2] = 1;
  r[s0] = r[sp] + kBuffer;
  hw_cycles(ctx, 4);  // est: the length, the address, the test and its slot
  if (r[s6] != 0) HW_EXIT_TO(kFieldText);
  HW_LABEL_AT(0xBFC08F74u);
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_EXIT_TO(kFieldRight);
  HW_END();
}

// The character handler: kind 7 takes the argument's low byte, any other
// kind the format's next byte (consumed, even the terminating 0); repeated
// precision times, or one character without a precision.
HW_BIOS_ROM(1FC08F80, kLibPrintString, HW_LEAF | HW_PIECE,
            hw_label(0xBFC08F8Cu), hw_label(0xBFC08F94u), hw_label(0xBFC08F9Cu), hw_label(0xBFC08FA8u),
            hw_label(0xBFC08FB4u), hw_label(0xBFC08FC0u), hw_label(0xBFC08FCCu))
HW_BODY(VedoDAZU_func_1FC08F80) {
  HW_BEGIN(VedoDAZU_func_1FC08F80);
  hw_cycles(ctx, 3);  // est: the kind, the compare and its slot
  if (r[t8] != kCharacterKind) HW_GOTO_AT(0xBFC08F94u);
  HW_LABEL_AT(0xBFC08F8Cu);
  r[v0] = hw_lbu(ctx, r[s3], v0);
  r[s3] += 4;
  hw_cycles(ctx, 2);  // est: the step, the jump
  HW_GOTO_AT(0xBFC08F9Cu);
  HW_LABEL_AT(0xBFC08F94u);
  r[s1] += 1;
  r[v0] = hw_lbu(ctx, r[s1], v0);
  hw_cycles(ctx, 1);  // est: the step
  HW_LABEL_AT(0xBFC08F9Cu);
  hw_sb(ctx, r[sp] + kBuffer, r[v0]);
  hw_cycles(ctx, 3);  // est: the store, the precision test and its slot
  if (static_cast<int32_t>(r[a0]) < 0) HW_EXIT_TO(kOneCharacter);
  HW_LABEL_AT(0xBFC08FA8u);
  r[v1] = 1;
  hw_cycles(ctx, 1);  // est: the index
  HW_LABEL_AT(0xBFC08FB4u);
  hw_cycles(ctx, 2);  // est: the signed compare, its branch
  if (static_cast<int32_t>(r[v1]) >= static_cast<int32_t>(r[a0])) HW_GOTO_AT(0xBFC08FCCu);
  HW_LABEL_AT(0xBFC08FC0u);
  hw_sb(ctx, r[sp] + kBuffer + r[v1], r[v0]);
  r[v1] += 1;
  hw_cycles(ctx, 4);  // est: the address, the store, the step, the jump back
  HW_GOTO_AT(0xBFC08FB4u);
  HW_LABEL_AT(0xBFC08FCCu);
  r[s0] = r[sp] + kBuffer;
  r[s2] = r[a0];
  hw_cycles(ctx, 4);  // est: the address, the length, the jump and its slot
  HW_EXIT_TO(kFieldEmission);
  HW_END();
}

// The string handler: the text (the image's text for a null pointer), its
// whole length counted, cut to the precision.
HW_BIOS_ROM(1FC08FD4, kLibPrintVisibleString, HW_LEAF | HW_PIECE,
            hw_label(0xBFC08FE4u), hw_label(0xBFC08FECu), hw_label(0xBFC08FF0u), hw_label(0xBFC09004u),
            hw_label(0xBFC0900Cu), hw_label(0xBFC09018u), hw_label(0xBFC09020u))
HW_BODY(VedoDAZU_func_1FC08FD4) {
  HW_BEGIN(VedoDAZU_func_1FC08FD4);
  r[s0] = hw_lw(ctx, r[s3], s0);
  hw_cycles(ctx, 3);  // est: a no-op, the null test and its slot
  if (r[s0] != 0) HW_GOTO_AT(0xBFC08FECu);
  HW_LABEL_AT(0xBFC08FE4u);
  r[s0] = kNullText;
  hw_cycles(ctx, 2);  // est: the text in two
  HW_LABEL_AT(0xBFC08FECu);
  r[s2] = 0;
  hw_cycles(ctx, 1);  // est: the length cleared
  HW_LABEL_AT(0xBFC08FF0u);
  r[v0] = hw_lb(ctx, r[s0] + r[s2], v0);
  hw_cycles(ctx, 4);  // est: the address, a no-op, the end test and its slot
  if (r[v0] == 0) HW_GOTO_AT(0xBFC09004u);
  r[s2] += 1;
  hw_cycles(ctx, 2);  // est: the count, the jump back
  HW_GOTO_AT(0xBFC08FF0u);
  HW_LABEL_AT(0xBFC09004u);
  r[s3] += 4;
  hw_cycles(ctx, 3);  // est: the step, the precision test and its slot
  if (static_cast<int32_t>(r[a0]) < 0) HW_GOTO_AT(0xBFC09020u);
  HW_LABEL_AT(0xBFC0900Cu);
  hw_cycles(ctx, 2);  // est: the signed compare, its branch
  if (static_cast<int32_t>(r[a0]) >= static_cast<int32_t>(r[s2])) HW_GOTO_AT(0xBFC09020u);
  HW_LABEL_AT(0xBFC09018u);
  r[s2] = r[a0];
  hw_cycles(ctx, 1);  // est: the cut
  HW_LABEL_AT(0xBFC09020u);
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_EXIT_TO(kFieldEmission);
  HW_END();
}

// The visible-string handler: printable bytes as they are, the others as ^
// and a letter, at most 100 bytes into the buffer, cut to the precision; no
// test for a null pointer. Then the field emission's 52-byte pieces.
HW_BIOS_ROM(1FC09028, kFinalStop, HW_PIECE,
            hw_label(0xBFC0903Cu), hw_label(0xBFC0904Cu), hw_label(0xBFC09058u), hw_label(0xBFC09074u),
            hw_label(0xBFC09084u), hw_label(0xBFC0908Cu), hw_label(0xBFC09094u), hw_label(0xBFC09098u),
            hw_label(0xBFC090A0u), hw_entry(kPadBeforePieces, kLibPrintInteger), hw_label(0xBFC090B8u),
            hw_call_reg().returns_to(0xBFC090C8u), hw_entry(kPadAfterPieces, kLibPrintInteger),
            hw_call_reg().returns_to(0xBFC090E0u), hw_label(0xBFC090E8u), hw_label(0xBFC090F0u),
            hw_label(0xBFC090F8u), hw_label(0xBFC09100u))
HW_BODY(VedoDAZU_func_1FC09028) {
  HW_BEGIN(VedoDAZU_func_1FC09028);
  r[v1] = hw_lw(ctx, r[s3], v1);
  r[s2] = 0;
  r[s0] = r[sp] + kBuffer;
  hw_cycles(ctx, 2);  // est: the length cleared, the buffer's address
  HW_LABEL_AT(0xBFC0903Cu);
  r[v0] = hw_lb(ctx, r[v1], v0);
  hw_cycles(ctx, 3);  // est: a no-op, the end test and its slot
  if (r[v0] == 0) HW_GOTO_AT(0xBFC09094u);
  HW_LABEL_AT(0xBFC0904Cu);
  r[v1] += 1;
  r[t0] = r[v0] - 32 < 95 ? 1u : 0u;
  hw_cycles(ctx, 4);  // est: the step, the offset, the range test, its branch
  if (r[t0] == 0) HW_GOTO_AT(0xBFC09074u);
  HW_LABEL_AT(0xBFC09058u);
  hw_sb(ctx, r[s0] + r[s2], r[v0]);
  r[s2] += 1;
  hw_cycles(ctx, 4);  // est: the address, the store, the step, the jump
  HW_GOTO_AT(0xBFC09084u);
  HW_LABEL_AT(0xBFC09074u);
  r[t1] = 94;
  hw_sb(ctx, r[s0] + r[s2], r[t1]);
  r[t1] = (r[v0] & 31u) + 64;
  hw_sb(ctx, r[s0] + r[s2] + 1, r[t1]);
  r[s2] += 2;
  hw_cycles(ctx, 7);  // est: the address, the caret, its store, the letter in two, its store, the step
  HW_LABEL_AT(0xBFC09084u);
  r[t0] = static_cast<int32_t>(r[s2]) < static_cast<int32_t>(kVisibleLimit) ? 1u : 0u;
  hw_cycles(ctx, 1);  // est: the signed compare
  HW_LABEL_AT(0xBFC0908Cu);
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[t0] != 0) HW_GOTO_AT(0xBFC0903Cu);
  HW_LABEL_AT(0xBFC09094u);
  r[s3] += 4;
  hw_cycles(ctx, 3);  // est: the step, the precision test and its slot
  if (static_cast<int32_t>(r[a0]) < 0) HW_GOTO_AT(0xBFC090A0u);
  HW_LABEL_AT(0xBFC09098u);  // may cut a pair in half
  hw_cycles(ctx, 2);  // est: the signed compare, its branch
  if (static_cast<int32_t>(r[a0]) < static_cast<int32_t>(r[s2])) r[s2] = r[a0];
  HW_LABEL_AT(0xBFC090A0u);
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_EXIT_TO(kFieldEmission);

  HW_ENTRY_AT(kPadBeforePieces);  // 52 bytes of the padding before the text
pad_before_piece:
  padding_arguments(ctx, kPadPiece);
  HW_LABEL_AT(0xBFC090B8u);
  hw_cycles(ctx, 1);  // est: a no-op
  HW_CALL_REG(11, r[s4]);
  r[v1] = hw_lw(ctx, r[sp] + kCountSlot, v1) - kPadPiece;
  hw_sw(ctx, r[sp] + kCountSlot, r[v1]);
  hw_cycles(ctx, 4);  // est: the subtraction, the store, the compare, its branch
  if (r[v1] >= kPadPiece) {
    HW_BLOCK_END_AT(kPadBeforePieces);
    goto pad_before_piece;
  }
  hw_cycles(ctx, 1);  // est: the jump to the rest
  HW_GOTO_AT(0xBFC09100u);

  HW_ENTRY_AT(kPadAfterPieces);  // 52 bytes of the padding after the text
pad_after_piece:
  padding_arguments(ctx, kPadPiece);
  HW_CALL_REG(13, r[s4]);
  HW_LABEL_AT(0xBFC090E8u);
  r[v1] = hw_lw(ctx, r[sp] + kCountSlot, v1) - kPadPiece;
  hw_sw(ctx, r[sp] + kCountSlot, r[v1]);
  hw_cycles(ctx, 2);  // est: the subtraction, the store
  HW_LABEL_AT(0xBFC090F0u);
  hw_cycles(ctx, 2);  // est: the compare, its branch
  if (r[v1] >= kPadPiece) {
    HW_BLOCK_END_AT(kPadAfterPieces);
    goto pad_after_piece;
  }
  HW_LABEL_AT(0xBFC090F8u);
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_EXIT_TO(kPadAfterRest);
  HW_LABEL_AT(0xBFC09100u);
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_EXIT_TO(kPadBeforeRest);
  HW_END();
}

HW_PART_END(bios_library_print_conversions)
