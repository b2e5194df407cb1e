// The work memory, a bump allocator over one pointer (gp+172) with no limit
// and no failure: the pointer set (rounded up to 4), a block taken (the size
// rounded up to 4), the pointer read; and the clearing of a byte range of any
// alignment: bytes up to a word boundary, words over the middle, bytes for
// the tail.
//
// The clearing tests for the range's end before each head byte: a count of 0
// at an unaligned start writes nothing (the head loop would otherwise store
// up to three bytes before the range's end is seen).
//
// Timing basis: the described steps; the clearing's loops four instructions
// a pass (store, step, compare, branch), estimated.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_services_work_memory)

// a0 start, a1 count. Leaves a1 = the word end, v1 = the end.
HW_GAME(80014C28, kSetWorkMemory, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80014C28) {
  HW_BEGIN(func_80014C28);
  r[v1] = r[a0] + r[a1];
  r[a1] = r[v1] & 0xFFFFFFFCu;
  hw_cycles(ctx, 4);  // est: the sum, the mask's constant, the AND, the alignment test
  while ((r[a0] & 3u) != 0 && r[a0] != r[v1]) {
    hw_sb(ctx, r[a0], 0);
    r[a0] += 1;
    hw_cycles(ctx, 4);  // est: the store, the step, the end's compare, the alignment test
    HW_LOOP_SAFE_POINT();
  }
  while (r[a0] < r[a1]) {
    hw_sw(ctx, r[a0], 0);
    r[a0] += 4;
    hw_cycles(ctx, 4);  // est: the store, the step, the compare, the branch
    HW_LOOP_SAFE_POINT();
  }
  while (r[a0] < r[v1]) {
    hw_sb(ctx, r[a0], 0);
    r[a0] += 1;
    hw_cycles(ctx, 4);  // est: the store, the step, the compare, the branch
    HW_LOOP_SAFE_POINT();
  }
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// a0 an address: the pointer there, rounded up to 4; v0 = the mask.
#define SET_POINTER(HEX, END)                                        \
  HW_GAME(HEX, END, HW_LEAF)                                         \
  HW_BODY(func_##HEX) {                                              \
    HW_BEGIN(func_##HEX);                                            \
    r[v0] = 0xFFFFFFFCu;                                             \
    r[a0] = (r[a0] + 3) & r[v0];                                     \
    hw_sw(ctx, kWorkMemoryPtr, r[a0]);                               \
    hw_cycles(ctx, 5); /* est: the sum, the mask, the AND, the store, the return */ \
    HW_RETURN();                                                     \
    HW_END();                                                        \
  }

SET_POINTER(80014C98, kTakeWorkMemory)
SET_POINTER(80014CD0, kWorkMemoryPointer)

#undef SET_POINTER

// a0 a byte count: the block at the pointer, which moves past it rounded up
// to 4. Leaves a0 = the new pointer, v1 = the mask.
HW_GAME(80014CB0, kSetWorkMemoryEnd, HW_LEAF)
HW_BODY(func_80014CB0) {
  HW_BEGIN(func_80014CB0);
  r[a0] += 3;
  r[v0] = hw_lw(ctx, kWorkMemoryPtr, v0);
  r[v1] = 0xFFFFFFFCu;
  r[a0] = (r[a0] & r[v1]) + r[v0];
  hw_sw(ctx, kWorkMemoryPtr, r[a0]);
  hw_cycles(ctx, 6);  // est: the sum, the mask, the AND, the sum, the store, the return
  HW_RETURN();
  HW_END();
}

HW_GAME(80014CE8, kGamePadInit, HW_LEAF)
HW_BODY(func_80014CE8) {
  HW_BEGIN(func_80014CE8);
  r[v0] = hw_lw(ctx, kWorkMemoryPtr, v0);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_services_work_memory)
