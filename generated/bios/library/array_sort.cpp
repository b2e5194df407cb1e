// Array sort: a Shell sort with the gaps 1, 4, 13, 40, ... of the element
// count, an insertion pass per gap whose pairs, one gap apart, go to the
// caller's comparison routine (lower element first) and are exchanged byte
// by byte while it answers above 0. Counts, offsets and addresses compare
// unsigned; products keep their low 32 bits.
//
// Frame (64 bytes): +16 and +20 the pair across the comparison call, +28..+56
// saved s0-s7, +60 ra. Registers: s0 the gap in bytes, s1 the element size,
// s2 the base, s3 the offset being inserted, s4 the pair's lower element, s5
// the array's length in bytes, s6 the comparison routine, s7 the 3 of the
// gap sequence; a1 the pair's upper element, t0-t2 the byte exchange.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each block between the resume points (est:), loads timed by
// their helpers, the products and quotients through MULTU and DIVU with
// their latency.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_library_array_sort)

namespace {
constexpr hw::Frame kSortFrame{
    64, {{s0, 28}, {s1, 32}, {s2, 36}, {s3, 40}, {s4, 44}, {s5, 48}, {s6, 52}, {s7, 56}, {ra, 60}}};
constexpr uint32_t kLower = 16, kUpper = 20;
}  // namespace

// a0 the first element, a1 the count, a2 the element size, a3 the
// comparison; 1 for a count below 2 (nothing done), else 0.
HW_BIOS_ROM(1FC08478, kBlockCopy, HW_NO_FLAGS,
            hw_label(0xBFC08484u), hw_label(0xBFC084B4u), hw_label(0xBFC084C4u), hw_label(0xBFC084C8u),
            hw_label(0xBFC084D4u), hw_label(0xBFC084E4u), hw_label(0xBFC084FCu), hw_label(0xBFC08504u),
            hw_label(0xBFC08530u), hw_label(0xBFC08540u), hw_label(0xBFC08558u), hw_label(0xBFC08564u),
            hw_label(0xBFC0856Cu), hw_label(0xBFC08570u), hw_label(0xBFC08580u), hw_label(0xBFC08584u),
            hw_label(0xBFC08590u), hw_label(0xBFC08598u), hw_label(0xBFC085B4u), hw_label(0xBFC085C0u),
            hw_label(0xBFC085C4u), hw_label(0xBFC085D0u), hw_call_reg().returns_to(0xBFC08550u))
