// The card-file library's small memory routines and two BIOS call stubs: a
// byte-wise zero fill, a string copy of exactly n bytes, the clearing of a
// 24-byte slot record (its bytes 9 to 11 kept), and the stubs of B0 call
// 0x4F (read one card frame) and 0x45 (delete a file).
//
// Timing basis: the described steps and the routines' lengths (12, 28 and 12
// words), estimated per stretch; loads timed by their helpers; the stubs'
// four words.
#include "generated/bios/symbols.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_card_files_library_memory_routines)

HW_GAME(80090B34, kMemCardBoundedCopy, HW_LEAF)
HW_BODY(func_80090B34) {
  HW_BEGIN(func_80090B34);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the result, the test and its branch
  if (r[a0] == 0) {
    hw_cycles(ctx, 2);  // est: the return and its delay slot
    HW_RETURN();
  }
  r[v0] = r[a0];
  hw_cycles(ctx, 3);  // est: the result, the count's test and its branch
  if (static_cast<int32_t>(r[a1]) <= 0) {
    r[v0] = 0;
    hw_cycles(ctx, 2);  // est: the return, the result in its delay slot
    HW_RETURN();
  }
  do {
    hw_sb(ctx, r[a0], 0);
    r[a1] -= 1;
    r[a0] += 1;
    hw_cycles(ctx, 4);  // est: the store, two steps, the branch
    HW_LOOP_SAFE_POINT();
  } while (static_cast<int32_t>(r[a1]) > 0);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// Exactly n bytes when the string is shorter: the string, its terminator and
// zeros; n characters and no terminator otherwise.
HW_GAME(80090B64, kB0Call4F, HW_LEAF)
HW_BODY(func_80090B64) {
  HW_BEGIN(func_80090B64);
  r[v0] = 0;
  hw_cycles(ctx, 3);  // est: the result, the two tests
  if (r[a0] == 0 || r[a1] == 0) {
    hw_cycles(ctx, 2);  // est: the return and its delay slot
    HW_RETURN();
  }
  r[a3] = r[a0];
  r[v1] = 0;
  hw_cycles(ctx, 4);  // est: the destination kept, the count, the test and its branch
  if (static_cast<int32_t>(r[a2]) > 0) {
    while (true) {
      r[v0] = hw_lbu(ctx, r[a1], v0);
      r[a1] += 1;
      hw_sb(ctx, r[a0], r[v0]);
      r[a0] += 1;
      r[v1] += 1;
      hw_cycles(ctx, 6);  // est: the source step, the store, the steps, the test and its branch
      if (r[v0] == 0) {
        while (static_cast<int32_t>(r[v1]) < static_cast<int32_t>(r[a2])) {
          hw_sb(ctx, r[a0], 0);
          r[a0] += 1;
          r[v1] += 1;
          hw_cycles(ctx, 5);  // est: the store, two steps, the compare and its branch
          HW_LOOP_SAFE_POINT();
        }
        break;
      }
      hw_cycles(ctx, 2);  // est: the compare and its branch
      if (static_cast<int32_t>(r[v1]) >= static_cast<int32_t>(r[a2])) break;
      HW_LOOP_SAFE_POINT();
    }
  }
  r[v0] = r[a3];
  hw_cycles(ctx, 2);  // est: the return, the result in its delay slot
  HW_RETURN();
  HW_END();
}

HW_GAME_KERNEL_CALL_INTO_NEXT(80090BD4, kMemCardDelete, kB0CallVector, 0x4Fu)
HW_GAME_KERNEL_CALL_INTO_NEXT(80090EF4, kClearQueueEntry, kB0CallVector, 0x45u)

// Bytes 9 to 11 are not written.
HW_GAME(80090F04, kStreamQueueRemoveHead, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80090F04) {
  HW_BEGIN(func_80090F04);
  hw_sw(ctx, r[a0], 0);
  hw_sb(ctx, r[a0] + 4, 0);
  r[v1] = 3;
  r[v0] = r[a0] + 8;
  hw_cycles(ctx, 4);  // est: two stores, the counter, the address
  do {
    hw_sb(ctx, r[v0], 0);
    r[v1] -= 1;
    r[v0] -= 1;
    hw_cycles(ctx, 4);  // est: the store, two steps, the branch
  } while (static_cast<int32_t>(r[v1]) >= 0);
  hw_sw(ctx, r[a0] + 12, 0);
  hw_sw(ctx, r[a0] + 16, 0);
  hw_sw(ctx, r[a0] + 20, 0);
  hw_cycles(ctx, 4);  // est: three stores, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_card_files_library_memory_routines)
