// The debug print engine: a small formatted print of its own that writes
// straight to the debug port through the counted and character output of
// the debug console. It knows %c, %d, %i, %u, %x, %p, %s and %% (lower case
// only); a width is parsed for every directive and used by %s alone (fill
// before the string, never cut); anything else is reported in the output and
// printing goes on. The arguments are a1-a3 and the caller's stack words, one
// array from the caller's sp+4.
//
// Frame (104 bytes): +48 the zero after a decimal's digits (at most ten below
// it), +52 the character of %c, +56 the argument pointer, +68..+100 saved
// s0-s7 and ra; the caller's home slots +108..+116 get a1-a3. Registers
// across the output calls: s0 the scan position, s1 the pending run's start,
// s2 the width, s3 the value or the string, s4 the digit pointer or the
// shift, s5 whether a hexadecimal digit was written, s7 a length.
//
// The description lists the 77 resume points (call returns and block
// boundaries alike) but does not say which follow which call, so no place in
// this body can be matched to them with certainty: the calls resume right
// after themselves (declared first, their rows come before any other at the
// same address), the 77 points are declared as places the routine may be
// entered at, and the body passes them without a block end of its own
// (interrupts are taken at no-snapshot safe points on its jumps). Saves,
// loads and thread switches therefore happen only at the calls, where every
// resume lands where it should whatever the image's layout.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each block between the resume points (est:), loads timed by
// their helpers, the decimal digits through DIVU with its latency.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_library_debug_print)

namespace {
constexpr uint32_t kDigitTable = 0xBFC1E4C0u;     // image data: the characters of the digit values 0-15
constexpr uint32_t kPercentText = 0xBFC09F00u;    // the character of %% and of a lone percent sign
constexpr uint32_t kHexZeroText = 0xBFC09F1Cu;    // the character of %x of 0
constexpr uint32_t kFillText = 0xBFC09F84u;       // the fill character of %s
constexpr uint32_t kSignText = 0xBFC09F88u;       // the sign of a negative %d
constexpr uint32_t kPointerPrefix = 0xBFC09F8Cu;  // the two characters before %p's digits
constexpr uint32_t kUnknownText = 0xBFC09F90u;    // 22 bytes before an unknown conversion character
constexpr uint32_t kUnknownClose = 0xBFC09FA8u;   // the character after it

constexpr hw::Frame kPrintFrame{
    104, {{ra, 100}, {s7, 96}, {s6, 92}, {s5, 88}, {s4, 84}, {s3, 80}, {s2, 76}, {s1, 72}, {s0, 68}}};
constexpr uint32_t kDigitsEnd = 48, kCharCell = 52, kArgPointer = 56, kHomeA1 = 108;

// The next argument word into `to`; the pointer in the frame moves on.
void take_argument(CPUState* ctx, uint32_t to) {
  uint32_t* const r = ctx->gpr;
  r[v0] = hw_lw(ctx, r[sp] + kArgPointer, v0);
  r[to] = hw_lw(ctx, r[v0], to);
  hw_sw(ctx, r[sp] + kArgPointer, r[v0] + 4);
  hw_cycles(ctx, 3);  // est: a no-op, the step, the store
}
}  // namespace

