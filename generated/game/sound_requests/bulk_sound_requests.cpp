// Stop, fade-out, pause and resume requests in bulk: the sounds of a
// sequence slot, of a requester key, of a group, or all of them; each one
// fixed call (two, or six) of the sound driver's locked operations. The
// fade-out is to volume 0 over 60 ticks, after which the driver ends the
// sound. No request returns a value its callers use.
//
// Timing basis: the described steps (a 24-byte frame, the calls), estimated
// per stretch.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_sound_requests_bulk_sound_requests)

namespace {
constexpr uint32_t kFadeTicks = 60;
constexpr hw::Frame kFrame{24, {{ra, 16}}};
}  // namespace

// One call with the arguments SET leaves in a0..a2.
#define ONE_CALL(HEX, END, TARGET, ARGS, SET)                 \
  HW_GAME(HEX, END, HW_NO_RESULT, hw_call(TARGET).with_args(ARGS)) \
  HW_BODY(func_##HEX) {                                       \
    HW_BEGIN(func_##HEX);                                     \
    hw_frame_open(ctx, kFrame);                               \
    SET;                                                      \
    HW_CALL(0, TARGET);                                       \
    hw_frame_close(ctx, kFrame);                              \
    hw_cycles(ctx, 1); /* est: the return */                  \
    HW_RETURN();                                              \
    HW_END();                                                 \
  }

namespace {
void set_args(CPUState* ctx, uint32_t x, uint32_t y, uint32_t z, uint32_t n) {
  using namespace hw::regs;
  ctx->gpr[a0] = x;
  ctx->gpr[a1] = y;
  ctx->gpr[a2] = z;
  hw_cycles(ctx, n);  // est: the constants and the call's delay slot
}
void low_half(CPUState* ctx) {
  ctx->gpr[hw::regs::a0] &= 0xFFFFu;
  hw_cycles(ctx, 2);  // est: the mask, the call's delay slot
}
void nothing(CPUState* ctx) {
  hw_cycles(ctx, 1);  // est: the call's delay slot
}
}  // namespace

// a0..a3 untouched: the driver reads the key in a0.
ONE_CALL(80012FB8, kStopGroupSounds, kSndStopId, 1, nothing(ctx))
ONE_CALL(80012FD8, kStopGroupOneOrTwo, kSndStopGroup, 1, low_half(ctx))
ONE_CALL(80012FF8, kStopSlotOne, kStopGroupSounds, 1,
         (r[a0] = (r[a0] & 1) + 1, hw_cycles(ctx, 3)))  // est: the bit, the sum, the call's slot
ONE_CALL(8001301C, kStopSlotsButOne, kSndStopBank, 1, set_args(ctx, 1, r[a1], r[a2], 2))
ONE_CALL(80013084, kFadeListedSound, kSndStopAll, 0, nothing(ctx))
ONE_CALL(80013200, kFadeSlotZero, kSndFadeBank, 3, set_args(ctx, 1, 0, kFadeTicks, 4))
// Slot and level both 0: a0 loaded, then copied into a1.
ONE_CALL(80013228, kFadeKeySounds, kSndFadeBank, 3, set_args(ctx, 0, 0, kFadeTicks, 4))
ONE_CALL(80013250, kFadeGroupSounds, kSndFadeId, 3, set_args(ctx, r[a0], 0, kFadeTicks, 3))
ONE_CALL(80013274, kFadeSlotsOneAndZero, kSndFadeGroup, 3, (low_half(ctx), set_args(ctx, r[a0], 0, kFadeTicks, 2)))

#undef ONE_CALL

// Sequence slots 0, 2, 3, 4, 5 and 6 stopped in this order; slot 1 (and 7) left.
HW_GAME(8001303C, kStopAllSounds, HW_NO_RESULT, hw_call(kSndStopBank).with_args(1), hw_call(kSndStopBank).with_args(1),
        hw_call(kSndStopBank).with_args(1), hw_call(kSndStopBank).with_args(1), hw_call(kSndStopBank).with_args(1),
        hw_call(kSndStopBank).with_args(1))
HW_BODY(func_8001303C) {
  HW_BEGIN(func_8001303C);
  hw_frame_open(ctx, kFrame);
  set_args(ctx, 0, r[a1], r[a2], 2);
  HW_CALL(0, kSndStopBank);
  set_args(ctx, 2, r[a1], r[a2], 2);
  HW_CALL(1, kSndStopBank);
  set_args(ctx, 3, r[a1], r[a2], 2);
  HW_CALL(2, kSndStopBank);
  set_args(ctx, 4, r[a1], r[a2], 2);
  HW_CALL(3, kSndStopBank);
  set_args(ctx, 5, r[a1], r[a2], 2);
  HW_CALL(4, kSndStopBank);
  set_args(ctx, 6, r[a1], r[a2], 2);
  HW_CALL(5, kSndStopBank);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Slot 1 faded out first, slot 0 second.
HW_GAME(8001329C, kPauseAllSounds, HW_NO_RESULT, hw_call(kFadeSlotOne).with_args(0),
        hw_call(kFadeSlotZero).with_args(0))
HW_BODY(func_8001329C) {
  HW_BEGIN(func_8001329C);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the call's delay slot
  HW_CALL(0, kFadeSlotOne);
  hw_cycles(ctx, 1);  // est: the call's delay slot
  HW_CALL(1, kFadeSlotZero);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 non-zero pauses every playing sound, 0 resumes them.
HW_GAME(800132C4, kLowerMasterVolume, HW_NO_RESULT, hw_call(kSndPauseAll).with_args(0),
        hw_call(kSndResumeAll).with_args(0))
HW_BODY(func_800132C4) {
  HW_BEGIN(func_800132C4);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 3);  // est: the test, its branch, the call's delay slot
  if (r[a0] != 0) {
    HW_CALL(0, kSndPauseAll);
  } else {
    HW_CALL(1, kSndResumeAll);
  }
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_sound_requests_bulk_sound_requests)
