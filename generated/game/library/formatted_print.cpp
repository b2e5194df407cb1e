// The game library's formatted print: the print entry that gathers its
// variable arguments into one run of words, and the print engine that walks a
// printf-style format and hands every character it makes to the console
// output, writing that out at the end.
//
// The engine's conversion switch jumps through a table in the executable's
// data; each of its 25 targets is an entry function of one shared body, and
// the engine's own entry is a further entry of the same body. The switch
// leaves for the dispatcher, which comes back through the target's entry
// function, so everything that lives across it is in guest registers or the
// frame, as the guest keeps it.
//
// Engine frame (120 bytes): +16 the character of a 'c' conversion; +17..+55
// digits, written downward from +56; +56 the count; +60 the precision the
// output stage uses; +64 the zeros after the text (always 0); +68 the width;
// +72 the digit table; +80..+116 saved s0-s7, fp and ra. Registers: s7 the
// format cursor, s1 the argument pointer, s3 the flags, s4 the precision, fp
// the sign character; in a conversion s2 the text, s6 its length. The output
// stage keeps its repeat count in s0, the text-and-sign length in s4 and the
// larger of precision and that length in s5.
//
// Ordinary characters are printed but not counted; the count is what the
// conversions add (the larger of width and text per field, 1 per character
// printed as itself).
//
// Timing basis: the described steps, not listings; each stretch is charged
// an estimate of the instructions those steps take in the R3000 code a
// compiler makes of them (loads timed by their helpers), erring low. The
// digits come from DIVU with its latency.
//
// The digit and padding loops live in helper functions, which have no safe
// points (a safe point must be able to leave the body): interrupts wait for
// the next block end of the body.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_library_formatted_print)

namespace {
constexpr uint32_t kDigits = 0x800111C4u;      // gamelib_print_digits
constexpr uint32_t kNullText = 0x800111D8u;    // gamelib_print_null_text
constexpr uint32_t kDigitsCaps = 0x800111E0u;  // gamelib_print_digits_caps
constexpr uint32_t kSwitch = 0x800111F4u;      // gamelib_print_switch: 121 handlers
constexpr uint32_t kSwitchSize = 121;
constexpr uint32_t kDigitClass = 0x04u;       // class bit of the decimal digits

constexpr uint32_t kCharSlot = 16, kDigitsEnd = 56, kCount = 56, kOutPrecision = 60, kTrailingZeros = 64,
                   kWidth = 68, kTable = 72;
constexpr hw::Frame kEngineFrame{120,
                                 {{s0, 80},
                                  {s1, 84},
                                  {s2, 88},
                                  {s3, 92},
                                  {s4, 96},
                                  {s5, 100},
                                  {s6, 104},
                                  {s7, 108},
                                  {fp, 112},
                                  {ra, 116}}};
constexpr hw::Frame kPrintFrame{24, {{ra, 16}}};

constexpr uint32_t kLong = 0x01, kOther = 0x02, kShort = 0x04, kAlternate = 0x08, kLeft = 0x10, kZeroFill = 0x20,
                   kPrefix = 0x40;

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }

// The next argument word; the pointer (s1) advances by 4.
uint32_t next_arg(CPUState* ctx, uint32_t to) {
  uint32_t* const r = ctx->gpr;
  r[to] = hw_lw(ctx, r[s1], to);
  r[s1] += 4;
  hw_cycles(ctx, 1);  // est: the pointer's step
  return r[to];
}

// A decimal number under the cursor and on while the characters are digits by
// the class table; the cursor stays on its last digit. v0 = the number.
void read_number(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  r[v0] = 0;
  r[v1] = hw_lbu(ctx, r[s7], v1);
  hw_cycles(ctx, 1);  // est: the clearing
  while (true) {
    r[v0] = r[v0] * 10u + (r[v1] - '0');
    r[s7] += 1;
    r[v1] = hw_lbu(ctx, r[s7], v1);
    hw_cycles(ctx, 7);  // est: the multiply by shifts and adds, the digit, the cursor, the bound and its branch
    if (r[v1] >= 128) break;
    r[a0] = hw_lbu(ctx, kGameCharClass + r[v1], a0);
    hw_cycles(ctx, 4);  // est: the address, the mask, the branch and its delay slot
    if (!(r[a0] & kDigitClass)) break;
  }
  r[s7] -= 1;
  hw_cycles(ctx, 1);  // est: the cursor's step back
}

