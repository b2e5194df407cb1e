// The play request: find the request's slot or choose one, keep a running
// sound when asked to, choose a player, then release both the slot's old
// player and the player's old slot, set the player up for the entry's
// sequence, start it and bind slot and player together.
//
// Timing basis: the routines' described steps, estimated per stretch; loads
// timed by their helpers.
#include "generated/game/sound_driver/sound_driver_work_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_sound_driver_sound_start)

namespace {
using namespace sound_work;
// s0 the slot, s1 the entry, s2 the player record, s3 its index, s4-s6 the
// request id, bank and entry index.
constexpr hw::Frame kBindFrame{56, {{s0, 24}, {s1, 28}, {s2, 32}, {s3, 36}, {s4, 40}, {s5, 44}, {s6, 48}, {ra, 52}}};
// s0-s3 the arguments, s4 the entry, s5 the slot index.
constexpr hw::Frame kRequestFrame{56, {{s0, 24}, {s1, 28}, {s2, 32}, {s3, 36}, {s4, 40}, {s5, 44}, {ra, 48}}};
constexpr Locked kPlayLocked{kSndPlayRequestInner, v1, false, 0xFFFFFFFFu, 0xFFFFFFFFu, false};

// The entry (bank b, entry i): the bank's entries word plus 16 x i.
uint32_t entry_address(CPUState* ctx, uint32_t bank, uint32_t entry) {
  const uint32_t work = load_work(ctx, v0);
  ctx->gpr[v0] = hw_lw(ctx, work + kBanks + (bank << 3) + kBankEntries, v0);
  hw_cycles(ctx, 4);  // est: two shifts and two sums
  return ctx->gpr[v0] + (entry << 4);
}
}  // namespace

// Bind and start: v0 the set-up's refusal, else the entry's group.
HW_GAME(80072BBC, kSndPlayRequestInner, HW_NO_FLAGS, hw_call(kSndSlotRelease).with_args(1),
        hw_call(kSndSlotRelease).with_args(1), hw_call(kSndPlayerSetUpLocked), hw_call(kSndPlayerStart).with_args(1))
