// The library's small routines beside the string routines: a routine that
// returns 0, absolute value, the decimal conversion over the string-to-number
// routine (the value through a pointer, the end position as the result), the
// random-number generator and its seed, the count-down call loop and the
// bisection search over caller routines, and the system information query,
// which jumps through the image's table to one of nine constant routines.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each block between the resume points (est:), loads timed by
// their helpers, the random multiply through MULT with its latency.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_library_numbers_and_searches)

namespace {
constexpr uint32_t kStateBase = 0x00010000u;      // the random state word is formed from it
constexpr uint32_t kStateOffset = 0xFFFF8548u;    // -31416
constexpr uint32_t kInfoTable = 0xBFC0A2DCu;      // image data: 15 case routine addresses
constexpr uint32_t kInfoCases = 15;
constexpr hw::Frame kDecimalFrame{32, {{s0, 24}, {ra, 28}}};
constexpr uint32_t kDecimalEnd = 16;  // the end position word in that frame
constexpr hw::Frame kLoopFrame{24, {{ra, 20}}};
constexpr hw::Frame kSearchFrame{40, {{s0, 24}, {s1, 28}, {s2, 32}, {ra, 36}}};
constexpr uint32_t kSearchElement = 16;  // the probed element's address in that frame
}  // namespace

// The routines that only return a constant: the return with the value in
// its delay slot.
#define LIB_RETURN_CONSTANT(HEX, END, VALUE)                       \
  HW_BIOS_ROM(HEX, END, HW_LEAF)                                    \
  HW_BODY(VedoDAZU_func_##HEX) {                                    \
    HW_BEGIN(VedoDAZU_func_##HEX);                                  \
    r[v0] = (VALUE);                                                \
    hw_cycles(ctx, 2); /* est: the return, the value in its slot */ \
    HW_RETURN();                                                    \
    HW_END();                                                       \
  }

LIB_RETURN_CONSTANT(1FC05E6C, kLibDigitValue, 0)

// Absolute value: (a0 XOR s) - s with s the sign spread; a0 keeps the XOR.
HW_BIOS_ROM(1FC05EC4, kLibDecimalConversion, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC05EC4) {
  HW_BEGIN(VedoDAZU_func_1FC05EC4);
  r[v0] = static_cast<uint32_t>(static_cast<int32_t>(r[a0]) >> 31);
  r[a0] ^= r[v0];
  r[v0] = r[a0] - r[v0];
  hw_cycles(ctx, 4);  // est: the shift, the xor, the return, the subtraction in its slot
  HW_RETURN();
  HW_END();
}

// Decimal conversion: a0 text, a1 where the value goes; the end position the
// conversion reports.
HW_BIOS_ROM(1FC05ED4, kLibFirstInSet, HW_NO_FLAGS, hw_call(kParseNumber).returns_to(0xBFC05EF0u).with_args(3))
HW_BODY(VedoDAZU_func_1FC05ED4) {
  HW_BEGIN(VedoDAZU_func_1FC05ED4);
  hw_frame_open(ctx, kDecimalFrame);
  r[s0] = r[a1];
  r[a1] = r[sp] + kDecimalEnd;
  r[a2] = 10;  // in the call's delay slot
  hw_cycles(ctx, 4);  // est: the pointer kept, the end word's address, the call, the base in its slot
  HW_CALL(0, kParseNumber);
  hw_sw(ctx, r[s0], r[v0]);
  r[v0] = hw_lw(ctx, r[sp] + kDecimalEnd, v0);
  hw_frame_close(ctx, kDecimalFrame);
  hw_cycles(ctx, 2);  // est: the value's store, the return
  HW_RETURN();
  HW_END();
}

// Random number: state := state x 1103515245 + 12345; bits 16-30 of it.
HW_BIOS_ROM(1FC060E4, kLibRandomSeed, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC060E4) {
  HW_BEGIN(VedoDAZU_func_1FC060E4);
  r[v1] = kStateBase;
  r[a0] = hw_lw(ctx, r[v1] + kStateOffset, a0);
  r[v0] = 0x41C60000u;
  r[v0] += 0x4E6Du;
  hw_cycles(ctx, 3);  // est: the base, the multiplier in two
  hw_mult(ctx, r[a0], r[v0]);
  r[v0] = hw_mflo(ctx) + 0x3039u;
  hw_sw(ctx, r[v1] + kStateOffset, r[v0]);
  r[v0] = (r[v0] >> 16) & 0x7FFFu;
  hw_cycles(ctx, 7);  // est: the multiply, its read, the increment, the store, the shift, the return, the mask in its slot
  HW_RETURN();
  HW_END();
}

// Random seed: the state := a0; v0 keeps the base.
HW_BIOS_ROM(1FC06110, kLibCountDownCalls, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC06110) {
  HW_BEGIN(VedoDAZU_func_1FC06110);
  r[v0] = kStateBase;
  hw_sw(ctx, r[v0] + kStateOffset, r[a0]);
  hw_cycles(ctx, 3);  // est: the base, the return, the store in its slot
  HW_RETURN();
  HW_END();
}

// Count-down call loop: a0, a1 passed on, a2 count n, a3 to the first call,
// the routine in the fifth argument word. Calls it with a2 = n-1 down to 0
// until one returns 0 (result a1), else 0. a0-a2 live in the caller's
// argument words across each call.
HW_BIOS_ROM(1FC0611C, kLibBisectionSearch, HW_NO_FLAGS,
            hw_label(0xBFC06124u), hw_label(0xBFC06130u), hw_label(0xBFC06138u),
            hw_call_reg().returns_to(0xBFC06150u), hw_label(0xBFC06164u), hw_label(0xBFC0616Cu),
            hw_label(0xBFC06170u))
HW_BODY(VedoDAZU_func_1FC0611C) {
  HW_BEGIN(VedoDAZU_func_1FC0611C);
  r[v0] = 0;  // in the branch's delay slot
  hw_cycles(ctx, 2);  // est: the count test, the 0 in its slot
  if (static_cast<int32_t>(r[a2]) <= 0) {
    r[a1] = 0;
    hw_cycles(ctx, 2);  // est: the return, the clearing in its slot
    HW_RETURN();
  }
  HW_LABEL_AT(0xBFC06124u);
  hw_frame_open(ctx, kLoopFrame);
  HW_LABEL_AT(0xBFC06130u);
  r[v0] = hw_lw(ctx, r[sp] + 40u, v0);  // the fifth argument: reloaded every pass
  r[a2] -= 1;
  hw_cycles(ctx, 1);  // est: the count's step
  HW_LABEL_AT(0xBFC06138u);
  hw_sw(ctx, r[sp] + 32u, r[a2]);
  hw_sw(ctx, r[sp] + 28u, r[a1]);
  hw_sw(ctx, r[sp] + 24u, r[a0]);
  hw_cycles(ctx, 5);  // est: the three stores, the call, a no-op
  HW_CALL_REG(3, r[v0]);
  r[a0] = hw_lw(ctx, r[sp] + 24u, a0);
  r[a1] = hw_lw(ctx, r[sp] + 28u, a1);
  r[a2] = hw_lw(ctx, r[sp] + 32u, a2);
  hw_cycles(ctx, 2);  // est: the result test and its slot
  if (r[v0] == 0) HW_GOTO_AT(0xBFC06170u);  // found: the result is a1
  HW_LABEL_AT(0xBFC06164u);
  hw_cycles(ctx, 2);  // est: the count test and its slot
  if (static_cast<int32_t>(r[a2]) > 0) HW_GOTO_AT(0xBFC06130u);
  HW_LABEL_AT(0xBFC0616Cu);
  r[a1] = 0;
  hw_cycles(ctx, 1);  // est: no result
  HW_LABEL_AT(0xBFC06170u);
  r[v0] = r[a1];
  hw_frame_close(ctx, kLoopFrame);
  hw_cycles(ctx, 2);  // est: the result, the return
  HW_RETURN();
  HW_END();
}

// Bisection search: a0 key, a1 array, a2 count n, a3 element size, the
// comparison in the fifth argument word (element first, key second). The
// probe is half the remaining width counted from the array's start, as the
// guest has it; low and high as the guest moves them.
HW_BIOS_ROM(1FC06180, kLibSystemInfo, HW_NO_FLAGS,
            hw_label(0xBFC061A0u), hw_label(0xBFC061ACu), hw_label(0xBFC061B0u), hw_label(0xBFC061CCu),
            hw_call_reg().returns_to(0xBFC061F4u), hw_label(0xBFC06200u), hw_label(0xBFC06210u),
            hw_label(0xBFC06218u))
HW_BODY(VedoDAZU_func_1FC06180) {
  HW_BEGIN(VedoDAZU_func_1FC06180);
  hw_frame_open(ctx, kSearchFrame);
  hw_sw(ctx, r[sp] + 40u, r[a0]);
  r[s2] = r[a1];
  r[s1] = 0;
  hw_cycles(ctx, 3);  // est: the key's store, base and low
  HW_LABEL_AT(0xBFC061A0u);
  r[v0] = static_cast<int32_t>(r[s1]) < static_cast<int32_t>(r[a2]) ? 1u : 0u;
  hw_cycles(ctx, 3);  // est: the signed compare, the branch and its slot
  if (r[v0] == 0) HW_GOTO_AT(0xBFC06210u);
  HW_LABEL_AT(0xBFC061ACu);
  r[s0] = static_cast<uint32_t>(static_cast<int32_t>(r[a2] - r[s1]) >> 1);
  hw_cycles(ctx, 1);  // est: the width
  HW_LABEL_AT(0xBFC061B0u);
  hw_mult(ctx, r[s0], r[a3]);
  r[v1] = r[s2] + hw_mflo(ctx);
  hw_sw(ctx, r[sp] + 48u, r[a2]);
  hw_sw(ctx, r[sp] + 52u, r[a3]);
  hw_sw(ctx, r[sp] + kSearchElement, r[v1]);
  hw_cycles(ctx, 6);  // est: the half, the multiply and its read, the address, the three stores
  HW_LABEL_AT(0xBFC061CCu);
  r[v0] = hw_lw(ctx, r[sp] + 56u, v0);
  r[a1] = hw_lw(ctx, r[sp] + 40u, a1);
  r[a0] = r[v1];
  hw_cycles(ctx, 3);  // est: the element, the call, a no-op
  HW_CALL_REG(4, r[v0]);
  r[v1] = hw_lw(ctx, r[sp] + kSearchElement, v1);
  hw_cycles(ctx, 2);  // est: the result test and its slot
  if (r[v0] == 0) HW_GOTO_AT(0xBFC06218u);  // found: the result is the element
  HW_LABEL_AT(0xBFC06200u);
  r[a3] = hw_lw(ctx, r[sp] + 52u, a3);
  r[a2] = hw_lw(ctx, r[sp] + 48u, a2);
  hw_cycles(ctx, 2);  // est: the sign test and its slot
  if (static_cast<int32_t>(r[v0]) < 0) {
    r[a2] = r[s0] - 1;
  } else {
    r[s1] = r[s0] + 1;
  }
  hw_cycles(ctx, 3);  // est: the new bound, the jump back and its slot
  HW_GOTO_AT(0xBFC061A0u);
  HW_LABEL_AT(0xBFC06210u);
  r[v1] = 0;
  hw_cycles(ctx, 1);  // est: no result
  HW_LABEL_AT(0xBFC06218u);
  r[v0] = r[v1];
  hw_frame_close(ctx, kSearchFrame);
  hw_cycles(ctx, 2);  // est: the result, the return
  HW_RETURN();
  HW_END();
}

// System information query: a0 index; the case routine the image's table
// names returns straight to the caller, an index of 15 or more goes on in the
// 0 case. a0 becomes the index times 4 on every path.
HW_BIOS_ROM(1FC06220, kLibInfoDate, HW_LEAF, hw_label(0xBFC0622Cu))
HW_BODY(VedoDAZU_func_1FC06220) {
  HW_BEGIN(VedoDAZU_func_1FC06220);
  r[v0] = r[a0] < kInfoCases ? 1u : 0u;
  r[a0] <<= 2;  // in the branch's delay slot
  hw_cycles(ctx, 3);  // est: the bound, the branch, the scaling in its slot
  if (r[v0] == 0) HW_EXIT_TO(kLibInfoZero);
  HW_LABEL_AT(0xBFC0622Cu);
  r[v0] = hw_lw(ctx, kInfoTable + r[a0], v0);
  hw_cycles(ctx, 5);  // est: the table's halves, the add, a no-op, the jump and its slot
  HW_EXIT_TO(r[v0]);
  HW_END();
}

HW_BIOS_ROM(1FC06248, kLibInfoTableEnd, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC06248) {
  HW_BEGIN(VedoDAZU_func_1FC06248);
  r[v0] = 0x20260000u + 0x101u;
  hw_cycles(ctx, 3);  // est: the upper half, the return, the lower half in its slot
  HW_RETURN();
  HW_END();
}

// The address that follows the information table in the image.
HW_BIOS_ROM(1FC06254, kLibInfoProcessorId, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC06254) {
  HW_BEGIN(VedoDAZU_func_1FC06254);
  r[v0] = 0xBFC10000u - 23784u;
  hw_cycles(ctx, 3);  // est: the upper half, the return, the offset in its slot
  HW_RETURN();
  HW_END();
}

// The processor identification register (coprocessor 0 register 15).
HW_BIOS_ROM(1FC06260, kLibInfoZero, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC06260) {
  HW_BEGIN(VedoDAZU_func_1FC06260);
  r[v0] = ctx->cop0[15];
  hw_cycles(ctx, 4);  // est: the move from coprocessor 0, a no-op, the return and its slot
  HW_RETURN();
  HW_END();
}

// Also where the query goes on for an index of 15 or more.
LIB_RETURN_CONSTANT(1FC06270, kLibInfoRamKib, 0)

// The RAM size in KiB from the memory-size word.
HW_BIOS_ROM(1FC06278, kLibInfo1024, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC06278) {
  HW_BEGIN(VedoDAZU_func_1FC06278);
  r[v0] = hw_lw(ctx, kRamSizeMiB, v0);
  r[v0] <<= 10;
  hw_cycles(ctx, 3);  // est: a no-op, the return, the shift in its slot
  HW_RETURN();
  HW_END();
}

LIB_RETURN_CONSTANT(1FC06288, kLibInfo512, 1024)

LIB_RETURN_CONSTANT(1FC06290, kLibInfo1, 512)

LIB_RETURN_CONSTANT(1FC06298, kLibInfo3, 1)

LIB_RETURN_CONSTANT(1FC062A0, kSetMemorySize, 3)

#undef LIB_RETURN_CONSTANT

HW_PART_END(bios_library_numbers_and_searches)
