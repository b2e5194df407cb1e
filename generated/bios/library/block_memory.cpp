// Block memory routines: the forward copy, the overlap-safe move, the
// comparison (-1, 0 or 1 by the first unsigned byte that differs) and the
// fill. One byte per step, byte loads and stores only, no argument checked:
// counts are unsigned and callers keep them to the blocks.
//
// The registers each leaves besides v0 are the guest's by-products of its
// loops (the copy: v1 the count, a0 the source's end, a3 the last byte; the
// fill: a2 the end, v1 one past it; and so on), kept because callers may see
// them.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each block between the resume points (est:), loads timed by
// their helpers.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_library_block_memory)

// Block copy: a0 destination, a1 source, a2 count; upward, whatever the
// overlap. v0 = the destination.
HW_BIOS_ROM(1FC085D8, kBlockMove, HW_LEAF, hw_label(0xBFC085E0u), hw_label(0xBFC085E8u), hw_label(0xBFC085F0u))
HW_BODY(VedoDAZU_func_1FC085D8) {
  HW_BEGIN(VedoDAZU_func_1FC085D8);
  r[v0] = r[a0];
  r[v1] = 0;
  hw_cycles(ctx, 2);  // est: the result, the index
  HW_LABEL_AT(0xBFC085E0u);
  r[a0] = r[a1] + r[v1];  // in the branch's delay slot: the source's end on the way out
  hw_cycles(ctx, 2);  // est: the count test, the address in its slot
  if (r[v1] == r[a2]) HW_GOTO_AT(0xBFC085F0u);
  HW_LABEL_AT(0xBFC085E8u);
  r[a3] = hw_lbu(ctx, r[a0], a3);
  r[a0] = r[v0] + r[v1];
  hw_sb(ctx, r[a0], r[a3]);
  r[v1] += 1;
  hw_cycles(ctx, 5);  // est: the address, the store, the step, the jump back and its slot
  HW_GOTO_AT(0xBFC085E0u);
  HW_LABEL_AT(0xBFC085F0u);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Block move: as the copy when the destination lies below the source; from
// the last byte down when it lies above; nothing when they are equal.
HW_BIOS_ROM(1FC08604, kBlockCompare, HW_LEAF,
            hw_label(0xBFC08610u), hw_label(0xBFC0861Cu), hw_label(0xBFC08624u), hw_label(0xBFC08634u),
            hw_label(0xBFC0863Cu), hw_label(0xBFC0864Cu), hw_label(0xBFC08654u), hw_label(0xBFC0865Cu),
            hw_label(0xBFC08664u))
HW_BODY(VedoDAZU_func_1FC08604) {
  HW_BEGIN(VedoDAZU_func_1FC08604);
  r[v0] = r[a0];
  r[v1] = r[a0] < r[a1] ? 1u : 0u;
  hw_cycles(ctx, 3);  // est: the result, the unsigned compare, the branch
  if (r[v1] == 0) HW_GOTO_AT(0xBFC08634u);
  HW_LABEL_AT(0xBFC08610u);  // upward
  r[v1] = 0;
  hw_cycles(ctx, 1);  // est: the index
  HW_LABEL_AT(0xBFC0861Cu);
  r[a0] = r[a1] + r[v1];  // in the branch's delay slot
  hw_cycles(ctx, 2);  // est: the count test, the address in its slot
  if (r[v1] == r[a2]) HW_GOTO_AT(0xBFC08664u);
  HW_LABEL_AT(0xBFC08624u);
  r[a3] = hw_lbu(ctx, r[a0], a3);
  r[a0] = r[v0] + r[v1];
  hw_sb(ctx, r[a0], r[a3]);
  r[v1] += 1;
  hw_cycles(ctx, 5);  // est: the address, the store, the step, the jump back and its slot
  HW_GOTO_AT(0xBFC0861Cu);
  HW_LABEL_AT(0xBFC08634u);  // not below: equal, or downward
  r[v1] = r[a1] < r[v0] ? 1u : 0u;
  r[a1] += r[a2];
  hw_cycles(ctx, 3);  // est: the unsigned compare, the source's end, the branch
  if (r[v1] == 0) HW_GOTO_AT(0xBFC08664u);
  HW_LABEL_AT(0xBFC0863Cu);
  r[v1] = r[a1];
  r[a3] = r[v0] + r[a2] - 1;
  hw_cycles(ctx, 3);  // est: the read pointer, the write pointer in two
  HW_LABEL_AT(0xBFC0864Cu);
  r[a0] = r[a1] - r[v1] < r[a2] ? 1u : 0u;
  hw_cycles(ctx, 3);  // est: the distance, the unsigned compare, the branch
  if (r[a0] == 0) HW_GOTO_AT(0xBFC08664u);
  HW_LABEL_AT(0xBFC08654u);
  r[v1] -= 1;
  r[a0] = hw_lbu(ctx, r[v1], a0);
  HW_LABEL_AT(0xBFC0865Cu);
  hw_sb(ctx, r[a3], r[a0]);
  r[a3] -= 1;
  hw_cycles(ctx, 5);  // est: the step, the store, the step, the jump back and its slot
  HW_GOTO_AT(0xBFC0864Cu);
  HW_LABEL_AT(0xBFC08664u);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Block comparison: a0, a1 blocks, a2 count; -1, 0 or 1 by the first byte
// that differs, taken unsigned.
HW_BIOS_ROM(1FC08674, kBlockFill, HW_LEAF,
            hw_label(0xBFC08678u), hw_label(0xBFC08680u), hw_label(0xBFC08688u), hw_label(0xBFC086A4u),
            hw_label(0xBFC086ACu), hw_label(0xBFC086B4u), hw_label(0xBFC086BCu))
HW_BODY(VedoDAZU_func_1FC08674) {
  HW_BEGIN(VedoDAZU_func_1FC08674);
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: the index
  HW_LABEL_AT(0xBFC08678u);
  r[v1] = r[a0] + r[v0];  // in the branch's delay slot: the first block's end on the way out
  hw_cycles(ctx, 2);  // est: the count test, the address in its slot
  if (r[v0] == r[a2]) HW_GOTO_AT(0xBFC086BCu);
  HW_LABEL_AT(0xBFC08680u);
  r[v1] = hw_lbu(ctx, r[v1], v1);
  r[a3] = r[a1] + r[v0];
  hw_cycles(ctx, 1);  // est: the second address
  HW_LABEL_AT(0xBFC08688u);
  r[a3] = hw_lbu(ctx, r[a3], a3);
  r[t0] = r[v1] < r[a3] ? 1u : 0u;
  r[v1] = r[a3] < r[v1] ? 1u : 0u;
  hw_cycles(ctx, 5);  // est: a no-op, the two compares, the branch and its slot
  if (r[t0] != 0) HW_GOTO_AT(0xBFC086ACu);
  HW_LABEL_AT(0xBFC086A4u);
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[v1] != 0) HW_GOTO_AT(0xBFC086B4u);
  r[v0] += 1;
  hw_cycles(ctx, 2);  // est: the step, the jump back
  HW_GOTO_AT(0xBFC08678u);
  HW_LABEL_AT(0xBFC086ACu);
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // est: the return, the result in its slot
  HW_RETURN();
  HW_LABEL_AT(0xBFC086B4u);
  r[v0] = 1;
  hw_cycles(ctx, 2);  // est: the return, the result in its slot
  HW_RETURN();
  HW_LABEL_AT(0xBFC086BCu);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the return, the result in its slot
  HW_RETURN();
  HW_END();
}

// Block fill: a0 destination, a1 value (its low byte), a2 count. a2 becomes
// the end, v1 one past it (the step in the loop test's delay slot).
HW_BIOS_ROM(1FC086C4, kParseNumber, HW_LEAF, hw_label(0xBFC086D0u), hw_label(0xBFC086D8u), hw_label(0xBFC086E0u))
HW_BODY(VedoDAZU_func_1FC086C4) {
  HW_BEGIN(VedoDAZU_func_1FC086C4);
  r[v0] = r[a0];
  r[a2] = r[a0] + r[a2];
  r[v1] = r[a0];
  hw_cycles(ctx, 3);  // est: the result, the end, the pointer
  HW_LABEL_AT(0xBFC086D0u);
  {
    const bool done = r[v1] == r[a2];
    r[v1] += 1;  // in the branch's delay slot
    hw_cycles(ctx, 2);  // est: the end test, the step in its slot
    if (done) HW_GOTO_AT(0xBFC086E0u);
  }
  HW_LABEL_AT(0xBFC086D8u);
  hw_sb(ctx, r[v1] - 1, r[a1]);
  hw_cycles(ctx, 2);  // est: the jump back, the store in its slot
  HW_GOTO_AT(0xBFC086D0u);
  HW_LABEL_AT(0xBFC086E0u);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_library_block_memory)