// The numeric conversions up to the output stage: value, sign, prefix,
// precision, digits downward from +56 (none for 0 under a precision of 0),
// the octal alternate form's '0'. Leaves s2 = the text and s6 = its length.
void number(CPUState* ctx, uint32_t base, bool is_signed, bool hex_prefix, bool full_word) {
  uint32_t* const r = ctx->gpr;
  next_arg(ctx, v1);
  hw_cycles(ctx, 3);  // est: the flag tests and their branches
  if (!full_word && !(r[s3] & kLong) && (r[s3] & kShort)) {
    r[v1] = is_signed ? hw_sext16(r[v1]) : (r[v1] & 0xFFFFu);
    hw_cycles(ctx, 2);  // est: the two shifts
  }
  r[a1] = base;
  hw_cycles(ctx, 1);  // est: the base
  if (is_signed) {
    hw_cycles(ctx, 2);  // est: the sign test and its delay slot
    if (s32(r[v1]) < 0) {
      r[v1] = 0u - r[v1];
      r[fp] = '-';
      hw_cycles(ctx, 2);  // est: the negation and the sign
    }
  } else {
    r[fp] = 0;
    hw_cycles(ctx, 1);  // est: the sign's clearing
  }
  if (hex_prefix) {
    hw_cycles(ctx, 3);  // est: the flag test, the value test and a branch
    if ((r[s3] & kAlternate) && r[v1] != 0) {
      r[s3] |= kPrefix;
      hw_cycles(ctx, 1);  // est: the flag
    }
  }
  hw_sw(ctx, r[sp] + kOutPrecision, r[s4]);
  hw_cycles(ctx, 3);  // est: the store, the test and its delay slot
  if (s32(r[s4]) >= 0) {
    r[s3] &= ~kZeroFill;
    hw_cycles(ctx, 2);  // est: the mask and the and
  }
  r[s2] = r[sp] + kDigitsEnd;
  hw_cycles(ctx, 4);  // est: the pointer, the value and precision tests
  if (r[v1] != 0 || r[s4] != 0) {
    r[t0] = hw_lw(ctx, r[sp] + kTable, t0);
    while (true) {
      hw_divu(ctx, r[v1], r[a1]);
      r[v0] = hw_mfhi(ctx);
      r[s2] -= 1;
      r[v0] = hw_lbu(ctx, r[t0] + r[v0], v0);
      hw_sb(ctx, r[s2], r[v0]);
      r[v1] = hw_mflo(ctx);
      hw_cycles(ctx, 7);  // est: the divide's zero check, the pointer, the address, the store, the test and its branch
      if (r[v1] == 0) break;
      }
  }
  // A capital conversion's table serves only itself.
  hw_sw(ctx, r[sp] + kTable, kDigits);
  hw_cycles(ctx, 3);  // est: the address halves and the store
  if (base == 8 && r[s2] != r[sp] + kDigitsEnd && (r[s3] & kAlternate)) {
    r[v0] = hw_lbu(ctx, r[s2], v0);
    hw_cycles(ctx, 3);  // est: the compare, the branch and its delay slot
    if (r[v0] != '0') {
      r[s2] -= 1;
      hw_sb(ctx, r[s2], '0');
      hw_cycles(ctx, 3);  // est: the pointer, the character and the store
    }
  }
  r[s6] = r[sp] + kDigitsEnd - r[s2];
  hw_cycles(ctx, 2);  // est: the length
}
}  // namespace

