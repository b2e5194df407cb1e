// One sequence player: its stop by index (silence, then release) with its
// value-keeping locked entry point, and the set-up of its fade, on the
// record or by index.
//
// Timing basis: the routines' described steps, estimated per stretch; loads
// timed by their helpers.
#include "generated/game/sound_driver/sound_driver_work_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_sound_driver_player_stop_and_fade)

namespace {
using namespace sound_work;
constexpr hw::Frame kIndexFrame{24, {{ra, 16}}};
constexpr hw::Frame kStopFrame{24, {{s0, 16}, {ra, 20}}};
constexpr Locked kStopLocked{kSndPlayerStopInner, v1, true, 0xFFFFFFFFu, 0xFFFFFFFFu, false};
}  // namespace

// Fade set-up on the record: the step from the level now; a zero tick count
// gives the divider's -1 or 1 and no fade runs.
HW_GAME(800735B0, kSndPlayerFadeByIndex, HW_LEAF)
HW_BODY(func_800735B0) {
  HW_BEGIN(func_800735B0);
  fade_set_up(ctx, r[a0] + kPlayerFade, r[a1], r[a2]);
  hw_cycles(ctx, 2);  // est: the return and its slot
  HW_RETURN();
  HW_END();
}

// By index: neither the index nor the ticks are checked.
HW_GAME(800735F8, kSndPlayerStopInner, HW_NO_FLAGS, hw_call(kSndPlayerFadeSet).with_args(3))
HW_BODY(func_800735F8) {
  HW_BEGIN(func_800735F8);
  hw_frame_open(ctx, kIndexFrame);
  r[a0] = player_at(load_work(ctx, v0), r[a0]);
  hw_cycles(ctx, 8);  // est: the multiply by 908 in shifts and adds, the sum, the call's pair
  HW_CALL(0, kSndPlayerFadeSet);
  hw_frame_close(ctx, kIndexFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Stop: silenced through the sequencer, then released and cleared.
HW_GAME(8007363C, kSndPlayerStop, HW_NO_FLAGS, hw_call(kSndPlayerSilence).with_args(1),
        hw_call(kSndPlayerRelease).with_args(1))
HW_BODY(func_8007363C) {
  HW_BEGIN(func_8007363C);
  hw_frame_open(ctx, kStopFrame);
  r[s0] = r[a0];
  hw_cycles(ctx, 3);  // est: the copy, the call and its delay slot
  HW_CALL(0, kSndPlayerSilence);
  r[a0] = player_at(load_work(ctx, v0), r[s0]);
  hw_cycles(ctx, 8);  // est: the multiply by 908 in shifts and adds, the sum, the call's pair
  HW_CALL(1, kSndPlayerRelease);
  r[v0] = 0;
  hw_frame_close(ctx, kStopFrame);
  hw_cycles(ctx, 2);  // est: the result and the return
  HW_RETURN();
  HW_END();
}

HW_GAME(80073690, kSndReadByte, HW_NO_FLAGS, hw_call(kSndPlayerStopInner).with_args(1))
SND_LOCKED_BODY(func_80073690, kStopLocked)

HW_PART_END(game_sound_driver_player_stop_and_fade)