// a0 = the format (0: nothing is written); no result.
HW_BIOS_ROM(1FC091EC, kBiosCodeEnd, HW_NO_RESULT,
            hw_call(kDebugPutCount).with_args(2), hw_call(kDebugPutCount).with_args(2),
            hw_call(kDebugPutCharAt).with_args(1), hw_call(kDebugPutCharAt).with_args(1),
            hw_call(kDebugPutCharAt).with_args(1), hw_call(kDebugPutCharAt).with_args(1),
            hw_call(kDebugPutCharAt).with_args(1), hw_call(kDebugPutCharAt).with_args(1),
            hw_call(kDebugPutCount).with_args(2), hw_call(kDebugPutCharAt).with_args(1),
            hw_call(kDebugPutCharAt).with_args(1), hw_call(kDebugPutCount).with_args(2),
            hw_call(kDebugPutCharAt).with_args(1), hw_call(kDebugPutCharAt).with_args(1),
            hw_call(kDebugPutCharAt).with_args(1), hw_call(kDebugPutCount).with_args(2),
            hw_call(kDebugPutCount).with_args(2),
            hw_entry(0xBFC09224u), hw_entry(0xBFC0923Cu), hw_entry(0xBFC09240u), hw_entry(0xBFC09250u),
            hw_entry(0xBFC09260u), hw_entry(0xBFC09268u), hw_entry(0xBFC09270u), hw_entry(0xBFC09274u),
            hw_entry(0xBFC09290u), hw_entry(0xBFC0929Cu), hw_entry(0xBFC092A4u), hw_entry(0xBFC092ACu),
            hw_entry(0xBFC092B4u), hw_entry(0xBFC092BCu), hw_entry(0xBFC092C0u), hw_entry(0xBFC092CCu),
            hw_entry(0xBFC092D4u), hw_entry(0xBFC092E0u), hw_entry(0xBFC092F8u), hw_entry(0xBFC09304u),
            hw_entry(0xBFC09310u), hw_entry(0xBFC09328u), hw_entry(0xBFC09334u), hw_entry(0xBFC09338u),
            hw_entry(0xBFC09348u), hw_entry(0xBFC0935Cu), hw_entry(0xBFC09368u), hw_entry(0xBFC09370u),
            hw_entry(0xBFC09374u), hw_entry(0xBFC0939Cu), hw_entry(0xBFC093B0u), hw_entry(0xBFC093B8u),
            hw_entry(0xBFC093C0u), hw_entry(0xBFC093CCu), hw_entry(0xBFC093D4u), hw_entry(0xBFC093DCu),
            hw_entry(0xBFC093E4u), hw_entry(0xBFC09400u), hw_entry(0xBFC09408u), hw_entry(0xBFC09414u),
            hw_entry(0xBFC0941Cu), hw_entry(0xBFC09424u), hw_entry(0xBFC09430u), hw_entry(0xBFC09454u),
            hw_entry(0xBFC09464u), hw_entry(0xBFC09470u), hw_entry(0xBFC09474u), hw_entry(0xBFC09480u),
            hw_entry(0xBFC09488u), hw_entry(0xBFC09494u), hw_entry(0xBFC0949Cu), hw_entry(0xBFC094A4u),
            hw_entry(0xBFC094ACu), hw_entry(0xBFC094C8u), hw_entry(0xBFC094CCu), hw_entry(0xBFC094E0u),
            hw_entry(0xBFC094E8u), hw_entry(0xBFC094F4u), hw_entry(0xBFC09508u), hw_entry(0xBFC09510u),
            hw_entry(0xBFC09518u), hw_entry(0xBFC09520u), hw_entry(0xBFC09528u), hw_entry(0xBFC09530u),
            hw_entry(0xBFC09538u), hw_entry(0xBFC09560u), hw_entry(0xBFC0956Cu), hw_entry(0xBFC0957Cu),
            hw_entry(0xBFC09584u), hw_entry(0xBFC0958Cu), hw_entry(0xBFC09594u), hw_entry(0xBFC095C0u),
            hw_entry(0xBFC095C8u), hw_entry(0xBFC095D0u), hw_entry(0xBFC095D8u), hw_entry(0xBFC095E8u),
            hw_entry(0xBFC095F0u))
