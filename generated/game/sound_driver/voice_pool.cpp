// The voice pool: the voice lists' operations (head, tail, unlink, the
// membership walk), the pool's building, a channel taking a voice and giving
// it back, the choice of a voice for a new note (the free list's head, the
// released list's, else a voice to take over by priority), and the reclaim
// of released voices the SPU reports silent.
//
// Timing basis: the routines' described steps, estimated per stretch; loads
// timed by their helpers.
#include "generated/game/sound_driver/sound_driver_work_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_sound_driver_voice_pool)

namespace {
using namespace sound_work;
constexpr hw::Frame kSmallFrame{24, {{ra, 16}}};
constexpr hw::Frame kBuildFrame{32, {{s0, 16}, {s1, 20}, {s2, 24}, {ra, 28}}};
constexpr hw::Frame kHandFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
// The SPU status array at sp+16, 24 bytes; s0 the voice, s1 the next.
constexpr hw::Frame kReclaimFrame{56, {{s0, 40}, {s1, 44}, {s2, 48}, {ra, 52}}};
constexpr uint32_t kStatus = 16;
constexpr Walk kVoiceWalk{kSndVoiceOnChainFound};

// The bit of a voice in the three masks, or'd in or masked out.
void set_masks(CPUState* ctx, uint32_t channel, uint32_t bit, bool on) {
  uint32_t* const r = ctx->gpr;
  const uint32_t work = load_work(ctx, v1);
  r[v0] = hw_lw(ctx, work + kVoiceMask, v0);
  hw_sw(ctx, work + kVoiceMask, on ? (r[v0] | bit) : (r[v0] & ~bit));
  r[v1] = hw_lw(ctx, channel + kChPlayer, v1);
  r[v0] = hw_lw(ctx, r[v1] + kPlayerVoiceMask, v0);
  hw_sw(ctx, r[v1] + kPlayerVoiceMask, on ? (r[v0] | bit) : (r[v0] & ~bit));
  r[v0] = hw_lw(ctx, channel + kChVoiceMask, v0);
  hw_sw(ctx, channel + kChVoiceMask, on ? (r[v0] | bit) : (r[v0] & ~bit));
  hw_cycles(ctx, 6);  // est: three ors or ands and three stores
}
}  // namespace

HW_GAME(80075C78, kSndVoiceAppend, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80075C78) {
  HW_BEGIN(func_80075C78);
  list_push(ctx);
  HW_RETURN();
  HW_END();
}

