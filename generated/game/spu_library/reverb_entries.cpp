// The reverb entries: both depths from 0..127 levels and a reverb type (0-9,
// negative for the same type with its work area cleared) through the
// library's ReverbSetRequest, and reverb off and on. The depth entry is split
// in two: the first part starts both divisions and runs on into the second.
//
// Timing basis: the routines' steps and lengths (13, 22, 39, 8 and 8 words),
// estimated per stretch; the multiplications timed by their helpers.
#include "generated/game/spu_library/depth_division.h"
#include "generated/game/spu_library/voice_tables.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_reverb_entries)

namespace {
using namespace voice_tables;
constexpr uint32_t kModeBit = 0x1, kDepthBits = 0x6, kClearArea = 0x100, kTypes = 10;
constexpr hw::Frame kFrame{24, {{ra, 16}}};
constexpr hw::Frame kTypeFrame{24, {{s0, 16}, {ra, 20}}};

}  // namespace

HW_GAME(80087680, kSpuReverbDepthTail, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT)
HW_BODY(func_80087680) {
  HW_BEGIN(func_80087680);
  depth_division::start(ctx);
  HW_FALL_INTO(kSpuReverbDepthTail);
  HW_END();
}

// Mask 6 with both depths; the attribute routine's result is returned.
HW_GAME(800876B4, 0x800876B4u + 88, HW_NO_FLAGS,  // the entry + its 88 bytes
        hw_call(kSetReverbAttributes).returns_to(0x800876FCu).with_args(1))
HW_BODY(func_800876B4) {
  HW_BEGIN(func_800876B4);
  hw_frame_open(ctx, kFrame);
  depth_division::finish(ctx);
  hw_sw(ctx, kReverbRequest + kRevMask, kDepthBits);
  hw_sh(ctx, kReverbRequest + kRevLeft, r[v1]);
  hw_sh(ctx, kReverbRequest + kRevRight, r[a0]);
  r[a0] = kReverbRequest;
  hw_cycles(ctx, 6);  // est: the address, three stores, the call
  HW_CALL(0, kSetReverbAttributes);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Type 0 switches the reverb off before it is applied; a magnitude of 10 or
// more returns -1 with nothing written.
HW_GAME(80087710, 0x80087710u + 156, HW_NO_FLAGS,  // the entry + its 156 bytes
        hw_call(kReverbSwitch).returns_to(0x80087784u).with_args(1),
        hw_call(kSetReverbAttributes).returns_to(0x80087790u).with_args(1))
HW_BODY(func_80087710) {
  HW_BEGIN(func_80087710);
  hw_frame_open(ctx, kTypeFrame);
  r[v1] = (r[a0] & 0x8000u) ? 1u : 0u;
  r[s0] = r[v1] ? 0u - r[a0] : r[a0];
  hw_cycles(ctx, 6);  // est: the bit test, its branch, the negation, the mask, the compare and its branch
  if ((r[s0] & 0xFFFFu) >= kTypes) {
    r[v0] = 0xFFFFFFFFu;
    hw_frame_close(ctx, kTypeFrame);
    hw_cycles(ctx, 2);  // est: the result and the return
    HW_RETURN();
  }
  hw_sw(ctx, kReverbRequest + kRevMask, kModeBit);
  hw_sw(ctx, kReverbRequest + kRevMode, hw_sext16(r[v1] ? (r[s0] | kClearArea) : r[s0]));
  r[s0] = hw_sext16(r[s0]);
  hw_cycles(ctx, 8);  // est: the or, two extension pairs, two stores, the test and its branch
  if (r[s0] == 0) {
    r[a0] = 0;
    hw_cycles(ctx, 2);  // est: the argument and the call
    HW_CALL(0, kReverbSwitch);
  }
  r[a0] = kReverbRequest;
  hw_cycles(ctx, 3);  // est: the address's halves and the call
  HW_CALL(1, kSetReverbAttributes);
  r[v0] = r[s0];
  hw_frame_close(ctx, kTypeFrame);
  hw_cycles(ctx, 2);  // est: the result and the return
  HW_RETURN();
  HW_END();
}

// Off and on differ only in the switch value they pass; both return its result.
#define REVERB_SWITCH_ENTRY(ON)                                                    \
  hw_frame_open(ctx, kFrame);                                                      \
  r[a0] = (ON);                                                                    \
  hw_cycles(ctx, 2); /* est: the call and the argument in its delay slot */        \
  HW_CALL(0, kReverbSwitch);                                                       \
  hw_frame_close(ctx, kFrame);                                                     \
  hw_cycles(ctx, 1); /* est: the return */                                         \
  HW_RETURN();

HW_GAME(800877B0, kSpuReverbOn, HW_NO_FLAGS, hw_call(kReverbSwitch).returns_to(0x800877C0u).with_args(1))
HW_BODY(func_800877B0) {
  HW_BEGIN(func_800877B0);
  REVERB_SWITCH_ENTRY(0);
  HW_END();
}

HW_GAME(800877D0, kSpuVoiceVolume, HW_NO_FLAGS, hw_call(kReverbSwitch).returns_to(0x800877E0u).with_args(1))
HW_BODY(func_800877D0) {
  HW_BEGIN(func_800877D0);
  REVERB_SWITCH_ENTRY(1);
  HW_END();
}

#undef REVERB_SWITCH_ENTRY

HW_PART_END(game_spu_library_reverb_entries)
