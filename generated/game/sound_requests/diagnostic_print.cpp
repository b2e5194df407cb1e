// The game's diagnostic print: it takes a format address and up to three
// values, prints nothing, homes the four argument words in its caller's
// argument area and returns 0. The sound layer reports its failures through it.
//
// Timing basis: the described steps (six words), estimated; no loads.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_sound_requests_diagnostic_print)

HW_GAME(80013738, kDrawFloorGrid, HW_LEAF)
HW_BODY(func_80013738) {
  HW_BEGIN(func_80013738);
  r[v0] = 0;
  hw_sw(ctx, r[sp] + 0, r[a0]);
  hw_sw(ctx, r[sp] + 4, r[a1]);
  hw_sw(ctx, r[sp] + 8, r[a2]);
  hw_sw(ctx, r[sp] + 12, r[a3]);
  hw_cycles(ctx, 7);  // est: the result, four stores, the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_sound_requests_diagnostic_print)
