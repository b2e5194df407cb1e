// The game library's formatter into a caller's buffer (a printf-style
// routine that no game code calls, kept whole all the same) and the
// overlap-safe byte copy that only it uses.
//
// The routine's conversion switch jumps through a table in the executable's
// data; each of its thirteen targets is an entry function of one shared body,
// and the routine's own entry is a fourteenth entry of the same body. The
// switch leaves for the dispatcher, which comes back through the target's
// entry function, so everything that lives across it is in guest registers or
// the frame, as the guest keeps it.
//
// Frame (584 bytes): +0..+527 the text of one conversion, built downward from
// +528; +528 the conversion record (flag word, its second byte the sign
// character; +532 width; +536 precision); +544 the argument pointer; +552..
// +580 saved s0-s6 and ra. The format pointer is the caller's second argument
// slot (+588) and advances in memory; the further arguments start at +592.
// Registers: s3 destination, s2 count written, s4/s5/s6 the characters
// ' ', '-', '+'; in a conversion a1 the current character, a0 the value,
// s1 the text's start, s0 its length.
//
// Timing basis: the described steps, not listings; each stretch is charged
// an estimate of the instructions those steps take in the R3000 code a
// compiler makes of them (loads timed by their helpers), erring low. The
// division by ten is the multiply by 0xCCCCCCCD with its latency.
//
// The digit and padding loops live in helper functions, which have no safe
// points (a safe point must be able to leave the body): interrupts wait for
// the next block end of the body.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_library_buffer_formatter)

namespace {
constexpr uint32_t kDefaults = 0x8009D278u;   // GameFormatDefaults: flag word, width, precision
constexpr uint32_t kJumpTable = 0x8001140Cu;  // GameFormatJumpTable: 45 handlers, 'L' to 'x'
constexpr uint32_t kHexDigitsA = 0x800113E4u;
constexpr uint32_t kHexDigitsB = 0x800113F8u;
constexpr uint32_t kFirstSwitched = 'L';
constexpr uint32_t kSwitchedCount = 45;

constexpr uint32_t kRecord = 528, kSign = 529, kWidth = 532, kPrecision = 536, kArgPtr = 544;
constexpr uint32_t kFormatPtr = 588, kFirstArg = 592;
// The frame: s3 is stored first, then ra and the others downward.
constexpr hw::Frame kFrame{584,
                           {{s3, 564}, {ra, 580}, {s6, 576}, {s5, 572}, {s4, 568}, {s2, 560}, {s1, 556}, {s0, 552}}};

constexpr uint32_t kLeft = 0x01, kPlus = 0x02, kAlternate = 0x04, kZeroFill = 0x08, kHasPrecision = 0x10,
                   kShort = 0x20, kLong = 0x40, kLongDouble = 0x80;

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }

// The format pointer steps on in memory; a1 = the character there, signed.
void next_char(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  r[v0] = hw_lw(ctx, r[sp] + kFormatPtr, v0) + 1;
  hw_sw(ctx, r[sp] + kFormatPtr, r[v0]);
  r[a1] = hw_lb(ctx, r[v0], a1);
  hw_cycles(ctx, 2);  // est: the addition and the store
}

// The next argument word into register `to`; the pointer advances by 4.
void next_arg(CPUState* ctx, uint32_t to) {
  uint32_t* const r = ctx->gpr;
  r[v1] = hw_lw(ctx, r[sp] + kArgPtr, v1);
  r[to] = hw_lw(ctx, r[v1], to);
  r[v1] += 4;
  hw_sw(ctx, r[sp] + kArgPtr, r[v1]);
  hw_cycles(ctx, 2);  // est: the addition and the store
}

uint32_t flags(CPUState* ctx) { return hw_lw(ctx, ctx->gpr[hw::regs::sp] + kRecord, hw::regs::v0); }
void set_flags(CPUState* ctx, uint32_t bits) {
  const uint32_t f = flags(ctx) | bits;
  hw_sw(ctx, ctx->gpr[hw::regs::sp] + kRecord, f);
  hw_cycles(ctx, 2);  // est: the OR and the store
}

// One byte in front of the conversion's text.
void put_before(CPUState* ctx, uint32_t byte, bool counts = true) {
  uint32_t* const r = ctx->gpr;
  r[s1] -= 1;
  hw_sb(ctx, r[s1], byte);
  if (counts) r[s0] += 1;
  hw_cycles(ctx, counts ? 3 : 2);  // est: the pointer, the store, the count
}

