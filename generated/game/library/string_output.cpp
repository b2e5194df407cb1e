// The game library's string output: a NUL-terminated text (a fixed text of
// the image for a null pointer) through the console character output, then a
// flush; no line end of its own.
//
// Timing basis: the routine's steps and length (21 words); loads timed by their
// helpers.
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_library_string_output)

namespace {
constexpr uint32_t kDefaultText = 0x80011C74u;
constexpr uint32_t kPutChar = 0x80079060u;
constexpr uint32_t kFlush = 0x8007915Cu;
}  // namespace

HW_GAME(80084600, 0x80084654u, HW_NO_RESULT, hw_call(kPutChar).with_args(1), hw_call(kFlush).with_args(0))
HW_BODY(func_80084600) {
  HW_BEGIN(func_80084600);
  r[sp] -= 24;
  hw_sw(ctx, r[sp] + 16, r[s0]);
  r[s0] = r[a0];
  hw_sw(ctx, r[sp] + 20, r[ra]);
  hw_cycles(ctx, 6);  // est: the frame, two stores, the move, the test and its delay slot
  if (r[s0] == 0) {
    r[s0] = kDefaultText;
    hw_cycles(ctx, 2);  // est: the address's two halves
  }
  while (true) {
    r[v0] = hw_lbu(ctx, r[s0], v0);
    r[s0] += 1;
    hw_cycles(ctx, 3);  // est: the increment, the test and its delay slot
    if (r[v0] == 0) break;
    r[a0] = static_cast<uint32_t>(static_cast<int32_t>(r[v0] << 24) >> 24);
    hw_cycles(ctx, 4);  // est: the two shifts, the call and its delay slot
    HW_CALL(0, kPutChar);
  }
  r[a0] = 0;
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(1, kFlush);
  r[ra] = hw_lw(ctx, r[sp] + 20, ra);
  r[s0] = hw_lw(ctx, r[sp] + 16, s0);
  r[sp] += 24;
  hw_cycles(ctx, 2);  // est: the return and the frame's release in its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_library_string_output)