// The engine. a0 is not read, a1 the format (0: v0 = 0 at once), a2 the
// first argument word.
HW_ALIAS_BODY(80078970, kByteSearch, HW_NO_FLAGS, hw_label(0x800789A4u), hw_label(0x800789ACu),
              hw_call(kConsolePutChar).with_args(1), hw_entry(kPrintSpaceFlag), hw_entry(kPrintAlternateFlag),
              hw_entry(kPrintStarWidth), hw_entry(kPrintLeftFlag), hw_entry(kPrintPlusFlag),
              hw_entry(kPrintPrecision), hw_entry(kPrintZeroFlag), hw_entry(kPrintWidthDigits),
              hw_entry(kPrintOtherLength), hw_entry(kPrintShort), hw_entry(kPrintLong), hw_entry(kPrintChar),
              hw_entry(kPrintLongDecimal), hw_entry(kPrintDecimal), hw_entry(kPrintCountStore),
              hw_entry(kPrintLongOctal), hw_entry(kPrintOctal), hw_entry(kPrintPointer), hw_entry(kPrintString),
              hw_call(kByteSearch).with_args(3), hw_call(kStringLength).with_args(1),
              hw_entry(kPrintLongUnsigned), hw_entry(kPrintUnsigned), hw_entry(kPrintHexCaps), hw_entry(kPrintHex),
              hw_call(kConsolePutChar).with_args(1), hw_call(kConsolePutChar).with_args(1),
              hw_call(kConsolePutChar).with_args(1), hw_call(kConsolePutChar).with_args(1),
              hw_call(kConsolePutChar).with_args(1), hw_call(kConsolePutChar).with_args(1),
              hw_call(kConsolePutChar).with_args(1), hw_call(kConsolePutChar).with_args(1), hw_entry(kPrintEnd),
              hw_call(kConsoleFlush).with_args(0), hw_entry(kPrintDefault), hw_call(kConsolePutChar).with_args(1))