HW_BODY(VedoDAZU_func_1FC08478) {
  HW_BEGIN(VedoDAZU_func_1FC08478);
  r[v0] = r[a1] < 2 ? 1u : 0u;
  hw_cycles(ctx, 3);  // est: the bound test, the branch and its slot
  if (r[v0] != 0) {
    hw_cycles(ctx, 2);  // est: the return and its delay slot
    HW_RETURN();
  }
  HW_LABEL_AT(0xBFC08484u);
  hw_frame_open(ctx, kSortFrame);
  r[s2] = r[a0];
  r[s1] = r[a2];
  r[s6] = r[a3];
  r[s7] = 3;
  hw_cycles(ctx, 4);  // est: base, size, routine and the 3 kept
  HW_LABEL_AT(0xBFC084B4u);
  hw_cycles(ctx, 2);  // est: the size test and its slot
  if (r[s1] == 0) HW_GOTO_AT(0xBFC085D0u);
  HW_LABEL_AT(0xBFC084C4u);
  hw_divu(ctx, r[a1] - 1, r[s7]);
  r[v1] = hw_mflo(ctx);
  r[v0] = 0;
  hw_cycles(ctx, 3);  // est: count less one, the divide's zero check, h cleared
  HW_LABEL_AT(0xBFC084C8u);
  hw_cycles(ctx, 2);  // est: the unsigned compare, its branch
  if (r[v0] < r[v1]) {
    r[v0] = (r[v0] << 1) + r[v0] + 1;
    hw_cycles(ctx, 4);  // est: the shift, two adds, the jump back
    HW_GOTO_AT(0xBFC084C8u);
  }
  HW_LABEL_AT(0xBFC084D4u);
  hw_multu(ctx, r[v0], r[s1]);
  r[s0] = hw_mflo(ctx);
  hw_multu(ctx, r[a1], r[s1]);
  r[s5] = hw_mflo(ctx);
  hw_cycles(ctx, 2);  // est: the two multiplies
  HW_LABEL_AT(0xBFC084E4u);  // one insertion pass per gap
  hw_cycles(ctx, 2);  // est: the gap test and its slot
  if (r[s0] == 0) HW_GOTO_AT(0xBFC08598u);
  HW_LABEL_AT(0xBFC084FCu);
  r[s3] = r[s0];
  hw_cycles(ctx, 1);  // est: the first offset
  HW_LABEL_AT(0xBFC08504u);
  r[v0] = r[s3] < r[s5] ? 1u : 0u;
  hw_cycles(ctx, 2);  // est: the unsigned compare, its branch
  if (r[v0] == 0) HW_GOTO_AT(0xBFC08590u);
  r[a1] = r[s2] + r[s3];
  hw_cycles(ctx, 1);  // est: the element's address
  HW_LABEL_AT(0xBFC08530u);
  r[v0] = r[a1] - r[s2] < r[s0] ? 1u : 0u;
  hw_cycles(ctx, 3);  // est: the offset, the unsigned compare, its branch
  if (r[v0] != 0) HW_GOTO_AT(0xBFC08584u);
  HW_LABEL_AT(0xBFC08540u);
  r[s4] = r[a1] - r[s0];
  hw_sw(ctx, r[sp] + kLower, r[s4]);
  hw_sw(ctx, r[sp] + kUpper, r[a1]);
  r[a0] = r[s4];
  hw_cycles(ctx, 5);  // est: the lower element, the two stores, the call, the argument in its slot
  HW_CALL_REG(22, r[s6]);
  r[s4] = hw_lw(ctx, r[sp] + kLower, s4);
  r[a1] = hw_lw(ctx, r[sp] + kUpper, a1);
  hw_cycles(ctx, 2);  // est: the sign test, its branch
  if (static_cast<int32_t>(r[v0]) <= 0) HW_GOTO_AT(0xBFC08584u);
  HW_LABEL_AT(0xBFC08558u);
  r[t0] = 0;
  hw_cycles(ctx, 1);  // est: the byte index
  HW_LABEL_AT(0xBFC08564u);
  hw_cycles(ctx, 2);  // est: the size test and its slot
  if (r[t0] == r[s1]) HW_GOTO_AT(0xBFC08580u);
  HW_LABEL_AT(0xBFC0856Cu);
  r[t1] = hw_lbu(ctx, r[s4] + r[t0], t1);
  hw_cycles(ctx, 1);  // est: the address
  HW_LABEL_AT(0xBFC08570u);
  r[t2] = hw_lbu(ctx, r[a1] + r[t0], t2);
  hw_sb(ctx, r[s4] + r[t0], r[t2]);
  hw_sb(ctx, r[a1] + r[t0], r[t1]);
  r[t0] += 1;
  hw_cycles(ctx, 6);  // est: the address, the two stores, the step, the jump back and its slot
  HW_GOTO_AT(0xBFC08564u);
  HW_LABEL_AT(0xBFC08580u);
  r[a1] = r[s4];
  hw_cycles(ctx, 2);  // est: the pair moves down, the jump back
  HW_GOTO_AT(0xBFC08530u);
  HW_LABEL_AT(0xBFC08584u);
  r[s3] += r[s1];
  hw_cycles(ctx, 2);  // est: the step, the jump back
  HW_GOTO_AT(0xBFC08504u);
  HW_LABEL_AT(0xBFC08590u);
  hw_divu(ctx, r[s0] - r[s1], r[s7]);
  r[s0] = hw_mflo(ctx);
  hw_cycles(ctx, 3);  // est: the difference, the divide's zero check, the jump back
  HW_GOTO_AT(0xBFC084E4u);

  HW_LABEL_AT(0xBFC08598u);
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: the result
  HW_LABEL_AT(0xBFC085B4u);
  r[s0] = hw_lw(ctx, r[sp] + 28, s0);
  r[s1] = hw_lw(ctx, r[sp] + 32, s1);
  r[s2] = hw_lw(ctx, r[sp] + 36, s2);
  r[s3] = hw_lw(ctx, r[sp] + 40, s3);
  HW_LABEL_AT(0xBFC085C0u);
  r[s4] = hw_lw(ctx, r[sp] + 44, s4);
  r[s5] = hw_lw(ctx, r[sp] + 48, s5);
  r[s6] = hw_lw(ctx, r[sp] + 52, s6);
  r[s7] = hw_lw(ctx, r[sp] + 56, s7);
  r[ra] = hw_lw(ctx, r[sp] + 60, ra);
  HW_LABEL_AT(0xBFC085C4u);
  r[sp] += 64;
  hw_cycles(ctx, 2);  // est: the return, the frame's release in its slot
  HW_RETURN();
  HW_LABEL_AT(0xBFC085D0u);  // a size of 0: nothing to sort
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the result, the jump to the restore
  HW_GOTO_AT(0xBFC085B4u);
  HW_END();
}

HW_PART_END(bios_library_array_sort)
