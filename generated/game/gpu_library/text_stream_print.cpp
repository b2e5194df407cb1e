// The GPU library's text facility, formatted print: a format appended to a
// text stream. A valid stream index as the first argument selects the stream
// and the format follows it; anything else is the format itself, printed into
// the default stream (the call form of the library's print hook). Every
// argument after the first is read from the caller's argument area, so a1-a3
// must be stored there before the call.
//
// The conversion switch jumps through a table in the executable's data whose
// targets are entries of this routine's own code: one shared body with an
// entry function per target. Across the switch the body keeps its state in
// guest registers: s0 the scratch position, s1 the stream's record, s2 the
// field width, s3 the format position, s4 '%', s5 the reciprocal of ten, a1
// the conversion's character count, a2 the zero flag. Frame (568 bytes):
// the scratch area at +16 to +527, filled downward from +528; the argument
// pointer at +528; saved s0-s5 and ra at +536 to +560.
//
// Where the guest's behaviour is left open it is made safe: a conversion that
// converts nothing (a character outside the table, or a table word that goes
// straight to the output step) outputs only its padding, a format that ends
// inside a conversion ends there, and zero fills stop at the scratch area's
// start, the rest of the field being padded with spaces.
//
// Timing basis: the described steps, not listings; each stretch is charged
// an estimate of the instructions a compiler makes of them (loads timed by
// their helpers, the division by the multiply helper), erring low.
#include "generated/game/gpu_library/text_stream.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_gpu_library_text_stream_print)

namespace {
using namespace text_stream;
constexpr uint32_t kSwitch = 0x8001152Cu;  // 33 words for the characters 0x58 to 0x78
constexpr uint32_t kSwitchFirst = 0x58, kSwitchLast = 0x78;
constexpr uint32_t kDigitsPtr = 0x8009EE34u;  // the 16 hexadecimal digit characters
constexpr uint32_t kScratch = 16, kArgPointer = 528, kCallerArgs = 568;
constexpr uint32_t kReciprocal = 0xCCCCCCCDu;
constexpr hw::Frame kPrintFrame{568, {{s0, 536}, {s1, 540}, {s2, 544}, {s3, 548}, {s4, 552}, {s5, 556}, {ra, 560}}};

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }

// The next argument word; the pointer at +528 advances by 4.
uint32_t next_arg(CPUState* ctx, unsigned rt) {
  const uint32_t frame = ctx->gpr[hw::regs::sp];
  const uint32_t p = hw_lw(ctx, frame + kArgPointer, rt);
  hw_sw(ctx, frame + kArgPointer, p + 4);
  hw_cycles(ctx, 2);  // est: the step, the store
  return hw_lw(ctx, p, rt);
}

// Appends c to the stream at s1; false when the text has reached its
// capacity (the character stays, no terminator).
bool append(CPUState* ctx, uint32_t c) {
  const uint32_t record = ctx->gpr[hw::regs::s1];
  const uint32_t length = hw_lw(ctx, record + kLength, hw::regs::v1);
  hw_sb(ctx, hw_lw(ctx, record + kText, hw::regs::v0) + length, c);
  hw_sw(ctx, record + kLength, length + 1);
  const uint32_t capacity = hw_lw(ctx, record + kCapacity, hw::regs::v0);
  hw_cycles(ctx, 7);  // est: the address, two stores, the increment, the compare, its branch and delay slot
  return s32(length + 1) < s32(capacity);
}

// One character into the scratch area downward; false when the area is full.
bool push(CPUState* ctx, uint32_t c) {
  uint32_t* const r = ctx->gpr;
  if (r[hw::regs::s0] <= r[hw::regs::sp] + kScratch) return false;
  r[hw::regs::s0] -= 1;
  hw_sb(ctx, r[hw::regs::s0], c);
  r[hw::regs::a1] += 1;
  hw_cycles(ctx, 3);  // est: the position, the store, the count
  return true;
}