// Prepends '0' until the text is as long as the precision (signed compare).
void zero_fill_to_precision(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  r[v1] = hw_lw(ctx, r[sp] + kPrecision, v1);
  hw_cycles(ctx, 3);  // est: the compare, the branch and its delay slot
  while (s32(r[s0]) < s32(r[v1])) {
    put_before(ctx, '0');
    hw_cycles(ctx, 3);  // est: the compare, the branch and its delay slot
  }
}

// Without a precision in the format: the '0' flag makes the width (less
// `reserve`) the precision; a precision below 1 becomes 1.
void default_precision(CPUState* ctx, uint32_t reserve) {
  uint32_t* const r = ctx->gpr;
  const uint32_t f = flags(ctx);
  hw_cycles(ctx, 3);  // est: the test, the branch and its delay slot
  if (f & kHasPrecision) return;
  if (f & kZeroFill) {
    r[v1] = hw_lw(ctx, r[sp] + kWidth, v1) - reserve;
    hw_sw(ctx, r[sp] + kPrecision, r[v1]);
    hw_cycles(ctx, 4);  // est: the test, its delay slot, the subtraction, the store
  }
  r[v1] = hw_lw(ctx, r[sp] + kPrecision, v1);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (s32(r[v1]) <= 0) {
    hw_sw(ctx, r[sp] + kPrecision, 1);
    hw_cycles(ctx, 2);  // est: the constant and the store
  }
}
}  // namespace

HW_ALIAS_BODY(800792CC, kOverlapCopy, HW_NO_FLAGS, hw_label(0x80079310u), hw_entry(kFormatShort),
              hw_entry(kFormatLong), hw_entry(kFormatLongDouble), hw_entry(kFormatDecimal),
              hw_entry(kFormatUnsigned), hw_entry(kFormatOctal), hw_entry(kFormatPointer), hw_entry(kFormatHex),
              hw_entry(kFormatHexCaps), hw_entry(kFormatChar), hw_entry(kFormatString),
              hw_call(kByteSearch).with_args(3), hw_call(kStringLength).with_args(1), hw_entry(kFormatCountStore),
              hw_entry(kFormatNotAConversion), hw_call(kOverlapCopy).with_args(3))