HW_ALIAS_BODY_HEAD(psx_alias_body_80078970) {
  HW_ALIAS_BEGIN(psx_alias_body_80078970);
  hw_frame_open(ctx, kEngineFrame);
  r[s1] = r[a2];
  hw_cycles(ctx, 3);  // est: the move, the test and its delay slot
  if (r[a1] == 0) {
    HW_LABEL_AT(0x800789A4u);
    // A null format: nothing printed, nothing written out.
    r[v0] = 0;
    hw_cycles(ctx, 2);  // est: the jump to the epilogue and the result in its delay slot
    goto epilogue;
  }
  HW_LABEL_AT(0x800789ACu);
  r[s7] = r[a1];
  hw_sw(ctx, r[sp] + kTable, kDigits);
  hw_sw(ctx, r[sp] + kCount, 0);
  hw_cycles(ctx, 5);  // est: the move, the address halves, two stores

main_loop:
  r[a0] = hw_lbu(ctx, r[s7], a0);
  hw_cycles(ctx, 3);  // est: the test and its delay slot, the '%' constant
  if (r[a0] == 0) goto end_of_format;
  hw_cycles(ctx, 2);  // est: the compare and its delay slot
  if (r[a0] != '%') {
    // Printed, not counted.
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(2, kConsolePutChar);
    r[s7] += 1;
    hw_cycles(ctx, 3);  // est: the cursor, the jump back and its delay slot
    goto main_loop;
  }
  // A conversion: its state starts afresh.
  r[s3] = 0;
  r[s4] = 0xFFFFFFFFu;
  r[fp] = 0;
  hw_sw(ctx, r[sp] + kWidth, 0);
  hw_sw(ctx, r[sp] + kOutPrecision, 0);
  hw_sw(ctx, r[sp] + kTrailingZeros, 0);
  hw_cycles(ctx, 3);  // est: the three stores (the registers' resets in their delay slots)

dispatch:
  // Codes of 121 and above are no table's business.
  r[s7] += 1;
  r[v1] = hw_lbu(ctx, r[s7], v1);
  hw_cycles(ctx, 4);  // est: the cursor, the bound, its branch and delay slot
  if (r[v1] < kSwitchSize) {
    r[v0] = hw_lw(ctx, kSwitch + 4 * r[v1], v0);
    hw_cycles(ctx, 4);  // est: the index, the address halves, the jump's delay slot
  } else {
    r[v0] = kPrintDefault;
  }
  hw_cycles(ctx, 1);  // est: the jump
  HW_EXIT_TO(r[v0]);

  HW_ENTRY_AT(kPrintSpaceFlag);  // unless a sign is set already
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[fp] == 0) {
    r[fp] = ' ';
    hw_cycles(ctx, 1);  // est: the sign
  }
  hw_cycles(ctx, 2);  // est: the jump back and its delay slot
  goto dispatch;
  HW_ENTRY_AT(kPrintAlternateFlag);
  r[s3] |= kAlternate;
  hw_cycles(ctx, 3);  // est: the flag, the jump back and its delay slot
  goto dispatch;
  HW_ENTRY_AT(kPrintStarWidth);  // the width from an argument; negative left-justifies
  next_arg(ctx, v0);
  hw_cycles(ctx, 2);  // est: the sign test and its delay slot
  if (s32(r[v0]) < 0) {
    r[v0] = 0u - r[v0];
    r[s3] |= kLeft;
    hw_cycles(ctx, 2);  // est: the negation and the flag
  }
  hw_sw(ctx, r[sp] + kWidth, r[v0]);
  hw_cycles(ctx, 2);  // est: the store and the jump back
  goto dispatch;
  HW_ENTRY_AT(kPrintLeftFlag);
  r[s3] |= kLeft;
  hw_cycles(ctx, 3);  // est: the flag, the jump back and its delay slot
  goto dispatch;
  HW_ENTRY_AT(kPrintPlusFlag);
  r[fp] = '+';
  hw_cycles(ctx, 3);  // est: the sign, the jump back and its delay slot
  goto dispatch;
  HW_ENTRY_AT(kPrintPrecision);  // from an argument (negative: none) or digits
  r[s7] += 1;
  r[v1] = hw_lbu(ctx, r[s7], v1);
  hw_cycles(ctx, 4);  // est: the cursor, the '*' constant, the compare and its delay slot
  if (r[v1] == '*') {
    r[s4] = next_arg(ctx, s4);
    hw_cycles(ctx, 2);  // est: the sign test and its delay slot
    if (s32(r[s4]) < 0) {
      r[s4] = 0xFFFFFFFFu;
      hw_cycles(ctx, 1);  // est: none
    }
    hw_cycles(ctx, 2);  // est: the jump back and its delay slot
    goto dispatch;
  }
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: the clearing
  while (r[v1] < 128) {
    r[a0] = hw_lbu(ctx, kGameCharClass + r[v1], a0);
    hw_cycles(ctx, 4);  // est: the address, the mask, the branch and its delay slot
    if (!(r[a0] & kDigitClass)) break;
    r[v0] = r[v0] * 10u + (r[v1] - '0');
    r[s7] += 1;
    r[v1] = hw_lbu(ctx, r[s7], v1);
    hw_cycles(ctx, 7);  // est: the multiply by shifts and adds, the digit, the cursor, the bound and its branch
    HW_LOOP_SAFE_POINT();
  }
  r[s4] = r[v0];
  r[s7] -= 1;
  hw_cycles(ctx, 4);  // est: the precision, the cursor, the jump back and its delay slot
  goto dispatch;
  HW_ENTRY_AT(kPrintZeroFlag);
  r[s3] |= kZeroFill;
  hw_cycles(ctx, 3);  // est: the flag, the jump back and its delay slot
  goto dispatch;
  HW_ENTRY_AT(kPrintWidthDigits);
  read_number(ctx);
  hw_sw(ctx, r[sp] + kWidth, r[v0]);
  hw_cycles(ctx, 3);  // est: the store, the jump back and its delay slot
  goto dispatch;
  HW_ENTRY_AT(kPrintOtherLength);  // tested by nothing
  r[s3] |= kOther;
  hw_cycles(ctx, 3);  // est: the flag, the jump back and its delay slot
  goto dispatch;
  HW_ENTRY_AT(kPrintShort);
  r[s3] |= kShort;
  hw_cycles(ctx, 3);  // est: the flag, the jump back and its delay slot
  goto dispatch;
  HW_ENTRY_AT(kPrintLong);
  r[s3] |= kLong;
  hw_cycles(ctx, 3);  // est: the flag, the jump back and its delay slot
  goto dispatch;

  HW_ENTRY_AT(kPrintChar);  // the low byte, from the frame
  next_arg(ctx, v0);
  hw_sb(ctx, r[sp] + kCharSlot, r[v0]);
  r[s2] = r[sp] + kCharSlot;
  r[s6] = 1;
  r[fp] = 0;
  hw_cycles(ctx, 6);  // est: the store, the text, its length, the sign, the jump and its delay slot
  goto output;

  HW_ENTRY_AT(kPrintLongDecimal);
  r[s3] |= kLong;
  hw_cycles(ctx, 1);  // est: the flag
  HW_ENTRY_AT(kPrintDecimal);
  number(ctx, 10, true, false, false);
  goto output;

  HW_ENTRY_AT(kPrintCountStore);  // the count so far, stored; nothing printed
  next_arg(ctx, v0);
  r[v1] = hw_lw(ctx, r[sp] + kCount, v1);
  hw_cycles(ctx, 4);  // est: the flag tests and their branches
  if ((r[s3] & kShort) && !(r[s3] & kLong)) {
    hw_sh(ctx, r[v0], r[v1]);
  } else {
    hw_sw(ctx, r[v0], r[v1]);
  }
  r[s7] += 1;
  hw_cycles(ctx, 4);  // est: the store, the cursor, the jump and its delay slot
  goto main_loop;

  HW_ENTRY_AT(kPrintLongOctal);
  r[s3] |= kLong;
  hw_cycles(ctx, 1);  // est: the flag
  HW_ENTRY_AT(kPrintOctal);
  number(ctx, 8, false, false, false);
  goto output;

  HW_ENTRY_AT(kPrintPointer);  // the full word in hexadecimal, without a prefix
  number(ctx, 16, false, false, true);
  goto output;

  HW_ENTRY_AT(kPrintString);  // a null string prints the null text
  r[s2] = next_arg(ctx, s2);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[s2] == 0) {
    r[s2] = kNullText;
    hw_cycles(ctx, 2);  // est: the text's halves
  }
  r[fp] = 0;
  hw_cycles(ctx, 3);  // est: the sign, the precision test and its delay slot
  if (s32(r[s4]) >= 0) {
    r[a0] = r[s2];
    r[a1] = 0;
    r[a2] = r[s4];
    hw_cycles(ctx, 4);  // est: the arguments, the call and its delay slot
    HW_CALL(22, kByteSearch);
    hw_cycles(ctx, 3);  // est: the test, its delay slot, the subtraction
    r[s6] = r[v0] != 0 ? r[v0] - r[s2] : r[s4];
  } else {
    r[a0] = r[s2];
    hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
    HW_CALL(23, kStringLength);
    r[s6] = r[v0];
    hw_cycles(ctx, 1);  // est: the length
  }
  hw_cycles(ctx, 2);  // est: the jump to the output and its delay slot
  goto output;

  HW_ENTRY_AT(kPrintLongUnsigned);
  r[s3] |= kLong;
  hw_cycles(ctx, 1);  // est: the flag
  HW_ENTRY_AT(kPrintUnsigned);
  number(ctx, 10, false, false, false);
  goto output;

  HW_ENTRY_AT(kPrintHexCaps);  // the capital table, then as 'x'
  hw_sw(ctx, r[sp] + kTable, kDigitsCaps);
  hw_cycles(ctx, 3);  // est: the table's halves and the store
  HW_ENTRY_AT(kPrintHex);
  number(ctx, 16, false, true, false);