// Signed decimal: digits until the width is reached and the value is spent,
// then the sign before them (room kept for it).
void decimal(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  uint32_t v = next_arg(ctx, hw::regs::v0);
  const bool negative = s32(v) < 0;
  if (negative) v = 0u - v;
  r[hw::regs::a1] = 0;
  hw_cycles(ctx, 4);  // est: the sign's test and its delay slot, the negation, the sign, the count
  const uint32_t lowest = r[hw::regs::sp] + kScratch + (negative ? 1u : 0u);
  do {
    if (r[hw::regs::s0] <= lowest) break;
    hw_multu(ctx, v, r[hw::regs::s5]);
    const uint32_t q = hw_mfhi(ctx) >> 3;
    push(ctx, '0' + (v - 10 * q));
    v = q;
    hw_cycles(ctx, 6);  // est: the shift, the remainder by shifts and adds, the digit, the tests and their branches
  } while (s32(r[hw::regs::a1]) < s32(r[hw::regs::s2]) || v != 0);
  if (negative) push(ctx, '-');
}

// Hexadecimal: the digits from the library's digit characters, then zeros up
// to the width when the zero flag is set.
void hexadecimal(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  uint32_t v = next_arg(ctx, hw::regs::v0);
  const uint32_t digits = hw_lw(ctx, kDigitsPtr, hw::regs::t0);
  r[hw::regs::a1] = 0;
  hw_cycles(ctx, 2);  // est: the upper half, the count
  do {
    push(ctx, hw_lbu(ctx, digits + (v & 15u), hw::regs::v1));
    v >>= 4;
    hw_cycles(ctx, 4);  // est: the mask, the address, the shift, the branch
  } while (v != 0);
  hw_cycles(ctx, 2);  // est: the flag's test and its delay slot
  if (r[hw::regs::a2] != 0) {
    while (s32(r[hw::regs::a1]) < s32(r[hw::regs::s2]) && push(ctx, '0')) {
      hw_cycles(ctx, 2);  // est: the compare and its branch
    }
  }
}
}  // namespace

// The printer: a0 the stream index or the format. Returns the stream's new
// length, or -1 (no usable stream, the stream already full, or filled up).
HW_ALIAS_BODY(8007ADD8, 0x8007ADD8u + 4 * 237,  // the entry + 4 x 237 instructions
              HW_NO_FLAGS, hw_entry(kTextPrintDecimal), hw_entry(kTextPrintHex), hw_entry(kTextPrintChar),
              hw_entry(kTextPrintString), hw_call(kStringLength).with_args(1), hw_entry(kTextPrintField))
