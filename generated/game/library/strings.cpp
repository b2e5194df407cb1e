// The game library's string routines over NUL-terminated guest strings:
// append, compare, copy, length and bounded compare. A null pointer is
// answered before any memory access; compared bytes are signed 8-bit values.
//
// Timing basis: the routines' steps by guest address (instruction counts per
// block as the guest code has them, estimated where a step's instructions are
// not listed; loads timed by their helpers); stores are charged as
// instructions.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_library_strings)

namespace {
// The append's frame, its registers in the order it stores them.
constexpr hw::Frame kAppendFrame{32, {{s1, 20}, {s2, 24}, {ra, 28}, {s0, 16}}};
}  // namespace

// Append a1 to a0. The two lengths serve only to see whether both strings end
// at the same terminator (the same string, or one a tail of the other): then
// nothing is appended and the result is 0.
HW_GAME(80078700, kStringCompare, HW_NO_FLAGS, hw_label(0x80078720u), hw_label(0x80078728u),
        hw_call(kStringLength).returns_to(0x80078730u).with_args(1),
        hw_call(kStringLength).returns_to(0x8007873Cu).with_args(1),
        hw_label(0x80078748u), hw_label(0x80078758u), hw_label(0x80078768u), hw_label(0x8007876Cu),
        hw_label(0x80078780u), hw_label(0x80078788u), hw_label(0x8007878Cu))
HW_BODY(func_80078700) {
  HW_BEGIN(func_80078700);
  hw_frame_open(ctx, kAppendFrame);
  r[s1] = r[a0];
  r[s2] = r[a1];
  hw_cycles(ctx, 3);  // est: two moves, the null test (s0's store in its delay slot)
  if (r[s1] == 0) HW_GOTO_AT(0x80078788u);
  HW_LABEL_AT(0x80078720u);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the null test and its delay slot
  if (r[s2] == 0) HW_GOTO_AT(0x8007878Cu);
  HW_LABEL_AT(0x80078728u);
  r[a0] = r[s1];
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(2, kStringLength);
  r[s0] = r[v0] + r[s1];
  r[a0] = r[s2];
  hw_cycles(ctx, 3);  // est: the addition, the call and its delay slot
  HW_CALL(3, kStringLength);
  r[v0] = r[v0] + r[s2];
  r[v1] = r[s1];
  hw_cycles(ctx, 3);  // est: the addition, the test and its delay slot
  if (r[v0] == r[s0]) HW_GOTO_AT(0x80078788u);
  HW_LABEL_AT(0x80078748u);
  r[v0] = hw_lb(ctx, r[v1], v0);
  r[s1] = r[v1] + 1;
  hw_cycles(ctx, 3);  // est: the load's delay slot, the test and its delay slot
  if (r[v0] == 0) HW_GOTO_AT(0x80078768u);
  HW_LABEL_AT(0x80078758u);
  r[v0] = hw_lb(ctx, r[s1], v0);
  r[s1] += 1;
  hw_cycles(ctx, 3);  // est: the load's delay slot, the branch and its delay slot
  if (r[v0] != 0) HW_GOTO_AT(0x80078758u);
  HW_LABEL_AT(0x80078768u);
  r[s1] -= 1;
  hw_cycles(ctx, 1);  // est: the subtraction
  HW_LABEL_AT(0x8007876Cu);
  r[v0] = hw_lbu(ctx, r[s2], v0);
  r[s2] += 1;
  hw_sb(ctx, r[s1], r[v0]);
  r[s1] += 1;
  hw_cycles(ctx, 4);  // est: the addition, the store, the branch and its delay slot
  if (r[v0] != 0) HW_GOTO_AT(0x8007876Cu);
  HW_LABEL_AT(0x80078780u);
  r[v0] = r[v1];
  hw_cycles(ctx, 2);  // est: the jump and its delay slot
  HW_GOTO_AT(0x8007878Cu);
  HW_LABEL_AT(0x80078788u);
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: the result
  HW_LABEL_AT(0x8007878Cu);
  hw_frame_close(ctx, kAppendFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Compare: the first differing byte of string 1 minus that of string 2, both
// signed; a null string orders before any other. Overwrites a2.
HW_GAME(800787B0, kStringCopy, HW_LEAF, hw_label(0x800787B8u), hw_label(0x800787C0u), hw_label(0x800787C8u),
        hw_label(0x800787D0u), hw_label(0x800787D8u), hw_label(0x800787E0u), hw_label(0x800787E8u),
        hw_label(0x800787FCu), hw_label(0x8007880Cu))
HW_BODY(func_800787B0) {
  HW_BEGIN(func_800787B0);
  hw_cycles(ctx, 2);  // est: the null test and its delay slot
  if (r[a0] == 0) HW_GOTO_AT(0x800787C0u);
  HW_LABEL_AT(0x800787B8u);
  hw_cycles(ctx, 2);  // est: the null test and its delay slot
  if (r[a1] != 0) HW_GOTO_AT(0x800787E8u);
  HW_LABEL_AT(0x800787C0u);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[a1] == r[a0]) HW_GOTO_AT(0x8007880Cu);
  HW_LABEL_AT(0x800787C8u);
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[a0] == 0) HW_GOTO_AT(0x8007880Cu);
  HW_LABEL_AT(0x800787D0u);
  r[v0] = 1;
  hw_cycles(ctx, 2);  // est: the jump and its delay slot
  HW_GOTO_AT(0x8007880Cu);
  HW_LABEL_AT(0x800787D8u);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the jump and its delay slot
  HW_GOTO_AT(0x8007880Cu);
  HW_LABEL_AT(0x800787E0u);
  r[a0] += 1;
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[a2] == 0) HW_GOTO_AT(0x800787D8u);
  HW_LABEL_AT(0x800787E8u);
  r[v1] = hw_lb(ctx, r[a1], v1);
  r[v0] = hw_lb(ctx, r[a0], v0);
  r[a2] = hw_lbu(ctx, r[a0], a2);
  r[a1] += 1;
  hw_cycles(ctx, 2);  // est: the test and the increment in its delay slot
  if (r[v0] == r[v1]) HW_GOTO_AT(0x800787E0u);
  HW_LABEL_AT(0x800787FCu);
  r[v1] = hw_lb(ctx, r[a0], v1);
  r[v0] = hw_lb(ctx, r[a1] - 1u, v0);
  r[v0] = r[v1] - r[v0];
  hw_cycles(ctx, 2);  // est: the load's delay slot and the subtraction
  HW_LABEL_AT(0x8007880Cu);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Copy with the terminator. Returns the destination; 0 for a null pointer,
