// The game library's string output: a NUL-terminated text (a fixed text of
// the image for a null pointer) through the console character output, then a
// flush; no line end of its own.
//
// Timing basis: the routine's steps and length (21 words), estimated per
// stretch; loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_library_string_output)

namespace {
constexpr uint32_t kDefaultText = 0x80011C74u;
constexpr hw::Frame kFrame{24, {{s0, 16}, {ra, 20}}};
}  // namespace

HW_GAME(80084600, 0x80084600u + 4 * 21, HW_NO_RESULT,  // the entry + 4 x 21 instructions
        hw_call(kConsolePutChar).with_args(1), hw_call(kConsoleFlush).with_args(0))
HW_BODY(func_80084600) {
  HW_BEGIN(func_80084600);
  hw_frame_open(ctx, kFrame);
  r[s0] = r[a0];
  hw_cycles(ctx, 3);  // est: the move, the test and its delay slot
  if (r[s0] == 0) {
    r[s0] = kDefaultText;
    hw_cycles(ctx, 2);  // est: the address's two halves
  }
  while (true) {
    r[v0] = hw_lbu(ctx, r[s0], v0);
    r[s0] += 1;
    hw_cycles(ctx, 3);  // est: the increment, the test and its delay slot
    if (r[v0] == 0) break;
    r[a0] = hw_sext8(r[v0]);
    hw_cycles(ctx, 4);  // est: the two shifts, the call and its delay slot
    HW_CALL(0, kConsolePutChar);
  }
  r[a0] = 0;
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(1, kConsoleFlush);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_library_string_output)
