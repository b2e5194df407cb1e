// The sound driver's master fade and its work-area accessor: the fade's
// set-up (target, ticks and the step from the level it starts at), its locked
// entry point, and the accessor that passes through the driver lock.
//
// Timing basis: the routines' described steps, estimated per stretch; loads
// timed by their helpers.
#include "generated/game/sound_driver/sound_driver_work_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_sound_driver_lock_and_master_fade)

namespace {
using namespace sound_work;
constexpr Locked kMasterFadeLocked{kSndMasterFadeSet, v1, false, 0xFFFFFFFFu, 0xFFFFFFFFu, false};
}  // namespace

// Set-up: the step from the level now; a zero tick count gives the divider's
// -1 or 1 and no fade runs.
HW_GAME(800716E8, kSndMasterFade, HW_LEAF)
HW_BODY(func_800716E8) {
  HW_BEGIN(func_800716E8);
  fade_set_up(ctx, load_work(ctx, v1) + kMasterFade, r[a0], r[a1]);
  hw_cycles(ctx, 2);  // est: the return and its slot
  HW_RETURN();
  HW_END();
}

HW_GAME(8007173C, kSndWorkAddress, HW_NO_FLAGS, hw_call(kSndMasterFadeSet).with_args(2))
SND_LOCKED_BODY(func_8007173C, kMasterFadeLocked)

// The accessor: the lock raised and lowered at once, then the pointer.
HW_GAME(800717A0, kSndTickEntry, HW_LEAF)
HW_BODY(func_800717A0) {
  HW_BEGIN(func_800717A0);
  lock_raise(ctx, v1, v0);
  lock_lower(ctx, v1, v0);
  load_work(ctx, v0);
  hw_cycles(ctx, 2);  // est: the return and its slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_sound_driver_lock_and_master_fade)