// and then the destination is not written at all.
HW_GAME(80078820, kStringLength, HW_LEAF, hw_label(0x80078828u), hw_label(0x80078830u), hw_label(0x80078844u),
        hw_label(0x80078858u), hw_label(0x8007885Cu))
HW_BODY(func_80078820) {
  HW_BEGIN(func_80078820);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the null test and its delay slot
  if (r[a0] == 0) HW_GOTO_AT(0x8007885Cu);
  HW_LABEL_AT(0x80078828u);
  r[v1] = r[a0];
  hw_cycles(ctx, 2);  // est: the null test and its delay slot
  if (r[a1] == 0) HW_GOTO_AT(0x8007885Cu);
  HW_LABEL_AT(0x80078830u);
  r[v0] = hw_lbu(ctx, r[a1], v0);
  r[a1] += 1;
  r[a0] = r[v1] + 1;
  hw_sb(ctx, r[v1], r[v0]);
  hw_cycles(ctx, 4);  // est: two additions, the test and the store in its delay slot
  if (r[v0] == 0) HW_GOTO_AT(0x80078858u);
  HW_LABEL_AT(0x80078844u);
  r[v0] = hw_lbu(ctx, r[a1], v0);
  r[a1] += 1;
  hw_sb(ctx, r[a0], r[v0]);
  r[a0] += 1;
  hw_cycles(ctx, 4);  // est: the addition, the store, the branch and its delay slot
  if (r[v0] != 0) HW_GOTO_AT(0x80078844u);
  HW_LABEL_AT(0x80078858u);
  r[v0] = r[v1];
  hw_cycles(ctx, 1);  // est: the result
  HW_LABEL_AT(0x8007885Cu);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Length: the bytes before the terminator; 0 for a null pointer. a0 ends one
// past the terminator.
HW_GAME(80078870, kStringCompareBounded, HW_LEAF, hw_label(0x8007887Cu), hw_label(0x80078884u), hw_label(0x80078888u),
        hw_label(0x80078898u), hw_label(0x8007889Cu))
HW_BODY(func_80078870) {
  HW_BEGIN(func_80078870);
  r[v1] = 0;
  r[v0] = 0;
  hw_cycles(ctx, 3);  // est: the count's clearing, the null test and its delay slot
  if (r[a0] == 0) HW_GOTO_AT(0x8007889Cu);
  HW_LABEL_AT(0x8007887Cu);
  hw_cycles(ctx, 2);  // est: the jump and its delay slot
  HW_GOTO_AT(0x80078888u);
  HW_LABEL_AT(0x80078884u);
  r[v1] += 1;
  hw_cycles(ctx, 1);  // est: the count
  HW_LABEL_AT(0x80078888u);
  r[v0] = hw_lb(ctx, r[a0], v0);
  r[a0] += 1;
  hw_cycles(ctx, 3);  // est: the load's delay slot, the test and its delay slot
  if (r[v0] != 0) HW_GOTO_AT(0x80078884u);
  HW_LABEL_AT(0x80078898u);
  r[v0] = r[v1];
  hw_cycles(ctx, 1);  // est: the result
  HW_LABEL_AT(0x8007889Cu);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Bounded compare: as the compare, over at most a2 byte pairs (the null rules
// come before the count).
HW_GAME(800788B0, kGameFormattedPrint, HW_LEAF, hw_label(0x800788B8u), hw_label(0x800788C0u), hw_label(0x800788C8u),
        hw_label(0x800788D0u), hw_label(0x800788D8u), hw_label(0x800788E4u), hw_label(0x800788F8u),
        hw_label(0x80078900u), hw_label(0x8007890Cu), hw_label(0x80078914u), hw_label(0x80078924u),
        hw_label(0x80078928u))
HW_BODY(func_800788B0) {
  HW_BEGIN(func_800788B0);
  hw_cycles(ctx, 2);  // est: the null test and its delay slot
  if (r[a0] == 0) HW_GOTO_AT(0x800788C0u);
  HW_LABEL_AT(0x800788B8u);
  hw_cycles(ctx, 2);  // est: the null test and its delay slot
  if (r[a1] != 0) HW_GOTO_AT(0x800788D8u);
  HW_LABEL_AT(0x800788C0u);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[a1] == r[a0]) HW_GOTO_AT(0x80078928u);
  HW_LABEL_AT(0x800788C8u);
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[a0] == 0) HW_GOTO_AT(0x80078928u);
  HW_LABEL_AT(0x800788D0u);
  r[v0] = 1;
  hw_cycles(ctx, 2);  // est: the jump and its delay slot
  HW_GOTO_AT(0x80078928u);
  HW_LABEL_AT(0x800788D8u);
  r[a2] -= 1;
  r[v0] = 0;
  hw_cycles(ctx, 3);  // est: the subtraction, the test and its delay slot
  if (static_cast<int32_t>(r[a2]) < 0) HW_GOTO_AT(0x80078928u);
  HW_LABEL_AT(0x800788E4u);
  r[v1] = hw_lb(ctx, r[a0], v1);
  r[v0] = hw_lb(ctx, r[a1], v0);
  r[a1] += 1;
  hw_cycles(ctx, 3);  // est: the load's delay slot, the test and the increment in its delay slot
  if (r[v1] != r[v0]) HW_GOTO_AT(0x8007890Cu);
  HW_LABEL_AT(0x800788F8u);
  r[a0] += 1;
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v1] == 0) HW_GOTO_AT(0x80078924u);
  HW_LABEL_AT(0x80078900u);
  r[a2] -= 1;
  hw_cycles(ctx, 3);  // est: the subtraction, the test and its delay slot
  if (static_cast<int32_t>(r[a2]) >= 0) HW_GOTO_AT(0x800788E4u);
  HW_LABEL_AT(0x8007890Cu);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (static_cast<int32_t>(r[a2]) < 0) HW_GOTO_AT(0x80078924u);
  HW_LABEL_AT(0x80078914u);
  r[v1] = hw_lb(ctx, r[a0], v1);
  r[v0] = hw_lb(ctx, r[a1] - 1u, v0);
  r[v0] = r[v1] - r[v0];
  hw_cycles(ctx, 2);  // est: the jump and the subtraction in its delay slot
  HW_GOTO_AT(0x80078928u);
  HW_LABEL_AT(0x80078924u);
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: the result
  HW_LABEL_AT(0x80078928u);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_library_strings)