output:
  // Field length: text, sign and prefix (and the zeros after the text, none);
  // the precision counts against all of them.
  r[v0] = hw_lw(ctx, r[sp] + kTrailingZeros, v0);
  r[s4] = r[s6] + (r[fp] != 0 ? 1u : 0u) + ((r[s3] & kPrefix) ? 2u : 0u) + r[v0];
  r[v1] = hw_lw(ctx, r[sp] + kOutPrecision, v1);
  r[s5] = s32(r[v1]) > s32(r[s4]) ? r[v1] : r[s4];
  hw_cycles(ctx, 10);  // est: the sign and prefix tests, three additions, the compare and the choice
  hw_cycles(ctx, 3);  // est: the flag test, its branch and delay slot
  if (!(r[s3] & (kLeft | kZeroFill))) {
    r[s0] = hw_lw(ctx, r[sp] + kWidth, s0) - r[s5];
    hw_cycles(ctx, 3);  // est: the count, the test and its delay slot
    while (s32(r[s0]) > 0) {
      r[a0] = ' ';
      hw_cycles(ctx, 2);  // est: the call and its delay slot
      HW_CALL(28, kConsolePutChar);
      r[s0] -= 1;
      hw_cycles(ctx, 3);  // est: the count, the branch and its delay slot
    }
  }
  hw_cycles(ctx, 2);  // est: the sign test and its delay slot
  if (r[fp] != 0) {
    r[a0] = r[fp];
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(29, kConsolePutChar);
  }
  hw_cycles(ctx, 3);  // est: the flag test, its branch and delay slot
  if (r[s3] & kPrefix) {
    r[a0] = '0';
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(30, kConsolePutChar);
    // The conversion character as the format has it.
    r[a0] = hw_lbu(ctx, r[s7], a0);
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(31, kConsolePutChar);
  }
  hw_cycles(ctx, 4);  // est: the two flag tests and their branches
  if ((r[s3] & kZeroFill) && !(r[s3] & kLeft)) {
    r[s0] = hw_lw(ctx, r[sp] + kWidth, s0) - r[s5];
    hw_cycles(ctx, 3);  // est: the count, the test and its delay slot
    while (s32(r[s0]) > 0) {
      r[a0] = '0';
      hw_cycles(ctx, 2);  // est: the call and its delay slot
      HW_CALL(32, kConsolePutChar);
      r[s0] -= 1;
      hw_cycles(ctx, 3);  // est: the count, the branch and its delay slot
    }
  }
  r[s0] = hw_lw(ctx, r[sp] + kOutPrecision, s0) - r[s4];
  hw_cycles(ctx, 3);  // est: the count, the test and its delay slot
  while (s32(r[s0]) > 0) {
    r[a0] = '0';
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(33, kConsolePutChar);
    r[s0] -= 1;
    hw_cycles(ctx, 3);  // est: the count, the branch and its delay slot
  }
  hw_cycles(ctx, 2);  // est: the length test and its delay slot
  while (s32(r[s6]) > 0) {
    r[a0] = hw_lbu(ctx, r[s2], a0);
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(34, kConsolePutChar);
    r[s2] += 1;
    r[s6] -= 1;
    hw_cycles(ctx, 4);  // est: the text, its length, the branch and its delay slot
  }
  hw_cycles(ctx, 3);  // est: the flag test, its branch and delay slot
  if (r[s3] & kLeft) {
    r[s0] = hw_lw(ctx, r[sp] + kWidth, s0) - r[s5];
    hw_cycles(ctx, 3);  // est: the count, the test and its delay slot
    while (s32(r[s0]) > 0) {
      r[a0] = ' ';
      hw_cycles(ctx, 2);  // est: the call and its delay slot
      HW_CALL(35, kConsolePutChar);
      r[s0] -= 1;
      hw_cycles(ctx, 3);  // est: the count, the branch and its delay slot
    }
  }
  // The count grows by the field: the larger of width and length.
  r[v0] = hw_lw(ctx, r[sp] + kWidth, v0);
  if (s32(r[s5]) > s32(r[v0])) r[v0] = r[s5];
  r[v1] = hw_lw(ctx, r[sp] + kCount, v1) + r[v0];
  hw_sw(ctx, r[sp] + kCount, r[v1]);
  r[s7] += 1;
  hw_cycles(ctx, 8);  // est: the compare and choice, the addition, the store, the cursor, the jump and its delay slot
  goto main_loop;

  HW_ENTRY_AT(kPrintEnd);
