// The integer square root: the argument's leading-bit count from the GTE
// (LZCS/LZCR) normalises it to its top 7 or 8 significant bits, which index
// a table of roots (sqrt_table, entry k = 4096 x sqrt(1 + k/64)); the entry
// is scaled back by the count. No loop and no division. A count of 32 (an
// argument of 0 or -1) leaves through the zero exit.
//
// Timing basis: the described steps and the routines' lengths (31 and 2
// words), estimated per stretch on the instructions those steps take; loads
// and the GTE moves timed by their helpers.
#include "generated/game/graphics_library/gte_registers.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_graphics_library_square_root)

namespace {
constexpr uint32_t kSqrtTable = 0x8009F818u;  // sqrt_table: 192 signed halfwords for 64 + k
constexpr uint32_t kFirstEntry = 64;
}  // namespace

// a0 >= 0; v0 ~ sqrt(a0). Scratch: at, t0-t5.
HW_GAME(80080800, kSquareRootZero, HW_LEAF)
HW_BODY(func_80080800) {
  HW_BEGIN(func_80080800);
  hw_mtc2(ctx, gte_reg::kLzcs, r[a0]);
  hw_cycles(ctx, 2);  // est: mtc2 / nop
  r[t0] = hw_mfc2(ctx, gte_reg::kLzcr, t0);
  r[at] = 0xFFFFFFFEu;
  hw_cycles(ctx, 5);  // est: mfc2 / nop / the bound / the compare's branch / the even mask in its delay slot
  if (r[t0] == 32) HW_EXIT_TO(kSquareRootZero);
  r[t1] = r[t0] & r[at];                                               // e: the count made even
  r[t2] = static_cast<uint32_t>(static_cast<int32_t>(31 - r[t1]) >> 1);  // the scale back
  r[t3] = r[t1] - 24;
  hw_cycles(ctx, 7);  // est: the mask, the 31, the subtraction, the shift, the bias, the sign's branch and its delay slot
  if (static_cast<int32_t>(r[t3]) >= 0) {
    r[t4] = r[a0] << (r[t3] & 31);
    hw_cycles(ctx, 3);  // est: the shift, the jump on and its delay slot
  } else {
    r[t3] = 0u - r[t3];
    r[t4] = static_cast<uint32_t>(static_cast<int32_t>(r[a0]) >> (r[t3] & 31));
    hw_cycles(ctx, 2);  // est: the negation, the shift
  }
  r[t4] = (r[t4] - kFirstEntry) << 1;
  hw_cycles(ctx, 4);  // est: the entry's bias and scaling, the table's address halves
  r[t5] = hw_lh(ctx, kSqrtTable + r[t4], t5);
  r[t5] <<= r[t2] & 31;
  r[v0] = r[t5] >> 12;
  hw_cycles(ctx, 4);  // est: the load's delay slot, the scale, the return and the shift in its delay slot
  HW_RETURN();
  HW_END();
}

// The zero exit: v0 = 0.
HW_GAME(8008087C, kSquareRootZero + 8, HW_LEAF)  // the entry + 8 bytes
HW_BODY(func_8008087C) {
  HW_BEGIN(func_8008087C);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the return and the result in its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_graphics_library_square_root)