HW_ALIAS_BODY_HEAD(psx_alias_body_8007ADD8) {
  HW_ALIAS_BEGIN(psx_alias_body_8007ADD8);
  hw_frame_open(ctx, kPrintFrame);
  hw_sw(ctx, r[sp] + kCallerArgs, r[a0]);
  hw_sw(ctx, r[sp] + kArgPointer, r[sp] + kCallerArgs + 4);
  r[s4] = '%';
  r[s5] = kReciprocal;
  hw_cycles(ctx, 9);  // est: the stores, the pointer, the constants' halves, the upper half
  r[v0] = hw_lw(ctx, kTextStreamCount, v0);
  hw_cycles(ctx, 4);  // est: the two compares and their branches
  if (s32(r[a0]) >= 0 && s32(r[a0]) < s32(r[v0])) {
    r[s1] = record(r[a0]);
    r[s3] = hw_lw(ctx, r[sp] + kCallerArgs + 4, s3);
    hw_sw(ctx, r[sp] + kArgPointer, r[sp] + kCallerArgs + 8);
    hw_cycles(ctx, 6);  // est: the record's multiply by shifts and adds, the pointer, the store
  } else {
    r[v0] = hw_lw(ctx, kTextStreamDefault, v0);
    hw_sw(ctx, r[sp] + kCallerArgs, r[v0]);
    r[s1] = record(r[v0]);
    r[s3] = r[a0];
    hw_cycles(ctx, 8);  // est: the upper half, the store, the record's multiply by shifts and adds, the test
    if (hw_lw(ctx, r[s1] + kText, v0) == 0) goto full;
  }
  hw_cycles(ctx, 3);  // est: the compare, its branch and delay slot
  if (s32(hw_lw(ctx, r[s1] + kLength, v0)) >= s32(hw_lw(ctx, r[s1] + kCapacity, v1))) goto full;

main_loop:
  r[a0] = hw_lbu(ctx, r[s3], a0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[a0] == 0) goto end_of_format;
  hw_cycles(ctx, 2);  // est: the compare and its delay slot
  if (r[a0] != r[s4]) {
    if (!append(ctx, r[a0])) goto full;
    r[s3] += 1;
    hw_cycles(ctx, 2);  // est: the position, the jump back
    HW_LOOP_SAFE_POINT();
    goto main_loop;
  }
  r[s3] += 1;
  r[a0] = hw_lbu(ctx, r[s3], a0);
  hw_cycles(ctx, 3);  // est: the position, the compare and its delay slot
  if (r[a0] == r[s4]) {
    if (!append(ctx, r[a0])) goto full;
    r[s3] += 1;
    hw_cycles(ctx, 2);  // est: the position, the jump back
    HW_LOOP_SAFE_POINT();
    goto main_loop;
  }
  r[a2] = r[a0] == '0' ? 1u : 0u;
  r[s2] = 0;
  hw_cycles(ctx, 3);  // est: the flag, the width, the digit test
  while (r[a0] >= '0' && r[a0] <= '9') {
    r[s2] = r[s2] * 10 + (r[a0] - '0');
    r[s3] += 1;
    r[a0] = hw_lbu(ctx, r[s3], a0);
    hw_cycles(ctx, 8);  // est: the multiply by shifts and adds, the digit, the position, the tests and their branches
    HW_LOOP_SAFE_POINT();
  }
  if (s32(r[s2]) <= 0) r[s2] = 1;
  r[s0] = r[sp] + kArgPointer;
  r[a1] = 0;
  hw_cycles(ctx, 6);  // est: the width's test, the scratch position, the count, the bounds' tests
  // A format that ends inside a conversion ends here.
  if (r[a0] == 0) goto end_of_format;
  if (r[a0] < kSwitchFirst || r[a0] > kSwitchLast) goto output;
  r[v0] = hw_lw(ctx, kSwitch + 4 * (r[a0] - kSwitchFirst), v0);
  hw_cycles(ctx, 5);  // est: the index, the table's halves, the jump and its delay slot
  HW_EXIT_TO(r[v0]);

  HW_ENTRY_AT(kTextPrintDecimal);
  decimal(ctx);
  goto output;

  HW_ENTRY_AT(kTextPrintHex);
  hexadecimal(ctx);
  goto output;

  HW_ENTRY_AT(kTextPrintChar);
  r[a1] = 0;
  push(ctx, next_arg(ctx, v0));
  hw_cycles(ctx, 1);  // est: the jump
  goto output;

  HW_ENTRY_AT(kTextPrintString);
  r[s0] = next_arg(ctx, s0);
  r[a0] = r[s0];
  hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
  HW_CALL(4, kStringLength);
  r[a1] = r[v0];
  hw_cycles(ctx, 1);  // est: the count

  // The output step: spaces up to the width, then the field's characters.
  HW_ENTRY_AT(kTextPrintField);
output:
  while (s32(r[a1]) < s32(r[s2])) {
    if (!append(ctx, ' ')) goto full;
    r[s2] -= 1;
    hw_cycles(ctx, 2);  // est: the width, the branch
    HW_LOOP_SAFE_POINT();
  }
  while (s32(r[a1]) > 0) {
    if (!append(ctx, hw_lbu(ctx, r[s0], a0))) goto full;
    r[s0] += 1;
    r[a1] -= 1;
    hw_cycles(ctx, 3);  // est: the position, the count, the branch
    HW_LOOP_SAFE_POINT();
  }
  r[s3] += 1;
  hw_cycles(ctx, 2);  // est: the position, the jump back
  goto main_loop;

end_of_format:
  r[v0] = hw_lw(ctx, r[s1] + kLength, v0);
  hw_sb(ctx, hw_lw(ctx, r[s1] + kText, v1) + r[v0], 0);
  hw_cycles(ctx, 2);  // est: the address, the store
  goto done;
full:
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 1);  // est: the result
done:
  hw_frame_close(ctx, kPrintFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The switch's targets and the printer's own entry, one entry function each;
// the first takes every resume point of the body.
HW_ALIAS_THUNK(8007AF74, 8007ADD8)
HW_ALIAS_THUNK(8007ADD8, 8007ADD8)
HW_ALIAS_THUNK(8007AFF4, 8007ADD8)
HW_ALIAS_THUNK(8007B06C, 8007ADD8)
HW_ALIAS_THUNK(8007B08C, 8007ADD8)
HW_ALIAS_THUNK(8007B0AC, 8007ADD8)

HW_PART_END(game_gpu_library_text_stream_print)