HW_ALIAS_BODY_HEAD(psx_alias_body_800792CC) {
  HW_ALIAS_BEGIN(psx_alias_body_800792CC);
  hw_frame_open(ctx, kFrame);
  r[s3] = r[a0];
  hw_sw(ctx, r[sp] + kFormatPtr, r[a1]);
  hw_sw(ctx, r[sp] + kFormatPtr + 4, r[a2]);
  hw_sw(ctx, r[sp] + kFormatPtr + 8, r[a3]);
  r[v0] = r[sp] + kFirstArg;
  hw_sw(ctx, r[sp] + kArgPtr, r[v0]);
  r[a1] = hw_lb(ctx, r[a1], a1);
  r[s2] = 0;
  hw_cycles(ctx, 9);  // est: four stores, the move, the address, the clearing, the test, its delay slot
  if (r[a1] == 0) goto finish;
  HW_LABEL_AT(0x80079310u);
  r[s5] = '-';
  r[s6] = '+';
  r[s4] = ' ';
  hw_cycles(ctx, 3);  // est: the three constants

text:
  hw_cycles(ctx, 3);  // est: the compare with '%', the branch and its delay slot
  if (r[a1] != '%') {
    r[v0] = r[s3] + r[s2];
    hw_sb(ctx, r[v0], r[a1]);
    r[s2] += 1;
    hw_cycles(ctx, 4);  // est: the address, the store, the count, the jump
    goto next;
  }
  // A conversion: the record starts from the defaults.
  for (uint32_t i = 0; i < 12; i += 4) {
    r[v0] = hw_lw(ctx, kDefaults + i, v0);
    hw_sw(ctx, r[sp] + kRecord + i, r[v0]);
  }
  hw_cycles(ctx, 5);  // est: the table's address and the three stores
  // Flags, in any order and repeated; a flag after the width is none.
  while (true) {
    next_char(ctx);
    hw_cycles(ctx, 4);  // est: the compares of the flag characters that do not match, on average
    if (r[a1] == '-') {
      set_flags(ctx, kLeft);
    } else if (r[a1] == '+') {
      set_flags(ctx, kPlus);
    } else if (r[a1] == ' ') {
      hw_sb(ctx, r[sp] + kSign, r[s4]);
      hw_cycles(ctx, 1);  // est: the store
    } else if (r[a1] == '#') {
      set_flags(ctx, kAlternate);
    } else if (r[a1] == '0') {
      set_flags(ctx, kZeroFill);
    } else {
      break;
    }
    hw_cycles(ctx, 2);  // est: the jump back and its delay slot
    HW_LOOP_SAFE_POINT();
  }
  // Width: '*' takes an argument (negative: left-justified), digits add onto the default.
  hw_cycles(ctx, 2);  // est: the compare with '*' and its branch
  if (r[a1] == '*') {
    next_arg(ctx, a0);
    hw_cycles(ctx, 2);  // est: the sign test and its delay slot
    if (s32(r[a0]) < 0) {
      r[a0] = 0u - r[a0];
      set_flags(ctx, kLeft);
      hw_cycles(ctx, 1);  // est: the negation
    }
    hw_sw(ctx, r[sp] + kWidth, r[a0]);
    next_char(ctx);
  } else {
    while (r[a1] - '0' < 10u) {
      r[v1] = hw_lw(ctx, r[sp] + kWidth, v1);
      r[v1] = r[v1] * 10u + (r[a1] - '0');
      hw_sw(ctx, r[sp] + kWidth, r[v1]);
      next_char(ctx);
      hw_cycles(ctx, 8);  // est: the multiply by shifts and adds, the digit, the store, the test, the branch
      HW_LOOP_SAFE_POINT();
    }
  }
  // Precision: after a '.', '*' takes an argument, digits add onto the default;
  // only one of 0 or more counts as given.
  hw_cycles(ctx, 2);  // est: the compare with '.' and its branch
  if (r[a1] == '.') {
    next_char(ctx);
    hw_cycles(ctx, 2);  // est: the compare with '*' and its branch
    if (r[a1] == '*') {
      next_arg(ctx, a0);
      hw_sw(ctx, r[sp] + kPrecision, r[a0]);
      next_char(ctx);
    } else {
      while (r[a1] - '0' < 10u) {
        r[v1] = hw_lw(ctx, r[sp] + kPrecision, v1);
        r[v1] = r[v1] * 10u + (r[a1] - '0');
        hw_sw(ctx, r[sp] + kPrecision, r[v1]);
        next_char(ctx);
        hw_cycles(ctx, 8);  // est: the multiply by shifts and adds, the digit, the store, the test, the branch
        HW_LOOP_SAFE_POINT();
      }
    }
    r[v1] = hw_lw(ctx, r[sp] + kPrecision, v1);
    hw_cycles(ctx, 2);  // est: the sign test and its delay slot
    if (s32(r[v1]) >= 0) set_flags(ctx, kHasPrecision);
  }
  // Left-justified fields are never zero-filled.
  if (flags(ctx) & kLeft) {
    r[v0] = flags(ctx) & ~kZeroFill;
    hw_sw(ctx, r[sp] + kRecord, r[v0]);
    hw_cycles(ctx, 2);  // est: the mask and the store
  }
  hw_cycles(ctx, 3);  // est: the test, its delay slot, the text pointer
  r[s1] = r[sp] + kRecord;

dispatch:
  // The switch: characters 'L' to 'x' through the table, the rest to the
  // not-a-conversion handler.
  r[v0] = r[a1] - kFirstSwitched;
  hw_cycles(ctx, 4);  // est: the subtraction, the bound, the branch and its delay slot
  if (r[v0] < kSwitchedCount) {
    r[v0] = hw_lw(ctx, kJumpTable + 4 * r[v0], v0);
    hw_cycles(ctx, 4);  // est: the index, the address halves, the jump's delay slot
  } else {
    r[v0] = kFormatNotAConversion;
  }
  hw_cycles(ctx, 1);  // est: the jump
  HW_EXIT_TO(r[v0]);

  HW_ENTRY_AT(kFormatShort);
  set_flags(ctx, kShort);
  next_char(ctx);
  hw_cycles(ctx, 2);  // est: the jump back and its delay slot
  goto dispatch;
  HW_ENTRY_AT(kFormatLong);
  set_flags(ctx, kLong);
  next_char(ctx);
  hw_cycles(ctx, 2);  // est: the jump back and its delay slot
  goto dispatch;
  HW_ENTRY_AT(kFormatLongDouble);
  set_flags(ctx, kLongDouble);
  next_char(ctx);
  hw_cycles(ctx, 2);  // est: the jump back and its delay slot
  goto dispatch;

  HW_ENTRY_AT(kFormatDecimal);
  next_arg(ctx, a0);
  hw_cycles(ctx, 3);  // est: the flag test, the branch and its delay slot
  if (flags(ctx) & kShort) {
    r[a0] = hw_sext16(r[a0]);
    hw_cycles(ctx, 2);  // est: the two shifts
  }
  hw_cycles(ctx, 2);  // est: the sign test and its delay slot
  if (s32(r[a0]) < 0) {
    r[a0] = 0u - r[a0];
    hw_sb(ctx, r[sp] + kSign, r[s5]);
    hw_cycles(ctx, 2);  // est: the negation and the store
  } else if (flags(ctx) & kPlus) {
    hw_sb(ctx, r[sp] + kSign, r[s6]);
    hw_cycles(ctx, 4);  // est: the test, its delay slot, the store
  }
  goto decimal;

  HW_ENTRY_AT(kFormatUnsigned);
  next_arg(ctx, a0);
  hw_cycles(ctx, 3);  // est: the flag test, the branch and its delay slot
  if (flags(ctx) & kShort) {
    r[a0] &= 0xFFFFu;
    hw_cycles(ctx, 1);  // est: the mask
  }
  hw_sb(ctx, r[sp] + kSign, 0);
  hw_cycles(ctx, 1);  // est: the store

decimal:
  r[v1] = hw_lbu(ctx, r[sp] + kSign, v1);
  default_precision(ctx, r[v1] != 0 ? 1u : 0u);
  r[s0] = 0;
  hw_cycles(ctx, 3);  // est: the clearing, the test and its delay slot
  while (r[a0] != 0) {
    hw_multu(ctx, r[a0], 0xCCCCCCCDu);
    r[v1] = hw_mfhi(ctx) >> 3;
    r[v0] = r[a0] - r[v1] * 10u;
    put_before(ctx, '0' + r[v0]);
    r[a0] = r[v1];
    hw_cycles(ctx, 9);  // est: the constant, the shift, the times ten, the remainder, the digit, the test and branch
    HW_LOOP_SAFE_POINT();
  }
  zero_fill_to_precision(ctx);
  r[v0] = hw_lb(ctx, r[sp] + kSign, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) put_before(ctx, r[v0]);
  goto output;

  HW_ENTRY_AT(kFormatOctal);
  next_arg(ctx, a0);
  hw_cycles(ctx, 3);  // est: the flag test, the branch and its delay slot
  if (flags(ctx) & kShort) {
    r[a0] &= 0xFFFFu;
    hw_cycles(ctx, 1);  // est: the mask
  }
  default_precision(ctx, 0);
  r[s0] = 0;
  hw_cycles(ctx, 3);  // est: the clearing, the test and its delay slot
  while (r[a0] != 0) {
    put_before(ctx, '0' + (r[a0] & 7u));
    r[a0] >>= 3;
    hw_cycles(ctx, 5);  // est: the mask, the digit, the shift, the test and branch
    HW_LOOP_SAFE_POINT();
  }
  hw_cycles(ctx, 3);  // est: the flag test, the branch and its delay slot
  if ((flags(ctx) & kAlternate) && r[s0] != 0) {
    r[v0] = hw_lb(ctx, r[s1], v0);
    hw_cycles(ctx, 4);  // est: the length test, the compare with '0', the branch and its delay slot
    if (r[v0] != '0') put_before(ctx, '0');
  }
  zero_fill_to_precision(ctx);
  goto output;

  HW_ENTRY_AT(kFormatPointer);  // eight digits, as the first hexadecimal conversion
  hw_sw(ctx, r[sp] + kPrecision, 8);
  set_flags(ctx, kHasPrecision | kLong);
  hw_cycles(ctx, 1);  // est: the precision's constant
  HW_ENTRY_AT(kFormatHex);  // the first digit table
  r[t0] = kHexDigitsA;
  hw_cycles(ctx, 4);  // est: the table's address and the jump to the shared code
  goto hexadecimal;
  HW_ENTRY_AT(kFormatHexCaps);  // the second digit table
  r[t0] = kHexDigitsB;
  hw_cycles(ctx, 2);  // est: the table's address

hexadecimal:
  next_arg(ctx, a0);
  hw_cycles(ctx, 3);  // est: the flag test, the branch and its delay slot
  if (flags(ctx) & kShort) {
    r[a0] &= 0xFFFFu;
    hw_cycles(ctx, 1);  // est: the mask
  }
  default_precision(ctx, (flags(ctx) & kAlternate) ? 2u : 0u);
  r[s0] = 0;
  hw_cycles(ctx, 3);  // est: the clearing, the test and its delay slot
  while (r[a0] != 0) {
    r[v0] = hw_lbu(ctx, r[t0] + (r[a0] & 15u), v0);
    put_before(ctx, r[v0]);
    r[a0] >>= 4;
    hw_cycles(ctx, 5);  // est: the mask, the address, the shift, the test and branch
    HW_LOOP_SAFE_POINT();
  }
  zero_fill_to_precision(ctx);
  hw_cycles(ctx, 3);  // est: the flag test, the branch and its delay slot
  if (flags(ctx) & kAlternate) {
    // The prefix is the selecting character after a '0', even for a value of 0.
    put_before(ctx, r[a1], false);
    put_before(ctx, '0', false);
    r[s0] += 2;
    hw_cycles(ctx, 1);  // est: the count
  }
  goto output;

  HW_ENTRY_AT(kFormatChar);
  next_arg(ctx, a0);
  put_before(ctx, r[a0], false);
  r[s0] = 1;
  hw_cycles(ctx, 2);  // est: the length and the jump
  goto output;

  HW_ENTRY_AT(kFormatString);
  next_arg(ctx, s1);
  hw_cycles(ctx, 3);  // est: the flag test, the branch and its delay slot
  if (flags(ctx) & kAlternate) {
    // Length-prefixed: the first byte is the length, cut to a given precision.
    r[s0] = hw_lbu(ctx, r[s1], s0);
    r[s1] += 1;
    hw_cycles(ctx, 4);  // est: the pointer, the flag test, the branch and its delay slot
    if (flags(ctx) & kHasPrecision) {
      r[v1] = hw_lw(ctx, r[sp] + kPrecision, v1);
      hw_cycles(ctx, 3);  // est: the compare, the branch and its delay slot
      if (s32(r[v1]) < s32(r[s0])) r[s0] = r[v1];
    }
  } else if (flags(ctx) & kHasPrecision) {
    // Up to the terminator within the precision, else the whole precision.
    r[a0] = r[s1];
    r[a1] = 0;
    r[a2] = hw_lw(ctx, r[sp] + kPrecision, a2);
    hw_cycles(ctx, 4);  // est: the arguments, the call and its delay slot
    HW_CALL(12, kByteSearch);
    hw_cycles(ctx, 3);  // est: the test, its delay slot, the subtraction
    if (r[v0] != 0) {
      r[s0] = r[v0] - r[s1];
    } else {
      r[s0] = hw_lw(ctx, r[sp] + kPrecision, s0);
    }
  } else {
    r[a0] = r[s1];
    hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
    HW_CALL(13, kStringLength);
    r[s0] = r[v0];
    hw_cycles(ctx, 1);  // est: the length
  }
  hw_cycles(ctx, 2);  // est: the jump to the output and its delay slot
  goto output;

  HW_ENTRY_AT(kFormatCountStore);  // the count written so far, through a pointer argument
  next_arg(ctx, a0);
  hw_cycles(ctx, 3);  // est: the flag test, the branch and its delay slot
  if (flags(ctx) & kShort) {
    hw_sh(ctx, r[a0], r[s2]);
  } else {
    hw_sw(ctx, r[a0], r[s2]);
  }
  hw_cycles(ctx, 3);  // est: the store and the jump with its delay slot
  goto next;

  HW_ENTRY_AT(kFormatNotAConversion);  // '%' is itself, anything else ends the output
  hw_cycles(ctx, 3);  // est: the compare, the branch and its delay slot
  if (r[a1] != '%') goto finish;
  r[v0] = r[s3] + r[s2];
  hw_sb(ctx, r[v0], r[a1]);
  r[s2] += 1;
  hw_cycles(ctx, 4);  // est: the address, the store, the count, the jump
  goto next;

output:
  // Right-justified: spaces first, taken off the width as they go.
  r[v1] = hw_lw(ctx, r[sp] + kWidth, v1);
  hw_cycles(ctx, 3);  // est: the compare, the branch and its delay slot
  if (s32(r[s0]) < s32(r[v1]) && !(flags(ctx) & kLeft)) {
    hw_cycles(ctx, 3);  // est: the flag test and its branch
    while (s32(r[s0]) < s32(r[v1])) {
      r[v0] = r[s3] + r[s2];
      hw_sb(ctx, r[v0], r[s4]);
      r[v1] -= 1;
      hw_sw(ctx, r[sp] + kWidth, r[v1]);
      r[s2] += 1;
      hw_cycles(ctx, 7);  // est: the address, two stores, the width, the count, the compare and branch
      HW_LOOP_SAFE_POINT();
    }
  }
  r[a0] = r[s3] + r[s2];
  r[a1] = r[s1];
  r[a2] = r[s0];
  hw_cycles(ctx, 5);  // est: the arguments, the call and its delay slot
  HW_CALL(16, kOverlapCopy);
  r[s2] += r[s0];
  // Left-justified: the spaces after the text.
  r[v1] = hw_lw(ctx, r[sp] + kWidth, v1);
  hw_cycles(ctx, 4);  // est: the addition, the compare, the branch and its delay slot
  while (s32(r[s0]) < s32(r[v1])) {
    r[v0] = r[s3] + r[s2];
    hw_sb(ctx, r[v0], r[s4]);
    r[s0] += 1;
    r[s2] += 1;
    r[v1] = hw_lw(ctx, r[sp] + kWidth, v1);
    hw_cycles(ctx, 6);  // est: the address, the store, two counts, the compare and branch
    HW_LOOP_SAFE_POINT();
  }

next:
  next_char(ctx);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[a1] != 0) {
    HW_LOOP_SAFE_POINT();
    goto text;
  }