HW_BODY(func_80072BBC) {
  HW_BEGIN(func_80072BBC);
  hw_frame_open(ctx, kBindFrame);
  r[s4] = r[a0];
  r[s5] = r[a1];
  r[s6] = r[a2];
  r[s3] = hw_lw(ctx, r[sp] + 56 + 16, s3);
  load_work(ctx, v1);
  r[s0] = r[v1] + kSlots + (r[a3] << 4);
  r[s1] = entry_address(ctx, r[s5], r[s6]);
  r[s2] = player_at(load_work(ctx, v1), r[s3]);
  r[a0] = r[s0];
  hw_cycles(ctx, 14);  // est: the copies, the slot's shift and sums, the multiply by 908, the call's pair
  HW_CALL(0, kSndSlotRelease);
  r[a0] = hw_lw(ctx, r[s2] + kOwnerSlot, a0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[a0] != 0) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(1, kSndSlotRelease);
  }
  r[a0] = r[s3];
  r[a1] = hw_lw(ctx, r[s1] + kEnData, a1);
  r[a2] = hw_lbu(ctx, r[s1] + kEnToneBank, a2);
  r[a3] = hw_lbu(ctx, r[s1] + kEnDrumToneBank, a3);
  r[v0] = hw_lbu(ctx, r[s1] + kEnByte7, v0);
  hw_sw(ctx, r[sp] + 16, r[v0]);
  hw_cycles(ctx, 4);  // est: the index, the store, the call and its delay slot
  HW_CALL(2, kSndPlayerSetUpLocked);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] == 0) {
    r[v0] = hw_lw(ctx, r[s1] + kEnFlags, v0);
    r[v0] = ((r[v0] >> 1) & 1u) ^ 1u;
    hw_sb(ctx, r[s2] + kKind, r[v0]);
    hw_sw(ctx, r[s2] + kOwnerSlot, r[s0]);
    r[v0] = hw_lbu(ctx, r[s1] + kEnPriority, v0);
    hw_sb(ctx, r[s2] + kPlayerPriority, r[v0]);
    r[a0] = r[s3];
    hw_cycles(ctx, 9);  // est: the shift, the mask, the inversion, three stores, the argument, the call's pair
    HW_CALL(3, kSndPlayerStart);
    hw_sh(ctx, r[s0] + kSlEntryIndex, r[s6]);
    hw_sb(ctx, r[s0] + kSlPlayerIndex, r[s3]);
    hw_sh(ctx, r[s0] + kSlBankIndex, r[s5]);
    r[v0] = hw_lbu(ctx, r[s1] + kEnPriority, v0);
    hw_sb(ctx, r[s0] + kSlPriority, r[v0]);
    hw_sw(ctx, r[s0] + kSlRequestId, r[s4]);
    r[v0] = hw_lw(ctx, r[s1] + kEnFlags, v0);
    hw_sw(ctx, r[s0] + kSlFlags, r[v0]);
    r[v0] = hw_lhu(ctx, r[s1] + kEnGroup, v0);
    hw_sh(ctx, r[s0] + kSlGroup, r[v0]);
    hw_cycles(ctx, 7);  // est: seven stores
  }
  hw_frame_close(ctx, kBindFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The play request: a negative choice ends it before anything changes; a
// kept sound that runs returns the query's 1.
HW_GAME(80072D08, kSndPlayRequest, HW_NO_FLAGS, hw_call(kSndSlotLookup).with_args(3),
        hw_call(kSndSlotChoice).with_args(1), hw_call(kSndRequestPlaying).with_args(3),
        hw_call(kSndPlayerChoice).with_args(1), hw_call(kSndBindAndStart))
HW_BODY(func_80072D08) {
  HW_BEGIN(func_80072D08);
  hw_frame_open(ctx, kRequestFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[s2] = r[a2];
  r[s3] = r[a3];
  r[s4] = entry_address(ctx, r[s1], r[s2]);
  hw_cycles(ctx, 6);  // est: the copies, the sum, the call and its delay slot
  HW_CALL(0, kSndSlotLookup);
  r[s5] = r[v0];
  hw_cycles(ctx, 3);  // est: the copy, the test and its delay slot
  if (static_cast<int32_t>(r[s5]) < 0) {
    r[a0] = r[s4];
    hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
    HW_CALL(1, kSndSlotChoice);
    r[s5] = r[v0];
    hw_cycles(ctx, 3);  // est: the copy, the test and its delay slot
    if (static_cast<int32_t>(r[s5]) < 0) goto done;
  } else if (r[s3] != 0) {
    r[a0] = r[s0];
    r[a1] = r[s1];
    r[a2] = r[s2];
    hw_cycles(ctx, 6);  // est: the keep test, the arguments, the call and its delay slot
    HW_CALL(2, kSndRequestPlaying);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] != 0) goto done;
  }
  r[a0] = r[s4];
  hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
  HW_CALL(3, kSndPlayerChoice);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (static_cast<int32_t>(r[v0]) >= 0) {
    hw_sw(ctx, r[sp] + 16, r[v0]);
    r[a0] = r[s0];
    r[a1] = r[s1];
    r[a2] = r[s2];
    r[a3] = r[s5];
    hw_cycles(ctx, 7);  // est: the store, the arguments, the call and its delay slot
    HW_CALL(4, kSndBindAndStart);
  }
done:
  hw_frame_close(ctx, kRequestFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(80072DE4, kSndRequestPlayingInner, HW_NO_FLAGS, hw_call(kSndPlayRequestInner))
SND_LOCKED_BODY(func_80072DE4, kPlayLocked)

HW_PART_END(game_sound_driver_sound_start)
