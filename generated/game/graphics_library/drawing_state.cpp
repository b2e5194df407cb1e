// The 3D library's small state routines: the object drawing mode (0 to 3,
// anything else reported), the ambient colour (brought down to multiples of
// 16 on its way to the GTE background colour), the 3D set-up (GTE set-up,
// far colour and screen offset 0, the recorded offset cleared) and the
// packet pointer's setter.
//
// Timing basis: the described steps and the routines' lengths (31, 10, 19
// and 3 words), estimated per stretch; loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_graphics_library_drawing_state)

namespace {
constexpr uint32_t kBadModeFormat = 0x80011804u;
constexpr hw::Frame kFrame{24, {{ra, 16}}};

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }

// The mode's tests in the guest's order: 1, below 2 (then 0), 2, 3.
bool mode_is_valid(CPUState* ctx, uint32_t mode) {
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (mode == 1) return true;
  hw_cycles(ctx, 3);  // est: the set-less-than, its branch and delay slot
  if (s32(mode) < 2) {
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    return mode == 0;
  }
  hw_cycles(ctx, 5);  // est: two compares and their delay slots, a constant
  return mode == 2 || mode == 3;
}
}  // namespace

// a0 = the mode; an invalid one is reported and not stored.
HW_GAME(8007F4E0, kSetObjectDrawMode + 124, HW_NO_RESULT,  // the entry + 124 bytes
        hw_call(kGameFormattedPrint).with_args(2))
HW_BODY(func_8007F4E0) {
  HW_BEGIN(func_8007F4E0);
  hw_frame_open(ctx, kFrame);
  if (mode_is_valid(ctx, r[a0])) {
    hw_sw(ctx, kObjectDrawMode, r[a0]);
    hw_cycles(ctx, 3);  // est: the address half, the store, the jump to the exit
  } else {
    r[a1] = r[a0];
    r[a0] = kBadModeFormat;
    hw_cycles(ctx, 5);  // est: the value, the format's halves, the call and its delay slot
    HW_CALL(0, kGameFormattedPrint);
  }
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0-a2 red, green, blue at 4096 = full; the GTE setter shifts them back.
HW_GAME(8007F560, kSetAmbientColour + 40, HW_NO_RESULT,  // the entry + 40 bytes
        hw_call(kSetGteBackColour).with_args(3))
HW_BODY(func_8007F560) {
  HW_BEGIN(func_8007F560);
  hw_frame_open(ctx, kFrame);
  r[a0] = static_cast<uint32_t>(s32(r[a0]) >> 4);
  r[a1] = static_cast<uint32_t>(s32(r[a1]) >> 4);
  r[a2] = static_cast<uint32_t>(s32(r[a2]) >> 4);
  hw_cycles(ctx, 4);  // est: two shifts, the call and the third in its delay slot
  HW_CALL(0, kSetGteBackColour);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(8007F590, kSetUp3d + 76, HW_NO_RESULT,  // the entry + 76 bytes
        hw_call(kGteSetUp).with_args(0), hw_call(kSetGteFarColour).with_args(3),
        hw_call(kSetGteScreenOffset).with_args(2))
HW_BODY(func_8007F590) {
  HW_BEGIN(func_8007F590);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kGteSetUp);
  r[a0] = 0;
  r[a1] = 0;
  r[a2] = 0;
  hw_cycles(ctx, 4);  // est: two arguments, the call and the third in its delay slot
  HW_CALL(1, kSetGteFarColour);
  r[a0] = 0;
  r[a1] = 0;
  hw_cycles(ctx, 3);  // est: an argument, the call and the other in its delay slot
  HW_CALL(2, kSetGteScreenOffset);
  hw_sh(ctx, kScreenOffsetY, 0);
  hw_sh(ctx, kScreenOffsetX, 0);
  hw_cycles(ctx, 3);  // est: the address half, two stores
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 = the packet pointer, stored as it is.
HW_GAME(8007F6B0, kSetPacketPointer + 12, HW_LEAF | HW_NO_RESULT)  // the entry + 12 bytes
HW_BODY(func_8007F6B0) {
  HW_BEGIN(func_8007F6B0);
  hw_sw(ctx, kPacketPointer, r[a0]);
  hw_cycles(ctx, 3);  // est: the store, the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_graphics_library_drawing_state)