finish:
  r[v0] = r[s3] + r[s2];
  hw_sb(ctx, r[v0], 0);
  r[v0] = r[s2];
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 4);  // est: the address, the store, the result and the return
  HW_RETURN();
  HW_END();
}

// The routine's own entry and the switch's targets: one entry function each.
// The first target's takes every resume point of the body.
HW_ALIAS_THUNK(80079580, 800792CC)
HW_ALIAS_THUNK(800792CC, 800792CC)
HW_ALIAS_THUNK(8007958C, 800792CC)
HW_ALIAS_THUNK(80079598, 800792CC)
HW_ALIAS_THUNK(800795C4, 800792CC)
HW_ALIAS_THUNK(8007961C, 800792CC)
HW_ALIAS_THUNK(8007973C, 800792CC)
HW_ALIAS_THUNK(8007983C, 800792CC)
HW_ALIAS_THUNK(80079850, 800792CC)
HW_ALIAS_THUNK(8007985C, 800792CC)
HW_ALIAS_THUNK(80079968, 800792CC)
HW_ALIAS_THUNK(80079988, 800792CC)
HW_ALIAS_THUNK(80079A14, 800792CC)
HW_ALIAS_THUNK(80079A48, 800792CC)

// Overlap-safe copy: forward when the destination lies below the source,
// else from the last byte backward; a count of 0 or below copies nothing.
HW_GAME(80079B40, 0x80079B40u + 4 * 27, HW_LEAF)  // the entry + 4 x 27 instructions
HW_BODY(func_80079B40) {
  HW_BEGIN(func_80079B40);
  r[a3] = r[a0];
  hw_cycles(ctx, 3);  // est: the move, the compare and its branch
  if (r[a0] < r[a1]) {
    hw_cycles(ctx, 2);  // est: the count test and its delay slot
    while (s32(r[a2]) > 0) {
      r[v0] = hw_lbu(ctx, r[a1], v0);
      r[a1] += 1;
      r[a2] -= 1;
      hw_sb(ctx, r[a0], r[v0]);
      r[a0] += 1;
      hw_cycles(ctx, 5);  // est: two pointers, the count, the store, the branch
      HW_LOOP_SAFE_POINT();
    }
  } else {
    r[a2] -= 1;
    hw_cycles(ctx, 3);  // est: the index, the test and its delay slot
    while (s32(r[a2]) >= 0) {
      r[v0] = hw_lbu(ctx, r[a1] + r[a2], v0);
      hw_sb(ctx, r[a0] + r[a2], r[v0]);
      r[a2] -= 1;
      hw_cycles(ctx, 5);  // est: two addresses, the store, the index, the branch
      HW_LOOP_SAFE_POINT();
    }
  }
  r[v0] = r[a3];
  hw_cycles(ctx, 2);  // est: the return and the result in its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_library_buffer_formatter)
