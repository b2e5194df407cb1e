// The game library's lowest routines: the four file-call stubs into the
// kernel's B0 table, byte copy, byte fill and the random-number generator with
// its seed setter.
//
// Timing basis: the routines' steps by guest address (instruction counts per
// block as the guest code has them, estimated where a step's instructions are
// not listed; loads timed by their helpers); stores are charged as
// instructions.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_library_memory_and_random)

namespace {
constexpr uint32_t kB0Vector = 0xB0u;
constexpr uint32_t kRandomSeed = 0x800E1060u;  // gamelib_random_seed
constexpr uint32_t kRandomMultiplier = 0x41C64E6Du;

// The stub's three instructions: t2 = the B0 vector, the jump, t1 = the call
// number in its delay slot. The kernel returns straight to the caller's ra.
void file_call(CPUState* ctx, uint32_t number) {
  ctx->gpr[hw::regs::t2] = kB0Vector;
  ctx->gpr[hw::regs::t1] = number;
  hw_cycles(ctx, 3);  // est: the vector's load, the jump, the number in its delay slot
}
}  // namespace

// Each stub's fourth word is a no-op after the register jump, a resume point
// that its own flow never reaches; entered there it runs on into the next
// routine.
HW_GAME(80078610, kFileRead, HW_FALLS_INTO_NEXT, hw_label(0x8007861Cu))
HW_BODY(func_80078610) {
  HW_BEGIN(func_80078610);
  file_call(ctx, 0x32);
  HW_EXIT_TO(kB0Vector);
  HW_LABEL_AT(0x8007861Cu);
  hw_cycles(ctx, 1);  // est: the no-op
  HW_FALL_INTO(kFileRead);
  HW_END();
}

HW_GAME(80078620, kFileWrite, HW_FALLS_INTO_NEXT, hw_label(0x8007862Cu))
HW_BODY(func_80078620) {
  HW_BEGIN(func_80078620);
  file_call(ctx, 0x34);
  HW_EXIT_TO(kB0Vector);
  HW_LABEL_AT(0x8007862Cu);
  hw_cycles(ctx, 1);  // est: the no-op
  HW_FALL_INTO(kFileWrite);
  HW_END();
}

HW_GAME(80078630, kFileClose, HW_FALLS_INTO_NEXT, hw_label(0x8007863Cu))
HW_BODY(func_80078630) {
  HW_BEGIN(func_80078630);
  file_call(ctx, 0x35);
  HW_EXIT_TO(kB0Vector);
  HW_LABEL_AT(0x8007863Cu);
  hw_cycles(ctx, 1);  // est: the no-op
  HW_FALL_INTO(kFileClose);
  HW_END();
}

HW_GAME(80078640, kByteCopy, HW_FALLS_INTO_NEXT, hw_label(0x8007864Cu))
HW_BODY(func_80078640) {
  HW_BEGIN(func_80078640);
  file_call(ctx, 0x36);
  HW_EXIT_TO(kB0Vector);
  HW_LABEL_AT(0x8007864Cu);
  hw_cycles(ctx, 1);  // est: the no-op
  HW_FALL_INTO(kByteCopy);
  HW_END();
}

// Byte copy: upwards, one byte at a time (an overlap with the destination
// above the source reads bytes already written). Returns the destination, 0
// for a null one.
HW_GAME(80078650, kByteFill, HW_LEAF, hw_label(0x80078658u), hw_label(0x80078660u), hw_label(0x80078678u),
        hw_label(0x8007867Cu))
HW_BODY(func_80078650) {
  HW_BEGIN(func_80078650);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the null test and its delay slot
  if (r[a0] == 0) HW_GOTO_AT(0x8007867Cu);
  HW_LABEL_AT(0x80078658u);
  r[v1] = r[a0];
  hw_cycles(ctx, 2);  // est: the count test and its delay slot
  if (static_cast<int32_t>(r[a2]) <= 0) HW_GOTO_AT(0x80078678u);
  HW_LABEL_AT(0x80078660u);
  r[v0] = hw_lbu(ctx, r[a1], v0);
  r[a1] += 1;
  r[a2] -= 1;
  hw_sb(ctx, r[a0], r[v0]);
  r[a0] += 1;
  hw_cycles(ctx, 5);  // est: two additions, the store, the branch and its delay slot
  if (static_cast<int32_t>(r[a2]) > 0) HW_GOTO_AT(0x80078660u);
  HW_LABEL_AT(0x80078678u);
  r[v0] = r[v1];
  hw_cycles(ctx, 1);  // est: the result
  HW_LABEL_AT(0x8007867Cu);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Byte fill with the low byte of a1. Returns the destination, but 0 for a
// null one or a count of 0 or below.
HW_GAME(80078690, kRandom, HW_LEAF, hw_label(0x80078698u), hw_label(0x800786A0u), hw_label(0x800786A8u),
        hw_label(0x800786B8u))
HW_BODY(func_80078690) {
  HW_BEGIN(func_80078690);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the null test and its delay slot
  if (r[a0] == 0) HW_GOTO_AT(0x800786B8u);
  HW_LABEL_AT(0x80078698u);
  r[v0] = r[a0];
  hw_cycles(ctx, 2);  // est: the count test and its delay slot
  if (static_cast<int32_t>(r[a2]) > 0) HW_GOTO_AT(0x800786A8u);
  HW_LABEL_AT(0x800786A0u);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the jump and its delay slot
  HW_GOTO_AT(0x800786B8u);
  HW_LABEL_AT(0x800786A8u);
  hw_sb(ctx, r[a0], r[a1]);
  r[a2] -= 1;
  r[a0] += 1;
  hw_cycles(ctx, 4);  // est: the store, the subtraction, the branch and its delay slot
  if (static_cast<int32_t>(r[a2]) > 0) HW_GOTO_AT(0x800786A8u);
  HW_LABEL_AT(0x800786B8u);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Next random number: the C standard's sample generator, state * 1103515245 +
// 12345, bits 16 to 30 of the new state.
HW_GAME(800786C0, kSetRandomSeed, HW_LEAF)
HW_BODY(func_800786C0) {
  HW_BEGIN(func_800786C0);
  r[v1] = kRandomMultiplier;
  r[at] = kRandomSeed & 0xFFFF0000u;
  hw_cycles(ctx, 3);  // est: the constant's two halves and the address's upper half
  r[v0] = hw_lw(ctx, kRandomSeed, v0);
  hw_cycles(ctx, 1);  // est: the multiply's issue
  hw_mult(ctx, r[v0], r[v1]);
  r[a0] = hw_mflo(ctx);
  r[v0] = r[a0] + 12345u;
  hw_sw(ctx, kRandomSeed, r[v0]);
  r[v0] = (r[v0] >> 16) & 0x7FFFu;
  hw_cycles(ctx, 7);  // est: the rest of the twelve: mflo, addition, store, shift, mask, return, delay slot
  HW_RETURN();
  HW_END();
}

// Sets the random state (all 32 bits); v0 is left alone.
HW_GAME(800786F0, kStringAppend, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_800786F0) {
  HW_BEGIN(func_800786F0);
  r[at] = kRandomSeed & 0xFFFF0000u;
  hw_sw(ctx, kRandomSeed, r[a0]);
  hw_cycles(ctx, 3);  // est: the address's upper half, the return, the store in its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_library_memory_and_random)