// Append: an empty list through the head's push, else after its last record.
HW_GAME(80075CA4, kSndVoiceUnlink, HW_NO_RESULT, hw_call(kSndVoicePush).with_args(2))
HW_BODY(func_80075CA4) {
  HW_BEGIN(func_80075CA4);
  hw_frame_open(ctx, kSmallFrame);
  r[v0] = hw_lw(ctx, r[a0], v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] == 0) {
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(0, kSndVoicePush);
  } else {
    for (;;) {
      r[v1] = hw_lw(ctx, r[v0] + kNext, v1);
      hw_cycles(ctx, 2);  // est: the test and its branch
      if (r[v1] == 0) break;
      r[v0] = r[v1];
      hw_cycles(ctx, 1);  // est: the step
      HW_LOOP_SAFE_POINT();
    }
    hw_sw(ctx, r[v0] + kNext, r[a1]);
    hw_sw(ctx, r[a1] + kPrev, r[v0]);
    hw_sw(ctx, r[a1] + kNext, 0);
    hw_cycles(ctx, 3);  // est: three stores
  }
  hw_frame_close(ctx, kSmallFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(80075D00, kSndVoiceOnChain, HW_LEAF | HW_NO_RESULT)
HW_BODY(func_80075D00) {
  HW_BEGIN(func_80075D00);
  list_unlink(ctx);
  HW_RETURN();
  HW_END();
}

// Membership: a match leaves through the found return with v0 = 1.
HW_GAME(80075D78, kSndVoiceOnChainFound, HW_LEAF)
SND_WALK_BODY(func_80075D78, kVoiceWalk)

HW_GAME(80075DA0, kSndBuildFreeVoices, HW_LEAF | HW_PIECE)
SND_FOUND_BODY(func_80075DA0)

// The pool: the head 0, then voices 23 down to 0 put at the head (the count
// lowered before each put, the loop going on while it is 0 or more after).
HW_GAME(80075DA8, kSndVoiceOnList, HW_NO_RESULT, hw_call(kSndVoicePush).with_args(2))
HW_BODY(func_80075DA8) {
  HW_BEGIN(func_80075DA8);
  hw_frame_open(ctx, kBuildFrame);
  r[s2] = r[a0];
  hw_sw(ctx, r[a0], 0);
  r[s0] = kVoiceCount - 1;
  r[s1] = kVoices + kVoiceSize * (kVoiceCount - 1);
  hw_cycles(ctx, 4);  // est: the copy, the store, the counter, the offset
  do {
    r[a0] = r[s2];
    r[a1] = load_work(ctx, v0) + r[s1];
    r[s0] -= 1;
    hw_cycles(ctx, 4);  // est: the copy, the sum, the decrement, the call's delay slot
    HW_CALL(0, kSndVoicePush);
    r[s1] -= kVoiceSize;
    hw_cycles(ctx, 3);  // est: the step, the test and its branch
  } while (static_cast<int32_t>(r[s0]) >= 0);
  hw_frame_close(ctx, kBuildFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(80075E04, kSndVoiceIsFree, HW_NO_FLAGS, hw_call(kSndVoiceOnChain).with_args(2))
HW_BODY(func_80075E04) {
  HW_BEGIN(func_80075E04);
  hw_frame_open(ctx, kSmallFrame);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kSndVoiceOnChain);
  hw_frame_close(ctx, kSmallFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(80075E24, kSndGiveVoice, HW_NO_FLAGS, hw_call(kSndVoiceOnChain).with_args(2))
HW_BODY(func_80075E24) {
  HW_BEGIN(func_80075E24);
  hw_frame_open(ctx, kSmallFrame);
  r[a1] = r[a0];
  r[a0] = hw_lw(ctx, load_work(ctx, v0) + kFreeVoices, a0);
  hw_cycles(ctx, 3);  // est: the copy, the call and its delay slot
  HW_CALL(0, kSndVoiceOnChain);
  hw_frame_close(ctx, kSmallFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// A channel takes a voice: off the free list when on it, else off the
// released list; onto the channel's list; its bit set in the three masks.
HW_GAME(80075E54, kSndVoiceDetach, HW_NO_FLAGS, hw_call(kSndVoiceOnChain).with_args(2),
        hw_call(kSndVoiceUnlink).with_args(2), hw_call(kSndVoicePush).with_args(2))
HW_BODY(func_80075E54) {
  HW_BEGIN(func_80075E54);
  hw_frame_open(ctx, kHandFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[v0] = hw_lw(ctx, r[a1] + kVoChannel, v0);
  hw_cycles(ctx, 4);  // est: the copies, the test and its delay slot
  if (r[v0] != 0) {
    r[v0] = 0xFFFFFFFFu;
    hw_cycles(ctx, 1);  // est: the result
  } else {
    r[a0] = hw_lw(ctx, load_work(ctx, v0) + kFreeVoices, a0);
    r[a1] = r[s1];
    hw_cycles(ctx, 3);  // est: the copy, the call and its delay slot
    HW_CALL(0, kSndVoiceOnChain);
    r[a0] = load_work(ctx, a0) + (r[v0] != 0 ? kFreeVoices : kReleasedVoices);
    r[a1] = r[s1];
    hw_cycles(ctx, 5);  // est: the test, the head's choice and sum, the call's pair
    HW_CALL(1, kSndVoiceUnlink);
    r[a0] = r[s0] + kChVoiceList;
    r[a1] = r[s1];
    hw_cycles(ctx, 4);  // est: the sum, the copy, the call and its delay slot
    HW_CALL(2, kSndVoicePush);
    r[v0] = hw_lbu(ctx, r[s1] + kVoNumber, v0);
    hw_sw(ctx, r[s1] + kVoChannel, r[s0]);
    hw_cycles(ctx, 3);  // est: the constant, the shift, the store
    set_masks(ctx, r[s0], 1u << (r[v0] & 31), true);
    r[v0] = 0;
    hw_cycles(ctx, 1);  // est: the result
  }
  hw_frame_close(ctx, kHandFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// A channel gives a voice back: onto the tail of the released list, its bit
// out of the three masks; -1 when that channel does not hold it.
HW_GAME(80075F38, kSndTakeVoice, HW_NO_FLAGS, hw_call(kSndVoiceUnlink).with_args(2),
        hw_call(kSndVoiceAppend).with_args(2))
HW_BODY(func_80075F38) {
  HW_BEGIN(func_80075F38);
  hw_frame_open(ctx, kHandFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[v0] = hw_lw(ctx, r[a1] + kVoChannel, v0);
  hw_cycles(ctx, 6);  // est: the copies, two tests and their delay slots
  if (r[v0] == 0 || r[v0] != r[s0]) {
    r[v0] = 0xFFFFFFFFu;
    hw_cycles(ctx, 1);  // est: the result
  } else {
    r[a0] = r[s0] + kChVoiceList;
    hw_cycles(ctx, 3);  // est: the sum, the call and its delay slot
    HW_CALL(0, kSndVoiceUnlink);
    r[a0] = load_work(ctx, a0) + kReleasedVoices;
    r[a1] = r[s1];
    hw_cycles(ctx, 4);  // est: the sum, the copy, the call and its delay slot
    HW_CALL(1, kSndVoiceAppend);
    r[v0] = hw_lbu(ctx, r[s1] + kVoNumber, v0);
    hw_sw(ctx, r[s1] + kVoChannel, 0);
    hw_cycles(ctx, 4);  // est: the constant, the shift, the inversion, the store
    set_masks(ctx, r[s0], 1u << (r[v0] & 31), false);
    r[v0] = 0;
    hw_cycles(ctx, 1);  // est: the result
  }
  hw_frame_close(ctx, kHandFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The choice: the free list's head, else the released list's (both through
// the return of v1); else the search, with v0 = the work area.
HW_GAME(80075FF0, kSndTakeVoiceFound, HW_LEAF | HW_FALLS_INTO_NEXT)
HW_BODY(func_80075FF0) {
  HW_BEGIN(func_80075FF0);
  load_work(ctx, v0);
  r[v1] = hw_lw(ctx, r[v0] + kFreeVoices, v1);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v1] != 0) HW_EXIT_TO(kSndTakeVoiceFound);
  r[v1] = hw_lw(ctx, r[v0] + kReleasedVoices, v1);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v1] == 0) HW_EXIT_TO(kSndTakeVoiceSearch);
  HW_FALL_INTO(kSndTakeVoiceFound);
  HW_END();
}

HW_GAME(8007600C, kSndTakeVoiceSearch, HW_LEAF | HW_PIECE)
HW_BODY(func_8007600C) {
  HW_BEGIN(func_8007600C);
  r[v0] = r[v1];
  hw_cycles(ctx, 2);  // est: the return and the copy in its slot
  HW_RETURN();
  HW_END();
}

// The search from voice 0 along its links: the lowest priority below the
// note's (first on ties), else the smallest gate of the note's own priority.
HW_GAME(80076014, kSndTakeVoiceSearchEnd, HW_LEAF | HW_PIECE)
HW_BODY(func_80076014) {
  HW_BEGIN(func_80076014);
  r[t0] = r[a0];          // the lowest priority so far
  r[t1] = 0;              // its voice
  r[t2] = 0xFFFFFFFFu;    // the shortest gate so far
  r[t3] = 0;              // its voice
  r[v1] = r[v0] + kVoices;
  hw_cycles(ctx, 5);  // est: the four starting values, the first voice
  while (r[v1] != 0) {
    r[a1] = hw_lbu(ctx, r[v1] + kVoPriority, a1);
    hw_cycles(ctx, 3);  // est: the compare, its branch and slot
    if (static_cast<int32_t>(r[a1]) < static_cast<int32_t>(r[t0])) {
      r[t0] = r[a1];
      r[t1] = r[v1];
      hw_cycles(ctx, 2);  // est: two copies
    }
    hw_cycles(ctx, 2);  // est: the compare and its delay slot
    if (r[a1] == r[a0]) {
      r[a2] = hw_lw(ctx, r[v1] + kVoDuration, a2);
      hw_cycles(ctx, 2);  // est: the compare and its branch
      if (r[a2] < r[t2]) {
        r[t2] = r[a2];
        r[t3] = r[v1];
        hw_cycles(ctx, 2);  // est: two copies
      }
    }
    r[v1] = hw_lw(ctx, r[v1] + kNext, v1);
    hw_cycles(ctx, 2);  // est: the test and its branch
    HW_LOOP_SAFE_POINT();
  }
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[t1] != 0) {
    r[v0] = r[t1];
    HW_EXIT_TO(kSndTakeVoiceSearchEnd);
  }
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[t3] != 0) {
    r[v0] = r[t3];
    HW_EXIT_TO(kSndTakeVoiceSearchEnd);
  }
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the result and the return
  HW_RETURN();
  HW_END();
}

HW_GAME(800760A0, kSndReclaimVoices, HW_LEAF | HW_PIECE)
SND_FOUND_BODY(func_800760A0)

// Reclaim: nothing without released voices; otherwise every released voice
// the SPU reports silent goes to the free list's tail, in release order.
HW_GAME(800760A8, kNodeTransformLit, HW_NO_RESULT, hw_call(kSpuVoiceStatus).with_args(1),
        hw_call(kSndVoiceUnlink).with_args(2), hw_call(kSndVoiceAppend).with_args(2))
HW_BODY(func_800760A8) {
  HW_BEGIN(func_800760A8);
  hw_frame_open(ctx, kReclaimFrame);
  r[v0] = hw_lw(ctx, load_work(ctx, v0) + kReleasedVoices, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    r[a0] = r[sp] + kStatus;
    hw_cycles(ctx, 3);  // est: the address, the call and its delay slot
    HW_CALL(0, kSpuVoiceStatus);
    r[s0] = hw_lw(ctx, load_work(ctx, v0) + kReleasedVoices, s0);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    while (r[s0] != 0) {
      r[s1] = hw_lw(ctx, r[s0] + kNext, s1);
      r[v0] = hw_lbu(ctx, r[s0] + kVoNumber, v0);
      r[v0] = hw_lbu(ctx, r[sp] + kStatus + r[v0], v0);
      hw_cycles(ctx, 3);  // est: the sum, the test and its delay slot
      if (r[v0] == 0) {
        r[a0] = load_work(ctx, a0) + kReleasedVoices;
        r[a1] = r[s0];
        hw_cycles(ctx, 4);  // est: the sum, the copy, the call and its delay slot
        HW_CALL(1, kSndVoiceUnlink);
        r[a0] = load_work(ctx, a0) + kFreeVoices;
        r[a1] = r[s0];
        hw_cycles(ctx, 4);  // est: the sum, the copy, the call and its delay slot
        HW_CALL(2, kSndVoiceAppend);
      }
      r[s0] = r[s1];
      hw_cycles(ctx, 2);  // est: the copy and the branch
    }
  }
  hw_frame_close(ctx, kReclaimFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_sound_driver_voice_pool)