end_of_format:
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(37, kConsoleFlush);
  r[v0] = hw_lw(ctx, r[sp] + kCount, v0);
  hw_cycles(ctx, 1);  // est: the load's delay slot

epilogue:
  hw_frame_close(ctx, kEngineFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();

  HW_ENTRY_AT(kPrintDefault);  // printed as itself and counted; the conversion is dropped
  r[v0] = hw_lw(ctx, r[sp] + kCount, v0) + 1;
  hw_sw(ctx, r[sp] + kCount, r[v0]);
  r[a0] = hw_lbu(ctx, r[s7], a0);
  hw_cycles(ctx, 4);  // est: the addition, the store, the call and its delay slot
  HW_CALL(39, kConsolePutChar);
  r[s7] += 1;
  hw_cycles(ctx, 3);  // est: the cursor, the jump back and its delay slot
  goto main_loop;
  HW_END();
}

// The engine's entry and the switch's targets: one entry function each. The
// first target's takes every resume point of the body.
HW_ALIAS_THUNK(80078A1C, 80078970)
HW_ALIAS_THUNK(80078970, 80078970)
HW_ALIAS_THUNK(80078A2C, 80078970)
HW_ALIAS_THUNK(80078A34, 80078970)
HW_ALIAS_THUNK(80078A50, 80078970)
HW_ALIAS_THUNK(80078A58, 80078970)
HW_ALIAS_THUNK(80078A60, 80078970)
HW_ALIAS_THUNK(80078AE8, 80078970)
HW_ALIAS_THUNK(80078AF0, 80078970)
HW_ALIAS_THUNK(80078B4C, 80078970)
HW_ALIAS_THUNK(80078B54, 80078970)
HW_ALIAS_THUNK(80078B5C, 80078970)
HW_ALIAS_THUNK(80078B64, 80078970)
HW_ALIAS_THUNK(80078B80, 80078970)
HW_ALIAS_THUNK(80078B84, 80078970)
HW_ALIAS_THUNK(80078BC8, 80078970)
HW_ALIAS_THUNK(80078C04, 80078970)
HW_ALIAS_THUNK(80078C08, 80078970)
HW_ALIAS_THUNK(80078C3C, 80078970)
HW_ALIAS_THUNK(80078C4C, 80078970)
HW_ALIAS_THUNK(80078CAC, 80078970)
HW_ALIAS_THUNK(80078CB0, 80078970)
HW_ALIAS_THUNK(80078CE4, 80078970)
HW_ALIAS_THUNK(80078CF0, 80078970)
HW_ALIAS_THUNK(80078FA0, 80078970)
HW_ALIAS_THUNK(80078FB4, 80078970)

// The print entry: a1-a3 go into the caller's argument area beside the
// caller's further words, so the engine sees one run of words from the
// caller's sp+4; a0 (the format) is stored too.
HW_GAME(80078930, kPrintEngine, HW_NO_FLAGS, hw_call(kPrintEngine).returns_to(0x8007895Cu))
HW_BODY(func_80078930) {
  HW_BEGIN(func_80078930);
  hw_frame_open(ctx, kPrintFrame);
  r[v0] = r[sp] + 28;
  hw_sw(ctx, r[sp] + 24, r[a0]);
  r[a0] = 1;
  hw_sw(ctx, r[sp] + 28, r[a1]);
  hw_sw(ctx, r[v0] + 4, r[a2]);
  hw_sw(ctx, r[v0] + 8, r[a3]);
  r[a1] = hw_lw(ctx, r[sp] + 24, a1);
  r[a2] = r[v0];
  hw_cycles(ctx, 8);  // est: the pointer, five stores, the call and its delay slot
  HW_CALL(0, kPrintEngine);
  hw_frame_close(ctx, kPrintFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_library_formatted_print)