HW_BODY(VedoDAZU_func_1FC091EC) {
  HW_BEGIN(VedoDAZU_func_1FC091EC);
  hw_frame_open(ctx, kPrintFrame);
  hw_sw(ctx, r[sp] + kHomeA1, r[a1]);
  hw_sw(ctx, r[sp] + kHomeA1 + 4, r[a2]);
  hw_sw(ctx, r[sp] + kHomeA1 + 8, r[a3]);
  hw_cycles(ctx, 5);  // est: the three home stores, the null test and its slot
  if (r[a0] == 0) {
    HW_LOOP_SAFE_POINT();
    goto epilogue;
  }
  HW_ENTRY_AT(0xBFC09224u);
  r[v0] = r[sp] + kHomeA1;  // the caller's sp+4, a1's home: the first argument
  hw_sw(ctx, r[sp] + kArgPointer, r[v0]);
  r[s1] = r[a0];
  r[s0] = r[a0];
  hw_cycles(ctx, 4);  // est: the pointer, its store, run start and scan position

  HW_ENTRY_AT(0xBFC0923Cu);
scan:
  r[v0] = hw_lb(ctx, r[s0], v0);
  hw_cycles(ctx, 3);  // est: a no-op, the end test and its slot
  if (r[v0] == 0) {
    HW_LOOP_SAFE_POINT();
    goto end_of_format;
  }
  HW_ENTRY_AT(0xBFC09240u);
  hw_cycles(ctx, 3);  // est: the percent sign, the compare and its slot
  if (r[v0] != 37) {
    r[s0] += 1;
    hw_cycles(ctx, 2);  // est: the step, the jump back
    HW_LOOP_SAFE_POINT();
    goto scan;
  }
  HW_ENTRY_AT(0xBFC09250u);  // the pending run, also when it is empty
  r[a0] = r[s1];
  r[a1] = r[s0] - r[s1];
  hw_cycles(ctx, 3);  // est: the start, the count, the call
  HW_CALL(0, kDebugPutCount);
  HW_ENTRY_AT(0xBFC09260u);
  r[s2] = 0;
  r[s0] += 1;
  hw_cycles(ctx, 2);  // est: the width cleared, the step past the percent sign

  HW_ENTRY_AT(0xBFC09268u);  // decimal digits, a leading 0 among them
width:
  r[v0] = hw_lbu(ctx, r[s0], v0);
  r[v0] = (r[v0] - 48) & 0xFFu;
  hw_cycles(ctx, 5);  // est: a no-op, the offset, the byte, the range test, its branch
  if (r[v0] >= 10) {
    HW_LOOP_SAFE_POINT();
    goto conversion;
  }
  HW_ENTRY_AT(0xBFC09270u);
  r[s2] = r[s2] * 10 + r[v0];
  hw_cycles(ctx, 3);  // est: the product by shifts and adds
  HW_ENTRY_AT(0xBFC09274u);
  r[s0] += 1;
  hw_cycles(ctx, 2);  // est: the step, the jump back
  HW_LOOP_SAFE_POINT();
  goto width;

  HW_ENTRY_AT(0xBFC09290u);
conversion:
  r[v0] = hw_lb(ctx, r[s0], v0);
  hw_cycles(ctx, 3);  // est: a no-op, the end test and its slot
  if (r[v0] == 0) {
    HW_LOOP_SAFE_POINT();
    goto lone_percent;
  }
  HW_ENTRY_AT(0xBFC0929Cu);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its slot
  if (r[v0] == 37) {
    HW_LOOP_SAFE_POINT();
    goto percent;
  }
  HW_ENTRY_AT(0xBFC092A4u);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its slot
  if (r[v0] == 99) {
    HW_LOOP_SAFE_POINT();
    goto character;
  }
  HW_ENTRY_AT(0xBFC092ACu);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its slot
  if (r[v0] == 100) {
    HW_LOOP_SAFE_POINT();
    goto signed_decimal;
  }
  HW_ENTRY_AT(0xBFC092B4u);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its slot
  if (r[v0] == 105) {
    HW_LOOP_SAFE_POINT();
    goto signed_decimal;
  }
  HW_ENTRY_AT(0xBFC092BCu);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its slot
  if (r[v0] == 117) {
    HW_LOOP_SAFE_POINT();
    goto unsigned_decimal;
  }
  HW_ENTRY_AT(0xBFC092C0u);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its slot
  if (r[v0] == 120) {
    HW_LOOP_SAFE_POINT();
    goto hexadecimal;
  }
  HW_ENTRY_AT(0xBFC092CCu);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its slot
  if (r[v0] == 112) {
    HW_LOOP_SAFE_POINT();
    goto pointer;
  }
  HW_ENTRY_AT(0xBFC092D4u);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its slot
  if (r[v0] == 115) {
    HW_LOOP_SAFE_POINT();
    goto string;
  }

  HW_ENTRY_AT(0xBFC092E0u);  // reported; no argument is taken
  r[a0] = kUnknownText;
  r[a1] = 22;
  hw_cycles(ctx, 4);  // est: the text in two, the count, the call
  HW_CALL(1, kDebugPutCount);
  HW_ENTRY_AT(0xBFC092F8u);
  r[a0] = r[s0];
  hw_cycles(ctx, 2);  // est: the call, the address in its slot
  HW_CALL(2, kDebugPutCharAt);
  HW_ENTRY_AT(0xBFC09304u);
  r[a0] = kUnknownClose;
  hw_cycles(ctx, 3);  // est: the text in two, the call
  HW_CALL(3, kDebugPutCharAt);
  HW_ENTRY_AT(0xBFC09310u);
  hw_cycles(ctx, 2);  // est: the jump to the next run and its slot
  HW_LOOP_SAFE_POINT();
  goto next;

  HW_ENTRY_AT(0xBFC09328u);  // the format ends after the percent sign (and any digits)
lone_percent:
  r[a0] = kPercentText;
  hw_cycles(ctx, 3);  // est: the text in two, the call
  HW_CALL(4, kDebugPutCharAt);
  HW_ENTRY_AT(0xBFC09334u);
  hw_cycles(ctx, 2);  // est: the jump to the return and its slot
  HW_LOOP_SAFE_POINT();
  goto epilogue;

  HW_ENTRY_AT(0xBFC09338u);
percent:
  r[a0] = kPercentText;
  hw_cycles(ctx, 3);  // est: the text in two, the call
  HW_CALL(5, kDebugPutCharAt);
  HW_ENTRY_AT(0xBFC09348u);
  hw_cycles(ctx, 2);  // est: the jump to the next run and its slot
  HW_LOOP_SAFE_POINT();
  goto next;

  HW_ENTRY_AT(0xBFC0935Cu);
character:
  take_argument(ctx, v1);
  HW_ENTRY_AT(0xBFC09368u);
  hw_sb(ctx, r[sp] + kCharCell, r[v1]);
  r[a0] = r[sp] + kCharCell;
  hw_cycles(ctx, 3);  // est: the store, the cell's address, the call
  HW_CALL(6, kDebugPutCharAt);
  HW_ENTRY_AT(0xBFC09370u);
  hw_cycles(ctx, 2);  // est: the jump to the next run and its slot
  HW_LOOP_SAFE_POINT();
  goto next;

  HW_ENTRY_AT(0xBFC09374u);
signed_decimal:
  take_argument(ctx, s3);
  hw_cycles(ctx, 2);  // est: the sign test and its slot
  if (static_cast<int32_t>(r[s3]) >= 0) {
    HW_LOOP_SAFE_POINT();
    goto decimal;
  }
  HW_ENTRY_AT(0xBFC0939Cu);
  r[a0] = kSignText;
  hw_cycles(ctx, 3);  // est: the text in two, the call
  HW_CALL(7, kDebugPutCharAt);
  HW_ENTRY_AT(0xBFC093B0u);
  r[s3] = 0 - r[s3];
  hw_cycles(ctx, 2);  // est: the negation, the jump
  HW_LOOP_SAFE_POINT();
  goto decimal;
  HW_ENTRY_AT(0xBFC093B8u);
unsigned_decimal:
  take_argument(ctx, s3);
  HW_ENTRY_AT(0xBFC093C0u);
  hw_cycles(ctx, 1);  // est: a no-op

  HW_ENTRY_AT(0xBFC093CCu);  // digits downward from the zero at +48
decimal:
  hw_sb(ctx, r[sp] + kDigitsEnd, 0);
  r[s4] = r[sp] + kDigitsEnd;
  hw_cycles(ctx, 2);  // est: the zero's store, the pointer
  HW_ENTRY_AT(0xBFC093D4u);
decimal_digit:
  r[s4] -= 1;
  hw_divu(ctx, r[s3], 10);
  r[v0] = hw_mfhi(ctx);
  r[v0] = hw_lbu(ctx, kDigitTable + r[v0], v0);
  hw_sb(ctx, r[s4], r[v0]);
  hw_cycles(ctx, 7);  // est: the step, the divide's zero check, the table in two, the store, the compare, its branch
  if (r[s3] < 10) {
    HW_LOOP_SAFE_POINT();
    goto decimal_count;
  }
  HW_ENTRY_AT(0xBFC093DCu);
  r[s3] = hw_mflo(ctx);
  hw_cycles(ctx, 2);  // est: the quotient, the jump back
  HW_LOOP_SAFE_POINT();
  goto decimal_digit;
  HW_ENTRY_AT(0xBFC093E4u);
decimal_count:
  r[a1] = 0;
  hw_cycles(ctx, 1);  // est: the count cleared
  HW_ENTRY_AT(0xBFC09400u);
decimal_count_loop:
  r[v0] = hw_lb(ctx, r[s4] + r[a1], v0);
  hw_cycles(ctx, 4);  // est: the address, a no-op, the end test and its slot
  if (r[v0] == 0) {
    HW_LOOP_SAFE_POINT();
    goto decimal_write;
  }
  HW_ENTRY_AT(0xBFC09408u);
  r[a1] += 1;
  hw_cycles(ctx, 2);  // est: the count, the jump back
  HW_LOOP_SAFE_POINT();
  goto decimal_count_loop;
  HW_ENTRY_AT(0xBFC09414u);
decimal_write:
  r[a0] = r[s4];
  hw_cycles(ctx, 2);  // est: the call, the address in its slot
  HW_CALL(8, kDebugPutCount);
  HW_ENTRY_AT(0xBFC0941Cu);
  hw_cycles(ctx, 2);  // est: the jump to the next run and its slot
  HW_LOOP_SAFE_POINT();
  goto next;

  HW_ENTRY_AT(0xBFC09424u);  // no leading zeros
hexadecimal:
  take_argument(ctx, s3);
  HW_ENTRY_AT(0xBFC09430u);
  r[s5] = 0;
  r[s4] = 28;
  hw_cycles(ctx, 2);  // est: the flag, the first shift
  HW_ENTRY_AT(0xBFC09454u);
hex_digit:
  r[v0] = r[s3] >> r[s4];
  hw_cycles(ctx, 4);  // est: the shift, the flag test and its slot, the value test
  if (r[s5] == 0 && r[v0] == 0) {
    HW_LOOP_SAFE_POINT();
    goto hex_step;
  }
  HW_ENTRY_AT(0xBFC09464u);
  r[a0] = kDigitTable + (r[v0] & 15u);
  r[s5] = 1;
  hw_cycles(ctx, 5);  // est: the digit, the table in two, the flag, the call
  HW_CALL(9, kDebugPutCharAt);
  HW_ENTRY_AT(0xBFC09470u);
hex_step:
  r[s4] -= 4;
  hw_cycles(ctx, 2);  // est: the step, the test
  if (static_cast<int32_t>(r[s4]) >= 0) {
    HW_LOOP_SAFE_POINT();
    goto hex_digit;
  }
  HW_ENTRY_AT(0xBFC09474u);
  hw_cycles(ctx, 2);  // est: the flag test and its slot
  if (r[s5] != 0) {
    HW_LOOP_SAFE_POINT();
    goto next;
  }
  HW_ENTRY_AT(0xBFC09480u);
  r[a0] = kHexZeroText;
  hw_cycles(ctx, 3);  // est: the text in two, the call
  HW_CALL(10, kDebugPutCharAt);
  HW_ENTRY_AT(0xBFC09488u);
  hw_cycles(ctx, 2);  // est: the jump to the next run and its slot
  HW_LOOP_SAFE_POINT();
  goto next;

  HW_ENTRY_AT(0xBFC09494u);  // the prefix, then always eight digits
pointer:
  take_argument(ctx, s3);
  HW_ENTRY_AT(0xBFC0949Cu);
  r[a0] = kPointerPrefix;
  r[a1] = 2;
  hw_cycles(ctx, 4);  // est: the text in two, the count, the call
  HW_CALL(11, kDebugPutCount);
  HW_ENTRY_AT(0xBFC094A4u);
  r[s4] = 28;
  hw_cycles(ctx, 1);  // est: the first shift
  HW_ENTRY_AT(0xBFC094ACu);
pointer_digit:
  r[a0] = kDigitTable + ((r[s3] >> r[s4]) & 15u);
  hw_cycles(ctx, 5);  // est: the shift, the digit, the table in two, the call
  HW_CALL(12, kDebugPutCharAt);
  HW_ENTRY_AT(0xBFC094C8u);
  r[s4] -= 4;
  hw_cycles(ctx, 2);  // est: the step, the test
  if (static_cast<int32_t>(r[s4]) >= 0) {
    HW_LOOP_SAFE_POINT();
    goto pointer_digit;
  }
  HW_ENTRY_AT(0xBFC094CCu);
  hw_cycles(ctx, 2);  // est: the jump to the next run and its slot
  HW_LOOP_SAFE_POINT();
  goto next;

  HW_ENTRY_AT(0xBFC094E0u);
string:
  take_argument(ctx, s3);
  r[s7] = 0;
  hw_cycles(ctx, 3);  // est: the length cleared, the null test and its slot
  if (r[s3] != 0) {
    HW_LOOP_SAFE_POINT();
    goto string_length;
  }
  HW_ENTRY_AT(0xBFC094E8u);  // a null string: the fill, width times
null_fill:
  hw_cycles(ctx, 2);  // est: the signed compare, its branch
  if (static_cast<int32_t>(r[s7]) >= static_cast<int32_t>(r[s2])) {
    HW_LOOP_SAFE_POINT();
    goto next;
  }
  HW_ENTRY_AT(0xBFC094F4u);
  r[a0] = kFillText;
  hw_cycles(ctx, 3);  // est: the text in two, the call
  HW_CALL(13, kDebugPutCharAt);
  HW_ENTRY_AT(0xBFC09508u);
  r[s7] += 1;
  hw_cycles(ctx, 2);  // est: the count, the jump back
  HW_LOOP_SAFE_POINT();
  goto null_fill;
  HW_ENTRY_AT(0xBFC09510u);
string_length:
  r[v0] = hw_lb(ctx, r[s3] + r[s7], v0);
  hw_cycles(ctx, 4);  // est: the address, a no-op, the end test and its slot
  if (r[v0] == 0) {
    HW_LOOP_SAFE_POINT();
    goto string_pad;
  }
  HW_ENTRY_AT(0xBFC09518u);
  r[s7] += 1;
  hw_cycles(ctx, 2);  // est: the count, the jump back
  HW_LOOP_SAFE_POINT();
  goto string_length;
  HW_ENTRY_AT(0xBFC09520u);  // the fill before the string up to the width
string_pad:
  hw_cycles(ctx, 2);  // est: the signed compare, its branch
  if (static_cast<int32_t>(r[s7]) >= static_cast<int32_t>(r[s2])) {
    HW_LOOP_SAFE_POINT();
    goto string_count;
  }
  HW_ENTRY_AT(0xBFC09528u);
  r[a0] = kFillText;
  hw_cycles(ctx, 3);  // est: the text in two, the call
  HW_CALL(14, kDebugPutCharAt);
  HW_ENTRY_AT(0xBFC09530u);
  r[s7] += 1;
  hw_cycles(ctx, 2);  // est: the count, the jump back
  HW_LOOP_SAFE_POINT();
  goto string_pad;
  HW_ENTRY_AT(0xBFC09538u);  // the string counted again
string_count:
  r[a1] = 0;
  hw_cycles(ctx, 1);  // est: the count cleared
  HW_ENTRY_AT(0xBFC09560u);
string_count_loop:
  r[v0] = hw_lb(ctx, r[s3] + r[a1], v0);
  hw_cycles(ctx, 4);  // est: the address, a no-op, the end test and its slot
  if (r[v0] == 0) {
    HW_LOOP_SAFE_POINT();
    goto string_write;
  }
  HW_ENTRY_AT(0xBFC0956Cu);
  r[a1] += 1;
  hw_cycles(ctx, 2);  // est: the count, the jump back
  HW_LOOP_SAFE_POINT();
  goto string_count_loop;
  HW_ENTRY_AT(0xBFC0957Cu);
string_write:
  r[a0] = r[s3];
  hw_cycles(ctx, 2);  // est: the call, the address in its slot
  HW_CALL(15, kDebugPutCount);
  HW_ENTRY_AT(0xBFC09584u);
  hw_cycles(ctx, 1);  // est: a no-op

  HW_ENTRY_AT(0xBFC0958Cu);  // the next run starts after the conversion character
next:
  r[s1] = r[s0] + 1;
  r[s0] = r[s1];
  hw_cycles(ctx, 3);  // est: the run start, the position, the jump back
  HW_LOOP_SAFE_POINT();
  goto scan;

  HW_ENTRY_AT(0xBFC09594u);  // the pending run, unless it is empty
end_of_format:
  r[v0] = hw_lb(ctx, r[s1], v0);
  hw_cycles(ctx, 3);  // est: a no-op, the test and its slot
  if (r[v0] == 0) {
    HW_LOOP_SAFE_POINT();
    goto epilogue;
  }
  HW_ENTRY_AT(0xBFC095C0u);
  r[a1] = 0;
  hw_cycles(ctx, 1);  // est: the count cleared
  HW_ENTRY_AT(0xBFC095C8u);
final_count_loop:
  r[v0] = hw_lb(ctx, r[s1] + r[a1], v0);
  hw_cycles(ctx, 4);  // est: the address, a no-op, the end test and its slot
  if (r[v0] == 0) {
    HW_LOOP_SAFE_POINT();
    goto final_write;
  }
  HW_ENTRY_AT(0xBFC095D0u);
  r[a1] += 1;
  hw_cycles(ctx, 2);  // est: the count, the jump back
  HW_LOOP_SAFE_POINT();
  goto final_count_loop;
  HW_ENTRY_AT(0xBFC095D8u);
final_write:
  r[a0] = r[s1];
  hw_cycles(ctx, 2);  // est: the call, the address in its slot
  HW_CALL(16, kDebugPutCount);
  HW_ENTRY_AT(0xBFC095E8u);
  hw_cycles(ctx, 1);  // est: a no-op

  HW_ENTRY_AT(0xBFC095F0u);
epilogue:
  hw_frame_close(ctx, kPrintFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_library_debug_print)
