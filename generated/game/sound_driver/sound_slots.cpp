// Sound slots: the reset of a slot to free, its release (its player stopped,
// then the reset; a free slot is left as it is), the player of a request and
// whether that player is running, with its locked entry point.
//
// Timing basis: the routines' described steps, estimated per stretch; loads
// timed by their helpers.
#include "generated/game/sound_driver/sound_driver_work_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_sound_driver_sound_slots)

namespace {
using namespace sound_work;
constexpr hw::Frame kQueryFrame{24, {{ra, 16}}};
constexpr hw::Frame kReleaseFrame{24, {{s0, 16}, {ra, 20}}};
constexpr Locked kPlayingLocked{kSndRequestPlayingInner, v1, true, 0xFFFFFFFFu, 0xFFFFFFFFu, false};
}  // namespace

// Whether the request's player is running: bit 1 of its flags, which only
// the sequencer step sets.
HW_GAME(80072E48, kSndRequestPlaying, HW_NO_FLAGS, hw_call(kSndRequestPlayer).with_args(3))
HW_BODY(func_80072E48) {
  HW_BEGIN(func_80072E48);
  hw_frame_open(ctx, kQueryFrame);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kSndRequestPlayer);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    r[v0] = hw_lw(ctx, r[v0] + kPlayerFlags, v0);
    r[v0] = (r[v0] >> 1) & 1u;
    hw_cycles(ctx, 2);  // est: the shift and the mask
  }
  hw_frame_close(ctx, kQueryFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(80072E88, kSndRequestPlayer, HW_NO_FLAGS, hw_call(kSndRequestPlayingInner).with_args(3))
SND_LOCKED_BODY(func_80072E88, kPlayingLocked)

// The player of a request: 0 without a slot or without a player.
HW_GAME(80072EF0, kSndSlotReset, HW_NO_FLAGS, hw_call(kSndSlotLookup).with_args(3))
HW_BODY(func_80072EF0) {
  HW_BEGIN(func_80072EF0);
  hw_frame_open(ctx, kQueryFrame);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kSndSlotLookup);
  r[v1] = r[v0];
  r[v0] = 0;
  hw_cycles(ctx, 3);  // est: the copy, the test and its delay slot
  if (static_cast<int32_t>(r[v1]) >= 0) {
    load_work(ctx, a0);
    r[v1] = hw_lb(ctx, r[a0] + kSlots + (r[v1] << 4) + kSlPlayerIndex, v1);
    hw_cycles(ctx, 4);  // est: the shift, the sum, the test and its delay slot
    if (static_cast<int32_t>(r[v1]) >= 0) {
      r[v0] = player_at(r[a0], r[v1]);
      hw_cycles(ctx, 6);  // est: the multiply by 908 in shifts and adds, the sum
    }
  }
  hw_frame_close(ctx, kQueryFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Reset, in the order the free state is written.
HW_GAME(80072F5C, kSndSlotRelease, HW_LEAF)
HW_BODY(func_80072F5C) {
  HW_BEGIN(func_80072F5C);
  r[v0] = 0xFFFFFFFFu;
  r[v1] = 0xFF;
  hw_sb(ctx, r[a0] + kSlPriority, r[v1]);
  hw_sh(ctx, r[a0] + kSlEntryIndex, r[v0]);
  hw_sb(ctx, r[a0] + kSlPlayerIndex, r[v1]);
  hw_sh(ctx, r[a0] + kSlBankIndex, r[v0]);
  hw_sw(ctx, r[a0] + kSlFlags, 0);
  hw_sw(ctx, r[a0] + kSlRequestId, 0);
  hw_sh(ctx, r[a0] + kSlGroup, 0);
  hw_cycles(ctx, 10);  // est: two constants, seven stores, the return
  HW_RETURN();
  HW_END();
}

// Release: a slot without a player is left exactly as it was.
HW_GAME(80072F84, kSndStopRequestInner, HW_NO_RESULT, hw_call(kSndPlayerStop).with_args(1),
        hw_call(kSndSlotReset).with_args(1))
HW_BODY(func_80072F84) {
  HW_BEGIN(func_80072F84);
  hw_frame_open(ctx, kReleaseFrame);
  r[s0] = r[a0];
  r[a0] = hw_lb(ctx, r[a0] + kSlPlayerIndex, a0);
  hw_cycles(ctx, 3);  // est: the copy, the test and its delay slot
  if (static_cast<int32_t>(r[a0]) >= 0) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(0, kSndPlayerStop);
    r[a0] = r[s0];
    hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
    HW_CALL(1, kSndSlotReset);
  }
  hw_frame_close(ctx, kReleaseFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_sound_driver_sound_slots)
